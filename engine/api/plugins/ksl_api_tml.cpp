/*
 * Reports GPU, processor and operating-system data held by the monitoring plug-in. Most getters
 * fetch the plug-in's record for a GPU index, give 0 without one, and copy its fields into the
 * caller's variables through `put` or `copy_field`. The NVML calls do the same on the record of a
 * second lookup. Counting the GPUs through ksl_tml_get_num_gpus is the one call written here that
 * can load the plug-in; the others peek and give 0 until it is cached. The getters do not refresh
 * anything themselves, so the update calls belong before them.
 */
#include "api/plugins/ksl_api_tml.h"

#include "api/plugins/iface/ksc_gpumon_plugin.h"

#include <algorithm>
#include <cstring>

namespace {

// Asked again on each call instead of being stored, so a plug-in loaded later is picked up without
// further setup.
ksc::GpuMonitor* peek() {
    return ksl::api::plugin_as<ksc::GpuMonitor>(ksl_gpumon_peek_plugin());
}

// The plug-in's record for the GPU (slot 29, or 74 for the NVML calls); null without either.
ksc::GpuDataRecord* record(unsigned gpu) {
    ksc::GpuMonitor* plugin = peek();
    return plugin ? plugin->get_gpu_data(gpu) : nullptr;
}

ksc::GpuDataRecord* nvml_record(unsigned gpu) {
    ksc::GpuMonitor* plugin = peek();
    return plugin ? plugin->nvml_get_gpu_data(gpu) : nullptr;
}

// At most `max_chars` characters of a text field of `size` bytes (which need not hold its 0), then 0.
void copy_text(char* out, const char* text, std::size_t size, std::size_t max_chars) {
    // strnlen keeps the read inside a field that is full and has no 0. Up to max_chars + 1 bytes
    // are written, so a limit of 127 needs a buffer of 128.
    const std::size_t length = std::min(strnlen(text, size), max_chars);
    memcpy(out, text, length);
    out[length] = '\0';
}

// N comes from the array's type, so the read limit follows the field when its size changes. A char
// pointer does not fit this template; such text goes to copy_text with an explicit size.
template <std::size_t N> void copy_field(char* out, const char (&field)[N], std::size_t max_chars = 127) {
    copy_text(out, field, N, max_chars);
}

// A null output means the caller does not want that value, which lets one call serve partial
// requests. The cast also converts, for instance from the double of a division to the caller's
// float.
template <typename T, typename F> void put(T* out, F value) {
    if (out) *out = static_cast<T>(value);
}

} // namespace

// The made calls peek at the "GpuMonitor" slot.
#define KSL_PLUGIN_SLOT ksl::api::plugin_slot::gpumon
#define KSL_PLUGIN_FAMILY tml
#define KSL_PLUGIN_INTERFACE ksc::GpuMonitor
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_gpumon_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

int ksl_tml_update() {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    plugin->update();
    return 1;
}

int ksl_tml_update_v2() {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    // The general data is updated first, then the NVML data. The result says that the plug-in was
    // there, not that either update found anything.
    plugin->update();
    plugin->nvml_update();
    return 1;
}

int ksl_tml_get_num_gpus(unsigned* count) {
    // Refused before the acquire, so a call with a null count does not load the plug-in.
    if (!count) return 0;
    // Acquires where the other calls peek; once it has succeeded, their peeks find the cached
    // pointer.
    auto* plugin = ksl::api::plugin_as<ksc::GpuMonitor>(ksl_gpumon_get_plugin());
    if (!plugin) return 0;
    *count = plugin->get_num_gpus();
    return 1;
}

int ksl_tml_get_gpu_fullname(unsigned gpu, char* text) {
    // With a single output there is nothing to do for a null one, so it skips the lookup and gives
    // 0. Getters with several outputs accept nulls instead.
    ksc::GpuDataRecord* r = text ? record(gpu) : nullptr;
    if (!r) return 0;
    copy_field(text, r->full_name);
    return 1;
}

