// Vertex buffers and geometry drawing in the OpenGL renderer: the GL vertex buffer, index buffer
// and vertex array object of each geometry store, the writes of what changed, the vertex layout
// (generic attributes or the fixed-function arrays), the draw calls, raw vertex buffers and the
// direct draws.
//
// Every draw is checked against what the GL buffers really hold: a range past the vertices, the
// indices or an instance array is refused with an error line instead of letting GL read beyond a
// buffer.
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_mega_geometry.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_buffers.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "geometry/ksc_vertex.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace ksc {

namespace {

// A type without a case of its own is drawn as plain triangles.
GLenum gl_primitive(int type) {
    switch (type) {
    case PRIMITIVE_TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case PRIMITIVE_LINES:
        return GL_LINES;
    case PRIMITIVE_LINE_STRIP:
        return GL_LINE_STRIP;
    case PRIMITIVE_LINE_LOOP:
        return GL_LINE_LOOP;
    case PRIMITIVE_LINES_ADJACENCY:
        return GL_LINES_ADJACENCY;
    case PRIMITIVE_LINE_STRIP_ADJACENCY:
        return GL_LINE_STRIP_ADJACENCY;
    case PRIMITIVE_PATCHES:
        return GL_PATCHES;
    case PRIMITIVE_POINTS:
        return GL_POINTS;
    case PRIMITIVE_TRIANGLE_FAN:
        return GL_TRIANGLE_FAN;
    case PRIMITIVE_QUADS:
        return GL_QUADS;
    case PRIMITIVE_QUAD_STRIP:
        return GL_QUAD_STRIP;
    default:
        return GL_TRIANGLES;
    }
}

// Tessellation overrides the primitive type, because tessellation shaders accept only patches.
GLenum draw_mode(GeometryCore* g) {
    return g->get_tessellation_state() ? GL_PATCHES : gl_primitive(g->get_primitive_type());
}

// While a buffer is bound, GL reads the pointer arguments of layout and draw calls as byte offsets
// into it.
const void* as_offset(uint64_t bytes) {
    return reinterpret_cast<const void*>(uintptr_t(bytes));
}

// What the four interleaved attributes of a store look like to GL.
struct InterleavedAttrib {
    // A negative location means the attribute is not fed to the shader, though its bytes still
    // take up room in the vertex record.
    int location;
    int dim;
    uint32_t size;
};

// The order is position, uv0, normal, colour, as in the vertex record. setup_interleaved() adds up
// the sizes in this order and picks the fixed-function array by the index.
void interleaved_attribs(GeometryCore* g, InterleavedAttrib out[4]) {
    out[0] = {g->get_position_attrib_location(), g->get_position_vector_dim(), g->get_position_elt_size()};
    out[1] = {g->get_uv0_attrib_location(), g->get_uv0_vector_dim(), g->get_uv0_elt_size()};
    out[2] = {g->get_normal_attrib_location(), g->get_normal_vector_dim(), g->get_normal_elt_size()};
    out[3] = {g->get_color_attrib_location(), g->get_color_vector_dim(), g->get_color_elt_size()};
}

// Attribute arrays the layout takes: the attribute limit keeps four slots for the interleaved
// attributes (compared as unsigned numbers, as GL reports the limit).
uint32_t max_separate_arrays(const RendererOpenGL::Record& r, GeometryCore* g) {
    // With 16 attributes and interleaved data the limit is 12, so a store with 14 arrays has its
    // first 12 fed. Layout, cleanup and draw checks all use this count and so agree on the arrays.
    const uint32_t limit = uint32_t(r.max_vertex_attribs) - (g->get_vertex_ptr() ? 4u : 0u);
    const uint32_t n = g->get_num_vertex_attrib_arrays();
    return n < limit ? n : limit;
}

// True when attribute array j of the layout is read per vertex from the buffer.
bool array_is_fed(GeometryCore* g, uint32_t j, VertexAttribArray* a) {
    if (!a || a->get_element_dim() < 1) return false;
    if (j < 4 && g->use_gl2_built_in_vertex_attribs_get_state()) return true;
    return a->get_location() >= 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Allocation

int RendererOpenGL::vertex_buffer_gcore_upload(RendererGpu* gpu, GeometryCore* g) {
    // The index buffer is made even if the vertex buffer failed; success needs both. A store
    // without indices therefore gets 0 here, although its vertex buffer may exist.
    const int vb = vertex_buffer_gcore_alloc(gpu, g);
    const int ib = index_buffer_gcore_alloc(gpu, g);
    return vb == 1 && ib == 1 ? 1 : 0;
}

int RendererOpenGL::vertex_buffer_gcore_alloc(RendererGpu* gpu, GeometryCore* g) {
    const Record& r = *_rec;
    if (!g) return 0;
    if (g->is_vb_uploaded()) return 1;
    release_vertex_array(*_rec);
    if (g->is_external_vb_source()) {
        // An external source is not allocated here; its owner must have done that before.
        if (!g->get_vb_source()->is_allocated()) return 0;
    } else {
        const uint32_t size = g->get_total_vertex_buffer_size();
        if (size == 0) return 0;
        // A nonzero setting in the renderer overrides the usage the geometry asks for.
        const int forced = r.buffer_usage[GPU_BUFFER_VERTEX];
        const BUFFER_OBJECT_USAGE usage = forced ? BUFFER_OBJECT_USAGE(forced) : g->get_vertex_buffer_usage();
        // A buffer that was not made is not reported as made.
        if (!gpu_buffer_alloc(gpu, g->vb(), g->get_vertex_buffer_type(), usage, size, nullptr)) return 0;
        // The new buffer holds nothing yet: the next update writes every array whole.
        g->update_interleaved_vertex_array_set_state(true);
        for (uint32_t k = 0; k < g->get_num_vertex_attrib_arrays(); ++k) {
            VertexAttribArray* a = g->get_vertex_attrib_array(k);
            if (!a) continue;
            a->set_update_range(0, a->get_num_elements());
            a->update_needed(true);
        }
    }
    g->vb_uploaded_set_state(true);
    g->update_thread();
    // The recorded context number lets vertex_buffer_gcore_kill() tell whether the context it runs
    // in may delete the buffer.
    g->set_owner_context(gl_contexts::current());
    return 1;
}

int RendererOpenGL::index_buffer_gcore_alloc(RendererGpu*, GeometryCore* g) {
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g) return 0;
    if (g->is_ib_uploaded()) return 1;
    // GL keeps the index buffer binding inside the vertex array object. With an array still bound
    // from an earlier draw, the binds below would change that array's index buffer.
    release_vertex_array(*_rec);
    const uint32_t size = g->get_total_index_buffer_size();
    if (size == 0 || !gl.glGenBuffers) return 0;
    const int forced = r.buffer_usage[GPU_BUFFER_INDEX];
    const int usage = forced ? forced : g->get_index_buffer_usage();
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    // Only room is reserved here; index_buffer_gcore_update() writes the faces, and the mark set
    // below requests it.
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, nullptr, _convert_bufer_object_usage(usage));
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g->set_ibo(name);
    g->set_index_buffer_owner_context(gl_contexts::current());
    g->set_ibo_size(size);
    // As the highest possible index, this makes indexed_draw_ok() refuse the store until the
    // update puts the real maximum in its place.
    g->set_ibo_max_index(0xFFFFFFFFu); // nothing written yet
    g->ib_uploaded_set_state(true);
    g->ib_update_faces_list_set_state(true);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Data transfer

int RendererOpenGL::vertex_buffer_gcore_update(GeometryCore* g) {
    if (!g) return 0;
    // The vertices of an external source are left to its owner; only this store's indices are
    // written then.
    if (!g->is_external_vb_source() &&
        (g->is_update_separate_vertex_arrays_needed() || g->is_update_interleaved_vertex_array_needed())) {
        GpuBufferData* vb = g->vb();
        gpu_buffer_bind(vb);

        // The interleaved array, whole, at byte 0; its mark goes only when the write was done.
        if (g->is_update_interleaved_vertex_array_needed()) {
            if (gpu_buffer_sub_data_write(vb, 0, g->get_interleaved_vertex_array_size(), g->get_vertex_ptr()))
                g->update_interleaved_vertex_array_set_state(false);
        }

        // Each marked array's update range at its packed place after the interleaved array.
        uint64_t running = g->get_interleaved_vertex_array_size();
        // Arrays lie one after another behind the interleaved data, in index order.
        // setup_separate() computes the same places, so a change to the packing has to be made in
        // both.
        for (uint32_t k = 0; k < g->get_num_vertex_attrib_arrays(); ++k) {
            VertexAttribArray* a = g->get_vertex_attrib_array(k);
            if (!a) continue;
            const uint32_t esize = uint32_t(a->get_element_size());
            if (a->is_update_needed() && a->get_data_ptr()) {
                const uint32_t first = a->get_update_first();
                const uint32_t count = a->get_update_count();
                // Added in 64 bits, so a large first and count cannot wrap around and pass the
                // test.
                if (uint64_t(first) + count > a->get_num_elements()) {
                    k_log_error("geometry %u - attribute array %u not written: update range %u + %u past its "
                                "%u elements.",
                                g->getid(), k, first, count, a->get_num_elements());
                    // The mark is cleared although nothing was written, so the same bad range is
                    // not reported again at every update.
                    a->update_needed(false);
                } else {
                    // With 4800 interleaved bytes and a first array of 100 elements of 16 bytes,
                    // the second array starts at 6400. An update from its element 10, at 12 bytes
                    // each, is written at 6400 + 120 = 6520.
                    const uint64_t offset = running + uint64_t(esize) * first;
                    const uint64_t bytes = uint64_t(esize) * count;
                    unsigned char* src =
                        static_cast<unsigned char*>(a->get_data_ptr()) + uint64_t(esize) * first;
                    // The write refuses (and logs) bytes past the buffer; the mark then stays.
                    if (offset + bytes <= 0xFFFFFFFFull &&
                        gpu_buffer_sub_data_write(vb, uint32_t(offset), uint32_t(bytes), src))
                        a->update_needed(false);
                }
            }
            // Arrays without changes move the place on as well, since later ones lie behind them.
            running += uint32_t(a->get_size());
        }
        gpu_buffer_unbind(vb);
    }
    index_buffer_gcore_update(g);
    return 1;
}

int RendererOpenGL::index_buffer_gcore_update(GeometryCore* g) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    // A 0 here also stands for nothing to do: the faces are unchanged or no index buffer was made
    // yet.
    if (!g || !g->is_ib_update_faces_list_needed() || !g->is_ib_uploaded()) return 0;
    release_vertex_array(*_rec);
    const uint32_t size = g->get_total_index_buffer_size();
    void* data = g->get_index_buffer_data_ptr();
    if (!size || !data || !gl.glBufferSubData) return 0;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->get_ibo());
    // The buffer grows but does not shrink. New storage goes under the same GL name, so vertex
    // arrays that recorded this index buffer stay valid.
    if (size > g->get_ibo_size()) {
        // The faces grew since the buffer was made: give it room for all of them.
        const int forced = _rec->buffer_usage[GPU_BUFFER_INDEX];
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, size, nullptr,
                        _convert_bufer_object_usage(forced ? forced : g->get_index_buffer_usage()));
        g->set_ibo_size(size);
    }
    gl.glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, size, data);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Computed from the faces just sent, since indexed_draw_ok() compares this value with the
    // vertices available.
    g->set_ibo_max_index(g->compute_max_index());
    // Cleared only after the write, so the early returns above leave the faces marked for a later
    // call.
    g->ib_update_faces_list_set_state(false);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Vertex layout

