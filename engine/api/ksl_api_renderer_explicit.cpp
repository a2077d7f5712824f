// The explicit-API objects of the renderer interface: descriptor sets and their resources, push
// constants, the swap chain and the frame command buffers. Each finds the window's renderer, turns ids
// into engine nodes of the window, and calls one renderer operation; the OpenGL renderer leaves them
// empty, so with it nothing is made.
#include "ksl_api_renderer.h"

#include "ksl_api_frame.h"

#include "ksl_window3d.h"

#include "base/ksc_mat4.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"

namespace {

// Runs `op` with the window's renderer and the window's GPU record; 0 without a renderer.
template <typename Op> int with_window(int window_id, Op op) {
    // The id is resolved here even when the caller has already used it to find a node. Both
    // lookups get the same window_id, so they have to go on resolving it in the same way.
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    if (!rnd) return 0;
    // The operation runs before this function returns, which is why the lambdas below may capture
    // the caller's locals and parameters by reference. Its result becomes the answer of the API
    // call: either a fixed 1 or whatever the renderer returned.
    return op(rnd, window->get_renderer_gpu());
}

// Null comes back for an unknown id and also for a buffer whose get_data gives null. The callers
// answer 0 to both before they ask for a renderer. The pointer is borrowed; nothing here frees it.
ksc::GpuBufferData* buffer_data(int window_id, int id) {
    // static_cast does no check at run time, so this relies on find_gpu_buffer giving nothing but
    // GPU buffers. The mesh, texture, object and camera lookups rest on the same rule.
    auto* buffer = static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, id));
    return buffer ? buffer->get_data() : nullptr;
}

// Renderer operations take the geometry core, not the mesh node, so the vertex, index and push
// calls all go through here. Null for an unknown id or a mesh without geometry.
ksc::GeometryCore* mesh_geometry(int window_id, int id) {
    auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, id));
    return mesh ? mesh->get_mesh_data() : nullptr;
}

// The same step for textures: the renderer is given the TextureData behind the node, and null
// stops the caller early.
ksc::TextureData* texture_data(int window_id, int id) {
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(window_id, id));
    return texture ? texture->get_data_ptr() : nullptr;
}

// The null test makes the index optional for the add calls, which still add the resource and
// answer 1. A negative value wraps: with a 32-bit unsigned int, -1 is stored as 4294967295, so a
// test for "below 0" on the caller's side can never succeed.
void write_index(unsigned int* out, int value) {
    if (out) *out = static_cast<unsigned int>(value);
}

// Pushes `size` bytes on no command list.
int push_constants(int window_id, int ds, const void* data, unsigned int size) {
    // Tested before the window lookup, so a null array gives 0 without touching the renderer. The
    // scalar forms pass the address of their own parameter and never fail here.
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_push_constants(ds, nullptr, data, size);
        return 1;
    });
}

} // namespace

// The 1 says that the renderer was asked, not that a set exists: its id is stored as it comes, so
// callers have to look at *ds. Without a renderer *ds keeps its old value.
int ksl_renderer_descriptorset_create(int window_id, int* ds) {
    if (!ds) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        *ds = rnd->descriptorset_create(gpu);
        return 1;
    });
}

int ksl_renderer_descriptorset_kill(int window_id, int ds) {
    // An id of 0 is turned away before the window is looked up. The id arrives by value, so the
    // caller's own copy still holds the old number after the kill.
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
        // The answer stays 1 whatever index the renderer gives, so a caller who wants to know how
        // the add went has to pass resource_index and read it.
        write_index(resource_index, rnd->descriptorset_add_resource_gpu_buffer(ds, data, binding, flags));
        return 1;
    });
}

// Unlike the add form, this returns the renderer's own result. The resource is named by the set
// and the binding alone; the resource index and the flags are not handed over.
int ksl_renderer_descriptorset_update_resource_gpu_buffer(int window_id, int ds, unsigned int,
                                                          int gpu_buffer_id, unsigned int binding, int) {
    ksc::GpuBufferData* data = buffer_data(window_id, gpu_buffer_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_resource_gpu_buffer(ds, data, binding);
    });
}

// No result is read from the renderer here: 1 means that the mesh had geometry and that there was
// a renderer to push it to.
int ksl_renderer_descriptorset_push_geometry_core(int window_id, int ds, int mesh_id) {
    ksc::GeometryCore* geometry = mesh_geometry(window_id, mesh_id);
    if (!geometry) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        rnd->descriptorset_push_geometry_core(ds, geometry);
        return 1;
    });
}

