// Closed-form round generators: a latitude-longitude sphere with its poles on Z, a subdivided
// icosahedron sphere with a vertex triple per triangle, a ring torus around Y, and one triangle
// with red, green and blue corners.
#pragma once

#include "meshes/ksc_mesh.h"
#include "geometry/ksc_vertex.h"

#include <vector>

namespace ksc {

// At least 3 slices and 2 stacks are built.
class MeshSphere : public Mesh {
public:
    MeshSphere();
    explicit MeshSphere(VERTEX_FORMAT format);
    ~MeshSphere() override;

    int set_build_params(float radius, int slices, int stacks);
    float get_radius() const;
    int get_slices() const;
    int get_stacks() const;
    int _build() override;

private:
    bool _build_sphere(float radius, int slices, int stacks);

    struct MeshSphereData;
    MeshSphereData* _sphere;
};

// Levels above MAX_RECURSION_LEVEL build at that level: every triangle has three vertices of its
// own, so each level multiplies vertices, memory and build time by 4 (level 6: 245,760 vertices; level
// 7 held a script for half a second to seconds and kept 75 MB per mesh).
class MeshIcoSphere : public Mesh {
public:
    static const int MAX_RECURSION_LEVEL = 6;

    MeshIcoSphere();
    explicit MeshIcoSphere(VERTEX_FORMAT format);
    ~MeshIcoSphere() override;

    int set_build_params(float radius, int recursion_level);
    float get_radius() const;
    int get_recursion_level() const;
    int _build() override;

private:
    bool _build_icosphere_v2(float radius, int level);

    struct MeshIcoSphereData;
    MeshIcoSphereData* _ico;
};

// Working steps of the icosphere builder.
void icosphere_add_vertex(std::vector<Vertex>& vertices, float x, float y, float z);
void icosphere_add_face_v1(std::vector<FaceU32>& faces, unsigned int a, unsigned int b, unsigned int c);
void icosphere_add_face_v2(std::vector<FaceU32>& faces, const std::vector<Vertex>& source,
                           std::vector<Vertex>& output, unsigned int a, unsigned int b, unsigned int c);
int icosphere_get_middle_point(std::vector<Vertex>& vertices, int i, int j);

// `radius` reaches from the Y axis to the far side of the tube; slices below 1 build as 1.
class MeshTorus : public Mesh {
public:
    MeshTorus();
    explicit MeshTorus(VERTEX_FORMAT format);
    ~MeshTorus() override;

    int set_build_params(float radius, float tube_radius, int slices);
    float get_radius() const;
    float get_tube_radius() const;
    int get_slices() const;
    int _build() override;

private:
    bool _build_torus(float radius, float tube_radius, int slices);

    struct MeshTorusData;
    MeshTorusData* _torus;
};

class MeshTriangle : public Mesh {
public:
    MeshTriangle();
    explicit MeshTriangle(VERTEX_FORMAT format);
    ~MeshTriangle() override;

    int set_build_params(const vec4& p0, const vec4& p1, const vec4& p2);
    int build(Node* node = nullptr) override;

private:
    bool _build_triangle(const vec4& p0, const vec4& p1, const vec4& p2);

    struct MeshTriangleData;
    MeshTriangleData* _tri;
};

} // namespace ksc
