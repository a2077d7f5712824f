/*
 * Builds triangle meshes in two ways and edits them in place. Solids are described by corner and
 * face directions that convex_solid turns into triangles; the icosahedron made that way is also
 * the start of the subdivided sphere and the rock. Surfaces are functions of (u, v) that
 * parametric samples on a grid. Both ways end in from_lists, which checks the sizes and copies the
 * lists into a mesh from ks_shapes__alloc; the caller owns that mesh and releases it with
 * ks_shapes_free_mesh. Smooth normals are computed last, since they depend on the final points.
 */
#include "ks_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

const float kPi = 3.14159265f;
const int kMaxPoints = KS_SHAPES_MAX_POINTS;

struct V3 {
    float x, y, z;
};

V3 add(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 sub(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 mul(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of dividing by zero; the trefoil knot tests for that
// result to find a degenerate cross product.
V3 unit(V3 a) {
    const float len = std::sqrt(dot(a, a));
    return len > 0.0f ? mul(a, 1.0f / len) : a;
}

V3 point(const ks_shapes_mesh* m, int i) {
    return {m->points[3 * i], m->points[3 * i + 1], m->points[3 * i + 2]};
}

// A mesh from point and triangle lists; null when empty, too large or out of memory.
ks_shapes_mesh* from_lists(const std::vector<V3>& points, const std::vector<int>& tris) {
    // The size is tested before the casts to int and uint16_t below. With at most 65535 points the
    // highest index is 65534, which still fits 16 bits.
    if (points.empty() || points.size() > size_t(kMaxPoints) || tris.empty()) return nullptr;
    ks_shapes_mesh* m =
        ks_shapes__alloc(static_cast<int>(points.size()), static_cast<int>(tris.size() / 3), false, false);
    if (!m) return nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
        m->points[3 * i] = points[i].x;
        m->points[3 * i + 1] = points[i].y;
        m->points[3 * i + 2] = points[i].z;
    }
    for (size_t k = 0; k < tris.size(); ++k)
        m->triangles[k] = static_cast<uint16_t>(tris[k]);
    return m;
}

// A convex solid from its corners and the outward directions of its faces: each face takes the
// corners furthest along its direction, in turn around it, and is cut into a fan.
ks_shapes_mesh* convex_solid(std::vector<V3> corners, const std::vector<V3>& face_dirs) {
    // Puts the corners on the unit sphere, so callers may give them at any common scale.
    for (V3& c : corners)
        c = unit(c);
    std::vector<int> tris;
    for (V3 n : face_dirs) {
        n = unit(n);
        // All corners of a face lie equally far along its outward direction. For a cube and (1, 0,
        // 0), four corners reach 0.577 and the other four -0.577, so the first four form the face.
        // The 1e-4 margin absorbs rounding that would otherwise drop corners.
        float best = -1e30f;
        for (const V3& c : corners)
            best = std::max(best, dot(c, n));
        std::vector<int> face;
        for (size_t i = 0; i < corners.size(); ++i)
            if (dot(corners[i], n) > best - 1e-4f) face.push_back(static_cast<int>(i));
        if (face.size() < 3) continue;
        V3 centre{0, 0, 0};
        for (int i : face)
            centre = add(centre, corners[size_t(i)]);
        centre = mul(centre, 1.0f / static_cast<float>(face.size()));
        // e1, e2 and n form a right-handed frame, so rising angles run counter-clockwise seen from
        // outside and the triangles face outward. Where the sort starts does not matter, because
        // the corners form a closed ring.
        const V3 e1 = unit(sub(corners[size_t(face[0])], centre));
        const V3 e2 = cross(n, e1);
        auto angle = [&](int i) {
            const V3 d = sub(corners[size_t(i)], centre);
            return std::atan2(dot(d, e2), dot(d, e1));
        };
        std::sort(face.begin(), face.end(), [&](int a, int b) { return angle(a) < angle(b); });
        // A face of n corners gives n - 2 triangles: a square gives (0, 1, 2) and (0, 2, 3), a
        // pentagon three.
        for (size_t k = 1; k + 1 < face.size(); ++k)
            tris.insert(tris.end(), {face[0], face[k], face[k + 1]});
    }
    return from_lists(corners, tris);
}

const float kGold = 1.618034f;
const float kGoldInv = 0.618034f;

std::vector<V3> icosahedron_corners() {
    const float t = kGold;
    return {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
            {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
}

// Oriented as the dual of icosahedron_corners: each corner lies along the centre of an icosahedron
// face and each icosahedron corner along the centre of a pentagon.
std::vector<V3> dodecahedron_corners() {
    std::vector<V3> c;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                c.push_back({x, y, z});
    // Adds 12 corners to the cube's 8. They all have the same length, as 0 + 1.618² + 0.618² is
    // about 3, the squared length of (1, 1, 1).
    for (float s : {-1.0f, 1.0f})
        for (float r : {-1.0f, 1.0f}) {
            c.push_back({0, s * kGold, r * kGoldInv});
            c.push_back({s * kGoldInv, 0, r * kGold});
            c.push_back({s * kGold, r * kGoldInv, 0});
        }
    return c;
}

// Unit-sphere icosahedron split `level` times, sharing the midpoints of shared edges.
void subdivided_icosahedron(int level, std::vector<V3>& points, std::vector<int>& tris) {
    // The order of these points matters: convex_solid keeps it, so the triangle indices taken from
    // its mesh are valid for `points` too.
    points = icosahedron_corners();
    for (V3& p : points)
        p = unit(p);
    ks_shapes_mesh* base = convex_solid(points, dodecahedron_corners());
    tris.assign(base->triangles, base->triangles + 3 * base->ntriangles);
    ks_shapes_free_mesh(base);
    for (int step = 0; step < level; ++step) {
        // The table lives for one level only, since the next level has new edges. The key is
        // sorted because two neighbouring triangles run along their shared edge in opposite
        // directions; unsorted, the midpoint would be made twice and the surface would no longer
        // share its points.
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&](int a, int b) {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            // The middle of a chord lies inside the sphere, so it is pushed out to radius 1.
            points.push_back(unit(mul(add(points[size_t(a)], points[size_t(b)]), 0.5f)));
            const int i = static_cast<int>(points.size()) - 1;
            middle[key] = i;
            return i;
        };
        std::vector<int> next;
        for (size_t k = 0; k < tris.size(); k += 3) {
            const int a = tris[k], b = tris[k + 1], c = tris[k + 2];
            const int ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            // Three corner triangles and the middle one, all wound like the parent so the outside
            // stays outside.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        tris.swap(next);
    }
}

// Value noise on an integer lattice, smoothly interpolated; the seed moves the lattice's values.
float lattice(int x, int y, int z, int seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products
    // are well defined. The low 16 bits of the hash are then mapped to -1 (for 0) up to 1 (for
    // 65535).
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(z) * 2147483647u + static_cast<uint32_t>(seed) * 974711u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFu) / 65535.0f * 2.0f - 1.0f;
}

float noise(V3 p, int seed) {
    // floor, not a plain cast, keeps the cells even across zero: -0.3 falls in cell -1 at fraction
    // 0.7, where a cast would give cell 0 and fraction -0.3.
    const int x0 = static_cast<int>(std::floor(p.x)), y0 = static_cast<int>(std::floor(p.y)),
              z0 = static_cast<int>(std::floor(p.z));
    // The curve is flat at 0 and 1, so the noise has no creases where lattice cells meet; 0.25
    // becomes 0.156 and 0.5 stays 0.5.
    auto fade = [](float t) { return t * t * (3.0f - 2.0f * t); };
    const float fx = fade(p.x - static_cast<float>(x0)), fy = fade(p.y - static_cast<float>(y0)),
                fz = fade(p.z - static_cast<float>(z0));
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float v[2][2];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            v[dz][dy] =
                lerp(lattice(x0, y0 + dy, z0 + dz, seed), lattice(x0 + 1, y0 + dy, z0 + dz, seed), fx);
    return lerp(lerp(v[0][0], v[0][1], fy), lerp(v[1][0], v[1][1], fy), fz);
}

// A (slices + 1) x (stacks + 1) grid of points f(u, v) with u, v in [0, 1], two triangles per cell.
template <typename F> ks_shapes_mesh* parametric(int slices, int stacks, F f) {
    if (slices < 3 || stacks < 3) return nullptr;
    // Multiplied in 64 bits so huge arguments cannot overflow the test. 254 x 256 cells need 255 *
    // 257 = 65535 points and pass; 255 x 255 need 65536 and are refused.
    if ((int64_t(slices) + 1) * (int64_t(stacks) + 1) > kMaxPoints) return nullptr;
    std::vector<V3> points;
    std::vector<int> tris;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i)
            points.push_back(f(static_cast<float>(i) / static_cast<float>(slices),
                               static_cast<float>(j) / static_cast<float>(stacks)));
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            // a and b are neighbours in row j, c and d lie above them in row j + 1. With 3 slices
            // a row has 4 points, and the first cell gives (0, 1, 5) and (0, 5, 4). The front side
            // is the cross product of the u and v directions, so the order of f's parameters
            // decides which way a surface faces.
            const int a = j * (slices + 1) + i, b = a + 1, c = a + slices + 1, d = c + 1;
            tris.insert(tris.end(), {a, b, d, a, d, c});
        }
    ks_shapes_mesh* m = from_lists(points, tris);
    if (!m) return nullptr;
    m->tcoords = new (std::nothrow) float[size_t(m->npoints) * 2];
    if (!m->tcoords) {
        ks_shapes_free_mesh(m);
        return nullptr;
    }
    // Walks the grid in the order the points were pushed, so k names the same point in both
    // arrays. A closed surface has separate points at u = 0 and u = 1, which lets the texture run
    // to its edge instead of jumping back within one cell.
    for (int j = 0, k = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i, ++k) {
            m->tcoords[2 * k] = static_cast<float>(i) / static_cast<float>(slices);
            m->tcoords[2 * k + 1] = static_cast<float>(j) / static_cast<float>(stacks);
        }
    ks_shapes_compute_normals(m);
    return m;
}

} // namespace

