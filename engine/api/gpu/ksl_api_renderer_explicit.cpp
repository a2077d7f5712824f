// The explicit-API objects of the renderer interface: descriptor sets and their resources, push
// constants, command lists and render passes, pipeline states, samplers, the swap chain and the frame
// command buffers, storage images and ray tracing. Each finds the window's renderer, turns ids
// into engine nodes of the window, and calls one renderer operation; the OpenGL renderer leaves them
// empty, so with it nothing is made.
#include "api/gpu/ksl_api_renderer.h"

#include "api/ksl_api_frame.h"

#include "ksl_window3d.h"

#include "base/ksc_mat4.h"
#include "base/ksc_tripod.h"
#include "gpu/ksc_converters.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"

#include <cmath>
#include <cstring>

namespace {

// Runs `op` with the window's renderer and the window's GPU record; 0 without a renderer.
template <typename Op> int with_window(int window_id, Op op) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    if (!rnd) return 0;
    return op(rnd, window->get_renderer_gpu());
}

ksc::GpuBufferData* buffer_data(int window_id, int id) {
    auto* buffer = static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, id));
    return buffer ? buffer->get_data() : nullptr;
}

ksc::GeometryCore* mesh_geometry(int window_id, int id) {
    auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, id));
    return mesh ? mesh->get_mesh_data() : nullptr;
}

ksc::TextureData* texture_data(int window_id, int id) {
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(window_id, id));
    return texture ? texture->get_data_ptr() : nullptr;
}

void write_index(unsigned int* out, int value) {
    if (out) *out = static_cast<unsigned int>(value);
}

// Pushes `size` bytes on no command list.
int push_constants(int window_id, int ds, const void* data, unsigned int size) {
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_push_constants(ds, nullptr, data, size);
        return 1;
    });
}

// Pushes `size` bytes on the command list of that id (null when none).
int push_constants_on(int window_id, int list_id, int ds, const void* data, unsigned int size) {
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_push_constants(ds, rnd->command_list_get(list_id), data, size);
        return 1;
    });
}

} // namespace

int ksl_renderer_descriptorset_create(int window_id, int* ds) {
    if (!ds) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        *ds = rnd->descriptorset_create(gpu);
        return 1;
    });
}

int ksl_renderer_descriptorset_kill(int window_id, int ds) {
    if (ds == 0) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_kill(ds);
        return 1;
    });
}

int ksl_renderer_descriptorset_add_resource_gpu_buffer(int window_id, int ds, int gpu_buffer_id,
                                                       unsigned int binding, int flags,
                                                       unsigned int* resource_index) {
    ksc::GpuBufferData* data = buffer_data(window_id, gpu_buffer_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_resource_gpu_buffer(ds, data, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_resource_gpu_buffer(int window_id, int ds, unsigned int,
                                                          int gpu_buffer_id, unsigned int binding, int) {
    ksc::GpuBufferData* data = buffer_data(window_id, gpu_buffer_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_resource_gpu_buffer(ds, data, binding);
    });
}

int ksl_renderer_descriptorset_push_geometry_core(int window_id, int ds, int mesh_id) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_push_geometry_core(ds, geometry);
        return 1;
    });
}

