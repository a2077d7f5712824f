// Flat rectangle generators: a grid plane in XZ facing +Y (optionally turned), a single quad in XY
// facing +Z, and the unit square for screen-space drawing.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

class MeshPlane : public Mesh {
public:
    MeshPlane();
    explicit MeshPlane(VERTEX_FORMAT format);
    ~MeshPlane() override;

    // Stored as given; cell counts below 1 build as 1.
    int set_build_params(float width, float height, int wsegs, int hsegs);
    // Also turns the grid by Euler angles in degrees.
    int set_build_params_v2(float width, float height, int wsegs, int hsegs, float rot_x, float rot_y,
                            float rot_z);
    float get_width() const;
    float get_height() const;
    int get_wsegs() const;
    int get_hsegs() const;
    // Rewrites positions and normals of the existing vertices for new extents; no rebuild.
    int update_size(float width, float height);
    int build(Node* node = nullptr) override;

private:
    bool _build_plane(float width, float height, int wsegs, int hsegs);
    int _update_vertices_position();

    struct MeshPlaneData;
    MeshPlaneData* _plane;
};

class MeshQuad : public Mesh {
public:
    MeshQuad();
    explicit MeshQuad(VERTEX_FORMAT format);
    ~MeshQuad() override;

    int set_build_params(float width, float height);
    // Moves the four corners at once; the stored size (used by rebuilds) stays.
    int update_params(float width, float height);
    int build(Node* node = nullptr) override;

private:
    bool _build_quad(float width, float height);

    struct MeshQuadData;
    MeshQuadData* _quad;
};

class MeshQuadHud : public Mesh {
public:
    MeshQuadHud();
    explicit MeshQuadHud(VERTEX_FORMAT format);
    ~MeshQuadHud() override;

    int build(Node* node = nullptr) override;

private:
    bool _build_quad_hud();
};

} // namespace ksc
