// GPU buffers of the scripting API. Typed values go to the mapped memory; the core buffer refuses
// what would reach past the mapped bytes.
#include "api/gpu/ksl_api_gpu_buffer.h"
#include "api/common/ksl_api_mapping.h"

#include "api/ksl_api_frame.h"
#include "api/gpu/ksl_api_gpu_program_lookup.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "base/ksc_limits.h"
#include "base/ksc_log.h"
#include "base/ksc_mat4.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"

#include <cstring>
#include <iterator>

namespace {

// Resolves a window id and a buffer id to a core GPU buffer, forwards the script's call to it and
// turns the outcome into 1 or 0. The two creators check what the context can make, file a new node
// in the window, let the core buffer allocate, and take the node away again when no storage came.
// Every later call begins with find_buffer, which fills a BufferRef on the stack. Typed values
// need a mapping, so a script maps, writes its values and unmaps, while the sub_data copies go
// through the renderer and need only storage. The macros near the end stamp out the many functions
// that differ only in their parameters and the one core call they make.
struct BufferRef {
    // The three pointers are borrowed for the length of one call and nothing here frees them. They
    // stay null until find_buffer has answered true, so a caller tests that answer before using
    // them.
    ksl::Window3D* window = nullptr;
    ksc::Renderer* renderer = nullptr;
    ksc::GpuBuffer* buffer = nullptr;
};

// Looks the window up first and the buffer inside it, so one test of the node covers both ids.
// That rests on find_gpu_buffer_in answering null for a null window, because the window is
// dereferenced right after. On failure the reference is left as it was.
bool find_buffer(int win, int buf, BufferRef* ref) {
    ksl::Window3D* window = ksl::api::window(win);
    ksc::Node* node = ksl::api::find_gpu_buffer_in(window, buf);
    if (!node) return false;
    ref->window = window;
    ref->renderer = window->get_renderer();
    // The cast is unchecked and depends on the lookup answering only nodes of the GPU buffer kind.
    ref->buffer = static_cast<ksc::GpuBuffer*>(node);
    return true;
}

// One row of a word table: the text a script writes and the core constant it stands for.
struct NamedValue {
    const char* name;
    int value;
};

// Words a script may give for the usage. What an unlisted word becomes is not decided here but by
// each creator, through the last argument it gives named_value.
const NamedValue kUsages[] = {
    {"GL_STATIC_DRAW", ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW},
    {"GL_STATIC_READ", ksc::BUFFER_OBJECT_USAGE_STATIC_READ},
    {"GL_STATIC_COPY", ksc::BUFFER_OBJECT_USAGE_STATIC_COPY},
    {"GL_DYNAMIC_DRAW", ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW},
    {"GL_DYNAMIC_READ", ksc::BUFFER_OBJECT_USAGE_DYNAMIC_READ},
    {"GL_DYNAMIC_COPY", ksc::BUFFER_OBJECT_USAGE_DYNAMIC_COPY},
    {"GL_STREAM_DRAW", ksc::BUFFER_OBJECT_USAGE_STREAM_DRAW},
    {"GL_STREAM_READ", ksc::BUFFER_OBJECT_USAGE_STREAM_READ},
    {"GL_STREAM_COPY", ksc::BUFFER_OBJECT_USAGE_STREAM_COPY},
};

// Two words lead to the storage kind. A word outside the table becomes a uniform buffer in
// ksl_gpu_buffer_create, so "ATOMIC_COUNTERS", with one letter too many, makes a uniform buffer
// and not an error.
const NamedValue kTypes[] = {
    {"UNIFORM", ksc::GPU_BUFFER_UNIFORM},
    {"SHADER_STORAGE", ksc::GPU_BUFFER_SHADER_STORAGE},
    {"STORAGE", ksc::GPU_BUFFER_SHADER_STORAGE},
    {"ATOMIC_COUNTER", ksc::GPU_BUFFER_ATOMIC_COUNTER},
};

// Exact names; `missing` for null or empty, `other` for a name outside the table.
int named_value(const NamedValue* table, size_t count, const char* name, int missing, int other) {
    // Has to come before the loop, since strcmp may not be given a null pointer.
    if (!name || !*name) return missing;
    for (size_t i = 0; i < count; ++i)
        if (strcmp(name, table[i].name) == 0) return table[i].value;
    // The comparison is exact and case counts: "gl_static_draw" passes every row and ends here.
    return other;
}

// What a buffer of a kind needs of the context.
ksc::RENDERER_FEATURE feature_of(int kind) {
    // A kind added to kTypes needs its own case here; otherwise it falls to the default and the
    // context is asked about uniform buffers instead.
    switch (kind) {
    case ksc::GPU_BUFFER_SHADER_STORAGE:
        return ksc::RENDERER_FEATURE_STORAGE_BUFFERS;
    case ksc::GPU_BUFFER_ATOMIC_COUNTER:
        return ksc::RENDERER_FEATURE_ATOMIC_COUNTERS;
    default:
        return ksc::RENDERER_FEATURE_UNIFORM_BUFFERS;
    }
}

// A new buffer node filed in the window, keywords applied; null without engine core or window.
ksl::SceneNode* create_buffer_node(int win, const char* keywords, ksl::Window3D** window_out) {
    // The lambda only makes the default node; create_node runs it, files the node and hands back
    // the window, whose renderer the creators need for the allocation.
    ksl::SceneNode* node = ksl::api::create_node(
        win, true,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_gpu_buffer(nullptr); },
        window_out);
    // Both creators allocate after this returns, so the storage and mapping words are already set
    // on the buffer when its storage is made.
    if (node && keywords) static_cast<ksc::GpuBuffer*>(node->get_KSC_node())->set_state(keywords, true);
    return node;
}