int ksl_renderer_descriptorset_add_all_geometry_cores_vertices(int window_id, int ds, unsigned int binding,
                                                               int flags, unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_all_geometry_cores_vertices(ds, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_add_all_geometry_cores_indices(int window_id, int ds, unsigned int binding,
                                                              int flags, unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_all_geometry_cores_indices(ds, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_add_resource_vertex_buffer(int window_id, int ds, int mesh_id,
                                                          unsigned int binding, int flags,
                                                          unsigned int* resource_index) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index,
                    rnd->descriptorset_add_resource_vertex_buffer(ds, geometry, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_add_resource_index_buffer(int window_id, int ds, int mesh_id,
                                                         unsigned int binding, int flags,
                                                         unsigned int* resource_index) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index,
                    rnd->descriptorset_add_resource_index_buffer(ds, geometry, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_add_resource_texture(int window_id, int ds, int texture_id, int sampler_id,
                                                    unsigned int binding, int flags,
                                                    unsigned int* resource_index) {
    ksc::TextureData* data = texture_data(window_id, texture_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_resource_texture(ds, data, binding, flags,
                                                                            rnd->sampler_get(sampler_id)));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_resource_texture(int window_id, int ds, unsigned int, int texture_id,
                                                       int, unsigned int binding, int) {
    ksc::TextureData* data = texture_data(window_id, texture_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_resource_texture(ds, data, binding);
    });
}

int ksl_renderer_descriptorset_add_resource_rt_color(int window_id, int ds, int rt_id,
                                                     unsigned int color_index, int, unsigned int binding,
                                                     int flags, unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_resource_rt_color(
                                        ds, rnd->gpu_render_target_get(rt_id), color_index, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_resource_rt_color(int window_id, int ds, unsigned int, int rt_id,
                                                        unsigned int color_index, int, unsigned int binding,
                                                        int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_resource_rt_color(ds, rnd->gpu_render_target_get(rt_id), color_index,
                                                           binding);
    });
}

int ksl_renderer_descriptorset_add_resource_empty_texture_array(int window_id, int ds, unsigned int count,
                                                                unsigned int binding, int flags,
                                                                unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_empty_texture_array(ds, binding, count, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_resource_texture_array(int window_id, int ds,
                                                             unsigned int resource_index,
                                                             unsigned int array_index, int texture_id, int) {
    ksc::TextureData* data = texture_data(window_id, texture_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_texture_array(ds, resource_index, array_index, data);
    });
}

int ksl_renderer_descriptorset_add_resource_storage_image(int window_id, int ds, int storage_image_id, int,
                                                          int, unsigned int, unsigned int binding, int flags,
                                                          unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index,
                    rnd->descriptorset_add_resource_storage_image(ds, binding, flags, storage_image_id));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_resource_storage_image(int window_id, int ds, unsigned int,
                                                             int storage_image_id, int, int, unsigned int,
                                                             unsigned int binding, int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_storage_image(ds, binding, storage_image_id);
    });
}

int ksl_renderer_descriptorset_add_raytracing_storage_image(int window_id, int ds, unsigned int,
                                                            unsigned int binding, int flags,
                                                            unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index, rnd->descriptorset_add_raytracing_storage_image(ds, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_update_raytracing_storage_image(int window_id, int ds, unsigned int a,
                                                               unsigned int b, unsigned int c, int flags) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_raytracing_storage_image(ds, a, b, c, flags);
    });
}

int ksl_renderer_descriptorset_add_raytracing_tlas(int window_id, int ds, unsigned int, unsigned int binding,
                                                   int flags, unsigned int* resource_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        write_index(resource_index,
                    rnd->descriptorset_add_raytracing_acceleration_structure(ds, binding, flags));
        return 1;
    });
}

int ksl_renderer_descriptorset_build(int window_id, int ds) {
    return with_window(window_id,
                       [&](ksc::Renderer* rnd, ksc::RendererGpu*) { return rnd->descriptorset_build(ds); });
}

int ksl_renderer_descriptorset_update(int window_id, int ds) {
    return with_window(window_id,
                       [&](ksc::Renderer* rnd, ksc::RendererGpu*) { return rnd->descriptorset_update(ds); });
}

int ksl_renderer_descriptorset_bind(int window_id, int ds) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_bind(ds, nullptr, nullptr);
    });
}

int ksl_renderer_descriptorset_add_push_constant_range(int window_id, int ds, unsigned int, unsigned int b,
                                                       int flags) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_add_push_constant_range(ds, b, flags);
    });
}

int ksl_renderer_descriptorset_push_constant_1f(int window_id, int ds, float value, unsigned int, int) {
    return push_constants(window_id, ds, &value, sizeof(float));
}

