// GPU programs of the scripting API: enumeration, the creators (one road, a stage loader per family),
// live update and logs.
#include "api/gpu/ksl_api_gpu_program.h"

#include "api/ksl_api_frame.h"
#include "api/gpu/ksl_api_gpu_program_lookup.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "gpu/ksc_renderer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using ksl::api::ProgramRef;

namespace {

// Makes GPU programs from texts, files, binaries or archive members, and lets scripts extend,
// update and inspect them. Each creator packs its stages into a loader and hands it to
// create_program, which makes the node in the window, names it, runs the loader and writes the id
// only when the loader answered 1. Loaders use the core program manager or the program's own
// per-stage calls, and some copy the stage texts back to the scene node. The stage tables and the
// arrays built by the creators are matched by index, so both must change together. Later calls
// find the program again by its id, either in a window or in the engine scene.
const int kClassicStages[] = {ksc::GPU_SHADER_VERTEX,    ksc::GPU_SHADER_PIXEL,
                              ksc::GPU_SHADER_GEOMETRY,  ksc::GPU_SHADER_TESS_CONTROL,
                              ksc::GPU_SHADER_TESS_EVAL, ksc::GPU_SHADER_COMPUTE};
// The order is that of the mesh creators' arrays: mesh, task, pixel. Entry i names the stage of
// pair or file i.
const int kMeshTaskStages[] = {ksc::GPU_SHADER_MESH, ksc::GPU_SHADER_TASK, ksc::GPU_SHADER_PIXEL};
// The same agreement for ray tracing: the five pairs of the ray tracing creator follow this order.
const int kRayTracingStages[] = {ksc::GPU_SHADER_RAYGEN, ksc::GPU_SHADER_ANYHIT, ksc::GPU_SHADER_CLOSESTHIT,
                                 ksc::GPU_SHADER_MISS, ksc::GPU_SHADER_INTERSECTION};

// Null and an empty text both count as not given, which is how a script leaves out a stage.
bool has_text(const char* s) {
    return s && *s;
}

// Copies at most size - 1 characters and always a terminator; nothing for size 0.
void copy_bounded(char* dst, unsigned int size, const char* text) {
    // A null text still gives an empty string, so the caller's buffer is always readable. Log text
    // goes in as an argument of "%s", never as the format, because a percent sign in it would
    // otherwise be read as a directive. With size 8, "fragment" is cut to "fragmen".
    if (!dst || size == 0) return;
    snprintf(dst, size, "%s", text ? text : "");
}

// Null without the engine core; the enumeration calls and scene_program test for that before they
// touch a node.
ksl::SceneData* current_scene_data() {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->_get_scene_data(nullptr) : nullptr;
}

// The scene-node name, also when the creator gave the core program another one.
const char* node_name(ksl::SceneNodeGpuProgram* node) {
    return node->get_name();
}

// Silent when there is no log. create_program calls it after a successful load in the memory
// style, and create_from_zip after a failed one.
void warn_info_log(ksl::SceneNodeGpuProgram* node, ksc::GpuProgram* program) {
    const char* log = program->get_shaders_info_log();
    if (has_text(log)) ksl::Utils::tracef_warning("GPU program %s info log: %s", node_name(node), log);
}

// What a creator does besides loading its stages.
struct CreationStyle {
    // Decides whether the script's name becomes the scene node's name.
    bool rename_node;   // else the name goes to the core program only
    bool warn_info_log; // a non-empty stage log is logged as a warning after a successful load
    // False only in the style of the empty program, which gets its stages by later calls.
    bool mark_compiled;
};

// The name goes to the core program only, the stage log is reported and the node is flagged
// compiled. Log lines that use node_name therefore show the node's name and not the one the script
// gave.
const CreationStyle kMemoryStyle = {false, true, true};
// The scene node itself is renamed, and a stage log left by a successful load is not reported
// here.
const CreationStyle kFileStyle = {true, false, true};

using StageLoader = std::function<int(ksc::Renderer*, ksc::GpuProgram*, ksl::SceneNodeGpuProgram*)>;

// The creation road: a new node filed in the window, its name, its stages; on success the compiled
// flag and the id. A failed load leaves the uncompiled node where it is; a thread that cannot make a
// GL object makes nothing.
int create_program(int win, int* out_id, const char* name, const CreationStyle& style,
                   const StageLoader& load, ksl::SceneNodeGpuProgram** created = nullptr) {
    // Has to precede create_node: refusing later would leave a node in the window that could never
    // get its GL object.
    if (!ksl::api::gpu_can_make(ksl::api::window(win))) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNodeGpuProgram* node = ksl::api::create_node(
        win, true,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_gpu_program(nullptr); },
        &window);
    if (!node) return 0;
    // Handed out before the load, so that a caller still has the node when the load fails.
    // create_from_zip needs it to report the name and the stage log.
    if (created) *created = node;
    ksc::Renderer* renderer = window->get_renderer();
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(node->get_KSC_node());
    // The node carries the core program's default name ("GPU_program_%d") until one is given.
    if (name) {
        // With a null name neither side is touched and both keep the defaults they were made with.
        if (style.rename_node)
            node->set_name(name);
        else
            program->set_name(name);
    }
    // Only the answer 1 counts as success; on anything else the log, the compiled flag and the id
    // are all skipped.
    if (load(renderer, program, node) != 1) return 0;
    if (style.warn_info_log) warn_info_log(node, program);
    if (style.mark_compiled) node->set_compiled(true);
    // The id is optional: without a place for it the program is made all the same and the answer
    // is still 1.
    if (out_id) *out_id = node->getid();
    return 1;
}

