// GPU buffers in the OpenGL renderer: GL buffer objects behind GpuBufferData records, their
// transfers, mappings and binding points, uniform buffers sized from a program's block, atomic
// counters, the forced usages and the shader-storage operations on bare GL names.
#include "renderer_opengl/internal/ksc_renderer_opengl_buffers.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_bound.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"

#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_gpu_program_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace ksc {

// Translates engine buffer kinds and usages into GL enums and runs the buffer operations on them.
// A GpuBufferData is filled by gpu_buffer_alloc, which the uniform and shader-storage variants
// call in turn; later calls take target, name and size limit from that record. Transfers pass
// through bound_target, which first lets go of a vertex array left bound when the kind is an index
// buffer, and then through BufferBoundForCall for a temporary binding. Forced usages sit in one
// table per renderer and matter only while storage is being created. The bare-name functions at
// the end keep no record, so their caller tracks name, size and mapping.
unsigned int _get_GL_buffer_type(int type) {
    switch (type) {
    case GPU_BUFFER_VERTEX:
        return GL_ARRAY_BUFFER;
    case GPU_BUFFER_INDEX:
        return GL_ELEMENT_ARRAY_BUFFER;
    case GPU_BUFFER_PIXEL_UNPACK:
        return GL_PIXEL_UNPACK_BUFFER;
    case GPU_BUFFER_UNIFORM:
        return GL_UNIFORM_BUFFER;
    case GPU_BUFFER_SHADER_STORAGE:
        return GL_SHADER_STORAGE_BUFFER;
    case GPU_BUFFER_ATOMIC_COUNTER:
        return GL_ATOMIC_COUNTER_BUFFER;
    case GPU_BUFFER_TEXTURE:
        return GL_TEXTURE_BUFFER;
    default:
        return 0;
    }
}

// Gives the name of the limit to query, not the alignment itself; gpu_buffer_alloc passes it to
// glGetIntegerv. 0 means that the kind has no such limit and its size is left as asked.
unsigned int _get_GL_buffer_offset_alignment(int type) {
    switch (type) {
    case GPU_BUFFER_UNIFORM:
        return GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT;
    case GPU_BUFFER_SHADER_STORAGE:
        return GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT;
    case GPU_BUFFER_TEXTURE:
        return GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT;
    default:
        return 0;
    }
}

// A value without a case of its own, including no usage at all, becomes GL_STATIC_DRAW, so the
// result is a valid GL hint for whatever number comes in.
unsigned int _convert_bufer_object_usage(int usage) {
    switch (usage) {
    case BUFFER_OBJECT_USAGE_STATIC_READ:
        return GL_STATIC_READ;
    case BUFFER_OBJECT_USAGE_STATIC_COPY:
        return GL_STATIC_COPY;
    case BUFFER_OBJECT_USAGE_DYNAMIC_DRAW:
        return GL_DYNAMIC_DRAW;
    case BUFFER_OBJECT_USAGE_DYNAMIC_READ:
        return GL_DYNAMIC_READ;
    case BUFFER_OBJECT_USAGE_DYNAMIC_COPY:
        return GL_DYNAMIC_COPY;
    case BUFFER_OBJECT_USAGE_STREAM_DRAW:
        return GL_STREAM_DRAW;
    case BUFFER_OBJECT_USAGE_STREAM_READ:
        return GL_STREAM_READ;
    case BUFFER_OBJECT_USAGE_STREAM_COPY:
        return GL_STREAM_COPY;
    default:
        return GL_STATIC_DRAW;
    }
}

// Vertex arrays are not shared between GL contexts, so a buffer keeps one name per context and
// this looks up or makes the one for the current context. made is true when no array was on
// record, even if none could be generated and 0 is returned.
unsigned int context_vertex_array(const RendererOpenGL::Record& r, ContextVertexArrays& arrays, bool* made) {
    const uint64_t context = gl_contexts::current();
    // Arrays released while another context was current wait in gl_contexts until their own
    // context is current again; this is where they are finally deleted.
    for (uint32_t name : gl_contexts::take_vertex_arrays(context)) {
        GLuint handed = name;
        if (r.gl_funcs.glDeleteVertexArrays) r.gl_funcs.glDeleteVertexArrays(1, &handed);
    }
    GLuint vao = arrays.get(context);
    *made = vao == 0;
    if (vao || !r.gl_funcs.glGenVertexArrays) return vao;
    r.gl_funcs.glGenVertexArrays(1, &vao);
    if (vao) arrays.set(context, vao);
    return vao;
}

