// Live coding: new shader and script texts are checked, queued under their locks and applied by
// the rendering thread of the window that holds them, so GL work happens only where its context
// is current and no script is replaced while it runs.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_utils_file.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace ksl {

namespace {

bool valid_stage(int stage) {
    return stage >= 0 && stage < SceneNodeGpuProgram::NUM_STAGES;
}

const unsigned kShaderLogSize = 4096;
const char* const LIVE_EDITS_CLOSED = "the demo has ended";

} // namespace

bool Core3D::is_gpu_program_shader_valid_v2(int window_id, bool make_context_current, int stage,
                                            const char* source, char* log, unsigned log_size) {
    struct Check {
        bool make_current;
        ksc::GPU_SHADER_TYPE type;
        const char* source;
        char* log;
        unsigned log_size;
    } check{make_context_current, static_cast<ksc::GPU_SHADER_TYPE>(valid_stage(stage) ? stage : 0), source,
            log, log_size};
    // The server's threads check in windows of their own, which may end meanwhile: held alive.
    return on_window3d(
               window_id,
               [](Window3D* window, void* context) {
                   const Check& c = *static_cast<Check*>(context);
                   if (!window->get_renderer()) return 0;
                   if (c.make_current) window->apply_ctx(true);
                   const int ok = window->get_renderer()->gpu_program_get_shader_compile_status(
                       c.type, c.source, c.log, c.log_size);
                   if (c.make_current) window->apply_ctx(false);
                   return ok == 1 ? 1 : 0;
               },
               &check) == 1;
}

bool Core3D::is_gpu_program_shader_valid(int window_id, int stage, const char* source, char* log,
                                         unsigned log_size) {
    return is_gpu_program_shader_valid_v2(window_id, true, stage, source, log, log_size);
}

int Core3D::update_gpu_program_shader(int node_id, const char* name, int stage, const char* source,
                                      unsigned length) {
    return _queue_gpu_program_shader(node_id, name, stage, source, length, nullptr);
}

int Core3D::_queue_gpu_program_shader(int node_id, const char* name, int stage, const char* source,
                                      unsigned length, LiveEditTicketPtr ticket, bool mends_error) {
    Core3D_Message_GpuProgram* m = new Core3D_Message_GpuProgram;
    m->id = node_id;
    m->mends_error = mends_error;
    if (name) snprintf(m->name, sizeof(m->name), "%s", name);
    if (valid_stage(stage) && source) {
        m->source[stage] = new char[length + 2]();
        memcpy(m->source[stage], source, length);
        m->length[stage] = length;
    }
    m->ticket = std::move(ticket);
    _data->gpu_program_updates_lock.acquire();
    if (_data->live_edits_closed && m->ticket) {
        _data->gpu_program_updates_lock.release();
        m->ticket->answer(false, LIVE_EDITS_CLOSED);
        delete m;
        return 0;
    }
    _data->gpu_program_updates.push_back(m);
    _data->gpu_program_updates_lock.release();
    return 1;
}

int Core3D::_offer_gpu_program_stage(SceneNodeGpuProgram* node, int stage, const char* source,
                                     int check_window_id, bool make_current, LiveEditTicketPtr ticket,
                                     std::string* message) {
    std::vector<char> log(kShaderLogSize, 0);
    // Compiled on the side first, before the node is held: another window's frame may want it meanwhile.
    const bool compiled = is_gpu_program_shader_valid_v2(check_window_id, make_current, stage, source,
                                                         log.data(), kShaderLogSize - 1);
    GpuProgramNodeHold hold(node);
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(node->get_KSC_node());
    ksc::GpuProgramData* data = program ? program->get_data_ptr() : nullptr;
    int result = 0;
    if (compiled) {
        const char* last_error = node->get_last_shader_error();
        // Linked by the rendering thread, which keeps the running program when the new one does not link.
        _queue_gpu_program_shader(node->getid(), node->get_name(), stage, source,
                                  static_cast<unsigned>(strlen(source)), std::move(ticket),
                                  last_error && *last_error);
        if (data) data->set_shader_info_log(stage, "", 0);
        node->set_last_shader_error(nullptr);
        result = 1;
    } else {
        // The running program keeps its old stage.
        if (!log[0]) snprintf(log.data(), kShaderLogSize, "%s", "the shader does not compile");
        const uint32_t log_length = static_cast<uint32_t>(strnlen(log.data(), kShaderLogSize - 1));
        if (data) data->set_shader_info_log(stage, log.data(), log_length);
        node->set_last_shader_error(log.data());
        Utils::tracef_error("GPU program %s - %s shader error: %s", node->get_name(),
                            SceneNodeGpuProgram::get_shader_type_string(stage), log.data());
        if (message) *message = log.data();
    }
    node->set_shader_update_needed_state(stage, false);
    return result;
}

