/*
 * Holds the part of the renderer that does not depend on the graphics API: render-target records,
 * window and GPU records, pipeline defaults, and the state behind Renderer. Renderer owns a list
 * of render targets; a create lists a new record, lets an initialize method build its GPU objects
 * and takes the record out again on failure. Killing a target releases its GPU objects first and
 * then deletes the record, while freeing only deletes the record. Options, the cached
 * view-projection product and the current target and window sit in one private record that these
 * methods share.
 */
#include "gpu/ksc_renderer.h"

#include "base/ksc_global_id.h"
#include "gpu/ksc_texture_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksc {

// ---- Render-target records ----

GpuRenderTargetDataGL::GpuRenderTargetDataGL()
    : fbo(0), texture_target(0), is_rectangle(false), color_renderbuffers{}, num_color_renderbuffers(0),
      depth_renderbuffer(0), color_textures{}, color_texture(0), color_filter(0), color_wrap(0),
      color_internal_format(0), color_format(0), color_type(0), depth_internal_format(0),
      depth_cube_texture(0), color_cube_texture(0), depth_texture(0), depth_filter(0), depth_wrap(0) {}

// The clear colour starts as opaque black, and the zeroed words make each handle index read 0
// until its setter runs.
GpuRenderTargetDataD3D12::GpuRenderTargetDataD3D12() : words{}, clear_color(0.0f, 0.0f, 0.0f, 1.0f) {
    words[8] = 1;
}

// A new record describes no picture yet: its size is 0 and its pixel format 0, which is none of
// the PIXEL_FORMAT values and has 0 elements in pixel_format_elements.
GpuRenderTarget::GpuRenderTarget()
    : id(GenId()), num_color_targets(1), width(0), height(0), num_layers(0),
      pixel_format(static_cast<PIXEL_FORMAT>(0)), samples(0), depth_renderbuffer_flag(true),
      linear_filtering(true), clamp_to_edge(true), mipmaps(false) {
    // The id must already be set by the initialiser list, because the default name is built from
    // it: id 12 gives "GpuRenderTarget_12".
    snprintf(name, sizeof(name), "GpuRenderTarget_%d", id);
}

GpuRenderTarget::~GpuRenderTarget() {}

unsigned int GpuRenderTarget::gl_get_color_texture(unsigned int index) const {
    // Index 7 is the last slot. From 8 on the answer is 0, a value glGenTextures never hands out.
    return index < 8 ? gl.color_textures[index] : 0;
}

// Words 0 to 7 hold the colour-handle indices, word 9 the depth-handle index, words 10 and 11 the
// texture update options; word 8 keeps its 1.
int GpuRenderTarget::d3d12_set_color_handle_index(unsigned int index, unsigned int value) {
    // Stopping at 7 keeps a colour index away from word 8 and from the depth index in word 9:
    // index 7 writes word 7, index 8 writes nothing and returns 0.
    if (index > 7) return 0;
    // The value goes in through int and comes back through unsigned int in the getter, so
    // 4294967295 passes as -1 and reads back as 4294967295.
    d3d12.words[index] = static_cast<int>(value);
    return 1;
}

unsigned int GpuRenderTarget::d3d12_get_color_handle_index(unsigned int index) const {
    // A 0 can mean an index out of range as well as a slot that is unset or holds 0; callers that
    // must tell them apart check the index themselves.
    return index > 7 ? 0 : static_cast<unsigned int>(d3d12.words[index]);
}

void GpuRenderTarget::d3d12_set_depth_handle_index(unsigned int value) {
    d3d12.words[9] = static_cast<int>(value);
}

unsigned int GpuRenderTarget::d3d12_get_depth_handle_index() const {
    return static_cast<unsigned int>(d3d12.words[9]);
}

void GpuRenderTarget::d3d12_set_texture_update_options(unsigned int a, unsigned int b) {
    d3d12.words[10] = static_cast<int>(a);
    d3d12.words[11] = static_cast<int>(b);
}

