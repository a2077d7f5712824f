// SPIR-V shader files compressed to and from the SMOL-V form of the scripting API (libs/smolv).
#pragma once

#include "api/ksl_api_frame.h"

// Reads the SPIR-V file whole, encodes it and writes the result file. No flags are defined yet; any
// value encodes the same. 1, or 0 when reading, encoding or writing fails.
KSL_API_C int ksl_utils_spirv_to_smolv(const char* spirv_file, const char* smolv_file, unsigned flags);
// Decodes a SMOL-V file back to SPIR-V and writes it; 1 or 0.
KSL_API_C int ksl_utils_smolv_to_spirv(const char* smolv_file, const char* spirv_file);