namespace {

void enable_client(GLenum array) {
    glEnableClientState(array);
}

// Describes the interleaved record to GL. The pointer calls capture the buffer bound as
// GL_ARRAY_BUFFER at that moment, so bind_vb() must have run first.
void setup_interleaved(const RendererOpenGL::Record& r, GeometryCore* g) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g->get_vertex_ptr()) return;
    const GLsizei stride = GLsizei(g->get_vertex_elt_size());
    InterleavedAttrib at[4];
    interleaved_attribs(g, at);
    const bool gl2 = g->use_gl2_built_in_vertex_attribs_get_state();
    // An attribute's place is fixed by the sizes of those before it in the vertex record; a
    // negative location only leaves it unfed.
    uint64_t offset = 0;
    // With sizes of 16 bytes each, the places are 0, 16, 32 and 48. If uv0 has location -1 it is
    // not fed, but the normal still starts at 32.
    for (int k = 0; k < 4; ++k) {
        const uint64_t place = offset;
        offset += at[k].size;
        if (at[k].location < 0) continue;
        if (gl2) {
            switch (k) {
            case 0:
                glVertexPointer(at[k].dim, GL_FLOAT, stride, as_offset(place));
                enable_client(GL_VERTEX_ARRAY);
                break;
            case 1:
                // Texture coordinate arrays exist per unit, so unit 0 is selected before the
                // pointer is set.
                if (gl.glClientActiveTexture) gl.glClientActiveTexture(GL_TEXTURE0);
                glTexCoordPointer(at[k].dim, GL_FLOAT, stride, as_offset(place));
                enable_client(GL_TEXTURE_COORD_ARRAY);
                break;
            case 2:
                // GL takes no component count for normals and reads three floats; the stride steps
                // over the rest of the record.
                glNormalPointer(GL_FLOAT, stride, as_offset(place));
                enable_client(GL_NORMAL_ARRAY);
                break;
            default:
                glColorPointer(at[k].dim, GL_FLOAT, stride, as_offset(place));
                enable_client(GL_COLOR_ARRAY);
                break;
            }
        } else if (gl.glEnableVertexAttribArray && gl.glVertexAttribPointer) {
            gl.glEnableVertexAttribArray(GLuint(at[k].location));
            gl.glVertexAttribPointer(GLuint(at[k].location), at[k].dim, GL_FLOAT, GL_FALSE, stride,
                                     as_offset(place));
        }
    }
}

