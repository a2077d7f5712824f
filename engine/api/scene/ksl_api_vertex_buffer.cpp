// Raw vertex buffers of the scripting API: thin calls over the core vertex buffers of the engine
// core's list.
#include "api/scene/ksl_api_vertex_buffer.h"
#include "api/common/ksl_api_mapping.h"

#include "ksl_engine_services.h"
#include "ksl_utils.h"

#include "base/ksc_limits.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_renderer.h"
#include "objects/ksc_vertex_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Both pointers are set or both are null, so callers need to test only `vb`.
struct Found {
    ksc::VertexBuffer* vb = nullptr;
    ksc::Renderer* renderer = nullptr;
};

// The listed buffer and the window's renderer; nothing unless both are there.
Found find(int window_id, int id) {
    ksl::CoreServices* core = ksl::api::core();
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    // The buffer is looked up only once the window's renderer is known, so a listed id still
    // counts as not found when its window does not resolve.
    ksc::VertexBuffer* vb = core && renderer ? core->vertex_buffer_get(id) : nullptr;
    return vb ? Found{vb, renderer} : Found{};
}

// Needs a non-null vertex buffer; one without a GPU buffer counts as unmapped.
bool is_mapped(const ksc::VertexBuffer* vb) {
    const ksc::GpuBuffer* buffer = vb->get_gpu_buffer();
    return buffer && buffer->get_mapped_ptr();
}

// A typed write's answer: an unmapped buffer is passed quietly, a refused reach is 0.
template <class Write> int typed_write(int window_id, int id, Write write) {
    // `write` runs only with a listed and mapped buffer, so the setters' lambdas can use both
    // members of Found without tests of their own.
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    if (!is_mapped(f.vb)) return 1;
    return write(f) ? 1 : 0;
}

} // namespace

KSL_API_C int ksl_vertex_buffer_create(int window_id, int* id, unsigned size, unsigned count) {
    ksl::CoreServices* core = ksl::api::core();
    ksc::Renderer* renderer = ksl::api::renderer(window_id);
    if (!core || !renderer || !ksl::api::gpu_can_make(ksl::api::window(window_id))) return 0;
    // Both limits are checked before any allocation, so a refused request creates and lists
    // nothing.
    if (!ksc::count_allowed("vb create", "bytes", size, core->get_script_gpu_buffer_max_size()) ||
        !ksc::count_allowed("vb create", "attributes", count, ksc::VERTEX_BUFFER_MAX_ATTRIBS))
        return 0;
    // With nothrow, running out of memory here gives a null pointer and the answer 0, not an
    // exception leaving a C interface.
    auto* vb = new (std::nothrow) ksc::VertexBuffer;
    if (!vb) return 0;
    // The buffer is allocated before it is listed, so a lookup by id cannot find it ahead of its
    // alloc call. Once added, it is reached through the list and released by
    // ksl_vertex_buffer_kill.
    vb->alloc(renderer, size, count);
    core->vertex_buffer_add(vb);
    if (id) *id = vb->getid();
    return 1;
}

KSL_API_C int ksl_vertex_buffer_kill(int window_id, int id) {
    // Freed once no thread can still be binding or drawing it.
    ksl::CoreServices* core = ksl::api::core();
    // The window must resolve here too; if it does not, the answer is 0 and the buffer stays
    // listed.
    return core && ksl::api::renderer(window_id) ? core->vertex_buffer_kill(id, window_id) : 0;
}

KSL_API_C int ksl_vertex_buffer_bind(int window_id, int id) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    f.vb->bind(f.renderer);
    return 1;
}

KSL_API_C int ksl_vertex_buffer_unbind(int window_id, int id) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    f.vb->unbind(f.renderer);
    return 1;
}

KSL_API_C int ksl_vertex_buffer_draw_points(int window_id, int id, unsigned count, unsigned first) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    f.vb->draw_points(f.renderer, count, first);
    return 1;
}

KSL_API_C int ksl_vertex_buffer_draw_lines(int window_id, int id, unsigned count, unsigned first, int mode) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    // The mode is cast unchecked, so the core's draw call is what has to cope with values outside
    // the enum.
    f.vb->draw_lines(f.renderer, count, first, static_cast<ksc::LINE_RENDER_MODE>(mode));
    return 1;
}