// The stage texts the core program kept, into the scene node's stage records.
void copy_sources_to_node(ksc::GpuProgram* program, ksl::SceneNodeGpuProgram* node, const int* stages,
                          int count, const char* const* files) {
    // The text comes from the core program and not from the creator's arguments, so a program
    // loaded from files gets its source recorded as well.
    for (int i = 0; i < count; ++i) {
        // A stage without text is skipped and keeps whatever the node holds for it. A program of
        // vertex and pixel stages therefore writes two of the six classic records.
        const char* text = program->get_shader_source_code(stages[i]);
        if (!text) continue;
        // The length is counted without the terminator.
        node->set_source_code(text, static_cast<unsigned>(strlen(text)), stages[i]);
        // The path is recorded as an absolute one, that is exactly as the script gave it. Both
        // arrays use the same index, so files[i] must belong to stages[i].
        if (files && has_text(files[i])) node->set_shader_filename(files[i], true, stages[i]);
    }
}

void copy_all_sources_to_node(ksc::GpuProgram* program, ksl::SceneNodeGpuProgram* node) {
    // A single program file may hold a varying set of stages, so stages 0 to 7 are all asked for
    // and those without text drop out in the copy. No file name is recorded per stage, since they
    // share one file.
    const int stages[] = {0, 1, 2, 3, 4, 5, 6, 7};
    copy_sources_to_node(program, node, stages, 8, nullptr);
}

// The program is registered with the manager whether or not its stages loaded; the valid state set
// just before tells the two cases apart. The Direct3D loader and the empty creator end here.
int finish_load(ksc::GpuProgram* program, bool ok) {
    program->set_valid_state(ok);
    ksc::GpuProgramMgr::get()->add_gpu_program(program);
    return ok ? 1 : 0;
}

// One (source or file, entry point) pair per stage.
struct StagePair {
    // The source text, file path or archive member name, depending on the creator. It points into
    // the script call's arguments, which is enough because create_program runs the loader before
    // it returns.
    const char* text;
    // Passed on to the stage loader as it is, without a test.
    const char* entry;
};

// The pairs of the classic-order creators from their parameters of these names.
#define KSL_CLASSIC_STAGE_PAIRS                                                                              \
    {                                                                                                        \
        {vertex, vertex_entry}, {pixel, pixel_entry}, {geometry, geometry_entry},                            \
            {tess_control, tess_control_entry}, {tess_eval, tess_eval_entry}, {                              \
            compute, compute_entry                                                                           \
        }                                                                                                    \
    }

// Direct3D-style stages: every source given must compile; an empty one fails.
int load_d3d_sources(ksc::Renderer* r, ksc::GpuProgram* p, const StagePair* pairs, bool from_files) {
    // A failure is noted and the loop goes on, so the stages after a bad one are still compiled
    // and one call can show the errors of all of them.
    bool ok = true;
    for (int i = 0; i < 6; ++i) {
        const StagePair& s = pairs[i];
        if (from_files) {
            // For files, null and an empty name both mean that the stage is not used.
            if (!has_text(s.text)) continue;
            if (p->d3d_load_from_file(r, kClassicStages[i], s.text, s.entry) != 1) ok = false;
        } else {
            // For sources in memory only null leaves the stage out. An empty text was given on
            // purpose and fails the program through the length test below.
            if (!s.text) continue;
            const uint32_t length = static_cast<uint32_t>(strlen(s.text));
            // The length is tested first, so an empty text never gets to the compiler.
            if (length == 0 ||
                p->d3d_shader_load_from_memory(r, kClassicStages[i], s.text, length, s.entry) != 1)
                ok = false;
        }
    }
    return finish_load(p, ok);
}

// Shader-module stages from files (SPIR-V, or SMOL-V decoded first); a SMOL-V file that cannot be
// decoded leaves its stage out.
int load_module_files(ksc::Renderer* r, ksc::GpuProgram* p, const StagePair* pairs, const int* stages,
                      int count, bool smolv) {
    // As in the Direct3D loader, one refused module makes the answer 0 but does not keep the
    // remaining stages from being tried.
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        if (!has_text(pairs[i].text)) continue;
        if (!smolv) {
            if (p->spirv_shader_module_load_from_file(r, stages[i], pairs[i].text, pairs[i].entry) != 1)
                ok = false;
            // Plain SPIR-V is read by the program itself, so the decoding below is for SMOL-V
            // only.
            continue;
        }
        uint32_t length = 0;
        // The decoded module belongs to this function and has to be given back with free.
        unsigned char* spirv = ksc::GpuProgram::smolv_file_to_spirv_memory(pairs[i].text, &length);
        if (!spirv) continue;
        if (p->spirv_shader_module_load_from_memory(r, stages[i], spirv, length, pairs[i].entry) != 1)
            ok = false;
        // Released whether or not the program accepted the module, so the program may not keep the
        // pointer after the load call.
        free(spirv);
    }
    return ok ? 1 : 0;
}

// ---- Archive members ----

// A member's bytes (a terminator added for text), empty when the member is missing or empty.
std::vector<unsigned char> read_member(ksl::CoreServices* core, const char* zip, const char* member,
                                       bool text) {
    std::vector<unsigned char> bytes;
    // An unnamed member costs no archive access and gives the same empty result as a missing one.
    if (!has_text(member)) return bytes;
    unsigned size = 0;
    // The buffer stays the core's property. Its bytes are copied into the vector so that it can be
    // released here and callers have nothing to free.
    unsigned char* data = core->get_buffer_from_main_scene_zip_data(zip, member, &size);
    if (data && size > 0) {
        bytes.assign(data, data + size);
        // A text of 10 bytes becomes 11 in the vector. Binary members must stay at their exact
        // size, because that size is passed on as the module's length. An empty text gets no
        // terminator, so the vector stays empty and callers can still tell.
        if (text) bytes.push_back(0);
    }
    // Stands outside the size test, so a buffer returned with size 0 is released too.
    if (data) core->free_zip_buffer(data);
    return bytes;
}

