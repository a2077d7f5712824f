/*
 * Builds a GPU program from shader text or bytecode and passes the work on to a renderer or to the
 * program record in _data. The file loaders read a file and hand its content to a memory loader,
 * which asks the renderer to compile one stage and then notes the outcome in the record. A source
 * with several stages is cut at its section headings, and each piece takes that same single-stage
 * path. Binding and queries need a renderer, while most uniform setters fall back to the record
 * without one, and upload_uniforms later hands that record to a renderer.
 */
#include "gpu/ksc_gpu_program.h"

#include "base/ksc_log.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_utils_file.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ksc {

// Private storage: a growing C string that get_shaders_info_log rebuilds and gives out, and one
// origin text per stage for the compile reports. The string comes from realloc, so it has to be
// released with free and not with delete.
struct GpuProgram::GpuProgramInternals {
    char* text = nullptr; // combined stage logs
    size_t capacity = 0;
    size_t length = 0;
    std::string origin[GpuProgramData::NUM_STAGES];

    ~GpuProgramInternals() { free(text); }

    // Empties the string but keeps its memory for the next build. Before the first append there is
    // no memory to write the zero to, and text stays null.
    void clear() {
        length = 0;
        if (text) text[0] = 0;
    }

    // Grows to twice the bytes needed, terminator included: 10 characters added to an empty string
    // need 11 bytes and get 22, so 11 more characters, 22 bytes in all, still fit without another
    // realloc. False means memory ran out and the string is as it was before the call.
    bool append(const char* s) {
        size_t n = strlen(s);
        if (length + n + 1 > capacity) {
            size_t grown = (length + n + 1) * 2;
            // The result goes to a separate pointer first: a failed realloc leaves the old block
            // alive, and writing null over text would lose it.
            char* fresh = static_cast<char*>(realloc(text, grown));
            if (!fresh) return false;
            text = fresh;
            capacity = grown;
        }
        // The n + 1 bytes include the terminator, so text is a complete C string after each
        // append.
        memcpy(text + length, s, n + 1);
        length += n;
        return true;
    }
};

namespace {

const char STARS_53[] = "*****************************************************";

// Ties a heading in a one-file source to the stage it opens. load_from_memory reads rows 0, 1 and
// 5 of the table by position as vertex, pixel and compute, so moving those rows or inserting one
// before them means changing these indices too.
struct SectionMarker {
    const char* text;
    GPU_SHADER_TYPE stage;
};

// Also the order in which the stages of a one-file source are compiled.
const SectionMarker SECTION_MARKERS[] = {
    {"[Vertex_Shader]", GPU_SHADER_VERTEX},      {"[Pixel_Shader]", GPU_SHADER_PIXEL},
    {"[Geometry_Shader]", GPU_SHADER_GEOMETRY},  {"[TessControl_Shader]", GPU_SHADER_TESS_CONTROL},
    {"[TessEval_Shader]", GPU_SHADER_TESS_EVAL}, {"[Compute_Shader]", GPU_SHADER_COMPUTE},
    {"[Mesh_Shader]", GPU_SHADER_MESH},          {"[Task_Shader]", GPU_SHADER_TASK},
};
// Taken from the table itself, so the local arrays in load_from_memory grow with it.
const int NUM_MARKERS = sizeof(SECTION_MARKERS) / sizeof(SECTION_MARKERS[0]);

// Shared by the five SMOL-V conversions further down, so that each fails with the same message and
// names itself in it.
void smolv_unavailable(const char* what) {
    LogMgr::get()->tracef_error("SMOL-V is not available in this build: %s failed.", what);
}

} // namespace

// The default name carries the node id: node 17 becomes GPU_program_17. It is set through Node
// directly, so this constructor does not copy the name and id to the record as
// GpuProgram::set_name does.
GpuProgram::GpuProgram() : _data(new GpuProgramData), _internals(new GpuProgramInternals) {
    set_type(NODE_TYPE_GPU_PROGRAM);
    char default_name[64];
    snprintf(default_name, sizeof(default_name), "GPU_program_%d", getid());
    Node::set_name(default_name);
}

// No renderer is at hand here, so the GPU side has to be released earlier, by _cleanup with the
// renderer that owns the program.
GpuProgram::~GpuProgram() {
    delete _data;
    delete _internals;
}

