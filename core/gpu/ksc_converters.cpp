/*
 * Turns raw integers and stage codes into values that callers can use as they are, with a fixed
 * fallback for whatever is not recognised.
 */
#include "gpu/ksc_converters.h"

namespace ksc {

PIXEL_FORMAT ConvertInt2Pf(int v) {
    if ((v >= 1 && v <= 12) || v == 100) return static_cast<PIXEL_FORMAT>(v);
    return static_cast<PIXEL_FORMAT>(0);
}

const char* Shader_Type_To_String(GPU_SHADER_TYPE t, bool capitalised) {
    switch (t) {
    case GPU_SHADER_VERTEX:
        return capitalised ? "Vertex" : "vertex";
    case GPU_SHADER_PIXEL:
        return capitalised ? "Pixel" : "pixel";
    case GPU_SHADER_GEOMETRY:
        return capitalised ? "Geometry" : "geometry";
    case GPU_SHADER_TESS_CONTROL:
        return capitalised ? "Tess control" : "tess control";
    case GPU_SHADER_TESS_EVAL:
        return capitalised ? "Tess eval" : "tess eval";
    case GPU_SHADER_COMPUTE:
        return capitalised ? "Compute" : "compute";
    // The mesh and task stages end up here too; callers get an empty string, not null.
    default:
        return "";
    }
}

} // namespace ksc
