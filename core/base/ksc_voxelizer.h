// Turns a triangle mesh into a shell of axis-aligned cubes: every cell of a regular grid that a
// triangle touches (triangle/box separating-axis test) becomes one cube of 8 vertices and 12
// triangles; duplicate cells are removed with a hash table. Each cube carries the texture coordinate
// of the first triangle that claimed its cell.
#pragma once

#include <cstdint>

namespace ksc {

struct vx_vertex {
    float x, y, z; // position
    float u, v;    // carried along, never used by the geometry
};

struct vx_triangle {
    vx_vertex p1, p2, p3;
};

struct vx_aabb {
    vx_vertex min, max;
};

struct vx_mesh {
    vx_vertex* vertices;
    vx_vertex* normals; // only x, y, z meaningful; null when the mesh has none
    uint32_t* indices;
    uint32_t* normal_indices; // one per entry of indices; null when the mesh has none
    uint32_t num_indices;
    uint32_t num_vertices;
    uint32_t num_normals;
};

struct vx_hash_node {
    vx_hash_node* next;
    vx_hash_node* prev;
    vx_vertex* data;
};

struct vx_hash_table {
    vx_hash_node** buckets;
    uint32_t size;
};

// Zero-filled vertices and indices of those lengths, no normals; null for a negative count or when
// memory runs out.
vx_mesh* vx_mesh_alloc(int num_vertices, int num_indices);
void vx_mesh_free(vx_mesh* mesh);

// A new mesh of cubes of the given cell sizes (each above 0) from the input's triangles; `precision`
// enlarges the box of the overlap test. Null for sizes of 0 or less, an input index past its
// vertices, or when memory runs out. The caller frees the result with vx_mesh_free.
vx_mesh* vx_voxelize(const vx_mesh* mesh, float voxel_size_x, float voxel_size_y, float voxel_size_z,
                     float precision);
// The grid steps vx_voxelize would take for these cell sizes (cells tested, and the steps of the
// outer loops; at most, and infinite when a triangle's box is), so that a caller can refuse a grid
// too fine before the work starts. The loops take no more steps than this, even where a cell size is
// too small to move a coordinate.
double vx_voxelize_cell_count(const vx_mesh* mesh, float voxel_size_x, float voxel_size_y,
                              float voxel_size_z);

// Bucket of a voxel centre among n buckets.
uint32_t vx__vertex_hash(const vx_vertex& pos, uint32_t n);
bool vx__triangle_box_overlap(const vx_vertex& boxcenter, const vx_vertex& halfboxsize,
                              const vx_triangle& triangle);
// Grid bound of a coordinate for cells of size s: the lower bound, or the exclusive upper bound.
float vx__map_to_voxel(float position, float voxel_size, bool min);

} // namespace ksc
