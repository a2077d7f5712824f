// Vertex and face records of the geometry stores, and their aligned arrays.
#pragma once

#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

// The interleaved vertex: 64 bytes, four vec4 in the order the shaders' locations 0 to 3 expect.
class Vertex {
public:
    vec4 position;
    vec4 uv0;
    vec4 normal;
    vec4 color;

    Vertex() = default; // all four (0, 0, 0, 1)
    Vertex(const Vertex&) = default;
    Vertex& operator=(const Vertex&) = default;
};

// Plain records handed to outside code by element size; nothing in the core reads their fields.
struct Vertex_64 {
    float position[4];
    float uv0[4];
    float normal[4];
    float color[4];
};

struct Vertex_32 {
    float position[3];
    float normal[3];
    float uv0[2];
};

// Cloth simulation particle: position and inverse mass (0 pins the particle).
struct Vertex_PhysXCloth {
    float position[3];
    float inv_mass;
};

static_assert(sizeof(Vertex) == 64, "the renderer strides interleaved arrays by 64 bytes");
static_assert(sizeof(Vertex_64) == 64, "Vertex_64 is 64 bytes");
static_assert(sizeof(Vertex_32) == 32, "Vertex_32 is 32 bytes");
static_assert(sizeof(Vertex_PhysXCloth) == 16, "Vertex_PhysXCloth is 16 bytes");

class FaceU16 {
public:
    uint16_t a = 0, b = 0, c = 0;
};

class FaceU32 {
public:
    uint32_t a = 0, b = 0, c = 0;
};

static_assert(sizeof(FaceU16) == 6, "16-bit triangles are packed for the index buffer");
static_assert(sizeof(FaceU32) == 12, "32-bit triangles are packed for the index buffer");

// One attribute of a raw vertex buffer, as the renderer points it at the bound buffer.
struct VertexAttrib {
    int location = -1;
    int num_components = 0;
    int value_type = 0; // 1 32-bit floats, 2 32-bit unsigned integers, other values: no pointer
    int stride = 0;
    int offset = 0;
    int instancing_divisor = 0; // above 0: advances once per that many instances

    VertexAttrib() = default;
    ~VertexAttrib() {}
};

// Typed aligned arrays, left uninitialised. As with the vec4 family, the raw allocation comes back
// through `raw` and both pointers are needed to release the array; null (and *raw null) when the
// allocation fails, `align` is not a power of two or `raw` is null.
Vertex* AlignedNew_Vertex(unsigned int count, int align, unsigned char** raw);
Vertex_64* AlignedNew_Vertex_64(unsigned int count, int align, unsigned char** raw);
Vertex_32* AlignedNew_Vertex_32(unsigned int count, int align, unsigned char** raw);
Vertex_PhysXCloth* AlignedNew_Vertex_PhysXCloth(unsigned int count, int align, unsigned char** raw);
void AlignedDelete_Vertex(Vertex** array, unsigned int count, unsigned char** raw);
void AlignedDelete_Vertex_64(Vertex_64** array, unsigned int count, unsigned char** raw);
void AlignedDelete_Vertex_32(Vertex_32** array, unsigned int count, unsigned char** raw);
void AlignedDelete_Vertex_PhysXCloth(Vertex_PhysXCloth** array, unsigned int count, unsigned char** raw);

} // namespace ksc
