// The Vulkan questions of the scripting API: the Vulkan instance and GPUs of the machine, asked of
// the process-wide Vulkan renderer the core library loads on first use (its plug-in is optional), so
// they can be asked while the windows render with OpenGL. Without that renderer every query answers 0
// and writes nothing. Names are copied with at most VK_NAME_MAX_CHARS characters.
#pragma once

#include "api/ksl_api_frame.h"

namespace ksl::api {
constexpr unsigned VK_NAME_MAX_CHARS = 63;
} // namespace ksl::api

// 1 when the Vulkan renderer is (or already was) loaded and initialised; the options of a later call
// are ignored.
KSL_API_C int ksl_vk_init(const char* options);
// Cleans the Vulkan renderer up and unloads it; 1, also when none is loaded.
KSL_API_C int ksl_vk_cleanup();

// The first int of the queries below is not used: the Lua entries leave it out.

// The number of layers of the Vulkan instance, 0 without a Vulkan renderer.
KSL_API_C int ksl_vk_instance_get_num_layers(int, unsigned int* count);
KSL_API_C int ksl_vk_instance_get_layer_name(int, unsigned int index, char* name);
KSL_API_C int ksl_vk_instance_get_num_extensions(int, unsigned int* count);
KSL_API_C int ksl_vk_instance_get_extension_name(int, unsigned int index, char* name);
KSL_API_C int ksl_vk_get_num_gpus(int, unsigned int* count);
KSL_API_C int ksl_vk_gpu_get_name(int, unsigned int gpu, char* name);
KSL_API_C int ksl_vk_gpu_get_device_id(int, unsigned int gpu, unsigned int* vendor_id,
                                       unsigned int* device_id);
KSL_API_C int ksl_vk_gpu_get_num_extensions(int, unsigned int gpu, unsigned int* count);
KSL_API_C int ksl_vk_gpu_get_extension_name(int, unsigned int gpu, unsigned int index, char* name);
KSL_API_C int ksl_vk_gpu_get_num_layers(int, unsigned int gpu, unsigned int* count);
KSL_API_C int ksl_vk_gpu_get_layer_name(int, unsigned int gpu, unsigned int index, char* name);
// The renderer's packed version taken apart (major 10 bits from bit 22, minor 10 from bit 12, patch
// 12); 1 when the GPU answered.
KSL_API_C int ksl_vk_gpu_get_api_version(int, unsigned int gpu, unsigned int* major, unsigned int* minor,
                                         unsigned int* patch);
// The driver's packed version in NVIDIA's layout (10, 8, 8 and 6 bits from the top).
KSL_API_C int ksl_vk_gpu_get_nvidia_driver_version(int, unsigned int gpu, unsigned int* part0,
                                                   unsigned int* part1, unsigned int* part2,
                                                   unsigned int* part3);
KSL_API_C int ksl_vk_gpu_get_num_memory_heaps(int, unsigned int gpu);
KSL_API_C unsigned int ksl_vk_gpu_get_heap_size(int, unsigned int gpu, unsigned int heap);
KSL_API_C int ksl_vk_gpu_properties_get_device_type(int, unsigned int gpu, unsigned int* type);
KSL_API_C int ksl_vk_gpu_get_num_physical_device_features(int, unsigned int gpu, unsigned int* count);
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_value(int, unsigned int gpu, unsigned int index,
                                                           unsigned int* value);
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_name(int, unsigned int gpu, unsigned int index,
                                                          char* name);
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_index(int, unsigned int gpu, const char* name,
                                                           unsigned int* index);
KSL_API_C int ksl_vk_gpu_get_num_physical_device_limits(int, unsigned int gpu, unsigned int* count);
// "1u32", "1s32", "1u64", "1f32", "3u32", "2u32" or "2f32" for the type codes 0 to 6; another code
// writes nothing. 1 once the renderer was asked.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_type(int, unsigned int gpu, unsigned int index,
                                                        char* type);
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_name(int, unsigned int gpu, unsigned int index,
                                                        char* name);
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_index(int, unsigned int gpu, const char* name,
                                                         unsigned int* index);
// Up to three values each written when its pointer is given.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3u32(int, unsigned int gpu, unsigned int index,
                                                        unsigned int* x, unsigned int* y, unsigned int* z);
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3s32(int, unsigned int gpu, unsigned int index, int* x,
                                                        int* y, int* z);
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3f32(int, unsigned int gpu, unsigned int index, float* x,
                                                        float* y, float* z);
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3u64(int, unsigned int gpu, unsigned int index,
                                                        unsigned long long* x, unsigned long long* y,
                                                        unsigned long long* z);
KSL_API_C int ksl_vk_shader_core_properties_amd_get_value(int, unsigned int gpu, const char* property,
                                                          unsigned int* value);
// The renderer answers numbers only: the text, when given, is left empty.
KSL_API_C int ksl_vk_driver_properties_khr_get_value(int, unsigned int gpu, const char* property, int* value,
                                                     char* text);
KSL_API_C int ksl_vk_raytracing_get_property_value_nv(int, unsigned int gpu, const char* property,
                                                      unsigned int* value);
KSL_API_C int ksl_vk_gpu_is_extension_supported(int, unsigned int gpu, const char* extension);