// The contents of up to six archive members. The index is the member's position in the creator's
// array and not the stage number: for the mesh creators 0 is mesh, 1 is task and 2 is pixel.
struct Members {
    std::vector<unsigned char> bytes[6];
    // Null for an empty slot, the value the creators also use for a stage that is not there. The
    // result is a C string only when the members were read as text, since read_member adds the
    // terminator then.
    const char* text(int i) const {
        return bytes[i].empty() ? nullptr : reinterpret_cast<const char*>(bytes[i].data());
    }
    // For binary members, used with size() of the same index. An empty slot gives null and 0
    // together.
    unsigned char* data(int i) { return bytes[i].empty() ? nullptr : bytes[i].data(); }
    unsigned int size(int i) const { return static_cast<unsigned int>(bytes[i].size()); }
};

// The archive creators that take the archive before the name: members are read before the node
// exists, a failure is logged with the archive's name. An archive that cannot be opened or a named
// member it lacks (or holds empty) is a stage asked for and missing: nothing is made.
int create_from_zip(int win, int* out_id, const char* zip, const char* name, const char* const* members,
                    int count, bool text,
                    const std::function<int(ksc::Renderer*, ksc::GpuProgram*, Members&)>& load) {
    // A missing archive name, core or window answers 0 without a line in the log; the two errors
    // below are for archives and members that were really asked for.
    if (!has_text(zip)) return 0;
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !ksl::api::window(win)) return 0;
    // Tested once before the members are read, so the log can tell an archive that does not open
    // from one that merely lacks a member.
    if (!core->zip_archive_opens(zip)) {
        ksl::Utils::tracef_error("*** unable to create GPU program (%s): zip archive (%s) cannot be opened",
                                 name ? name : "", zip);
        return 0;
    }
    // The loader lambda refers to this local and the stage pointers point into it. Both are used
    // only while create_program runs.
    Members read;
    // The count may not exceed the six slots of Members.
    for (int i = 0; i < count; ++i) {
        read.bytes[i] = read_member(core, zip, members[i], text);
        // Only a named member can be missing. An unnamed one is empty as well but simply leaves
        // its stage out.
        if (has_text(members[i]) && read.bytes[i].empty()) {
            ksl::Utils::tracef_error(
                "*** unable to create GPU program (%s): zip archive (%s) has no member %s or it is empty",
                name ? name : "", zip, members[i]);
            return 0;
        }
    }
    ksl::SceneNodeGpuProgram* node = nullptr;
    const int ok = create_program(
        win, out_id, name, kMemoryStyle,
        [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) { return load(r, p, read); },
        &node);
    // The node tells two failures apart: it is null when create_program stopped before making one,
    // and set when the stages did not load. Only the second has a stage log worth showing.
    if (!ok && node) {
        ksl::Utils::tracef_error("unable to create GPU program (%s) from zip archive (%s)", node_name(node),
                                 zip);
        // create_program reports the log only after success, so a failed load has to do it here.
        warn_info_log(node, static_cast<ksc::GpuProgram*>(node->get_KSC_node()));
    }
    return ok;
}

int load_module_members(ksl::CoreServices* core, ksc::Renderer* r, ksc::GpuProgram* p, const char* zip,
                        const StagePair* pairs, const int* stages, int count) {
    // A member that is unnamed, missing or empty leaves its stage out; only a module the program
    // refuses makes the load fail. create_from_zip is stricter and stops at a named member it
    // cannot read.
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> bytes = read_member(core, zip, pairs[i].text, false);
        if (bytes.empty()) continue;
        if (p->spirv_shader_module_load_from_memory(r, stages[i], bytes.data(),
                                                    static_cast<uint32_t>(bytes.size()), pairs[i].entry) != 1)
            ok = false;
    }
    return ok ? 1 : 0;
}

// The archive is read inside the loader and so after the node exists, unlike in create_from_zip. A
// module that is refused therefore leaves the uncompiled node in the window.
int create_from_module_members(int win, int* out_id, const char* name, const char* zip,
                               const StagePair* pairs, const int* stages, int count) {
    ksl::CoreServices* core = ksl::api::core();
    return create_program(win, out_id, name, kFileStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return load_module_members(core, r, p, zip, pairs, stages, count);
                          });
}

// The GPU-program scene node of that id in the engine scene.
ksl::SceneNodeGpuProgram* scene_program(int prog) {
    // Searches the engine scene and not a particular window, which is why the callers take no
    // window id. Window 0 is used only for the message about an id that belongs to another kind of
    // node.
    ksl::SceneData* data = current_scene_data();
    ksl::SceneNodeGpuProgram* node = data ? data->get_gpu_program(prog) : nullptr;
    if (!node) ksl::api::say_other_kind(ksl::api::window(0), prog, "gpu_program");
    return node;
}

// The GPU-program scene node of that id in the window.
ksl::SceneNodeGpuProgram* window_program_node(ksl::Window3D* window, int prog) {
    // The cache holds nodes of every kind, so the type is checked before the cast. A missing
    // window ends the same way as an unknown id.
    ksl::SceneNode* node = window ? window->fetch_scene_node_from_cache(prog) : nullptr;
    if (!node || node->get_type() != ksl::SCENE_NODE_TYPE_GPU_PROGRAM) {
        ksl::api::say_other_kind(window, prog, "gpu_program");
        return nullptr;
    }
    return static_cast<ksl::SceneNodeGpuProgram*>(node);
}

} // namespace

// ---- Enumeration ----