int Core3D::update_gpu_program_shader_checked(int node_id, int stage, const char* source, unsigned length,
                                              int check_window_id, std::string* message,
                                              double wait_seconds) {
    auto refuse = [message](const std::string& why) {
        if (message) *message = why;
        return 0;
    };
    if (!valid_stage(stage)) return refuse("no such stage");
    const std::string text = source ? std::string(source, strnlen(source, length)) : std::string();
    if (text.empty()) return refuse("no source");
    SceneData* data = _get_scene_data(nullptr);
    SceneNodeGpuProgram* node = data ? data->get_gpu_program(node_id) : nullptr;
    if (!node) return refuse("no GPU program " + std::to_string(node_id));
    // The same road as a file edit: compiled here, linked by the frame that applies it; the answer
    // waits for that frame.
    auto ticket = std::make_shared<LiveEditTicket>();
    if (_offer_gpu_program_stage(node, stage, text.c_str(), check_window_id, true, ticket, message) != 1)
        return 0;
    std::string why;
    if (ticket->wait(wait_seconds, &why)) return 1;
    return refuse(why);
}

int Core3D::update_gpu_program_shader_from_memory(SceneNodeGpuProgram* node, int stage, const char* source) {
    if (!node || !source || !*source || !valid_stage(stage)) return 0;
    // The calling thread renders a window: its context is current.
    return _offer_gpu_program_stage(node, stage, source, 0, false, nullptr, nullptr);
}

int Core3D::update_gpu_program_shader_from_file(SceneNodeGpuProgram* node, int stage) {
    if (!node || !valid_stage(stage)) return 0;
    // The check, the text read and its update are one step: another window checks the same node.
    GpuProgramNodeHold hold(node);
    const char* name = node->get_shader_filename(stage);
    if (!name || !*name) return 0;
    const std::string path = node->get_shader_filename_abspath_state(stage)
                                 ? std::string(name)
                                 : std::string(get_scenegraph_directory()) + name;
    // An unreadable or unchanged file: nothing to do.
    if (!node->update_source_code_from_file(path.c_str(), stage) ||
        !node->get_shader_update_needed_state(stage))
        return 0;
    return update_gpu_program_shader_from_memory(node, stage, node->get_source_code(stage));
}

int Core3D::update_gpu_program_from_file(SceneNodeGpuProgram* node, int stage, float now, bool force) {
    GpuProgramNodeHold hold(node);
    if (!node || !node->get_frame_update_from_file_state(stage)) return 0;
    if (force)
        node->reset_frame_update_delay(stage, now);
    else if (!node->check_frame_update_delay(stage, now))
        return 0;
    return update_gpu_program_shader_from_file(node, stage);
}

int Core3D::update_all_gpu_programs_from_file(float now) {
    SceneData* data = _get_scene_data(nullptr);
    if (!data) return 0;
    const unsigned count = data->get_num_nodes(SCENE_NODE_TYPE_GPU_PROGRAM);
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeGpuProgram* node = data->get_gpu_program_by_index(i);
        // Every window's frame checks every program, and the window that compiles one sets it up.
        GpuProgramNodeHold hold(node);
        if (!node || !node->get_program_frame_update_from_file_state()) continue;
        for (int s = 0; s < SceneNodeGpuProgram::NUM_STAGES; ++s)
            update_gpu_program_from_file(node, s, now, false);
    }
    return 1;
}

