// Internal: the private record of ksc::Object, shared by the object's source files.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_record_pool.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace ksc {

// Aligned to a cache line, so that what every draw reads, which comes first, is one line.
struct alignas(64) Object::ObjectData {
    KSC_RECORD_POOL_ALLOCATED
    Tripod tripod;
    int absolute_transform_update_mode = 0;
    bool send_camera_matrices = true;
    // Written by every window's draw of a shared object.
    std::atomic<bool> use_fixed_mvp_matrices{false};
    bool display_grid = false;
    bool display_tripod = false;
    std::atomic<bool> use_generic_vertex_attribs{true};
    int mega_geometry_slab_id = -1;
    std::vector<Material*> materials;
    GpuProgram* gpu_program = nullptr;
    unsigned int num_instances = 0;

    GpuProgramModelViewParams model_view_params;
    float grid_size_x = 10.0f, grid_size_z = 10.0f;
    int grid_divisions_x = 10, grid_divisions_z = 10;
    bool grid_lines = true, grid_outline = true;

    bool build_state = true;
    mat4 projection_matrix;
    mat4 view_matrix;
    // The last absolute transform worked out, which the pointer getters hand out; windows sharing
    // the object work it out from their own threads.
    std::mutex absolute_lock;
    mat4 absolute_transform;
    vec4 tripod_size{2.0f, 2.0f, 2.0f, 1.0f};
    int async_textures_left = 0;
    int async_materials_left = 0;
    BoundingVolume bounding_volume;
    bool bounding_volume_dirty = true;
};

} // namespace ksc