// Only the arrays of the current context can be deleted on the spot. The same number in another
// context may name a different array, so the others are handed over and deleted by
// context_vertex_array once their context is current.
void release_context_vertex_arrays(const RendererOpenGL::Record& r, ContextVertexArrays& arrays) {
    const uint64_t here = gl_contexts::current();
    for (const ContextVertexArray& a : arrays.take_all()) {
        GLuint vao = a.name;
        if (a.context == here && r.gl_funcs.glDeleteVertexArrays)
            r.gl_funcs.glDeleteVertexArrays(1, &vao);
        else
            gl_contexts::hand_over_vertex_array(a.context, a.name);
    }
}

namespace {

// Guards the index into buffer_usage: set and get of the global usage refuse a type outside this
// span, and gl_usage_for treats it as having no forced usage.
bool type_in_range(int type) {
    return type >= GPU_BUFFER_VERTEX && type <= GPU_BUFFER_TEXTURE;
}

// The GL target of a buffer kind, for a call that binds there. The index-buffer binding belongs to
// the bound vertex array: a geometry's array left bound after its draw is put back to 0 first, so
// that the call neither reads nor replaces that geometry's index buffer.
GLenum bound_target(RendererOpenGL::Record& r, int type) {
    const GLenum target = _get_GL_buffer_type(type);
    // Only this target needs the release, since the other bindings used here are context state
    // that a vertex array does not hold.
    if (target == GL_ELEMENT_ARRAY_BUFFER) release_vertex_array(r);
    return target;
}

// The usage to give GL: the forced one of the kind when set, else the one asked for.
GLenum gl_usage_for(const RendererOpenGL::Record& r, int type, int usage) {
    // Zero in the table means nothing is forced, so the caller's usage goes through.
    const int forced = type_in_range(type) ? r.buffer_usage[type] : 0;
    return _convert_bufer_object_usage(forced ? forced : usage);
}

// The sum is taken in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 plus size 0x20 would
// become 0x10 and pass a limit of 256. An empty range at offset equal to limit still fits.
bool range_fits(uint32_t offset, uint32_t size, uint32_t limit) {
    return uint64_t(offset) + size <= limit;
}

// The state query that names the buffer bound at a target.
GLenum binding_query(GLenum target) {
    // Covers the targets that _get_GL_buffer_type can return plus the two copy targets of
    // gpu_buffer_copy. A new buffer kind needs a case here as well, or BufferBoundForCall gets 0
    // as its query.
    switch (target) {
    case GL_ARRAY_BUFFER:
        return GL_ARRAY_BUFFER_BINDING;
    case GL_ELEMENT_ARRAY_BUFFER:
        return GL_ELEMENT_ARRAY_BUFFER_BINDING;
    case GL_PIXEL_UNPACK_BUFFER:
        return GL_PIXEL_UNPACK_BUFFER_BINDING;
    case GL_UNIFORM_BUFFER:
        return GL_UNIFORM_BUFFER_BINDING;
    case GL_SHADER_STORAGE_BUFFER:
        return GL_SHADER_STORAGE_BUFFER_BINDING;
    case GL_ATOMIC_COUNTER_BUFFER:
        return GL_ATOMIC_COUNTER_BUFFER_BINDING;
    case GL_TEXTURE_BUFFER:
        return GL_TEXTURE_BUFFER_BINDING;
    case GL_COPY_READ_BUFFER:
        return GL_COPY_READ_BUFFER_BINDING;
    case GL_COPY_WRITE_BUFFER:
        return GL_COPY_WRITE_BUFFER_BINDING;
    default:
        return 0;
    }
}

// The named buffer at a target for the length of one call (see BoundForCall).
class BufferBoundForCall : public BoundForCall<PFNGLBINDBUFFERPROC> {
public:
    // Has to be a named local that outlives the GL call; an unnamed temporary would be destroyed
    // at the end of its own statement, before the transfer runs.
    BufferBoundForCall(const KSC_Renderer_OpenGL_Func& gl, GLenum target, GLuint name)
        : BoundForCall(gl.glBindBuffer, target, binding_query(target), name) {}
};

} // namespace

