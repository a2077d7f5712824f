// Generators of circular and elliptic shapes: an open tube along an axis, a flat ring in XZ and a
// flat elliptic sector in XZ.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

// Axis 0 X, 1 Y, 2 Z (other values: Z). At least 3 stacks and 3 slices are built.
class MeshCylinder : public Mesh {
public:
    MeshCylinder();
    explicit MeshCylinder(VERTEX_FORMAT format);
    ~MeshCylinder() override;

    int set_build_params(int axis, float radius, float height, int stacks, int slices);
    int build(Node* node = nullptr) override;

private:
    bool _build_cylinder(int axis, float radius, float height, int stacks, int slices);

    struct MeshCylinderData;
    MeshCylinderData* _cyl;
};

// The inner radius is radius - thickness; at least 4 slices are built.
class MeshDisc : public Mesh {
public:
    MeshDisc();
    explicit MeshDisc(VERTEX_FORMAT format);
    ~MeshDisc() override;

    int set_build_params(float radius, float thickness, int slices);
    int build(Node* node = nullptr) override;

private:
    bool _build_disc(float radius, float thickness, int slices);

    struct MeshDiscData;
    MeshDiscData* _disc;
};

// Swept from +X over sweep_angle degrees; at least 3 segments and 1 ring are built.
class MeshEllipse : public Mesh {
public:
    MeshEllipse();
    explicit MeshEllipse(VERTEX_FORMAT format);
    ~MeshEllipse() override;

    int set_build_params(float radius_x, float radius_z, int segments, int rings, float sweep_angle);
    int build(Node* node = nullptr) override;

private:
    bool _build_ellipse(float radius_x, float radius_z, int segments, int rings, float sweep_angle);

    struct MeshEllipseData;
    MeshEllipseData* _ellipse;
};

} // namespace ksc
