// Helpers for the engine's scripting API: per-vertex lighting on the CPU, the shadow-map texture
// matrix and the optional Vulkan renderer plug-in.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"

namespace ksc {

class GpuProgramData;
class Light;
class Material;
class MeshDataVertexAttribsAllocParams;
class Model;
class Object;
class Plugin;

namespace aux {

// Forward to the kernel's model operations of the same name; null when no loader reads the file.
Model* load_model_from_file(const MeshDataVertexAttribsAllocParams& params, const char* file,
                            const char* model_dir, const char* resource_dir);
Model* load_model_from_file_lib3ds(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                   const char* model_dir, const char* resource_dir);
Model* load_model_from_file_obj(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                const char* model_dir, const char* resource_dir);
Model* load_model_from_file_fbx(const MeshDataVertexAttribsAllocParams& params, const char* file,
                                const char* model_dir, const char* resource_dir);

// Forward to the kernel's operations of the same name.
bool compute_object_vertex_color(Object* object, unsigned int vertex_index, vec4& out, Material* material,
                                 Light* light, bool clamp);
bool compute_object_vertex_color_v2(Object* object, const mat4& transform, unsigned int vertex_index,
                                    vec4& out, Material* material, Light* light, const vec4& light_position,
                                    bool clamp);

// T = bias · light projection · light view (· inverse(camera view) when one is given); the bias maps
// x and y from [-1, 1] to [0, 1] and leaves z alone. T goes into the program data under the uniform
// name ("KSC_TextureMatrix" when null) and into `result`, each when given. 1, or the uniform call's
// result when a program is given without a result pointer.
int shadow_mapping_compute_texture_matrix(const mat4& light_projection, const mat4& light_view,
                                          mat4* camera_view, GpuProgramData* program,
                                          const char* uniform_name, mat4* result);

// Loads "plugin_ksc_vulkan2_x32.so" through the kernel's search path, once. True when a Vulkan
// renderer loaded and initialised (every GPU it reports initialised too). A plug-in of another kind
// is unloaded again.
bool vk_init(const char* renderer_options);
// vk_init, then the plug-in or null; after a failed vk_init it tries no load until the next vk_init
// or vk_cleanup.
Plugin* vk_get_renderer();
// Cleans the GPUs up, terminates and unloads the plug-in. Always 1.
int vk_cleanup();

} // namespace aux

} // namespace ksc
