/*
 * Drives particle physics through the plug-in and moves its results into the engine's vertex
 * buffers. Calls reach the plug-in in two ways: acquired() may load it, while peeked() only finds
 * one that is already there. A script therefore begins with a call that acquires, such as
 * ksl_flex_start or the solver creator, before it makes particles and shapes and places them. The
 * copy calls hold two mappings at once, the plug-in's positions and the vertex buffer, and close
 * what they opened before returning. No simulation state is kept here: it stays in the plug-in,
 * named by ids.
 */
#include "api/plugins/ksl_api_flex.h"

#include "ksl_engine_services.h"

#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "api/plugins/iface/ksc_flex_plugin.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_vertex_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// These three have to be defined before the include below, which is expanded with them.
#define KSL_PLUGIN_FAMILY flex
#define KSL_PLUGIN_INTERFACE ksc::FleXPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_flex_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

using Plugin = ksc::FleXPlugin;

// For calls that may be the first to need the plug-in, since this can load it.
Plugin* acquired() {
    return ksl::api::plugin_as<Plugin>(ksl_flex_get_plugin());
}

// For calls that make sense only once the plug-in is in use. Null means it is absent, and the
// callers then answer 0 or false.
Plugin* peeked() {
    return ksl::api::plugin_as<Plugin>(ksl_flex_peek_plugin());
}

// A creator: nothing is made for a null out-parameter; the plug-in's id goes through it, and only an
// id above 0 counts as made.
template <class Make> int create(Plugin* plugin, int* out, Make&& make) {
    // The caller's acquired() or peeked() has already run as an argument by now, so a null `out`
    // still lets a solver creation load the plug-in. Past this test `out` is written even on
    // failure: an answer of 0 leaves 0 there and the call returns 0.
    if (!plugin || !out) return 0;
    *out = make(plugin);
    return *out > 0 ? 1 : 0;
}

// A map call: the plug-in's array through `out` when the caller wants it.
template <class T, class Map> int map_array(T** out, Map&& map) {
    // The array is still mapped when this returns; closing it is a separate call for the script.
    // The answer 1 says only that the plug-in was there, so the script has to test the pointer
    // itself.
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    T* array = map(plugin);
    if (out) *out = array;
    return 1;
}

// A vertex buffer of the engine core with the current window's renderer, and its size in bytes.
struct VertexTarget {
    ksc::VertexBuffer* vb = nullptr;
    // Kept beside the buffer because both map and unmap need it.
    ksc::Renderer* renderer = nullptr;
    std::uint64_t size = 0;
};

// Each lookup gives null when the one before it did, so the single test at the end covers a
// missing core, a missing renderer, an unknown id and a buffer without GPU storage. On false `out`
// is left as it was.
bool find_vertex_buffer(int id, VertexTarget* out) {
    ksl::CoreServices* core = ksl::api::core();
    ksc::Renderer* renderer = ksl::api::renderer(0);
    ksc::VertexBuffer* vb = core && renderer ? core->vertex_buffer_get(id) : nullptr;
    ksc::GpuBuffer* buffer = vb ? vb->get_gpu_buffer() : nullptr;
    if (!buffer) return false;
    *out = {vb, renderer, buffer->get_data()->size};
    return true;
}

// Whether `count` records of `span` bytes, the first at `offset` and each next `stride` bytes on,
// all lie inside `size` bytes.
bool records_fit(int count, int offset, int stride, int span, std::uint64_t size) {
    // With no records no byte is touched, so the offset does not matter; the copy calls then map,
    // write nothing and answer 1.
    if (count <= 0) return true;
    const std::int64_t first = offset;
    // Widening before the multiplication keeps a large count and stride from overflowing an int.
    // The stride may be negative, so both ends are tested: count 3, offset 64 and stride -32 put
    // the last record at 0, which passes the lower test, and with span 32 the highest byte end is
    // 64 + 32 = 96, so size must be at least 96.
    const std::int64_t last = first + std::int64_t(count - 1) * stride;
    return std::min(first, last) >= 0 && std::uint64_t(std::max(first, last)) + std::uint64_t(span) <= size;
}

