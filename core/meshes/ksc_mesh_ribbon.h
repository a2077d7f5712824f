// Generators built from caller data: a flat band of constant width through a list of coloured
// points, and a square terrain grid whose heights come from an 8-bit RGB or BGR height map.
#pragma once

#include "meshes/ksc_mesh.h"

namespace ksc {

class Texture;

struct RibbonPoint {
    vec4 position;
    vec4 color;
};

class MeshRibbon : public Mesh {
public:
    struct MeshRibbonData;

    MeshRibbon();
    explicit MeshRibbon(VERTEX_FORMAT format);
    ~MeshRibbon() override;

    // The next build that happens for another reason uses them.
    void set_cross_vector(const vec4& v);
    vec4& get_cross_vector();
    void set_thickness(float thickness);
    float get_thickness() const;
    // Returns the new number of points.
    int add_point(const vec4& position, const vec4& color);
    int get_num_points() const;
    int clear_points_list();
    int clear_all();
    int build_ribbon();
    // Mitred band with the points' colours; fails below 2 points, keeping the old band.
    int build_ribbon_v2();
    // Plain band, every vertex white.
    int build_ribbon_v1();
    int build(Node* node = nullptr) override;
    int _cleanup(Renderer* renderer) override;

private:
    MeshRibbonData* _ribbon;
};

class MeshTerrain : public Mesh {
public:
    MeshTerrain();
    explicit MeshTerrain(VERTEX_FORMAT format);
    ~MeshTerrain() override;

    // Takes a copy of the height map's heights at once, so the texture need not outlive the call;
    // a map that cannot serve (null, not square, not 8-bit RGB/BGR, no pixels) gives a flat terrain.
    int set_build_params(Texture* height_map, int resolution, float height_scale, float half_size,
                         float min_height);
    // Height under grid column x and row z of an n-cell grid, times scale; 0 without heights.
    float elevation(int x, int z, float n, float scale);
    int init_terrain_buffer(Texture* texture);
    // Resolutions below 1 build one cell.
    int build(Node* node = nullptr) override;
    int _cleanup(Renderer* renderer) override;

private:
    bool _build_terrain(int resolution, float height_scale, float half_size, float min_height);

    struct MeshTerrainData;
    MeshTerrainData* _terrain;
};

} // namespace ksc
