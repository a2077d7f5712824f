// Size limits on what scripts and outside files ask the core to make: pictures, mesh geometry,
// voxel grids and raw draws. Each limit is stated here once; the checks that apply it log one error
// line naming what asked and the count, and make nothing.
#pragma once

#include <cstdint>

namespace ksc {

// No picture side above this and no more pixels than this: a header that declares more is refused
// before anything is allocated for the picture. The fuzz build lowers the pixel count
// (KSC_IMAGE_MAX_PIXELS), so that no picture that is merely large takes its sanitized decoders past a
// second.
#ifndef KSC_IMAGE_MAX_PIXELS
#define KSC_IMAGE_MAX_PIXELS (uint64_t(1) << 28)
#endif
const uint32_t IMAGE_MAX_SIDE = 16384;
const uint64_t IMAGE_MAX_PIXELS = KSC_IMAGE_MAX_PIXELS;

// Vertices and faces (triangles, or indices of a strip) of one mesh: 4 GiB of interleaved vertices.
const uint64_t MESH_MAX_VERTICES = uint64_t(1) << 26;
const uint64_t MESH_MAX_FACES = uint64_t(1) << 26;

// Grid cells a voxelization tests against the triangles (each test is a triangle/box overlap), and
// the cubes it may make (eight vertices each).
const uint64_t VOXEL_MAX_CELLS = uint64_t(1) << 22;
const uint64_t VOXEL_MAX_VOXELS = MESH_MAX_VERTICES / 8;

// Vertices one raw draw of the bound arrays may run (count times instances) where the engine does not
// know the bound buffers.
const uint64_t DRAW_MAX_VERTICES = MESH_MAX_VERTICES;

// Pixels of all the attachments of one render target a script asks for (every colour target, face,
// layer and sample counted): 8192 x 8192 of one colour target.
const uint64_t RENDER_TARGET_MAX_PIXELS = uint64_t(1) << 26;

// Attribute slots of one raw vertex buffer: far above what a GPU can enable at once.
const uint64_t VERTEX_BUFFER_MAX_ATTRIBS = 256;
// Subdivisions along each side of a guide grid: every line is one draw of each frame.
const uint64_t GRID_MAX_SUBDIVISIONS = 4096;
// Default of the largest GPU buffer a script may create (a setting of the engine).
const uint64_t GPU_BUFFER_SCRIPT_MAX_SIZE = uint64_t(1) << 30;

// Bytes of one byte buffer or global array a script asks for.
const uint64_t SCRIPT_BUFFER_MAX_BYTES = uint64_t(1) << 30;
// True when `count` is at most `limit`; else one error line "<who>: <count> <what> asked, above the
// limit of <limit>" and false. Counts are taken in 64 bits so that nothing has wrapped before the check.
bool count_allowed(const char* who, const char* what, uint64_t count, uint64_t limit);
// True when `count` is at least `least`; else one error line "<who>: <count> <what> asked, below the
// least of <least>" and false, counted with count_allowed's refusals.
bool count_at_least(const char* who, const char* what, int64_t count, int64_t least);
// How many counts count_allowed and count_at_least have refused on the calling thread: a caller that sees it
// grow across a step knows the step already said why it failed.
uint64_t count_refusals_on_this_thread();

// Both counts of a mesh within MESH_MAX_VERTICES and MESH_MAX_FACES, through count_allowed.
bool mesh_counts_allowed(const char* who, uint64_t num_vertices, uint64_t num_faces);

} // namespace ksc