// Describes the separate arrays that follow the interleaved data, with the same buffer binding
// required. For stores with built-in attributes, arrays 0 to 3 become position, texture
// coordinate, normal and colour.
void setup_separate(const RendererOpenGL::Record& r, GeometryCore* g) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    const uint32_t n = max_separate_arrays(r, g);
    const bool gl2 = g->use_gl2_built_in_vertex_attribs_get_state();
    uint64_t offset = g->get_interleaved_vertex_array_size();
    for (uint32_t j = 0; j < n; ++j) {
        VertexAttribArray* a = g->get_vertex_attrib_array(j);
        if (!a) continue;
        const uint64_t place = offset;
        // Moved on before the dimension test, so an array that cannot be pointed at still keeps
        // its room and those after it stay at the right offset.
        offset += uint32_t(a->get_size());
        const int dim = a->get_element_dim();
        if (dim < 1) continue; // no elements to point at
        const GLsizei esize = GLsizei(a->get_element_size());
        if (j < 4 && gl2) {
            switch (j) {
            case 0:
                enable_client(GL_VERTEX_ARRAY);
                glVertexPointer(dim, GL_FLOAT, esize, as_offset(place));
                break;
            case 1:
                if (gl.glClientActiveTexture) gl.glClientActiveTexture(GL_TEXTURE0);
                enable_client(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(dim, GL_FLOAT, esize, as_offset(place));
                break;
            case 2:
                enable_client(GL_NORMAL_ARRAY);
                // Three-float normals are packed tightly, which GL expresses as stride 0. For four
                // floats, the 16-byte element size makes GL skip the fourth.
                glNormalPointer(GL_FLOAT, dim == 3 ? 0 : esize, as_offset(place));
                break;
            default:
                enable_client(GL_COLOR_ARRAY);
                glColorPointer(dim, GL_FLOAT, esize, as_offset(place));
                break;
            }
        } else if (a->get_location() >= 0 && gl.glEnableVertexAttribArray && gl.glVertexAttribPointer) {
            const GLuint loc = GLuint(a->get_location());
            gl.glEnableVertexAttribArray(loc);
            // Stride 0 means that the elements follow each other with no gap, each made of dim
            // floats.
            gl.glVertexAttribPointer(loc, dim, GL_FLOAT, GL_FALSE, 0, as_offset(place));
            // A positive divisor makes the attribute advance once per that many instances instead
            // of once per vertex.
            if (gl.glVertexAttribDivisorARB && a->get_instancing_divisor() > 0)
                gl.glVertexAttribDivisorARB(loc, GLuint(a->get_instancing_divisor()));
        }
    }
}

