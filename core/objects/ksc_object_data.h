// Internal: the private record of ksc::Object, shared by the object's source files.
#pragma once

#include "objects/ksc_object.h"

#include <vector>

namespace ksc {

struct Object::ObjectData {
    GpuProgramModelViewParams model_view_params;
    unsigned int num_instances = 0;
    bool use_generic_vertex_attribs = true;
    float grid_size_x = 10.0f, grid_size_z = 10.0f;
    int grid_divisions_x = 10, grid_divisions_z = 10;
    bool grid_lines = true, grid_outline = true;
    bool display_grid = false;
    bool send_camera_matrices = true;

    Tripod tripod;
    bool build_state = true;
    mat4 projection_matrix;
    mat4 view_matrix;
    vec4 absolute_position;
    mat4 absolute_transform;
    int absolute_transform_update_mode = 0;
    GpuProgram* gpu_program = nullptr;
    vec4 tripod_size{2.0f, 2.0f, 2.0f, 1.0f};
    bool display_tripod = false;
    bool use_fixed_mvp_matrices = false;
    std::vector<Material*> materials;
    int async_textures_left = 0;
    int async_materials_left = 0;
    BoundingVolume bounding_volume;
    bool bounding_volume_dirty = true;
    int mega_geometry_slab_id = -1;
};

} // namespace ksc