int ksl_tml_get_gpu_codename(unsigned gpu, char* text) {
    ksc::GpuDataRecord* r = text ? record(gpu) : nullptr;
    if (!r) return 0;
    copy_field(text, r->codename);
    return 1;
}

int ksl_tml_get_gpu_driver(unsigned gpu, char* text) {
    ksc::GpuDataRecord* r = text ? record(gpu) : nullptr;
    if (!r) return 0;
    // One byte more than each field, since a field may be filled to its last byte and the copies
    // must still end in 0.
    char version[sizeof r->driver_version + 1], detail[sizeof r->driver_detail + 1];
    copy_field(version, r->driver_version, sizeof r->driver_version);
    copy_field(detail, r->driver_detail, sizeof r->driver_detail);
    // Both parts are needed for the joined form: "1.2" and "beta" give "1.2 beta". If either is
    // empty, the plug-in's ready-made text is used; if that is empty too, `text` is untouched and
    // the result is still 1.
    if (version[0] && detail[0]) {
        // Holds both parts, the space and the 0, so snprintf cuts nothing; the limit of 127
        // characters is applied by copy_text.
        char joined[sizeof version + sizeof detail + 1];
        snprintf(joined, sizeof joined, "%s %s", version, detail);
        copy_text(text, joined, sizeof joined, 127);
    } else if (r->driver_text[0]) {
        copy_field(text, r->driver_text);
    }
    return 1;
}

int ksl_tml_get_gpu_driver_v2(unsigned gpu, char* version, char* detail) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    if (version) copy_field(version, r->driver_version);
    if (detail) {
        // The choice rests on the first character alone. Unlike ksl_tml_get_gpu_driver, a
        // requested output is written even when both sources are empty, and then holds an empty
        // string.
        if (r->driver_detail[0])
            copy_field(detail, r->driver_detail);
        else
            copy_field(detail, r->driver_text);
    }
    return 1;
}

int ksl_tml_get_gpu_bios(unsigned gpu, char* text) {
    ksc::GpuDataRecord* r = text ? record(gpu) : nullptr;
    if (!r) return 0;
    // An empty version leaves `text` as it was but still gives 1, so a caller who must notice that
    // has to clear the buffer first.
    if (r->bios_version[0]) copy_field(text, r->bios_version);
    return 1;
}

int ksl_tml_get_pci_identifiers(unsigned gpu, unsigned* vendor, unsigned* device, unsigned* subvendor,
                                unsigned* subdevice) {
    // The four ids are independent outputs, and a null one is skipped without changing the result.
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(vendor, r->vendor_id);
    put(device, r->device_id);
    put(subvendor, r->subvendor_id);
    put(subdevice, r->subdevice_id);
    return 1;
}

int ksl_tml_get_gpu_cores(unsigned gpu, unsigned* cores, unsigned* rt_cores, unsigned* tensor_cores) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(cores, r->cores);
    put(rt_cores, r->rt_cores);
    put(tensor_cores, r->tensor_cores);
    return 1;
}

int ksl_tml_get_gpu_tdp(unsigned gpu, int* tdp) {
    // As with the single texts, a null output gives 0 here.
    ksc::GpuDataRecord* r = tdp ? record(gpu) : nullptr;
    if (!r) return 0;
    *tdp = r->tdp;
    return 1;
}

int ksl_tml_get_gpu_config(unsigned gpu, unsigned* cores, unsigned* tmus, unsigned* rops) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    // The same field that ksl_tml_get_gpu_cores gives as its first value.
    put(cores, r->cores);
    put(tmus, r->tmus);
    put(rops, r->rops);
    return 1;
}