KSL_API_C int ksl_vertex_buffer_draw_triangles(int window_id, int id, unsigned count, unsigned first,
                                               int mode) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    f.vb->draw_triangles(f.renderer, count, first, static_cast<ksc::PRIMITIVE_TYPE>(mode));
    return 1;
}

// The window id is ignored and no renderer is needed, so attributes can be described even when the
// window does not resolve. The buffer is looked up in the engine core's list directly, not through
// find.
KSL_API_C int ksl_vertex_buffer_set_vertex_attrib_data(int, int id, unsigned index, unsigned location,
                                                       int type, int components, int stride, int offset) {
    ksl::CoreServices* core = ksl::api::core();
    ksc::VertexBuffer* vb = core ? core->vertex_buffer_get(id) : nullptr;
    if (!vb) return 0;
    // A slot of another type would be enabled with no data behind it.
    if (type != 1 && type != 2) {
        ksl::Utils::tracef_error("vb set_vertex_attrib_data: type %d is neither 1 (32-bit floats) nor 2 "
                                 "(32-bit unsigned integers); slot %u of vertex buffer %d is left as it was.",
                                 type, index, id);
        return 0;
    }
    // The index is not checked here, and 1 is returned whether or not the slot exists.
    vb->set_vertex_attrib_data(index, location, type, components, stride, offset);
    return 1;
}

KSL_API_C int ksl_vertex_buffer_set_vertex_attrib_instancing_divisor(int, int id, unsigned index,
                                                                     int divisor) {
    ksl::CoreServices* core = ksl::api::core();
    ksc::VertexBuffer* vb = core ? core->vertex_buffer_get(id) : nullptr;
    if (!vb) return 0;
    // Like the attribute description, this takes no renderer and ignores the window id; it answers
    // 1 whatever the index.
    vb->set_vertex_attrib_instancing_divisor(index, divisor);
    return 1;
}

KSL_API_C void* ksl_vertex_buffer_map(int window_id, int id, const char* access, unsigned* size) {
    Found f = find(window_id, id);
    // Even the failure path goes through mapped_with_size, so that `size` is dealt with in the
    // same way on every return.
    if (!f.vb) return ksl::api::mapped_with_size(nullptr, size, 0);
    ksc::GpuBuffer* buffer = f.vb->get_gpu_buffer();
    // Read before mapping, so both the existing and the new mapping report the same byte count.
    const unsigned bytes = buffer ? buffer->get_data()->size : 0;
    // A buffer that is already mapped hands back its current pointer and is not mapped again.
    // `access` is ignored in that case: asking for "GL_READ_WRITE" while a write-only mapping is
    // open does not make it readable.
    if (buffer && buffer->get_mapped_ptr())
        return ksl::api::mapped_with_size(buffer->get_mapped_ptr(), size, bytes);
    // The match is exact and case-sensitive, and null is tested before strcmp; whatever fails it
    // falls back to "GL_WRITE_ONLY".
    const bool known =
        access && (strcmp(access, "GL_WRITE_ONLY") == 0 || strcmp(access, "GL_READ_WRITE") == 0 ||
                   strcmp(access, "GL_READ_ONLY") == 0);
    return ksl::api::mapped_with_size(f.vb->map(f.renderer, known ? access : "GL_WRITE_ONLY"), size, bytes);
}

// Pointers obtained from ksl_vertex_buffer_map must not be used after this call.
KSL_API_C int ksl_vertex_buffer_unmap(int window_id, int id) {
    Found f = find(window_id, id);
    if (!f.vb) return 0;
    f.vb->unmap(f.renderer);
    return 1;
}

