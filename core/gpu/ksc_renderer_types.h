// Enumerations and forward declarations shared by the renderer interface and its callers.
#pragma once

#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_gpu_shader_type.h"
#include "gpu/ksc_gpu_shader_uniform.h"
#include "gpu/ksc_pixel_format.h"

namespace ksc {

class Renderer;
class RendererGpu;
class RenderWindow;
struct RenderWindowData;
class GpuRenderTarget;

// Records owned by the subsystems that draw through the renderer; the renderer only fills the GL
// objects inside them.
class TextureData;
class GpuProgramData;
class GpuBufferData;
class GeometryCore;
class GeometrySlab;
class Image;
class Texture;
class FontData;
struct VertexAttrib;

// Objects of explicit-API renderers; the OpenGL renderer never makes one.
class GpuCommandList;
class GpuPipelineStateData;
class TextureSampler;

enum KSC_API3D : int {
    KSC_API3D_NONE = 0,
    KSC_API3D_OPENGL = 1,
    KSC_API3D_VULKAN = 5,
    KSC_API3D_DIRECT3D12 = 12,
};

enum PRIMITIVE_TYPE : int {
    PRIMITIVE_TRIANGLES = 0,
    PRIMITIVE_TRIANGLE_STRIP = 1,
    PRIMITIVE_LINES = 2,
    PRIMITIVE_LINE_STRIP = 3,
    PRIMITIVE_LINE_LOOP = 4,
    PRIMITIVE_LINES_ADJACENCY = 5,
    PRIMITIVE_LINE_STRIP_ADJACENCY = 6,
    PRIMITIVE_PATCHES = 7,
    PRIMITIVE_POINTS = 8,
    PRIMITIVE_TRIANGLE_FAN = 9,
    PRIMITIVE_QUADS = 10,
    PRIMITIVE_QUAD_STRIP = 11,
};

enum SAMPLER_FILTERING_MODE : int {
    SAMPLER_FILTERING_NEAREST = 1,
    SAMPLER_FILTERING_BILINEAR = 2,
    SAMPLER_FILTERING_TRILINEAR = 3,
};

enum SAMPLER_ADDRESSING_MODE : int {
    SAMPLER_ADDRESSING_REPEAT = 1,
    SAMPLER_ADDRESSING_CLAMP_TO_EDGE = 2,
    SAMPLER_ADDRESSING_MIRRORED_REPEAT = 3,
    SAMPLER_ADDRESSING_CLAMP_TO_BORDER = 4,
};

enum DATA_ACCESS_TYPE : int {
    DATA_ACCESS_READ_WRITE = 0,
    DATA_ACCESS_WRITE_ONLY = 1,
    DATA_ACCESS_READ_ONLY = 2,
};

enum CUBEMAP_FACE : int {
    CUBEMAP_FACE_POSITIVE_X = 0,
    CUBEMAP_FACE_NEGATIVE_X = 1,
    CUBEMAP_FACE_POSITIVE_Y = 2,
    CUBEMAP_FACE_NEGATIVE_Y = 3,
    CUBEMAP_FACE_POSITIVE_Z = 4,
    CUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Any value other than back or front means both faces.
enum RENDERER_POLYGON_FACE : int {
    RENDERER_POLYGON_FACE_BACK = 1,
    RENDERER_POLYGON_FACE_FRONT = 2,
    RENDERER_POLYGON_FACE_FRONT_AND_BACK = 3,
};

enum RENDERER_POLYGON_MODE : int {
    RENDERER_POLYGON_MODE_POINT = 0,
    RENDERER_POLYGON_MODE_LINE = 1,
    RENDERER_POLYGON_MODE_FILL = 2,
};

// Depth comparisons; unknown values compare as LESS.
enum RENDERER_CMP_FUNC : int {
    RENDERER_CMP_NEVER = 0,
    RENDERER_CMP_LESS = 1,
    RENDERER_CMP_LEQUAL = 2,
    RENDERER_CMP_GREATER = 3,
    RENDERER_CMP_GEQUAL = 4,
    RENDERER_CMP_EQUAL = 5,
    RENDERER_CMP_NOTEQUAL = 6,
    RENDERER_CMP_ALWAYS = 7,
};

// Unknown values act as ONE.
enum RENDERER_BLEND_FACTOR : int {
    RENDERER_BLEND_ZERO = 0,
    RENDERER_BLEND_ONE = 1,
    RENDERER_BLEND_SRC_ALPHA = 2,
    RENDERER_BLEND_ONE_MINUS_DST_ALPHA = 3,
    RENDERER_BLEND_ONE_MINUS_DST_COLOR = 4,
    RENDERER_BLEND_ONE_MINUS_SRC_ALPHA = 5,
    RENDERER_BLEND_DST_COLOR = 6,
    RENDERER_BLEND_DST_ALPHA = 7,
    RENDERER_BLEND_SRC_COLOR = 8,
    RENDERER_BLEND_ONE_MINUS_SRC_COLOR = 9,
    RENDERER_BLEND_CONSTANT_COLOR = 10,
    RENDERER_BLEND_ONE_MINUS_CONSTANT_COLOR = 11,
    RENDERER_BLEND_CONSTANT_ALPHA = 12,
    RENDERER_BLEND_ONE_MINUS_CONSTANT_ALPHA = 13,
    RENDERER_BLEND_SRC_ALPHA_SATURATE = 14,
};

enum RENDERER_BLEND_EQUATION : int {
    RENDERER_BLEND_EQUATION_ADD = 0,
    RENDERER_BLEND_EQUATION_SUBTRACT = 1,
    RENDERER_BLEND_EQUATION_REVERSE_SUBTRACT = 2,
    RENDERER_BLEND_EQUATION_MIN = 3,
    RENDERER_BLEND_EQUATION_MAX = 4,
};

enum RENDERER_CLIP_CONTROL_ORIGIN : int {
    RENDERER_CLIP_CONTROL_LOWER_LEFT = 0,
    RENDERER_CLIP_CONTROL_UPPER_LEFT = 1,
};

enum RENDERER_CLIP_CONTROL_DEPTH_MODE : int {
    RENDERER_CLIP_CONTROL_NEGATIVE_ONE_TO_ONE = 0,
    RENDERER_CLIP_CONTROL_ZERO_TO_ONE = 1,
};

// What a GPU object may need of a context: a current one on the calling thread (CONTEXT), and the
// features beyond plain GL objects. A creator asks the renderer (feature_check) before it makes one.
enum RENDERER_FEATURE : int {
    RENDERER_FEATURE_CONTEXT = 0,
    RENDERER_FEATURE_FRAMEBUFFER_OBJECTS,
    RENDERER_FEATURE_FLOAT_TEXTURES,
    RENDERER_FEATURE_INTEGER_TEXTURES,
    RENDERER_FEATURE_MULTISAMPLE_TEXTURES,
    RENDERER_FEATURE_TEXTURE_ARRAYS,
    RENDERER_FEATURE_UNIFORM_BUFFERS,
    RENDERER_FEATURE_STORAGE_BUFFERS,
    RENDERER_FEATURE_ATOMIC_COUNTERS,
    RENDERER_FEATURE_TEXTURE_BUFFERS,
    RENDERER_FEATURE_INSTANCING,
    RENDERER_FEATURE_COUNT
};

// What a texture or colour target of the format needs beyond a context: float textures for the
// float formats (the 16-bit ones too), integer textures for the integer ones; CONTEXT for the 8-bit
// formats, which every context makes.
inline RENDERER_FEATURE pixel_format_feature(int format) {
    if (format >= PIXEL_FORMAT_RGB_F32 && format <= PIXEL_FORMAT_R_F16)
        return RENDERER_FEATURE_FLOAT_TEXTURES;
    if (format >= PIXEL_FORMAT_R_UI32 && format <= PIXEL_FORMAT_RGBA_I8)
        return RENDERER_FEATURE_INTEGER_TEXTURES;
    return RENDERER_FEATURE_CONTEXT;
}

} // namespace ksc