// Undoes the two setup functions on contexts without vertex array objects, where enabled arrays
// are shared state and would leak into the next draw. Locations and array count must be unchanged
// since the bind, or some arrays stay enabled.
void cleanup_layout(const RendererOpenGL::Record& r, GeometryCore* g) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (g->use_gl2_built_in_vertex_attribs_get_state()) {
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        if (gl.glClientActiveTexture) gl.glClientActiveTexture(GL_TEXTURE0);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else if (gl.glDisableVertexAttribArray && g->get_vertex_ptr()) {
        InterleavedAttrib at[4];
        interleaved_attribs(g, at);
        for (const InterleavedAttrib& a : at)
            if (a.location >= 0) gl.glDisableVertexAttribArray(GLuint(a.location));
    }
    if (!gl.glDisableVertexAttribArray) return;
    const uint32_t n = max_separate_arrays(r, g);
    for (uint32_t j = 0; j < n; ++j) {
        VertexAttribArray* a = g->get_vertex_attrib_array(j);
        if (a && a->get_location() >= 0) {
            // A divisor left on a location would make the next user of it advance per instance.
            if (gl.glVertexAttribDivisorARB && a->get_instancing_divisor() > 0)
                gl.glVertexAttribDivisorARB(GLuint(a->get_location()), 0);
            gl.glDisableVertexAttribArray(GLuint(a->get_location()));
        }
    }
}

// Binds the store's vertex source as the array buffer, whatever kind of buffer it is.
void bind_vb(RendererOpenGL* renderer, GeometryCore* g) {
    GpuBufferData* source = g->get_vb_source();
    // The type is changed just for this bind and popped afterwards, so a source of another kind,
    // such as a storage buffer, keeps its own type.
    source->push_buffer_type();
    source->type = GPU_BUFFER_VERTEX;
    renderer->gpu_buffer_bind(source);
    source->pop_buffer_type();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Binding

int RendererOpenGL::vertex_buffer_gcore_bind(GeometryCore* g) {
    Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g || !g->is_vb_uploaded()) return 0;
    if (r.vao_supported) {
        // This bind replaces the array a previous draw left bound.
        r.vertex_array_left_bound = false;
        // Arrays belong to one context: each context that draws the store makes its own.
        bool fresh = false;
        gl.glBindVertexArray(context_vertex_array(r, g->vb()->vertex_arrays, &fresh));
        // The array just bound is empty, so the layout and the index buffer are recorded into it
        // now. Later binds in this context only need the array itself.
        if (fresh) {
            bind_vb(this, g);
            setup_interleaved(r, g);
            setup_separate(r, g);
            if (g->get_ibo()) gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->get_ibo());
        } else {
            // The vertex source is not bound on this path, as the array already refers to it, so
            // its flag is set by hand.
            g->get_vb_source()->bound = true;
        }
    } else {
        bind_vb(this, g);
        setup_interleaved(r, g);
        setup_separate(r, g);
        if (g->get_ibo()) gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->get_ibo());
    }
    if (g->get_primitive_type() == PRIMITIVE_POINTS && g->get_point_sprite_state()) {
        // Point sprites are an explicit switch only in the fixed-function part; with generic
        // attributes just the shader's point size has to be enabled.
        if (g->use_gl2_built_in_vertex_attribs_get_state()) glEnable(GL_POINT_SPRITE);
        glEnable(GL_PROGRAM_POINT_SIZE);
    }
    _rec->bound_geometry_id = g->getid();
    return 1;
}

// Ends drawing with the store. With vertex array objects the array stays bound and is only marked
// as left over, so a following bind can replace it without a bind to zero in between.
int RendererOpenGL::vertex_buffer_gcore_unbind(GeometryCore* g) {
    Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g) return 0;
    if (g->get_primitive_type() == PRIMITIVE_POINTS && g->get_point_sprite_state()) {
        if (g->use_gl2_built_in_vertex_attribs_get_state()) glDisable(GL_POINT_SPRITE);
        glDisable(GL_PROGRAM_POINT_SIZE);
    }
    // Cleared only if this store is the bound one, so a late unbind does not block draws of
    // another.
    if (_rec->bound_geometry_id == g->getid()) _rec->bound_geometry_id = 0;
    if (r.vao_supported) {
        r.vertex_array_left_bound = true;
        g->get_vb_source()->bound = false;
    } else {
        // Without an array object, the index binding, the buffer and the enabled attributes are
        // context state and are undone one by one.
        if (g->get_ibo()) gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gpu_buffer_unbind(g->get_vb_source());
        cleanup_layout(r, g);
    }
    return 1;
}

int RendererOpenGL::index_buffer_gcore_bind(GeometryCore* g) {
    release_vertex_array(*_rec);
    if (!g) return 0;
    if (g->get_ibo() && _rec->gl_funcs.glBindBuffer)
        _rec->gl_funcs.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->get_ibo());
    return 1;
}