int KSL_C_GpuProgram_GetNumOf(unsigned int* count) {
    // Gives the count for a loop over the two calls by index below. Nothing is written when there
    // is no scene.
    ksl::SceneData* data = current_scene_data();
    if (!data || !count) return 0;
    *count = data->get_num_nodes(ksl::SCENE_NODE_TYPE_GPU_PROGRAM);
    return 1;
}

// The index is a position in the engine scene's programs, not an id. One that names no program
// answers 0 and leaves the id unwritten.
int KSL_C_GpuProgram_GetId_ByIndex(unsigned int index, int* id) {
    ksl::SceneData* data = current_scene_data();
    ksl::SceneNodeGpuProgram* node = data ? data->get_gpu_program_by_index(index) : nullptr;
    if (!node || !id) return 0;
    *id = node->getid();
    return 1;
}

int KSL_C_GpuProgram_GetName_ByIndex(unsigned int index, char* name) {
    ksl::SceneData* data = current_scene_data();
    ksl::SceneNodeGpuProgram* node = data ? data->get_gpu_program_by_index(index) : nullptr;
    if (!node || !name) return 0;
    // The caller's buffer must hold 128 bytes: a longer name is cut to 127 characters and the
    // terminator.
    copy_bounded(name, 128, node->get_name());
    return 1;
}

int KSL_C_GpuProgram_GetSourceCodeByShaderType(int prog, int stage, char* dst, unsigned int* len) {
    ksl::SceneNodeGpuProgram* node = scene_program(prog);
    // The stage is checked here because it indexes the node's stage records.
    if (!node || stage < 0 || stage >= ksl::SceneNodeGpuProgram::NUM_STAGES) return 0;
    // A file check on another window's thread may replace the text meanwhile.
    ksl::GpuProgramNodeHold hold(node);
    // Pointer, length and copy all fall within the hold, which ends when the function returns.
    // Reading the length before the hold could pair an old length with a new text.
    const char* text = node->get_source_code(stage);
    // A stage without text counts as length 0, so the caller gets an empty string and the answer
    // 1.
    const unsigned int length = text ? static_cast<unsigned int>(node->get_source_code_len(stage)) : 0u;
    // Both outputs are optional. A caller can ask for the length with a null destination, then
    // call again with room for length + 1 bytes: a text of 300 characters needs 301.
    if (len) *len = length;
    if (dst) {
        if (length) memcpy(dst, text, length);
        dst[length] = 0;
    }
    return 1;
}

// ---- Creation from memory ----

int KSL_C_GpuProgram_Create(int win, int* out_id, const char* name, const char* vertex, const char* pixel,
                            const char* geometry, const char* tess_control, const char* tess_eval,
                            const char* compute) {
    // The loader captures the arguments by reference, which holds because it runs within this
    // call. A null source leaves that stage out.
    return create_program(win, out_id, name, kMemoryStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return ksc::GpuProgramMgr::get()->init_gpu_program_from_shaders(
                                  r, p, vertex, pixel, geometry, tess_control, tess_eval, compute, nullptr);
                          });
}

int ksl_gpu_program_mesh_task_create(int win, int* out_id, const char* name, const char* mesh,
                                     const char* task, const char* pixel) {
    // The core call lists the classic stages first and then mesh and task, so the parameters are
    // reordered here. The vertex place stays null because the mesh stage takes over its work.
    return create_program(win, out_id, name, kMemoryStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return ksc::GpuProgramMgr::get()->init_gpu_program_from_shaders_v2(
                                  r, p, nullptr, pixel, nullptr, nullptr, nullptr, nullptr, mesh, task,
                                  nullptr);
                          });
}

int ksl_gpu_program_create_gl_spirv(int win, int* out_id, const char* name, unsigned char* vertex,
                                    unsigned int vertex_size, unsigned char* pixel, unsigned int pixel_size,
                                    unsigned char* geometry, unsigned int geometry_size,
                                    unsigned char* tess_control, unsigned int tess_control_size,
                                    unsigned char* tess_eval, unsigned int tess_eval_size,
                                    unsigned char* compute, unsigned int compute_size) {
    // Each stage is a pointer with its size in bytes, since binary modules have no terminator to
    // measure by. The two empty pairs at the end are the places of mesh and task.
    return create_program(win, out_id, name, kMemoryStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return ksc::GpuProgramMgr::get()->init_gpu_program_from_gl_spirv_shaders(
                                  r, p, vertex, vertex_size, pixel, pixel_size, geometry, geometry_size,
                                  tess_control, tess_control_size, tess_eval, tess_eval_size, compute,
                                  compute_size, nullptr, 0, nullptr, 0, nullptr);
                          });
}

int ksl_gpu_program_mesh_task_create_gl_spirv(int win, int* out_id, const char* name, unsigned char* mesh,
                                              unsigned int mesh_size, unsigned char* task,
                                              unsigned int task_size, unsigned char* pixel,
                                              unsigned int pixel_size) {
    // Uses the same core call as the classic version, with pixel in its second place, mesh and
    // task at the end, and null with size 0 for the others.
    return create_program(win, out_id, name, kMemoryStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return ksc::GpuProgramMgr::get()->init_gpu_program_from_gl_spirv_shaders(
                                  r, p, nullptr, 0, pixel, pixel_size, nullptr, 0, nullptr, 0, nullptr, 0,
                                  nullptr, 0, mesh, mesh_size, task, task_size, nullptr);
                          });
}

int ksl_gpu_program_d3d_create_from_memory(int win, int* out_id, const char* name, const char* vertex,
                                           const char* vertex_entry, const char* pixel,
                                           const char* pixel_entry, const char* geometry,
                                           const char* geometry_entry, const char* tess_control,
                                           const char* tess_control_entry, const char* tess_eval,
                                           const char* tess_eval_entry, const char* compute,
                                           const char* compute_entry) {
    // The macro picks up the parameters by name, so renaming one breaks the build. Its order is
    // that of kClassicStages, which the loader relies on.
    const StagePair pairs[6] = KSL_CLASSIC_STAGE_PAIRS;
    return create_program(win, out_id, name, kFileStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
                              // The texts are copied to the node only after every given stage
                              // compiled, so a failed program leaves the node's records alone.
                              if (load_d3d_sources(r, p, pairs, false) != 1) return 0;
                              copy_sources_to_node(p, node, kClassicStages, 6, nullptr);
                              return 1;
                          });
}

