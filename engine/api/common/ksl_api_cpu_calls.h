// The processor queries kz_utils names (cpu_get_name and the others): answered by the optional
// "GpuMonitor" plug-in, so the GPU monitoring family defines them (plugins/ksl_api_tml.cpp) and its
// rules hold: without the plug-in each answers 0 and writes nothing; the name holds 128 bytes.
#pragma once

#include "api/ksl_api_export.h"

#include <cstdint>

KSL_API_C int ksl_tml_get_cpu_name(char* text);
KSL_API_C int ksl_tml_get_cpu_speed_mhz(unsigned* mhz);
KSL_API_C int ksl_tml_get_cpu_mem_size_mb(std::uint64_t* mb);
KSL_API_C int ksl_tml_get_cpu_mem_available_size_mb(std::uint64_t* mb);