void GpuRenderTarget::d3d12_set_optimized_clear_color(const vec4& color) {
    d3d12.clear_color = color;
}

// Makes a texture record describe a GL texture with this target's size and pixel format, so that
// it can be used like any 2D texture. The target's fields must be set before the call, and the
// record is not updated when they change later. The record must not be null.
void GpuRenderTarget::name_texture(TextureData* record, unsigned int gl_texture) const {
    record->set_opengl_texture_id(gl_texture);
    record->type = TEXTURE_TYPE_2D;
    // Cleanup comes before create so that what the image held earlier goes before the new
    // description is made.
    record->image.cleanup();
    record->image.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, pixel_format, false,
                         false);
    // Set without an upload here, because the GL texture already exists under the id given.
    record->loaded_in_gpu_memory = true;
}

// ---- Render windows ----

RenderWindowData::RenderWindowData()
    : gpu_index(0), native_display(nullptr), native_window(nullptr), width(0), height(0), gl_version_major(2),
      gl_version_minor(1), core_profile(false), debug_context(false), forward_compatible(false),
      double_buffer(true), vsync(true), window_flag_2(false), window_flag_3(false), window_flag_4(false),
      window_setting(0), software_renderer(false), depth_bits(32), color_bits(32) {
    snprintf(msaa_mode, sizeof(msaa_mode), "%s", "Off");
}

// State of one window. `request` holds the settings asked for, while core_profile, native_display
// and native_window beside it are separate fields with setters of their own: changing one side
// does not change the other. Only the size has no second copy.
struct RenderWindow::RenderWindowRecord {
    RenderWindowData request;
    void* api_data = nullptr;
    bool core_profile = false;
    bool ati_meminfo = false;
    bool initialized = false;
    void* native_display = nullptr;
    unsigned int native_window = 0;
    int id = GenId();
};

RenderWindow::RenderWindow() : _rec(new RenderWindowRecord) {}

RenderWindow::~RenderWindow() {
    delete _rec;
}

int RenderWindow::getid() const {
    return _rec->id;
}
// Hands out the stored request itself, not a copy, so a width or height written through it is what
// get_width and get_height answer next.
RenderWindowData& RenderWindow::get_request() {
    return _rec->request;
}
const RenderWindowData& RenderWindow::get_request() const {
    return _rec->request;
}

// Overwrites the requested size, since no other size is kept. Only the record changes here; no
// native window is resized.
void RenderWindow::update_size(int width, int height) {
    _rec->request.width = width;
    _rec->request.height = height;
}

int RenderWindow::get_width() const {
    return _rec->request.width;
}
int RenderWindow::get_height() const {
    return _rec->request.height;
}
bool RenderWindow::is_size_valid() const {
    // Both sides must be above 0, so 1280 by 0 is not valid, and neither is a new window before
    // its size is set.
    return _rec->request.width > 0 && _rec->request.height > 0;
}
void* RenderWindow::getrdata() const {
    return _rec->api_data;
}
// The window does not own this pointer: its destructor deletes the record but not what the pointer
// refers to.
void RenderWindow::setrdata(void* data) {
    _rec->api_data = data;
}
bool RenderWindow::get_core_profile_state() const {
    return _rec->core_profile;
}
void RenderWindow::set_core_profile_state(bool state) {
    _rec->core_profile = state;
}
bool RenderWindow::check_GL_ATI_meminfo() const {
    return _rec->ati_meminfo;
}
void RenderWindow::set_GL_ATI_meminfo(bool state) {
    _rec->ati_meminfo = state;
}
bool RenderWindow::is_initialized() const {
    return _rec->initialized;
}
void RenderWindow::set_initialized(bool state) {
    _rec->initialized = state;
}
void* RenderWindow::get_native_display() const {
    return _rec->native_display;
}
void RenderWindow::set_native_display(void* display) {
    _rec->native_display = display;
}
unsigned int RenderWindow::get_native_window() const {
    return _rec->native_window;
}
void RenderWindow::set_native_window(unsigned int window) {
    _rec->native_window = window;
}