int ksl_tml_get_gpu_arch_data_u32(unsigned gpu, const char* name, unsigned* value) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    // From here on the result is 1: it confirms the GPU's record, not that a value was delivered.
    if (!name || !value) return 1;
    // Pairs each name with a pointer to a member, so one loop serves them all. A new entry needs a
    // std::uint32_t member of the record.
    const struct {
        const char* name;
        std::uint32_t ksc::GpuDataRecord::*field;
    } fields[] = {
        {"cores", &ksc::GpuDataRecord::cores},
        {"rops", &ksc::GpuDataRecord::rops},
        {"tmus", &ksc::GpuDataRecord::tmus},
        {"nv_shader_pipe_count", &ksc::GpuDataRecord::nv_shader_pipe_count},
        {"nv_shader_subpipe_count", &ksc::GpuDataRecord::nv_shader_subpipe_count},
        {"nv_memory_partition_count", &ksc::GpuDataRecord::nv_memory_partition_count},
        {"nv_tcp_count", &ksc::GpuDataRecord::nv_tcp_count},
        {"nv_sm_count", &ksc::GpuDataRecord::nv_sm_count},
        {"nv_sp_count", &ksc::GpuDataRecord::nv_sp_count},
    };
    // The comparison is exact and case-sensitive: "rops" copies that field, while "ROPS" matches
    // nothing and leaves `value` untouched.
    for (const auto& f : fields)
        if (strcmp(name, f.name) == 0) {
            *value = r->*f.field;
            break;
        }
    return 1;
}

int ksl_tml_get_memory_info(unsigned gpu, unsigned* size, char* text_1, char* text_2, char* text_3,
                            int* bus_width) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(size, r->mem_size);
    // Each requested text needs room for 128 bytes, the default limit of 127 plus the 0.
    if (text_1) copy_field(text_1, r->mem_type);
    if (text_2) copy_field(text_2, r->mem_text_2);
    if (text_3) copy_field(text_3, r->mem_text_3);
    put(bus_width, r->mem_bus_width);
    return 1;
}

int ksl_tml_get_memory_info_v2(unsigned gpu, unsigned* size, unsigned* size_2) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(size, r->mem_size);
    put(size_2, r->mem_size_2);
    return 1;
}

int ksl_tml_get_gpu_bus_id(unsigned gpu, int* bus_id) {
    // A null output fails here, whereas ksl_nvml_gpu_get_bus_id accepts one.
    ksc::GpuDataRecord* r = bus_id ? record(gpu) : nullptr;
    if (!r) return 0;
    *bus_id = r->bus_id;
    return 1;
}

int ksl_tml_get_clocks(unsigned gpu, float* core, float* mem) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(core, r->core_clock);
    put(mem, r->mem_clock);
    return 1;
}

int ksl_tml_get_base_boost_clocks(unsigned gpu, float* core_base, float* core_boost, float* mem_base,
                                  float* mem_boost) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(core_base, r->core_clock_base);
    put(core_boost, r->core_clock_boost);
    put(mem_base, r->mem_clock_base);
    put(mem_boost, r->mem_clock_boost);
    return 1;
}

int ksl_tml_get_clock_voltage_offset(unsigned gpu, float* core, float* mem, float* voltage) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(core, r->core_clock_offset);
    put(mem, r->mem_clock_offset);
    put(voltage, r->voltage_offset);
    return 1;
}

int ksl_tml_get_usages(unsigned gpu, float* usage_1, float* usage_2, float* usage_3, float* usage_4) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(usage_1, r->usage_1);
    put(usage_2, r->usage_2);
    put(usage_3, r->usage_3);
    put(usage_4, r->usage_4);
    return 1;
}

int ksl_tml_get_fan_speed(unsigned gpu, float* percent, float* rpm) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(percent, r->fan_speed_percent);
    put(rpm, r->fan_speed_rpm);
    return 1;
}

int ksl_tml_get_temperatures(unsigned gpu, float* temp_1, float* temp_2, float* temp_3, float* temp_4) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(temp_1, r->temp_1);
    put(temp_2, r->temp_2);
    put(temp_3, r->temp_3);
    put(temp_4, r->temp_4);
    return 1;
}

int ksl_tml_amd_get_overdrive_version(unsigned gpu, int* version) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(version, r->amd_overdrive_version);
    return 1;
}

int ksl_tml_amd_rdna_get_temperatures(unsigned gpu, float* temp_1, float* temp_2, float* temp_3) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(temp_1, r->temp_1);
    put(temp_2, r->temp_2);
    // The third value is temp_5, not the temp_3 of ksl_tml_get_temperatures; the first two are
    // shared with it.
    put(temp_3, r->temp_5);
    return 1;
}