// The projection-space correction of the explicit-API kinds, in storage order.
const float kVkClipCorrection[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 1.5f};

// Takes the matrix by value because inverse() works in place: the camera's or object's own matrix
// must stay unchanged.
ksc::mat4 inverse_of(ksc::mat4 m) {
    m.inverse();
    return m;
}

// The matrix a kind names, tested in order; false for a kind that names none or a node of the
// wrong kind.
bool matrix_of_kind(ksl::Window3D* window, int node, const char* kind, ksc::mat4* out) {
    // Kind words are searched for anywhere in the text, so a text holding both "camera" and
    // "object" is handled here and its node is looked up as a camera only.
    if (strstr(kind, "camera")) {
        ksc::Camera* camera = static_cast<ksc::Camera*>(ksl::api::find_camera_in(window, node));
        if (!camera) return false;
        // In each product for a "_vk" word the correction stands to the left of the projection, so
        // it acts on the projected result; moving it to the other side would give another matrix.
        const ksc::mat4 clip(kVkClipCorrection);
        const ksc::mat4& p = camera->get_projection_matrix();
        const ksc::mat4& v = camera->get_view_matrix();
        // Longer words are tested before the shorter ones they contain. "camera_view_projection"
        // fails the first test for want of "_vk" and matches the second, giving p * v; with the
        // plain "view" test first it would get the view matrix alone. A new word has to be placed
        // by the same rule.
        if (strstr(kind, "view_projection_vk"))
            *out = clip * p * v;
        else if (strstr(kind, "view_projection"))
            *out = p * v;
        else if (strstr(kind, "inv_view"))
            *out = camera->get_inv_view_matrix();
        else if (strstr(kind, "view"))
            *out = v;
        else if (strstr(kind, "inv_projection_vk"))
            *out = inverse_of(clip * p);
        else if (strstr(kind, "projection_vk"))
            *out = clip * p;
        else if (strstr(kind, "inv_projection"))
            *out = camera->get_inv_projection_matrix();
        else if (strstr(kind, "projection"))
            *out = p;
        else
            return false;
        // Reached only when one of the words matched, so the output has been written by now.
        return true;
    }
    // The same rule of longest word first holds in this branch: "global_transform_inv_transp"
    // contains both other global words and must be tested before them.
    if (strstr(kind, "object")) {
        ksc::Object* object = static_cast<ksc::Object*>(ksl::api::find_object_in(window, node));
        if (!object) return false;
        if (strstr(kind, "local_transform")) {
            *out = object->get_transform();
        } else if (strstr(kind, "global_transform_inv_transp")) {
            *out = inverse_of(object->get_absolute_transform());
            // The inverse is transposed to get the matrix that keeps normals perpendicular under
            // uneven scaling. For a scale of (2, 1, 1) the inverse has the diagonal (0.5, 1, 1),
            // and a rotation in the transform is what makes the transpose matter.
            out->transpose();
        } else if (strstr(kind, "global_transform_inv")) {
            *out = inverse_of(object->get_absolute_transform());
        } else if (strstr(kind, "global_transform")) {
            *out = object->get_absolute_transform();
        } else {
            // An object kind without a known transform word fails and leaves the output unwritten,
            // so no matrix reaches the buffer.
            return false;
        }
        return true;
    }
    return false;
}

} // namespace

