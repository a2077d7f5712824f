/*
 * Offers free functions over the Kernel singleton, computes the texture matrix for shadow mapping,
 * and manages one shared Vulkan renderer plugin. The plugin is loaded by vk_init, either directly
 * or on the first vk_get_renderer query, and stays loaded until vk_cleanup. Those three functions
 * share the plugin pointer and the failure flag without a lock.
 */
#include "kernel/ksc_core_aux.h"

#include "gpu/ksc_gpu_program_data.h"
#include "kernel/ksc_kernel.h"
#include "gpu/ksc_renderer.h"

namespace ksc {

namespace aux {

namespace {

// Scripts reach the Vulkan renderer from the engine's scripting thread only.
Plugin* g_vk_plugin = nullptr;
// A load that failed is not tried again by the queries (each would search the disk once more);
// an explicit start or a clean-up lets the next try happen.
bool g_vk_failed = false;

// The adjacent literals join into one file name, plugin_ksc_vulkan2_x32.so.
const char kVkPluginFile[] = "plugin_ksc_vulkan2"
                             "_x32"
                             ".so";
const char kDefaultTextureMatrixName[] = "KSC_TextureMatrix";

} // namespace

bool compute_object_vertex_color(Object* object, unsigned int vertex_index, vec4& out, Material* material,
                                 Light* light, bool clamp) {
    return Kernel::get()->compute_object_vertex_color(object, vertex_index, out, material, light, clamp);
}

bool compute_object_vertex_color_v2(Object* object, const mat4& transform, unsigned int vertex_index,
                                    vec4& out, Material* material, Light* light, const vec4& light_position,
                                    bool clamp) {
    return Kernel::get()->compute_object_vertex_color_v2(object, transform, vertex_index, out, material,
                                                         light, light_position, clamp);
}

int shadow_mapping_compute_texture_matrix(const mat4& light_projection, const mat4& light_view,
                                          mat4* camera_view, GpuProgramData* program,
                                          const char* uniform_name, mat4* result) {
    // Read as four columns, this halves x and y and adds 0.5, taking the range -1 to 1 into 0 to
    // 1: -1 gives 0, 0 gives 0.5 and 1 gives 1. z passes through unchanged.
    const mat4 bias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f,
                    1.0f);
    mat4 t = bias * light_projection * light_view;
    // With a camera view the matrix expects eye-space positions: the inverse view first takes them
    // back to world space, then the light's view and projection apply. Without one it expects
    // world-space positions. The inversion works on a copy, so the caller's matrix stays as it
    // was.
    if (camera_view) {
        mat4 inverse_view = *camera_view;
        inverse_view.inverse();
        t = t * inverse_view;
    }
    int uniform_result = 1;
    if (program)
        uniform_result =
            program->set_uniform_4x4f(uniform_name ? uniform_name : kDefaultTextureMatrixName, t.m);
    // When result is given the return value is 1 whatever the uniform call returned; that call's
    // value comes back only when result is null and a program was passed.
    if (result) {
        *result = t;
        return 1;
    }
    return program ? uniform_result : 1;
}

bool vk_init(const char* renderer_options) {
    // A renderer that is already running is kept, and renderer_options is then ignored; new
    // options take effect only after vk_cleanup.
    if (g_vk_plugin) return true;
    // Set before the attempt so that each early return below leaves it true; only a complete start
    // clears it.
    g_vk_failed = true;
    Kernel* kernel = Kernel::get();
    Plugin* plugin = kernel->load_plugin(kVkPluginFile, true, true);
    if (!plugin) return false;
    // The type is checked before the static_cast to Renderer below, which is valid only for a
    // renderer plugin.
    if (plugin->get_type() != PLUGIN_TYPE_RENDERER) {
        // Useless here, and every later query would load one more copy.
        kernel->unload_plugin(plugin);
        return false;
    }
    // Stored before initialization because vk_cleanup, used on the failure path, works on this
    // pointer.
    g_vk_plugin = plugin;
    Renderer* renderer = static_cast<Renderer*>(plugin);
    if (renderer->get_api_type() == KSC_API3D_VULKAN) {
        renderer->set_options(renderer_options);
        if (renderer->initialize() != 0) {
            const int count = renderer->renderer_gpu_get_num();
            for (int i = 0; i < count; ++i)
                renderer->renderer_gpu_initialize(
                    renderer->renderer_gpu_get_by_index(static_cast<unsigned int>(i)), nullptr);
            g_vk_failed = false;
            return true;
        }
    }
    vk_cleanup();
    // Set again because vk_cleanup has just cleared it; otherwise the next vk_get_renderer would
    // repeat the whole load.
    g_vk_failed = true;
    return false;
}

// Returns null after a failed start until vk_init succeeds or vk_cleanup clears the flag. The
// pointer must not be used after vk_cleanup, which unloads the plugin.
Plugin* vk_get_renderer() {
    if (!g_vk_failed) vk_init(nullptr);
    return g_vk_plugin;
}

int vk_cleanup() {
    g_vk_failed = false;
    // With nothing loaded this still counts as success, and its only effect is to let the next
    // query try again.
    if (!g_vk_plugin) return 1;
    Renderer* renderer = static_cast<Renderer*>(g_vk_plugin);
    const int count = renderer->renderer_gpu_get_num();
    // The GPUs are cleaned up before the renderer terminates, and the plugin is unloaded last,
    // since these calls run code that lives in it.
    for (int i = 0; i < count; ++i)
        renderer->renderer_gpu_cleanup(renderer->renderer_gpu_get_by_index(static_cast<unsigned int>(i)),
                                       nullptr);
    renderer->terminate();
    Kernel::get()->unload_plugin(g_vk_plugin);
    g_vk_plugin = nullptr;
    return 1;
}

// The caller picks the importer: this function and the three variants below each go to their own
// Kernel entry, and nothing here looks at the file's extension.
Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* file,
                            const char* model_dir, const char* resource_dir) {
    return Kernel::get()->load_model_from_file(params, file, model_dir, resource_dir);
}

Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                   const char* model_dir, const char* resource_dir) {
    return Kernel::get()->load_model_from_file_lib3ds(params, file, model_dir, resource_dir);
}

Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                const char* model_dir, const char* resource_dir) {
    return Kernel::get()->load_model_from_file_obj(params, file, model_dir, resource_dir);
}

Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                const char* model_dir, const char* resource_dir) {
    return Kernel::get()->load_model_from_file_fbx(params, file, model_dir, resource_dir);
}

} // namespace aux

} // namespace ksc