ks_shapes_mesh* ks_shapes__alloc(int npoints, int ntriangles, bool normals, bool tcoords) {
    if (npoints <= 0 || npoints > kMaxPoints || ntriangles < 0) return nullptr;
    ks_shapes_mesh* m = new (std::nothrow) ks_shapes_mesh;
    if (!m) return nullptr;
    m->npoints = npoints;
    m->ntriangles = ntriangles;
    // The trailing () zeroes the arrays. The one extra index keeps the triangle array from being
    // empty when there are no triangles.
    m->points = new (std::nothrow) float[size_t(npoints) * 3]();
    m->triangles = new (std::nothrow) uint16_t[size_t(ntriangles) * 3 + 1]();
    if (normals) m->normals = new (std::nothrow) float[size_t(npoints) * 3]();
    if (tcoords) m->tcoords = new (std::nothrow) float[size_t(npoints) * 2]();
    // Members not yet allocated are null by default, so a half-built mesh can go through
    // ks_shapes_free_mesh.
    if (!m->points || !m->triangles || (normals && !m->normals) || (tcoords && !m->tcoords)) {
        ks_shapes_free_mesh(m);
        return nullptr;
    }
    return m;
}

void ks_shapes_free_mesh(ks_shapes_mesh* mesh) {
    if (!mesh) return;
    delete[] mesh->points;
    delete[] mesh->triangles;
    delete[] mesh->normals;
    delete[] mesh->tcoords;
    delete mesh;
}

