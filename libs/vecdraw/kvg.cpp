// Path building, flattening, fill and stroke geometry and the drawing state of kvg.
#include "kvg_internal.h"

#include <cmath>
#include <new>

namespace kvg {
namespace {

const float kPi = 3.14159265358979f;
// Curves are flattened until no control point lies further than this from the chord, in pixels.
const float kTolerance = 0.25f;
// A point this close to the previous one in the same sub-path adds nothing.
const float kSamePoint = 0.01f;

} // namespace

// Each vertex takes four consecutive floats, which vertex_count() relies on. The shapes built here
// put 0 in u and the coverage in v, 1 for solid and 0 for fully faded.
void push_vertex(Context* ctx, float x, float y, float u, float v) {
    ctx->verts.push_back(x);
    ctx->verts.push_back(y);
    ctx->verts.push_back(u);
    ctx->verts.push_back(v);
}

// Gives the index the next pushed vertex will have, so callers read it before pushing to mark the
// start of a Range and again afterwards to get its length.
size_t vertex_count(const Context* ctx) {
    return ctx->verts.size() / 4;
}

namespace {

// Sets just the two paints, opaque white for fills and opaque black for strokes; the other fields
// keep what State gives them.
State default_state() {
    State s;
    s.fill = solid_paint(rgbaf(1, 1, 1, 1));
    s.stroke = solid_paint(rgbaf(0, 0, 0, 1));
    return s;
}

} // namespace

// The stack is never empty: create() and begin_frame() put one state in it and restore() keeps the
// last. The reference points into a vector, so it must not be held across save(), which may move
// the states.
State& state(Context* ctx) {
    return ctx->states.back();
}

// The six floats are two columns of a 2x2 matrix followed by the translation: x' = m0*x + m2*y +
// m4 and y' = m1*x + m3*y + m5.
Pt apply(const float* m, float x, float y) {
    return Pt{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

namespace {

// Replaces cur with cur * t, so t acts on a point first and cur after it. Translating by (10, 0)
// and then scaling by 2 sends (1, 0) to (12, 0), not to (22, 0).
void multiply(float* cur, const float* t) {
    const float r[6] = {cur[0] * t[0] + cur[2] * t[1],          cur[1] * t[0] + cur[3] * t[1],
                        cur[0] * t[2] + cur[2] * t[3],          cur[1] * t[2] + cur[3] * t[3],
                        cur[0] * t[4] + cur[2] * t[5] + cur[4], cur[1] * t[4] + cur[3] * t[5] + cur[5]};
    // The product is built in r first because every entry of cur is still needed while the others
    // are computed.
    for (int i = 0; i < 6; ++i)
        cur[i] = r[i];
}

// A count taken from a float, kept in [lo, hi]; NaN gives lo.
int bounded_count(float v, int lo, int hi) {
    if (!(v > static_cast<float>(lo))) return lo;
    // The upper bound is tested before the cast, since converting a float beyond the range of int
    // is undefined.
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int>(std::ceil(v));
}

// False as soon as one coordinate is NaN or infinite.
bool finite(Pt p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A point that is not a number (a transform grown past the float range) adds nothing.
void add_point(Context* ctx, Pt p) {
    if (!finite(p)) return;
    if (ctx->paths.empty()) ctx->paths.push_back(SubPath());
    std::vector<Pt>& pts = ctx->paths.back().pts;
    // Both axes must be close for the point to be dropped, and the comparison is with the last
    // point kept, so a run of tiny steps still adds a point once it has moved far enough.
    if (!pts.empty() && std::fabs(pts.back().x - p.x) < kSamePoint &&
        std::fabs(pts.back().y - p.y) < kSamePoint)
        return;
    pts.push_back(p);
}

// Distance from p to the endless line through a and b, as a cross product over the length: for p
// (3, 4) and a line from (0, 0) to (10, 0) it is 40 / 10 = 4.
float line_distance(Pt p, Pt a, Pt b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // When a and b coincide, as for a curve that ends where it began, there is no line to measure
    // against and the distance to a is used instead of dividing by zero.
    if (len < 1e-6f) return std::sqrt((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / len;
}

// Whether the curve, which lies within the box of its control points, is wholly out of the frame by
// more than the frame's own size: there its chord serves as well, since whatever is drawn along the
// one or the other is out of sight, so a curve's cut follows what the frame shows, not its size.
bool out_of_sight(const Context* ctx, Pt p0, Pt p1, Pt p2, Pt p3) {
    const float margin = std::fmax(ctx->view_w, ctx->view_h);
    // Written as a negated test so that a NaN margin also ends here, and the curve is then judged
    // by flatness alone.
    if (!(margin >= 0)) return false;
    const float minx = std::fmin(std::fmin(p0.x, p1.x), std::fmin(p2.x, p3.x));
    const float maxx = std::fmax(std::fmax(p0.x, p1.x), std::fmax(p2.x, p3.x));
    const float miny = std::fmin(std::fmin(p0.y, p1.y), std::fmin(p2.y, p3.y));
    const float maxy = std::fmax(std::fmax(p0.y, p1.y), std::fmax(p2.y, p3.y));
    // For a frame of 800 by 600 the margin is 800, so a curve counts as out of sight when its box
    // starts beyond x = 1600 or y = 1400, or ends before -800 on either axis.
    return minx > ctx->view_w + margin || maxx < -margin || miny > ctx->view_h + margin || maxy < -margin;
}

// Adds the points of a cubic curve after p0, which the caller must already have put in the path. A
// piece that is flat enough contributes its end point; any other is halved and each half handled
// the same way.
void flatten(Context* ctx, Pt p0, Pt p1, Pt p2, Pt p3, int depth) {
    const bool flat = (line_distance(p1, p0, p3) <= kTolerance && line_distance(p2, p0, p3) <= kTolerance) ||
                      out_of_sight(ctx, p0, p1, p2, p3);
    // A curve through points that are not numbers has no chord to split against.
    if (flat || depth >= 10 || !finite(p1) || !finite(p2) || !finite(p3)) {
        add_point(ctx, p3);
        return;
    }
    // Repeated midpoints split the curve at its middle: p0, a, ab, m control the first half and m,
    // bc, c, p3 the second, and both together trace the same curve.
    const Pt a{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, b{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    const Pt c{(p2.x + p3.x) / 2, (p2.y + p3.y) / 2};
    const Pt ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
    const Pt m{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2};
    // The first half must go before the second, because points are appended in the order in which
    // the outline runs.
    flatten(ctx, p0, a, ab, m, depth + 1);
    flatten(ctx, m, bc, c, p3, depth + 1);
}

// Sums the cross products of neighbouring points, wrapping from the last to the first. The sign
// tells which way the outline runs: (0,0), (1,0), (1,1), (0,1) gives +1 and the reverse order
// gives -1.
float signed_area(const std::vector<Pt>& p) {
    float area = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}

// Compares the turn at each corner and fails at the first one that goes against an earlier turn.
bool convex(const std::vector<Pt>& p) {
    int sign = 0;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const Pt& a = p[i];
        const Pt& b = p[(i + 1) % n];
        const Pt& c = p[(i + 2) % n];
        const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const int s = cross > 1e-6f ? 1 : (cross < -1e-6f ? -1 : 0);
        // Nearly straight corners have no direction of turn and are passed over, so extra points
        // along an edge do not change the answer.
        if (s == 0) continue;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// Declared ahead of its definition because push_fringe() needs it.
Pt direction(Pt a, Pt b);

// A vertex of a shape: full coverage.
void push(Context* ctx, Pt p) {
    push_vertex(ctx, p.x, p.y, 0, 1);
}

// A one-pixel band outside the polygon's edges, from full coverage at the edge to none, so that
// edges blend into what is behind them. The polygon runs so that (dy, -dx) of each edge points out.
void push_fringe(Context* ctx, const std::vector<Pt>& p) {
    const size_t n = p.size();
    std::vector<Pt> out(n);
    for (size_t i = 0; i < n; ++i) {
        // The outer point of a corner lies along the mean of the outward normals of the two edges
        // meeting there, so neighbouring bands share it and leave no gap.
        const Pt d0 = direction(p[(i + n - 1) % n], p[i]), d1 = direction(p[i], p[(i + 1) % n]);
        const Pt n0{d0.y, -d0.x}, n1{d1.y, -d1.x};
        Pt m{n0.x + n1.x, n0.y + n1.y};
        const float len = std::sqrt(m.x * m.x + m.y * m.y);
        // The two normals cancel when the outline doubles back on itself; the mean then has no
        // direction and the normal of the outgoing edge stands in.
        m = len > 1e-6f ? Pt{m.x / len, m.y / len} : n1;
        const float cos_half = m.x * n1.x + m.y * n1.y;
        // Going 1 / cos_half along the mean keeps the band one pixel wide measured across the
        // edges: at a right angle cos_half is 0.707 and the reach 1.41. Sharper corners stop at 2,
        // or the point would shoot far out.
        const float reach = cos_half > 0.5f ? 1.0f / cos_half : 2.0f;
        out[i] = Pt{p[i].x + m.x * reach, p[i].y + m.y * reach};
    }
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        // Two triangles per edge. The inner corners carry coverage 1 and the outer ones 0, and
        // interpolation between them makes the fade.
        push_vertex(ctx, p[i].x, p[i].y, 0, 1);
        push_vertex(ctx, p[j].x, p[j].y, 0, 1);
        push_vertex(ctx, out[i].x, out[i].y, 0, 0);
        push_vertex(ctx, p[j].x, p[j].y, 0, 1);
        push_vertex(ctx, out[j].x, out[j].y, 0, 0);
        push_vertex(ctx, out[i].x, out[i].y, 0, 0);
    }
}

void push_tri(Context* ctx, Pt a, Pt b, Pt c) {
    push(ctx, a);
    push(ctx, b);
    push(ctx, c);
}

Pt along(Pt p, Pt dir, float len) {
    return Pt{p.x + dir.x * len, p.y + dir.y * len};
}

// A fan of triangles around c between the directions at angles a0 and a0 + sweep, radius r.
void push_fan(Context* ctx, Pt c, float a0, float sweep, float r) {
    // The step is the angle at which a chord strays kTolerance from the circle. With r = 1 that is
    // 2 * acos(0.75), about 1.45 radians, so half a turn takes 3 triangles. Taking at least
    // kTolerance for the radius keeps acos within its domain when r is tiny or zero.
    const float step = 2.0f * std::acos(std::fmax(-1.0f, 1.0f - kTolerance / std::fmax(r, kTolerance)));
    const int n = bounded_count(std::fabs(sweep) / std::fmax(step, 1e-3f), 1, 64);
    Pt prev{c.x + std::cos(a0) * r, c.y + std::sin(a0) * r};
    for (int i = 1; i <= n; ++i) {
        // Each angle is computed from a0 rather than by adding steps, so rounding does not build
        // up and the last one lands on a0 + sweep. A negative sweep runs the fan the other way.
        const float a = a0 + sweep * static_cast<float>(i) / static_cast<float>(n);
        const Pt next{c.x + std::cos(a) * r, c.y + std::sin(a) * r};
        push_tri(ctx, c, prev, next);
        prev = next;
    }
}

// Unit vector from a to b. Points that coincide give (1, 0), so callers never divide by zero or
// pass on NaN.
Pt direction(Pt a, Pt b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    return len > 1e-6f ? Pt{dx / len, dy / len} : Pt{1, 0};
}

void push_join(Context* ctx, Pt v, Pt d0, Pt d1, float hw, const State& s) {
    const float cross = d0.x * d1.y - d0.y * d1.x;
    const float dot = d0.x * d1.x + d0.y * d1.y;
    // A line going straight on leaves no gap to fill. The dot product is needed too, because a
    // line turning straight back also has a cross product near zero.
    if (std::fabs(cross) < 1e-6f && dot > 0) return;
    // The wedge goes on the outside of the turn, since the segments already overlap on the inside.
    // Turning from (1, 0) to (0, 1) gives a positive cross, and the normals become (0, -1) and (1,
    // 0).
    const float side = cross > 0 ? -1.0f : 1.0f;
    const Pt n0{-d0.y * side, d0.x * side}, n1{-d1.y * side, d1.x * side};
    const Pt o0 = along(v, n0, hw), o1 = along(v, n1, hw);
    if (s.join == ROUND) {
        const float a0 = std::atan2(n0.y, n0.x);
        float sweep = std::atan2(n1.y, n1.x) - a0;
        // The difference of two atan2 results can be the long way round; bringing it within half a
        // turn keeps the fan in the gap. From 170 to -170 degrees it is -340, which becomes 20.
        while (sweep > kPi)
            sweep -= 2 * kPi;
        while (sweep < -kPi)
            sweep += 2 * kPi;
        push_fan(ctx, v, a0, sweep, hw);
        return;
    }
    if (s.join == MITER) {
        Pt m{n0.x + n1.x, n0.y + n1.y};
        const float ml = std::sqrt(m.x * m.x + m.y * m.y);
        if (ml > 1e-6f) {
            m = Pt{m.x / ml, m.y / ml};
            const float cos_half = m.x * n0.x + m.y * n0.y;
            // The tip lies hw / cos_half from the vertex, so 1 / cos_half is the miter's length
            // relative to the half width, about 1.41 at a right angle. Beyond the limit, or when
            // the normals cancel, the flat join below is used.
            if (cos_half > 1e-6f && 1.0f / cos_half <= s.miter_limit) {
                const Pt tip = along(v, m, hw / cos_half);
                push_tri(ctx, v, o0, tip);
                push_tri(ctx, v, tip, o1);
                return;
            }
        }
    }
    // A plain triangle across the gap serves any join that is neither ROUND nor an accepted MITER.
    push_tri(ctx, v, o0, o1);
}

// The cap at end point p of a line leaving it in direction d (pointing away from the line).
void push_cap(Context* ctx, Pt p, Pt d, float hw, int cap) {
    const Pt n{-d.y, d.x};
    // A cap that is neither SQUARE nor ROUND adds nothing, and the line ends flush at p.
    if (cap == SQUARE) {
        const Pt a = along(p, n, hw), b = along(p, n, -hw);
        const Pt c = along(a, d, hw), e = along(b, d, hw);
        push_tri(ctx, a, b, c);
        push_tri(ctx, b, e, c);
    } else if (cap == ROUND) {
        // The sweep is negative so that the half circle runs from n through d to the other side; a
        // positive one would bend back over the line.
        push_fan(ctx, p, std::atan2(n.y, n.x), -kPi, hw);
    }
}

// A rectangle reaching hw to each side of the line from a to b, with ends cut square at both
// points.
void push_segment(Context* ctx, Pt a, Pt b, float hw) {
    const Pt d = direction(a, b);
    const Pt n{-d.y * hw, d.x * hw};
    const Pt a0{a.x + n.x, a.y + n.y}, a1{a.x - n.x, a.y - n.y};
    const Pt b0{b.x + n.x, b.y + n.y}, b1{b.x - n.x, b.y - n.y};
    push_tri(ctx, a0, a1, b0);
    push_tri(ctx, a1, b1, b0);
}

// The points a stroke runs through: closing repeats dropped; closed is cleared for two points.
std::vector<Pt> stroke_points(const SubPath& path, bool* closed_out) {
    std::vector<Pt> p = path.pts;
    bool closed = path.closed;
    // A closed outline often ends on its first point again. Left in, the repeat would make a
    // zero-length closing segment whose direction means nothing to the joins.
    if (closed && p.size() > 2 && std::fabs(p.front().x - p.back().x) < kSamePoint &&
        std::fabs(p.front().y - p.back().y) < kSamePoint)
        p.pop_back();
    // Closing two points would run back along the same line, so they are stroked as an open line
    // with caps. This comes after the repeat is dropped, which can itself leave two points.
    if (p.size() == 2) closed = false;
    *closed_out = closed;
    return p;
}

// The fading bands along both sides of each segment of an anti-aliased stroke: full coverage at
// `inner` from the line, none one pixel further out.
void push_stroke_fringe(Context* ctx, const SubPath& path, float inner) {
    bool closed = false;
    const std::vector<Pt> p = stroke_points(path, &closed);
    if (p.size() < 2) return;
    const size_t n = p.size();
    // A closed path has one more segment, from the last point back to the first.
    const size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const Pt a = p[i], b = p[(i + 1) % n];
        const Pt d = direction(a, b);
        for (float side : {1.0f, -1.0f}) {
            const Pt nrm{-d.y * side, d.x * side};
            const Pt a0 = along(a, nrm, inner), b0 = along(b, nrm, inner);
            const Pt a1 = along(a, nrm, inner + 1), b1 = along(b, nrm, inner + 1);
            push_vertex(ctx, a0.x, a0.y, 0, 1);
            push_vertex(ctx, b0.x, b0.y, 0, 1);
            push_vertex(ctx, a1.x, a1.y, 0, 0);
            push_vertex(ctx, b0.x, b0.y, 0, 1);
            push_vertex(ctx, b1.x, b1.y, 0, 0);
            push_vertex(ctx, a1.x, a1.y, 0, 0);
        }
    }
}

// Segments at half width `core`, joins and caps at `hw`.
void stroke_path(Context* ctx, const SubPath& path, float core, float hw, const State& s) {
    bool closed = false;
    const std::vector<Pt> p = stroke_points(path, &closed);
    if (p.size() < 2) return;
    const size_t n = p.size();
    const size_t segs = closed ? n : n - 1;
    // An anti-aliased line one pixel wide has a core of 0; its segments then consist of the fading
    // bands alone.
    if (core > 0)
        for (size_t i = 0; i < segs; ++i)
            push_segment(ctx, p[i], p[(i + 1) % n], core);
    // An open path has joins at its inner points, 1 to n - 2, while a closed one also has them at
    // both ends.
    for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i) {
        const Pt& prev = p[(i + n - 1) % n];
        push_join(ctx, p[i], direction(prev, p[i]), direction(p[i], p[(i + 1) % n]), hw, s);
    }
    if (!closed) {
        // Directions are taken towards each end from its neighbour, because push_cap() expects one
        // that points away from the line.
        push_cap(ctx, p[0], direction(p[1], p[0]), hw, s.cap);
        push_cap(ctx, p[n - 1], direction(p[n - 2], p[n - 1]), hw, s.cap);
    }
}

} // namespace

// The square root of the area scale, a single factor for a transform that may stretch its axes
// differently: scaling by 2 and 8 gives 4. Mirroring does not make it negative.
float transform_scale(const float* m) {
    return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2]));
}

// Works on its own copy, so the paint kept in the state is not faded again by the next draw.
Paint painted(Paint p, float alpha) {
    p.inner.a *= alpha;
    p.outer.a *= alpha;
    return p;
}

// A solid colour is a gradient of kind 0 with the same colour at both ends. The identity transform
// and the end point at (1, 0) give it a valid axis of non-zero length.
Paint solid_paint(Color c) {
    Paint p = {};
    p.kind = 0;
    p.xform[0] = p.xform[3] = 1;
    p.p[2] = 1;
    p.inner = p.outer = c;
    return p;
}

Color rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Color rgbaf(float r, float g, float b, float a) {
    return Color{r, g, b, a};
}

Color hsla(float h, float s, float l, unsigned char a) {
    // The hue is counted in turns and wraps, so -0.25 is the same as 0.75; saturation and
    // lightness are clamped instead.
    h = std::fmod(h, 1.0f);
    if (h < 0) h += 1.0f;
    s = std::fmin(std::fmax(s, 0.0f), 1.0f);
    l = std::fmin(std::fmax(l, 0.0f), 1.0f);
    const float c = (1 - std::fabs(2 * l - 1)) * s;
    const float hp = h * 6;
    const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    // Each sixth of the circle has one channel at c, one at x and one at zero. Hue 0.25 with full
    // saturation and lightness 0.5 gives hp = 1.5, c = 1 and x = 0.5, hence (0.5, 1, 0).
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    // Adding the same amount to all three channels brings the colour to the wanted lightness.
    const float m = l - c / 2;
    return Color{r + m, g + m, b + m, a / 255.0f};
}

// Returns null if memory, the backend or the fonts fail, and the caller then has nothing to free.
// The caller owns a returned context and ends it with destroy().
Context* create(const GlFuncs& gl, int flags) {
    Context* ctx = new (std::nothrow) Context;
    if (!ctx) return nullptr;
    ctx->gl = gl;
    ctx->flags = flags;
    ctx->states.push_back(default_state());
    if (!backend_create(ctx) || !fonts_create(ctx)) {
        // Both parts are torn down whichever one failed, so each destroy function has to cope with
        // a part that was not, or not fully, created.
        backend_destroy(ctx);
        fonts_destroy(ctx);
        delete ctx;
        return nullptr;
    }
    return ctx;
}

void destroy(Context* ctx) {
    if (!ctx) return;
    backend_destroy(ctx);
    fonts_destroy(ctx);
    delete ctx;
}

void begin_frame(Context* ctx, float width, float height, float pixel_ratio) {
    (void)pixel_ratio;
    // out_of_sight() compares curves with this size, so it must be set before any path is built.
    ctx->view_w = width;
    ctx->view_h = height;
    // Starts from a single default state, so saves left open, transforms and scissors of the
    // previous frame do not carry over.
    ctx->states.assign(1, default_state());
    ctx->verts.clear();
    ctx->calls.clear();
    ctx->paths.clear();
    fonts_frame_start(ctx);
}

void end_frame(Context* ctx) {
    // The calls refer to vertices by index, so both lists must stay intact until the flush is done
    // and are then cleared together.
    backend_flush(ctx);
    ctx->verts.clear();
    ctx->calls.clear();
}

void save(Context* ctx) {
    // The copy becomes the current state and the one beneath keeps the saved values. Once 64
    // states are held nothing is pushed.
    if (ctx->states.size() < 64) ctx->states.push_back(ctx->states.back());
}

void restore(Context* ctx) {
    if (ctx->states.size() > 1) ctx->states.pop_back();
}

void reset(Context* ctx) {
    // Affects the current state alone; those saved beneath it stay as they are.
    state(ctx) = default_state();
}

void stroke_color(Context* ctx, Color c) {
    state(ctx).stroke = solid_paint(c);
}
void stroke_paint(Context* ctx, const Paint& p) {
    state(ctx).stroke = p;
}
void fill_color(Context* ctx, Color c) {
    state(ctx).fill = solid_paint(c);
}
void fill_paint(Context* ctx, const Paint& p) {
    state(ctx).fill = p;
}
void stroke_width(Context* ctx, float width) {
    // Kept in the units of the caller; stroke() scales it by the transform in force when it is
    // called.
    state(ctx).stroke_width = width;
}
void miter_limit(Context* ctx, float limit) {
    state(ctx).miter_limit = limit;
}
void line_cap(Context* ctx, int cap) {
    state(ctx).cap = cap;
}
void line_join(Context* ctx, int join) {
    state(ctx).join = join;
}
void global_alpha(Context* ctx, float alpha) {
    // Multiplied into the paint when a fill or stroke is queued, so the order of setting the paint
    // and the alpha does not matter.
    state(ctx).alpha = alpha;
}

void reset_transform(Context* ctx) {
    const float id[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        state(ctx).xform[i] = id[i];
}
void translate(Context* ctx, float x, float y) {
    // New transforms are applied within the current frame: a translation made after a scale by 2
    // moves by twice its amount on the screen.
    const float t[6] = {1, 0, 0, 1, x, y};
    multiply(state(ctx).xform, t);
}
void rotate(Context* ctx, float angle) {
    // The angle is in radians and a positive one turns the x axis towards the y axis: a quarter
    // turn sends (1, 0) to (0, 1).
    const float c = std::cos(angle), s = std::sin(angle);
    const float t[6] = {c, s, -s, c, 0, 0};
    multiply(state(ctx).xform, t);
}
void scale(Context* ctx, float x, float y) {
    const float t[6] = {x, 0, 0, y, 0, 0};
    multiply(state(ctx).xform, t);
}
void current_transform(Context* ctx, float out[6]) {
    for (int i = 0; i < 6; ++i)
        out[i] = state(ctx).xform[i];
}

void scissor(Context* ctx, float x, float y, float w, float h) {
    State& s = state(ctx);
    // A negative size becomes an empty scissor; stored as it is, it would give a negative extent,
    // which means no scissor.
    w = std::fmax(0.0f, w);
    h = std::fmax(0.0f, h);
    for (int i = 0; i < 6; ++i)
        s.scissor_xform[i] = s.xform[i];
    // The rectangle is kept as a transform to its centre and two half sizes: (10, 20, 100, 50) has
    // its centre at (60, 45) and extents 50 and 25. The current transform is copied in, so later
    // changes to it leave the scissor in place.
    const float t[6] = {1, 0, 0, 1, x + w * 0.5f, y + h * 0.5f};
    multiply(s.scissor_xform, t);
    s.scissor_ext[0] = w * 0.5f;
    s.scissor_ext[1] = h * 0.5f;
}

void intersect_scissor(Context* ctx, float x, float y, float w, float h) {
    State& s = state(ctx);
    if (s.scissor_ext[0] < 0) {
        scissor(ctx, x, y, w, h);
        return;
    }
    // The old scissor in the current frame, as its axis-aligned bounds.
    float inv[6];
    // The inverse brings the old scissor, stored with its own transform, into the frame in which
    // the new rectangle is given.
    invert(s.xform, inv);
    float m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = inv[i];
    multiply(m, s.scissor_xform);
    const float ex = s.scissor_ext[0], ey = s.scissor_ext[1];
    // Half sizes of the upright box around the possibly turned old scissor: a 10 by 10 extent at
    // 45 degrees gives about 14.1 each way.
    const float hx = std::fabs(m[0]) * ex + std::fabs(m[2]) * ey;
    const float hy = std::fabs(m[1]) * ex + std::fabs(m[3]) * ey;
    const float ax = m[4] - hx, ay = m[5] - hy, bx = m[4] + hx, by = m[5] + hy;
    const float minx = std::fmax(ax, x), miny = std::fmax(ay, y);
    const float maxx = std::fmin(bx, x + w), maxy = std::fmin(by, y + h);
    // Rectangles that do not meet give a negative width or height here, which scissor() turns into
    // an empty one.
    scissor(ctx, minx, miny, maxx - minx, maxy - miny);
}

void reset_scissor(Context* ctx) {
    State& s = state(ctx);
    // A negative extent marks that no scissor is set; intersect_scissor() tests for it.
    s.scissor_ext[0] = s.scissor_ext[1] = -1;
}

Paint linear_gradient(Context* ctx, float sx, float sy, float ex, float ey, Color c0, Color c1) {
    Paint p = {};
    p.kind = 0;
    // The transform is copied when the gradient is made, so its coordinates belong to that
    // moment's frame and not to the one in force when it is drawn.
    for (int i = 0; i < 6; ++i)
        p.xform[i] = state(ctx).xform[i];
    p.p[0] = sx, p.p[1] = sy, p.p[2] = ex, p.p[3] = ey;
    p.inner = c0, p.outer = c1;
    return p;
}

Paint radial_gradient(Context* ctx, float cx, float cy, float r0, float r1, Color c0, Color c1) {
    // Borrows the linear gradient to copy the transform and fill the slots; kind then says that
    // they hold a centre and two radii.
    Paint p = linear_gradient(ctx, cx, cy, r0, r1, c0, c1);
    p.kind = 1;
    return p;
}

Paint box_gradient(Context* ctx, float x, float y, float w, float h, float r, float f, Color c0, Color c1) {
    Paint p = linear_gradient(ctx, x, y, w, h, c0, c1);
    p.kind = 2;
    p.p[4] = r, p.p[5] = f;
    return p;
}

void begin_path(Context* ctx) {
    // Neither fill() nor stroke() clears the path, so one path can be filled and then stroked, and
    // a new one has to begin here.
    ctx->paths.clear();
}

void move_to(Context* ctx, float x, float y) {
    ctx->paths.push_back(SubPath());
    // Points are transformed as they are added and stored that way, so changing the transform
    // midway affects just the points that follow.
    add_point(ctx, apply(state(ctx).xform, x, y));
}

void line_to(Context* ctx, float x, float y) {
    if (ctx->paths.empty()) ctx->paths.push_back(SubPath());
    add_point(ctx, apply(state(ctx).xform, x, y));
}

void bezier_to(Context* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    // Without a current point there is nothing to curve from; the control points are ignored and
    // the end point begins a sub-path.
    if (ctx->paths.empty() || ctx->paths.back().pts.empty()) {
        move_to(ctx, x, y);
        return;
    }
    const float* m = state(ctx).xform;
    // The start point is already transformed, so just the other three are. It is passed by value,
    // since the vector it comes from grows during flattening.
    flatten(ctx, ctx->paths.back().pts.back(), apply(m, c1x, c1y), apply(m, c2x, c2y), apply(m, x, y), 0);
}

void arc(Context* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
    float da = a1 - a0;
    // An infinite sweep or start must be refused here: the loops below would never end if da were
    // minus or plus infinity.
    if (!std::isfinite(da) || !std::isfinite(a0)) return;
    // HOLE makes the angle grow from a0 to a1 and any other value makes it fall. From 0 to -90
    // degrees with HOLE becomes a sweep of 270; a difference of a full turn or more becomes
    // exactly one turn.
    if (dir == HOLE) {
        if (std::fabs(da) >= 2 * kPi)
            da = 2 * kPi;
        else
            while (da < 0)
                da += 2 * kPi;
    } else {
        if (std::fabs(da) >= 2 * kPi)
            da = -2 * kPi;
        else
            while (da > 0)
                da -= 2 * kPi;
    }
    // One cubic curve follows a quarter turn closely, so the sweep is cut into pieces of at most
    // that: 200 degrees gives 3 pieces of about 67.
    const int n = bounded_count(std::fabs(da) / (kPi * 0.5f), 1, 4);
    const float seg = da / static_cast<float>(n);
    // Length of the curve's handles along the tangents, for a quarter turn about 0.5523 * r. It
    // takes the sign of seg, so the same formula serves both directions.
    const float k = 4.0f / 3.0f * std::tan(seg / 4) * r;
    float x0 = cx + std::cos(a0) * r, y0 = cy + std::sin(a0) * r;
    // A closed sub-path counts as finished, since line_to() would go on adding points to it. An
    // open one is joined to the arc by a straight line.
    const bool fresh = ctx->paths.empty() || ctx->paths.back().pts.empty() || ctx->paths.back().closed;
    if (fresh)
        move_to(ctx, x0, y0);
    else
        line_to(ctx, x0, y0);
    for (int i = 1; i <= n; ++i) {
        const float a = a0 + seg * static_cast<float>(i), ap = a - seg;
        const float x1 = cx + std::cos(a) * r, y1 = cy + std::sin(a) * r;
        bezier_to(ctx, x0 - std::sin(ap) * k, y0 + std::cos(ap) * k, x1 + std::sin(a) * k,
                  y1 - std::cos(a) * k, x1, y1);
        x0 = x1, y0 = y1;
    }
}

void close_path(Context* ctx) {
    // Sets a mark without adding a point; the closing edge appears when stroke() wraps from the
    // last point to the first.
    if (!ctx->paths.empty()) ctx->paths.back().closed = true;
}

void path_winding(Context* ctx, int winding) {
    // Applies to the latest sub-path, so it is to be called after the shape it is meant for has
    // been added.
    if (!ctx->paths.empty()) ctx->paths.back().winding = winding;
}

// With positive sizes these corners have a negative signed area; fill() reverses outlines where
// needed, so the order chosen here does not matter to it.
void rect(Context* ctx, float x, float y, float w, float h) {
    move_to(ctx, x, y);
    line_to(ctx, x, y + h);
    line_to(ctx, x + w, y + h);
    line_to(ctx, x + w, y);
    close_path(ctx);
}

void rounded_rect(Context* ctx, float x, float y, float w, float h, float r) {
    const float lim = std::fmin(std::fabs(w), std::fabs(h)) * 0.5f;
    // A radius beyond half the shorter side would make corners overlap, so it is cut to that; a 40
    // by 20 rectangle allows at most 10.
    r = std::fmin(std::fmax(r, 0.0f), lim);
    if (!(r > 0.1f)) {
        rect(ctx, x, y, w, h);
        return;
    }
    // The radii take the signs of the sizes, so corners still curve inwards when the rectangle
    // extends left or up from (x, y).
    const float rx = std::copysign(r, w), ry = std::copysign(r, h);
    // The distance from the sharp corner to a control point, as a share of the radius: with a
    // radius of 10 the control points sit about 4.48 from the corner.
    const float k = 1 - 0.5522847f;
    move_to(ctx, x, y + ry);
    line_to(ctx, x, y + h - ry);
    bezier_to(ctx, x, y + h - ry * k, x + rx * k, y + h, x + rx, y + h);
    line_to(ctx, x + w - rx, y + h);
    bezier_to(ctx, x + w - rx * k, y + h, x + w, y + h - ry * k, x + w, y + h - ry);
    line_to(ctx, x + w, y + ry);
    bezier_to(ctx, x + w, y + ry * k, x + w - rx * k, y, x + w - rx, y);
    line_to(ctx, x + rx, y);
    bezier_to(ctx, x + rx * k, y, x, y + ry * k, x, y + ry);
    close_path(ctx);
}

// Four quarter curves starting and ending at the leftmost point. The factor is the handle length
// that makes a cubic follow a quarter circle.
void ellipse(Context* ctx, float cx, float cy, float rx, float ry) {
    const float kx = rx * 0.5522847f, ky = ry * 0.5522847f;
    move_to(ctx, cx - rx, cy);
    bezier_to(ctx, cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry);
    bezier_to(ctx, cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy);
    bezier_to(ctx, cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry);
    bezier_to(ctx, cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy);
    close_path(ctx);
}

void circle(Context* ctx, float cx, float cy, float r) {
    ellipse(ctx, cx, cy, r, r);
}

void fill(Context* ctx) {
    const State& s = state(ctx);
    Call call;
    call.kind = Call::FILL;
    // Paint and scissor are copied into the call, because the state may change before the frame is
    // flushed.
    call.paint = painted(s.fill, s.alpha);
    for (int i = 0; i < 6; ++i)
        call.scissor_xform[i] = s.scissor_xform[i];
    call.scissor_ext[0] = s.scissor_ext[0];
    call.scissor_ext[1] = s.scissor_ext[1];
    float minx = 1e30f, miny = 1e30f, maxx = -1e30f, maxy = -1e30f;
    int shapes = 0;
    bool all_convex = true;
    std::vector<std::vector<Pt>> outlines;
    for (const SubPath& path : ctx->paths) {
        // A copy, because the outline may be reversed below while the stored path must stay as it
        // is for a later stroke().
        std::vector<Pt> p = path.pts;
        if (p.size() < 3) continue;
        const float area = signed_area(p);
        // Solid shapes run one way and holes the other, so that the non-zero rule cuts the holes.
        if ((area < 0) != (path.winding == HOLE)) {
            for (size_t a = 0, b = p.size() - 1; a < b; ++a, --b)
                std::swap(p[a], p[b]);
        }
        all_convex = all_convex && convex(p);
        const size_t first = vertex_count(ctx);
        for (const Pt& q : p) {
            push(ctx, q);
            minx = std::fmin(minx, q.x), miny = std::fmin(miny, q.y);
            maxx = std::fmax(maxx, q.x), maxy = std::fmax(maxy, q.y);
        }
        call.fans.push_back(Range{first, p.size()});
        // Outlines are kept aside so that the fringes follow all the fans and form one unbroken
        // range.
        if (ctx->flags & ANTIALIAS) outlines.push_back(p);
        ++shapes;
    }
    if (shapes == 0) return;
    const size_t fringe_first = vertex_count(ctx);
    for (const std::vector<Pt>& p : outlines)
        push_fringe(ctx, p);
    call.fringe = Range{fringe_first, vertex_count(ctx) - fringe_first};
    // Set for a single outline whose corners all turn one way; several shapes, or one with a dent,
    // leave it false.
    call.direct = shapes == 1 && all_convex;
    // The range is noted before its four vertices are pushed, so nothing may be pushed in between.
    // They are the corners of the box around all outlines, in the order of a triangle strip.
    call.cover = Range{vertex_count(ctx), 4};
    push(ctx, Pt{minx, miny});
    push(ctx, Pt{maxx, miny});
    push(ctx, Pt{minx, maxy});
    push(ctx, Pt{maxx, maxy});
    ctx->calls.push_back(call);
}

void stroke(Context* ctx) {
    const State& s = state(ctx);
    float width = s.stroke_width * transform_scale(s.xform);
    // Refuses zero, negative, NaN and infinite widths, which also covers a transform that flattens
    // everything to a line.
    if (!(width > 0) || !std::isfinite(width)) return;
    const bool antialias = (ctx->flags & ANTIALIAS) != 0;
    float alpha = s.alpha;
    // A line thinner than a pixel is drawn a pixel wide and as much fainter.
    if (antialias && width < 1) {
        // The alpha must be lowered before the width is raised: a line of 0.4 pixels is drawn 1
        // wide at 0.4 of its alpha.
        alpha *= width;
        width = 1;
    }
    Call call;
    call.kind = Call::STROKE;
    call.paint = painted(s.stroke, alpha);
    for (int i = 0; i < 6; ++i)
        call.scissor_xform[i] = s.scissor_xform[i];
    call.scissor_ext[0] = s.scissor_ext[0];
    call.scissor_ext[1] = s.scissor_ext[1];
    const size_t first = vertex_count(ctx);
    const float hw = width * 0.5f;
    // Anti-aliased: the segments' solid part stops half a pixel short, a fading band covers the rest.
    // Solid parts go first: where they meet a band, the stencil keeps the solid pixel.
    const float core = antialias ? hw - 0.5f : hw;
    for (const SubPath& path : ctx->paths)
        stroke_path(ctx, path, core, hw, s);
    // For a width of 4 the core is 1.5 and the band runs from 1.5 to 2.5 on each side, so coverage
    // is one half at the true edge, 2.
    if (antialias)
        for (const SubPath& path : ctx->paths)
            push_stroke_fringe(ctx, path, core);
    call.tris = Range{first, vertex_count(ctx) - first};
    // Paths with fewer than two points produce no vertices, and then no call is queued.
    if (call.tris.count == 0) return;
    ctx->calls.push_back(call);
}

// The two arrays must not be the same, since entries of m are still read after the first ones of
// out are written.
void invert(const float* m, float* out) {
    const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
    // A transform that squashes the plane has no inverse and gives the identity; the negated test
    // sends a NaN determinant the same way.
    if (!(std::fabs(det) > 1e-12)) {
        const float id[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i)
            out[i] = id[i];
        return;
    }
    const double inv = 1.0 / det;
    out[0] = static_cast<float>(m[3] * inv);
    out[1] = static_cast<float>(-m[1] * inv);
    out[2] = static_cast<float>(-m[2] * inv);
    out[3] = static_cast<float>(m[0] * inv);
    // The inverse translation undoes the shift after the matrix part: scaling by 2 with a shift of
    // 10 inverts to 0.5 and -5, and 12 goes back to 1. Doubles limit the loss when large products
    // nearly cancel.
    out[4] = static_cast<float>((static_cast<double>(m[2]) * m[5] - static_cast<double>(m[3]) * m[4]) * inv);
    out[5] = static_cast<float>((static_cast<double>(m[1]) * m[4] - static_cast<double>(m[0]) * m[5]) * inv);
}

} // namespace kvg