// No mesh id is taken, so there is no node lookup that could fail, and 0 can only mean a missing
// renderer. Which geometry cores are covered is left to the renderer.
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

// The vertex and index forms hand over the same geometry core; the renderer method called, not the
// pointer, decides which of its buffers is added.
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
        // The sampler belongs to the renderer, so its id can be resolved only inside the
        // operation. Whatever sampler_get returns is passed on, and the texture is the only id
        // that leads to an early 0.
        write_index(resource_index, rnd->descriptorset_add_resource_texture(ds, data, binding, flags,
                                                                            rnd->sampler_get(sampler_id)));
        return 1;
    });
}

// The new texture data and the binding are all that reaches the renderer. The sampler id is not
// among them, so a different sampler cannot be chosen through this call.
int ksl_renderer_descriptorset_update_resource_texture(int window_id, int ds, unsigned int, int texture_id,
                                                       int, unsigned int binding, int) {
    ksc::TextureData* data = texture_data(window_id, texture_id);
    if (!data) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_update_resource_texture(ds, data, binding);
    });
}

// Render targets are looked up in the renderer by rt_id, not among the window's nodes, so this has
// no early exit for an unknown id. color_index selects the colour attachment of that target.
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
        // The target is looked up again on each update, so the set receives what rt_id stands for
        // now, not what it stood for when the resource was added.
        return rnd->descriptorset_update_resource_rt_color(ds, rnd->gpu_render_target_get(rt_id), color_index,
                                                           binding);
    });
}

// Build, update and bind return the renderer's result directly. A 0 is therefore ambiguous: the
// renderer may have answered it, or there was no renderer at all.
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

// Of the two unsigned numbers only the second is handed over, together with the flags: a call with
// 16 and 64 passes 64.
int ksl_renderer_descriptorset_add_push_constant_range(int window_id, int ds, unsigned int, unsigned int b,
                                                       int flags) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        return rnd->descriptorset_add_push_constant_range(ds, b, flags);
    });
}

// Taking the address of the by-value parameter works because the push is finished before this
// function returns; an operation that ran later would read a dead variable.
int ksl_renderer_descriptorset_push_constant_1f(int window_id, int ds, float value, unsigned int, int) {
    return push_constants(window_id, ds, &value, sizeof(float));
}

// The length is fixed at four floats, 16 bytes, and is not checked against the array, so the
// caller must supply at least that many.
int ksl_renderer_descriptorset_push_constant_4f(int window_id, int ds, const float* values, unsigned int,
                                                int) {
    return push_constants(window_id, ds, values, 4 * sizeof(float));
}

// Sixteen floats, 64 bytes, go through in the order given; nothing is transposed, so the array
// must already have the layout the shader reads.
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
    // The local copy keeps the matrix alive until the push has returned. sizeof counts the bytes
    // of the member m itself, so m has to stay an array inside mat4: as a pointer it would push
    // only the pointer's size.
    const ksc::mat4 transform = object->get_transform();
    return push_constants(window_id, ds, transform.m, sizeof(transform.m));
}

int ksl_renderer_descriptorset_push_constant_camera_view_matrix(int window_id, int ds, int camera_id,
                                                                unsigned int, int) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, camera_id));
    if (!camera) return 0;
    // The matrix is a snapshot of the camera at this call; once the camera moves, the constants
    // need another push.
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

int ksl_renderer_swapchain_get_buffer_count(int window_id, unsigned int* count) {
    // write_index would accept null as well, but this getter has no purpose without its output, so
    // null gives 0 here, while the add calls still answer 1.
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

// The counter is signed and is stored without the cast that write_index makes, so a negative value
// stays negative.
int ksl_renderer_swapchain_get_reset_counter(int window_id, int* counter) {
    if (!counter) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        *counter = rnd->vk_swapchain_get_reset_counter(gpu);
        return 1;
    });
}

// 0 covers both an unchanged swap chain and a window without a renderer, so callers cannot use it
// to find out whether a renderer exists.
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

// The index is passed on without a range check, and the 1 only confirms the call. The getter above
// reads the renderer's current value.
int ksl_renderer_vk_frame_set_active_command_buffer_index(int window_id, int index) {
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        rnd->vk_frame_set_active_command_buffer_index(gpu, index);
        return 1;
    });
}

// Both flags go through unchanged and in the same order here and in the end call, and each returns
// the renderer's result.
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

// The result is the renderer's own, but without a renderer 0 comes back at once and nothing has
// been waited for.
int ksl_renderer_wait_for_gpu_completion(int window_id) {
    return with_window(window_id,
                       [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) { return rnd->wait_for_gpu(gpu); });
}
