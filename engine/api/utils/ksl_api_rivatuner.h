// Sensor readings of an outside hardware-monitoring tool, kept in one process-wide reader record
// (RTM). The system connects to no such tool: connecting and reading report 0 and leave the record
// as it was built (no GPU), while the queries read whatever the record holds. Results are 1 on
// success; `gpu` is a 0-based index.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>
#include <memory>

// Sources, four characters with the first in the most significant byte.
constexpr std::uint32_t KSL_RT_SOURCE_MAHM = 0x4D41484D;
constexpr std::uint32_t KSL_RT_SOURCE_EPHM = 0x4550484D;

struct MonitoringToolGpuEntry {
    char name[128];
    float temperature_limit; // the temperature limiting policy
    float core_temperature;
    float mem_temperature;
    float vrm_temperature;
    float power;
    float power_limit; // the power limiting policy
    float core_usage;
    float mem_usage;
    float core_clock;
    float mem_clock;
    float voltage_limit;     // the voltage limiting policy
    float overvoltage_limit; // the overvoltage limiting policy
};

struct kslRTMonitoring {
    std::uint32_t signature = KSL_RT_SOURCE_MAHM;
    std::unique_ptr<MonitoringToolGpuEntry[]> gpus;
    std::uint32_t gpu_count = 0;
    float cpu_temperature = 0.0f;
    float cpu_usage = 0.0f;
};

extern kslRTMonitoring RTM;

KSL_API_C int ksl_rt_connect(unsigned long source);
KSL_API_C int ksl_rt_connect_ma();
KSL_API_C int ksl_rt_connect_ep();
KSL_API_C int ksl_rt_disconnect();
KSL_API_C int ksl_rt_read_gpu_data(unsigned long source);
KSL_API_C int ksl_rt_read_gpu_data_ma();
KSL_API_C int ksl_rt_read_gpu_data_ep();
KSL_API_C int ksl_rt_get_num_gpus(unsigned* count);
// At most 127 characters.
KSL_API_C int ksl_rt_get_gpu_name(unsigned gpu, char* text);
// The single-value getters set the output to 0 first, then to the entry's value when there is one.
KSL_API_C int ksl_rt_get_gpu_core_temperature(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_mem_temperature(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_vrm_temperature(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_core_usage(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_mem_usage(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_core_clock(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_mem_clock(unsigned gpu, float* value);
KSL_API_C int ksl_rt_get_gpu_power(unsigned gpu, float* value);
// The limiting policies, truncated toward zero.
KSL_API_C int ksl_rt_get_policy_limit_power(unsigned gpu, int* value);
KSL_API_C int ksl_rt_get_policy_limit_temperature(unsigned gpu, int* value);
KSL_API_C int ksl_rt_get_policy_limit_voltage(unsigned gpu, int* value);
KSL_API_C int ksl_rt_get_policy_limit_overvoltage(unsigned gpu, int* value);
// Each output may be null; all untouched (0) without an entry.
KSL_API_C int ksl_rt_get_all_policy_limits(unsigned gpu, int* power, int* temperature, int* voltage,
                                           int* overvoltage);
// Always 1; each output may be null.
KSL_API_C int ksl_rt_get_cpu_temperature_and_usage(unsigned unused, float* temperature, float* usage);