int ksl_gpu_program_create_empty(int win, int* out_id, const char* name) {
    // The name goes to the core program only, no log is read and the node is not flagged compiled,
    // because there are no stages yet.
    const CreationStyle style = {false, false, false};
    return create_program(
        win, out_id, name, style, [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
            if (!r || r->gpu_program_create_empty(p->get_data_ptr()) != 1) {
                ksl::Utils::tracef_error("unable to create an empty GPU program (%s)", node_name(node));
                return 0;
            }
            // Registers the program as valid although it is still without stages; they can be
            // added afterwards by the calls that take a program id.
            return finish_load(p, true);
        });
}

int ksl_gpu_program_add_shader_from_buffer(int win, int prog, unsigned char* text, unsigned int size,
                                           int stage) {
    ProgramRef ref;
    // The size may be 0 but the pointer may not be null, because memcpy needs a real one.
    if (!text || !ksl::api::find_program(win, prog, &ref) || !ref.renderer) return 0;
    // One zero byte more than the text, so the copy is terminated even when the caller's buffer is
    // not. The cast comes before the addition: in 32 bits, 4294967295 + 1 would wrap to 0.
    std::vector<char> source(static_cast<size_t>(size) + 1, 0);
    memcpy(source.data(), text, size);
    // Through the program, which tells a stage that fails with the program's name, as the creators do.
    return ref.program->shader_load_from_memory(ref.renderer, stage, source.data(), size);
}

// ---- Creation from files ----

namespace {

// A program file of the demo: the entry `file` of the demo's archive, else the disk file `path`, as the
// scene's own programs are read.
int create_from_demo_file(int win, int* out_id, const char* name, const char* file, const std::string& path) {
    ksl::CoreServices* core = ksl::api::core();
    // Tested before create_program, because the loader uses the core and a node is already in the
    // window by the time it runs.
    if (!core) return 0;
    return create_program(
        win, out_id, name, kFileStyle,
        [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
            ksl::Core3D_DemoFile text;
            // The reason a file could not be read comes back in the same object as its data and
            // goes to the log together with the disk path.
            if (!core->read_demo_file(nullptr, file, path, text)) {
                ksl::Utils::tracef_error("*** GPU program file (%s): %s", path.c_str(), text.error.c_str());
                return 0;
            }
            // An empty file holds no program. The upper bound leaves room for the terminator
            // counted below: 4294967294 bytes plus one still fit 32 bits, one byte more would make
            // the cast give 0.
            if (text.data.empty() || text.data.size() >= UINT32_MAX) return 0;
            // The size passed includes the terminator that c_str guarantees.
            if (ksc::GpuProgramMgr::get()->init_gpu_program_from_memory(
                    r, p, text.data.c_str(), static_cast<uint32_t>(text.data.size() + 1), nullptr) != 1)
                return 0;
            // The core has split the file into its stages by now, so the texts are fetched back
            // from the program one stage at a time.
            copy_all_sources_to_node(p, node);
            return 1;
        });
}

} // namespace

int KSL_C_GpuProgram_Create_From_File(int win, int* out_id, const char* file, bool absolute,
                                      const char* name) {
    if (!file) return 0;
    ksl::CoreServices* core = ksl::api::core();
    if (!core) return 0;
    // The directory and the name are joined as they are, without a separator, so the directory
    // must end in one: "demo/" and "blur.glsl" give "demo/blur.glsl". The archive entry is the
    // bare name in both cases.
    const std::string path =
        absolute ? std::string(file) : std::string(core->get_scenegraph_directory()) + file;
    return create_from_demo_file(win, out_id, name, file, path);
}

int KSL_C_GpuProgram_Create_From_File_v2(int win, int* out_id, const char* name, const char* path) {
    if (!path) return 0;
    // One text serves as archive entry and as disk path, and the scene-graph directory is not put
    // in front of it.
    return create_from_demo_file(win, out_id, name, path, path);
}

int ksl_gpu_program_create_from_shader_files(int win, int* out_id, const char* name, const char* vertex,
                                             const char* pixel, const char* geometry,
                                             const char* tess_control, const char* tess_eval,
                                             const char* compute) {
    // Collected in the order of kClassicStages, so that each file name is later recorded with the
    // stage it was read for.
    const char* files[6] = {vertex, pixel, geometry, tess_control, tess_eval, compute};
    return create_program(
        win, out_id, name, kFileStyle,
        [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
            if (ksc::GpuProgramMgr::get()->init_gpu_program_from_shader_files(
                    r, p, nullptr, vertex, pixel, geometry, tess_control, tess_eval, compute) != 1)
                return 0;
            // Records text and path for each stage, so the node knows which file a stage came
            // from.
            copy_sources_to_node(p, node, kClassicStages, 6, files);
            return 1;
        });
}

int ksl_gpu_program_mesh_task_create_from_shader_files(int win, int* out_id, const char* name,
                                                       const char* mesh, const char* task,
                                                       const char* pixel) {
    // This array follows kMeshTaskStages, while the core call below has its own order with pixel
    // before mesh and task. The two must not be confused when a stage is added.
    const char* files[3] = {mesh, task, pixel};
    return create_program(
        win, out_id, name, kFileStyle,
        [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
            if (ksc::GpuProgramMgr::get()->init_gpu_program_from_shader_files_v2(
                    r, p, nullptr, nullptr, pixel, nullptr, nullptr, nullptr, nullptr, mesh, task) != 1)
                return 0;
            copy_sources_to_node(p, node, kMeshTaskStages, 3, files);
            return 1;
        });
}

