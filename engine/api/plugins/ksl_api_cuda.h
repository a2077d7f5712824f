// The CUDA queries: driver, devices and their records through the optional "CUDA" plug-in, which
// every call acquires. Without it each call answers 0 and writes nothing; a device the plug-in does
// not know (no record) also answers 0.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C int ksl_cuda_get_driver_version(int* version);
KSL_API_C int ksl_cuda_sm_version_to_num_cores(int major, int minor, int* cores);
KSL_API_C int ksl_cuda_get_num_devices(int* count);
// The first 127 bytes of the record's name (`name` holds at least 127).
KSL_API_C int ksl_cuda_device_get_name(int device, char* name);
// The first 255 bytes of the record's PCI bus id text (`text` holds at least 255).
KSL_API_C int ksl_cuda_device_get_pci_bus_id_string(int device, char* text);
KSL_API_C int ksl_cuda_device_get_total_memory(int device, unsigned* total);
// The record's values by attribute name, compared exactly: 1 with nothing written for a name the
// call does not know; 0 without a record or a name.
KSL_API_C int ksl_cuda_device_get_attribute_1i(int device, const char* name, int* value);
KSL_API_C int ksl_cuda_device_get_attribute_2i(int device, const char* name, int* first, int* second);
KSL_API_C int ksl_cuda_device_get_attribute_3i(int device, const char* name, int* x, int* y, int* z);