// Creates the GL buffer, fills the record and uploads the initial data, which may be null for
// storage without content. Returns 1 on success and 0 when the type is unknown, an entry point is
// absent or GL gives no name.
int RendererOpenGL::gpu_buffer_alloc(RendererGpu*, GpuBufferData* d, GPU_BUFFER_TYPE type,
                                     BUFFER_OBJECT_USAGE usage, unsigned int size, void* initial_data) {
    Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!d) return 0;
    // A record that already has a buffer counts as success and stays untouched: the size, usage
    // and data of this call are ignored. To resize, free the buffer first.
    if (d->is_allocated()) return 1;
    const GLenum target = bound_target(*_rec, type);
    if (!target) {
        // GL would create a name without storage and the record would claim a buffer it has not.
        k_log_error("GPU buffer %d - allocation refused: unknown buffer type %d.", d->unique_id, int(type));
        return 0;
    }
    if (!gl.glGenBuffers || !gl.glBindBuffer || !gl.glBufferData) return 0;

    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    // No name without a current context: the record claims no buffer.
    if (!name) return 0;
    // glGenBuffers only reserves a name; the first bind makes it a buffer object. This binding is
    // not a temporary one: the target is left at 0 when the function ends.
    gl.glBindBuffer(target, name);
    d->buffer_object = name;
    d->renderer_id = get_id();
    // The forced usage goes to GL alone, while the record keeps the usage the caller asked for, so
    // the two can differ.
    const GLenum gl_usage = gl_usage_for(r, type, usage);
    d->size = size;
    d->usage = usage;
    d->type = type;
    const GLenum alignment_query = _get_GL_buffer_offset_alignment(type);
    if (alignment_query) {
        GLint alignment = 0;
        glGetIntegerv(alignment_query, &alignment);
        d->offset_alignment = alignment;
        // Raises the size to at least one alignment unit but does not round it to a multiple: with
        // an alignment of 256, 64 bytes become 256 and 300 stay 300. Later range checks use the
        // raised size.
        if (alignment > 0 && uint32_t(alignment) > d->size) d->size = uint32_t(alignment);
    }

    // A record raised to the alignment is larger than the caller's data: GL reads a padded copy,
    // never past the caller's bytes.
    unsigned char* padded = nullptr;
    const void* upload = initial_data;
    if (initial_data && d->size > size) {
        // The trailing parentheses zero the array, so the bytes after the caller's data are
        // defined: for 64 bytes raised to 256, the last 192 are zero.
        padded = new (std::nothrow) unsigned char[d->size]();
        if (padded) memcpy(padded, initial_data, size);
        upload = padded;
    }
    // Immutable storage takes flags in place of a usage hint, and they cannot be changed
    // afterwards. Without dynamic_storage GL rejects later glBufferSubData writes, and a mapping
    // needs the matching map flag. If the entry point is absent, ordinary mutable storage is made
    // instead.
    if (d->immutable_storage && gl.glBufferStorage) {
        GLbitfield flags = 0;
        if (d->dynamic_storage) flags |= GL_DYNAMIC_STORAGE_BIT;
        if (d->map_read) flags |= GL_MAP_READ_BIT;
        if (d->map_write) flags |= GL_MAP_WRITE_BIT;
        if (d->map_persistent) flags |= GL_MAP_PERSISTENT_BIT;
        if (d->map_coherent) flags |= GL_MAP_COHERENT_BIT;
        if (d->client_storage) flags |= GL_CLIENT_STORAGE_BIT;
        gl.glBufferStorage(target, d->size, upload, flags);
    } else {
        gl.glBufferData(target, d->size, upload, gl_usage);
    }
    // GL has copied the bytes by the time the storage call returns, so the padded copy can go;
    // deleting null is harmless when none was made.
    delete[] padded;
    gl.glBindBuffer(target, 0);
    return 1;
}

// Returns 1 only when a buffer was deleted, so a second call on the same record gives 0. Size,
// type and usage stay in the record until the next allocation overwrites them.
int RendererOpenGL::gpu_buffer_free(GpuBufferData* d) {
    // Deleting a buffer also detaches it from the vertex array bound at that moment, so an array
    // left over from a geometry's draw is let go first.
    release_vertex_array(*_rec);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d) return 0;
    // A bind may have made arrays of a buffer that never got its storage.
    release_context_vertex_arrays(*_rec, d->vertex_arrays);
    if (!d->is_allocated()) return 0;
    if (gl.glDeleteBuffers) gl.glDeleteBuffers(1, &d->buffer_object);
    d->buffer_object = 0;
    // Deleting unmaps and unbinds the buffer: the record must not offer the old address.
    d->mapped = nullptr;
    d->mapped_size = 0;
    d->bound = false;
    return 1;
}