// ---- GPUs ----

struct RendererGpu::RendererGpuRecord {
    // The id is drawn once, when the record is made, whereas the index is the caller's and stays 0
    // until setindex runs. New GPUs therefore share index 0 but not the record.
    int id = GenId();
    unsigned int index = 0;
    void* data = nullptr;
};

RendererGpu::RendererGpu() : _rec(new RendererGpuRecord) {}
RendererGpu::~RendererGpu() {
    delete _rec;
}
int RendererGpu::getid() const {
    return _rec->id;
}
unsigned int RendererGpu::getindex() const {
    return _rec->index;
}
void RendererGpu::setindex(unsigned int index) {
    _rec->index = index;
}
void* RendererGpu::getdata() const {
    return _rec->data;
}
// Borrowed like the window's pointer: the destructor leaves it alone.
void RendererGpu::setdata(void* data) {
    _rec->data = data;
}

// ---- Explicit-API objects ----

GpuCommandList::GpuCommandList() : id(GenId()) {}
GpuCommandList::~GpuCommandList() {}

TextureSampler::TextureSampler() : id(GenId()) {}
TextureSampler::~TextureSampler() {}

// The GL defaults: counter-clockwise front faces, no depth test, no blending (ONE, ZERO).
GpuPipelineStateData::GpuPipelineStateData()
    : id(GenId()), name{}, primitive_type(PRIMITIVE_TRIANGLES), blending(false),
      blend_src_factor(RENDERER_BLEND_ONE), blend_dst_factor(RENDERER_BLEND_ZERO), fill_mode(0), cull_mode(0),
      ccw(true), line_width(1.0f), depth_bias(0.0f), depth_bias_clamp(0.0f), depth_bias_slope_scaled(0.0f),
      depth_test(false), depth_read_only(false), has_vertex_binding(false), program(nullptr) {}
GpuPipelineStateData::~GpuPipelineStateData() {}

// ---- Renderer ----

struct Renderer::RendererData {
    int api_type = 0;
    char api_name[128] = {};
    // Owning pointers. Being in this list is also how free and kill tell this renderer's targets
    // from those of another.
    std::vector<GpuRenderTarget*> render_targets;
    // Not an owner. Free and killall reset it when its target is deleted, so that
    // gpu_render_target_get_current does not return a deleted record.
    GpuRenderTarget* current_render_target = nullptr;
    std::string options;
    int app_version[4] = {};
    RenderWindow* current_render_window = nullptr;
    bool init_detailed_info = false;
    mat4 view_projection;
    // Set by _track_view_projection and not reset in this file. While it is false the product is
    // rebuilt on each request.
    bool view_projection_tracked = false;
    // Starts true, so the first request computes the product instead of returning a matrix that
    // was never filled.
    bool view_projection_stale = true;
    Renderer::FeatureCheck feature_check = nullptr;
};

Renderer::Renderer() : _data(new RendererData) {}

Renderer::~Renderer() {
    // The records are ours; their GPU objects must have been released by the implementation.
    for (GpuRenderTarget* target : _data->render_targets)
        delete target;
    // Goes last, because the loop above reads the target list out of it.
    delete _data;
}

// Only the pointer is kept; the renderer does not delete the window.
void Renderer::set_current_render_window(RenderWindow* window) {
    _data->current_render_window = window;
}
RenderWindow* Renderer::get_current_render_window() const {
    return _data->current_render_window;
}
void Renderer::enable_init_detailed_info(bool state) {
    _data->init_detailed_info = state;
}
bool Renderer::is_init_detailed_info_enabled() const {
    return _data->init_detailed_info;
}

// Replaces the earlier options, where add_option appends to them; null changes nothing. Each entry
// is closed by a space, so set_options("a") followed by add_option("b") gives "a b ".
void Renderer::set_options(const char* options) {
    if (!options) return;
    _data->options = options;
    _data->options += ' ';
}