namespace {

// Replaces the stages the record carries; a stage that does not link leaves the running program
// (the renderer says why on the log). The record's ticket gets the answer.
void apply_gpu_program_update(Window3D* window, ksc::Renderer* r, Core3D_Message_GpuProgram* m) {
    SceneNode* found = window->fetch_scene_node_from_cache(m->id);
    if (!found || found->get_type() != SCENE_NODE_TYPE_GPU_PROGRAM || !found->get_KSC_node() || !r) {
        if (m->ticket)
            m->ticket->answer(false, "no GPU program " + std::to_string(m->id) + " to apply it to");
        return;
    }
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(found->get_KSC_node());
    ksc::GpuProgramData* data = program->get_data_ptr();
    SceneNodeGpuProgram* node = static_cast<SceneNodeGpuProgram*>(found);
    GpuProgramNodeHold hold(node);
    if (m->name[0]) {
        // Other windows' scripts look nodes up by name meanwhile.
        if (SceneData* data = window->get_scene_data())
            data->rename_node(found, m->name);
        else
            found->set_name(m->name);
    }
    bool applied = true;
    std::string why;
    for (int s = 0; s < SceneNodeGpuProgram::NUM_STAGES; ++s) {
        if (!m->source[s]) continue;
        if (r->gpu_program_update_shader(data, static_cast<ksc::GPU_SHADER_TYPE>(s), m->source[s],
                                         m->length[s]) != 1) {
            // Checked before it was queued, the stage compiles here too unless the drivers differ.
            const char* stage_log = data->get_shader_info_log(s);
            const char* log = stage_log && *stage_log ? stage_log : data->get_info_log();
            why = log && *log ? log : "the program does not link";
            node->set_last_shader_error(why.c_str());
            applied = false;
            continue;
        }
        // What is read back is what runs.
        node->set_source_code(m->source[s], m->length[s], s);
        // Said where its failure was: the error lines reach the console, and so does this one.
        if (m->mends_error)
            Utils::tracef_warning(
                "GPU program %s - %s shader: the edit compiles and links, the program runs it.",
                node->get_name(), SceneNodeGpuProgram::get_shader_type_string(s));
    }
    if (m->ticket) m->ticket->answer(applied, why);
}

} // namespace

int Core3D::render_scene_update_gpu_programs(Window3D* window, Scene3D*) {
    if (!window) return 0;
    Core3DData* d = _data;
    // Queued by the server's threads at any time: the queue is looked at under its lock only, and
    // this window's updates are taken out of it before they are applied (a file check queues
    // with a program's lock held).
    std::deque<Core3D_Message_GpuProgram*> mine;
    d->gpu_program_updates_lock.acquire();
    if (d->gpu_program_updates.empty()) {
        d->gpu_program_updates_lock.release();
        return 1;
    }
    std::deque<Core3D_Message_GpuProgram*> kept;
    for (Core3D_Message_GpuProgram* m : d->gpu_program_updates) {
        SceneNode* found = window->fetch_scene_node_from_cache(m->id);
        if (found && found->get_layer_id() != window->get_layer_id())
            kept.push_back(m); // another window's layer applies it
        else
            mine.push_back(m);
    }
    d->gpu_program_updates.swap(kept);
    d->gpu_program_updates_lock.release();

    ksc::Renderer* r = window->get_renderer();
    for (Core3D_Message_GpuProgram* m : mine) {
        // An update whose asker gave up waiting is dropped: it was answered no.
        if (!m->ticket || m->ticket->take()) apply_gpu_program_update(window, r, m);
        delete m;
    }
    return 1;
}

int Core3D::cleanup_gpu_program_messages_list() {
    _data->gpu_program_updates_lock.acquire();
    for (Core3D_Message_GpuProgram* m : _data->gpu_program_updates)
        delete m;
    _data->gpu_program_updates.clear();
    _data->gpu_program_updates_lock.release();
    return 1;
}

// ---- Scripts ----

namespace {

KmodScript* core_host(Core3DData* d, SCRIPT_LANGUAGE language) {
    switch (language) {
    case SCRIPT_LANGUAGE_LUA:
        return d->lua;
    case SCRIPT_LANGUAGE_PYTHON_2:
        return d->python27;
    case SCRIPT_LANGUAGE_PYTHON_3:
        return d->python37;
    default:
        return nullptr;
    }
}

} // namespace

bool Core3D::is_script_valid(SCRIPT_LANGUAGE language, const char* source, const char* chunk_name) {
    KmodScript* host = core_host(_data, language);
    return host && source && host->check_script_validity(source, chunk_name, false) == 1;
}