// The limit is the size in the record, which may be larger than the size first asked for if it was
// raised to the alignment. A bad range or null source is logged; a missing buffer or entry point
// just gives 0.
int RendererOpenGL::gpu_buffer_sub_data_write(GpuBufferData* d, unsigned int offset, unsigned int size,
                                              void* source) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !d->is_allocated() || !gl.glBufferSubData || !gl.glBindBuffer) return 0;
    if (!source || !range_fits(offset, size, d->size)) {
        k_log_error("GPU buffer %d - write of %u bytes at offset %u refused (buffer of %u bytes%s).",
                    d->unique_id, size, offset, d->size, source ? "" : ", no source");
        return 0;
    }
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    gl.glBufferSubData(target, offset, size, source);
    return 1;
}

// Follows the same checks as the write. The bytes are in destination on return, so GL may have to
// wait for earlier commands that write this buffer.
int RendererOpenGL::gpu_buffer_sub_data_read(GpuBufferData* d, unsigned int offset, unsigned int size,
                                             void* destination) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !d->is_allocated() || !gl.glGetBufferSubData || !gl.glBindBuffer) return 0;
    if (!destination || !range_fits(offset, size, d->size)) {
        k_log_error("GPU buffer %d - read of %u bytes at offset %u refused (buffer of %u bytes%s).",
                    d->unique_id, size, offset, d->size, destination ? "" : ", no destination");
        return 0;
    }
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    gl.glGetBufferSubData(target, offset, size, destination);
    return 1;
}

int RendererOpenGL::gpu_buffer_copy(GpuBufferData* src, GpuBufferData* dst, unsigned int read_offset,
                                    unsigned int write_offset, unsigned int size) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!src || !dst || !src->is_allocated() || !dst->is_allocated() || !gl.glCopyBufferSubData ||
        !gl.glBindBuffer)
        return 0;
    if (!range_fits(read_offset, size, src->size) || !range_fits(write_offset, size, dst->size)) {
        k_log_error(
            "GPU buffer copy of %u bytes refused: from offset %u of %u bytes to offset %u of %u bytes.", size,
            read_offset, src->size, write_offset, dst->size);
        return 0;
    }
    // The copy targets hold the two buffers, so that two buffers of one kind copy as well.
    BufferBoundForCall reading(gl, GL_COPY_READ_BUFFER, src->buffer_object);
    // Neither copy target belongs to vertex array state, so even an index buffer can be copied
    // here without going through bound_target.
    BufferBoundForCall writing(gl, GL_COPY_WRITE_BUFFER, dst->buffer_object);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, read_offset, write_offset, size);
    return 1;
}

// Affects only storage created afterwards; existing buffers keep the hint they were made with.
// Setting 0 hands the choice back to the usage passed at allocation.
int RendererOpenGL::gpu_buffer_set_global_usage(GPU_BUFFER_TYPE type, BUFFER_OBJECT_USAGE usage) {
    if (!type_in_range(type)) return 0;
    _rec->buffer_usage[type] = usage;
    return 1;
}

BUFFER_OBJECT_USAGE RendererOpenGL::gpu_buffer_get_global_usage(GPU_BUFFER_TYPE type) {
    if (!type_in_range(type)) return BUFFER_OBJECT_USAGE_NONE;
    return static_cast<BUFFER_OBJECT_USAGE>(_rec->buffer_usage[type]);
}

// Writes the same table as gpu_buffer_set_global_usage, and both entries each time: passing 0 for
// one of them lifts whatever was forced for that kind.
void RendererOpenGL::force_buffer_object_usage(BUFFER_OBJECT_USAGE vertex_usage,
                                               BUFFER_OBJECT_USAGE index_usage) {
    _rec->buffer_usage[GPU_BUFFER_VERTEX] = vertex_usage;
    _rec->buffer_usage[GPU_BUFFER_INDEX] = index_usage;
}

// Unlike the transfers, this binding stays after the call. The bound flag is a note on this record
// alone; binding another buffer of the same kind does not reset it.
void RendererOpenGL::gpu_buffer_bind(GpuBufferData* d) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !d->is_allocated() || !gl.glBindBuffer) return;
    gl.glBindBuffer(bound_target(*_rec, d->type), d->buffer_object);
    d->bound = true;
}

