/*
 * Keeps the CPU-side state of one shader program: per-stage sources, logs and entry points, the
 * link log, vertex attribute slots, built-in uniform names and Vulkan module records. The
 * constructor nulls the owned pointers and then runs init_data, which releases old texts through
 * free_data before filling in the defaults; the destructor calls free_data and then kill_uniforms.
 * Setters copy the text they get, and attribute edits also clear linked and raise attribs_dirty so
 * the change can be picked up later. Methods take a GpuProgramHold and call each other while
 * holding it, so the hold must allow nesting on one thread.
 */
#include "gpu/ksc_gpu_program_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ksc {

namespace {

// Indexed by attribute slot: init_default_vertex_attribs writes entry i to slot i, so reordering
// this table moves the default locations.
const char* const BUILTIN_ATTRIB_NAMES[9] = {
    "ksl3d_Position",       "ksl3d_TexCoord0",         "ksl3d_Normal",
    "ksl3d_Color",          "ksl3d_Instance_Position", "ksl3d_Instance_Rotation",
    "ksl3d_Instance_Scale", "ksl3d_Instance_Color",    "ksl3d_Instance_Misc",
};

// Indexed directly by stage number, so the order must follow the stage constants. The empty entry
// keeps the Direct3D effect word at its own index.
const char* const STAGE_WORDS[GpuProgramData::NUM_STAGES] = {
    "Vertex",
    "Pixel",
    "Geometry",
    "Tessellation control",
    "Tessellation evaluation",
    "Compute",
    "Mesh",
    "Task",
    "RayGen",
    "AnyHit",
    "ClosestHit",
    "Miss",
    "Intersection",
    "",
    "Direct3D effect",
};

// Returns a malloc copy that the caller must release with free. Null comes back for null input and
// also when the allocation fails; an empty string still gets its own one-byte copy.
char* copy_text(const char* s) {
    if (!s) return nullptr;
    size_t n = strlen(s);
    char* c = static_cast<char*>(malloc(n + 1));
    if (c) memcpy(c, s, n + 1);
    return c;
}

// The old text is freed before the new one is copied, so s must not be the pointer currently held
// in the slot. A null s leaves the slot null.
void replace_text(char** slot, const char* s) {
    free(*slot);
    *slot = copy_text(s);
}

// Shared by the stage logs and the link log. A log that fits the reserved bytes is copied into
// them: keeping the older text there would report a stale log for a later failure.
int store_log(char** log, uint32_t* capacity, const char* text, uint32_t length) {
    // Empty text drops the log and returns 0, the same result as a failed allocation, so 0 does
    // not tell the two apart.
    if (!text || length == 0) {
        free(*log);
        *log = nullptr;
        *capacity = 0;
        return 0;
    }
    // The capacity includes the terminator, hence >= and not >. After a 10-character log the
    // capacity is 11: another 10 characters reuse the buffer, while 11 characters need a new one
    // of 12 bytes.
    if (length >= *capacity || !*log) {
        char* fresh = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
        // Leaving before the free keeps the previous log and its capacity intact when memory runs
        // out.
        if (!fresh) return 0;
        free(*log);
        *log = fresh;
        *capacity = length + 1;
    } else {
        // Zeroing the whole buffer also supplies the terminator, because the memcpy below copies
        // only length bytes and text need not be null-terminated.
        memset(*log, 0, *capacity);
    }
    memcpy(*log, text, length);
    return 1;
}

} // namespace

void GpuProgramVkShaderModule::reset() {
    stage = -1;
    module = 0;
    snprintf(entry_point, sizeof(entry_point), "%s", "main");
}

GpuProgramData::GpuProgramData() {
    // Pointers first: init_data frees what it replaces, so they must start out null.
    memset(stage_sources, 0, sizeof(stage_sources));
    memset(stage_logs, 0, sizeof(stage_logs));
    memset(entry_points, 0, sizeof(entry_points));
    program_log = nullptr;
    model_matrix_uniform_name = nullptr;
    view_matrix_uniform_name = nullptr;
    projection_matrix_uniform_name = nullptr;
    model_view_matrix_uniform_name = nullptr;
    model_view_projection_matrix_uniform_name = nullptr;
    view_projection_matrix_uniform_name = nullptr;
    viewport_uniform_name = nullptr;
    uniform_slots = nullptr;
    num_uniform_slots = 0;
    live_uniforms = nullptr;
    num_live_uniforms = 0;
    live_uniforms_capacity = 0;
    memset(subroutine_indices, 0, sizeof(subroutine_indices));
    location_cache = nullptr;
    memset(builtin_uniforms, 0, sizeof(builtin_uniforms));
    builtin_checked_bits = 0;
    builtin_wanted_bits = 0;
    init_uniforms();
    init_data();
}

