// The Vulkan queries, forwarded to the core library's Vulkan renderer.
#include "api/gpu/ksl_api_vk.h"

#include "gpu/ksc_renderer.h"
#include "kernel/ksc_core_aux.h"

#include <cstring>

namespace {

// The pointer is fetched anew for each call and never kept in this file, so a query made after
// ksl_vk_cleanup does not reuse one from before it. The static_cast makes no run-time check: what
// vk_get_renderer returns must really be a ksc::Renderer. A null stays null, and the callers test
// for it.
ksc::Renderer* vk_renderer() {
    return static_cast<ksc::Renderer*>(ksc::aux::vk_get_renderer());
}

// Runs `op` with the renderer and the GPU record of that index; 0 without either.
template <typename Op> int with_gpu(unsigned int gpu_index, Op op) {
    // Both lookups must succeed before `op` runs, so the lambdas below use their two pointers
    // without testing them. `op` runs before this function returns, which is why they can capture
    // the caller's arguments by reference. Its result becomes the result of the query; a 0 may
    // therefore come from `op` itself as well as from a missing renderer or GPU.
    ksc::Renderer* rnd = vk_renderer();
    ksc::RendererGpu* gpu = rnd ? rnd->renderer_gpu_get_by_index(gpu_index) : nullptr;
    if (!gpu) return 0;
    return op(rnd, gpu);
}

// Copies at most VK_NAME_MAX_CHARS characters; 0 for a null name.
int copy_vk_name(char* out, const char* name) {
    // A null name leaves the buffer as it was, so callers should read it only after a 1.
    if (!out || !name) return 0;
    // strnlen stops at the limit, so a longer name is cut rather than refused. The terminator
    // comes on top of the limit: an 80-character name gives n = 63 and a zero at out[63], so the
    // caller's buffer needs VK_NAME_MAX_CHARS + 1 = 64 bytes. A shorter name touches only its own
    // length plus one.
    const size_t n = strnlen(name, ksl::api::VK_NAME_MAX_CHARS);
    memcpy(out, name, n);
    out[n] = '\0';
    return 1;
}

// A negative count is stored as 0 and still reported as success: -1 from the renderer gives *out =
// 0 and a return of 1. Without the clamp the cast would turn it into a huge unsigned number, and a
// caller looping up to the count would run far too long.
int write_count(unsigned int* out, int count) {
    if (!out) return 0;
    *out = count > 0 ? static_cast<unsigned int>(count) : 0u;
    return 1;
}

// The position in this table is the renderer's type code, so the order must not change: code 0
// gives "1u32" and code 4 gives "3u32". A new type goes at the end, at the index that equals its
// code.
const char* const kLimitTypes[] = {"1u32", "1s32", "1u64", "1f32", "3u32", "2u32", "2f32"};

} // namespace

// The answer is reduced to exactly 1 or 0 for the scripting side.
int ksl_vk_init(const char* options) {
    return ksc::aux::vk_init(options) ? 1 : 0;
}

int ksl_vk_cleanup() {
    return ksc::aux::vk_cleanup();
}

int ksl_vk_instance_get_num_layers(int, unsigned int* count) {
    // The pointer is tested before the renderer is asked for, so a call that could not deliver its
    // answer does not cause the renderer to be loaded. The other queries with a required pointer
    // keep the same order.
    if (!count) return 0;
    ksc::Renderer* rnd = vk_renderer();
    return rnd ? write_count(count, rnd->vk_instance_get_num_layers()) : 0;
}

int ksl_vk_instance_get_layer_name(int, unsigned int index, char* name) {
    if (!name) return 0;
    ksc::Renderer* rnd = vk_renderer();
    // The result is 0 both without a renderer and when the renderer has no name to give for this
    // index; the buffer is untouched in both cases.
    return rnd ? copy_vk_name(name, rnd->vk_instance_get_layer_name(index)) : 0;
}