ks_shapes_mesh* ks_shapes_create_tetrahedron() {
    const std::vector<V3> c = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // Each face of a tetrahedron lies opposite one corner, so its direction is that corner
    // negated: the other three corners reach 1/3 along it, the corner itself -1.
    std::vector<V3> faces;
    for (const V3& v : c)
        faces.push_back(mul(v, -1.0f));
    return convex_solid(c, faces);
}

ks_shapes_mesh* ks_shapes_create_cube() {
    std::vector<V3> c;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                c.push_back({x, y, z});
    ks_shapes_mesh* m =
        convex_solid(c, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}});
    if (!m) return nullptr;
    // Corners at 0 and 1 instead of on the unit sphere.
    for (int i = 0; i < 3 * m->npoints; ++i)
        m->points[i] = m->points[i] > 0.0f ? 1.0f : 0.0f;
    return m;
}

ks_shapes_mesh* ks_shapes_create_octohedron() {
    // The eight face directions are the corners of a cube; each picks the three axis points whose
    // signs agree with it.
    std::vector<V3> faces;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                faces.push_back({x, y, z});
    return convex_solid({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}, faces);
}

ks_shapes_mesh* ks_shapes_create_dodecahedron() {
    // The two solids are duals, so each one's corners serve as the other's face directions; the
    // icosahedron below swaps the lists.
    return convex_solid(dodecahedron_corners(), icosahedron_corners());
}

