/*
 * Hands out integer ids for heap arrays of GRB actors and finds or frees the arrays by id.
 * Allocation, lookup and both ways of freeing share one table in the core's data, so an array
 * stays owned by that table until it is freed. The solver type is a plain stored value.
 */
#include "ksl_core3d.h"
#include "ksl_core3d_data.h"
#include "ksl_physx_grb.h"
#include "ksl_window3d.h"

#include "base/ksc_utils.h"

#include <new>

namespace ksl {

int Core3D::grb_alloc_actors(unsigned count) {
    // Zero means failure; a count equal to GRB_MAX_ACTORS still passes.
    if (count > GRB_MAX_ACTORS) return 0;
    auto* array = new (std::nothrow) sPhysX_GRB_Actor_Array;
    if (!array) return 0;
    array->id = ksc::utils::gen_id();
    // A count of 0 still registers an array and returns its id, with no actor storage allocated.
    if (count) {
        array->actors = new (std::nothrow) sPhysX_GRB_Actor[count]();
        if (!array->actors) {
            delete array;
            return 0;
        }
    }
    array->num_actors = count;
    _data->grb_arrays.add(array->id, array);
    return array->id;
}

sPhysX_GRB_Actor_Array* Core3D::grb_get_actors_array(int id) {
    return _data->grb_arrays.find(id);
}

namespace {

void free_actors(sPhysX_GRB_Actor_Array* array, ksc::Renderer*) {
    delete[] array->actors;
    delete array;
}

} // namespace

int Core3D::grb_free_actors(int id) {
    // A physics step of another thread may still be writing the array's actors.
    Window3D* window = get_window3d(0);
    // The table gets free_actors as its callback, so the storage is not deleted here directly.
    return _data->grb_arrays.kill(id, window ? window->getid() : 0, nullptr, free_actors) ? 1 : 0;
}

void Core3D::grb_free_all() {
    for (sPhysX_GRB_Actor_Array* array : _data->grb_arrays.take_all())
        free_actors(array, nullptr);
}

int Core3D::physx4_solver_type() const {
    return _data->physx4_solver_type;
}

void Core3D::set_physx4_solver_type(int type) {
    _data->physx4_solver_type = type;
}

} // namespace ksl