// ---- Creation ----

int ksl_gpu_buffer_create(int win, int* out_id, const char* type, const char* usage, unsigned int size,
                          const char* keywords) {
    // Only a null type is refused. An empty one goes on and becomes a uniform buffer through
    // named_value.
    if (!out_id || !type) return 0;
    ksl::CoreServices* core = ksl::api::core();
    // Size 0 gets its own line in the log; the return itself happens in the next test, together
    // with the other refusals.
    if (size == 0) ksc::LogMgr::get()->trace_error("gpu_buffer create: a buffer of 0 bytes - nothing made");
    // The order of the operands counts: the script size limit is read from the core, so the core
    // must be known to be there first, and count_allowed sees only sizes above 0.
    if (size == 0 || !core ||
        !ksc::count_allowed("gpu_buffer create", "bytes", size, core->get_script_gpu_buffer_max_size()))
        return 0;
    const int kind =
        named_value(kTypes, std::size(kTypes), type, ksc::GPU_BUFFER_UNIFORM, ksc::GPU_BUFFER_UNIFORM);
    // Asked before any node is made, so a thread or context that cannot hold this kind leaves no
    // node behind in the window.
    if (!ksl::api::gpu_can_make(ksl::api::window(win), feature_of(kind))) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNode* node = create_buffer_node(win, keywords, &window);
    if (!node) return 0;
    // A null or empty usage means static read, but an unknown word becomes
    // BUFFER_OBJECT_USAGE_NONE. The uniform creator below treats unknown words differently and
    // uses static read for them as well.
    const int hint = named_value(kUsages, std::size(kUsages), usage, ksc::BUFFER_OBJECT_USAGE_STATIC_READ,
                                 ksc::BUFFER_OBJECT_USAGE_NONE);
    ksc::GpuBuffer* buffer = static_cast<ksc::GpuBuffer*>(node->get_KSC_node());
    // No result is taken from the call: whether it worked is read from the allocated flag of the
    // buffer's data just below, and the id is written only after that.
    buffer->alloc(window->get_renderer(), static_cast<ksc::GPU_BUFFER_TYPE>(kind),
                  static_cast<ksc::BUFFER_OBJECT_USAGE>(hint), size, nullptr);
    // A buffer without storage would answer every later call with nothing: say so now.
    if (!buffer->get_data()->is_allocated()) return ksl::api::undo_create(node);
    *out_id = node->getid();
    return 1;
}

// Follows the same steps as ksl_gpu_buffer_create, but takes no size: the program's block decides
// it, so the program has to be found before anything is made.
int ksl_gpu_buffer_create_uniform(int win, int* out_id, const char* usage, int prog, unsigned int block_index,
                                  const char* keywords) {
    ksl::api::ProgramRef program;
    if (!out_id || !ksl::api::find_program(win, prog, &program)) return 0;
    if (!ksl::api::gpu_can_make(ksl::api::window(win), ksc::RENDERER_FEATURE_UNIFORM_BUFFERS)) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNode* node = create_buffer_node(win, keywords, &window);
    if (!node) return 0;
    const int hint = named_value(kUsages, std::size(kUsages), usage, ksc::BUFFER_OBJECT_USAGE_STATIC_READ,
                                 ksc::BUFFER_OBJECT_USAGE_STATIC_READ);
    ksc::GpuBuffer* buffer = static_cast<ksc::GpuBuffer*>(node->get_KSC_node());
    // The program data and the block index go in where the other creator passes a byte count. A
    // block that yields no storage is caught by the test of the allocated flag.
    buffer->alloc_uniform_buffer_v2(window->get_renderer(), static_cast<ksc::BUFFER_OBJECT_USAGE>(hint),
                                    program.program->get_data_ptr(), block_index, nullptr);
    // A buffer without storage would answer every later call with nothing: say so now.
    if (!buffer->get_data()->is_allocated()) {
        // undo_create removes the node and supplies the failure value, so the id stays unwritten.
        return ksl::api::undo_create(node);
    }
    *out_id = node->getid();
    return 1;
}

