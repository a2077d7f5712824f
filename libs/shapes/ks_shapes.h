// Small indexed triangle meshes made from formulas: platonic solids, a subdivided sphere, a rock,
// parametric surfaces (sphere, trefoil knot, Klein bottle) and trees grown by an L-system program.
// Meshes index their points with 16 bits, so no mesh holds more than 65535 points. Every create
// function answers null for parameters it cannot use or when memory runs out.
#pragma once

#include <cstdint>

struct ks_shapes_mesh {
    float* points = nullptr; // x, y, z per point
    int npoints = 0;
    uint16_t* triangles = nullptr; // three point indices per triangle
    int ntriangles = 0;
    float* normals = nullptr; // x, y, z per point, or null
    float* tcoords = nullptr; // u, v per point, or null
};

// Solids centred on the origin with their corners on the unit sphere; the cube spans 0 to 1.
ks_shapes_mesh* ks_shapes_create_tetrahedron();
ks_shapes_mesh* ks_shapes_create_cube();
ks_shapes_mesh* ks_shapes_create_octohedron();
ks_shapes_mesh* ks_shapes_create_dodecahedron();
ks_shapes_mesh* ks_shapes_create_icosahedron();
// An icosahedron whose triangles are split in four `subdivisions` times (0 to 6), on the unit sphere.
ks_shapes_mesh* ks_shapes_create_subdivided_sphere(int subdivisions);
// A subdivided sphere pushed in and out by noise that `seed` picks; smooth normals.
ks_shapes_mesh* ks_shapes_create_rock(int seed, int subdivisions);
// Parametric surfaces of (slices + 1) x (stacks + 1) points with normals and texture coordinates;
// at least 3 slices and 3 stacks.
ks_shapes_mesh* ks_shapes_create_parametric_sphere(int slices, int stacks);
ks_shapes_mesh* ks_shapes_create_trefoil_knot(int slices, int stacks, float radius);
ks_shapes_mesh* ks_shapes_create_klein_bottle(int slices, int stacks);
// Grows tubes of `slices` sides by running `program` (see ks_shapes_lsystem.cpp) to at most
// `max_depth` nested calls; the growth stops when the point budget is spent.
ks_shapes_mesh* ks_shapes_create_lsystem(const char* program, int slices, int max_depth);

// What the create functions take at most: points of one mesh (16-bit indices), subdivision steps of
// the sphere and the rock, and nested L-system calls (each nesting is a frame of the caller's stack).
const int KS_SHAPES_MAX_POINTS = 65535;
const int KS_SHAPES_MAX_SUBDIVISIONS = 6;
const int KS_SHAPES_LSYSTEM_MAX_DEPTH = 1000;

void ks_shapes_translate(ks_shapes_mesh* mesh, float x, float y, float z);
// Gives every triangle points of its own (3 per triangle, in triangle order); with create_indices the
// triangles then index them in order. Texture coordinates and normals are dropped.
void ks_shapes_unweld(ks_shapes_mesh* mesh, bool create_indices);
// Smooth per-point normals: the normalised sum of the normals of the triangles around each point.
void ks_shapes_compute_normals(ks_shapes_mesh* mesh);
void ks_shapes_free_mesh(ks_shapes_mesh* mesh);

// ---- Shared by the library's own sources ----
ks_shapes_mesh* ks_shapes__alloc(int npoints, int ntriangles, bool normals, bool tcoords);