int RendererOpenGL::index_buffer_gcore_unbind(GeometryCore* g) {
    release_vertex_array(*_rec);
    if (!g) return 0;
    if (_rec->gl_funcs.glBindBuffer) _rec->gl_funcs.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// How many vertices every per-vertex input of the store's layout can serve, and whether the
// vertex source holds the whole layout; 0 when it does not.
uint64_t vertex_fetch_limit(const RendererOpenGL::Record& r, GeometryCore* g) {
    const GpuBufferData* source = g->get_vb_source();
    // The source must hold the complete layout, not only the vertices of this draw. If it is too
    // small, the limit of 0 makes the checks refuse every draw that reads a vertex.
    if (!source->is_allocated() || g->get_total_vertex_buffer_size() > source->size) return 0;
    uint64_t limit = UINT64_MAX;
    if (g->get_vertex_ptr()) limit = g->get_num_vertices();
    const uint32_t n = max_separate_arrays(r, g);
    for (uint32_t j = 0; j < n; ++j) {
        VertexAttribArray* a = g->get_vertex_attrib_array(j);
        // Per-instance arrays advance with the instances, so their length says nothing about
        // vertices; instances_fit() checks them.
        if (!array_is_fed(g, j, a) || a->get_instancing_divisor() > 0) continue;
        if (a->get_num_elements() < limit) limit = a->get_num_elements();
    }
    // The untouched start value means that no per-vertex input was found, and the store's own
    // vertex count is used instead.
    return limit == UINT64_MAX ? g->get_num_vertices() : limit;
}

// True when every per-instance array of the layout holds enough elements for `instances`.
bool instances_fit(const RendererOpenGL::Record& r, GeometryCore* g, uint32_t instances) {
    const uint32_t n = max_separate_arrays(r, g);
    for (uint32_t j = 0; j < n; ++j) {
        VertexAttribArray* a = g->get_vertex_attrib_array(j);
        if (!array_is_fed(g, j, a) || a->get_instancing_divisor() <= 0) continue;
        // One element serves as many instances as the divisor: 25 elements with a divisor of 4 are
        // enough for 100 instances, and 101 are refused.
        if (uint64_t(a->get_num_elements()) * uint32_t(a->get_instancing_divisor()) < instances) return false;
    }
    return true;
}

// Checks an indexed draw of `count` indices of `index_size` bytes from index `first` of the
// store's index buffer, with vertex indices fetched from `fetch_store`'s vertex source.
bool indexed_draw_ok(RendererOpenGL* renderer, const RendererOpenGL::Record& r, GeometryCore* g,
                     GeometryCore* fetch_store, uint64_t first, uint64_t count, uint32_t index_size) {
    // Compares the end of the range in bytes: 60 indices from index 300 need (300 + 60) * 4 = 1440
    // bytes. A store without an index buffer is refused here too.
    if (!g->get_ibo() || (first + count) * index_size > g->get_ibo_size()) {
        renderer->k_log_error(
            "geometry %u - draw refused: indices %llu to %llu past its %u-byte index buffer.", g->getid(),
            static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + count),
            g->get_ibo_size());
        return false;
    }
    const uint64_t limit = vertex_fetch_limit(r, fetch_store);
    // With a limit of 800 the highest usable index is 799, so equality is refused. The maximum
    // covers the whole index buffer, so one index too high also stops draws of subsets that do not
    // use it.
    if (uint64_t(g->get_ibo_max_index()) >= limit) {
        renderer->k_log_error(
            "geometry %u - draw refused: its indices reach vertex %u, the vertex buffer serves %llu.",
            g->getid(), g->get_ibo_max_index(), static_cast<unsigned long long>(limit));
        return false;
    }
    return true;
}

// Checks a draw without indices. The 64-bit values let callers add offsets without wrapping, and
// negative starts or counts are refused before the cast to unsigned.
bool array_draw_ok(RendererOpenGL* renderer, const RendererOpenGL::Record& r, GeometryCore* fetch_store,
                   int64_t first, int64_t count, uint64_t range_limit) {
    const uint64_t fetch = vertex_fetch_limit(r, fetch_store);
    const uint64_t limit = fetch < range_limit ? fetch : range_limit;
    if (first < 0 || count < 0 || uint64_t(first) + uint64_t(count) > limit) {
        renderer->k_log_error("geometry %u - draw refused: vertices %lld to %lld past the %llu it can serve.",
                              fetch_store->getid(), static_cast<long long>(first),
                              static_cast<long long>(first + count), static_cast<unsigned long long>(limit));
        return false;
    }
    return true;
}

// Per-instance arrays on a context without instanced draws would be read per vertex, drawing stray
// triangles: such a geometry is not drawn (its instancing creator refused there, with a line). The
// answer is cached, so contexts with instanced draws pay one flag test.
bool instance_arrays_unusable(const RendererOpenGL::Record& r, GeometryCore* g) {
    return !r.features[RENDERER_FEATURE_INSTANCING] && g->get_first_instance_attrib() >= 0;
}

bool instanced(const RendererOpenGL::Record& r, GeometryCore* g, bool indexed) {
    // One instance is an ordinary draw. Without the needed GL function the answer is false as
    // well, and the caller then draws the geometry once.
    if (g->get_instance_count() <= 1) return false;
    return indexed ? r.gl_funcs.glDrawElementsInstancedARB != nullptr
                   : r.gl_funcs.glDrawArraysInstancedARB != nullptr;
}

} // namespace

