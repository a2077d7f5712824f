// The explicit-API objects of the renderer interface: descriptor sets and their resources, push
// constants, command lists and render passes, pipeline states, samplers, the swap chain and the frame
// command buffers, storage images and ray tracing. Each finds the window's renderer, turns ids
// into engine nodes of the window, and calls one renderer operation; the OpenGL renderer leaves them
// empty, so with it nothing is made. The calls are rows of ksl_api_renderer_explicit.inc; the few
// that choose among operations or fields by a text are written out below.
#include "api/gpu/ksl_api_renderer.h"

#include "api/ksl_api_frame.h"

#include "ksl_window3d.h"

#include "base/ksc_mat4.h"
#include "base/ksc_tripod.h"
#include "gpu/ksc_converters.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"

#include <cmath>
#include <cstring>

namespace {

// Runs `op` with the window's renderer and the window's GPU record; 0 without a renderer.
template <typename Op> int with_window(int window_id, Op op) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    if (!rnd) return 0;
    return op(rnd, window->get_renderer_gpu());
}

ksc::GpuBufferData* buffer_data(int window_id, int id) {
    auto* buffer = static_cast<ksc::GpuBuffer*>(ksl::api::find_gpu_buffer(window_id, id));
    return buffer ? buffer->get_data() : nullptr;
}

ksc::GeometryCore* mesh_geometry(int window_id, int id) {
    auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, id));
    return mesh ? mesh->get_mesh_data() : nullptr;
}

ksc::TextureData* texture_data(int window_id, int id) {
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(window_id, id));
    return texture ? texture->get_data_ptr() : nullptr;
}

// The render target of that id in the window's renderer; null (with the other-kind line) when none.
ksc::GpuRenderTarget* render_target(int window_id, int id) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    ksc::GpuRenderTarget* target = rnd ? rnd->gpu_render_target_get(id) : nullptr;
    if (!target) ksl::api::say_other_kind(window, id, "render_target");
    return target;
}

void write_index(unsigned int* out, int value) {
    if (out) *out = static_cast<unsigned int>(value);
}

// The answers of the rows (see the table): each runs the row's operation, given as `call`.
struct Result {
    template <typename Call> int operator()(Call call) const { return call(); }
};
constexpr Result result{};

struct Done {
    template <typename Call> int operator()(Call call) const {
        call();
        return 1;
    }
};
constexpr Done done{};

struct WrittenIndex {
    unsigned int* out;
    template <typename Call> int operator()(Call call) const {
        write_index(out, call());
        return 1;
    }
};

struct WrittenValue {
    int* out;
    template <typename Call> int operator()(Call call) const {
        const int value = call();
        if (out) *out = value;
        return 1;
    }
};

WrittenIndex written(unsigned int* out) {
    return {out};
}

WrittenValue written(int* out) {
    return {out};
}

struct Made {
    int* out;
    template <typename Call> int operator()(Call call) const {
        auto* object = call();
        if (!object) return 0;
        if (out) *out = object->getid();
        return 1;
    }
};

Made made(int* out) {
    return {out};
}

ksc::SAMPLER_FILTERING_MODE sampler_filtering(const char* filtering) {
    if (filtering && strcmp(filtering, "NONE") == 0) return ksc::SAMPLER_FILTERING_NEAREST;
    if (filtering && strcmp(filtering, "TRILINEAR") == 0) return ksc::SAMPLER_FILTERING_TRILINEAR;
    return ksc::SAMPLER_FILTERING_BILINEAR;
}

ksc::SAMPLER_ADDRESSING_MODE sampler_addressing(const char* addressing) {
    if (addressing && strcmp(addressing, "CLAMP") == 0) return ksc::SAMPLER_ADDRESSING_CLAMP_TO_EDGE;
    if (addressing && strcmp(addressing, "MIRROR") == 0) return ksc::SAMPLER_ADDRESSING_MIRRORED_REPEAT;
    return ksc::SAMPLER_ADDRESSING_REPEAT;
}

