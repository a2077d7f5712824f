// Kinds of recorded uniform values; a small header of its own so that the renderer's type list can
// name it without the whole GPU program record.
#pragma once

namespace ksc {

// Which value field of a recorded uniform (GpuProgramUniform) holds its value, and so how it is
// uploaded. 26, 27 and 34 to 36 are recorded but have no OpenGL upload; 37 is a subroutine selection.
enum GPU_SHADER_UNIFORM : int {
    GPU_SHADER_UNIFORM_1I = 0,
    GPU_SHADER_UNIFORM_2I = 1,
    GPU_SHADER_UNIFORM_3I = 2,
    GPU_SHADER_UNIFORM_4I = 3,
    GPU_SHADER_UNIFORM_1IV = 4,
    GPU_SHADER_UNIFORM_2IV = 5,
    GPU_SHADER_UNIFORM_3IV = 6,
    GPU_SHADER_UNIFORM_4IV = 7,
    GPU_SHADER_UNIFORM_1F = 8,
    GPU_SHADER_UNIFORM_2F = 9,
    GPU_SHADER_UNIFORM_3F = 10,
    GPU_SHADER_UNIFORM_4F = 11,
    GPU_SHADER_UNIFORM_1FV = 12,
    GPU_SHADER_UNIFORM_2FV = 13,
    GPU_SHADER_UNIFORM_3FV = 14,
    GPU_SHADER_UNIFORM_4FV = 15,
    GPU_SHADER_UNIFORM_1D = 16,
    GPU_SHADER_UNIFORM_2D = 17,
    GPU_SHADER_UNIFORM_3D = 18,
    GPU_SHADER_UNIFORM_4D = 19,
    GPU_SHADER_UNIFORM_1DV = 20,
    GPU_SHADER_UNIFORM_2DV = 21,
    GPU_SHADER_UNIFORM_3DV = 22,
    GPU_SHADER_UNIFORM_4DV = 23,
    GPU_SHADER_UNIFORM_MAT3F = 24,
    GPU_SHADER_UNIFORM_MAT4F = 25,
    GPU_SHADER_UNIFORM_MAT3D = 26,
    GPU_SHADER_UNIFORM_MAT4D = 27,
    GPU_SHADER_UNIFORM_1UI = 28,
    GPU_SHADER_UNIFORM_2UI = 29,
    GPU_SHADER_UNIFORM_3UI = 30,
    GPU_SHADER_UNIFORM_4UI = 31,
    GPU_SHADER_UNIFORM_1UI64 = 32,
    GPU_SHADER_UNIFORM_1UI64V = 33,
    GPU_SHADER_UNIFORM_2UI64V = 34,
    GPU_SHADER_UNIFORM_3UI64V = 35,
    GPU_SHADER_UNIFORM_4UI64V = 36,
    GPU_SHADER_UNIFORM_SUBROUTINE = 37,
};

} // namespace ksc