int ksl_renderer_descriptorset_push_constant_4f(int window_id, int ds, const float* values, unsigned int,
                                                int) {
    return push_constants(window_id, ds, values, 4 * sizeof(float));
}

int ksl_renderer_descriptorset_push_constant_4x4f(int window_id, int ds, const float* values, unsigned int,
                                                  int) {
    return push_constants(window_id, ds, values, 16 * sizeof(float));
}

int ksl_renderer_descriptorset_push_constant_1i(int window_id, int ds, int value, unsigned int, int) {
    return push_constants(window_id, ds, &value, sizeof(int));
}

int ksl_renderer_descriptorset_push_constant_4i(int window_id, int ds, const int* values, unsigned int, int) {
    return push_constants(window_id, ds, values, 4 * sizeof(int));
}

int ksl_renderer_descriptorset_push_constant_object_matrix(int window_id, int ds, int object_id, unsigned int,
                                                           int) {
    auto* object = static_cast<ksc::Object*>(ksl::api::find_object(window_id, object_id));
    if (!object) return 0;
    const ksc::mat4 transform = object->get_transform();
    return push_constants(window_id, ds, transform.m, sizeof(transform.m));
}

int ksl_renderer_descriptorset_push_constant_camera_view_matrix(int window_id, int ds, int camera_id,
                                                                unsigned int, int) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, camera_id));
    if (!camera) return 0;
    const ksc::mat4 view = camera->get_view_matrix();
    return push_constants(window_id, ds, view.m, sizeof(view.m));
}

int ksl_renderer_descriptorset_push_constant_camera_projection_matrix(int window_id, int ds, int camera_id,
                                                                      unsigned int, int) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, camera_id));
    if (!camera) return 0;
    const ksc::mat4 projection = camera->get_projection_matrix();
    return push_constants(window_id, ds, projection.m, sizeof(projection.m));
}

int ksl_renderer_push_constant_1i(int window_id, int list_id, int ds, int value, unsigned int, int) {
    return push_constants_on(window_id, list_id, ds, &value, sizeof(int));
}

int ksl_renderer_push_constant_1f(int window_id, int list_id, int ds, float value, unsigned int, int) {
    return push_constants_on(window_id, list_id, ds, &value, sizeof(float));
}

int ksl_renderer_push_constant_4f(int window_id, int list_id, int ds, const float* values, unsigned int,
                                  int) {
    return push_constants_on(window_id, list_id, ds, values, 4 * sizeof(float));
}

int ksl_renderer_swapchain_get_buffer_count(int window_id, unsigned int* count) {
    if (!count) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        write_index(count, rnd->vk_swapchain_get_buffer_count(gpu));
        return 1;
    });
}

int ksl_renderer_swapchain_get_current_buffer_index(int window_id, unsigned int* index) {
    if (!index) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        write_index(index, rnd->vk_swapchain_get_current_buffer_index(gpu));
        return 1;
    });
}

int ksl_renderer_swapchain_get_reset_counter(int window_id, int* counter) {
    if (!counter) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        *counter = rnd->vk_swapchain_get_reset_counter(gpu);
        return 1;
    });
}

int ksl_renderer_swapchain_has_changed(int window_id) {
    return with_window(
        window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) { return rnd->vk_swapchain_resized(gpu); });
}

int ksl_renderer_vk_frame_get_active_command_buffer_index(int window_id, int* index) {
    if (!index) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        *index = rnd->vk_frame_get_active_command_buffer_index(gpu);
        return 1;
    });
}

int ksl_renderer_vk_frame_set_active_command_buffer_index(int window_id, int index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        rnd->vk_frame_set_active_command_buffer_index(gpu, index);
        return 1;
    });
}

int ksl_renderer_vk_frame_command_buffer_begin(int window_id, bool a, bool b) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_frame_command_buffer_begin(gpu, a, b);
    });
}

int ksl_renderer_vk_frame_command_buffer_end(int window_id, bool a, bool b) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_frame_command_buffer_end(gpu, a, b);
    });
}