// The whole part of a font size, held to the int range: a float outside it (or NaN) would not
// convert.
int whole_size(float size) {
    if (size >= 2147483647.0f) return 2147483647;
    if (size <= -2147483648.0f) return -2147483647 - 1;
    if (std::isnan(size)) return 0;
    return static_cast<int>(size);
}

// A new pipeline state takes the program's data and the name, when one is given.
ksc::GpuPipelineStateData* named_state(ksc::GpuPipelineStateData* state, ksc::GpuProgram* program,
                                       const char* name) {
    if (!state) return nullptr;
    state->program = program->get_data_ptr();
    if (name && *name) ksl::api::copy_name(state->name, name);
    return state;
}

ksc::GpuProgramData* state_program(ksc::GpuPipelineStateData* state) {
    return state ? state->program : nullptr;
}

// The transform of a ray-tracing instance (see the header).
ksc::mat4 instance_transform(int window_id, int mesh_id, const float* matrix, const float* position,
                             const float* euler_angles, const float* quaternion, const float* scale,
                             int order) {
    if (auto* mesh = static_cast<ksc::Mesh*>(ksl::api::find_mesh(window_id, mesh_id)))
        return mesh->get_absolute_transform();
    if (matrix) return ksc::mat4(matrix);
    ksc::mat4 t, r, s;
    if (position) t.init_translate(position[0], position[1], position[2]);
    if (euler_angles) r.init_euler_angles(euler_angles[0], euler_angles[1], euler_angles[2]);
    // Only the rotation part: the quaternion replaces the Euler rotation.
    if (quaternion) r.from_quat(ksc::quat(quaternion[0], quaternion[1], quaternion[2], quaternion[3]));
    if (scale) s.init_scale(scale[0], scale[1], scale[2]);
    return ksc::transform_in_order(order, t, r, s);
}

} // namespace

// The forms of the table's node column.
#define NO_NODE static_cast<void>(0)
#define NODE_GPU_BUFFER(name, id)                                                                            \
    ksc::GpuBufferData* name = buffer_data(window_id, id);                                                   \
    if (!name) return 0
#define NODE_MESH(name, id)                                                                                  \
    ksc::GeometryCore* name = mesh_geometry(window_id, id);                                                  \
    if (!name) return 0
#define NODE_TEXTURE(name, id)                                                                               \
    ksc::TextureData* name = texture_data(window_id, id);                                                    \
    if (!name) return 0
#define NODE_RENDER_TARGET(name, id)                                                                         \
    ksc::GpuRenderTarget* name = render_target(window_id, id);                                               \
    if (!name) return 0
#define NODE_GPU_PROGRAM(name, id)                                                                           \
    auto* name = static_cast<ksc::GpuProgram*>(ksl::api::find_gpu_program(window_id, id));                   \
    if (!name) return 0
