// The GPU-monitoring plug-in ("GpuMonitor", type 12): GPU, CPU and system queries, the per-GPU data
// record it hands out, and the overlay it draws into an engine window.
#pragma once

#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

#include <cstddef>
#include <cstdint>

namespace ksc {

class Camera;
class Font;
class FreeTypeGLPluginInterface;
class GpuProgram;
class RenderWindow;
class Renderer;

// One process of a GPU's process list.
struct GpuProcessEntry {
    std::uint32_t process_id;
    char name[256];
    char path[1024];
    // Filler named after its own offset: 4 + 256 + 1024 = 1284, and 12 more bytes bring
    // utilization_1 to 1296. Without it that field would start at 1284, since a 32-bit value only
    // needs a multiple of 4.
    std::uint8_t pad_1284[12];
    std::uint32_t utilization_1;
    std::uint32_t utilization_2;
};
// The size is also the stride of the `processes` array in GpuDataRecord: the third entry starts at
// 2 * 1304 = 2608. A wrong size would misplace all entries but the first.
static_assert(sizeof(GpuProcessEntry) == 1304, "process entries are 1304 bytes");
// The size alone would not notice a text shortened in favour of a pad, or two fields swapped; the
// offsets do.
static_assert(offsetof(GpuProcessEntry, name) == 4 && offsetof(GpuProcessEntry, path) == 260 &&
                  offsetof(GpuProcessEntry, utilization_1) == 1296 &&
                  offsetof(GpuProcessEntry, utilization_2) == 1300,
              "process entry layout");

// The per-GPU record the plug-in owns (one layout for slots 29 and 74). Little-endian with the
// byte offsets below; the one pointer takes the host's size, so the fields after it move by the
// bytes a pointer has beyond 4. The engine only reads it; the pad bytes are the plug-in's.
struct GpuDataRecord {
    // Up to the pointer, members are 4-byte values or byte arrays whose length is a multiple of 4,
    // so the compiler inserts no gaps and an offset is the sum of the sizes before it. A new field
    // must take its bytes from a pad next to it, or all later fields shift.
    std::uint32_t vendor_id;
    std::uint32_t device_id;
    std::uint32_t subvendor_id;
    std::uint32_t subdevice_id;
    // A pad's number is the offset where it starts: the four ids fill bytes 0 to 15, and 16 + 20
    // puts full_name at 36.
    std::uint8_t pad_16[20];
    // Texts lie inside the record, so copying the record copies them; the process list is held by
    // address, and a copy would share it.
    char full_name[128];
    char codename[128];
    char bios_version[128];
    char architecture[32];
    std::int32_t bus_id;
    std::uint8_t pad_456[8];
    std::uint32_t cores;
    std::uint32_t rt_cores;
    std::uint32_t tensor_cores;
    std::uint32_t tmus;
    std::uint32_t rops;
    std::int32_t tdp;
    std::uint32_t mem_size;
    std::uint32_t mem_size_2;
    std::uint8_t pad_496[4];
    std::int32_t mem_bus_width;
    std::uint8_t pad_504[64];
    char mem_type[64];
    // Fills the whole distance from the end of mem_type to driver_text: 632 + 580 = 1212.
    char mem_text_2[580];
    char driver_text[128];
    char driver_version[256];
    char driver_detail[128];
    char bios_version_alt[192];
    std::uint32_t mem_size_alt;
    std::uint8_t pad_1920[4];
    // A value and its score are not evenly spaced: pad_1928 separates temp_1 from temp_1_score,
    // usage_1_score follows usage_1 directly, and temp_3 and temp_5 have no score. Read these by
    // name, not as an array of pairs.
    float temp_1;
    std::uint8_t pad_1928[4];
    float temp_1_score;
    float temp_2;
    std::uint8_t pad_1940[4];
    float temp_2_score;
    float temp_3;
    std::uint8_t pad_1952[8];
    float temp_4;
    std::uint8_t pad_1964[4];
    float temp_4_score;
    float temp_5;
    std::uint8_t pad_1976[12];
    float usage_1;
    float usage_1_score;
    float usage_2;
    float usage_2_score;
    float usage_3;
    float usage_4;
    // Thirteen floats without a pad run from here to 2064. Percent and mw fields do not alternate
    // throughout: two percent fields come first, and power_enforced_mw has no percent partner.
    float power_current_percent;
    float power_score_percent;
    float power_current_mw;
    float power_min_percent;
    float power_min_mw;
    float power_max_percent;
    float power_max_mw;
    float power_default_percent;
    float power_default_mw;
    float power_target_percent;
    float power_target_mw;
    float power_enforced_mw;
    float power_current_2;
    std::int32_t policy_power;
    std::int32_t policy_temperature;
    std::int32_t policy_voltage;
    std::int32_t policy_overvoltage;
    std::int32_t policy_utilization;
    std::int32_t policy_boost_sync;
    std::uint8_t pad_2088[8];
    float fan_speed_percent;
    float fan_speed_rpm;
    float core_clock;
    float core_clock_base;
    float core_clock_boost;
    float core_clock_offset;
    float core_clock_max;
    float mem_clock;
    float mem_clock_base;
    float mem_clock_boost;
    float mem_clock_offset;
    float mem_clock_max;
    float voltage;
    float voltage_offset;
    std::uint8_t pad_2152[8];
    float core_clock_alt;
    float mem_clock_alt;
    float core_voltage_volts;
    std::uint8_t pad_2172[36];
    char mem_text_3[100];
    std::uint32_t nv_shader_pipe_count;
    std::uint32_t nv_shader_subpipe_count;
    std::uint32_t nv_memory_partition_count;
    std::uint8_t pad_2320[4];
    std::uint32_t nv_tcp_count;
    std::uint8_t pad_2328[4];
    std::uint32_t nv_sm_count;
    std::uint32_t nv_sp_count;
    std::uint8_t pad_2340[8];
    std::int32_t cuda_cc_major;
    std::int32_t cuda_cc_minor;
    float temp_threshold_1;
    float temp_threshold_2;
    float temp_threshold_3;
    std::uint32_t pcie_throughput_1;
    std::uint32_t pcie_throughput_2;
    std::uint8_t pad_2376[8];
    char throttle_reason[128];
    std::uint32_t utilization_1;
    std::uint32_t utilization_2;
    // The field whose width depends on the host. As 2520 is a multiple of 8, a 64-bit pointer
    // needs no gap before it, but it moves process_count from 2524 to 2528.
    GpuProcessEntry* processes;
    std::uint32_t process_count;
    // From here on the pad numbers hold for a 4-byte pointer; with an 8-byte one this pad starts
    // at 2532.
    std::uint8_t pad_2528[4];
    std::int32_t amd_overdrive_version;
    std::uint8_t pad_2536[20];
    // Stored before amd_rdna_power_1, against the numbering; sorting the two by name would
    // exchange their values.
    float amd_rdna_power_2;
    std::uint8_t pad_2560[8];
    float amd_rdna_power_1;
    std::uint8_t pad_2572[8];
    std::int32_t amd_ags_info[5];
};

namespace gpu_data_record {
// What a pointer adds to the offsets after `processes`.
constexpr std::size_t kWide = sizeof(void*) - 4;
// Checks one field's offset at compile time and gives the field's name as the message, so a failed
// build tells which field moved. The parentheses keep a sum such as 2524 + kWide together.
#define KSC_GPU_RECORD_AT(field, offset) static_assert(offsetof(GpuDataRecord, field) == (offset), #field)
KSC_GPU_RECORD_AT(vendor_id, 0);
KSC_GPU_RECORD_AT(device_id, 4);
KSC_GPU_RECORD_AT(subvendor_id, 8);
KSC_GPU_RECORD_AT(subdevice_id, 12);
KSC_GPU_RECORD_AT(full_name, 36);
KSC_GPU_RECORD_AT(codename, 164);
KSC_GPU_RECORD_AT(bios_version, 292);
KSC_GPU_RECORD_AT(architecture, 420);
KSC_GPU_RECORD_AT(bus_id, 452);
KSC_GPU_RECORD_AT(cores, 464);
KSC_GPU_RECORD_AT(rt_cores, 468);
KSC_GPU_RECORD_AT(tensor_cores, 472);
KSC_GPU_RECORD_AT(tmus, 476);
KSC_GPU_RECORD_AT(rops, 480);
KSC_GPU_RECORD_AT(tdp, 484);
KSC_GPU_RECORD_AT(mem_size, 488);
KSC_GPU_RECORD_AT(mem_size_2, 492);
KSC_GPU_RECORD_AT(mem_bus_width, 500);
KSC_GPU_RECORD_AT(mem_type, 568);
KSC_GPU_RECORD_AT(mem_text_2, 632);
KSC_GPU_RECORD_AT(driver_text, 1212);
KSC_GPU_RECORD_AT(driver_version, 1340);
KSC_GPU_RECORD_AT(driver_detail, 1596);
KSC_GPU_RECORD_AT(bios_version_alt, 1724);
KSC_GPU_RECORD_AT(mem_size_alt, 1916);
KSC_GPU_RECORD_AT(temp_1, 1924);
KSC_GPU_RECORD_AT(temp_1_score, 1932);
KSC_GPU_RECORD_AT(temp_2, 1936);
KSC_GPU_RECORD_AT(temp_2_score, 1944);
KSC_GPU_RECORD_AT(temp_3, 1948);
KSC_GPU_RECORD_AT(temp_4, 1960);
KSC_GPU_RECORD_AT(temp_4_score, 1968);
KSC_GPU_RECORD_AT(temp_5, 1972);
KSC_GPU_RECORD_AT(usage_1, 1988);
KSC_GPU_RECORD_AT(usage_1_score, 1992);
KSC_GPU_RECORD_AT(usage_2, 1996);
KSC_GPU_RECORD_AT(usage_2_score, 2000);
KSC_GPU_RECORD_AT(usage_3, 2004);
KSC_GPU_RECORD_AT(usage_4, 2008);
KSC_GPU_RECORD_AT(power_current_percent, 2012);
KSC_GPU_RECORD_AT(power_score_percent, 2016);
KSC_GPU_RECORD_AT(power_current_mw, 2020);
KSC_GPU_RECORD_AT(power_min_percent, 2024);
KSC_GPU_RECORD_AT(power_min_mw, 2028);
KSC_GPU_RECORD_AT(power_max_percent, 2032);
KSC_GPU_RECORD_AT(power_max_mw, 2036);
KSC_GPU_RECORD_AT(power_default_percent, 2040);
KSC_GPU_RECORD_AT(power_default_mw, 2044);
KSC_GPU_RECORD_AT(power_target_percent, 2048);
KSC_GPU_RECORD_AT(power_target_mw, 2052);
KSC_GPU_RECORD_AT(power_enforced_mw, 2056);
KSC_GPU_RECORD_AT(power_current_2, 2060);
KSC_GPU_RECORD_AT(policy_power, 2064);
KSC_GPU_RECORD_AT(policy_temperature, 2068);
KSC_GPU_RECORD_AT(policy_voltage, 2072);
KSC_GPU_RECORD_AT(policy_overvoltage, 2076);
KSC_GPU_RECORD_AT(policy_utilization, 2080);
KSC_GPU_RECORD_AT(policy_boost_sync, 2084);
KSC_GPU_RECORD_AT(fan_speed_percent, 2096);
KSC_GPU_RECORD_AT(fan_speed_rpm, 2100);
KSC_GPU_RECORD_AT(core_clock, 2104);
KSC_GPU_RECORD_AT(core_clock_base, 2108);
KSC_GPU_RECORD_AT(core_clock_boost, 2112);
KSC_GPU_RECORD_AT(core_clock_offset, 2116);
KSC_GPU_RECORD_AT(core_clock_max, 2120);
KSC_GPU_RECORD_AT(mem_clock, 2124);
KSC_GPU_RECORD_AT(mem_clock_base, 2128);
KSC_GPU_RECORD_AT(mem_clock_boost, 2132);
KSC_GPU_RECORD_AT(mem_clock_offset, 2136);
KSC_GPU_RECORD_AT(mem_clock_max, 2140);
KSC_GPU_RECORD_AT(voltage, 2144);
KSC_GPU_RECORD_AT(voltage_offset, 2148);
KSC_GPU_RECORD_AT(core_clock_alt, 2160);
KSC_GPU_RECORD_AT(mem_clock_alt, 2164);
KSC_GPU_RECORD_AT(core_voltage_volts, 2168);
KSC_GPU_RECORD_AT(mem_text_3, 2208);
KSC_GPU_RECORD_AT(nv_shader_pipe_count, 2308);
KSC_GPU_RECORD_AT(nv_shader_subpipe_count, 2312);
KSC_GPU_RECORD_AT(nv_memory_partition_count, 2316);
KSC_GPU_RECORD_AT(nv_tcp_count, 2324);
KSC_GPU_RECORD_AT(nv_sm_count, 2332);
KSC_GPU_RECORD_AT(nv_sp_count, 2336);
KSC_GPU_RECORD_AT(cuda_cc_major, 2348);
KSC_GPU_RECORD_AT(cuda_cc_minor, 2352);
KSC_GPU_RECORD_AT(temp_threshold_1, 2356);
KSC_GPU_RECORD_AT(temp_threshold_2, 2360);
KSC_GPU_RECORD_AT(temp_threshold_3, 2364);
KSC_GPU_RECORD_AT(pcie_throughput_1, 2368);
KSC_GPU_RECORD_AT(pcie_throughput_2, 2372);
KSC_GPU_RECORD_AT(throttle_reason, 2384);
KSC_GPU_RECORD_AT(utilization_1, 2512);
KSC_GPU_RECORD_AT(utilization_2, 2516);
KSC_GPU_RECORD_AT(processes, 2520);
// kWide is 0 for 4-byte pointers and 4 for 8-byte ones, so this expects 2524 or 2528.
KSC_GPU_RECORD_AT(process_count, 2524 + kWide);
KSC_GPU_RECORD_AT(amd_overdrive_version, 2532 + kWide);
KSC_GPU_RECORD_AT(amd_rdna_power_2, 2556 + kWide);
KSC_GPU_RECORD_AT(amd_rdna_power_1, 2568 + kWide);
KSC_GPU_RECORD_AT(amd_ags_info, 2580 + kWide);
#undef KSC_GPU_RECORD_AT
// The fields end at 2600 + kWide, but the size is rounded up to the pointer's alignment: 2600
// stays as it is on a 32-bit host, while 2604 becomes 2608 on a 64-bit one. The check therefore
// accepts a tail shorter than one alignment step instead of one exact size.
static_assert(sizeof(GpuDataRecord) >= 2600 + kWide && sizeof(GpuDataRecord) < 2600 + kWide + alignof(void*),
              "the record ends after the AMD AGS values");
} // namespace gpu_data_record

class GpuMonitor : public Plugin {
public:
// Stays defined past the end of the class, because the slot include in the namespace below works
// from the same table.
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_gpumon_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace gpumon_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace gpumon_plugin

} // namespace ksc