void RendererOpenGL::vertex_buffer_gcore_draw(GeometryCore* g) {
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g) return;
    // GL draws from whichever arrays are bound, so drawing a store that is not bound would read
    // another store's vertices.
    if (r.bound_geometry_id != g->getid()) {
        k_log_error("geometry %u - draw refused: it is not bound for drawing.", g->getid());
        return;
    }
    if (instance_arrays_unusable(r, g)) return;
    const GLenum mode = draw_mode(g);
    const uint32_t faces = g->get_num_faces();

    // A store without faces is drawn straight from its vertices, using its draw start and count.
    if (faces == 0) {
        const bool inst = instanced(r, g, false);
        if (!array_draw_ok(this, r, g, g->get_draw_start(), g->get_draw_count(), UINT64_MAX)) return;
        if (inst && !instances_fit(r, g, g->get_instances_to_render())) {
            k_log_error("geometry %u - draw refused: %u instances exceed its instance arrays.", g->getid(),
                        g->get_instances_to_render());
            return;
        }
        if (inst)
            gl.glDrawArraysInstancedARB(mode, g->get_draw_start(), g->get_draw_count(),
                                        GLsizei(g->get_instances_to_render()));
        else
            glDrawArrays(mode, g->get_draw_start(), g->get_draw_count());
        return;
    }

    // A raw index list counts single indices as faces, hence one index per face instead of three,
    // and it is read as 32-bit whatever the store's index type says.
    const bool raw = g->get_index_list_ptr() != nullptr;
    const bool narrow = !raw && g->get_index_type_bits() == 16;
    const GLenum type = narrow ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    const uint32_t index_size = narrow ? 2 : 4;
    const uint32_t per_face = raw ? 1 : 3;

    if (const MaterialSubset* s = g->get_active_subset()) {
        // last_face is inclusive; the constructed subset (0 to 0xFFFFFFFF) holds no face.
        const uint64_t n_faces = (uint64_t(s->last_face) + 1 - s->first_face) & 0xFFFFFFFFull;
        if (n_faces == 0) return;
        if (s->first_face > s->last_face || s->last_face >= faces) {
            k_log_error("geometry %u - draw refused: subset faces %u to %u of %u.", g->getid(), s->first_face,
                        s->last_face, faces);
            return;
        }
        // Faces become index positions: face 10 of a triangle store starts at index 30, which is
        // byte 120 with 32-bit indices. The subset is drawn once, without instancing.
        const uint64_t first = uint64_t(s->first_face) * per_face;
        const uint64_t count = n_faces * per_face;
        if (!indexed_draw_ok(this, r, g, g, first, count, index_size)) return;
        // Tells GL the highest vertex to expect; an empty store gives 0, since subtracting 1 would
        // wrap around.
        const GLuint last_vertex = g->get_num_vertices() ? g->get_num_vertices() - 1 : 0;
        if (gl.glDrawRangeElements)
            gl.glDrawRangeElements(mode, 0, last_vertex, GLsizei(count), type, as_offset(first * index_size));
        else
            glDrawElements(mode, GLsizei(count), type, as_offset(first * index_size));
        return;
    }

    const uint64_t count = uint64_t(faces) * per_face;
    if (!indexed_draw_ok(this, r, g, g, 0, count, index_size)) return;
    if (instanced(r, g, true)) {
        // Checked after the index range, so that both the vertices and the per-instance data are
        // known to suffice before the draw.
        if (!instances_fit(r, g, g->get_instances_to_render())) {
            k_log_error("geometry %u - draw refused: %u instances exceed its instance arrays.", g->getid(),
                        g->get_instances_to_render());
            return;
        }
        gl.glDrawElementsInstancedARB(mode, GLsizei(count), type, nullptr,
                                      GLsizei(g->get_instances_to_render()));
    } else {
        glDrawElements(mode, GLsizei(count), type, nullptr);
    }
}