GpuProgramData::~GpuProgramData() {
    free_data();
    kill_uniforms();
}

// Returns the object to its defaults and can be called again later. It does not touch the uniform
// slots, live uniforms or location_cache, so those outlast a repeated call.
int GpuProgramData::init_data() {
    GpuProgramHold hold(this);
    // Only ever assigns after the constructor; a repeated call must not leak the old texts.
    free_data();
    gpu_program_id = -1;
    memset(name, 0, sizeof(name));
    memset(d3d11_shaders, 0, sizeof(d3d11_shaders));
    renderer_id = 0;
    owner_thread.update();
    gpu_program_object = 0;
    linked = false;
    bound = false;
    uniforms_optimized = false;
    vertex_stage_from_spirv = false;
    use_generic_vertex_attribs = false;
    valid = false;
    bind_numbered_attribs_pending = true;
    detect_custom_attribs_pending = true;
    instancing_attrib_locations_dirty = true;
    core_attrib_locations_dirty = true;
    attribs_dirty = true;
    for (int s = 0; s < NUM_STAGES; ++s) {
        stage_loaded[s] = false;
        stage_objects[s] = 0;
        stage_log_capacity[s] = 0;
    }
    program_log_capacity = 0;
    num_vk_modules = 0;
    model_matrix_uniform_name = copy_text("ksl3d_ModelMatrix");
    view_matrix_uniform_name = copy_text("ksl3d_ViewMatrix");
    projection_matrix_uniform_name = copy_text("ksl3d_ProjectionMatrix");
    model_view_matrix_uniform_name = copy_text("ksl3d_ModelViewMatrix");
    model_view_projection_matrix_uniform_name = copy_text("ksl3d_ModelViewProjectionMatrix");
    view_projection_matrix_uniform_name = copy_text("ksl3d_ViewProjectionMatrix");
    viewport_uniform_name = copy_text("ksl3d_Viewport");
    // Comes after the flags above because it goes through set_vertex_attrib, which itself clears
    // linked and sets attribs_dirty.
    init_default_vertex_attribs(true);
    return 1;
}

// Each pointer is nulled after its free, which makes a second call harmless; init_data and the
// destructor both rely on that. Log capacities go to zero together with their buffers, so
// store_log never trusts the size of a freed one.
void GpuProgramData::free_data() {
    GpuProgramHold hold(this);
    for (int s = 0; s < NUM_STAGES; ++s) {
        free(stage_sources[s]);
        stage_sources[s] = nullptr;
        free(stage_logs[s]);
        stage_logs[s] = nullptr;
        stage_log_capacity[s] = 0;
        free(entry_points[s]);
        entry_points[s] = nullptr;
    }
    free(program_log);
    program_log = nullptr;
    program_log_capacity = 0;
    // Holds addresses of the members, not their values, so the loop can null the members
    // themselves. A new owned name must be added here as well as in the constructor and init_data.
    char** names[] = {&model_matrix_uniform_name,
                      &view_matrix_uniform_name,
                      &projection_matrix_uniform_name,
                      &model_view_matrix_uniform_name,
                      &model_view_projection_matrix_uniform_name,
                      &view_projection_matrix_uniform_name,
                      &viewport_uniform_name};
    for (char** n : names) {
        free(*n);
        *n = nullptr;
    }
    memset(builtin_uniforms, 0, sizeof(builtin_uniforms));
    // Cleared along with builtin_uniforms, so no bit claims a check whose result was just wiped.
    // builtin_wanted_bits is left as it was.
    builtin_checked_bits = 0;
}

void GpuProgramData::set_gpu_program_name(const char* n) {
    GpuProgramHold hold(this);
    // A null or empty name keeps the current one. Longer names are cut to fit the array.
    if (!n || !*n) return;
    memset(name, 0, sizeof(name));
    snprintf(name, sizeof(name), "%s", n);
}

// Compares against owner_thread, which init_data updates, and relies on a default-constructed
// Thread describing the calling thread.
bool GpuProgramData::check_thread() const {
    GpuProgramHold hold(this);
    Thread caller;
    return caller == owner_thread;
}