// The buffer mapped afresh with `access` (a mapping the script left open is closed first, so that
// its access does not stand in for ours); null when the mapping yields nothing.
unsigned char* map_vertices(const VertexTarget& target, const char* access) {
    // Whoever gets a pointer from here has to call unmap with the same renderer once the writing
    // is done.
    if (target.vb->get_gpu_buffer()->get_mapped_ptr()) target.vb->unmap(target.renderer);
    return static_cast<unsigned char*>(target.vb->map(target.renderer, access));
}

// A shape's placement: the position's four floats or (0, 0, 0, 1); the rotation's quaternion, or with
// `euler` the rotation of its first three floats as angles in degrees, or the identity.
void placement(const float* position, const float* rotation, bool euler, ksc::vec4* at, ksc::quat* turn) {
    *at = ksc::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    *turn = ksc::quat();
    // All four floats are read, so a caller that has only x, y and z must supply the fourth
    // itself.
    if (position) *at = ksc::vec4(position[0], position[1], position[2], position[3]);
    if (!rotation) return;
    if (euler)
        turn->from_euler(rotation[0], rotation[1], rotation[2]);
    else
        *turn = ksc::quat(rotation[0], rotation[1], rotation[2], rotation[3]);
}

// Shared by both box calls, which differ only in how `rotation` is read: four floats without
// `euler`, three with it.
int set_box(int shapes, int index, int flags, float x, float y, float z, const float* position,
            const float* rotation, bool euler) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    ksc::vec4 at;
    ksc::quat turn;
    placement(position, rotation, euler, &at, &turn);
    return plugin->shapes_set_box(shapes, index, flags, x, y, z, &at, &turn);
}

int set_mesh(int shapes, int index, int flags, int mesh_id, const float* position, const float* rotation,
             bool euler) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    // Window 0 stands for the current window, as in find_vertex_buffer. The lookup comes before
    // the placement, so an unknown mesh never reaches the plug-in.
    auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(0, mesh_id));
    if (!mesh) return 0;
    ksc::vec4 at;
    ksc::quat turn;
    placement(position, rotation, euler, &at, &turn);
    return plugin->shapes_set_mesh(shapes, index, flags, mesh, &at, &turn);
}

} // namespace

bool ksl_flex_start() {
    Plugin* plugin = acquired();
    return plugin && plugin->flex_start();
}

bool ksl_flex_stop() {
    // Peeking keeps a stop without a start from loading the plug-in merely to stop it.
    Plugin* plugin = peeked();
    return plugin && plugin->flex_stop();
}

int ksl_flex_get_version(int* version) {
    // Tested before acquiring, so a call that could not deliver anything does not load the
    // plug-in.
    if (!version) return 0;
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    *version = plugin->get_version();
    return 1;
}

int ksl_flex_get_compute_device_name(char* name) {
    if (!name) return 0;
    Plugin* plugin = acquired();
    if (!plugin) return 0;
    return ksl::api::copy_name(name, plugin->get_compute_device_name());
}

int ksl_flex_solver_create(int size, int* solver) {
    // The only creator that acquires; particles and shapes peek, and so answer 0 until something
    // else has brought the plug-in in.
    return create(acquired(), solver, [&](Plugin* p) { return p->solver_create(size); });
}

int ksl_flex_particles_create(int size, int* particles) {
    return create(peeked(), particles, [&](Plugin* p) { return p->particles_create(size); });
}

int ksl_flex_shapes_create(int size, int* shapes) {
    return create(peeked(), shapes, [&](Plugin* p) { return p->shapes_create(size); });
}

int ksl_flex_make_phase(int a, int b, int c, int* phase) {
    if (!phase) return 0;
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    *phase = plugin->make_phase(a, b, c);
    return 1;
}

int ksl_flex_particles_map_active_indices(int particles, int** out) {
    return map_array(out, [&](Plugin* p) { return p->particles_map_active_indices(particles); });
}

int ksl_flex_particles_map_position(int particles, float** out) {
    return map_array(out, [&](Plugin* p) { return p->particles_map_position(particles); });
}

int ksl_flex_particles_map_velocity(int particles, float** out) {
    return map_array(out, [&](Plugin* p) { return p->particles_map_velocity(particles); });
}

int ksl_flex_particles_map_phase(int particles, int** out) {
    return map_array(out, [&](Plugin* p) { return p->particles_map_phase(particles); });
}