ks_shapes_mesh* ks_shapes_create_icosahedron() {
    return convex_solid(icosahedron_corners(), dodecahedron_corners());
}

ks_shapes_mesh* ks_shapes_create_subdivided_sphere(int subdivisions) {
    // Each step makes four triangles of one, giving 10 * 4^n + 2 points. Six steps make 40962; a
    // seventh would make 163842, beyond 16-bit indices.
    if (subdivisions < 0 || subdivisions > KS_SHAPES_MAX_SUBDIVISIONS) return nullptr;
    std::vector<V3> points;
    std::vector<int> tris;
    subdivided_icosahedron(subdivisions, points, tris);
    ks_shapes_mesh* m = from_lists(points, tris);
    if (m) ks_shapes_compute_normals(m);
    return m;
}

ks_shapes_mesh* ks_shapes_create_rock(int seed, int subdivisions) {
    if (subdivisions < 0 || subdivisions > KS_SHAPES_MAX_SUBDIVISIONS) return nullptr;
    std::vector<V3> points;
    std::vector<int> tris;
    subdivided_icosahedron(subdivisions, points, tris);
    // The four octaves add at most 0.25 + 0.125 + 0.0625 + 0.03125 = 0.469, so a point is scaled
    // by about 0.53 to 1.47 and never passes through the centre. Every octave samples the
    // undisturbed p, which is written only after the loop. The seed is advanced in unsigned
    // arithmetic because adding to the largest int would overflow.
    for (V3& p : points) {
        float bump = 0.0f, amplitude = 0.25f, frequency = 1.5f;
        for (int octave = 0; octave < 4; ++octave, amplitude *= 0.5f, frequency *= 2.0f)
            bump += amplitude * noise(mul(p, frequency),
                                      static_cast<int>(static_cast<uint32_t>(seed) + uint32_t(octave)));
        p = mul(p, 1.0f + bump);
    }
    ks_shapes_mesh* m = from_lists(points, tris);
    if (m) ks_shapes_compute_normals(m);
    return m;
}

ks_shapes_mesh* ks_shapes_create_parametric_sphere(int slices, int stacks) {
    return parametric(slices, stacks, [](float u, float v) {
        // theta runs from the +Y pole down to the -Y pole, so the first and last rows each gather
        // at one pole. With phi as u and theta as v the triangles face outward.
        const float phi = u * 2.0f * kPi, theta = v * kPi;
        return V3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    });
}

ks_shapes_mesh* ks_shapes_create_trefoil_knot(int slices, int stacks, float radius) {
    // Written as a negation so that NaN is refused too.
    if (!(radius > 0.0f)) return nullptr;
    // The knot's centre line and a frame along it; the tube goes round the line.
    auto curve = [radius](float t) {
        // Before scaling, the line strays at most 3 from the z axis, so dividing by 3 makes
        // `radius` its farthest reach; the tube adds up to 15 percent.
        const float s = radius / 3.0f;
        return V3{s * (std::sin(t) + 2.0f * std::sin(2.0f * t)),
                  s * (std::cos(t) - 2.0f * std::cos(2.0f * t)), -s * std::sin(3.0f * t)};
    };
    const float tube = radius * 0.15f;
    return parametric(slices, stacks, [&](float u, float v) {
        const float t = u * 2.0f * kPi;
        const V3 c = curve(t);
        // The difference of two nearby points gives the direction along the line; its length is
        // dropped by unit.
        const V3 tangent = unit(sub(curve(t + 0.001f), curve(t - 0.001f)));
        V3 n = unit(cross(tangent, V3{0, 0, 1}));
        // A tangent parallel to z gives a zero cross product, so the y axis takes over there.
        // Without it the ring would shrink to a point.
        if (dot(n, n) == 0.0f) n = unit(cross(tangent, V3{0, 1, 0}));
        const V3 b = cross(tangent, n);
        const float a = v * 2.0f * kPi;
        return add(c, add(mul(n, tube * std::cos(a)), mul(b, tube * std::sin(a))));
    });
}