// ---- Binding, mapping ----

int ksl_gpu_buffer_bind(int win, int buf) {
    // This call, like the other binding calls and the unmapping below, answers 1 once the buffer
    // is found. What the renderer made of the request is not part of the answer.
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return 0;
    ref.buffer->bind(ref.renderer);
    return 1;
}

int ksl_gpu_buffer_unbind(int win, int buf) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return 0;
    ref.buffer->unbind(ref.renderer);
    return 1;
}

int ksl_gpu_buffer_bind_base(int win, int buf, unsigned int index) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return 0;
    ref.buffer->bind_base(ref.renderer, index);
    return 1;
}

// Offset and size are passed on as given. OpenGL wants the offset of a uniform range to be a
// multiple of the context's uniform offset alignment: with an alignment of 256, ranges may start
// at 0, 256 or 512 but not at 64.
int ksl_gpu_buffer_bind_range(int win, int buf, unsigned int index, int offset, unsigned int size) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return 0;
    ref.buffer->bind_range(ref.renderer, index, offset, size);
    return 1;
}

void* ksl_gpu_buffer_map(int win, int buf, const char* access, unsigned int* size) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return ksl::api::mapped_with_size(nullptr, size, 0);
    // An existing mapping is handed out again and the access word is then ignored. To change from
    // reading to writing, a script unmaps first.
    void* mapped = ref.buffer->get_mapped_ptr();
    if (!mapped) mapped = ref.buffer->map(ref.renderer, access);
    return ksl::api::mapped_with_size(mapped, size, ref.buffer->get_data()->size);
}

// Unlike ksl_gpu_buffer_map this always asks for a new mapping. The size reported is the whole
// buffer's: with 1024 bytes of storage and 128 bytes mapped from 256, it is 1024, while only 128
// bytes may be touched through the pointer.
void* ksl_gpu_buffer_map_range(int win, int buf, unsigned int offset, unsigned int length, const char* flags,
                               unsigned int* size) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref) || !ref.buffer->get_data()->is_allocated())
        return ksl::api::mapped_with_size(nullptr, size, 0);
    return ksl::api::mapped_with_size(ref.buffer->map_range(ref.renderer, offset, length, flags), size,
                                      ref.buffer->get_data()->size);
}

// Pointers obtained from the two mapping calls must not be used after this, since the mapped
// memory is given back.
int ksl_gpu_buffer_unmap(int win, int buf) {
    BufferRef ref;
    if (!find_buffer(win, buf, &ref)) return 0;
    ref.buffer->unmap(ref.renderer);
    return 1;
}

// ---- Copies, typed values and counters ----

#define KSL_BUFFER_CALL(name, params, call)                                                                  \
    int name(int win, int buf, KSL_BUFFER_PARAMS params) {                                                   \
        BufferRef ref;                                                                                       \
        if (!find_buffer(win, buf, &ref)) return 0;                                                          \
        call;                                                                                                \
    }
// Drops the parentheses around a parameter list. The list travels as one macro argument because
// its commas are enclosed; (unsigned int offset, float x) then becomes the tail of "int win, int
// buf, unsigned int offset, float x". A call body follows the same rule: a comma outside
// parentheses would split it into further arguments.
#define KSL_BUFFER_PARAMS(...) __VA_ARGS__
// Without storage nothing is copied and that is no error; a copy the renderer refuses (a range past
// the buffer, no values) is said by it and answered 0.
#define KSL_BUFFER_SUB_DATA(suffix, type, bytes)                                                             \
    KSL_BUFFER_CALL(ksl_gpu_buffer_sub_data_write_##suffix, (unsigned int offset, type* values),             \
                    if (!ref.buffer->get_data()->is_allocated()) return 1;                                   \
                    return ref.buffer->sub_data_write(ref.renderer, offset, bytes, values) == 1 ? 1 : 0)     \
    KSL_BUFFER_CALL(ksl_gpu_buffer_sub_data_read_##suffix, (unsigned int offset, type* values),              \
                    if (!ref.buffer->get_data()->is_allocated()) return 1;                                   \
                    return ref.buffer->sub_data_read(ref.renderer, offset, bytes, values) == 1 ? 1 : 0)