const char* GpuProgramData::shader_type_to_string(int stage) {
    return is_stage(stage) ? STAGE_WORDS[stage] : "";
}

const char* GpuProgramData::get_shader_source_code(int stage) const {
    GpuProgramHold hold(this);
    return is_stage(stage) ? stage_sources[stage] : nullptr;
}

int GpuProgramData::set_shader_info_log(int stage, const char* text, uint32_t length) {
    GpuProgramHold hold(this);
    if (!is_stage(stage)) return 0;
    return store_log(&stage_logs[stage], &stage_log_capacity[stage], text, length);
}

// The pointer still belongs to this object. A later log for the same stage may free the buffer or
// overwrite it in place, so callers that keep the text need their own copy.
const char* GpuProgramData::get_shader_info_log(int stage) const {
    GpuProgramHold hold(this);
    return is_stage(stage) ? stage_logs[stage] : nullptr;
}

int GpuProgramData::set_info_log(const char* text, uint32_t length) {
    GpuProgramHold hold(this);
    return store_log(&program_log, &program_log_capacity, text, length);
}

int GpuProgramData::set_entry_point_name(int stage, const char* entry) {
    GpuProgramHold hold(this);
    if (!is_stage(stage)) return 0;
    free(entry_points[stage]);
    entry_points[stage] = nullptr;
    // Null or empty counts as success and just removes the stored name, after which
    // d3d11_get_entry_point_name falls back to its defaults.
    if (!entry || !*entry) return 1;
    entry_points[stage] = copy_text(entry);
    return entry_points[stage] ? 1 : 0;
}

const char* GpuProgramData::get_entry_point_name(int stage) const {
    GpuProgramHold hold(this);
    return is_stage(stage) ? entry_points[stage] : nullptr;
}

// A stored name wins; otherwise stages 0 to 4 have their own default and everything else gets
// "main". With nothing stored, stage 1 gives "PS" and stage 5 gives "main". Unlike
// get_entry_point_name, this never returns null.
const char* GpuProgramData::d3d11_get_entry_point_name(int stage) const {
    GpuProgramHold hold(this);
    if (is_stage(stage) && entry_points[stage]) return entry_points[stage];
    static const char* const defaults[5] = {"VS", "PS", "GS", "HS", "DS"};
    return (stage >= 0 && stage < 5) ? defaults[stage] : "main";
}

// The d3d11_shaders slots do not follow stage order: geometry sits last, after both tessellation
// stages. Indexing the array by stage number would fetch the wrong shader.
void* GpuProgramData::d3d11_get_shader_ptr(int stage) const {
    GpuProgramHold hold(this);
    switch (stage) {
    case GPU_SHADER_VERTEX:
        return d3d11_shaders[0];
    case GPU_SHADER_PIXEL:
        return d3d11_shaders[1];
    case GPU_SHADER_TESS_CONTROL:
        return d3d11_shaders[2];
    case GPU_SHADER_TESS_EVAL:
        return d3d11_shaders[3];
    case GPU_SHADER_GEOMETRY:
        return d3d11_shaders[4];
    default:
        return nullptr;
    }
}

// ---- Vertex attribute slots ----

int GpuProgramData::set_vertex_attrib(const char* attrib_name, int slot) {
    GpuProgramHold hold(this);
    if (!attrib_name || !*attrib_name || slot < 0 || slot >= NUM_VERTEX_ATTRIBS) return 0;
    snprintf(vertex_attribs[slot].name, sizeof(vertex_attribs[slot].name), "%s", attrib_name);
    vertex_attribs[slot].location = slot;
    // In OpenGL, a name-to-location binding takes effect only at the next link, so a program
    // linked earlier no longer matches the slots.
    linked = false;
    attribs_dirty = true;
    return 1;
}

// Renames the slot but keeps its location, whereas set_vertex_attrib also resets the location to
// the slot number. A negative slot passed here becomes a huge unsigned value and is rejected.
int GpuProgramData::set_vertex_attrib_name(uint32_t slot, const char* attrib_name) {
    GpuProgramHold hold(this);
    if (!attrib_name || !*attrib_name || slot >= NUM_VERTEX_ATTRIBS) return 0;
    snprintf(vertex_attribs[slot].name, sizeof(vertex_attribs[slot].name), "%s", attrib_name);
    linked = false;
    attribs_dirty = true;
    return 1;
}