bool Core3D::script_check_file_compilation(SCRIPT_LANGUAGE language, const char* file_name,
                                           const char* chunk_name) {
    KmodScript* host = core_host(_data, language);
    if (!host || !file_name) return false;
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::file_content_read_v2(file_name, &size, true);
    if (!bytes) return false;
    const bool ok = host->check_script_validity(reinterpret_cast<const char*>(bytes), chunk_name, false) == 1;
    ksc::utils::file_content_free(bytes);
    return ok;
}

bool Core3D::check_script_quiet(SCRIPT_LANGUAGE language, const char* source, std::string* message) {
    KmodScript* host = core_host(_data, language);
    return host && source && host->check_script_validity_quiet(source, nullptr, message) == 1;
}

int Core3D::update_script_checked(int script_id, const std::string& text, std::string* message,
                                  double wait_seconds) {
    auto refuse = [message](const std::string& why) {
        if (message) *message = why;
        return 0;
    };
    if (text.empty()) return refuse("no source");
    // Said where it is, rather than the text cut there without a word.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        const size_t line_start = text.rfind('\n', zero);
        const size_t column = zero - (line_start == std::string::npos ? 0 : line_start + 1) + 1;
        return refuse("the text holds a NUL byte at line " +
                      std::to_string(1 + std::count(text.begin(), text.begin() + zero, '\n')) + ", column " +
                      std::to_string(column));
    }
    const char* source = text.c_str();
    SCRIPT_LANGUAGE language = SCRIPT_LANGUAGE_LUA;
    SCRIPT_RUN_MODE mode = SCRIPT_RUN_MODE_FRAME;
    std::string name;
    {
        // The scene's scripts are looked at under the lock that update_script takes.
        _data->script_updates_lock.acquire();
        SceneData* data = _get_scene_data(nullptr);
        SceneNodeScript* existing = data ? data->get_script(script_id) : nullptr;
        if (existing) {
            language = existing->get_language();
            mode = existing->get_run_mode();
            name = existing->get_name() ? existing->get_name() : "";
        }
        _data->script_updates_lock.release();
        if (!existing) return refuse("no script " + std::to_string(script_id));
    }
    KmodScript* host = core_host(_data, language);
    if (!host) return refuse("no host for the script's language");
    std::string why;
    if (host->check_script_validity_quiet(source, name.c_str(), &why) != 1) {
        // As a file edit that does not compile: the script keeps running its last good text.
        if (why.empty()) why = "the script does not compile";
        Utils::tracef_error("*** SYNTAX ERROR *** > SCRIPT:[\"%s\"] > %s (update refused)", name.c_str(),
                            why.c_str());
        return refuse(why);
    }
    // The same road as a file edit: the script's next run tries the text, and the answer waits for it.
    auto ticket = std::make_shared<LiveEditTicket>();
    _queue_script_update(script_id, source, language, mode, ticket);
    if (ticket->wait(wait_seconds, &why)) return 1;
    return refuse(why);
}

int Core3D::update_script(int script_id, const char* source, SCRIPT_LANGUAGE language, SCRIPT_RUN_MODE mode) {
    return _queue_script_update(script_id, source, language, mode, nullptr);
}

int Core3D::_queue_script_update(int script_id, const char* source, SCRIPT_LANGUAGE language,
                                 SCRIPT_RUN_MODE mode, LiveEditTicketPtr ticket) {
    if (!source) return 0;
    Core3DData* d = _data;
    d->script_updates_lock.acquire();
    if (d->live_edits_closed && ticket) {
        d->script_updates_lock.release();
        ticket->answer(false, LIVE_EDITS_CLOSED);
        return 0;
    }
    int layer = 0;
    SceneData* data = _get_scene_data(nullptr);
    if (SceneNodeScript* existing = data ? data->get_script(script_id) : nullptr) {
        language = existing->get_language();
        mode = existing->get_run_mode();
        layer = existing->get_layer_id();
    }
    SceneNodeScript* entry = nullptr;
    for (SceneNodeScript* queued : d->script_updates)
        if (queued->getid() == script_id) entry = queued; // the newest text wins
    const bool is_new = entry == nullptr;
    if (is_new) {
        entry = new SceneNodeScript;
        entry->setid(script_id);
    }
    entry->set_layer_id(layer);
    entry->set_language(language);
    entry->set_run_mode(mode);
    Script* script = entry->get_script();
    script->set_language(language);
    script->set_run_mode(mode);
    script->set_source_code(source);
    script->set_compiled(false);
    script->set_errors_state(false);
    // An entry with a ticket is tried by the script's next run; a newer text answers an older one no.
    if (ticket)
        script->offer_edit(source, std::move(ticket));
    else
        script->drop_offered_edit("a newer update replaced it before the script ran");
    if (is_new) d->script_updates.push_back(entry);
    d->script_updates_lock.release();
    return 1;
}