// Puts 0 at the target of the record's kind, whichever buffer is there at the time.
void RendererOpenGL::gpu_buffer_unbind(GpuBufferData* d) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d) return;
    d->bound = false;
    if (gl.glBindBuffer) gl.glBindBuffer(bound_target(*_rec, d->type), 0);
}

void RendererOpenGL::gpu_buffer_bind_vao(GpuBufferData* d) {
    // From here on the bound array is the caller's choice and no longer one left over from a
    // geometry's draw.
    _rec->vertex_array_left_bound = false;
    const Record& r = *_rec;
    if (!d || !r.vao_supported) return;
    // The attributes are set after each bind, so an array made here needs no more than the bind.
    bool made = false;
    r.gl_funcs.glBindVertexArray(context_vertex_array(r, d->vertex_arrays, &made));
}

void RendererOpenGL::gpu_buffer_unbind_vao(GpuBufferData* d) {
    _rec->vertex_array_left_bound = false;
    const Record& r = *_rec;
    if (!d || !r.vao_supported) return;
    r.gl_funcs.glBindVertexArray(0);
}

// Maps the whole buffer. A null or unrecognised access text means write-only, since the two other
// modes need an exact match.
void* RendererOpenGL::gpu_buffer_map(GpuBufferData* d, const char* access) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d) return nullptr;
    // An existing mapping is returned as it is, with the access it was first made with, because GL
    // does not map a buffer twice.
    if (d->mapped) return d->mapped;
    if (!d->is_allocated()) return nullptr;
    GLenum mode = GL_WRITE_ONLY;
    if (access && strcmp(access, "GL_READ_WRITE") == 0)
        mode = GL_READ_WRITE;
    else if (access && strcmp(access, "GL_READ_ONLY") == 0)
        mode = GL_READ_ONLY;
    void* p = nullptr;
    if (gl.glMapNamedBuffer) {
        p = gl.glMapNamedBuffer(d->buffer_object, mode);
    } else {
        if (!gl.glMapBuffer || !gl.glBindBuffer) return nullptr;
        const GLenum target = bound_target(*_rec, d->type);
        // The mapping belongs to the buffer object and not to the target, so it remains valid
        // after this temporary binding ends.
        BufferBoundForCall named(gl, target, d->buffer_object);
        p = gl.glMapBuffer(target, mode);
    }
    d->mapped = p;
    d->mapped_size = p ? d->size : 0;
    return p;
}

// The returned address corresponds to byte offset of the buffer, not to its start, and mapped_size
// is the length of the range.
void* RendererOpenGL::gpu_buffer_map_range(GpuBufferData* d, unsigned int offset, unsigned int length,
                                           const char* flags) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !d->is_allocated() || !gl.glMapBufferRange || !gl.glBindBuffer) return nullptr;
    static const struct {
        const char* word;
        GLbitfield bit;
    } bits[] = {
        {"GL_MAP_READ_BIT", GL_MAP_READ_BIT},
        {"GL_MAP_WRITE_BIT", GL_MAP_WRITE_BIT},
        {"GL_MAP_INVALIDATE_RANGE_BIT", GL_MAP_INVALIDATE_RANGE_BIT},
        {"GL_MAP_INVALIDATE_BUFFER_BIT", GL_MAP_INVALIDATE_BUFFER_BIT},
        {"GL_MAP_FLUSH_EXPLICIT_BIT", GL_MAP_FLUSH_EXPLICIT_BIT},
        {"GL_MAP_UNSYNCHRONIZED_BIT", GL_MAP_UNSYNCHRONIZED_BIT},
        {"GL_MAP_PERSISTENT_BIT", GL_MAP_PERSISTENT_BIT},
        {"GL_MAP_COHERENT_BIT", GL_MAP_COHERENT_BIT},
    };
    GLbitfield access = 0;
    // Flags are found by substring, so any separator works: "GL_MAP_READ_BIT | GL_MAP_WRITE_BIT"
    // sets both bits. Unknown words are ignored. Null leaves access at 0, which GL refuses because
    // a mapping must allow reading or writing.
    if (flags)
        for (const auto& b : bits)
            if (strstr(flags, b.word)) access |= b.bit;
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    void* p = gl.glMapBufferRange(target, offset, length, access);
    d->mapped = p;
    d->mapped_size = p ? length : 0;
    return p;
}

