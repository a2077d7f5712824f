// Integer codes to the pixel-format and shader-stage types.
#pragma once

#include "gpu/ksc_gpu_shader_type.h"
#include "gpu/ksc_pixel_format.h"

namespace ksc {

// 1 to 12 and 100 are kept; every other value gives 0.
PIXEL_FORMAT ConvertInt2Pf(int v);

// "vertex" ... "compute" (capitalised: "Vertex" ...); "" for the other stages.
const char* Shader_Type_To_String(GPU_SHADER_TYPE t, bool capitalised);

} // namespace ksc