void Renderer::add_option(const char* option) {
    if (!option) return;
    _data->options += option;
    _data->options += ' ';
}

void Renderer::clear_options() {
    _data->options.clear();
}
const char* Renderer::get_options() const {
    // The pointer goes into the live string, so a later set, add or clear can invalidate it.
    return _data->options.c_str();
}

// A plain substring search, not a match of whole options: with "vsync_off " stored, both
// "vsync_off" and "vsync" are found. Option names should therefore not be contained in one
// another.
bool Renderer::find_option(const char* text) const {
    return text && _data->options.find(text) != std::string::npos;
}

void Renderer::set_api_name(const char* name) {
    // Clearing first makes null give an empty name. The argument must not point into the stored
    // name, which is wiped before it is read; at most 127 characters are kept, followed by the
    // terminator.
    memset(_data->api_name, 0, sizeof(_data->api_name));
    if (name) snprintf(_data->api_name, sizeof(_data->api_name), "%s", name);
}

const char* Renderer::get_api_name() const {
    return _data->api_name;
}
void Renderer::set_api_type(KSC_API3D type) {
    _data->api_type = type;
}
int Renderer::get_api_type() const {
    return _data->api_type;
}

void Renderer::set_app_version(int major, int minor, int patch, int build) {
    _data->app_version[0] = major;
    _data->app_version[1] = minor;
    _data->app_version[2] = patch;
    _data->app_version[3] = build;
}

// `version` needs room for four ints, filled as major, minor, patch, build.
void Renderer::get_app_version(int* version) const {
    if (!version) return;
    for (int i = 0; i < 4; ++i)
        version[i] = _data->app_version[i];
}

// Projection times view, in that order. The stored product is reused only if tracking is on and no
// change was reported since it was made. The reference points at the cache, so a later call can
// change what it shows; copy the matrix to keep it.
const mat4& Renderer::get_view_projection_matrix() {
    RendererData* d = _data;
    // With tracking on, the first call computes and clears the flag and a second one returns the
    // stored matrix; with tracking off, both calls compute.
    if (d->view_projection_stale || !d->view_projection_tracked) {
        // The getters hand out writable matrices and so mark the product stale: it is fresh after.
        d->view_projection = get_projection_matrix() * get_view_matrix();
        d->view_projection_stale = false;
    }
    return d->view_projection;
}

// Turns caching on for an implementation that reports its matrix changes. It must report each of
// them through _view_projection_changed, or get_view_projection_matrix goes on returning the old
// product. The flag is raised here so that the first tracked read starts from current matrices.
void Renderer::_track_view_projection() {
    _data->view_projection_tracked = true;
    _data->view_projection_stale = true;
}

// Only raises a flag, so it is cheap to call for each change: ten changes before one read cost a
// single multiplication.
void Renderer::_view_projection_changed() {
    _data->view_projection_stale = true;
}

// With no check installed the answer is 1, so features count as available by default. Otherwise
// the check's own result is returned unchanged.
int Renderer::feature_check(RENDERER_FEATURE feature, const char* who) {
    FeatureCheck check = _data->feature_check;
    return check ? check(this, feature, who) : 1;
}

// Null removes the check and brings back the default answer of 1.
void Renderer::_set_feature_check(FeatureCheck check) {
    _data->feature_check = check;
}

// Fixed answers of the operations only explicit-API renderers implement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define KSC_OP(ret, name, params)
// The operation list is included below with these macros in force, so each entry with a fixed
// result becomes a Renderer method returning it, while KSC_OP entries expand to nothing here.
// `params` brings its own parentheses, and its names go unused, hence the silenced warning.
#define KSC_OP_BASE_FIXED(ret, name, params, result)                                                         \
    ret Renderer::name params {                                                                              \
        return result;                                                                                       \
    }