int ksl_vk_instance_get_num_extensions(int, unsigned int* count) {
    if (!count) return 0;
    ksc::Renderer* rnd = vk_renderer();
    return rnd ? write_count(count, rnd->vk_instance_get_num_extensions()) : 0;
}

int ksl_vk_instance_get_extension_name(int, unsigned int index, char* name) {
    if (!name) return 0;
    ksc::Renderer* rnd = vk_renderer();
    return rnd ? copy_vk_name(name, rnd->vk_instance_get_extension_name(index)) : 0;
}

// Instance-wide like the layer and extension counts, so it goes to the renderer directly and not
// through with_gpu, which needs a GPU index.
int ksl_vk_get_num_gpus(int, unsigned int* count) {
    if (!count) return 0;
    ksc::Renderer* rnd = vk_renderer();
    return rnd ? write_count(count, rnd->vk_instance_get_num_gpus()) : 0;
}

int ksl_vk_gpu_get_name(int, unsigned int gpu, char* name) {
    if (!name) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return copy_vk_name(name, rnd->vk_gpu_get_name(g));
    });
}

int ksl_vk_gpu_get_device_id(int, unsigned int gpu, unsigned int* vendor_id, unsigned int* device_id) {
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        // Each id is optional, so a caller can ask for just one. With both pointers null the call
        // still returns 1 if the GPU exists, and 0 if not.
        if (vendor_id) *vendor_id = rnd->vk_gpu_get_vendor_id(g);
        if (device_id) *device_id = rnd->vk_gpu_get_device_id(g);
        return 1;
    });
}

int ksl_vk_gpu_get_num_extensions(int, unsigned int gpu, unsigned int* count) {
    if (!count) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return write_count(count, rnd->vk_gpu_get_num_extensions(g));
    });
}

int ksl_vk_gpu_get_extension_name(int, unsigned int gpu, unsigned int index, char* name) {
    if (!name) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return copy_vk_name(name, rnd->vk_gpu_get_extension_name(g, index));
    });
}

int ksl_vk_gpu_get_num_layers(int, unsigned int gpu, unsigned int* count) {
    if (!count) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return write_count(count, rnd->vk_gpu_get_num_layers(g));
    });
}

int ksl_vk_gpu_get_layer_name(int, unsigned int gpu, unsigned int index, char* name) {
    if (!name) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return copy_vk_name(name, rnd->vk_gpu_get_layer_name(g, index));
    });
}

int ksl_vk_gpu_get_api_version(int, unsigned int gpu, unsigned int* major, unsigned int* minor,
                               unsigned int* patch) {
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        const unsigned int version = rnd->vk_gpu_get_api_version(g);
        // Each field is shifted down to bit 0 and masked to its width. For 1.3.250 the packed
        // value is 4206842: shifted by 22 it gives 1, shifted by 12 it gives 1027, whose low ten
        // bits are 3, and its low twelve bits are 250.
        if (major) *major = (version >> 22) & 0x3FFu;
        if (minor) *minor = (version >> 12) & 0x3FFu;
        if (patch) *patch = version & 0xFFFu;
        return 1;
    });
}

int ksl_vk_gpu_get_nvidia_driver_version(int, unsigned int gpu, unsigned int* part0, unsigned int* part1,
                                         unsigned int* part2, unsigned int* part3) {
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        const unsigned int version = rnd->vk_gpu_get_nvidia_driver_version(g);
        // The fields are split differently from the API version above, so the two decoders cannot
        // be shared. For example 2245656896 yields 535, 104, 5 and 0. The split is applied
        // whatever the vendor of the GPU, so the parts only mean something for an NVIDIA driver.
        if (part0) *part0 = (version >> 22) & 0x3FFu;
        if (part1) *part1 = (version >> 14) & 0xFFu;
        if (part2) *part2 = (version >> 6) & 0xFFu;
        if (part3) *part3 = version & 0x3Fu;
        return 1;
    });
}

