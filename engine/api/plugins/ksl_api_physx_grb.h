// GPU rigid-body actor arrays: entries of plug-in actor ids drawn from one engine object, once per
// actor or by instancing one mesh. The arrays are the engine core's; the PhysX 3 and PhysX 4 calls
// share them. An id that names no array gives 0; so does an index outside the array.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl {
struct sPhysX_GRB_Actor_Array;
}

// The new array's id; 0 when its entries cannot be had.
KSL_API_C int ksl_physx3_grb_alloc_actors(unsigned count);
KSL_API_C ksl::sPhysX_GRB_Actor_Array* ksl_physx3_grb_get_actors_array(int array);
KSL_API_C int ksl_physx3_grb_free_actors(int array);
KSL_API_C int ksl_physx3_grb_set_actor_id(int array, unsigned index, int actor);
KSL_API_C int ksl_physx3_grb_set_actor_render_state(int array, unsigned index, int state);
// Poses the object as each drawn entry's actor and draws it; 0 without the array, the "PhysX3"
// plug-in or the object.
KSL_API_C int ksl_physx3_grb_render_all_actors(int array, int object);
// Writes each drawn entry's pose into the mesh's instances and draws them at once; 0 without the
// array or the plug-in, or when the object is not a mesh.
KSL_API_C int ksl_physx3_grb_render_all_actors_instancing(int array, int mesh);

// The same on the "PhysX4" plug-in; the arrays are the same ones.
KSL_API_C int ksl_physx4_grb_alloc_actors(unsigned count);
KSL_API_C ksl::sPhysX_GRB_Actor_Array* ksl_physx4_grb_get_actors_array(int array);
KSL_API_C int ksl_physx4_grb_free_actors(int array);
// Also links the actor to object `object` of the first window, as instance `index`, when the plug-in
// is there and the window has that object.
KSL_API_C int ksl_physx4_grb_set_actor_id(int array, unsigned index, int actor, int object);
KSL_API_C int ksl_physx4_grb_set_actor_render_state(int array, unsigned index, int state);
KSL_API_C int ksl_physx4_grb_render_all_actors(int array, int object);
KSL_API_C int ksl_physx4_grb_render_all_actors_instancing(int array, int mesh);
// Writes the drawn entries' poses into the mesh's instances and sets its instance count, drawing
// nothing.
KSL_API_C int ksl_physx4_grb_instancing_apply_transform(int array, int mesh);
