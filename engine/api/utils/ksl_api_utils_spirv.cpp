// SPIR-V compression of the scripting API, through the core's GPU-program conversions.
#include "api/utils/ksl_api_utils_spirv.h"

#include "gpu/ksc_gpu_program.h"

KSL_API_C int ksl_utils_spirv_to_smolv(const char* spirv_file, const char* smolv_file, unsigned flags) {
    return ksc::GpuProgram::spirv_to_smolv(spirv_file, smolv_file, flags);
}

KSL_API_C int ksl_utils_smolv_to_spirv(const char* smolv_file, const char* spirv_file) {
    return ksc::GpuProgram::smolv_to_spirv(smolv_file, spirv_file);
}