int GpuProgramData::set_vertex_attrib_location(uint32_t slot, int location) {
    GpuProgramHold hold(this);
    if (slot >= NUM_VERTEX_ATTRIBS) return 0;
    vertex_attribs[slot].location = location;
    linked = false;
    attribs_dirty = true;
    return 1;
}

const char* GpuProgramData::get_vertex_attrib_name(uint32_t slot) const {
    GpuProgramHold hold(this);
    return slot < NUM_VERTEX_ATTRIBS ? vertex_attribs[slot].name : nullptr;
}

int GpuProgramData::get_vertex_attrib_location(uint32_t slot) const {
    GpuProgramHold hold(this);
    return slot < NUM_VERTEX_ATTRIBS ? vertex_attribs[slot].location : -1;
}

void GpuProgramData::clear_vertex_attribs() {
    GpuProgramHold hold(this);
    for (GpuProgramVertexAttrib& a : vertex_attribs) {
        memset(a.name, 0, sizeof(a.name));
        // The same -1 that get_vertex_attrib_location returns for a slot out of range, so callers
        // see one value for no location.
        a.location = -1;
    }
    linked = false;
    attribs_dirty = true;
}

int GpuProgramData::init_default_vertex_attribs(bool with_builtin_names) {
    GpuProgramHold hold(this);
    char numbered[64];
    for (int slot = 0; slot < NUM_VERTEX_ATTRIBS; ++slot) {
        snprintf(numbered, sizeof(numbered), "%s%d", "ksl3d_Attrib", slot);
        set_vertex_attrib(numbered, slot);
    }
    // Runs second so that the built-in names replace the numbered ones: slot 3 first becomes
    // ksl3d_Attrib3, then ksl3d_Color. Slots past the ninth keep their numbered names.
    if (with_builtin_names) {
        for (int slot = 0; slot < 9; ++slot)
            set_vertex_attrib(BUILTIN_ATTRIB_NAMES[slot], slot);
    }
    return 1;
}

// ---- Built-in uniform names ----

void GpuProgramData::set_model_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&model_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_MODEL);
}
void GpuProgramData::set_view_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&view_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_VIEW);
}
void GpuProgramData::set_projection_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&projection_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_PROJECTION);
}
void GpuProgramData::set_model_view_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&model_view_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_MODEL_VIEW);
}
void GpuProgramData::set_model_view_projection_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&model_view_projection_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_MODEL_VIEW_PROJECTION);
}
void GpuProgramData::set_view_projection_matrix_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&view_projection_matrix_uniform_name, n);
    forget_builtin_uniform(BUILTIN_VIEW_PROJECTION);
}
void GpuProgramData::set_viewport_uniform_name(const char* n) {
    GpuProgramHold hold(this);
    replace_text(&viewport_uniform_name, n);
    forget_builtin_uniform(BUILTIN_VIEWPORT);
}

// May return null for a valid index too, since a setter given null stores null.
const char* GpuProgramData::get_builtin_uniform_name(int which) const {
    GpuProgramHold hold(this);
    switch (which) {
    case BUILTIN_MODEL_VIEW_PROJECTION:
        return model_view_projection_matrix_uniform_name;
    case BUILTIN_MODEL:
        return model_matrix_uniform_name;
    case BUILTIN_MODEL_VIEW:
        return model_view_matrix_uniform_name;
    case BUILTIN_VIEW:
        return view_matrix_uniform_name;
    case BUILTIN_PROJECTION:
        return projection_matrix_uniform_name;
    case BUILTIN_VIEW_PROJECTION:
        return view_projection_matrix_uniform_name;
    case BUILTIN_VIEWPORT:
        return viewport_uniform_name;
    default:
        return nullptr;
    }
}

// ---- Shader modules ----

int GpuProgramData::add_vulkan_module(int stage, uint64_t module, const char* entry_point) {
    GpuProgramHold hold(this);
    if (num_vk_modules >= NUM_VK_MODULES) return -1;
    GpuProgramVkShaderModule& m = vk_modules[num_vk_modules];
    m.stage = stage;
    m.module = module;
    // Without an entry point the record keeps the name it already holds, which is "main" after
    // reset.
    if (entry_point && *entry_point) snprintf(m.entry_point, sizeof(m.entry_point), "%s", entry_point);
    return static_cast<int>(num_vk_modules++);
}

bool GpuProgramData::is_vulkan_module_valid(uint32_t index) const {
    GpuProgramHold hold(this);
    return index < NUM_VK_MODULES && vk_modules[index].module != 0;
}

} // namespace ksc
