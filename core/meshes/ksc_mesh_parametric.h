// Closed and curved shape generators: shapes picked by name from the parametric-shape library,
// the five platonic solids from fixed tables, and a tube swept along a (p, q) torus knot.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

// Names: "dodecahedron", "icosahedron", "octohedron", "tetrahedron", "cube", "subdivided_sphere",
// "trefoil_knot", "klein_bottle", "sphere", "rock", "lsystem". The setters take effect at the next
// build that finds the build state set.
class MeshParShape : public Mesh {
public:
    struct MeshParShapeData;

    MeshParShape();
    explicit MeshParShape(VERTEX_FORMAT format);
    ~MeshParShape() override;

    // Null and empty names are ignored; at most 63 characters are kept.
    void set_shape_type(const char* name);
    const char* get_shape_type() const;
    void set_build_params_trefoil_knot(int slices, int stacks);
    void set_build_params_klein_bottle(int slices, int stacks);
    void set_build_params_parametric_sphere(int slices, int stacks);
    void set_build_params_subdivided_sphere(int subdivisions);
    void set_build_params_rock(int seed, int subdivisions);
    // The program text is copied; null or empty selects the built-in tree.
    void set_build_params_lsystem(int slices, int max_depth, const char* program);
    const char* get_lsystem_program() const;
    // Fails for an unknown name or parameters the library refuses, keeping the old geometry.
    int build(Node* node = nullptr) override;
    int _cleanup(Renderer* renderer) override;

    static const char* builtin_lsystem_program();

private:
    bool build_shape();

    MeshParShapeData* _shape;
};

// 4, 6, 8, 12 or 20 faces (other counts: 4), corners scaled by `size`, flat normals.
class MeshPlatonicSolid : public Mesh {
public:
    MeshPlatonicSolid();
    explicit MeshPlatonicSolid(VERTEX_FORMAT format);
    ~MeshPlatonicSolid() override;

    int set_build_params(int num_faces, float size);
    int build(Node* node = nullptr) override;

private:
    bool _build_solid(int num_faces, float size);

    struct MeshPlatonicSolidData;
    MeshPlatonicSolidData* _solid;
};

// Drawn as one triangle strip of 32-bit indices. Slices and stacks below 1 build as 1.
class MeshPQTorus : public Mesh {
public:
    MeshPQTorus();
    explicit MeshPQTorus(VERTEX_FORMAT format);
    ~MeshPQTorus() override;

    int set_build_params(int slices, int stacks, float knot_scale, float tube_radius, float wave_frequency,
                         float wave_phase, float wave_amplitude, float u_tiling, float v_tiling, float p,
                         float q);
    int _build() override;

private:
    bool _build_pqtorus();

    struct MeshPQTorusData;
    MeshPQTorusData* _knot;
};

} // namespace ksc
