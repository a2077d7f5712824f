/*
 * Answers sensor queries from the process-wide RTM record, which no function here writes or locks,
 * so code that fills it must do its own synchronising. Per-GPU queries find their record through
 * one bounds-checked lookup, and the single-value getters also share one template for null
 * handling and conversion. Connect and read calls pick a per-source function by source code, and
 * an unknown code gives 0.
 */
#include "api/utils/ksl_api_rivatuner.h"

#include <cstdio>

kslRTMonitoring RTM;

namespace {

// Tests the array as well as the index, so a nonzero count with no array still yields null. The
// pointer refers into RTM.gpus and dies when that array is replaced.
const MonitoringToolGpuEntry* entry(unsigned gpu) {
    return RTM.gpus && gpu < RTM.gpu_count ? &RTM.gpus[gpu] : nullptr;
}

// The cast to T turns a float limit of 87.9 into 87 for an int getter; the stored value must fit
// T, since an out-of-range float-to-int conversion is undefined.
template <typename T, typename F> int get(unsigned gpu, T* value, F read) {
    if (!value) return 0;
    *value = 0;
    const MonitoringToolGpuEntry* e = entry(gpu);
    if (!e) return 0;
    *value = static_cast<T>(read(*e));
    return 1;
}

} // namespace

int ksl_rt_connect(unsigned long source) {
    if (source == KSL_RT_SOURCE_MAHM) return ksl_rt_connect_ma();
    if (source == KSL_RT_SOURCE_EPHM) return ksl_rt_connect_ep();
    return 0;
}

int ksl_rt_connect_ma() {
    return 0;
}

int ksl_rt_connect_ep() {
    return 0;
}

int ksl_rt_disconnect() {
    return 0;
}

int ksl_rt_read_gpu_data(unsigned long source) {
    if (source == KSL_RT_SOURCE_MAHM) return ksl_rt_read_gpu_data_ma();
    if (source == KSL_RT_SOURCE_EPHM) return ksl_rt_read_gpu_data_ep();
    return 0;
}

int ksl_rt_read_gpu_data_ma() {
    return 0;
}

int ksl_rt_read_gpu_data_ep() {
    return 0;
}

int ksl_rt_get_num_gpus(unsigned* count) {
    if (!count) return 0;
    *count = RTM.gpu_count;
    return 1;
}

int ksl_rt_get_gpu_name(unsigned gpu, char* text) {
    const MonitoringToolGpuEntry* e = text ? entry(gpu) : nullptr;
    if (!e) return 0;
    // The precision stops reading after 127 characters, so a name filling all 128 bytes without a
    // terminator is not overrun; `text` needs room for 128 bytes.
    snprintf(text, 128, "%.*s", 127, e->name);
    return 1;
}

#define KSL_RT_GETTER(name, type, field)                                                                     \
    int ksl_rt_get_##name(unsigned gpu, type* value) {                                                       \
        return get(gpu, value, [](const MonitoringToolGpuEntry& e) { return e.field; });                     \
    }
KSL_RT_GETTER(gpu_core_temperature, float, core_temperature)
KSL_RT_GETTER(gpu_mem_temperature, float, mem_temperature)
KSL_RT_GETTER(gpu_vrm_temperature, float, vrm_temperature)
KSL_RT_GETTER(gpu_core_usage, float, core_usage)
KSL_RT_GETTER(gpu_mem_usage, float, mem_usage)
KSL_RT_GETTER(gpu_core_clock, float, core_clock)
KSL_RT_GETTER(gpu_mem_clock, float, mem_clock)
KSL_RT_GETTER(gpu_power, float, power)
KSL_RT_GETTER(policy_limit_power, int, power_limit)
KSL_RT_GETTER(policy_limit_temperature, int, temperature_limit)
KSL_RT_GETTER(policy_limit_voltage, int, voltage_limit)
KSL_RT_GETTER(policy_limit_overvoltage, int, overvoltage_limit)
#undef KSL_RT_GETTER

int ksl_rt_get_all_policy_limits(unsigned gpu, int* power, int* temperature, int* voltage, int* overvoltage) {
    // Unlike the single-value getters, nothing is zeroed on failure, so callers must check the
    // result before using the outputs.
    const MonitoringToolGpuEntry* e = entry(gpu);
    if (!e) return 0;
    if (power) *power = static_cast<int>(e->power_limit);
    if (temperature) *temperature = static_cast<int>(e->temperature_limit);
    if (voltage) *voltage = static_cast<int>(e->voltage_limit);
    if (overvoltage) *overvoltage = static_cast<int>(e->overvoltage_limit);
    return 1;
}

// The result does not show that a reading exists: with the record as built, both outputs are 0.0.
int ksl_rt_get_cpu_temperature_and_usage(unsigned, float* temperature, float* usage) {
    if (temperature) *temperature = RTM.cpu_temperature;
    if (usage) *usage = RTM.cpu_usage;
    return 1;
}