int Core3D::render_scene_update_scripts(Scene3D* scene, Window3D* window) {
    Core3DData* d = _data;
    if (!scene) return 1;
    SceneData* data = scene->get_scene_data();
    SceneNode* first = data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, 0);
    Window3D* first_window = first ? static_cast<SceneNodeWindow*>(first)->get_win3d() : nullptr;
    // The server's threads queue updates at any time: even the look at the queue is made under its lock.
    d->script_updates_lock.acquire();
    std::deque<SceneNodeScript*> kept;
    for (SceneNodeScript* entry : d->script_updates) {
        if (SceneNodeScript* target = data->get_script(entry->getid())) {
            // Another window may be running this script right now: its own thread takes the text.
            const int owner = target->get_owner_win3d_id();
            if (window && owner != 0 && owner != window->getid()) {
                kept.push_back(entry);
                continue;
            }
            // An update from outside is tried by the script's next run; another replaces the text.
            if (!entry->get_script()->pass_offered_edit(target->get_script())) target->update(entry);
            delete entry;
        } else if (window && first_window != window) {
            kept.push_back(entry);
        } else if (entry->get_script()->has_offered_edit()) {
            // Its script is gone: an update from outside never adds one.
            delete entry;
        } else {
            // The scene owns it from now on; a new script has no layer, so the first window runs it.
            if (first_window) entry->set_owner_win3d_id(first_window->getid());
            data->add_node(entry);
        }
    }
    d->script_updates.swap(kept);
    d->script_updates_lock.release();
    return 1;
}

int Core3D::cleanup_script_messages_list() {
    _data->script_updates_lock.acquire();
    for (SceneNodeScript* entry : _data->script_updates)
        delete entry;
    _data->script_updates.clear();
    _data->script_updates_lock.release();
    return 1;
}

int Core3D::close_live_edits() {
    Core3DData* d = _data;
    std::deque<Core3D_Message_GpuProgram*> programs;
    std::deque<SceneNodeScript*> scripts;
    d->gpu_program_updates_lock.acquire();
    d->script_updates_lock.acquire();
    d->live_edits_closed = true;
    programs.swap(d->gpu_program_updates);
    scripts.swap(d->script_updates);
    // Texts already handed to their scripts wait for a run that will not come.
    if (SceneData* data = _get_scene_data(nullptr))
        for (unsigned i = 0; i < data->get_num_script_nodes(); ++i)
            if (SceneNodeScript* node = data->get_script_by_index(i))
                node->get_script()->drop_offered_edit(LIVE_EDITS_CLOSED);
    d->script_updates_lock.release();
    d->gpu_program_updates_lock.release();
    // Each asker is answered as its record goes.
    for (Core3D_Message_GpuProgram* m : programs) {
        if (m->ticket) m->ticket->answer(false, LIVE_EDITS_CLOSED);
        delete m;
    }
    for (SceneNodeScript* entry : scripts) {
        entry->get_script()->drop_offered_edit(LIVE_EDITS_CLOSED);
        delete entry;
    }
    return 1;
}

int Core3D::load_script_file_live_coding(SceneNodeScript* node, const char* path) {
    if (!node || !path || !*path) return 0;
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::file_content_read_v2(path, &size, true);
    if (!bytes || size == 0) {
        ksc::utils::file_content_free(bytes);
        return 0;
    }
    Script* script = node->get_script();
    script->set_source_code(std::string(reinterpret_cast<const char*>(bytes), size));
    script->set_filename(path);
    script->set_absolute_path_state(true);
    script->set_compiled(false);
    node->set_update_from_file_every_frame(false);
    ksc::utils::file_content_free(bytes);
    return 1;
}

} // namespace ksl
