/*
 * Builds line shapes on top of the polyline store. Box, bone, circle and pyramid keep their
 * parameters in fields: a parameter setter stores them and raises a rebuild flag, and the next
 * build frees the vertices, allocates the new count, writes positions and then colours. Their
 * update methods skip that cycle and rewrite the vertices in place, so they suit changes that keep
 * the vertex count. Line and curve have no flag and write their vertices at once.
 */
#include "objects/ksc_polyline_shapes.h"

#include "base/ksc_log.h"

#include <cmath>
#include <new>

namespace ksc {

namespace {

// The shapes' degree factor: a little short of pi / 180, and kept so that rings close where they
// always did.
const float kDegToRad = 0.01745328f;

const vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A square of half side s at height y as four segments, then a segment from each corner to the apex
// (0, apex_y, 0): 16 vertices from `first`.
void write_square_tip(Polyline* shape, unsigned int first, float s, float y, float apex_y) {
    // The corners go round the square in order, so corner k and corner (k + 1) % 4 share a side,
    // and k = 3 closes back to corner 0. The apex lands on the odd vertices first + 9, 11, 13 and
    // 15, which update_bone_length relies on.
    const vec3 corners[4] = {vec3(-s, y, s), vec3(-s, y, -s), vec3(s, y, -s), vec3(s, y, s)};
    const vec3 apex(0.0f, apex_y, 0.0f);
    for (unsigned int k = 0; k < 4; ++k) {
        shape->set_vertex_position(first + 2 * k, corners[k]);
        shape->set_vertex_position(first + 2 * k + 1, corners[(k + 1) % 4]);
        shape->set_vertex_position(first + 8 + 2 * k, corners[k]);
        shape->set_vertex_position(first + 8 + 2 * k + 1, apex);
    }
}

// The build pass of a shape: regenerate once after its parameters changed.
int build_when_asked(Polyline* shape, bool* rebuild) {
    if (*rebuild) {
        *rebuild = false;
        // The call is virtual and reaches the shape's own _build, which regenerates without
        // looking at the flag.
        shape->_build();
    }
    return 1;
}

float ring_step(unsigned int n) {
    // Twelve segments give 30 degrees, about 0.5236 radians. n must not be 0 where the step is
    // used; the builds raise it to at least 3 first.
    return (360.0f / static_cast<float>(n)) * kDegToRad;
}

// Vertex i and i + 1 of a ring of radius r: (r cos a, r sin a) for the two in-plane axes.
void ring_point(float r, float a, float* u, float* v) {
    *u = r * cosf(a);
    *v = r * sinf(a);
}

} // namespace

// ---- Line ----

Line::Line() : Line(vec3(-1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f)) {}

Line::Line(const vec3& start, const vec3& end) : start_position(start), end_position(end) {
    set_type(NODE_TYPE_LINE);
    initialize(2, LINE_RENDER_MODE_LINES);
    set_vertex_position(0, start);
    set_vertex_position(1, end);
    set_vertex_color(0, kWhite);
    set_vertex_color(1, kWhite);
}

Line::~Line() = default;

int Line::set_start_position(const vec3& p) {
    start_position = p;
    // Vertex 0 goes to the full start position, dropping any earlier set_start_factor; vertex 1 is
    // not worked out again.
    return set_vertex_position(0, p);
}
int Line::set_start_position(float x, float y, float z) {
    return set_start_position(vec3(x, y, z));
}
int Line::set_end_position(const vec3& p) {
    end_position = p;
    return set_vertex_position(1, p);
}
int Line::set_end_position(float x, float y, float z) {
    return set_end_position(vec3(x, y, z));
}
void Line::set_start_color(const vec4& c) {
    set_vertex_color(0, c);
}
void Line::set_start_color(float r, float g, float b, float a) {
    set_vertex_color(0, vec4(r, g, b, a));
}
void Line::set_end_color(const vec4& c) {
    set_vertex_color(1, c);
}
void Line::set_end_color(float r, float g, float b, float a) {
    set_vertex_color(1, vec4(r, g, b, a));
}

void Line::set_start_factor(float f) {
    const vec3& s = start_position;
    const vec3& e = end_position;
    // Moves the drawn start the fraction f of the way to the end. The stored positions stay as
    // they were, so calls do not add up and 0 restores the full line. From x = -1 to x = 1, a
    // factor of 0.25 puts the vertex at -0.5. f is not clamped.
    set_vertex_position(0, s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f);
}

void Line::set_end_factor(float f) {
    const vec3& s = start_position;
    const vec3& e = end_position;
    // The same from the other end: 0.25 on the line from -1 to 1 gives 0.5, and a factor of 0.5 at
    // both ends makes them meet in the middle.
    set_vertex_position(1, e.x - (e.x - s.x) * f, e.y - (e.y - s.y) * f, e.z - (e.z - s.z) * f);
}

// ---- Box ----

namespace {

// Corner signs of the twelve edges, two corners per edge: bottom face, vertical edges, top face.
const signed char kBoxCorners[24][3] = {
    {-1, -1, 1}, {-1, -1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {1, -1, 1}, {-1, -1, 1},
    {-1, -1, 1}, {-1, 1, 1},   {-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {1, -1, 1}, {1, 1, 1},
    {-1, 1, 1},  {-1, 1, -1},  {-1, 1, -1},  {1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {1, 1, 1},  {-1, 1, 1},
};

} // namespace

Box::Box() {
    set_type(NODE_TYPE_BOX);
}

Box::~Box() = default;

int Box::build(Node*) {
    // _build tests and clears the flag itself. Going through build_when_asked would clear it
    // first, and _build would then return without building.
    return _build();
}

int Box::_build() {
    if (!rebuild) return 1;
    rebuild = false;
    free_polyline_data();
    // Twelve edges of two vertices each. Positions and colours can be written only after this,
    // since they go into the new arrays.
    initialize(24, LINE_RENDER_MODE_LINES);
    _update_geometry();
    set_vertices_color(color, nullptr);
    return 1;
}

void Box::set_build_params(float w, float h, float d, float r, float g, float b, float a) {
    width = w;
    height = h;
    depth = d;
    color = vec4(r, g, b, a);
    rebuild = true;
}

void Box::update_size(float w, float h, float d) {
    width = w;
    height = h;
    depth = d;
    // The box is centred on the origin again, even if update_size_from_bv had placed it elsewhere.
    _update_geometry();
}

void Box::update_size_from_bv(const BoundingVolume& bv) {
    const vec4& size = bv.get_absolute_aabb_size();
    width = size.x;
    height = size.y;
    depth = size.z;
    // The centre goes into the vertices and is not stored, so a later rebuild or update_size
    // returns to the origin. A size of (2, 4, 6) about (10, 0, 0) puts vertex 0 at (9, -2, 3).
    _update_geometry_v2(bv.get_absolute_center());
}

void Box::update_color(float r, float g, float b, float a) {
    // Kept as well as applied, because a rebuild colours its new vertices from this field.
    color = vec4(r, g, b, a);
    set_vertices_color(r, g, b, a, nullptr);
}

void Box::_update_geometry() {
    _update_geometry_v2(vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

void Box::_update_geometry_v2(const vec4& c) {
    const float hw = width / 2.0f, hh = height / 2.0f, hd = depth / 2.0f;
    for (unsigned int i = 0; i < 24; ++i)
        set_vertex_position(i, c.x + kBoxCorners[i][0] * hw, c.y + kBoxCorners[i][1] * hh,
                            c.z + kBoxCorners[i][2] * hd);
}

// ---- Bone ----

Bone::Bone() {
    set_type(NODE_TYPE_BONE);
}

Bone::~Bone() = default;

int Bone::build(Node*) {
    return build_when_asked(this, &rebuild);
}

int Bone::_build() {
    // Written back to the field, not just to a local, because update_bone_length works out its
    // vertex offsets from it.
    if (num_segments < 3) num_segments = 3;
    const unsigned int n = num_segments;
    // Three rings of n segments take 2n vertices each and the tip takes 16: with 12 segments that
    // is 72, or 88 with a tip.
    const unsigned int count = 6 * n + (length != 0.0f ? 16 : 0);
    free_polyline_data();
    initialize(count, LINE_RENDER_MODE_LINES);

    const float r = radius, step = ring_step(n);
    for (unsigned int i = 0; i < n; ++i) {
        float u0, v0, u1, v1;
        ring_point(r, float(i) * step, &u0, &v0);
        ring_point(r, float(i + 1) * step, &u1, &v1);
        // The rings lie in the XZ, YZ and XY planes, stored one after another from vertices 0, 2n
        // and 4n.
        set_vertex_position(2 * i, u0, 0.0f, v0);
        set_vertex_position(2 * i + 1, u1, 0.0f, v1);
        set_vertex_position(2 * n + 2 * i, 0.0f, u0, v0);
        set_vertex_position(2 * n + 2 * i + 1, 0.0f, u1, v1);
        set_vertex_position(4 * n + 2 * i, u0, v0, 0.0f);
        set_vertex_position(4 * n + 2 * i + 1, u1, v1, 0.0f);
    }
    // The tip's square sits at the height of the ring tops, slightly narrower than the rings.
    // Radius 1 and length 4 give a half side of 0.75 at y = 1 and the apex at y = 5.
    if (length > 0.0f) write_square_tip(this, 6 * n, 0.75f * r, r, r + length);
    set_vertices_color(color, nullptr);
    return 1;
}

void Bone::set_build_params(float r, unsigned int n, float l, float cr, float cg, float cb, float ca) {
    radius = r;
    num_segments = n;
    length = l;
    color = vec4(cr, cg, cb, ca);
    rebuild = true;
}

void Bone::update_color(float r, float g, float b, float a) {
    color = vec4(r, g, b, a);
    set_vertices_color(r, g, b, a, nullptr);
}

int Bone::update_bone_length(float l) {
    // A bone built with length 0 has no tip vertices to move.
    if (length == 0.0f) return 0;
    length = l;
    const unsigned int n = num_segments;
    for (unsigned int k = 0; k < 4; ++k)
        set_vertex_position(6 * n + 9 + 2 * k, 0.0f, radius + length, 0.0f);
    return 1;
}

// ---- Circle ----

Circle::Circle() {
    set_type(NODE_TYPE_CIRCLE);
}

Circle::~Circle() = default;

int Circle::build(Node*) {
    return build_when_asked(this, &rebuild);
}

int Circle::_build() {
    if (num_segments < 3) num_segments = 3;
    free_polyline_data();
    // A loop joins the last vertex to the first, so n segments need just n vertices.
    initialize(num_segments, LINE_RENDER_MODE_LINE_LOOP);
    _update_radius();
    set_vertices_color(color, nullptr);
    return 1;
}

void Circle::_update_radius() {
    // Before the first build there are no vertices, and the loop is skipped; the build picks the
    // radius up later.
    const unsigned int n = get_num_vertices(nullptr) > 0 ? num_segments : 0;
    const float step = ring_step(num_segments);
    for (unsigned int i = 0; i < n; ++i) {
        float u, v;
        ring_point(radius, float(i) * step, &u, &v);
        // The ring lies in XZ for plane 0, XY for 1 and YZ for 2; another value collapses it to
        // the origin.
        switch (plane) {
        case 0:
            set_vertex_position(i, u, 0.0f, v);
            break;
        case 1:
            set_vertex_position(i, u, v, 0.0f);
            break;
        case 2:
            set_vertex_position(i, 0.0f, u, v);
            break;
        default:
            set_vertex_position(i, 0.0f, 0.0f, 0.0f);
            break;
        }
    }
}

void Circle::set_params(int p, float r, unsigned int n, float cr, float cg, float cb, float ca) {
    plane = p;
    radius = r;
    num_segments = n;
    color = vec4(cr, cg, cb, ca);
    rebuild = true;
}

void Circle::update_radius(float r) {
    radius = r;
    _update_radius();
}

void Circle::update_color(float r, float g, float b, float a) {
    color = vec4(r, g, b, a);
    set_vertices_color(r, g, b, a, nullptr);
}

// ---- Curve ----

Curve::Curve() {
    set_type(NODE_TYPE_CURVE);
}

Curve::~Curve() {
    free();
}

int Curve::_cleanup(Renderer* renderer) {
    free();
    return Polyline::_cleanup(renderer);
}

int Curve::alloc(unsigned int n) {
    free();
    num_points = n;
    values = new (std::nothrow) vec4[n ? n : 1];
    // Accessors test this pointer as well as the index, so after a failed allocation they fall
    // back to 0, null or a default value.
    if (!values) {
        LogMgr::get()->tracef_error("std::bad_alloc exception caught - what: %s", "std::bad_alloc");
        return 0;
    }
    return initialize(n, LINE_RENDER_MODE_LINE_STRIP);
}

int Curve::free() {
    delete[] values;
    values = nullptr;
    num_points = 0;
    return 1;
}

int Curve::set_value(unsigned int i, const vec4& v) {
    if (!values || i >= num_points) return 0;
    // The value is kept here and in the vertex store. Writing through get_value_vec4_ptr changes
    // this copy alone, so the drawn point moves only through set_value.
    values[i] = v;
    return set_vertex_position(i, v);
}
int Curve::set_value(unsigned int i, const vec3& v) {
    return set_value(i, vec4(v.x, v.y, v.z, 1.0f));
}
int Curve::set_value(unsigned int i, float x, float y, float z, float w) {
    return set_value(i, vec4(x, y, z, w));
}
int Curve::set_value(unsigned int i, float* xyzw) {
    if (!xyzw) return 0;
    return set_value(i, vec4(xyzw[0], xyzw[1], xyzw[2], xyzw[3]));
}

unsigned int Curve::get_num_points() const {
    return num_points;
}

vec4* Curve::get_value_vec4_ptr(unsigned int i) {
    return values && i < num_points ? values + i : nullptr;
}
float* Curve::get_value_xyzw_ptr(unsigned int i) {
    vec4* v = get_value_vec4_ptr(i);
    return v ? &v->x : nullptr;
}
vec4 Curve::get_value_vec4(unsigned int i) const {
    return values && i < num_points ? values[i] : vec4(0.0f, 0.0f, 0.0f, 1.0f);
}
vec3 Curve::get_value_vec3(unsigned int i) const {
    return values && i < num_points ? values[i].get_vec3() : vec3(0.0f, 0.0f, 0.0f);
}

// ---- Pyramid ----

Pyramid::Pyramid() {
    set_type(NODE_TYPE_PYRAMID);
}

Pyramid::~Pyramid() = default;

int Pyramid::build(Node*) {
    return build_when_asked(this, &rebuild);
}

int Pyramid::_build() {
    free_polyline_data();
    // The 16 vertices are laid out as pairs, yet a loop through them still follows only pyramid
    // edges: repeated corners give zero-length steps, and the runs from the apex back to a corner
    // retrace sides.
    initialize(16, LINE_RENDER_MODE_LINE_LOOP);
    _update_positions();
    set_vertices_color(color, nullptr);
    return 1;
}

void Pyramid::_update_positions() {
    // A base of 2, length 3 and base height 1 give corners at plus and minus 1 at y = 1 and the
    // apex at y = 4.
    write_square_tip(this, 0, base_size / 2.0f, base_height, base_height + length);
}

void Pyramid::set_params(float b, float l, float r, float g, float bl, float a) {
    set_params_v2(b, l, 0.0f, r, g, bl, a);
}

void Pyramid::set_params_v2(float b, float l, float h, float r, float g, float bl, float a) {
    base_size = b;
    length = l;
    base_height = h;
    color = vec4(r, g, bl, a);
    rebuild = true;
}

void Pyramid::update_length(float l) {
    length = l;
    // All 16 positions are rewritten in place; the allocation and the colours stay.
    _update_positions();
}

} // namespace ksc