int ksl_renderer_wait_for_gpu_completion(int window_id) {
    return with_window(window_id,
                       [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) { return rnd->wait_for_gpu(gpu); });
}

namespace {

// Runs `op` with the renderer and the command list of that id (null when none).
template <typename Op> int with_list(int window_id, int list_id, Op op) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return op(rnd, rnd->command_list_get(list_id), gpu);
    });
}

} // namespace

namespace {

int create_list(ksc::Renderer* rnd, ksc::RendererGpu* gpu, int* list_id, int kind) {
    ksc::GpuCommandList* list = rnd->command_list_create(gpu, kind);
    if (!list) return 0;
    if (list_id) *list_id = list->getid();
    return 1;
}

} // namespace

int ksl_renderer_command_list_create(int window_id, int* list_id, int kind) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return create_list(rnd, gpu, list_id, kind);
    });
}

int ksl_renderer_vk_command_buffer_create(int window_id, int gpu_id, int* list_id, int kind) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return create_list(rnd, rnd->renderer_gpu_get(gpu_id), list_id, kind);
    });
}

int ksl_renderer_command_list_kill(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_kill(list);
                     });
}

int ksl_renderer_command_list_set_current(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         rnd->command_list_set_current(list);
                         return 1;
                     });
}

int ksl_renderer_command_list_open(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_open(list);
                     });
}

int ksl_renderer_command_list_close(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_close(list);
                     });
}

int ksl_renderer_command_list_reset(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_reset(list);
                     });
}

int ksl_renderer_command_list_execute(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_execute(list);
                     });
}

int ksl_renderer_command_list_execute_secondary_cmd(int window_id, int list_id, int secondary_list_id) {
    return with_list(
        window_id, list_id, [&](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
            return rnd->command_list_execute_secondary_cmd(list, rnd->command_list_get(secondary_list_id));
        });
}

int ksl_renderer_command_list_execute_all_secondary_cmds(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_execute_all_secondary_cmds(list);
                     });
}

int ksl_renderer_command_list_render_pass_begin(int window_id, int list_id, int flag) {
    return with_list(window_id, list_id,
                     [&](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->render_pass_begin(list, flag != 0);
                     });
}

int ksl_renderer_command_list_render_pass_begin_v2(int window_id, int list_id, unsigned int index, int flag) {
    return with_list(window_id, list_id,
                     [&](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->render_pass_begin_v2(
                             list, rnd->gpu_render_target_get(static_cast<int>(index)), flag != 0);
                     });
}

int ksl_renderer_command_list_render_pass_begin_v3(int window_id, int list_id, const float*,
                                                   unsigned int index, int flag) {
    return with_list(window_id, list_id,
                     [&](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->render_pass_begin_v3(
                             list, rnd->gpu_render_target_get(static_cast<int>(index)), flag != 0, flag != 0);
                     });
}

int ksl_renderer_command_list_render_pass_end(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->render_pass_end(list);
                     });
}

int ksl_renderer_command_list_pipeline_barrier(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_pipeline_barrier(list, 0);
                     });
}

int ksl_renderer_command_list_frame_begin(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_frame_begin(list);
                     });
}

int ksl_renderer_command_list_frame_end(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         return rnd->command_list_frame_end(list);
                     });
}

int ksl_renderer_command_list_bundle_begin(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         rnd->command_list_bundle_begin(list);
                         return 1;
                     });
}

int ksl_renderer_command_list_bundle_end(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         rnd->command_list_bundle_end(list);
                         return 1;
                     });
}

int ksl_renderer_command_list_set_swapchain_buffer_index(int window_id, int list_id,
                                                         unsigned int buffer_index) {
    return with_list(window_id, list_id,
                     [&](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu*) {
                         rnd->command_list_set_swapchain_buffer_index(list, buffer_index);
                         return 1;
                     });
}