int ksl_tml_amd_rdna_get_power(unsigned gpu, float* power_1, float* power_2) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(power_1, r->amd_rdna_power_1);
    put(power_2, r->amd_rdna_power_2);
    return 1;
}

int ksl_tml_get_gpu_architecture(unsigned gpu, char* text) {
    ksc::GpuDataRecord* r = text ? record(gpu) : nullptr;
    // An empty name counts as a failure here, unlike the empty version in ksl_tml_get_gpu_bios.
    if (!r || !r->architecture[0]) return 0;
    // Cut to 31 characters, so a buffer of 32 bytes is enough, a quarter of what the other GPU
    // texts need.
    copy_field(text, r->architecture, 31);
    return 1;
}

int ksl_tml_amd_ags_get_gpu_info(unsigned gpu, int* v1, int* v2, int* v3, int* v4, int* v5) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    // Position i in this list receives element i of the record's array, so the order must follow
    // the parameters.
    int* outputs[] = {v1, v2, v3, v4, v5};
    for (int i = 0; i < 5; ++i)
        put(outputs[i], r->amd_ags_info[i]);
    return 1;
}

int ksl_tml_gpu_power_get_current_value(unsigned gpu, float* percent, float* mw) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    // Passed on as stored, with neither the division by 1000 nor the -1 test of
    // ksl_nvml_gpu_get_current_power.
    put(percent, r->power_current_percent);
    put(mw, r->power_current_mw);
    return 1;
}

int ksl_tml_gpu_power_get_min_max_default_values(unsigned gpu, float* min_percent, float* min_mw,
                                                 float* max_percent, float* max_mw, float* default_percent,
                                                 float* default_mw) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(min_percent, r->power_min_percent);
    put(min_mw, r->power_min_mw);
    put(max_percent, r->power_max_percent);
    put(max_mw, r->power_max_mw);
    put(default_percent, r->power_default_percent);
    put(default_mw, r->power_default_mw);
    return 1;
}

int ksl_tml_gpu_power_get_power_limit(unsigned gpu, float* percent, float* mw) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    // Reads the target pair, which is separate from the current draw and from the minimum, maximum
    // and default values above.
    put(percent, r->power_target_percent);
    put(mw, r->power_target_mw);
    return 1;
}

int ksl_tml_get_gpu_voltage(unsigned gpu, float* voltage) {
    ksc::GpuDataRecord* r = record(gpu);
    if (!r) return 0;
    put(voltage, r->voltage);
    return 1;
}

int ksl_tml_get_limiting_policy(unsigned gpu, unsigned policy, int* value, char* name) {
    // The position in this table is the `policy` number callers pass, so reordering it would
    // change what their numbers select: 0 is "power" and 2 is "voltage".
    static const struct {
        const char* name;
        std::int32_t ksc::GpuDataRecord::*field;
    } policies[] = {
        {"power", &ksc::GpuDataRecord::policy_power},
        {"temperature", &ksc::GpuDataRecord::policy_temperature},
        {"voltage", &ksc::GpuDataRecord::policy_voltage},
        {"overvoltage", &ksc::GpuDataRecord::policy_overvoltage},
        {"utilization", &ksc::GpuDataRecord::policy_utilization},
        {"boost_sync", &ksc::GpuDataRecord::policy_boost_sync},
    };
    ksc::GpuDataRecord* r = record(gpu);
    // The bound comes from the table, so it grows with new rows; with six rows, 5 is accepted and
    // 6 gives 0.
    if (!r || policy >= sizeof policies / sizeof policies[0]) return 0;
    put(value, r->*policies[policy].field);
    // Up to 128 bytes may be written, 0 included, so the caller's buffer should have that size.
    if (name) snprintf(name, 128, "%s", policies[policy].name);
    return 1;
}