// Makes the first `count` particles the active ones: a count of 4 writes 0, 1, 2, 3. The caller
// has to keep `count` within the mapped array.
int ksl_flex_particles_update_active(int particles, int count) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    plugin->particles_set_num_active_indices(particles, count);
    int* indices = plugin->particles_map_active_indices(particles);
    if (indices)
        for (int i = 0; i < count; ++i)
            indices[i] = i;
    plugin->particles_unmap_active_indices(particles);
    return 1;
}

int ksl_flex_particles_copy_to_vb(int particles, const char* attribute, int vb, int count, int offset,
                                  int stride, bool fade, float fade_step) {
    Plugin* plugin = peeked();
    if (!plugin || !attribute || std::strcmp(attribute, "position") != 0) return 0;
    // Mapped first and unmapped last. Once this has given an array, every path must run down to
    // particles_unmap_position, which is why the steps below nest and set `copied` instead of
    // returning early.
    const float* positions = plugin->particles_map_position(particles);
    if (!positions) return 0;
    // With fade each vertex also holds the alpha 28 bytes after its position.
    const int span = fade ? 32 : 16;
    int copied = 0;
    VertexTarget target;
    // The whole range is checked before mapping, so a copy that does not fit writes nothing at all
    // rather than a part.
    if (find_vertex_buffer(vb, &target) && records_fit(count, offset, stride, span, target.size)) {
        // The alphas are read back, so a fading copy maps for reading too.
        unsigned char* base = map_vertices(target, fade ? "GL_READ_WRITE" : "GL_WRITE_ONLY");
        if (base) {
            std::int64_t cursor = offset;
            for (int i = 0; i < count; ++i, cursor += stride) {
                unsigned char* at = base + cursor;
                float position[4];
                // Copied through a local array because the script's offset and stride need not
                // give an address aligned for floats. The source is always packed at four floats
                // per particle, whatever the stride of the target.
                std::memcpy(position, positions + std::size_t(i) * 4, sizeof position);
                // The plug-in's own fourth component is replaced, so the vertex holds a position
                // with w 1.
                position[3] = 1.0f;
                std::memcpy(at, position, sizeof position);
                if (!fade) continue;
                float alpha;
                // The alpha in the buffer is the running state of the fade, so each call lowers it
                // further: 0.25 with a step of 0.1 gives 0.15, then 0.05, then 0.
                std::memcpy(&alpha, at + 28, sizeof alpha);
                alpha -= fade_step;
                if (alpha < 0.0f) alpha = 0.0f;
                std::memcpy(at + 28, &alpha, sizeof alpha);
            }
            target.vb->unmap(target.renderer);
            copied = 1;
        }
    }
    plugin->particles_unmap_position(particles);
    return copied;
}

// The short way for a buffer that holds nothing but packed four-float positions: one block copy,
// in which the fourth component stays as the plug-in has it.
int ksl_flex_particles_copy_position_to_vb_fast(int particles, int vb, int count) {
    Plugin* plugin = peeked();
    if (!plugin) return 0;
    const float* positions = plugin->particles_map_position(particles);
    if (!positions) return 0;
    int copied = 0;
    VertexTarget target;
    if (find_vertex_buffer(vb, &target) && records_fit(count, 0, 16, 16, target.size)) {
        unsigned char* base = map_vertices(target, "GL_WRITE_ONLY");
        if (base) {
            // A negative count would turn into a huge size here, and records_fit lets it through,
            // so the test is needed.
            if (count > 0) std::memcpy(base, positions, std::size_t(count) * 16);
            target.vb->unmap(target.renderer);
            copied = 1;
        }
    }
    plugin->particles_unmap_position(particles);
    return copied;
}

int ksl_flex_shapes_set_box(int shapes, int index, int flags, float x, float y, float z, float* position,
                            float* rotation) {
    return set_box(shapes, index, flags, x, y, z, position, rotation, false);
}

int ksl_flex_shapes_set_box_v2(int shapes, int index, int flags, float x, float y, float z, float* position,
                               float* angles) {
    // Three angles in degrees are enough here, since the fourth float of `angles` is not read.
    return set_box(shapes, index, flags, x, y, z, position, angles, true);
}

int ksl_flex_shapes_set_mesh(int shapes, int index, int flags, int mesh, float* position, float* rotation) {
    return set_mesh(shapes, index, flags, mesh, position, rotation, false);
}

int ksl_flex_shapes_set_mesh_v2(int shapes, int index, int flags, int mesh, float* position, float* angles) {
    return set_mesh(shapes, index, flags, mesh, position, angles, true);
}