int GpuProgram::_cleanup(Renderer* renderer) {
    // The renderer works from the record, so it has to finish with it before free_data runs. With
    // a null renderer only the CPU data is released.
    if (renderer) renderer->gpu_program_kill(_data);
    _data->free_data();
    return Resource::_cleanup(renderer);
}

// Renderers are handed the record and not this node, so the name and id are copied there to keep
// the two in step.
void GpuProgram::set_name(const char* name) {
    Node::set_name(name);
    _data->set_gpu_program_name(name);
    _data->set_gpu_program_id(getid());
}

int GpuProgram::get_renderer_id() const {
    return _data->renderer_id;
}

Thread GpuProgram::get_thread() const {
    return _data->get_thread();
}
Thread* GpuProgram::get_thread_ptr() {
    return _data->get_thread_ptr();
}
// The flag is set from outside: the loaders in this class mark single stages in stage_loaded and
// leave valid alone.
void GpuProgram::set_valid_state(bool valid) {
    _data->valid = valid;
}
bool GpuProgram::is_valid() const {
    return _data->valid;
}

// The text loaders keep a stage's source through store_source, and a later successful load of the
// same stage frees the old copy. Do not hold this pointer across loads.
const char* GpuProgram::get_shader_source_code(int stage) const {
    return _data->get_shader_source_code(stage);
}

// Joins the logs of the stages that have one, each led by a newline and the stage's name. The
// string belongs to this object and is rewritten, perhaps at another address, by the next call, so
// copy it to keep it.
const char* GpuProgram::get_shaders_info_log() {
    _internals->clear();
    // Forces the first allocation, so that text is an empty string even when no stage has a log.
    if (!_internals->text) _internals->append("");
    for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s) {
        const char* log = _data->get_shader_info_log(s);
        if (!log || !*log) continue;
        _internals->append("\n");
        _internals->append(GpuProgramData::shader_type_to_string(s));
        _internals->append(" shader info log: ");
        _internals->append(log);
    }
    // The text is null only if it could not be allocated at all; callers still get a string.
    return _internals->text ? _internals->text : "";
}

// Tells where a stage's text came from, for the brackets in the compile report. Call it before
// loading the stage, because the report is written during the load. Null clears the origin, and a
// stage out of range is ignored.
void GpuProgram::set_stage_origin(int stage, const char* origin) {
    if (GpuProgramData::is_stage(stage)) _internals->origin[stage] = origin ? origin : "";
}

// ---- Loading ----

namespace {

// The stored compile log of a failed stage. Each of its lines is told with the program, the stage
// and the stage's file, so that two failing stages are told apart on the terminal.
void report_compile_log(const GpuProgram* p, const GpuProgramData* d, int stage, bool spirv,
                        const std::string& origin) {
    // A stage that failed without leaving a log is reported only by the loader's answer of 0.
    const char* log = d->get_shader_info_log(stage);
    if (!log || !*log) return;
    LogMgr* lm = LogMgr::get();
    // The lower-case word "error" anywhere in the log decides for the whole report: error lines
    // between rows of stars, or plain information lines.
    const bool error = strstr(log, "error") != nullptr;
    // This prefix goes before each line. For a program named Sky with origin sky.glsl it starts
    // with "GPU program Sky - " and ends with " shader (sky.glsl)". A null name is replaced by an
    // empty one, since a null pointer must not be added to a std::string.
    std::string where = std::string("GPU program ") + (p->get_name() ? p->get_name() : "") + " - " +
                        GpuProgramData::shader_type_to_string(stage) + (spirv ? " SPIRV" : "") + " shader";
    if (!origin.empty()) where += " (" + origin + ")";
    if (error) lm->trace_error(STARS_53);
    if (error)
        lm->tracef_error("%s compile error:", where.c_str());
    else
        lm->tracef("%s info log:", where.c_str());
    // Walks the log in place, without changing it. For "a\n\nb" the lengths are 1, 0 and 1, so a
    // and b are told and the empty line between them is left out.
    for (const char* line = log; *line;) {
        const char* end = strchr(line, '\n');
        const int n = static_cast<int>(end ? end - line : strlen(line));
        if (n > 0) {
            if (error)
                lm->tracef_error("%s: %.*s", where.c_str(), n, line);
            else
                lm->tracef("%s: %.*s", where.c_str(), n, line);
        }
        // Steps over the newline only if there was one. A last line without it leads straight to
        // the terminating zero, which ends the loop; one more step would read past the log.
        line += n + (end ? 1 : 0);
    }
    if (error) lm->trace_error(STARS_53);
}

// Keeps a copy of a stage text that compiled: at most `length` characters, up to its first zero.
void store_source(GpuProgramData* d, int stage, const char* text, uint32_t length) {
    // The copy is zero-filled and one byte longer than length, so it is terminated even if the
    // text holds no zero within its length.
    char* copy = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
    if (!copy) return;
    memcpy(copy, text, strnlen(text, length));
    // The old source is released only now that its replacement exists; when the allocation above
    // fails, the stage keeps its former text. Since free releases it, whatever is put in
    // stage_sources has to come from malloc, calloc or realloc.
    free(d->stage_sources[stage]);
    d->stage_sources[stage] = copy;
}

} // namespace