void RendererOpenGL::gpu_buffer_flush_mapped_range(GpuBufferData* d, unsigned int offset,
                                                   unsigned int length) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d) return;
    d->mapped = nullptr;
    d->mapped_size = 0;
    if (!d->is_allocated() || !gl.glFlushMappedBufferRange || !gl.glBindBuffer) return;
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    // GL counts this offset from the start of the mapped range: after mapping at 256, offset 0
    // flushes buffer byte 256. The range must have been mapped with GL_MAP_FLUSH_EXPLICIT_BIT.
    gl.glFlushMappedBufferRange(target, offset, length);
}

void RendererOpenGL::gpu_buffer_unmap(GpuBufferData* d) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d) return;
    // The record drops the address before any GL call, so it offers no stale pointer even when
    // there is no buffer to unmap.
    d->mapped = nullptr;
    d->mapped_size = 0;
    if (!d->is_allocated()) return;
    if (gl.glUnmapNamedBuffer) {
        gl.glUnmapNamedBuffer(d->buffer_object);
    } else if (gl.glUnmapBuffer && gl.glBindBuffer) {
        const GLenum target = bound_target(*_rec, d->type);
        BufferBoundForCall named(gl, target, d->buffer_object);
        gl.glUnmapBuffer(target);
    }
}

// The binding point is recorded even if the buffer has no storage yet. Index 0xFFFFFFFF, the value
// of GL_INVALID_INDEX, is ignored and leaves the record unchanged.
void RendererOpenGL::gpu_buffer_bind_base(GpuBufferData* d, unsigned int index) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || index == 0xFFFFFFFFu) return;
    d->binding_point = static_cast<int>(index);
    if (!d->is_allocated() || !gl.glBindBufferBase) return;
    gl.glBindBufferBase(bound_target(*_rec, d->type), index, d->buffer_object);
    // glBindBufferBase sets the general binding of the target along with the indexed one, hence
    // the flag.
    d->bound = true;
}

// For uniform and shader-storage buffers GL requires offset to be a multiple of the alignment that
// gpu_buffer_alloc stored in offset_alignment: with 256, offsets 0, 256 and 512 are valid and 64
// is not.
void RendererOpenGL::gpu_buffer_bind_range(GpuBufferData* d, unsigned int index, int offset,
                                           unsigned int size) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || index == 0xFFFFFFFFu) return;
    d->binding_point = static_cast<int>(index);
    if (!d->is_allocated() || !gl.glBindBufferRange) return;
    gl.glBindBufferRange(bound_target(*_rec, d->type), index, d->buffer_object, offset, size);
    d->bound = true;
}

int RendererOpenGL::uniform_buffer_alloc(GpuBufferData* d, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                         const char* block_name, void* initial_data) {
    GpuProgramHold hold(program);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !program || !block_name || !gl.glGetUniformBlockIndex) return 0;
    const GLuint index = gl.glGetUniformBlockIndex(program->gpu_program_object, block_name);
    // GL gives this index for a name that is not an active uniform block of the program, which
    // includes a block the linker dropped as unused.
    if (index == GL_INVALID_INDEX) return 0;
    return uniform_buffer_alloc_v2(d, usage, program, index, initial_data);
}

// Takes the buffer size from the program's block, so the caller passes none; initial_data must
// therefore hold at least that many bytes. A block of 80 bytes under an alignment of 256 ends up
// as a 256-byte record.
int RendererOpenGL::uniform_buffer_alloc_v2(GpuBufferData* d, BUFFER_OBJECT_USAGE usage,
                                            GpuProgramData* program, unsigned int block_index,
                                            void* initial_data) {
    GpuProgramHold hold(program);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !program || block_index == GL_INVALID_INDEX || !gl.glGetActiveUniformBlockiv) return 0;
    d->block_index = static_cast<int>(block_index);
    GLint size = 0;
    gl.glGetActiveUniformBlockiv(program->gpu_program_object, block_index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // A size that GL did not fill in stays 0, and a negative one is turned into 0 so that it
    // cannot become a huge unsigned number.
    return gpu_buffer_alloc(nullptr, d, GPU_BUFFER_UNIFORM, usage, size > 0 ? uint32_t(size) : 0u,
                            initial_data);
}

int RendererOpenGL::shader_storage_buffer_alloc(GpuBufferData* d, BUFFER_OBJECT_USAGE usage,
                                                unsigned int size, void* initial_data) {
    // The GPU argument can be null because gpu_buffer_alloc does not use it.
    return gpu_buffer_alloc(nullptr, d, GPU_BUFFER_SHADER_STORAGE, usage, size, initial_data);
}

