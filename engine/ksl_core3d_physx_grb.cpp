#include "ksl_core3d.h"
#include "ksl_core3d_data.h"
#include "ksl_physx_grb.h"

#include "base/ksc_utils.h"

#include <algorithm>
#include <new>

namespace ksl {

int Core3D::grb_alloc_actors(unsigned count) {
    if (count > GRB_MAX_ACTORS) return 0;
    auto* array = new (std::nothrow) sPhysX_GRB_Actor_Array;
    if (!array) return 0;
    array->id = ksc::utils::gen_id();
    if (count) {
        array->actors = new (std::nothrow) sPhysX_GRB_Actor[count]();
        if (!array->actors) {
            delete array;
            return 0;
        }
    }
    array->num_actors = count;
    _data->grb_arrays.push_back(array);
    return array->id;
}

sPhysX_GRB_Actor_Array* Core3D::grb_get_actors_array(int id) {
    for (sPhysX_GRB_Actor_Array* array : _data->grb_arrays)
        if (array->id == id) return array;
    return nullptr;
}

int Core3D::grb_free_actors(int id) {
    auto& arrays = _data->grb_arrays;
    auto found =
        std::find_if(arrays.begin(), arrays.end(), [id](sPhysX_GRB_Actor_Array* a) { return a->id == id; });
    if (found == arrays.end()) return 0;
    sPhysX_GRB_Actor_Array* array = *found;
    arrays.erase(found);
    delete[] array->actors;
    delete array;
    return 1;
}

void Core3D::grb_free_all() {
    for (sPhysX_GRB_Actor_Array* array : _data->grb_arrays) {
        delete[] array->actors;
        delete array;
    }
    _data->grb_arrays.clear();
}

int Core3D::physx4_solver_type() const {
    return _data->physx4_solver_type;
}

void Core3D::set_physx4_solver_type(int type) {
    _data->physx4_solver_type = type;
}

} // namespace ksl