// Compiles one stage through the renderer, where only an answer of exactly 1 counts as success.
// Success stores the source and marks the stage as loaded. Failure takes the mark away, even if an
// earlier compile of the stage had worked, and reports the log. The other text and SPIR-V loaders
// follow the same course with small differences.
int GpuProgram::shader_load_from_memory(Renderer* r, int stage, const char* text, uint32_t length) {
    if (!r || !GpuProgramData::is_stage(stage)) return 0;
    // The log reported for a failure must be this compile's, not one left by an earlier compile.
    _data->set_shader_info_log(stage, nullptr, 0);
    if (r->gpu_program_load_shader_from_memory(_data, static_cast<GPU_SHADER_TYPE>(stage), text, length) ==
        1) {
        store_source(_data, stage, text, length);
        _data->stage_loaded[stage] = true;
        return 1;
    }
    _data->stage_loaded[stage] = false;
    report_compile_log(this, _data, stage, false, _internals->origin[stage]);
    return 0;
}

int GpuProgram::shader_load_from_file(Renderer* r, int stage, const char* path) {
    if (!path) return 0;
    unsigned int size = 0;
    unsigned char* text = utils::file_content_read_v2(path, &size, true);
    if (!text) return 0;
    // The length counts one byte beyond the content, for a terminator, so the file reader has to
    // leave that byte readable.
    int ok = shader_load_from_memory(r, stage, reinterpret_cast<char*>(text), size + 1);
    // The file's text is gone from here on; what stays for get_shader_source_code is the copy made
    // by store_source.
    utils::file_content_free(text);
    return ok;
}

// Compiles a source that holds several stages, each under a heading such as [Pixel_Shader]. The
// steps must keep their order: copy, find the headings, check that the needed ones are there, cut,
// compile. Text before the first heading belongs to no stage and is ignored.
int GpuProgram::load_from_memory(Renderer* r, const char* text, uint32_t length) {
    if (!text || length == 0) return 0;
    // Cutting writes zeros into the text, so it is done on a private copy. The extra zeroed byte
    // ends the copy for strstr and strlen even if the caller's text has no terminator.
    char* copy = static_cast<char*>(calloc(static_cast<size_t>(length) + 1, 1));
    if (!copy) return 0;
    memcpy(copy, text, length);

    // All headings are found before the first cut: strstr stops at a zero, so an earlier cut would
    // hide the headings behind it. Only the first occurrence of each heading is used.
    char* found[NUM_MARKERS];
    for (int i = 0; i < NUM_MARKERS; ++i)
        found[i] = strstr(copy, SECTION_MARKERS[i].text);
    // A compute section is enough by itself; without one, both vertex and pixel are required. The
    // remaining stages are extras and cannot stand in for these.
    bool vertex = found[0] != nullptr, pixel = found[1] != nullptr, compute = found[5] != nullptr;
    if (!compute && !(vertex && pixel)) {
        LogMgr::get()->tracef_error("GPU program %s - the text has neither a [Vertex_Shader] and a "
                                    "[Pixel_Shader] section nor a [Compute_Shader] one.",
                                    get_name() ? get_name() : "");
        free(copy);
        return 0;
    }
    // Cut the copy at every marker, so each stage text ends where the next marker begins.
    char* start[NUM_MARKERS];
    // For "[Vertex_Shader]AB[Pixel_Shader]CD" the two opening brackets become zeros and the starts
    // move behind the headings, so the vertex text reads "AB" and the pixel text "CD". The
    // sections may therefore stand in any order in the source.
    for (int i = 0; i < NUM_MARKERS; ++i) {
        start[i] = nullptr;
        if (!found[i]) continue;
        *found[i] = 0;
        start[i] = found[i] + strlen(SECTION_MARKERS[i].text);
    }
    int ok = 1;
    for (int i = 0; i < NUM_MARKERS && ok; ++i) {
        if (!start[i]) continue;
        // Counts the terminator as well, in line with the size + 1 that the file loaders pass.
        uint32_t n = static_cast<uint32_t>(strlen(start[i])) + 1;
        // The first stage that fails ends the loop and later ones are not tried. Stages compiled
        // before it stay marked as loaded, so look at the answer and not only at the marks.
        ok = shader_load_from_memory(r, SECTION_MARKERS[i].stage, start[i], n);
    }
    free(copy);
    return ok;
}