namespace {

// Binary stages from files in the order vertex, pixel, geometry, tessellation control, tessellation
// evaluation, compute, mesh, task; nothing goes into the scene node.
int create_from_binary_files(int win, int* out_id, const char* name, const char* const* files, bool smolv) {
    // Both formats take the same eight places and differ only in the manager call. The callers
    // fill the places they do not use with null.
    return create_program(
        win, out_id, name, kFileStyle, [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
            ksc::GpuProgramMgr* mgr = ksc::GpuProgramMgr::get();
            return smolv ? mgr->init_gpu_program_from_gl_smolv_shader_files(r, p, nullptr, files[0], files[1],
                                                                            files[2], files[3], files[4],
                                                                            files[5], files[6], files[7])
                         : mgr->init_gpu_program_from_gl_spirv_shader_files(r, p, nullptr, files[0], files[1],
                                                                            files[2], files[3], files[4],
                                                                            files[5], files[6], files[7]);
        });
}

} // namespace

int ksl_gpu_program_create_from_shader_files_gl_spirv(int win, int* out_id, const char* name,
                                                      const char* vertex, const char* pixel,
                                                      const char* geometry, const char* tess_control,
                                                      const char* tess_eval, const char* compute) {
    // The last two places are mesh and task, which a classic program does not have.
    const char* files[8] = {vertex, pixel, geometry, tess_control, tess_eval, compute, nullptr, nullptr};
    return create_from_binary_files(win, out_id, name, files, false);
}

int ksl_gpu_program_mesh_task_create_from_shader_files_gl_spirv(int win, int* out_id, const char* name,
                                                                const char* mesh, const char* task,
                                                                const char* pixel) {
    // The parameters come as mesh, task, pixel but the places are fixed: pixel is 1, mesh is 6 and
    // task is 7.
    const char* files[8] = {nullptr, pixel, nullptr, nullptr, nullptr, nullptr, mesh, task};
    return create_from_binary_files(win, out_id, name, files, false);
}

int ksl_gpu_program_create_from_shader_files_gl_smolv(int win, int* out_id, const char* name,
                                                      const char* vertex, const char* pixel,
                                                      const char* geometry, const char* tess_control,
                                                      const char* tess_eval, const char* compute) {
    // The same places as for SPIR-V; the last argument selects the SMOL-V call.
    const char* files[8] = {vertex, pixel, geometry, tess_control, tess_eval, compute, nullptr, nullptr};
    return create_from_binary_files(win, out_id, name, files, true);
}

int ksl_gpu_program_mesh_task_create_from_shader_files_gl_smolv(int win, int* out_id, const char* name,
                                                                const char* mesh, const char* task,
                                                                const char* pixel) {
    // Laid out as in the SPIR-V version above, with pixel at 1 and the mesh stages at the end.
    const char* files[8] = {nullptr, pixel, nullptr, nullptr, nullptr, nullptr, mesh, task};
    return create_from_binary_files(win, out_id, name, files, true);
}

int ksl_gpu_program_d3d_create_from_file(int win, int* out_id, const char* name, const char* vertex,
                                         const char* vertex_entry, const char* pixel, const char* pixel_entry,
                                         const char* geometry, const char* geometry_entry,
                                         const char* tess_control, const char* tess_control_entry,
                                         const char* tess_eval, const char* tess_eval_entry,
                                         const char* compute, const char* compute_entry) {
    const StagePair pairs[6] = KSL_CLASSIC_STAGE_PAIRS;
    return create_program(win, out_id, name, kFileStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram* node) {
                              // The flag makes the loader treat each text as a file path, so an
                              // empty one leaves its stage out and does not fail the program as it
                              // does when loading from memory.
                              if (load_d3d_sources(r, p, pairs, true) != 1) return 0;
                              // Only the texts are recorded. The file names are not, so the node
                              // does not learn where its stages came from.
                              copy_sources_to_node(p, node, kClassicStages, 6, nullptr);
                              return 1;
                          });
}

namespace {

// The shared end of the module creators, which differ only in pairs, stage table and format. The
// count must fit both arrays, since the loader checks neither.
int create_from_module_files(int win, int* out_id, const char* name, const StagePair* pairs,
                             const int* stages, int count, bool smolv) {
    return create_program(win, out_id, name, kFileStyle,
                          [&](ksc::Renderer* r, ksc::GpuProgram* p, ksl::SceneNodeGpuProgram*) {
                              return load_module_files(r, p, pairs, stages, count, smolv);
                          });
}

} // namespace

int ksl_gpu_program_create_from_spirv_module_file(int win, int* out_id, const char* name, const char* vertex,
                                                  const char* vertex_entry, const char* pixel,
                                                  const char* pixel_entry, const char* geometry,
                                                  const char* geometry_entry, const char* tess_control,
                                                  const char* tess_control_entry, const char* tess_eval,
                                                  const char* tess_eval_entry, const char* compute,
                                                  const char* compute_entry) {
    // Six pairs in the order of kClassicStages, matching the count passed below.
    const StagePair pairs[6] = KSL_CLASSIC_STAGE_PAIRS;
    return create_from_module_files(win, out_id, name, pairs, kClassicStages, 6, false);
}