// Not mapped: nothing to do, and not an error; mapped: the core buffer's answer.
#define KSL_BUFFER_VALUE(name, params, call)                                                                 \
    KSL_BUFFER_CALL(name, params, if (!ref.buffer->get_mapped_ptr()) return 1; return (call) == 1 ? 1 : 0)

// Each row makes a write and a read function. The last argument is the byte count, four per
// component, and must fit the suffix: 3f copies 3 x 4 = 12 bytes, so in a 64-byte buffer an offset
// of 52 just fits, and 56 would end at 68 and is refused.
KSL_BUFFER_SUB_DATA(1ui, unsigned int, 4)
KSL_BUFFER_SUB_DATA(1f, float, 4)
KSL_BUFFER_SUB_DATA(2f, float, 8)
KSL_BUFFER_SUB_DATA(3f, float, 12)
KSL_BUFFER_SUB_DATA(4f, float, 16)

KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_1ui, (unsigned int offset, unsigned int x),
                 ref.buffer->set_value_1ui(ref.renderer, offset, x))
KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_1f, (unsigned int offset, float x),
                 ref.buffer->set_value_1f(ref.renderer, offset, x))
KSL_BUFFER_VALUE(ksl_gpu_buffer_get_value_1f, (unsigned int offset, float* x),
                 ref.buffer->get_value_1f(ref.renderer, offset, x))
KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_2f, (unsigned int offset, float x, float y),
                 ref.buffer->set_value_2f(ref.renderer, offset, x, y))
KSL_BUFFER_VALUE(ksl_gpu_buffer_get_value_2f, (unsigned int offset, float* x, float* y),
                 ref.buffer->get_value_2f(ref.renderer, offset, x, y))
KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_3f, (unsigned int offset, float x, float y, float z),
                 ref.buffer->set_value_3f(ref.renderer, offset, x, y, z))
KSL_BUFFER_VALUE(ksl_gpu_buffer_get_value_3f, (unsigned int offset, float* x, float* y, float* z),
                 ref.buffer->get_value_3f(ref.renderer, offset, x, y, z))
KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_4f, (unsigned int offset, float x, float y, float z, float w),
                 ref.buffer->set_value_4f(ref.renderer, offset, x, y, z, w))
KSL_BUFFER_VALUE(ksl_gpu_buffer_set_value_4f_v2, (unsigned int offset, float x, float y, float z, float w),
                 ref.buffer->set_value_4f_v2(ref.renderer, offset, x, y, z, w))
KSL_BUFFER_VALUE(ksl_gpu_buffer_get_value_4f, (unsigned int offset, float* x, float* y, float* z, float* w),
                 ref.buffer->get_value_4f(ref.renderer, offset, x, y, z, w))

KSL_BUFFER_CALL(ksl_gpu_buffer_set_value_4x4f, (unsigned int offset, float* m), if (!m) return 0;
                if (!ref.buffer->get_mapped_ptr()) return 1;
                return ref.buffer->set_value_4x4f(ref.renderer, offset, m) == 1 ? 1 : 0)

KSL_BUFFER_CALL(
    ksl_gpu_buffer_set_value_1ui64_bindless_texture, (unsigned int offset, int texture),
    ksc::Texture* found = static_cast<ksc::Texture*>(ksl::api::find_texture_in(ref.window, texture));
    if (!found || !found->get_data_ptr()) return 0; if (!ref.buffer->get_mapped_ptr()) return 1;
    return ref.buffer->set_value_ui64(ref.renderer, offset, found->get_data_ptr()->bindless_handle) == 1 ? 1
                                                                                                         : 0)

KSL_BUFFER_CALL(ksl_gpu_buffer_set_matrix4x4, (unsigned int offset, int node, const char* kind), ksc::mat4 m;
                if (!kind || !matrix_of_kind(ref.window, node, kind, &m)) return 0;
                if (!ref.buffer->get_mapped_ptr()) return 1;
                return ref.buffer->set_value_mat4(ref.renderer, offset, m) == 1 ? 1 : 0)

KSL_BUFFER_CALL(ksl_gpu_buffer_atomic_counter_set_value, (unsigned int index, unsigned int value),
                return ref.buffer->atomic_counter_set_value(ref.renderer, index, value))
KSL_BUFFER_CALL(ksl_gpu_buffer_atomic_counter_get_value, (unsigned int index, unsigned int* value),
                if (!value) return 0;
                return ref.buffer->atomic_counter_get_value(ref.renderer, index, value))