int GpuProgram::load_from_file(Renderer* r, const char* path) {
    if (!path) return 0;
    unsigned int size = 0;
    unsigned char* text = utils::file_content_read_v2(path, &size, true);
    if (!text) return 0;
    int ok = load_from_memory(r, reinterpret_cast<char*>(text), size + 1);
    utils::file_content_free(text);
    return ok;
}

// Takes the same course as shader_load_from_memory for binary SPIR-V, except that no source is
// stored and the report names the stage as SPIRV.
int GpuProgram::gl_spirv_shader_load_from_memory(Renderer* r, int stage, const unsigned char* bytes,
                                                 uint32_t length) {
    if (!r || !GpuProgramData::is_stage(stage)) return 0;
    _data->set_shader_info_log(stage, nullptr, 0);
    // The cast only suits the renderer's parameter type. Callers hand in const bytes, so a
    // renderer must not write to them.
    if (r->gpu_program_load_spirv_shader_from_memory(_data, static_cast<GPU_SHADER_TYPE>(stage),
                                                     const_cast<unsigned char*>(bytes), length) == 1) {
        _data->stage_loaded[stage] = true;
        return 1;
    }
    _data->stage_loaded[stage] = false;
    report_compile_log(this, _data, stage, true, _internals->origin[stage]);
    return 0;
}

int GpuProgram::gl_spirv_shader_load_from_file(Renderer* r, int stage, const char* path) {
    if (!path) return 0;
    unsigned int size = 0;
    unsigned char* bytes = utils::file_content_read_v2(path, &size, true);
    if (!bytes) return 0;
    // Bytecode is passed with its exact size, without the extra byte that the text loaders count
    // in.
    int ok = gl_spirv_shader_load_from_memory(r, stage, bytes, size);
    utils::file_content_free(bytes);
    return ok;
}

// Compiles one stage from text with a named entry point. The marks and the stored source are
// handled as in shader_load_from_memory, but a failure's log goes out as one warning, without the
// split into lines and without the stage's origin.
int GpuProgram::d3d_shader_load_from_memory(Renderer* r, int stage, const char* text, uint32_t length,
                                            const char* entry) {
    if (!r || !GpuProgramData::is_stage(stage)) return 0;
    _data->set_shader_info_log(stage, nullptr, 0);
    if (r->gpu_program_load_shader_from_memory_v2(_data, static_cast<GPU_SHADER_TYPE>(stage), text, length,
                                                  entry) == 1) {
        store_source(_data, stage, text, length);
        _data->stage_loaded[stage] = true;
        return 1;
    }
    _data->stage_loaded[stage] = false;
    const char* log = _data->get_shader_info_log(stage);
    if (log && *log) {
        LogMgr::get()->tracef_warning("GPU program \"%s\" - %s shader: %s", get_name(),
                                      GpuProgramData::shader_type_to_string(stage), log);
    }
    return 0;
}

int GpuProgram::d3d_load_from_file(Renderer* r, int stage, const char* path, const char* entry) {
    if (!path || !entry) return 0;
    unsigned int size = 0;
    unsigned char* text = utils::file_content_read_v2(path, &size, true);
    if (!text) return 0;
    int ok = d3d_shader_load_from_memory(r, stage, reinterpret_cast<char*>(text), size + 1, entry);
    utils::file_content_free(text);
    return ok;
}