int ksl_vk_gpu_get_num_memory_heaps(int, unsigned int gpu) {
    // The count is the return value here, not an out parameter, so 0 also stands for a missing
    // renderer or GPU. It bypasses write_count and is passed on unclamped.
    return with_gpu(
        gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) { return rnd->vk_gpu_get_num_memory_heaps(g); });
}

unsigned int ksl_vk_gpu_get_heap_size(int, unsigned int gpu, unsigned int heap) {
    // The size itself is returned, so with_gpu's status is dropped and the lambda stores its
    // answer in this variable. It must start at 0, because the lambda does not run without a
    // renderer or GPU.
    unsigned int size = 0;
    with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        size = static_cast<unsigned int>(rnd->vk_gpu_get_memory_heap_size(g, heap));
        return 1;
    });
    return size;
}

int ksl_vk_gpu_properties_get_device_type(int, unsigned int gpu, unsigned int* type) {
    if (!type) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *type = static_cast<unsigned int>(rnd->vk_gpu_properties_get_device_type(g));
        return 1;
    });
}

int ksl_vk_gpu_get_num_physical_device_features(int, unsigned int gpu, unsigned int* count) {
    if (!count) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return write_count(count, rnd->vk_gpu_get_num_physical_device_features(g));
    });
}

int ksl_vk_gpu_get_physical_device_feature_value(int, unsigned int gpu, unsigned int index,
                                                 unsigned int* value) {
    if (!value) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *value = static_cast<unsigned int>(rnd->vk_gpu_get_physical_device_feature_value(g, index));
        // The 1 says that the GPU was found and asked, not that the feature is on; that is told by
        // *value alone.
        return 1;
    });
}

int ksl_vk_gpu_get_physical_device_feature_name(int, unsigned int gpu, unsigned int index, char* name) {
    if (!name) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return copy_vk_name(name, rnd->vk_gpu_get_physical_device_feature_name(g, index));
    });
}

int ksl_vk_gpu_get_physical_device_feature_index(int, unsigned int gpu, const char* name,
                                                 unsigned int* index) {
    if (!name || !index) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *index = static_cast<unsigned int>(rnd->vk_gpu_get_physical_device_feature_index(g, name));
        // Success does not depend on what the lookup by name answered; the renderer's number is
        // handed over as it is, converted to unsigned.
        return 1;
    });
}

int ksl_vk_gpu_get_num_physical_device_limits(int, unsigned int gpu, unsigned int* count) {
    if (!count) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return write_count(count, rnd->vk_gpu_get_num_physical_device_limits(g));
    });
}

int ksl_vk_gpu_get_physical_device_limit_type(int, unsigned int gpu, unsigned int index, char* type) {
    if (!type) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        const int code = rnd->vk_gpu_get_physical_device_limit_type(g, index);
        // The bound follows the size of the table, so adding an entry needs no change here. With
        // seven entries, code 6 is the last accepted. For other codes the call still returns 1
        // with the buffer unchanged, so a caller should empty it beforehand to tell the cases
        // apart.
        if (code >= 0 && code < static_cast<int>(sizeof(kLimitTypes) / sizeof(kLimitTypes[0])))
            copy_vk_name(type, kLimitTypes[code]);
        return 1;
    });
}

int ksl_vk_gpu_get_physical_device_limit_name(int, unsigned int gpu, unsigned int index, char* name) {
    if (!name) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        return copy_vk_name(name, rnd->vk_gpu_get_physical_device_limit_name(g, index));
    });
}

int ksl_vk_gpu_get_physical_device_limit_index(int, unsigned int gpu, const char* name, unsigned int* index) {
    if (!name || !index) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *index = static_cast<unsigned int>(rnd->vk_gpu_get_physical_device_limit_index(g, name));
        return 1;
    });
}

