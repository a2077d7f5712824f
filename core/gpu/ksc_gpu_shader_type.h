// Shader stages; every per-stage array of a GPU program has one entry per value.
#pragma once

namespace ksc {

enum GPU_SHADER_TYPE : int {
    GPU_SHADER_VERTEX = 0,
    GPU_SHADER_PIXEL = 1,
    GPU_SHADER_GEOMETRY = 2,
    GPU_SHADER_TESS_CONTROL = 3,
    GPU_SHADER_TESS_EVAL = 4,
    GPU_SHADER_COMPUTE = 5,
    GPU_SHADER_MESH = 6,
    GPU_SHADER_TASK = 7,
    GPU_SHADER_RAYGEN = 8, // 8-12 only for explicit-API shader modules
    GPU_SHADER_ANYHIT = 9,
    GPU_SHADER_CLOSESTHIT = 10,
    GPU_SHADER_MISS = 11,
    GPU_SHADER_INTERSECTION = 12,
    GPU_SHADER_NONE = 13,
    GPU_SHADER_D3D_EFFECT = 14, // holds a whole effect text
};

} // namespace ksc