// Hands bytecode and an entry point to the renderer and passes on its verdict. Unlike the loaders
// above, this one does not itself set stage_loaded, reset the stage's log or store anything, so a
// failure is told only in general terms.
int GpuProgram::spirv_shader_module_load_from_memory(Renderer* r, int stage, const unsigned char* bytes,
                                                     uint32_t length, const char* entry) {
    if (!r) return 0;
    if (r->gpu_program_load_shader_module_from_memory(nullptr, _data, static_cast<GPU_SHADER_TYPE>(stage),
                                                      const_cast<unsigned char*>(bytes), length,
                                                      entry) == 1) {
        return 1;
    }
    LogMgr::get()->tracef_error("GPU program %s - %s shader error.", get_name(),
                                GpuProgramData::shader_type_to_string(stage));
    return 0;
}

int GpuProgram::spirv_shader_module_load_from_file(Renderer* r, int stage, const char* path,
                                                   const char* entry) {
    if (!path || !*path) return 0;
    unsigned int size = 0;
    unsigned char* bytes = utils::file_content_read_v2(path, &size, true);
    if (!bytes) return 0;
    int ok = spirv_shader_module_load_from_memory(r, stage, bytes, size, entry);
    utils::file_content_free(bytes);
    return ok;
}

// ---- SMOL-V ----

int GpuProgram::spirv_to_smolv(const char*, const char*, uint32_t) {
    smolv_unavailable("SPIR-V to SMOL-V file conversion");
    return 0;
}

int GpuProgram::smolv_to_spirv(const char*, const char*) {
    smolv_unavailable("SMOL-V to SPIR-V file conversion");
    return 0;
}

unsigned char* GpuProgram::spirv_to_smolv_memory(const unsigned char*, uint32_t, uint32_t* out_length,
                                                 uint32_t) {
    // Zeroed before the failure is reported, so a caller that looks at the length first sees an
    // empty result and not a stale number.
    if (out_length) *out_length = 0;
    smolv_unavailable("SPIR-V to SMOL-V conversion");
    return nullptr;
}

unsigned char* GpuProgram::smolv_to_spirv_memory(const unsigned char*, uint32_t, uint32_t* out_length) {
    if (out_length) *out_length = 0;
    smolv_unavailable("SMOL-V to SPIR-V conversion");
    return nullptr;
}

unsigned char* GpuProgram::smolv_file_to_spirv_memory(const char*, uint32_t* out_length) {
    if (out_length) *out_length = 0;
    smolv_unavailable("SMOL-V file to SPIR-V conversion");
    return nullptr;
}

// ---- Binding and dispatch ----

int GpuProgram::bind(Renderer* r) {
    // Without a renderer the answer is 0.
    return r ? r->gpu_program_activate(_data) : 0;
}
int GpuProgram::activate(Renderer* r) {
    return bind(r);
}
// Passes a null record in place of this program's, so the renderer is asked to have no program
// active, whichever object had bound the last one.
int GpuProgram::unbind(Renderer* r) {
    return r ? r->gpu_program_activate(nullptr) : 0;
}
int GpuProgram::deactivate(Renderer* r) {
    return unbind(r);
}
// Hands over the whole record, and with it what the uniform setters put there while they were
// called without a renderer.
int GpuProgram::upload_uniforms(Renderer* r) {
    return r ? r->gpu_program_bind_uniforms(_data) : 0;
}
int GpuProgram::bind_uniforms(Renderer* r) {
    return upload_uniforms(r);
}

int GpuProgram::run_compute(Renderer* r, uint32_t x, uint32_t y, uint32_t z) {
    return r ? r->gpu_program_run_compute(_data, x, y, z) : 0;
}

int GpuProgram::run_compute_group_size(Renderer* r, uint32_t x, uint32_t y, uint32_t z, uint32_t size_x,
                                       uint32_t size_y, uint32_t size_z) {
    return r ? r->gpu_program_run_compute_group_size(_data, x, y, z, size_x, size_y, size_z) : 0;
}

// ---- Locations and blocks ----

int GpuProgram::get_vertex_attrib_location(Renderer* r, const char* name) {
    // A missing renderer answers -1 and not 0, because 0 is a valid location in OpenGL. The
    // uniform lookup below does the same.
    return r ? r->gpu_program_get_vertex_attrib_location(_data, name) : -1;
}

int GpuProgram::get_uniform_location(Renderer* r, const char* name) {
    return r ? r->gpu_program_get_uniform_location(_data, name) : -1;
}

int GpuProgram::get_uniform_block_size(Renderer* r, const char* block_name, uint32_t block_index) {
    return r ? r->gpu_program_get_uniform_block_size(_data, block_name, block_index) : 0;
}