int ksl_gpu_program_mesh_task_create_from_spirv_module_file(int win, int* out_id, const char* name,
                                                            const char* mesh, const char* mesh_entry,
                                                            const char* task, const char* task_entry,
                                                            const char* pixel, const char* pixel_entry) {
    // Written out by hand because the macro covers the classic stages only. The order has to stay
    // that of kMeshTaskStages.
    const StagePair pairs[3] = {{mesh, mesh_entry}, {task, task_entry}, {pixel, pixel_entry}};
    return create_from_module_files(win, out_id, name, pairs, kMeshTaskStages, 3, false);
}

int ksl_gpu_program_raytracing_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* raygen, const char* raygen_entry, const char* any_hit,
    const char* any_hit_entry, const char* closest_hit, const char* closest_hit_entry, const char* miss,
    const char* miss_entry, const char* intersection, const char* intersection_entry) {
    // Follows kRayTracingStages. Swapping two rows would load a miss module as a closest-hit one,
    // for example, and nothing here would notice.
    const StagePair pairs[5] = {{raygen, raygen_entry},
                                {any_hit, any_hit_entry},
                                {closest_hit, closest_hit_entry},
                                {miss, miss_entry},
                                {intersection, intersection_entry}};
    return create_from_module_files(win, out_id, name, pairs, kRayTracingStages, 5, false);
}

int ksl_gpu_program_create_from_smolv_module_file(int win, int* out_id, const char* name, const char* vertex,
                                                  const char* vertex_entry, const char* pixel,
                                                  const char* pixel_entry, const char* geometry,
                                                  const char* geometry_entry, const char* tess_control,
                                                  const char* tess_control_entry, const char* tess_eval,
                                                  const char* tess_eval_entry, const char* compute,
                                                  const char* compute_entry) {
    // The pairs are those of the SPIR-V version; the flag at the end has each file decoded before
    // it is loaded.
    const StagePair pairs[6] = KSL_CLASSIC_STAGE_PAIRS;
    return create_from_module_files(win, out_id, name, pairs, kClassicStages, 6, true);
}

int ksl_gpu_program_mesh_task_create_from_smolv_module_file(int win, int* out_id, const char* name,
                                                            const char* mesh, const char* mesh_entry,
                                                            const char* task, const char* task_entry,
                                                            const char* pixel, const char* pixel_entry) {
    // Same pairs and table as the SPIR-V mesh version, with decoding switched on.
    const StagePair pairs[3] = {{mesh, mesh_entry}, {task, task_entry}, {pixel, pixel_entry}};
    return create_from_module_files(win, out_id, name, pairs, kMeshTaskStages, 3, true);
}

int ksl_gpu_program_vk_add_spirv_module_file(int win, int prog, const char* file, const char* entry,
                                             int stage) {
    ProgramRef ref;
    // Adds one stage to a program that already exists, for instance one made empty. The stage is a
    // number here, not a word, and is passed on without a range test.
    if (!has_text(file) || !ksl::api::find_program(win, prog, &ref)) return 0;
    return ref.program->spirv_shader_module_load_from_file(ref.renderer, stage, file, entry);
}

// ---- Creation from archive members ----

int ksl_gpu_program_create_from_zip_file(int win, int* out_id, const char* zip, const char* name,
                                         const char* vertex, const char* pixel, const char* geometry,
                                         const char* tess_control, const char* tess_eval,
                                         const char* compute) {
    // Sets the indices used in the loader below: text(0) is the vertex member and text(5) the
    // compute member.
    const char* members[6] = {vertex, pixel, geometry, tess_control, tess_eval, compute};
    return create_from_zip(
        win, out_id, zip, name, members, 6, true, [](ksc::Renderer* r, ksc::GpuProgram* p, Members& m) {
            return ksc::GpuProgramMgr::get()->init_gpu_program_from_shaders(
                r, p, m.text(0), m.text(1), m.text(2), m.text(3), m.text(4), m.text(5), nullptr);
        });
}

int ksl_gpu_program_mesh_task_create_from_zip_file(int win, int* out_id, const char* zip, const char* name,
                                                   const char* mesh, const char* task, const char* pixel) {
    // With this order pixel is text(2), mesh is text(0) and task is text(1), which explains the
    // crossed indices in the core call.
    const char* members[3] = {mesh, task, pixel};
    return create_from_zip(
        win, out_id, zip, name, members, 3, true, [](ksc::Renderer* r, ksc::GpuProgram* p, Members& m) {
            return ksc::GpuProgramMgr::get()->init_gpu_program_from_shaders_v2(
                r, p, nullptr, m.text(2), nullptr, nullptr, nullptr, nullptr, m.text(0), m.text(1), nullptr);
        });
}

int ksl_gpu_program_create_from_zip_file_gl_spirv(int win, int* out_id, const char* zip, const char* name,
                                                  const char* vertex, const char* pixel, const char* geometry,
                                                  const char* tess_control, const char* tess_eval,
                                                  const char* compute) {
    // Read as binary, so each size is exactly the member's byte count, without a terminator.
    const char* members[6] = {vertex, pixel, geometry, tess_control, tess_eval, compute};
    return create_from_zip(
        win, out_id, zip, name, members, 6, false, [](ksc::Renderer* r, ksc::GpuProgram* p, Members& m) {
            return ksc::GpuProgramMgr::get()->init_gpu_program_from_gl_spirv_shaders(
                r, p, m.data(0), m.size(0), m.data(1), m.size(1), m.data(2), m.size(2), m.data(3), m.size(3),
                m.data(4), m.size(4), m.data(5), m.size(5), nullptr, 0, nullptr, 0, nullptr);
        });
}

int ksl_gpu_program_mesh_task_create_from_zip_file_gl_spirv(int win, int* out_id, const char* zip,
                                                            const char* name, const char* mesh,
                                                            const char* task, const char* pixel) {
    // The same crossed order as in the text version: pixel comes from slot 2, mesh from 0 and task
    // from 1.
    const char* members[3] = {mesh, task, pixel};
    return create_from_zip(win, out_id, zip, name, members, 3, false,
                           [](ksc::Renderer* r, ksc::GpuProgram* p, Members& m) {
                               return ksc::GpuProgramMgr::get()->init_gpu_program_from_gl_spirv_shaders(
                                   r, p, nullptr, 0, m.data(2), m.size(2), nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr, 0, m.data(0), m.size(0), m.data(1), m.size(1), nullptr);
                           });
}