int ksl_renderer_set_next_frame_command_buffer(int window_id, int list_id) {
    return with_list(window_id, list_id,
                     [](ksc::Renderer* rnd, ksc::GpuCommandList* list, ksc::RendererGpu* gpu) {
                         rnd->set_next_frame_command_buffer(gpu, list);
                         return 1;
                     });
}

int ksl_renderer_vk_command_buffer_op(int window_id, int, const char* op) {
    if (!op) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        if (strcmp(op, "begin") == 0) return rnd->vk_command_buffer_begin(gpu);
        if (strcmp(op, "end") == 0) return rnd->vk_command_buffer_end(gpu);
        if (strcmp(op, "submit") == 0) return rnd->vk_command_buffer_submit(gpu);
        return 0;
    });
}

int ksl_renderer_pipeline_state_create(int window_id, int* ps_id, const char* name, int gpu_program_id,
                                       const char*) {
    auto* program = static_cast<ksc::GpuProgram*>(ksl::api::find_gpu_program(window_id, gpu_program_id));
    if (!program) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        ksc::GpuPipelineStateData* state = rnd->pipeline_state_create(gpu);
        if (!state) return 0;
        state->program = program->get_data_ptr();
        if (name && *name) ksl::api::copy_name(state->name, name);
        if (ps_id) *ps_id = state->getid();
        return 1;
    });
}

namespace {

// Runs `op` with the pipeline state of that id; 0 for a null or empty attribute name or without the
// state.
template <typename Op> int with_state(int window_id, int ps_id, const char* attribute, Op op) {
    if (!attribute || !*attribute) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        ksc::GpuPipelineStateData* state = rnd->pipeline_state_get(ps_id);
        return state ? op(*state) : 0;
    });
}

} // namespace

int ksl_renderer_pipeline_state_set_attrib_4i(int window_id, int ps_id, const char* attribute, int x, int y,
                                              int, int) {
    return with_state(window_id, ps_id, attribute, [&](ksc::GpuPipelineStateData& state) {
        if (strcmp(attribute, "DEPTH_TEST") == 0)
            state.depth_test = x != 0;
        else if (strcmp(attribute, "DEPTH_READ_ONLY") == 0)
            state.depth_read_only = x != 0;
        else if (strcmp(attribute, "BLENDING") == 0)
            state.blending = x != 0;
        else if (strcmp(attribute, "BLENDING_FACTORS_COLOR") == 0) {
            state.blend_src_factor = x;
            state.blend_dst_factor = y;
        } else if (strcmp(attribute, "FILL_MODE") == 0)
            state.fill_mode = x;
        else if (strcmp(attribute, "PRIMITIVE_TYPE") == 0)
            state.primitive_type = x;
        else if (strcmp(attribute, "CULL_MODE") == 0)
            state.cull_mode = x;
        else if (strcmp(attribute, "CCW") == 0)
            state.ccw = x != 0;
        else if (strcmp(attribute, "HAS_VERTEX_BINDING") == 0)
            state.has_vertex_binding = x != 0;
        else
            return 0;
        return 1;
    });
}

int ksl_renderer_pipeline_state_set_attrib_4f(int window_id, int ps_id, const char* attribute, float x, float,
                                              float, float) {
    return with_state(window_id, ps_id, attribute, [&](ksc::GpuPipelineStateData& state) {
        if (strcmp(attribute, "DEPTH_BIAS") == 0)
            state.depth_bias = x;
        else if (strcmp(attribute, "DEPTH_BIAS_CLAMP") == 0)
            state.depth_bias_clamp = x;
        else if (strcmp(attribute, "DEPTH_BIAS_SLOPE_SCALED") == 0)
            state.depth_bias_slope_scaled = x;
        else if (strcmp(attribute, "LINE_WIDTH") == 0)
            state.line_width = x;
        else
            return 0;
        return 1;
    });
}

int ksl_renderer_pipeline_state_kill(int window_id, int ps_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->pipeline_state_kill(rnd->pipeline_state_get(ps_id));
    });
}

int ksl_renderer_pipeline_state_build(int window_id, int ps_id, int a) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->pipeline_state_init_v2(rnd->pipeline_state_get(ps_id), nullptr, a);
    });
}