int GpuProgram::set_uniform_block_binding(Renderer* r, uint32_t block_index, uint32_t binding_point) {
    return r ? r->gpu_program_set_uniform_block_binding(_data, block_index, binding_point) : 0;
}

int GpuProgram::set_shader_storage_block_binding(Renderer* r, uint32_t block_index, uint32_t binding_point) {
    return r ? r->gpu_program_set_shader_storage_block_binding(_data, block_index, binding_point) : 0;
}

int GpuProgram::get_uniform_size_and_offset(Renderer* r, const char* name, int* size, int* offset) {
    if (!r || !name) return 0;
    // The renderer's query works on lists, so a single name goes in as a list of one, and size and
    // offset each receive one value.
    const char* names[1] = {name};
    return r->gpu_program_get_uniform_sizes_and_offsets(_data, names, 1, size, offset);
}

int GpuProgram::get_uniform_array_stride(Renderer* r, const char* name, int* stride) {
    if (!r || !name) return 0;
    const char* names[1] = {name};
    return r->gpu_program_get_uniform_array_strides(_data, names, 1, stride);
}

// Chooses the query by a word found anywhere in interface_word, in capitals: "GL_UNIFORM_BLOCK"
// asks for uniform blocks and "GL_SHADER_STORAGE_BLOCK" for storage blocks. UNIFORM is tried
// first, so a text with both words counts as uniform. Missing arguments and other words give -1,
// and the cast to int gives -1 for an all-ones index as well.
int GpuProgram::get_interface_block_index(Renderer* r, const char* interface_word, const char* block_name) {
    if (!r || !interface_word || !block_name) return -1;
    if (strstr(interface_word, "UNIFORM"))
        return static_cast<int>(r->gpu_program_get_uniform_block_index(_data, block_name));
    if (strstr(interface_word, "SHADER_STORAGE"))
        return static_cast<int>(r->gpu_program_get_shader_storage_block_index(_data, block_name));
    return -1;
}

// ---- Uniforms ----