// Draws one geometry's part of a shared buffer: ranges come from the slab, while mode, instance
// count and draw range come from the source geometry. The shared geometry must already be bound,
// and unlike vertex_buffer_gcore_draw() this does not test it.
void RendererOpenGL::vertex_buffer_gcore_draw_slab(GeometrySlab* slab) {
    release_vertex_array(*_rec);
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!slab) return;
    GeometryCore* src = slab->get_geometry();
    GeometryCore* shared = slab->get_shared_geometry();
    // The slab may outlive either geometry, so both are fetched at each draw and a missing one is
    // reported by its role.
    if (!src || !shared) {
        k_log_error("slab %u - draw refused: its %s no longer exists.", slab->id,
                    src ? "shared buffer" : "geometry");
        return;
    }
    if (instance_arrays_unusable(r, src)) return;
    const GLenum mode = draw_mode(src);
    const bool inst = instanced(r, src, slab->num_faces > 0);
    if (inst && !instances_fit(r, src, src->get_instances_to_render())) {
        k_log_error("slab %u - draw refused: %u instances exceed its instance arrays.", slab->id,
                    src->get_instances_to_render());
        return;
    }
    if (slab->num_faces > 0) {
        // The triangles reserved and copied for the slab, whatever the source holds now.
        const uint64_t first = uint64_t(slab->first_face) * 3;
        // Slab indices are 32-bit and come in threes: first_face 100 starts at index 300, byte
        // 1200. The check uses the shared store, as its buffers are the ones GL reads.
        const uint64_t count = uint64_t(slab->num_faces) * 3;
        if (!indexed_draw_ok(this, r, shared, shared, first, count, 4)) return;
        if (inst)
            gl.glDrawElementsInstancedARB(mode, GLsizei(count), GL_UNSIGNED_INT, as_offset(first * 4),
                                          GLsizei(src->get_instances_to_render()));
        else
            glDrawElements(mode, GLsizei(count), GL_UNSIGNED_INT, as_offset(first * 4));
        return;
    }
    // The source's draw range must lie inside the slab; moved by the slab's first vertex it is then
    // inside the shared vertices.
    const int64_t start = src->get_draw_start();
    const int64_t count = src->get_draw_count();
    // Checked against the slab first, since a range that leaves the slab could still lie within
    // the shared buffer and would draw a neighbour's vertices.
    if (start < 0 || count < 0 || uint64_t(start) + uint64_t(count) > slab->num_vertices) {
        k_log_error("slab %u - draw refused: vertices %lld to %lld past its %u vertices.", slab->id,
                    static_cast<long long>(start), static_cast<long long>(start + count), slab->num_vertices);
        return;
    }
    // With first_vertex 2000, a draw of 50 vertices from 100 covers shared vertices 2100 to 2149.
    const int64_t first = start + slab->first_vertex;
    if (!array_draw_ok(this, r, shared, first, count, UINT64_MAX)) return;
    if (inst)
        gl.glDrawArraysInstancedARB(mode, GLint(first), GLsizei(count),
                                    GLsizei(src->get_instances_to_render()));
    else
        glDrawArrays(mode, GLint(first), GLsizei(count));
}

// ---------------------------------------------------------------------------------------------
// Release

int RendererOpenGL::vertex_buffer_gcore_kill(GeometryCore* g) {
    release_vertex_array(*_rec);
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!g) return 0;
    // Each buffer belongs to the contexts that share objects with the one that made it: a store a
    // window's draw uploaded is freed by a worker of that window, whose context shares them; a name
    // in a context of another group means another buffer there, and is left to its own.
    const uint64_t here = gl_contexts::current();
    const uint64_t vb_owner = g->get_owner_context();
    // A store whose thread still equals a default Thread is treated as belonging here, without
    // asking for its context.
    const bool vb_here = g->get_thread() == Thread() || gl_contexts::share_objects(here, vb_owner);
    const uint64_t ib_owner = g->get_index_buffer_owner_context();
    // The two buffers can have been made in different contexts, so the index buffer is judged on
    // its own unless both owners are the same.
    const bool ib_here = ib_owner == vb_owner ? vb_here : gl_contexts::share_objects(here, ib_owner);
    // A buffer that was never made does not count as left behind.
    const bool whole = (vb_here || !g->is_vb_uploaded()) && (ib_here || !g->get_ibo());
    if (vb_here) {
        // The arrays other windows' contexts made are deleted there, the next time they bind.
        release_context_vertex_arrays(r, g->vb()->vertex_arrays);
        gpu_buffer_free(g->vb());
        g->vb_uploaded_set_state(false);
    }
    if (ib_here && g->get_ibo()) {
        GLuint ibo = g->get_ibo();
        if (gl.glDeleteBuffers) gl.glDeleteBuffers(1, &ibo);
        // All index fields are reset along with the name, so a draw after the kill is refused and
        // the buffer can be allocated again.
        g->set_ibo(0);
        g->set_ibo_size(0);
        g->set_ibo_max_index(0xFFFFFFFFu);
        g->ib_uploaded_set_state(false);
    }
    return whole ? 1 : 0;
}

// The answer depends on the calling thread's context, because each context has an array of its own
// for the store.
unsigned int RendererOpenGL::get_vertex_array_object(GeometryCore* g) {
    return g ? g->get_vertex_array_object(gl_contexts::current()) : 0;
}

void RendererOpenGL::vertex_pool_memory_barriers() {
    // The renderer's own barrier bits (vertex-attribute array | shader storage), not GL's.
    memory_barrier(0x1001);
}

// ---------------------------------------------------------------------------------------------
// Raw vertex buffers

unsigned int RendererOpenGL::vertex_buffer_create(unsigned int size, BUFFER_OBJECT_USAGE usage) {
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!gl.glGenBuffers) return 0;
    const int forced = r.buffer_usage[GPU_BUFFER_VERTEX];
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.glBindBuffer(GL_ARRAY_BUFFER, name);
    gl.glBufferData(GL_ARRAY_BUFFER, size, nullptr, _convert_bufer_object_usage(forced ? forced : usage));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return name;
}

void RendererOpenGL::vertex_buffer_invalidate(unsigned int buffer, unsigned int size,
                                              BUFFER_OBJECT_USAGE usage) {
    const Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!gl.glBindBuffer) return;
    const int forced = r.buffer_usage[GPU_BUFFER_VERTEX];
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Passing null data gives the buffer new storage under the same name. The old contents are
    // lost, but draws already queued can still finish with them, so new writes need not wait.
    gl.glBufferData(GL_ARRAY_BUFFER, size, nullptr, _convert_bufer_object_usage(forced ? forced : usage));
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Returns 1 once the name was passed to GL for deletion, and 0 for name 0 or without buffer
// functions.
int RendererOpenGL::vertex_buffer_kill(unsigned int buffer) {
    release_vertex_array(*_rec);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glDeleteBuffers) return 0;
    gl.glDeleteBuffers(1, &buffer);
    return 1;
}