int ksl_renderer_pipeline_state_build_v3(int window_id, int ps_id, int a, int b) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->pipeline_state_init_v3(rnd->pipeline_state_get(ps_id), nullptr, a,
                                           rnd->gpu_render_target_get(b));
    });
}

int ksl_renderer_pipeline_state_bind(int window_id, int ps_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->pipeline_state_bind(rnd->pipeline_state_get(ps_id), nullptr);
    });
}

int ksl_renderer_texture_sampler_create(int window_id, int* sampler_id, const char* filtering,
                                        const char* addressing, float anisotropy, unsigned int) {
    ksc::SAMPLER_FILTERING_MODE filter = ksc::SAMPLER_FILTERING_BILINEAR;
    if (filtering && strcmp(filtering, "NONE") == 0) filter = ksc::SAMPLER_FILTERING_NEAREST;
    if (filtering && strcmp(filtering, "TRILINEAR") == 0) filter = ksc::SAMPLER_FILTERING_TRILINEAR;
    ksc::SAMPLER_ADDRESSING_MODE address = ksc::SAMPLER_ADDRESSING_REPEAT;
    if (addressing && strcmp(addressing, "CLAMP") == 0) address = ksc::SAMPLER_ADDRESSING_CLAMP_TO_EDGE;
    if (addressing && strcmp(addressing, "MIRROR") == 0) address = ksc::SAMPLER_ADDRESSING_MIRRORED_REPEAT;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        ksc::TextureSampler* sampler = rnd->sampler_create(gpu, filter, address, anisotropy);
        if (!sampler) return 0;
        if (sampler_id) *sampler_id = sampler->getid();
        return 1;
    });
}

int ksl_renderer_texture_sampler_kill(int window_id, int sampler_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->sampler_kill(rnd->sampler_get(sampler_id));
    });
}

int ksl_renderer_texture_sampler_bind(int window_id, int sampler_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->sampler_bind(rnd->sampler_get(sampler_id), 0);
    });
}

int ksl_renderer_texture_sampler_d3d12_bind_root(int window_id) {
    return with_window(window_id, [](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->d3d12_sampler_bind_root(nullptr, nullptr, 0);
    });
}

int ksl_renderer_d3d12_bind_framebuffer(int window_id, int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->d3d12_bind_framebuffer(gpu, rnd->get_current_render_window());
    });
}

int ksl_renderer_d3d12_set_graphics_root_constant_u32(int window_id, unsigned int a, unsigned int b) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->d3d12_set_graphics_root_constant(nullptr, a, b, 0);
        return 1;
    });
}

int ksl_renderer_d3d12_font_create(int window_id, int* font_id, const char* font, float size, const char*,
                                   const char*, unsigned int) {
    // A float outside the int range (or NaN) would not convert.
    int whole = 0;
    if (size >= 2147483647.0f)
        whole = 2147483647;
    else if (size <= -2147483648.0f)
        whole = -2147483647 - 1;
    else if (!std::isnan(size))
        whole = static_cast<int>(size);
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        const int id = rnd->d3d12_font_create(gpu, font, whole);
        if (font_id) *font_id = id;
        return 1;
    });
}

int ksl_renderer_d3d12_font_reset_all_text_counters(int window_id) {
    return with_window(window_id, [](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->d3d12_font_reset_all_text_counters();
        return 1;
    });
}

int ksl_renderer_d3d12_font_reset_text_counter(int window_id, int font_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->d3d12_font_reset_text_counter(font_id);
        return 1;
    });
}

int ksl_renderer_d3d12_add_text(int window_id, int font_id, float x, float y, float red, float green,
                                float blue, float alpha, const char* text) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->d3d12_add_text(font_id, x, y, ksc::vec4(red, green, blue, alpha), text);
        return 1;
    });
}

