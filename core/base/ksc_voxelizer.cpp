#include "base/ksc_voxelizer.h"

#include "base/ksc_limits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace ksc {

namespace {

const uint32_t kVoxelTableBuckets = 4096;
const double kEpsilon = 1e-7;

const vx_vertex vx_normals[6] = {{0, -1, 0, 0, 0}, {0, 1, 0, 0, 0},  {1, 0, 0, 0, 0},
                                 {0, 0, 1, 0, 0},  {-1, 0, 0, 0, 0}, {0, 0, -1, 0, 0}};

const uint32_t vx_voxel_indices[36] = {0, 1, 2, 0, 2, 3, 3, 2, 6, 3, 6, 7, 0, 7, 4, 0, 3, 7,
                                       4, 7, 5, 7, 6, 5, 0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2};

// The face normal of each pair of triangles above: +Z, +X, +Y, -Z, -X, -Y.
const uint32_t vx_normal_indices[6] = {3, 2, 1, 5, 4, 0};

// Corner offsets in units of the half cell size.
const signed char kCorners[8][3] = {{-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},
                                    {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}};

vx_vertex vx__vertex_sub(const vx_vertex& a, const vx_vertex& b) {
    return vx_vertex{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f, 0.0f};
}

vx_vertex vx__vertex_cross(const vx_vertex& a, const vx_vertex& b) {
    return vx_vertex{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f, 0.0f};
}

float vx__vertex_dot(const vx_vertex& a, const vx_vertex& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float vx__triangle_area(const vx_triangle& t) {
    const vx_vertex c = vx__vertex_cross(vx__vertex_sub(t.p2, t.p1), vx__vertex_sub(t.p3, t.p1));
    return 0.5f * sqrtf(c.x * c.x + c.y * c.y + c.z * c.z);
}

void vx__aabb_init(vx_aabb* box) {
    const float inf = std::numeric_limits<float>::infinity();
    box->min = vx_vertex{inf, inf, inf, 0.0f, 0.0f};
    box->max = vx_vertex{-inf, -inf, -inf, 0.0f, 0.0f};
}

void vx__aabb_widen(vx_aabb* box, const vx_vertex& p) {
    box->min.x = fminf(box->min.x, p.x);
    box->min.y = fminf(box->min.y, p.y);
    box->min.z = fminf(box->min.z, p.z);
    box->max.x = fmaxf(box->max.x, p.x);
    box->max.y = fmaxf(box->max.y, p.y);
    box->max.z = fmaxf(box->max.z, p.z);
}

vx_aabb vx__triangle_aabb(const vx_triangle& t) {
    vx_aabb box;
    vx__aabb_init(&box);
    vx__aabb_widen(&box, t.p1);
    vx__aabb_widen(&box, t.p2);
    vx__aabb_widen(&box, t.p3);
    return box;
}

bool vx__vertex_equals(const vx_vertex& a, const vx_vertex& b) {
    return std::fabs(double(a.x) - double(b.x)) < kEpsilon &&
           std::fabs(double(a.y) - double(b.y)) < kEpsilon && std::fabs(double(a.z) - double(b.z)) < kEpsilon;
}

// A product converted to an unsigned 32-bit word: negatives give 0, values too large the largest.
uint32_t hash_word(float product) {
    if (!(product > 0.0f)) return 0;
    if (product >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(product);
}

bool vx__plane_box_overlap(const vx_vertex& normal, float d, const vx_vertex& halfboxsize) {
    const float n[3] = {normal.x, normal.y, normal.z};
    const float h[3] = {halfboxsize.x, halfboxsize.y, halfboxsize.z};
    float vmin[3], vmax[3];
    for (int q = 0; q < 3; ++q) {
        if (n[q] > 0.0f) {
            vmin[q] = -h[q];
            vmax[q] = h[q];
        } else {
            vmin[q] = h[q];
            vmax[q] = -h[q];
        }
    }
    const vx_vertex near_corner{vmin[0], vmin[1], vmin[2], 0.0f, 0.0f};
    const vx_vertex far_corner{vmax[0], vmax[1], vmax[2], 0.0f, 0.0f};
    if (vx__vertex_dot(normal, near_corner) + d > 0.0f) return false;
    return vx__vertex_dot(normal, far_corner) + d >= 0.0f;
}

// One separating axis: separated when both projections lie beyond the box's radius on that axis.
bool separated(float p_a, float p_b, float rad) {
    const float mn = p_a < p_b ? p_a : p_b;
    const float mx = p_a < p_b ? p_b : p_a;
    return mn > rad || mx < -rad;
}

// A centre's place in the index of inserted centres, per coordinate: below 2 in size, steps of
// kEpsilon (a centre equal to another within kEpsilon lies in the same or a neighbouring step); from
// 2 on, floats are more than kEpsilon apart, so equal ones are the same float and its bits serve.
int64_t index_part(float v) {
    if (std::fabs(v) < 2.0f) return static_cast<int64_t>(std::floor(double(v) / kEpsilon));
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return (int64_t(1) << 40) + int64_t(bits);
}

bool index_part_is_step(float v) {
    return std::fabs(v) < 2.0f;
}

struct IndexKey {
    int64_t x, y, z;
    bool operator==(const IndexKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct IndexKeyHash {
    size_t operator()(const IndexKey& k) const {
        uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(k.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= uint64_t(k.z) + 0x85157AF5ull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

struct Table {
    vx_hash_table t{nullptr, 0};
    // The last node of each bucket's chain, and every inserted centre by its index key: the
    // buckets keep the output order the hash gives, the index finds an equal centre at once (the
    // hash sends all negative and all large coordinates to few buckets, whose chains grow long).
    std::vector<vx_hash_node*> tails;
    std::unordered_map<IndexKey, std::vector<const vx_vertex*>, IndexKeyHash> index;
    ~Table() {
        if (!t.buckets) return;
        for (uint32_t i = 0; i < t.size; ++i) {
            vx_hash_node* node = t.buckets[i];
            while (node) {
                vx_hash_node* next = node->next;
                free(node->data);
                free(node);
                node = next;
            }
        }
        free(t.buckets);
    }

    bool holds_equal(const vx_vertex& c) const {
        const float v[3] = {c.x, c.y, c.z};
        int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            const int64_t p = index_part(v[k]);
            const int64_t reach = index_part_is_step(v[k]) ? 1 : 0;
            lo[k] = p - reach, hi[k] = p + reach;
        }
        for (int64_t x = lo[0]; x <= hi[0]; ++x)
            for (int64_t y = lo[1]; y <= hi[1]; ++y)
                for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                    auto it = index.find(IndexKey{x, y, z});
                    if (it == index.end()) continue;
                    for (const vx_vertex* other : it->second)
                        if (vx__vertex_equals(*other, c)) return true;
                }
        return false;
    }
};

// Appends `record` to its bucket unless an equal centre is in the table; false (nothing stored)
// then, or when memory runs out.
bool vx__hash_table_insert(Table* table, uint32_t bucket, vx_vertex* record, bool* oom) {
    if (table->holds_equal(*record)) return false;
    vx_hash_node* added = static_cast<vx_hash_node*>(malloc(sizeof(vx_hash_node)));
    if (!added) {
        *oom = true;
        return false;
    }
    vx_hash_node* last = table->tails[bucket];
    added->next = nullptr;
    added->prev = last;
    added->data = record;
    if (last)
        last->next = added;
    else
        table->t.buckets[bucket] = added;
    table->tails[bucket] = added;
    table->index[IndexKey{index_part(record->x), index_part(record->y), index_part(record->z)}].push_back(
        record);
    return true;
}

void vx__add_voxel(vx_mesh* mesh, const vx_vertex& voxel, const vx_vertex& half) {
    for (uint32_t k = 0; k < 8; ++k) {
        vx_vertex& corner = mesh->vertices[mesh->num_vertices + k];
        corner.x = voxel.x + kCorners[k][0] * half.x;
        corner.y = voxel.y + kCorners[k][1] * half.y;
        corner.z = voxel.z + kCorners[k][2] * half.z;
        corner.u = voxel.u;
        corner.v = voxel.v;
    }
    for (uint32_t i = 0; i < 36; ++i) {
        mesh->normal_indices[mesh->num_indices + i] = vx_normal_indices[i / 6];
        mesh->indices[mesh->num_indices + i] = vx_voxel_indices[i] + mesh->num_vertices;
    }
    mesh->num_indices += 36;
    mesh->num_vertices += 8;
}

} // namespace

uint32_t vx__vertex_hash(const vx_vertex& pos, uint32_t n) {
    const uint32_t a = hash_word(pos.x * 73856096.0f);
    const uint32_t b = hash_word(pos.y * 19349664.0f);
    const uint32_t c = hash_word(pos.z * 83492792.0f);
    return n ? (a ^ b ^ c) % n : 0;
}

float vx__map_to_voxel(float position, float voxel_size, bool min) {
    // Cell k spans [k s - s/2, k s + s/2]. Every cell that touches the box's side lies in
    // [lower, upper), one form for every sign; a coordinate on a cell boundary reaches both cells, so
    // that a face lying on a boundary still finds its cells (touching counts as overlap).
    const float vox = position / voxel_size;
    return (min ? ceilf(vox - 0.5f) : floorf(vox + 0.5f) + 1.0f) * voxel_size;
}

bool vx__triangle_box_overlap(const vx_vertex& c, const vx_vertex& h, const vx_triangle& triangle) {
    const vx_vertex v0 = vx__vertex_sub(triangle.p1, c);
    const vx_vertex v1 = vx__vertex_sub(triangle.p2, c);
    const vx_vertex v2 = vx__vertex_sub(triangle.p3, c);
    const vx_vertex e0 = vx__vertex_sub(v1, v0);
    const vx_vertex e1 = vx__vertex_sub(v2, v1);
    const vx_vertex e2 = vx__vertex_sub(v0, v2);

    // Axis e x X, e x Y, e x Z for one edge, each tested with two of the vertices.
    auto axis_x = [&](const vx_vertex& e, const vx_vertex& a, const vx_vertex& b) {
        const float fy = std::fabs(e.y), fz = std::fabs(e.z);
        return separated(e.z * a.y - e.y * a.z, e.z * b.y - e.y * b.z, fz * h.y + fy * h.z);
    };
    auto axis_y = [&](const vx_vertex& e, const vx_vertex& a, const vx_vertex& b) {
        const float fx = std::fabs(e.x), fz = std::fabs(e.z);
        return separated(-e.z * a.x + e.x * a.z, -e.z * b.x + e.x * b.z, fz * h.x + fx * h.z);
    };
    auto axis_z = [&](const vx_vertex& e, const vx_vertex& a, const vx_vertex& b) {
        const float fx = std::fabs(e.x), fy = std::fabs(e.y);
        return separated(e.y * a.x - e.x * a.y, e.y * b.x - e.x * b.y, fy * h.x + fx * h.y);
    };
    if (axis_x(e0, v0, v2) || axis_y(e0, v0, v2) || axis_z(e0, v1, v2)) return false;
    if (axis_x(e1, v0, v2) || axis_y(e1, v0, v2) || axis_z(e1, v0, v1)) return false;
    if (axis_x(e2, v0, v1) || axis_y(e2, v0, v1) || axis_z(e2, v1, v2)) return false;

    auto outside = [](float a, float b, float d, float half) {
        const float mn = fminf(a, fminf(b, d)), mx = fmaxf(a, fmaxf(b, d));
        return mn > half || mx < -half;
    };
    if (outside(v0.x, v1.x, v2.x, h.x) || outside(v0.y, v1.y, v2.y, h.y) || outside(v0.z, v1.z, v2.z, h.z))
        return false;

    const vx_vertex normal = vx__vertex_cross(e0, e1);
    const float d = -vx__vertex_dot(normal, v0);
    return vx__plane_box_overlap(normal, d, h);
}

vx_mesh* vx_mesh_alloc(int num_vertices, int num_indices) {
    if (num_vertices < 0 || num_indices < 0) return nullptr;
    vx_mesh* mesh = static_cast<vx_mesh*>(calloc(1, sizeof(vx_mesh)));
    if (!mesh) return nullptr;
    mesh->vertices = static_cast<vx_vertex*>(calloc(size_t(num_vertices) + 1, sizeof(vx_vertex)));
    mesh->indices = static_cast<uint32_t*>(calloc(size_t(num_indices) + 1, sizeof(uint32_t)));
    if (!mesh->vertices || !mesh->indices) {
        vx_mesh_free(mesh);
        return nullptr;
    }
    mesh->num_vertices = uint32_t(num_vertices);
    mesh->num_indices = uint32_t(num_indices);
    return mesh;
}

void vx_mesh_free(vx_mesh* mesh) {
    if (!mesh) return;
    free(mesh->vertices);
    free(mesh->normals);
    free(mesh->indices);
    free(mesh->normal_indices);
    free(mesh);
}

namespace {

// Steps of a grid loop from `lower` to `upper` in steps of `size`, one more for rounding; 0 when
// the loop would not run.
double grid_steps(float lower, float upper, float size) {
    const double n = (double(upper) - double(lower)) / double(size);
    return n > 0.0 ? std::ceil(n) + 1.0 : 0.0;
}

struct CellRange {
    float lx, ux, ly, uy, lz, uz;
    double nx, ny, nz;
};

CellRange cell_range(const vx_triangle& tri, float vsx, float vsy, float vsz) {
    const vx_aabb box = vx__triangle_aabb(tri);
    CellRange r;
    r.lx = vx__map_to_voxel(box.min.x, vsx, true), r.ux = vx__map_to_voxel(box.max.x, vsx, false);
    r.ly = vx__map_to_voxel(box.min.y, vsy, true), r.uy = vx__map_to_voxel(box.max.y, vsy, false);
    r.lz = vx__map_to_voxel(box.min.z, vsz, true), r.uz = vx__map_to_voxel(box.max.z, vsz, false);
    r.nx = grid_steps(r.lx, r.ux, vsx), r.ny = grid_steps(r.ly, r.uy, vsy),
    r.nz = grid_steps(r.lz, r.uz, vsz);
    return r;
}

vx_triangle triangle_at(const vx_mesh* m, uint32_t i) {
    return {m->vertices[m->indices[i]], m->vertices[m->indices[i + 1]], m->vertices[m->indices[i + 2]]};
}

} // namespace

double vx_voxelize_cell_count(const vx_mesh* m, float vsx, float vsy, float vsz) {
    if (!m || !m->indices || !m->vertices || !(vsx > 0.0f) || !(vsy > 0.0f) || !(vsz > 0.0f)) return 0.0;
    double cells = 0.0;
    for (uint32_t i = 0; i + 2 < m->num_indices; i += 3) {
        if (m->indices[i] >= m->num_vertices || m->indices[i + 1] >= m->num_vertices ||
            m->indices[i + 2] >= m->num_vertices)
            return 0.0;
        const vx_triangle tri = triangle_at(m, i);
        if (double(vx__triangle_area(tri)) < kEpsilon) continue;
        const CellRange r = cell_range(tri, vsx, vsy, vsz);
        // Every step of each loop counts: an outer loop also runs where an inner one has nothing.
        cells += r.nx * (1.0 + r.ny * (1.0 + r.nz));
    }
    return cells;
}

vx_mesh* vx_voxelize(const vx_mesh* m, float vsx, float vsy, float vsz, float precision) {
    if (!m || !(vsx > 0.0f) || !(vsy > 0.0f) || !(vsz > 0.0f)) return nullptr;
    if (m->num_indices && (!m->indices || !m->vertices)) return nullptr;
    for (uint32_t i = 0; i < m->num_indices; ++i)
        if (m->indices[i] >= m->num_vertices) return nullptr;

    const vx_vertex hvs{vsx / 2.0f, vsy / 2.0f, vsz / 2.0f, 0.0f, 0.0f};
    Table table;
    table.t.buckets = static_cast<vx_hash_node**>(calloc(kVoxelTableBuckets, sizeof(vx_hash_node*)));
    if (!table.t.buckets) return nullptr;
    table.t.size = kVoxelTableBuckets;
    table.tails.assign(kVoxelTableBuckets, nullptr);
    uint32_t nvoxels = 0;
    bool oom = false;

    for (uint32_t i = 0; i + 2 < m->num_indices && !oom; i += 3) {
        const vx_triangle tri = triangle_at(m, i);
        if (double(vx__triangle_area(tri)) < kEpsilon) continue;
        const CellRange r = cell_range(tri, vsx, vsy, vsz);
        if (!std::isfinite(r.nx * (1.0 + r.ny * (1.0 + r.nz)))) return nullptr;
        // The step counts stop a loop whose cell size no longer moves the coordinate.
        double ix = 0.0, iy = 0.0, iz = 0.0;
        for (float x = r.lx; x < r.ux && ix < r.nx && !oom; x += vsx, ix += 1.0) {
            iy = 0.0;
            for (float y = r.ly; y < r.uy && iy < r.ny && !oom; y += vsy, iy += 1.0) {
                iz = 0.0;
                for (float z = r.lz; z < r.uz && iz < r.nz && !oom; z += vsz, iz += 1.0) {
                    const vx_vertex cmin{x - hvs.x, y - hvs.y, z - hvs.z, 0.0f, 0.0f};
                    const vx_vertex cmax{x + hvs.x, y + hvs.y, z + hvs.z, 0.0f, 0.0f};
                    const vx_vertex center{(cmin.x + cmax.x) / 2.0f, (cmin.y + cmax.y) / 2.0f,
                                           (cmin.z + cmax.z) / 2.0f, 0.0f, 0.0f};
                    const vx_vertex half{std::fabs(cmax.x - cmin.x) / 2.0f + precision,
                                         std::fabs(cmax.y - cmin.y) / 2.0f + precision,
                                         std::fabs(cmax.z - cmin.z) / 2.0f + precision, 0.0f, 0.0f};
                    if (!vx__triangle_box_overlap(center, half, tri)) continue;
                    vx_vertex* record = static_cast<vx_vertex*>(malloc(sizeof(vx_vertex)));
                    if (!record) {
                        oom = true;
                        break;
                    }
                    *record = center;
                    record->u = (tri.p1.u + tri.p2.u + tri.p3.u) / 3.0f;
                    record->v = (tri.p1.v + tri.p2.v + tri.p3.v) / 3.0f;
                    const uint32_t bucket = vx__vertex_hash(center, kVoxelTableBuckets);
                    if (vx__hash_table_insert(&table, bucket, record, &oom))
                        ++nvoxels;
                    else
                        free(record);
                    // Cubes of eight vertices each: more than a mesh may hold stops the scan.
                    if (nvoxels > VOXEL_MAX_VOXELS) {
                        count_allowed("voxelize", "voxels", nvoxels, VOXEL_MAX_VOXELS);
                        return nullptr;
                    }
                }
            }
        }
    }
    if (oom || nvoxels > 0xFFFFFFFFu / 36) return nullptr;

    vx_mesh* out = static_cast<vx_mesh*>(calloc(1, sizeof(vx_mesh)));
    if (!out) return nullptr;
    out->vertices = static_cast<vx_vertex*>(calloc(size_t(nvoxels) * 8 + 1, sizeof(vx_vertex)));
    out->indices = static_cast<uint32_t*>(calloc(size_t(nvoxels) * 36 + 1, sizeof(uint32_t)));
    out->normal_indices = static_cast<uint32_t*>(calloc(size_t(nvoxels) * 36 + 1, sizeof(uint32_t)));
    out->normals = static_cast<vx_vertex*>(calloc(6, sizeof(vx_vertex)));
    if (!out->vertices || !out->indices || !out->normal_indices || !out->normals) {
        vx_mesh_free(out);
        return nullptr;
    }
    memcpy(out->normals, vx_normals, sizeof(vx_normals));
    out->num_normals = 6;
    for (uint32_t b = 0; b < table.t.size; ++b)
        for (vx_hash_node* node = table.t.buckets[b]; node; node = node->next)
            vx__add_voxel(out, *node->data, hvs);
    return out;
}

} // namespace ksc