int ksl_tml_get_cpu_name(char* text) {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    const char* name = plugin->get_cpu_name();
    // The size of the plug-in's string is unknown, so 128 just caps the read. Without a name, or
    // with a null `text`, nothing is written and the result is still 1.
    if (name && text) copy_text(text, name, 128, 127);
    return 1;
}

int ksl_tml_get_cpu_speed_mhz(unsigned* mhz) {
    ksc::GpuMonitor* plugin = mhz ? peek() : nullptr;
    if (!plugin) return 0;
    *mhz = plugin->get_cpu_speed_mhz();
    return 1;
}

int ksl_tml_get_cpu_mem_size_mb(std::uint64_t* mb) {
    ksc::GpuMonitor* plugin = mb ? peek() : nullptr;
    if (!plugin) return 0;
    *mb = plugin->get_cpu_mem_size_mb();
    return 1;
}

// The plug-in gives kilobytes, and the shift by 10 divides by 1024 and drops the rest: 16777216
// becomes 16384, and 1535 becomes 1.
int ksl_tml_get_cpu_mem_available_size_mb(std::uint64_t* mb) {
    ksc::GpuMonitor* plugin = mb ? peek() : nullptr;
    if (!plugin) return 0;
    *mb = plugin->get_cpu_mem_available_size_kb() >> 10;
    return 1;
}

int ksl_tml_get_os_name(char* text) {
    ksc::GpuMonitor* plugin = text ? peek() : nullptr;
    if (!plugin) return 0;
    const char* name = plugin->get_os_name();
    // A null name is turned into an empty string, so `text` is written on each success, unlike in
    // ksl_tml_get_cpu_name.
    copy_text(text, name ? name : "", 128, 127);
    return 1;
}

// ---- NVML ----

int ksl_nvml_get_num_gpus(int* count) {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    // Asked even when `count` is null, which is accepted here but refused by ksl_tml_get_num_gpus.
    const int n = plugin->nvml_get_num_gpus();
    put(count, n);
    return 1;
}

int ksl_nvml_update() {
    ksc::GpuMonitor* plugin = peek();
    if (!plugin) return 0;
    plugin->nvml_update();
    return 1;
}

int ksl_nvml_gpu_get_name(unsigned gpu, char* text) {
    // Tests for the plug-in by itself, because a missing record is not a failure here: `text` then
    // stays untouched and the result is 1.
    if (!peek()) return 0;
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (r && text) copy_field(text, r->full_name);
    return 1;
}

int ksl_nvml_gpu_get_device_id(unsigned gpu, int* vendor, int* device) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(vendor, r->vendor_id);
    put(device, r->device_id);
    return 1;
}

int ksl_nvml_gpu_get_bus_id(unsigned gpu, int* bus_id) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(bus_id, r->bus_id);
    return 1;
}

int ksl_nvml_gpu_get_cuda_compute_capability(unsigned gpu, int* major_minor) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // One pointer stands for two ints, so the caller must pass an array of at least two:
    // capability 8.6 arrives as 8 and 6.
    if (major_minor) {
        major_minor[0] = r->cuda_cc_major;
        major_minor[1] = r->cuda_cc_minor;
    }
    return 1;
}

int ksl_nvml_gpu_get_core_temperature(unsigned gpu, float* temperature) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // Takes temp_1 as ksl_tml_get_temperatures does, but from the record of the NVML lookup.
    put(temperature, r->temp_1);
    return 1;
}

int ksl_nvml_gpu_get_temperature_thresholds(unsigned gpu, float* t1, float* t2, float* t3) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(t1, r->temp_threshold_1);
    put(t2, r->temp_threshold_2);
    put(t3, r->temp_threshold_3);
    return 1;
}

int ksl_nvml_gpu_get_fan_speed(unsigned gpu, float* percent) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(percent, r->fan_speed_percent);
    return 1;
}

int ksl_nvml_gpu_get_max_clock_speeds(unsigned gpu, float* core, float* mem) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // These are the upper limits; ksl_nvml_gpu_get_current_clock_speeds below reads the running
    // values.
    put(core, r->core_clock_max);
    put(mem, r->mem_clock_max);
    return 1;
}