int ksl_renderer_evga_osd_init(int window_id, int, const char*, float) {
    return with_window(window_id,
                       [](ksc::Renderer* rnd, ksc::RendererGpu* gpu) { return rnd->evga_osd_init(gpu); });
}

int ksl_renderer_evga_osd_terminate(int window_id) {
    return with_window(window_id, [](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->evga_osd_terminate();
        return 1;
    });
}

int ksl_renderer_evga_osd_text_reset(int window_id) {
    return with_window(window_id, [](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->evga_osd_text_reset();
        return 1;
    });
}

int ksl_renderer_evga_osd_text2d(int window_id, int a, int b, float red, float green, float blue, float alpha,
                                 const char* text) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->evga_osd_text_2d(a, b, ksc::vec4(red, green, blue, alpha), text);
        return 1;
    });
}

int ksl_renderer_evga_osd_draw_font(int window_id, int, int, int) {
    return with_window(
        window_id, [](ksc::Renderer* rnd, ksc::RendererGpu* gpu) { return rnd->evga_osd_draw_font(gpu); });
}

int ksl_renderer_evga_osd_draw_traingle(int window_id, int) {
    return with_window(window_id, [](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->evga_osd_draw_triangle(gpu);
    });
}

int ksl_renderer_vk_create_storage_image(int window_id, int* image_id, unsigned int width,
                                         unsigned int height, int pixel_format) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        const int image = rnd->vk_create_storage_image(rnd->renderer_gpu_get_current(), width, height,
                                                       ksc::ConvertInt2Pf(pixel_format));
        if (image_id) *image_id = image;
        return 1;
    });
}

int ksl_renderer_vk_kill_storage_image(int window_id, int image_id) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->vk_kill_storage_image(rnd->renderer_gpu_get_current(), image_id);
        return 1;
    });
}

int ksl_renderer_vk_texture_copy_from_storage_image(int window_id, int image_id, int texture_id) {
    ksc::TextureData* data = texture_data(window_id, texture_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->texture_2d_copy_from_storage_image(nullptr, data, image_id);
    });
}

int ksl_renderer_vk_gpu_render_target_copy_from_storage_image(int window_id, int image_id, int rt_id,
                                                              unsigned int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->gpu_render_target_copy_from_storage_image(gpu, rnd->gpu_render_target_get(rt_id),
                                                              image_id);
    });
}

int ksl_renderer_render_target_copy_color(int window_id, int src_rt_id, int dst_rt_id, unsigned int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->gpu_render_target_copy_color(gpu, rnd->gpu_render_target_get(src_rt_id),
                                                 rnd->gpu_render_target_get(dst_rt_id));
    });
}

int ksl_renderer_render_target_update_color_layout(int window_id, int rt_id, unsigned int, int b) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->gpu_render_target_update_color_layout(gpu, rnd->gpu_render_target_get(rt_id), b);
    });
}

namespace {

// The transform of a ray-tracing instance (see the header).
ksc::mat4 instance_transform(int window_id, int mesh_id, const float* matrix, const float* position,
                             const float* euler_angles, const float* quaternion, const float* scale,
                             int order) {
    if (auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, mesh_id)))
        return mesh->get_absolute_transform();
    if (matrix) return ksc::mat4(matrix);
    ksc::mat4 t, r, s;
    if (position) t.init_translate(position[0], position[1], position[2]);
    if (euler_angles) r.init_euler_angles(euler_angles[0], euler_angles[1], euler_angles[2]);
    // Only the rotation part: the quaternion replaces the Euler rotation.
    if (quaternion) r.from_quat(ksc::quat(quaternion[0], quaternion[1], quaternion[2], quaternion[3]));
    if (scale) s.init_scale(scale[0], scale[1], scale[2]);
    return ksc::transform_in_order(order, t, r, s);
}

} // namespace

int ksl_renderer_vk_raytracing_new(int window_id, unsigned int gpu_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->vk_raytracing_new(rnd->renderer_gpu_get_by_index(gpu_index));
    });
}

