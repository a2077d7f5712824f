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

// Every query below answers 0 (and "" for a name) without the Vulkan renderer. The rows pass 0
// for the unused first parameter, so scripts give only the arguments listed.

// Answers how many layers the Vulkan instance offers.
KSL_API_C int ksl_vk_instance_get_num_layers(int, unsigned int* count);
// Answers the name of instance layer `index` (at most 63 characters).
KSL_API_C int ksl_vk_instance_get_layer_name(int, unsigned int index, char* name);
// Answers how many extensions the Vulkan instance offers.
KSL_API_C int ksl_vk_instance_get_num_extensions(int, unsigned int* count);
// Answers the name of instance extension `index` (at most 63 characters).
KSL_API_C int ksl_vk_instance_get_extension_name(int, unsigned int index, char* name);
// Answers how many GPUs Vulkan sees on the machine.
KSL_API_C int ksl_vk_get_num_gpus(int, unsigned int* count);
// Answers the name of GPU `gpu` (0 is the first; at most 63 characters).
KSL_API_C int ksl_vk_gpu_get_name(int, unsigned int gpu, char* name);
// Answers the vendor id and the device id of GPU `gpu`.
KSL_API_C int ksl_vk_gpu_get_device_id(int, unsigned int gpu, unsigned int* vendor_id,
                                       unsigned int* device_id);
// Answers how many device extensions GPU `gpu` offers.
KSL_API_C int ksl_vk_gpu_get_num_extensions(int, unsigned int gpu, unsigned int* count);
// Answers the name of device extension `index` of GPU `gpu` (at most 63 characters).
KSL_API_C int ksl_vk_gpu_get_extension_name(int, unsigned int gpu, unsigned int index, char* name);
// Answers how many device layers GPU `gpu` offers.
KSL_API_C int ksl_vk_gpu_get_num_layers(int, unsigned int gpu, unsigned int* count);
// Answers the name of device layer `index` of GPU `gpu` (at most 63 characters).
KSL_API_C int ksl_vk_gpu_get_layer_name(int, unsigned int gpu, unsigned int index, char* name);
// Answers the Vulkan version GPU `gpu` supports as major, minor and patch numbers.
KSL_API_C int ksl_vk_gpu_get_api_version(int, unsigned int gpu, unsigned int* major, unsigned int* minor,
                                         unsigned int* patch);
// Answers the NVIDIA driver version of GPU `gpu` in its four parts.
KSL_API_C int ksl_vk_gpu_get_nvidia_driver_version(int, unsigned int gpu, unsigned int* part0,
                                                   unsigned int* part1, unsigned int* part2,
                                                   unsigned int* part3);
// Answers how many memory heaps GPU `gpu` has.
KSL_API_C int ksl_vk_gpu_get_num_memory_heaps(int, unsigned int gpu);
// Answers the size in bytes of memory heap `heap` of GPU `gpu`, cut to 32 bits.
KSL_API_C unsigned int ksl_vk_gpu_get_heap_size(int, unsigned int gpu, unsigned int heap);
// Answers the kind of GPU `gpu`: 0 other, 1 integrated, 2 discrete, 3 virtual, 4 CPU.
KSL_API_C int ksl_vk_gpu_properties_get_device_type(int, unsigned int gpu, unsigned int* type);
// Answers how many features GPU `gpu` reports.
KSL_API_C int ksl_vk_gpu_get_num_physical_device_features(int, unsigned int gpu, unsigned int* count);
// Answers 1 when feature `index` of GPU `gpu` is supported, else 0.
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_value(int, unsigned int gpu, unsigned int index,
                                                           unsigned int* value);
// Answers the name of feature `index` of GPU `gpu` (at most 63 characters).
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_name(int, unsigned int gpu, unsigned int index,
                                                          char* name);
// Answers the index of the feature of that name on GPU `gpu`.
KSL_API_C int ksl_vk_gpu_get_physical_device_feature_index(int, unsigned int gpu, const char* name,
                                                           unsigned int* index);
// Answers how many limits GPU `gpu` reports.
KSL_API_C int ksl_vk_gpu_get_num_physical_device_limits(int, unsigned int gpu, unsigned int* count);
// Answers the value type of limit `index` of GPU `gpu`: "1u32", "1s32", "1u64", "1f32", "3u32",
// "2u32" or "2f32" ("" for another).
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_type(int, unsigned int gpu, unsigned int index,
                                                        char* type);
// Answers the name of limit `index` of GPU `gpu` (at most 63 characters).
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_name(int, unsigned int gpu, unsigned int index,
                                                        char* name);
// Answers the index of the limit of that name on GPU `gpu`.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_index(int, unsigned int gpu, const char* name,
                                                         unsigned int* index);
// Answers limit `index` of GPU `gpu` as up to three unsigned integers.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3u32(int, unsigned int gpu, unsigned int index,
                                                        unsigned int* x, unsigned int* y, unsigned int* z);
// Answers limit `index` of GPU `gpu` as up to three signed integers.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3s32(int, unsigned int gpu, unsigned int index, int* x,
                                                        int* y, int* z);
// Answers limit `index` of GPU `gpu` as up to three numbers.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3f32(int, unsigned int gpu, unsigned int index, float* x,
                                                        float* y, float* z);
// Answers limit `index` of GPU `gpu` as up to three 64-bit integers.
KSL_API_C int ksl_vk_gpu_get_physical_device_limit_3u64(int, unsigned int gpu, unsigned int index,
                                                        unsigned long long* x, unsigned long long* y,
                                                        unsigned long long* z);
// Answers a shader-core property of an AMD GPU `gpu` by name.
KSL_API_C int ksl_vk_shader_core_properties_amd_get_value(int, unsigned int gpu, const char* property,
                                                          unsigned int* value);
// Answers a driver property of GPU `gpu` by name.
// The renderer answers numbers only: the text, when given, is left empty.
KSL_API_C int ksl_vk_driver_properties_khr_get_value(int, unsigned int gpu, const char* property, int* value,
                                                     char* text);
// Answers a ray-tracing property of GPU `gpu` by name.
KSL_API_C int ksl_vk_raytracing_get_property_value_nv(int, unsigned int gpu, const char* property,
                                                      unsigned int* value);
// Answers 1 when GPU `gpu` supports the device extension of that name, else 0.
KSL_API_C int ksl_vk_gpu_is_extension_supported(int, unsigned int gpu, const char* extension);