ks_shapes_mesh* ks_shapes_create_klein_bottle(int slices, int stacks) {
    // The figure-eight immersion, scaled to about unit size.
    return parametric(slices, stacks, [](float u, float v) {
        // The half angle a / 2 turns the figure-eight section by half a turn on one trip round.
        // The ends therefore meet with b reversed: a = 0, b = π/2 and a = 2π, b = 3π/2 both have w
        // = 3 and height 0.
        const float a = u * 2.0f * kPi, b = v * 2.0f * kPi, r = 2.0f;
        const float w = r + std::cos(a / 2.0f) * std::sin(b) - std::sin(a / 2.0f) * std::sin(2.0f * b);
        return V3{w * std::cos(a) / 3.0f, w * std::sin(a) / 3.0f,
                  (std::sin(a / 2.0f) * std::sin(b) + std::cos(a / 2.0f) * std::sin(2.0f * b)) / 3.0f};
    });
}

void ks_shapes_translate(ks_shapes_mesh* mesh, float x, float y, float z) {
    if (!mesh || !mesh->points) return;
    // Normals are directions and stay valid when the mesh moves.
    for (int i = 0; i < mesh->npoints; ++i) {
        mesh->points[3 * i] += x;
        mesh->points[3 * i + 1] += y;
        mesh->points[3 * i + 2] += z;
    }
}

void ks_shapes_unweld(ks_shapes_mesh* mesh, bool create_indices) {
    // At most 21845 triangles can be split, as 3 * 21845 = 65535; a larger mesh is left as it is.
    if (!mesh || mesh->ntriangles <= 0 || 3 * mesh->ntriangles > kMaxPoints) return;
    const int n = 3 * mesh->ntriangles;
    float* points = new (std::nothrow) float[size_t(n) * 3];
    if (!points) return;
    // Copies from the old points, which must therefore outlive this loop. An index past the last
    // point takes point 0 instead.
    for (int k = 0; k < n; ++k) {
        const int i = mesh->triangles[k] < mesh->npoints ? mesh->triangles[k] : 0;
        memcpy(points + 3 * k, mesh->points + 3 * i, 3 * sizeof(float));
    }
    delete[] mesh->points;
    delete[] mesh->normals;
    delete[] mesh->tcoords;
    mesh->points = points;
    mesh->normals = nullptr;
    mesh->tcoords = nullptr;
    mesh->npoints = n;
    // Otherwise the triangles keep their old indices, which no longer match the new points; the
    // points then have to be read in threes, in order.
    if (create_indices)
        for (int k = 0; k < n; ++k)
            mesh->triangles[k] = static_cast<uint16_t>(k);
}

void ks_shapes_compute_normals(ks_shapes_mesh* mesh) {
    if (!mesh || !mesh->points) return;
    // The old normals go first, so a failed allocation leaves the mesh with none rather than with
    // stale ones.
    delete[] mesh->normals;
    mesh->normals = new (std::nothrow) float[size_t(mesh->npoints) * 3]();
    if (!mesh->normals) return;
    for (int t = 0; t < mesh->ntriangles; ++t) {
        const int a = mesh->triangles[3 * t], b = mesh->triangles[3 * t + 1], c = mesh->triangles[3 * t + 2];
        if (a >= mesh->npoints || b >= mesh->npoints || c >= mesh->npoints) continue;
        // Left unnormalised on purpose of the sum: the length is twice the triangle's area, so
        // large triangles weigh more and triangles without area add nothing.
        const V3 n = cross(sub(point(mesh, b), point(mesh, a)), sub(point(mesh, c), point(mesh, a)));
        for (int i : {a, b, c}) {
            mesh->normals[3 * i] += n.x;
            mesh->normals[3 * i + 1] += n.y;
            mesh->normals[3 * i + 2] += n.z;
        }
    }
    // A point that no triangle uses has a zero sum and keeps a zero normal.
    for (int i = 0; i < mesh->npoints; ++i) {
        const V3 n = unit({mesh->normals[3 * i], mesh->normals[3 * i + 1], mesh->normals[3 * i + 2]});
        mesh->normals[3 * i] = n.x;
        mesh->normals[3 * i + 1] = n.y;
        mesh->normals[3 * i + 2] = n.z;
    }
}