void* RendererOpenGL::vertex_buffer_map(unsigned int buffer) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glMapBuffer) return nullptr;
    // The buffer stays bound after the mapping, because vertex_buffer_unmap() acts on the binding.
    // No other array buffer may be bound in between.
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    return gl.glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
}

void* RendererOpenGL::vertex_buffer_map_range(unsigned int buffer, unsigned int offset, unsigned int length) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glMapBufferRange) return nullptr;
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Unsynchronized mapping means that GL does not wait for draws still reading the range, so the
    // caller must not write where a pending draw reads.
    return gl.glMapBufferRange(GL_ARRAY_BUFFER, offset, length, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
}

// The argument is ignored: the buffer bound as GL_ARRAY_BUFFER is unmapped, which must be the one
// mapped last.
void RendererOpenGL::vertex_buffer_unmap(unsigned int) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!gl.glUnmapBuffer) return;
    gl.glUnmapBuffer(GL_ARRAY_BUFFER);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Describes a caller-made layout over the bound array buffer, so vertex_buffer_bind_vbo_gl() has
// to come first. Entries with a negative location are skipped.
void RendererOpenGL::vertex_buffer_enable_attribs(VertexAttrib* attribs, unsigned int count) {
    release_vertex_array(*_rec);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!attribs || !gl.glEnableVertexAttribArray) return;
    for (unsigned int i = 0; i < count; ++i) {
        const VertexAttrib& a = attribs[i];
        if (a.location < 0) continue;
        const GLuint loc = GLuint(a.location);
        gl.glEnableVertexAttribArray(loc);
        // Type 1 is read as floats. Type 2 uses the integer call, so a shader gets unsigned
        // integers instead of values converted to float. For another type, the location is enabled
        // without a new pointer.
        if (a.value_type == 1 && gl.glVertexAttribPointer)
            gl.glVertexAttribPointer(loc, a.num_components, GL_FLOAT, GL_FALSE, a.stride,
                                     as_offset(uint32_t(a.offset)));
        else if (a.value_type == 2 && gl.glVertexAttribIPointer)
            gl.glVertexAttribIPointer(loc, a.num_components, GL_UNSIGNED_INT, a.stride,
                                      as_offset(uint32_t(a.offset)));
        if (gl.glVertexAttribDivisorARB && a.instancing_divisor > 0)
            gl.glVertexAttribDivisorARB(loc, GLuint(a.instancing_divisor));
    }
}

void RendererOpenGL::vertex_buffer_disable_attribs(VertexAttrib* attribs, unsigned int count) {
    release_vertex_array(*_rec);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!attribs || !gl.glDisableVertexAttribArray) return;
    for (unsigned int i = 0; i < count; ++i)
        if (attribs[i].location >= 0) gl.glDisableVertexAttribArray(GLuint(attribs[i].location));
}

// The array buffer binding is not part of a vertex array object, so no array has to be released
// here, unlike for the index buffer.
void RendererOpenGL::vertex_buffer_bind_vbo_gl(unsigned int buffer) {
    if (_rec->gl_funcs.glBindBuffer) _rec->gl_funcs.glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void RendererOpenGL::vertex_buffer_bind_ibo_gl(unsigned int buffer) {
    release_vertex_array(*_rec);
    if (_rec->gl_funcs.glBindBuffer) _rec->gl_funcs.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void RendererOpenGL::vertex_buffer_bind_vao_gl(unsigned int vertex_array) {
    // The caller's array replaces the one a draw left behind, so nothing remains to be released
    // later. Passing 0 leaves no array bound.
    _rec->vertex_array_left_bound = false;
    if (_rec->gl_funcs.glBindVertexArray) _rec->gl_funcs.glBindVertexArray(vertex_array);
}

// ---------------------------------------------------------------------------------------------
// Direct draws of the bound vertex arrays

void RendererOpenGL::draw_points(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_POINTS, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_lines(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_LINES, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_lines_strip(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_LINE_STRIP, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_lines_loop(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_LINE_LOOP, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_triangles(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_triangles_strip(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_TRIANGLE_STRIP, GLint(first), GLsizei(count));
}
void RendererOpenGL::draw_triangles_fan(unsigned int count, unsigned int first) {
    release_vertex_array(*_rec);
    glDrawArrays(GL_TRIANGLE_FAN, GLint(first), GLsizei(count));
}

// Takes the renderer's primitive type, and one that gl_primitive() does not know is drawn as
// triangles.
void RendererOpenGL::draw_primitives(PRIMITIVE_TYPE type, unsigned int first, unsigned int count) {
    release_vertex_array(*_rec);
    glDrawArrays(gl_primitive(type), GLint(first), GLsizei(count));
}

void RendererOpenGL::draw_primitives_instancing(PRIMITIVE_TYPE type, unsigned int first, unsigned int count,
                                                unsigned int instances) {
    release_vertex_array(*_rec);
    // Zero instances, or a context without instanced draws, lead to one ordinary draw rather than
    // none.
    if (instances > 0 && _rec->gl_funcs.glDrawArraysInstancedARB)
        _rec->gl_funcs.glDrawArraysInstancedARB(gl_primitive(type), GLint(first), GLsizei(count),
                                                GLsizei(instances));
    else
        glDrawArrays(gl_primitive(type), GLint(first), GLsizei(count));
}

} // namespace ksc
