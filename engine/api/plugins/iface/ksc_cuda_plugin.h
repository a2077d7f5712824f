// The CUDA plug-in ("CUDA", type 10): device count, driver version and a record per device.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

#include <cstddef>
#include <cstdint>

namespace ksc {

// The per-device record the plug-in owns and the engine only reads: a fixed little-endian layout
// shared with separately built plug-ins.
struct CudaDeviceRecord {
    char name[128];
    char pci_bus_id[256];
    uint32_t total_memory;
    int32_t max_threads_dim[3];
    int32_t simd_width;
    int32_t mem_pitch;
    int32_t registers_per_block;
    int32_t texture_align;
    int32_t core_clock_rate;
    int32_t mem_clock_rate;
    int32_t mem_bus_width;
    int32_t mem_bandwidth_gbs;
    int32_t pci_bus_id_number;
    int32_t l2_cache_size;
    int32_t async_count;
    int32_t total_constant_memory;
    int32_t shared_mem_per_block;
    int32_t max_shared_mem_per_sm;
    int32_t max_threads_per_block;
    int32_t max_threads_per_sm;
    int32_t warp_size;
    int32_t multiprocessor_count;
    int32_t cuda_cores_per_sm;
    int32_t cuda_cores;
    int32_t max_grid_size[3];
    int32_t max_block_dim[3];
    int32_t compute_capability[2];
};

static_assert(offsetof(CudaDeviceRecord, pci_bus_id) == 128);
static_assert(offsetof(CudaDeviceRecord, total_memory) == 384);
static_assert(offsetof(CudaDeviceRecord, max_threads_dim) == 388);
static_assert(offsetof(CudaDeviceRecord, simd_width) == 400);
static_assert(offsetof(CudaDeviceRecord, mem_bandwidth_gbs) == 428);
static_assert(offsetof(CudaDeviceRecord, pci_bus_id_number) == 432);
static_assert(offsetof(CudaDeviceRecord, max_threads_per_block) == 456);
static_assert(offsetof(CudaDeviceRecord, cuda_cores) == 476);
static_assert(offsetof(CudaDeviceRecord, max_grid_size) == 480);
static_assert(offsetof(CudaDeviceRecord, max_block_dim) == 492);
static_assert(offsetof(CudaDeviceRecord, compute_capability) == 504);
static_assert(sizeof(CudaDeviceRecord) == 512);

class CUDAPlugin : public Plugin {
public:
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_cuda_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace cuda_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace cuda_plugin

} // namespace ksc