int ksl_gpu_program_create_from_spirv_module_file_zip(
    int win, int* out_id, const char* name, const char* zip, const char* vertex, const char* vertex_entry,
    const char* pixel, const char* pixel_entry, const char* geometry, const char* geometry_entry,
    const char* tess_control, const char* tess_control_entry, const char* tess_eval,
    const char* tess_eval_entry, const char* compute, const char* compute_entry) {
    // The texts of these pairs are member names inside the archive, not paths on disk.
    const StagePair pairs[6] = KSL_CLASSIC_STAGE_PAIRS;
    return create_from_module_members(win, out_id, name, zip, pairs, kClassicStages, 6);
}

int ksl_gpu_program_mesh_task_create_from_spirv_module_zip(int win, int* out_id, const char* name,
                                                           const char* zip, const char* mesh,
                                                           const char* mesh_entry, const char* task,
                                                           const char* task_entry, const char* pixel,
                                                           const char* pixel_entry) {
    // Three member names with their entry points, in the order of kMeshTaskStages.
    const StagePair pairs[3] = {{mesh, mesh_entry}, {task, task_entry}, {pixel, pixel_entry}};
    return create_from_module_members(win, out_id, name, zip, pairs, kMeshTaskStages, 3);
}

int ksl_gpu_program_vk_add_spirv_module_zip(int win, const char* zip, int prog, const char* member,
                                            const char* entry, int stage) {
    ProgramRef ref;
    if (!has_text(member) || !ksl::api::find_program(win, prog, &ref)) return 0;
    // The bytes live in this local until the function returns, which covers the load call below.
    std::vector<unsigned char> bytes = read_member(ksl::api::core(), zip, member, false);
    // A missing or empty member answers 0 before the program is touched, so its present stages
    // stay as they are.
    if (bytes.empty()) return 0;
    return ref.program->spirv_shader_module_load_from_memory(ref.renderer, stage, bytes.data(),
                                                             static_cast<uint32_t>(bytes.size()), entry);
}

// ---- Live update and logs ----

int ksl_gpu_program_update_from_file(int win, int prog, const char* file, bool absolute,
                                     const char* stage_word) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(win);
    ksl::SceneNodeGpuProgram* node = window_program_node(window, prog);
    if (!node) return 0;
    // Scripts name the stage by a word here, while the calls that add modules take its number.
    const int stage = ksl::api::stage_from_word(stage_word);
    // Has to come first: the update below is given no file name, so it depends on the one recorded
    // on the node.
    node->set_shader_filename(file, absolute, stage);
    // The window's elapsed time goes along with the update, and the core's answer is returned as
    // it is.
    return core->update_gpu_program_from_file(node, stage, window->get_elapsed_time(), true);
}

int ksl_gpu_program_update_from_memory(int win, int prog, const char* source, const char* stage_word) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::Window3D* window = ksl::api::window(win);
    ksl::SceneNodeGpuProgram* node = window_program_node(window, prog);
    if (!node) return 0;
    // The source goes straight to the core. The file name recorded for the stage is left alone,
    // unlike in the update from a file.
    return core->update_gpu_program_shader_from_memory(node, ksl::api::stage_from_word(stage_word), source);
}

int ksl_gpu_program_set_livecoding_state(int prog, int stage, int state) {
    ksl::SceneNodeGpuProgram* node = scene_program(prog);
    if (!node) return 0;
    // A stage outside the range changes nothing and still answers 1; only an unknown program
    // answers 0.
    if (stage >= 0 && stage < ksl::SceneNodeGpuProgram::NUM_STAGES) {
        // Covers both calls below, so that a file check on another thread does not meet the node
        // between them.
        ksl::GpuProgramNodeHold hold(node);
        node->set_frame_update_from_file_state(stage, state != 0);
        // Has to follow the change of the stage, so that the state kept for the whole program
        // takes the new setting into account.
        node->update_program_frame_update_from_file_state();
    }
    return 1;
}

int ksl_gpu_program_get_shader_info_log(int win, int prog, const char* stage_word, char* dst,
                                        unsigned int size) {
    ProgramRef ref;
    // A stage word is required, because this call reads the log of one stage; the log of the whole
    // program has its own call below.
    if (!dst || !has_text(stage_word) || !ksl::api::find_program(win, prog, &ref)) return 0;
    // The log is cut to size - 1 characters, and a stage without a log gives an empty string.
    copy_bounded(dst, size,
                 ref.program->get_data_ptr()->get_shader_info_log(ksl::api::stage_from_word(stage_word)));
    return 1;
}

int ksl_gpu_program_get_info_log(int win, int prog, char* dst, unsigned int size) {
    ProgramRef ref;
    // The renderer is tested here and not in the stage version, because this log is asked of the
    // renderer while the stage logs are kept with the program's data.
    if (!dst || !ksl::api::find_program(win, prog, &ref) || !ref.renderer) return 0;
    copy_bounded(dst, size, ref.renderer->gpu_program_get_info_log(ref.program->get_data_ptr()));
    return 1;
}

int ksl_gpu_program_set_max_compiler_threads(int win, unsigned int count) {
    ksc::Renderer* rnd = ksl::api::renderer(win);
    // Concerns the whole renderer and not one program, so no program id is needed. The count is
    // passed on unchanged.
    return rnd ? rnd->gpu_program_set_max_compiler_threads(count) : 0;
}