KSL_API_C int ksl_vertex_buffer_set_value_1f(int window_id, int id, unsigned offset, float x) {
    // The lambda captures by reference, which works because typed_write calls it before returning
    // and does not keep it.
    return typed_write(window_id, id, [&](Found& f) { return f.vb->set_value_1f(f.renderer, offset, x); });
}
KSL_API_C int ksl_vertex_buffer_set_value_2f(int window_id, int id, unsigned offset, float x, float y) {
    return typed_write(window_id, id, [&](Found& f) { return f.vb->set_value_2f(f.renderer, offset, x, y); });
}
KSL_API_C int ksl_vertex_buffer_set_value_3f(int window_id, int id, unsigned offset, float x, float y,
                                             float z) {
    return typed_write(window_id, id,
                       [&](Found& f) { return f.vb->set_value_3f(f.renderer, offset, x, y, z); });
}
KSL_API_C int ksl_vertex_buffer_set_value_4f(int window_id, int id, unsigned offset, float x, float y,
                                             float z, float w) {
    return typed_write(window_id, id,
                       [&](Found& f) { return f.vb->set_value_4f(f.renderer, offset, x, y, z, w); });
}
KSL_API_C int ksl_vertex_buffer_set_value_4x4f(int window_id, int id, unsigned offset, float* m) {
    // A null matrix is caught before the write could read it. The answer is then 1 if the buffer
    // is found, mapped or not, and nothing is written.
    if (!m) return find(window_id, id).vb ? 1 : 0;
    return typed_write(window_id, id, [&](Found& f) { return f.vb->set_value_4x4f(f.renderer, offset, m); });
}
KSL_API_C int ksl_vertex_buffer_set_value_1ui(int window_id, int id, unsigned offset, unsigned value) {
    return typed_write(window_id, id,
                       [&](Found& f) { return f.vb->set_value_1ui(f.renderer, offset, value); });
}

KSL_API_C int ksl_vertex_buffer_particles_update_color_alpha(int id, int count, int offset, int stride,
                                                             float decrement) {
    // There is no window parameter, so window 0 must resolve for this call to work.
    Found f = find(0, id);
    ksc::GpuBuffer* buffer = f.vb ? f.vb->get_gpu_buffer() : nullptr;
    if (!buffer) return 0;
    // Held in 64 bits so the range test below cannot wrap. For 3 colours at offset 12 with stride
    // 28 the last one ends at 12 + 2 * 28 + 16 = 84, so 84 bytes are enough and 83 are refused. A
    // single colour may have any stride, since the stride is then multiplied by 0.
    const uint64_t size = buffer->get_data()->size;
    // The last alpha ends at offset + (count - 1) * stride + 16; colours do not overlap, so a count
    // never runs past the buffer's colours.
    const bool fits = count <= 0 || (offset >= 0 && (count == 1 || stride >= 16) &&
                                     uint64_t(offset) + uint64_t(count - 1) * uint64_t(stride) + 16 <= size);
    if (!fits) {
        ksl::Utils::tracef_error(
            "vb particles_update_color_alpha: %d colours of stride %d at offset %d lie outside "
            "the %llu bytes of vertex buffer %d.",
            count, stride, offset, static_cast<unsigned long long>(size), id);
        return 0;
    }
    // An open mapping is ended first because it may be write-only, and the alphas have to be read.
    // A pointer the script got from an earlier map is invalid from here on.
    if (buffer->get_mapped_ptr()) f.vb->unmap(f.renderer);
    auto* base = static_cast<unsigned char*>(f.vb->map(f.renderer, "GL_READ_WRITE"));
    if (!base) return 0;
    // A count of 0 or less passes the range test and runs no iteration, so the buffer is only
    // mapped and unmapped.
    for (int k = 0; k < count; ++k) {
        // The 12 skips the three 4-byte floats before the alpha. With offset 16 and stride 32, the
        // alpha of colour 2 lies at 16 + 64 + 12 = 92.
        unsigned char* at = base + size_t(offset) + size_t(k) * size_t(stride) + 12;
        float alpha;
        // Copied with memcpy because offset and stride need not be multiples of 4, and a float
        // must not be read through a misaligned pointer.
        memcpy(&alpha, at, sizeof(alpha));
        alpha -= decrement;
        // Keeps a faded colour at 0 over repeated calls: 0.05 lowered by 0.1 is stored as 0, not
        // -0.05.
        if (alpha < 0.0f) alpha = 0.0f;
        memcpy(at, &alpha, sizeof(alpha));
    }
    // The buffer is left unmapped even if it was mapped on entry, so a script must map it again
    // before further typed writes; until then they answer 1 and write nothing.
    f.vb->unmap(f.renderer);
    return 1;
}
