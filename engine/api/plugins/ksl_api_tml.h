// GPU, CPU and system queries through the optional "GpuMonitor" plug-in: the ksl_tml_ calls read its
// GPU data records from slot 29, the ksl_nvml_ calls from slot 74. Only ksl_tml_get_num_gpus
// acquires (and so may load) the plug-in; every other call peeks. Without the plug-in, or without a
// record for the GPU index, a call answers 0 and writes nothing. Text outputs hold 128 bytes unless
// noted; outputs that may be null are marked.
#pragma once

#include "api/common/ksl_api_cpu_calls.h"
#include "api/common/ksl_api_plugin_calls.h"

// Made from the plug-in table: the power limit and logo calls pass (gpu, ...) to slots 30 to 33.
#define KSL_PLUGIN_FAMILY tml
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_gpumon_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

KSL_API_C int ksl_tml_update();
KSL_API_C int ksl_tml_update_v2();
KSL_API_C int ksl_tml_get_num_gpus(unsigned* count);
KSL_API_C int ksl_tml_get_gpu_fullname(unsigned gpu, char* text);
KSL_API_C int ksl_tml_get_gpu_codename(unsigned gpu, char* text);
KSL_API_C int ksl_tml_get_gpu_driver(unsigned gpu, char* text);
// Both optional: the version, and the detail (or the driver text when the detail is empty).
KSL_API_C int ksl_tml_get_gpu_driver_v2(unsigned gpu, char* version, char* detail);
KSL_API_C int ksl_tml_get_gpu_bios(unsigned gpu, char* text);
// Each optional.
KSL_API_C int ksl_tml_get_pci_identifiers(unsigned gpu, unsigned* vendor, unsigned* device,
                                          unsigned* subvendor, unsigned* subdevice);
KSL_API_C int ksl_tml_get_gpu_cores(unsigned gpu, unsigned* cores, unsigned* rt_cores,
                                    unsigned* tensor_cores);
KSL_API_C int ksl_tml_get_gpu_tdp(unsigned gpu, int* tdp);
KSL_API_C int ksl_tml_get_gpu_config(unsigned gpu, unsigned* cores, unsigned* tmus, unsigned* rops);
// One of nine u32 fields by name; another name writes nothing and still answers 1.
KSL_API_C int ksl_tml_get_gpu_arch_data_u32(unsigned gpu, const char* name, unsigned* value);
KSL_API_C int ksl_tml_get_memory_info(unsigned gpu, unsigned* size, char* text_1, char* text_2, char* text_3,
                                      int* bus_width);
KSL_API_C int ksl_tml_get_memory_info_v2(unsigned gpu, unsigned* size, unsigned* size_2);
KSL_API_C int ksl_tml_get_gpu_bus_id(unsigned gpu, int* bus_id);
KSL_API_C int ksl_tml_get_clocks(unsigned gpu, float* core, float* mem);
KSL_API_C int ksl_tml_get_base_boost_clocks(unsigned gpu, float* core_base, float* core_boost,
                                            float* mem_base, float* mem_boost);
KSL_API_C int ksl_tml_get_clock_voltage_offset(unsigned gpu, float* core, float* mem, float* voltage);
KSL_API_C int ksl_tml_get_usages(unsigned gpu, float* usage_1, float* usage_2, float* usage_3,
                                 float* usage_4);
KSL_API_C int ksl_tml_get_fan_speed(unsigned gpu, float* percent, float* rpm);
KSL_API_C int ksl_tml_get_temperatures(unsigned gpu, float* temp_1, float* temp_2, float* temp_3,
                                       float* temp_4);
KSL_API_C int ksl_tml_amd_get_overdrive_version(unsigned gpu, int* version);
KSL_API_C int ksl_tml_amd_rdna_get_temperatures(unsigned gpu, float* temp_1, float* temp_2, float* temp_3);
KSL_API_C int ksl_tml_amd_rdna_get_power(unsigned gpu, float* power_1, float* power_2);
// At most 31 characters; 0 also when the record's text is empty.
KSL_API_C int ksl_tml_get_gpu_architecture(unsigned gpu, char* text);
KSL_API_C int ksl_tml_amd_ags_get_gpu_info(unsigned gpu, int* v1, int* v2, int* v3, int* v4, int* v5);
KSL_API_C int ksl_tml_gpu_power_get_current_value(unsigned gpu, float* percent, float* mw);
KSL_API_C int ksl_tml_gpu_power_get_min_max_default_values(unsigned gpu, float* min_percent, float* min_mw,
                                                           float* max_percent, float* max_mw,
                                                           float* default_percent, float* default_mw);
KSL_API_C int ksl_tml_gpu_power_get_power_limit(unsigned gpu, float* percent, float* mw);
KSL_API_C int ksl_tml_get_gpu_voltage(unsigned gpu, float* voltage);
// Policies 0 to 5: power, temperature, voltage, overvoltage, utilization, boost_sync.
KSL_API_C int ksl_tml_get_limiting_policy(unsigned gpu, unsigned policy, int* value, char* name);
KSL_API_C int ksl_tml_get_os_name(char* text);

KSL_API_C int ksl_nvml_get_num_gpus(int* count);
KSL_API_C int ksl_nvml_update();
KSL_API_C int ksl_nvml_gpu_get_name(unsigned gpu, char* text);
KSL_API_C int ksl_nvml_gpu_get_device_id(unsigned gpu, int* vendor, int* device);
KSL_API_C int ksl_nvml_gpu_get_bus_id(unsigned gpu, int* bus_id);
// Two consecutive ints: major, minor.
KSL_API_C int ksl_nvml_gpu_get_cuda_compute_capability(unsigned gpu, int* major_minor);
KSL_API_C int ksl_nvml_gpu_get_core_temperature(unsigned gpu, float* temperature);
KSL_API_C int ksl_nvml_gpu_get_temperature_thresholds(unsigned gpu, float* t1, float* t2, float* t3);
KSL_API_C int ksl_nvml_gpu_get_fan_speed(unsigned gpu, float* percent);
KSL_API_C int ksl_nvml_gpu_get_max_clock_speeds(unsigned gpu, float* core, float* mem);
KSL_API_C int ksl_nvml_gpu_get_current_clock_speeds(unsigned gpu, float* core, float* mem);
// Watts (untouched when the plug-in has no value), and the second value (optional).
KSL_API_C int ksl_nvml_gpu_get_current_power(unsigned gpu, float* watts, float* second);
KSL_API_C int ksl_nvml_gpu_get_enforced_power_limit(unsigned gpu, float* watts);
KSL_API_C int ksl_nvml_gpu_get_power_management_limits(unsigned gpu, float* current, float* minimum,
                                                       float* maximum);
KSL_API_C int ksl_nvml_gpu_get_pcie_throughput(unsigned gpu, unsigned* first, unsigned* second);
KSL_API_C int ksl_nvml_gpu_get_clocks_throttle_reason(unsigned gpu, char* text);
KSL_API_C int ksl_nvml_gpu_get_utilization(unsigned gpu, unsigned* first, unsigned* second);
KSL_API_C int ksl_nvml_update_process_utilization(unsigned gpu);
KSL_API_C int ksl_nvml_gpu_get_process_count(unsigned gpu, unsigned* count);
// Name at least 256 bytes, path at least 1024.
KSL_API_C int ksl_nvml_gpu_get_process_info(unsigned gpu, unsigned index, unsigned* process_id, char* name,
                                            char* path, unsigned* first, unsigned* second);