int GpuProgram::set_uniform_1i(Renderer* r, const char* name, int v0) {
    return r ? r->gpu_program_set_uniform_1i(_data, name, v0) : _data->set_uniform_1i(name, v0);
}
int GpuProgram::set_uniform_2i(Renderer* r, const char* name, int v0, int v1) {
    return r ? r->gpu_program_set_uniform_2i(_data, name, v0, v1) : _data->set_uniform_2i(name, v0, v1);
}
int GpuProgram::set_uniform_3i(Renderer* r, const char* name, int v0, int v1, int v2) {
    return r ? r->gpu_program_set_uniform_3i(_data, name, v0, v1, v2)
             : _data->set_uniform_3i(name, v0, v1, v2);
}
int GpuProgram::set_uniform_4i(Renderer* r, const char* name, int v0, int v1, int v2, int v3) {
    return r ? r->gpu_program_set_uniform_4i(_data, name, v0, v1, v2, v3)
             : _data->set_uniform_4i(name, v0, v1, v2, v3);
}
int GpuProgram::set_uniform_1f(Renderer* r, const char* name, float v0) {
    return r ? r->gpu_program_set_uniform_1f(_data, name, v0) : _data->set_uniform_1f(name, v0);
}
int GpuProgram::set_uniform_2f(Renderer* r, const char* name, float v0, float v1) {
    return r ? r->gpu_program_set_uniform_2f(_data, name, v0, v1) : _data->set_uniform_2f(name, v0, v1);
}
int GpuProgram::set_uniform_3f(Renderer* r, const char* name, float v0, float v1, float v2) {
    return r ? r->gpu_program_set_uniform_3f(_data, name, v0, v1, v2)
             : _data->set_uniform_3f(name, v0, v1, v2);
}
int GpuProgram::set_uniform_4f(Renderer* r, const char* name, float v0, float v1, float v2, float v3) {
    return r ? r->gpu_program_set_uniform_4f(_data, name, v0, v1, v2, v3)
             : _data->set_uniform_4f(name, v0, v1, v2, v3);
}
// Goes through set_uniform_4f, so the choice between renderer and record is made there.
int GpuProgram::set_uniform_4f_v2(Renderer* r, const char* name, const vec4& v) {
    return set_uniform_4f(r, name, v.x, v.y, v.z, v.w);
}
int GpuProgram::set_uniform_1d(Renderer* r, const char* name, double v0) {
    return r ? r->gpu_program_set_uniform_1d(_data, name, v0) : _data->set_uniform_1d(name, v0);
}
int GpuProgram::set_uniform_2d(Renderer* r, const char* name, double v0, double v1) {
    return r ? r->gpu_program_set_uniform_2d(_data, name, v0, v1) : _data->set_uniform_2d(name, v0, v1);
}
int GpuProgram::set_uniform_3d(Renderer* r, const char* name, double v0, double v1, double v2) {
    return r ? r->gpu_program_set_uniform_3d(_data, name, v0, v1, v2)
             : _data->set_uniform_3d(name, v0, v1, v2);
}
int GpuProgram::set_uniform_4d(Renderer* r, const char* name, double v0, double v1, double v2, double v3) {
    return r ? r->gpu_program_set_uniform_4d(_data, name, v0, v1, v2, v3)
             : _data->set_uniform_4d(name, v0, v1, v2, v3);
}
int GpuProgram::set_uniform_1ui(Renderer* r, const char* name, uint32_t v0) {
    return r ? r->gpu_program_set_uniform_1ui(_data, name, v0) : _data->set_uniform_1ui(name, v0);
}
int GpuProgram::set_uniform_2ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1) {
    return r ? r->gpu_program_set_uniform_2ui(_data, name, v0, v1) : _data->set_uniform_2ui(name, v0, v1);
}
int GpuProgram::set_uniform_3ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1, uint32_t v2) {
    return r ? r->gpu_program_set_uniform_3ui(_data, name, v0, v1, v2)
             : _data->set_uniform_3ui(name, v0, v1, v2);
}
int GpuProgram::set_uniform_4ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1, uint32_t v2,
                                uint32_t v3) {
    return r ? r->gpu_program_set_uniform_4ui(_data, name, v0, v1, v2, v3)
             : _data->set_uniform_4ui(name, v0, v1, v2, v3);
}
int GpuProgram::set_uniform_1ui64(Renderer* r, const char* name, uint64_t v) {
    return r ? r->gpu_program_set_uniform_1ui64(_data, name, v) : _data->set_uniform_1ui64(name, v);
}
int GpuProgram::set_uniform_1fv(Renderer* r, const char* name, float* v, int count) {
    return r ? r->gpu_program_set_uniform_1fv(_data, name, v, count) : _data->set_uniform_1fv(name, v, count);
}
int GpuProgram::set_uniform_2fv(Renderer* r, const char* name, vec2* v, int count) {
    // The cast for the record needs vec2 to be two adjacent floats and nothing else, so that an
    // array of them reads as one flat run. The vec3 and vec4 setters need the same of their types;
    // padding or an added member would shift the elements after the first.
    return r ? r->gpu_program_set_uniform_2fv(_data, name, v, count)
             : _data->set_uniform_2fv(name, reinterpret_cast<float*>(v), count);
}
int GpuProgram::set_uniform_3fv(Renderer* r, const char* name, vec3* v, int count) {
    return r ? r->gpu_program_set_uniform_3fv(_data, name, v, count)
             : _data->set_uniform_3fv(name, reinterpret_cast<float*>(v), count);
}
int GpuProgram::set_uniform_4fv(Renderer* r, const char* name, vec4* v, int count) {
    return r ? r->gpu_program_set_uniform_4fv(_data, name, v, count)
             : _data->set_uniform_4fv(name, reinterpret_cast<float*>(v), count);
}
int GpuProgram::set_uniform_1dv(Renderer* r, const char* name, double* v, int count) {
    return r ? r->gpu_program_set_uniform_1dv(_data, name, v, count) : _data->set_uniform_1dv(name, v, count);
}
int GpuProgram::set_uniform_2dv(Renderer* r, const char* name, double* v, int count) {
    return r ? r->gpu_program_set_uniform_2dv(_data, name, v, count) : _data->set_uniform_2dv(name, v, count);
}
int GpuProgram::set_uniform_3dv(Renderer* r, const char* name, double* v, int count) {
    return r ? r->gpu_program_set_uniform_3dv(_data, name, v, count) : _data->set_uniform_3dv(name, v, count);
}
int GpuProgram::set_uniform_4dv(Renderer* r, const char* name, double* v, int count) {
    return r ? r->gpu_program_set_uniform_4dv(_data, name, v, count) : _data->set_uniform_4dv(name, v, count);
}
int GpuProgram::set_uniform_1iv(Renderer* r, const char* name, int* v, int count) {
    return r ? r->gpu_program_set_uniform_1iv(_data, name, v, count) : _data->set_uniform_1iv(name, v, count);
}
int GpuProgram::set_uniform_2iv(Renderer* r, const char* name, int* v, int count) {
    return r ? r->gpu_program_set_uniform_2iv(_data, name, v, count) : _data->set_uniform_2iv(name, v, count);
}
int GpuProgram::set_uniform_3iv(Renderer* r, const char* name, int* v, int count) {
    return r ? r->gpu_program_set_uniform_3iv(_data, name, v, count) : _data->set_uniform_3iv(name, v, count);
}
int GpuProgram::set_uniform_4iv(Renderer* r, const char* name, int* v, int count) {
    return r ? r->gpu_program_set_uniform_4iv(_data, name, v, count) : _data->set_uniform_4iv(name, v, count);
}
int GpuProgram::set_uniform_1ui64v(Renderer* r, const char* name, uint64_t* v, int count) {
    return r ? r->gpu_program_set_uniform_1ui64v(_data, name, v, count)
             : _data->set_uniform_1ui64v(name, v, count);
}
int GpuProgram::set_uniform_3x3fv(Renderer* r, const char* name, float* m, int count) {
    return r ? r->gpu_program_set_uniform_3x3fv(_data, name, m, count) : _data->set_uniform_3x3f(name, m);
}
int GpuProgram::set_uniform_4x4fv(Renderer* r, const char* name, float* m, int count) {
    return r ? r->gpu_program_set_uniform_4x4fv(_data, name, m, count) : _data->set_uniform_4x4f(name, m);
}
// Goes to the record whether or not a renderer is given. OpenGL drops subroutine choices when a
// program is made current, so they have to be applied again after each bind, and the record is
// where they can be found.
int GpuProgram::set_uniform_subroutine(Renderer*, int stage, const char* uniform_name,
                                       const char* subroutine) {
    return _data->set_uniform_subroutine(stage, uniform_name, subroutine);
}