#define NODE_OBJECT_TRANSFORM(name, id)                                                                      \
    auto* name##_object = static_cast<ksc::Object*>(ksl::api::find_object(window_id, id));                   \
    if (!name##_object) return 0;                                                                            \
    const ksc::mat4 name = name##_object->get_transform()
#define NODE_CAMERA_VIEW(name, id)                                                                           \
    auto* name##_camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, id));                   \
    if (!name##_camera) return 0;                                                                            \
    const ksc::mat4 name = name##_camera->get_view_matrix()
#define NODE_CAMERA_PROJECTION(name, id)                                                                     \
    auto* name##_camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, id));                   \
    if (!name##_camera) return 0;                                                                            \
    const ksc::mat4 name = name##_camera->get_projection_matrix()
// Defined with the C mark again, so that a row whose parameters differ from the header's
// declaration is a conflicting C declaration rather than a new overload.
#define KSL_RENDERER_EXPLICIT(name, params, needed, node, answer, call)                                      \
    KSL_API_C int name params {                                                                              \
        if (!(needed)) return 0;                                                                             \
        node;                                                                                                \
        return with_window(window_id, [&](ksc::Renderer* rnd, [[maybe_unused]] ksc::RendererGpu* gpu) {      \
            return answer([&] { return call; });                                                             \
        });                                                                                                  \
    }
#include "api/gpu/ksl_api_renderer_explicit.inc"
#undef KSL_RENDERER_EXPLICIT
#undef NO_NODE
#undef NODE_GPU_BUFFER
#undef NODE_MESH
#undef NODE_TEXTURE
#undef NODE_RENDER_TARGET
#undef NODE_GPU_PROGRAM
#undef NODE_OBJECT_TRANSFORM
#undef NODE_CAMERA_VIEW
#undef NODE_CAMERA_PROJECTION

// "begin", "end" or "submit": a choice among three operations by a text.
int ksl_renderer_vk_command_buffer_op(int window_id, int, const char* op) {
    if (!op) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        if (strcmp(op, "begin") == 0) return rnd->vk_command_buffer_begin(gpu);
        if (strcmp(op, "end") == 0) return rnd->vk_command_buffer_end(gpu);
        if (strcmp(op, "submit") == 0) return rnd->vk_command_buffer_submit(gpu);
        return 0;
    });
}

namespace {

// Runs `op` with the pipeline state of that id; 0 for a null or empty attribute name or without the
// state.
template <typename Op> int with_state(int window_id, int ps_id, const char* attribute, Op op) {
    if (!attribute || !*attribute) return 0;
    return with_window(window_id, [&](ksc::Renderer* rnd, ksc::RendererGpu*) {
        ksc::GpuPipelineStateData* state = rnd->pipeline_state_get(ps_id);
        return state ? op(*state) : 0;
    });
}

} // namespace

// The attribute setters write a field of the state chosen by its name: no renderer operation.
int ksl_renderer_pipeline_state_set_attrib_4i(int window_id, int ps_id, const char* attribute, int x, int y,
                                              int, int) {
    return with_state(window_id, ps_id, attribute, [&](ksc::GpuPipelineStateData& state) {
        if (strcmp(attribute, "DEPTH_TEST") == 0)
            state.depth_test = x != 0;
        else if (strcmp(attribute, "DEPTH_READ_ONLY") == 0)
            state.depth_read_only = x != 0;
        else if (strcmp(attribute, "BLENDING") == 0)
            state.blending = x != 0;
        else if (strcmp(attribute, "BLENDING_FACTORS_COLOR") == 0) {
            state.blend_src_factor = x;
            state.blend_dst_factor = y;
        } else if (strcmp(attribute, "FILL_MODE") == 0)
            state.fill_mode = x;
        else if (strcmp(attribute, "PRIMITIVE_TYPE") == 0)
            state.primitive_type = x;
        else if (strcmp(attribute, "CULL_MODE") == 0)
            state.cull_mode = x;
        else if (strcmp(attribute, "CCW") == 0)
            state.ccw = x != 0;
        else if (strcmp(attribute, "HAS_VERTEX_BINDING") == 0)
            state.has_vertex_binding = x != 0;
        else
            return 0;
        return 1;
    });
}

int ksl_renderer_pipeline_state_set_attrib_4f(int window_id, int ps_id, const char* attribute, float x, float,
                                              float, float) {
    return with_state(window_id, ps_id, attribute, [&](ksc::GpuPipelineStateData& state) {
        if (strcmp(attribute, "DEPTH_BIAS") == 0)
            state.depth_bias = x;
        else if (strcmp(attribute, "DEPTH_BIAS_CLAMP") == 0)
            state.depth_bias_clamp = x;
        else if (strcmp(attribute, "DEPTH_BIAS_SLOPE_SCALED") == 0)
            state.depth_bias_slope_scaled = x;
        else if (strcmp(attribute, "LINE_WIDTH") == 0)
            state.line_width = x;
        else
            return 0;
        return 1;
    });
}