namespace {

// The renderer fills an array of three; the caller's pointers take what they ask for.
template <typename T, typename Get> int limit_3(unsigned int gpu, T* x, T* y, T* z, Get get) {
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        // Zeroed first, so that elements the getter does not fill reach the caller as 0 and not as
        // stack garbage: if it sets only 16 and 8, z receives 0. The copies are made whatever the
        // getter returns, so the outputs are overwritten even when the result is 0, provided the
        // GPU was found.
        T values[3] = {};
        const int result = get(rnd, g, values);
        if (x) *x = values[0];
        if (y) *y = values[1];
        if (z) *z = values[2];
        return result;
    });
}

} // namespace

int ksl_vk_gpu_get_physical_device_limit_3u32(int, unsigned int gpu, unsigned int index, unsigned int* x,
                                              unsigned int* y, unsigned int* z) {
    // T is named explicitly to fix the element type of the array, which has to match the pointer
    // the renderer's getter takes.
    return limit_3<unsigned int>(gpu, x, y, z, [&](ksc::Renderer* rnd, ksc::RendererGpu* g, unsigned int* v) {
        return rnd->vk_gpu_get_physical_device_limit_3u32(g, index, v);
    });
}

int ksl_vk_gpu_get_physical_device_limit_3s32(int, unsigned int gpu, unsigned int index, int* x, int* y,
                                              int* z) {
    return limit_3<int>(gpu, x, y, z, [&](ksc::Renderer* rnd, ksc::RendererGpu* g, int* v) {
        return rnd->vk_gpu_get_physical_device_limit_3s32(g, index, v);
    });
}

int ksl_vk_gpu_get_physical_device_limit_3f32(int, unsigned int gpu, unsigned int index, float* x, float* y,
                                              float* z) {
    return limit_3<float>(gpu, x, y, z, [&](ksc::Renderer* rnd, ksc::RendererGpu* g, float* v) {
        return rnd->vk_gpu_get_physical_device_limit_3f32(g, index, v);
    });
}

int ksl_vk_gpu_get_physical_device_limit_3u64(int, unsigned int gpu, unsigned int index,
                                              unsigned long long* x, unsigned long long* y,
                                              unsigned long long* z) {
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        // This one does not use limit_3: uint64_t and unsigned long long can be distinct types of
        // the same width, and pointers to them do not convert. The array has the renderer's type,
        // and each value is converted when it is copied out.
        uint64_t values[3] = {};
        const int result = rnd->vk_gpu_get_physical_device_limit_3u64(g, index, values);
        if (x) *x = values[0];
        if (y) *y = values[1];
        if (z) *z = values[2];
        return result;
    });
}

int ksl_vk_shader_core_properties_amd_get_value(int, unsigned int gpu, const char* property,
                                                unsigned int* value) {
    if (!property || !value) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *value = static_cast<unsigned int>(rnd->vk_shader_core_properties_amd_get_value(g, property));
        return 1;
    });
}

int ksl_vk_driver_properties_khr_get_value(int, unsigned int gpu, const char* property, int* value,
                                           char* text) {
    // Only the property name is required; value and text may each be null.
    if (!property) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        const int answer = rnd->vk_driver_properties_khr_get_value(g, property);
        if (value) *value = answer;
        // Terminating the text keeps a caller that prints it from reading an uninitialised buffer.
        if (text) *text = '\0';
        return 1;
    });
}

int ksl_vk_raytracing_get_property_value_nv(int, unsigned int gpu, const char* property,
                                            unsigned int* value) {
    if (!property || !value) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        *value = rnd->vk_raytracing_get_property_value_nv(g, property);
        return 1;
    });
}

int ksl_vk_gpu_is_extension_supported(int, unsigned int gpu, const char* extension) {
    if (!extension) return 0;
    return with_gpu(gpu, [&](ksc::Renderer* rnd, ksc::RendererGpu* g) {
        // A 0 can mean that the extension is not supported, but also that the name was null or the
        // renderer or GPU is missing; ksl_vk_gpu_get_device_id can tell whether the GPU is there.
        return rnd->vk_gpu_is_extension_supported(g, extension) ? 1 : 0;
    });
}
