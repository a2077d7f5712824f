/*
 * Answers CUDA driver and device queries by acquiring the plug-in anew on each call and copying
 * values out of it. Device queries go through the plug-in's record for that device, from which
 * they copy text, memory size or named attributes. Attributes are found in tables that pair a name
 * with a byte offset, one table for each number of values, and a single template reads them all. A
 * null output pointer is skipped without making the call fail.
 */
#include "api/plugins/ksl_api_cuda.h"
#include "api/common/ksl_api_plugin_calls.h"

#include "api/plugins/iface/ksc_cuda_plugin.h"

#include <cstddef>
#include <cstring>

namespace {

ksc::CUDAPlugin* cuda() {
    return ksl::api::plugin_as<ksc::CUDAPlugin>(ksl_cuda_get_plugin());
}

const ksc::CudaDeviceRecord* record_of(int device) {
    ksc::CUDAPlugin* plugin = cuda();
    return plugin ? plugin->device_get_record(device) : nullptr;
}

// An attribute name and the byte offset of its first value in the record.
struct Attribute {
    const char* name;
    size_t offset;
};

// Makes the public name and the offset from one token: warp_size gives {"warp_size", offsetof(...,
// warp_size)}. Renaming a record field therefore also renames the attribute that callers ask for.
#define KSL_CUDA_ATTRIBUTE(field)                                                                            \
    { #field, offsetof(ksc::CudaDeviceRecord, field) }

// Each row must name a 32-bit integer field, because the reader copies four bytes. The pci_bus_id
// row is written by hand: the record's field of that name is the text, and the number is in
// pci_bus_id_number.
const Attribute kOneValue[] = {
    KSL_CUDA_ATTRIBUTE(simd_width),
    KSL_CUDA_ATTRIBUTE(mem_pitch),
    KSL_CUDA_ATTRIBUTE(registers_per_block),
    KSL_CUDA_ATTRIBUTE(texture_align),
    KSL_CUDA_ATTRIBUTE(core_clock_rate),
    KSL_CUDA_ATTRIBUTE(mem_clock_rate),
    KSL_CUDA_ATTRIBUTE(mem_bus_width),
    KSL_CUDA_ATTRIBUTE(mem_bandwidth_gbs),
    {"pci_bus_id", offsetof(ksc::CudaDeviceRecord, pci_bus_id_number)},
    KSL_CUDA_ATTRIBUTE(l2_cache_size),
    KSL_CUDA_ATTRIBUTE(async_count),
    KSL_CUDA_ATTRIBUTE(total_constant_memory),
    KSL_CUDA_ATTRIBUTE(shared_mem_per_block),
    KSL_CUDA_ATTRIBUTE(max_shared_mem_per_sm),
    KSL_CUDA_ATTRIBUTE(max_threads_per_block),
    KSL_CUDA_ATTRIBUTE(max_threads_per_sm),
    KSL_CUDA_ATTRIBUTE(warp_size),
    KSL_CUDA_ATTRIBUTE(multiprocessor_count),
    KSL_CUDA_ATTRIBUTE(cuda_cores_per_sm),
    KSL_CUDA_ATTRIBUTE(cuda_cores),
};
const Attribute kTwoValues[] = {KSL_CUDA_ATTRIBUTE(compute_capability)};
// Each field here must hold three 32-bit integers in a row.
const Attribute kThreeValues[] = {KSL_CUDA_ATTRIBUTE(max_threads_dim), KSL_CUDA_ATTRIBUTE(max_grid_size),
                                  KSL_CUDA_ATTRIBUTE(max_block_dim)};

#undef KSL_CUDA_ATTRIBUTE

// Writes the values of the attribute `name` to the non-null `out` pointers, in order.
template <size_t N, size_t Values>
int read_attribute(int device, const char* name, const Attribute (&table)[N], int* const (&out)[Values]) {
    // A null name is refused before record_of() acquires the plug-in.
    if (!name) return 0;
    const ksc::CudaDeviceRecord* record = record_of(device);
    if (!record) return 0;
    for (const Attribute& attribute : table) {
        if (std::strcmp(attribute.name, name) != 0) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(record) + attribute.offset;
        // Values lie four bytes apart, so the third is read at offset + 8. Null pointers are
        // skipped one by one, and a caller may ask for z alone.
        for (size_t i = 0; i < Values; ++i)
            if (out[i]) std::memcpy(out[i], bytes + i * sizeof(int32_t), sizeof(int32_t));
        break;
    }
    return 1;
}

} // namespace

int ksl_cuda_get_driver_version(int* version) {
    ksc::CUDAPlugin* plugin = cuda();
    if (!plugin) return 0;
    const int value = plugin->get_driver_version();
    // The plug-in is asked even when there is nowhere to store the answer, so a null pointer still
    // tests for its presence.
    if (version) *version = value;
    return 1;
}

int ksl_cuda_sm_version_to_num_cores(int major, int minor, int* cores) {
    ksc::CUDAPlugin* plugin = cuda();
    if (!plugin) return 0;
    const int value = plugin->sm_version_to_num_cores(major, minor);
    if (cores) *cores = value;
    return 1;
}

int ksl_cuda_get_num_devices(int* count) {
    ksc::CUDAPlugin* plugin = cuda();
    if (!plugin) return 0;
    const int value = plugin->get_num_devices();
    if (count) *count = value;
    return 1;
}

int ksl_cuda_device_get_name(int device, char* name) {
    const ksc::CudaDeviceRecord* record = record_of(device);
    if (!record) return 0;
    // Copies a fixed 127 bytes whatever the length of the name, so a buffer sized to a short name
    // is too small.
    if (name) std::memcpy(name, record->name, sizeof(record->name) - 1);
    return 1;
}

int ksl_cuda_device_get_pci_bus_id_string(int device, char* text) {
    const ksc::CudaDeviceRecord* record = record_of(device);
    if (!record) return 0;
    if (text) std::memcpy(text, record->pci_bus_id, sizeof(record->pci_bus_id) - 1);
    return 1;
}

int ksl_cuda_device_get_total_memory(int device, unsigned* total) {
    const ksc::CudaDeviceRecord* record = record_of(device);
    if (!record) return 0;
    if (total) *total = record->total_memory;
    return 1;
}

int ksl_cuda_device_get_attribute_1i(int device, const char* name, int* value) {
    // The braced list sets the template's Values to 1. Its length must match the number of
    // integers behind each row of the table passed with it.
    return read_attribute(device, name, kOneValue, {value});
}

int ksl_cuda_device_get_attribute_2i(int device, const char* name, int* first, int* second) {
    return read_attribute(device, name, kTwoValues, {first, second});
}

int ksl_cuda_device_get_attribute_3i(int device, const char* name, int* x, int* y, int* z) {
    return read_attribute(device, name, kThreeValues, {x, y, z});
}