// Expands to the same body as the fixed form; the separate name lets an includer of the list treat
// these entries differently.
#define KSC_OP_BASE_GL(ret, name, params, result)                                                            \
    ret Renderer::name params {                                                                              \
        return result;                                                                                       \
    }
#include "gpu/ksc_renderer_ops.inc"
#pragma GCC diagnostic pop

// ---- The render-target list ----

GpuRenderTarget* Renderer::gpu_render_target_get_current() {
    return _data->current_render_target;
}

// Records the pointer and binds nothing on the GPU; null means no current target.
void Renderer::gpu_render_target_set_current(GpuRenderTarget* target) {
    _data->current_render_target = target;
}

// The record is listed at once, before it has GPU objects, so the renderer's destructor deletes it
// if nobody else does. The list holds pointers, so a returned target keeps its address while the
// list grows.
GpuRenderTarget* Renderer::gpu_render_target_alloc() {
    GpuRenderTarget* target = new GpuRenderTarget;
    _data->render_targets.push_back(target);
    return target;
}

// Deletes the record but releases no GPU objects; for a target that has them,
// gpu_render_target_kill does both. The lookup compares addresses without reading the target, and
// null or an unlisted target gives 0 with nothing deleted.
int Renderer::gpu_render_target_free(RendererGpu*, GpuRenderTarget* target) {
    if (!target) return 0;
    std::vector<GpuRenderTarget*>& list = _data->render_targets;
    auto it = std::find(list.begin(), list.end(), target);
    if (it == list.end()) return 0;
    list.erase(it);
    // Without this reset the current target would go on pointing at the record deleted next.
    if (_data->current_render_target == target) _data->current_render_target = nullptr;
    delete target;
    return 1;
}

// Release comes before free because it works on the record that free deletes. The result is
// free's: 1 once the record is gone, 0 for null or a target not listed here. What the release
// reports is not looked at.
int Renderer::gpu_render_target_kill(RendererGpu* gpu, GpuRenderTarget* target) {
    if (!target) return 0;
    // The GPU objects of a target another renderer owns live in that renderer's context: leave them.
    std::vector<GpuRenderTarget*>& list = _data->render_targets;
    // Free makes the same test, but by then the release would already have run, so it has to be
    // made here too.
    if (std::find(list.begin(), list.end(), target) == list.end()) return 0;
    tracef_debug("GPU render target %d killed", target->getid());
    gpu_render_target_release(gpu, target);
    return gpu_render_target_free(gpu, target);
}

// Returns 1 even when there was nothing to kill.
int Renderer::gpu_render_target_killall(RendererGpu* gpu) {
    // Taken out first, so a release that looks at the list sees it empty rather than half freed.
    std::vector<GpuRenderTarget*> list;
    // From here on the local list alone holds these records, so the loop must delete each one. A
    // target allocated during a release lands in the member list and outlives this call.
    list.swap(_data->render_targets);
    for (GpuRenderTarget* target : list) {
        tracef_debug("GPU render target %d killed", target->getid());
        gpu_render_target_release(gpu, target);
        // Deleted directly, because gpu_render_target_free would no longer find the target in the
        // list and would return 0.
        delete target;
    }
    _data->current_render_target = nullptr;
    return 1;
}

// Searches this renderer's list only, so the id of a freed target or of another renderer's target
// gives null. The pointer is borrowed and lasts until the target is freed or killed.
GpuRenderTarget* Renderer::gpu_render_target_get(int id) {
    for (GpuRenderTarget* target : _data->render_targets)
        if (target->getid() == id) return target;
    return nullptr;
}

// Every create allocates a listed record, lets the implementation initialise it and frees the
// record again when that fails, so a failed create leaves the list as it was.
#define KSC_RT_CREATE(init_call)                                                                             \
    GpuRenderTarget* target = gpu_render_target_alloc();                                                     \
    if (init_call) return target;                                                                            \
    gpu_render_target_free(gpu, target);                                                                     \
    return nullptr;

