// Box generators centred on the local origin with edges along the axes: a box whose six faces are
// grids of cells with vertices of their own, and the smallest box of 8 shared corners.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

// Faces are numbered 0 (+X), 1 (-X), 2 (+Y), 3 (-Y), 4 (+Z), 5 (-Z); the vertex list follows this
// order and each face owns 6 vertices per cell.
class MeshBox : public Mesh {
public:
    MeshBox();
    explicit MeshBox(VERTEX_FORMAT format);
    ~MeshBox() override;

    // Stored for the next build; returns 1.
    int set_build_params(float width, float height, float depth, int x_subdivisions, int y_subdivisions,
                         int z_subdivisions);
    // Rewrites the positions of the existing vertices from the new extents; no rebuild.
    int update_size(float width, float height, float depth);
    // Both arrays have 6 entries in face order; a non-zero flag scales that face's texture
    // coordinates by the (u, v) factors. 0 when either array is null.
    int update_vertices_uv_tiling(int* face_flags, vec2* tiling);
    // Generates when the build state is set; the node argument is not used.
    int build(Node* node = nullptr) override;

    float get_width() const;
    float get_height() const;
    float get_depth() const;
    int get_x_subdivisions() const;
    int get_y_subdivisions() const;
    int get_z_subdivisions() const;

private:
    bool _build_box();
    void _build_vertices_list();
    void _update_vertices_position();

    struct MeshBoxData;
    MeshBoxData* _box;
};

class MeshBox8v : public Mesh {
public:
    MeshBox8v();
    explicit MeshBox8v(VERTEX_FORMAT format);
    ~MeshBox8v() override;

    int set_build_params(float width, float height, float depth);
    // Rewrites the 8 positions and normals from the new extents; no rebuild.
    int update_params(float width, float height, float depth);
    int build(Node* node = nullptr) override;

    float get_width() const;
    float get_height() const;
    float get_depth() const;

private:
    bool _build_box();
    int _update_vertices();

    struct MeshBox8vData;
    MeshBox8vData* _box;
};

} // namespace ksc