int ksl_renderer_vk_raytracing_build_mesh_blas(int window_id, unsigned int, int mesh_id) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_build_mesh_blas(gpu, geometry);
    });
}

int ksl_renderer_vk_raytracing_build_mesh_tlas(int window_id, unsigned int, int mesh_id) {
    if (!mesh_geometry(window_id, mesh_id)) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_build_mesh_tlas(gpu);
    });
}

int ksl_renderer_vk_raytracing_blas_add_geometry(int window_id, unsigned int rt_index, int mesh_id) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_blas_add_geometry(gpu, static_cast<int>(rt_index), geometry);
    });
}

int ksl_renderer_vk_raytracing_build_blas(int window_id, unsigned int rt_index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_build_blas(gpu, static_cast<int>(rt_index));
    });
}

int ksl_renderer_raytracing_tlas_add_instance_data(int window_id, unsigned int rt_index, int mesh_id,
                                                   const float* matrix, const float* position,
                                                   const float* euler_angles, const float* quaternion,
                                                   const float* scale, int order, unsigned int, unsigned int,
                                                   unsigned int, unsigned int* instance) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        const ksc::mat4 transform =
            instance_transform(window_id, mesh_id, matrix, position, euler_angles, quaternion, scale, order);
        write_index(instance,
                    rnd->raytracing_tlas_add_instance_data(gpu, static_cast<int>(rt_index), transform));
        return 1;
    });
}

int ksl_renderer_raytracing_tlas_update_instance_transform(int window_id, unsigned int, unsigned int instance,
                                                           int mesh_id, const float* matrix,
                                                           const float* position, const float* euler_angles,
                                                           const float* quaternion, const float* scale,
                                                           int order) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        const ksc::mat4 transform =
            instance_transform(window_id, mesh_id, matrix, position, euler_angles, quaternion, scale, order);
        rnd->raytracing_tlas_update_instance_transform(gpu, static_cast<int>(instance), transform);
        return 1;
    });
}

int ksl_renderer_vk_raytracing_build_tlas(int window_id, unsigned int, bool) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_build_tlas(gpu);
    });
}

int ksl_renderer_vk_raytracing_update_tlas_instances(int window_id, unsigned int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_update_tlas_instances(gpu);
    });
}

int ksl_renderer_vk_raytracing_create_storage_image(int window_id, unsigned int, unsigned int width,
                                                    unsigned int height, int pixel_format) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_create_storage_image(gpu, width, height, ksc::ConvertInt2Pf(pixel_format));
    });
}

int ksl_renderer_vk_gpu_render_target_copy_from_raytracing_storage_image(int window_id, int rt_id,
                                                                         unsigned int, unsigned int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->gpu_render_target_copy_from_raytracing_storage_image(gpu,
                                                                         rnd->gpu_render_target_get(rt_id));
    });
}

int ksl_renderer_vk_raytracing_set_ray_recursion_depth(int window_id, unsigned int rt_index,
                                                       unsigned int depth) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->vk_raytracing_set_ray_recursion_depth(rt_index, depth);
    });
}

int ksl_renderer_vk_raytracing_pipeline_build(int window_id, unsigned int, int ps_id, int a, int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        ksc::GpuPipelineStateData* state = rnd->pipeline_state_get(ps_id);
        return rnd->vk_raytracing_pipeline_init(gpu, state ? state->program : nullptr, a);
    });
}

int ksl_renderer_vk_raytracing_pipeline_bind(int window_id, int, int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_pipeline_bind(gpu);
    });
}

int ksl_renderer_vk_raytracing_descriptor_set_bind(int window_id, int, int ds) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_bind_raytracing(ds);
    });
}

int ksl_renderer_vk_raytracing_shader_binding_table_build(int window_id, unsigned int, int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_shader_binding_table_init(gpu);
    });
}

int ksl_renderer_vk_raytracing_raytrace(int window_id, int, unsigned int width, unsigned int height,
                                        unsigned int, int, unsigned int) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_raytracing_raytrace(gpu, width, height);
    });
}
