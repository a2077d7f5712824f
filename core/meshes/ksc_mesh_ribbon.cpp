/*
 * Turns caller data into geometry: a flat band through a list of points, and a square grid raised
 * by a height map. Setters keep their values in a private data struct. Adding a point or setting
 * the terrain parameters also marks the mesh for rebuilding, while a new thickness or cross vector
 * is only stored. Each build passes its builder to build_with as a lambda. The builder announces
 * its vertex and face totals through begin, and only then fetches the geometry and fills it.
 * Normals come last, because they are worked out from the finished positions and faces.
 */
#include "meshes/ksc_mesh_ribbon.h"

#include "meshes/ksc_mesh_gen_util.h"
#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_texture.h"

#include <algorithm>
#include <vector>

namespace ksc {

using namespace mesh_gen;

// ---- MeshRibbon ----

struct MeshRibbon::MeshRibbonData {
    std::vector<RibbonPoint> points;
    // Full width of the band. The builders halve it and go that far to either side, so 2.0 puts
    // the edges 1.0 away from each point.
    float thickness = 2.0f;
    vec4 cross_vector{0.0f, 1.0f, 0.0f, 0.0f};
};

MeshRibbon::MeshRibbon() : MeshRibbon(VERTEX_FORMAT_DEFAULT) {}

MeshRibbon::MeshRibbon(VERTEX_FORMAT format) : Mesh(format), _ribbon(new MeshRibbonData) {
    set_type(NODE_TYPE_MESH_RIBBON);
    update_build_state(true);
}

MeshRibbon::~MeshRibbon() {
    delete _ribbon;
}

void MeshRibbon::set_cross_vector(const vec4& v) {
    _ribbon->cross_vector = v;
}
// Hands out the stored vector itself, so writing through the reference changes the ribbon just as
// set_cross_vector does. The reference is good only as long as this ribbon lives.
vec4& MeshRibbon::get_cross_vector() {
    return _ribbon->cross_vector;
}
void MeshRibbon::set_thickness(float thickness) {
    _ribbon->thickness = thickness;
}
float MeshRibbon::get_thickness() const {
    return _ribbon->thickness;
}

// The rebuild mark is needed because the size of the mesh follows from the number of points: one
// more point means two more vertices and two more triangles.
int MeshRibbon::add_point(const vec4& position, const vec4& color) {
    _ribbon->points.push_back(RibbonPoint{position, color});
    update_build_state(true);
    return static_cast<int>(_ribbon->points.size());
}

int MeshRibbon::get_num_points() const {
    return static_cast<int>(_ribbon->points.size());
}

// Empties the list only: the band already built stays in place and no rebuild is marked. clear_all
// frees the geometry as well.
int MeshRibbon::clear_points_list() {
    _ribbon->points.clear();
    return 1;
}

int MeshRibbon::clear_all() {
    clear_points_list();
    free_mesh_data();
    return 1;
}

int MeshRibbon::build_ribbon() {
    return build_ribbon_v2();
}

namespace {

// Unit vector across the band for one segment, square to both the segment and the cross vector. A
// segment along +x with the default cross vector (0, 1, 0) gives +z, so the band lies flat. The
// two points must differ and the segment must not run parallel to the cross vector, or the product
// is zero and there is no side to take.
vec4 band_side(const vec4& from, const vec4& to, const vec4& cross_vector) {
    vec4 d = to - from;
    // Removes whatever the w values of the two points leave behind, so that only x, y and z make
    // up the direction.
    d.w = 0.0f;
    d.normalize();
    vec4 c = cross(d, cross_vector);
    c.normalize();
    return c;
}

vec4 offset(const vec4& p, const vec4& dir, float amount) {
    return vec4(p.x + dir.x * amount, p.y + dir.y * amount, p.z + dir.z * amount, 1.0f);
}

// Starts a band: 2n vertices, 2n - 2 triangles, drawn as the list they are stored as.
bool begin_band(Mesh* mesh, size_t n) {
    // Leaves before begin is reached, so a list too short for one segment does not touch the
    // geometry. With 3 points the totals are 6 vertices and 4 triangles.
    if (n < 2) return false;
    return begin(mesh, "ribbon", 2 * uint64_t(n), 2 * uint64_t(n) - 2);
}

// The mitre at a bend from a segment widened along c1 to one widened along c2: the direction halfway
// between them, stretched so that the band keeps its width. It lies in the band whatever the cross
// vector; a band turning right back keeps the incoming side.
vec4 mitre(const vec4& c1, const vec4& c2, float h, float* length) {
    vec4 m(c1.x + c2.x, c1.y + c2.y, c1.z + c2.z, 0.0f);
    m.normalize();
    // Cosine of half the bend angle, as both vectors have unit length. At a right-angle bend it is
    // about 0.707, so a half width of 1 is stretched to about 1.414; the sharper the bend, the
    // longer the mitre.
    const float k = m.x * c1.x + m.y * c1.y + m.z * c1.z;
    if (k <= 0.0f) {
        *length = h;
        return c1;
    }
    *length = h / k;
    return m;
}

// Texture coordinates of the two edges: y runs from 0 to 1 across the band, and x stays 0 along
// its whole length.
const vec4 kEdge0(0.0f, 0.0f, 0.0f, 1.0f);
const vec4 kEdge1(0.0f, 1.0f, 0.0f, 1.0f);

} // namespace

// Writes the first segment as a full quad, then adds one pair of vertices per further point.
// Neighbouring segments share the pair at their common point, so that pair is written first as a
// straight end and moved onto the mitre once the next segment is known. The last pair has no next
// segment and stays square to its own.
int MeshRibbon::build_ribbon_v2() {
    const std::vector<RibbonPoint>& P = _ribbon->points;
    const size_t n = P.size();
    if (!begin_band(this, n)) return 0;
    GeometryCore* s = get_mesh_data();
    const vec4& X = _ribbon->cross_vector;
    const float h = _ribbon->thickness / 2.0f;
    uint32_t v = 0, f = 0;
    auto put = [&](uint32_t i, const vec4& p, const vec4& color, const vec4& uv) {
        s->set_position(i, p);
        s->set_color(i, color);
        s->set_uv0(i, uv);
    };
    const vec4 c = band_side(P[0].position, P[1].position, X);
    put(v, offset(P[0].position, c, -h), P[0].color, kEdge0);
    put(v + 1, offset(P[0].position, c, h), P[0].color, kEdge1);
    put(v + 2, offset(P[1].position, c, -h), P[1].color, kEdge0);
    put(v + 3, offset(P[1].position, c, h), P[1].color, kEdge1);
    // Even vertices lie on the -h edge and odd ones on the +h edge. Both triangles use the v + 1
    // to v + 2 diagonal in opposite directions, which makes them face the same side.
    s->set_face_indices(f++, v, v + 1, v + 2);
    s->set_face_indices(f++, v + 1, v + 3, v + 2);
    v += 4;
    for (size_t i = 2; i < n; ++i) {
        const vec4 c1 = band_side(P[i - 2].position, P[i - 1].position, X);
        const vec4 c2 = band_side(P[i - 1].position, P[i].position, X);
        float L = h;
        const vec4 m = mitre(c1, c2, h, &L);
        // Here v is the next free vertex, so v - 2 and v - 1 are the pair at the bend. Only their
        // positions change; colour and texture coordinates were already right. With 3 points, i =
        // 2 moves vertices 2 and 3, adds 4 and 5, and ends with v = 6 and f = 4, the totals given
        // to begin.
        s->set_position(v - 2, offset(P[i - 1].position, m, -L));
        s->set_position(v - 1, offset(P[i - 1].position, m, L));
        put(v, offset(P[i].position, c2, -h), P[i].color, kEdge0);
        put(v + 1, offset(P[i].position, c2, h), P[i].color, kEdge1);
        s->set_face_indices(f++, v - 2, v - 1, v);
        s->set_face_indices(f++, v - 1, v + 1, v);
        v += 2;
    }
    // The band faces along the cross vector: each vertex takes the faces around it.
    put_face_normals(this);
    return 1;
}

// Uses the same vertex and face layout as build_ribbon_v2 but without mitres: each pair is offset
// square to the segment that arrives at its point and is never moved. The band therefore narrows
// where it leaves a bend.
int MeshRibbon::build_ribbon_v1() {
    const std::vector<RibbonPoint>& P = _ribbon->points;
    const size_t n = P.size();
    if (!begin_band(this, n)) return 0;
    GeometryCore* s = get_mesh_data();
    const float h = _ribbon->thickness / 2.0f;
    uint32_t v = 0, f = 0;
    auto put = [&](uint32_t i, const vec4& p, const vec4& uv) {
        s->set_position(i, p);
        s->set_color(i, kWhite);
        s->set_uv0(i, uv);
    };
    for (size_t i = 1; i < n; ++i) {
        const vec4 c = band_side(P[i - 1].position, P[i].position, _ribbon->cross_vector);
        if (i == 1) {
            put(v, offset(P[0].position, c, -h), kEdge0);
            put(v + 1, offset(P[0].position, c, h), kEdge1);
            put(v + 2, offset(P[1].position, c, -h), kEdge0);
            put(v + 3, offset(P[1].position, c, h), kEdge1);
            s->set_face_indices(f++, v, v + 1, v + 2);
            s->set_face_indices(f++, v + 1, v + 3, v + 2);
            v += 4;
            continue;
        }
        put(v, offset(P[i].position, c, -h), kEdge0);
        put(v + 1, offset(P[i].position, c, h), kEdge1);
        s->set_face_indices(f++, v - 2, v - 1, v);
        s->set_face_indices(f++, v - 1, v + 1, v);
        v += 2;
    }
    put_face_normals(this);
    return 1;
}

int MeshRibbon::build(Node*) {
    return build_with(this, [this] { return build_ribbon() == 1; });
}

// Drops the points before the base class cleans up, so the ribbon must be given new points before
// it can be built again.
int MeshRibbon::_cleanup(Renderer* renderer) {
    clear_points_list();
    return Mesh::_cleanup(renderer);
}

// ---- MeshTerrain ----

struct MeshTerrain::MeshTerrainData {
    int resolution = 0;
    float height_scale = 0.0f;
    float half_size = 0.0f;
    int height_map_side = 0;
    float min_height = 0.0f;
    // Brightness values from 0 to 1, before height_scale is applied. An empty buffer is what marks
    // a terrain without heights.
    std::vector<float> height_buffer; // side x side values, row by row; empty without heights
};

MeshTerrain::MeshTerrain() : MeshTerrain(VERTEX_FORMAT_DEFAULT) {}

MeshTerrain::MeshTerrain(VERTEX_FORMAT format) : Mesh(format), _terrain(new MeshTerrainData) {
    set_type(NODE_TYPE_MESH_TERRAIN);
    update_build_state(true);
}

MeshTerrain::~MeshTerrain() {
    delete _terrain;
}

// Returns 1 even when the height map is refused; the terrain is then built flat.
int MeshTerrain::set_build_params(Texture* height_map, int resolution, float height_scale, float half_size,
                                  float min_height) {
    MeshTerrainData& t = *_terrain;
    t.resolution = resolution;
    t.height_scale = height_scale;
    t.half_size = half_size;
    t.min_height = min_height;
    // A refused map leaves the buffer as it was, so the heights of an earlier map have to be
    // cleared here or they would shape the new terrain.
    if (!init_terrain_buffer(height_map)) {
        t.height_buffer.clear();
        t.height_map_side = 0;
    }
    update_build_state(true);
    return 1;
}

int MeshTerrain::init_terrain_buffer(Texture* texture) {
    if (!texture || texture->get_width() != texture->get_height()) return 0;
    const PIXEL_FORMAT format = texture->get_pixel_format();
    if (format != PIXEL_FORMAT_RGB_U8 && format != PIXEL_FORMAT_BGR_U8) return 0;
    const unsigned char* pixels = texture->get_pixmap_u8_ptr();
    const unsigned int side = texture->get_width();
    if (!pixels || side == 0) return 0;
    MeshTerrainData& t = *_terrain;
    t.height_map_side = static_cast<int>(side);
    // Widened before multiplying, so that the product is not cut to 32 bits for a large side.
    t.height_buffer.assign(size_t(side) * side, 0.0f);
    for (size_t k = 0; k < t.height_buffer.size(); ++k) {
        const unsigned char* p = pixels + k * 3;
        // Reads three bytes per pixel with no padding between rows. The weights add up to 1, so
        // white gives 1.0 and a grey of 128 gives about 0.5.
        t.height_buffer[k] = p[0] / 255.0f * 0.3f + p[1] / 255.0f * 0.59f + p[2] / 255.0f * 0.11f;
    }
    return 1;
}

// Takes the nearest sample at or below the grid position, without blending between samples. With a
// 5 x 5 map and n = 8, column 3 lands on 4 * 3/8 = 1.5 and reads sample 1, while column 8 reads
// sample 4, the last. The early return also keeps n = 0 out of the divisions.
float MeshTerrain::elevation(int x, int z, float n, float scale) {
    const MeshTerrainData& t = *_terrain;
    if (t.height_buffer.empty() || n <= 0.0f || x < 0 || z < 0) return 0.0f;
    const float last = static_cast<float>(t.height_map_side - 1);
    const unsigned int side = static_cast<unsigned int>(t.height_map_side);
    // The limit to side - 1 holds columns beyond n inside the buffer.
    const unsigned int ix = std::min(static_cast<unsigned int>(last * (static_cast<float>(x) / n)), side - 1);
    const unsigned int iz = std::min(static_cast<unsigned int>(last * (static_cast<float>(z) / n)), side - 1);
    return t.height_buffer[ix + iz * side] * scale;
}

int MeshTerrain::build(Node*) {
    const MeshTerrainData& t = *_terrain;
    return build_with(
        this, [&] { return _build_terrain(t.resolution, t.height_scale, t.half_size, t.min_height); });
}

// Lays (N + 1) x (N + 1) vertices centred on the origin, columns along x and rows along z.
// Resolution 4 with half_size 10 gives a step of 5, x and z from -10 to 10, 25 vertices and 32
// faces.
bool MeshTerrain::_build_terrain(int resolution, float height_scale, float half_size, float min_height) {
    const uint32_t N = static_cast<uint32_t>(std::max(resolution, 1));
    const float step = 2.0f * half_size / static_cast<float>(N);
    const uint64_t num_faces = 2 * uint64_t(N) * N;
    // The totals are computed in 64 bits so that begin sees their true size; the vertex numbers
    // and edge counts below are only 32 bits wide.
    if (!begin(this, "terrain", (uint64_t(N) + 1) * (uint64_t(N) + 1), num_faces)) return false;
    GeometryCore* s = get_mesh_data();
    const float fn = static_cast<float>(N);
    for (uint32_t i = 0; i <= N; ++i)
        for (uint32_t j = 0; j <= N; ++j) {
            const float e = elevation(static_cast<int>(j), static_cast<int>(i), fn, height_scale);
            // min_height is a floor in final units, applied after scaling. It holds for a terrain
            // without heights too: a floor of 3 puts the whole flat grid at y = 3.
            const float y = e > min_height ? e : min_height;
            const uint32_t v = i * (N + 1) + j;
            s->set_position(v, vec3(static_cast<float>(j) * step - half_size, y,
                                    static_cast<float>(i) * step - half_size));
            s->set_uv0(v, vec4(static_cast<float>(j) / fn, static_cast<float>(i) / fn, 1.0f, 1.0f));
            s->set_color(v, kWhite);
        }
    // Half the faces is the number of cells, and each cell takes eight indices: four sides with
    // two ends each.
    s->alloc_quad_edge_data(static_cast<uint32_t>(num_faces) / 2 * 8);
    uint32_t f = 0, e = 0;
    for_each_cell(N, N, [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // The two triangles share the diagonal a-d, while the edges follow the outline a, c, d, b
        // and leave the diagonal out.
        s->set_face_indices(f++, a, d, b);
        s->set_face_indices(f++, a, c, d);
        put_quad_edges(s, &e, a, c, d, b);
    });
    // Each vertex faces as the cells around it lean.
    put_face_normals(this);
    return true;
}

// Gives the height memory back as well as emptying it. The other parameters stay, so a build after
// this is flat until set_build_params supplies a map again.
int MeshTerrain::_cleanup(Renderer* renderer) {
    _terrain->height_buffer.clear();
    _terrain->height_buffer.shrink_to_fit();
    return Mesh::_cleanup(renderer);
}

} // namespace ksc