int RendererOpenGL::atomic_counter_set_value(GpuBufferData* d, unsigned int index, unsigned int value) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !d->is_allocated() || !gl.glBufferSubData || !gl.glBindBuffer) return 0;
    // Counters are 4 bytes each: a 12-byte buffer accepts index 2 (2 * 4 + 4 = 12) and refuses 3.
    // In 32 bits, index 0x40000000 would wrap to 4 and pass.
    if (uint64_t(index) * 4 + 4 > d->size) {
        k_log_error("GPU buffer %d - atomic counter %u refused: the buffer holds %u bytes.", d->unique_id,
                    index, d->size);
        return 0;
    }
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    gl.glBufferSubData(target, GLintptr(index) * 4, 4, &value);
    return 1;
}

// Reads one 4-byte counter under the same bound as the setter; value is left untouched whenever 0
// is returned by these checks.
int RendererOpenGL::atomic_counter_get_value(GpuBufferData* d, unsigned int index, unsigned int* value) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!d || !value || !d->is_allocated() || !gl.glGetBufferSubData || !gl.glBindBuffer) return 0;
    if (uint64_t(index) * 4 + 4 > d->size) {
        k_log_error("GPU buffer %d - atomic counter %u refused: the buffer holds %u bytes.", d->unique_id,
                    index, d->size);
        return 0;
    }
    const GLenum target = bound_target(*_rec, d->type);
    BufferBoundForCall named(gl, target, d->buffer_object);
    gl.glGetBufferSubData(target, GLintptr(index) * 4, 4, value);
    return 1;
}

// ---- Shader storage on bare GL names ----

void RendererOpenGL::force_shader_storage_buffer_object_usage(BUFFER_OBJECT_USAGE usage) {
    // Same table entry that gpu_buffer_set_global_usage writes for this kind, so it applies to
    // recorded buffers and to bare names alike.
    _rec->buffer_usage[GPU_BUFFER_SHADER_STORAGE] = usage;
}

// The caller owns the returned name and gives it back through shader_storage_buffer_kill. The
// shader-storage target is left at 0.
unsigned int RendererOpenGL::shader_storage_buffer_create(unsigned int size, BUFFER_OBJECT_USAGE usage,
                                                          void* initial_data) {
    Record& r = *_rec;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!gl.glGenBuffers || !gl.glBindBuffer || !gl.glBufferData) return 0;
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, name);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, size, initial_data,
                    gl_usage_for(r, GPU_BUFFER_SHADER_STORAGE, usage));
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return name;
}

int RendererOpenGL::shader_storage_buffer_kill(unsigned int buffer) {
    release_vertex_array(*_rec);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glDeleteBuffers) return 0;
    gl.glDeleteBuffers(1, &buffer);
    return 1;
}

// Leaves the buffer bound on purpose of the pair: shader_storage_buffer_unmap acts on whatever is
// at the target, so nothing else may be bound there in between.
void* RendererOpenGL::shader_storage_buffer_map(unsigned int buffer) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glMapBuffer) return nullptr;
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    return gl.glMapBuffer(GL_SHADER_STORAGE_BUFFER, GL_READ_WRITE);
}

// Write-only, and the invalidate flag covers the whole buffer: mapping 16 bytes at offset 64 also
// makes the contents outside that range undefined.
void* RendererOpenGL::shader_storage_buffer_map_range(unsigned int buffer, unsigned int offset,
                                                      unsigned int length) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!buffer || !gl.glMapBufferRange) return nullptr;
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    return gl.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, offset, length,
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
}

// The name passed in is not used; the buffer bound at the shader-storage target is the one
// unmapped. Bind it again first if another call has changed that target since the map.
void RendererOpenGL::shader_storage_buffer_unmap(unsigned int) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (gl.glUnmapBuffer) gl.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
}

// Passing 0 clears the target.
void RendererOpenGL::shader_storage_buffer_bind(unsigned int buffer) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (gl.glBindBuffer) gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
}

// Changes the general shader-storage binding as well as the indexed point, which matters to a
// mapping still waiting for shader_storage_buffer_unmap.
void RendererOpenGL::shader_storage_buffer_bind_base(unsigned int buffer, unsigned int index) {
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (gl.glBindBufferBase) gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, index, buffer);
}

} // namespace ksc