GpuRenderTarget* Renderer::gpu_render_target_create_2d(RendererGpu* gpu, int width, int height,
                                                       PIXEL_FORMAT format, unsigned int num_color_targets,
                                                       bool depth_renderbuffer, bool linear_filtering,
                                                       bool clamp_to_edge, int samples, bool mipmaps){
    // The macro declares the `target` named in this call and returns on both paths, so nothing may
    // follow it. On failure it frees only the record: an initialize method that fails partway must
    // itself release the GPU objects it has made.
    KSC_RT_CREATE(gpu_render_target_initialize_2d(gpu, target, width, height, format, num_color_targets,
                                                  depth_renderbuffer, linear_filtering, clamp_to_edge,
                                                  samples, mipmaps))}

GpuRenderTarget* Renderer::gpu_render_target_create_rb(RendererGpu* gpu, int width, int height,
                                                       PIXEL_FORMAT format, bool color,
                                                       unsigned int num_color_targets, bool depth,
                                                       int samples){
    // No filtering, wrap or mipmap arguments pass through here, so the record keeps its
    // constructor's values for them unless the initialize method changes them.
    KSC_RT_CREATE(gpu_render_target_initialize_rb(gpu, target, width, height, format, color,
                                                  num_color_targets, depth, samples))}

GpuRenderTarget* Renderer::gpu_render_target_create_rect(RendererGpu* gpu, int width, int height,
                                                         PIXEL_FORMAT format, unsigned int num_color_targets,
                                                         bool depth_renderbuffer, bool linear_filtering,
                                                         bool clamp_to_edge, int samples){
    // Has no mipmap argument, in keeping with OpenGL, where rectangle textures have a single
    // level.
    KSC_RT_CREATE(gpu_render_target_initialize_rect(gpu, target, width, height, format, num_color_targets,
                                                    depth_renderbuffer, linear_filtering, clamp_to_edge,
                                                    samples))}

GpuRenderTarget* Renderer::gpu_render_target_create_cube(RendererGpu* gpu, int size, PIXEL_FORMAT format,
                                                         bool color, int depth_mode, bool linear_filtering,
                                                         bool clamp_to_edge){
    // One size serves as width and height, because the faces of a cube map are square.
    KSC_RT_CREATE(gpu_render_target_initialize_cube(gpu, target, size, format, color, depth_mode,
                                                    linear_filtering, clamp_to_edge))}

GpuRenderTarget* Renderer::gpu_render_target_create_depth_2d(RendererGpu* gpu, int width, int height,
                                                             bool linear_filtering, bool clamp_to_edge){
    // Neither a colour format nor a colour-target count is passed. The record arrives with one
    // colour target and format 0 from its constructor, and the initialize method is the step on
    // this path that can change them.
    KSC_RT_CREATE(gpu_render_target_initialize_depth_2d(gpu, target, width, height, linear_filtering,
                                                        clamp_to_edge))}

GpuRenderTarget* Renderer::gpu_render_target_create_depth_rect(RendererGpu* gpu, int width, int height,
                                                               bool linear_filtering, bool clamp_to_edge){
    KSC_RT_CREATE(gpu_render_target_initialize_depth_rect(gpu, target, width, height, linear_filtering,
                                                          clamp_to_edge))}

GpuRenderTarget* Renderer::gpu_render_target_create_2d_array(RendererGpu* gpu, unsigned int num_layers,
                                                             bool attach_all_layers, int width, int height,
                                                             PIXEL_FORMAT format, int depth_mode,
                                                             bool linear_filtering, bool clamp_to_edge) {
    // Arguments are not checked at this level, here or in the other creates: zero layers or a zero
    // size reach the initialize method, and its failure becomes the null returned.
    KSC_RT_CREATE(gpu_render_target_initialize_texture_2d_array(gpu, target, num_layers, attach_all_layers,
                                                                width, height, format, depth_mode,
                                                                linear_filtering, clamp_to_edge))
}

#undef KSC_RT_CREATE

} // namespace ksc