// ---- Forwarders ----

void GpuProgram::set_model_matrix_uniform_name(const char* n) {
    // The matrix uniform names are kept in the record, which renderers are handed with each
    // program call; this class has no copy of its own, and nothing is sent to the GPU here.
    _data->set_model_matrix_uniform_name(n);
}
void GpuProgram::set_view_matrix_uniform_name(const char* n) {
    _data->set_view_matrix_uniform_name(n);
}
void GpuProgram::set_projection_matrix_uniform_name(const char* n) {
    _data->set_projection_matrix_uniform_name(n);
}
void GpuProgram::set_model_view_matrix_uniform_name(const char* n) {
    _data->set_model_view_matrix_uniform_name(n);
}
void GpuProgram::set_model_view_projection_matrix_uniform_name(const char* n) {
    _data->set_model_view_projection_matrix_uniform_name(n);
}
const char* GpuProgram::get_model_matrix_uniform_name() const {
    // The pointer comes straight from the record, so do not use it after the program is destroyed.
    return _data->get_model_matrix_uniform_name();
}
const char* GpuProgram::get_view_matrix_uniform_name() const {
    return _data->get_view_matrix_uniform_name();
}
const char* GpuProgram::get_projection_matrix_uniform_name() const {
    return _data->get_projection_matrix_uniform_name();
}
const char* GpuProgram::get_model_view_matrix_uniform_name() const {
    return _data->get_model_view_matrix_uniform_name();
}
const char* GpuProgram::get_model_view_projection_matrix_uniform_name() const {
    return _data->get_model_view_projection_matrix_uniform_name();
}
// The slot is passed on as it is; the answer is the record's own.
int GpuProgram::set_vertex_attrib_name(uint32_t slot, const char* name) {
    return _data->set_vertex_attrib_name(slot, name);
}
const char* GpuProgram::get_vertex_attrib_name(uint32_t slot) const {
    return _data->get_vertex_attrib_name(slot);
}
// Asks the record and not a renderer, so it can be called before one exists.
int GpuProgram::need_bind_uniforms() {
    return _data->need_bind_uniforms();
}
void GpuProgram::set_use_generic_vertex_attribs_state(bool on) {
    _data->set_use_generic_vertex_attribs_state(on);
}
bool GpuProgram::get_use_generic_vertex_attribs_state() const {
    return _data->get_use_generic_vertex_attribs_state();
}

} // namespace ksc