int ksl_nvml_gpu_get_current_clock_speeds(unsigned gpu, float* core, float* mem) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(core, r->core_clock);
    put(mem, r->mem_clock);
    return 1;
}

int ksl_nvml_gpu_get_current_power(unsigned gpu, float* watts, float* second) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // The record holds milliwatts: 215000 becomes 215.0. A stored value of exactly -1 leaves
    // `watts` untouched, yet `second` is still written and the result is 1.
    if (r->power_current_mw != -1.0f) put(watts, r->power_current_mw / 1000.0);
    put(second, r->power_current_2);
    return 1;
}

int ksl_nvml_gpu_get_enforced_power_limit(unsigned gpu, float* watts) {
    if (!peek()) return 0;
    ksc::GpuDataRecord* r = nvml_record(gpu);
    // Without a record `watts` keeps its old value and the result is still 1; 0 is kept for an
    // absent plug-in.
    if (r) put(watts, r->power_enforced_mw / 1000.0);
    return 1;
}

int ksl_nvml_gpu_get_power_management_limits(unsigned gpu, float* current, float* minimum, float* maximum) {
    if (!peek()) return 0;
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (r) {
        // `current` is the target limit converted to watts, not the power being drawn. As in the
        // call above, a missing record leaves the outputs alone.
        put(current, r->power_target_mw / 1000.0);
        put(minimum, r->power_min_mw / 1000.0);
        put(maximum, r->power_max_mw / 1000.0);
    }
    return 1;
}

int ksl_nvml_gpu_get_pcie_throughput(unsigned gpu, unsigned* first, unsigned* second) {
    ksc::GpuMonitor* plugin = peek();
    // Availability is asked before the record is fetched, so a GPU without these figures gives 0
    // instead of stale or unset numbers.
    if (!plugin || plugin->nvml_is_pcie_throughput_available(gpu) == 0) return 0;
    ksc::GpuDataRecord* r = plugin->nvml_get_gpu_data(gpu);
    if (!r) return 0;
    put(first, r->pcie_throughput_1);
    put(second, r->pcie_throughput_2);
    return 1;
}

int ksl_nvml_gpu_get_clocks_throttle_reason(unsigned gpu, char* text) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // A null `text` still gives 1, so the call can also tell whether the GPU has a record.
    if (text) copy_field(text, r->throttle_reason);
    return 1;
}

int ksl_nvml_gpu_get_utilization(unsigned gpu, unsigned* first, unsigned* second) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    put(first, r->utilization_1);
    put(second, r->utilization_2);
    return 1;
}

int ksl_nvml_update_process_utilization(unsigned gpu) {
    ksc::GpuMonitor* plugin = peek();
    // Passes on the plug-in's own result instead of a fixed 1. The general update calls above do
    // not make this request, so it has to be made separately for each GPU.
    return plugin ? plugin->nvml_update_process_utilization(gpu) : 0;
}

int ksl_nvml_gpu_get_process_count(unsigned gpu, unsigned* count) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    if (!r) return 0;
    // This is the bound for ksl_nvml_gpu_get_process_info: with a count of 3, the indexes 0 to 2
    // are accepted.
    put(count, r->process_count);
    return 1;
}

int ksl_nvml_gpu_get_process_info(unsigned gpu, unsigned index, unsigned* process_id, char* name, char* path,
                                  unsigned* first, unsigned* second) {
    ksc::GpuDataRecord* r = nvml_record(gpu);
    // The list pointer is tested apart from the count, so a count without a list is refused too.
    // The list may change between two calls, which is why the index is checked each time.
    if (!r || !r->processes || index >= r->process_count) return 0;
    const ksc::GpuProcessEntry& entry = r->processes[index];
    put(process_id, entry.process_id);
    // These limits exceed the default: the caller needs 256 bytes for the name and 1024 for the
    // path, each including the 0.
    if (name) copy_field(name, entry.name, 255);
    if (path) copy_field(path, entry.path, 1023);
    put(first, entry.utilization_1);
    put(second, entry.utilization_2);
    return 1;
}
