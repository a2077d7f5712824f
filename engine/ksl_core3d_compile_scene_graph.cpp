// Scene compilation for one engine window: GPU programs, then textures, then scripts. Each node is
// built for the window whose layer it carries and filed in that window's scene data, where the
// frame driver and the scripting API find it.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <cstring>
#include <mutex>
#include <string>

namespace ksl {

namespace {

const char* const kStageErrorNames[SceneNodeGpuProgram::NUM_STAGES] = {
    "Vertex", "Pixel", "Geometry", "Tessellation control", "Tessellation eval", "Compute", "Mesh", "Task"};

// The scene's first window while it is registered; null once it has been killed (its node may
// still point to it). The caller holds the window-life lock.
Window3D* first_window_of(Core3D* core, SceneData* data) {
    SceneNode* node = data ? data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, 0) : nullptr;
    Window3D* first = node ? static_cast<SceneNodeWindow*>(node)->get_win3d() : nullptr;
    if (!first) return nullptr;
    for (unsigned i = 0, n = core->get_num_win3d(); i < n; ++i)
        if (core->get_win3d_by_index(i) == first) return first;
    return nullptr;
}

// The window a node is built for: its own layer's window, the first window for a node without a
// layer (which then takes that layer), or none when another window's layer holds it.
Window3D* target_window(SceneNode* node, Window3D* window, Window3D* first) {
    if (node->get_layer_id() == window->get_layer_id()) return window;
    if (node->get_layer_id() != 0 || !first) return nullptr;
    node->set_layer_id(first->get_layer_id());
    return first;
}

// Files a compiled node in the scene data of the window it was built for.
void file_in(Window3D* target, SceneNode* node) {
    if (SceneData* target_data = target->get_scene_data()) target_data->add_node(node);
}

// The window a script node is compiled for, which from now on is the only window that runs it, with
// the node's script bound to that window's master Lua state; null for a node that is not compiled
// now (none, a zombie, compiled, another window's). Windows may share a layer (or have none), so
// the owner, not the layer, tells whose thread may enter the script's state.
Window3D* script_target(SceneNodeScript* node, Window3D* window, Window3D* first) {
    if (!node || !node->awaits_compile() || node->get_run_mode() == SCRIPT_RUN_MODE_ZOMBIE) return nullptr;
    if (node->get_owner_win3d_id() != 0 && node->get_owner_win3d_id() != window->getid()) return nullptr;
    Window3D* target = target_window(node, window, first);
    if (!target) return nullptr;
    node->set_owner_win3d_id(target->getid());
    if (Script* script = node->get_script()) script->set_lua_state(target->get_master_lua_state());
    return target;
}

// A whole-program text and nothing for the stages: what a binary scene carries of a program the
// XML scene gave as one file.
bool is_whole_program_text(const SceneNodeGpuProgram* node) {
    if (node->get_program_source_code_len() == 0) return false;
    for (int s = 0; s < SceneNodeGpuProgram::NUM_STAGES; ++s) {
        const char* name = node->get_shader_filename(s);
        if (node->get_source_code_len(s) > 0 || (name && *name)) return false;
    }
    return true;
}

std::string demo_path(const char* dir, const char* name, bool absolute, const char* separator) {
    if (absolute) return name;
    return std::string(dir) + separator + name;
}

} // namespace

SceneData* Core3D::_get_scene_data(Scene3D* scene) {
    if (!scene) scene = _data->scene;
    return scene ? scene->get_scene_data() : nullptr;
}

int Core3D::compile_scene_graph_window(Scene3D* scene, Window3D* window) {
    return compile_scene_graph_window_v2(scene, window, nullptr);
}

int Core3D::compile_scene_graph_window_v2(Scene3D* scene, Window3D* window, int* failed_steps) {
    if (failed_steps) *failed_steps = 0;
    if (!window) return 0;
    const int programs = compile_gpu_program_nodes(scene, window);
    const int textures = compile_texture_nodes(scene, window);
    const int scripts = compile_script_nodes(scene, window);
    if (failed_steps) {
        SceneData* data = _get_scene_data(scene);
        const bool no_script = !data || data->get_num_script_nodes() == 0;
        *failed_steps = (programs ? 0 : COMPILE_FAILED_GPU_PROGRAMS) |
                        (textures ? 0 : COMPILE_FAILED_TEXTURES) |
                        (scripts     ? 0
                         : no_script ? COMPILE_FAILED_NO_SCRIPT
                                     : COMPILE_FAILED_SCRIPTS);
    }
    return programs && textures && scripts ? 1 : 0;
}

int Core3D::_compile_nodes_of_kind(Scene3D* scene, Window3D* window, int kind) {
    SceneData* data = _get_scene_data(scene);
    if (!window || !data) return 0;
    const SCENE_NODE_TYPE type = static_cast<SCENE_NODE_TYPE>(kind);
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    Window3D* first = first_window_of(this, data);
    // A node a script made (on any window's thread, filled or not) is the script's alone: it has no
    // file to load, and its core object already holds what the script put there.
    for (SceneNode* node : data->get_nodes_to_compile(type)) {
        Window3D* target = target_window(node, window, first);
        if (!target) continue;
        const int ok = type == SCENE_NODE_TYPE_GPU_PROGRAM
                           ? compile_gpu_program_node(static_cast<SceneNodeGpuProgram*>(node), target)
                           : compile_texture_node(static_cast<SceneNodeTexture*>(node), target);
        if (!ok && _data->quit_at_first_error) return 0;
        file_in(target, node);
        node->set_owner_win3d_id(target->getid());
    }
    return 1;
}

int Core3D::compile_gpu_program_nodes(Scene3D* scene, Window3D* window) {
    return _compile_nodes_of_kind(scene, window, SCENE_NODE_TYPE_GPU_PROGRAM);
}

int Core3D::compile_texture_nodes(Scene3D* scene, Window3D* window) {
    return _compile_nodes_of_kind(scene, window, SCENE_NODE_TYPE_TEXTURE);
}

int Core3D::gpu_program_node_load_shader(SceneNodeGpuProgram* node, int stage) {
    if (!node || stage < 0 || stage >= SceneNodeGpuProgram::NUM_STAGES) return 0;
    const char* name = node->get_shader_filename(stage);
    if (!name || !*name) return 1; // a source given in the scene itself stays
    const std::string path =
        demo_path(get_scenegraph_directory(), name, node->get_shader_filename_abspath_state(stage), "");
    Core3D_DemoFile file;
    if (!read_demo_file(node->get_zip_filename(), name, path, file)) {
        log_message_gpu_program_error("GPU program %s - %s shader error - unable to open %s (%s)",
                                      node->get_name(), SceneNodeGpuProgram::get_shader_type_string(stage),
                                      path.c_str(), file.error.c_str());
        return 0;
    }
    if (file.from_archive && node->get_frame_update_from_file_state(stage))
        Utils::tracef(
            "Live coding: GPU program %s - %s shader %s was read from the demo's archive; its edits "
            "are read from %s on disk.",
            node->get_name() ? node->get_name() : "", SceneNodeGpuProgram::get_shader_type_string(stage),
            name, path.c_str());
    // The text stops at the first zero byte.
    node->set_source_code(file.data.c_str(), static_cast<unsigned>(strlen(file.data.c_str())), stage);
    return 1;
}

int Core3D::compile_gpu_program_node(SceneNodeGpuProgram* node, Window3D* window) {
    if (!node) return 0;
    ksc::Renderer* renderer = window ? window->get_renderer() : nullptr;
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(node->get_KSC_node());
    // Other windows' frames check the node's files meanwhile: the compile is one step for them.
    // (The program's own steps take its lock each; the manager's lock is taken with it held, so the
    // program's lock is not held across them.)
    GpuProgramNodeHold node_hold(node);
    ksc::GpuProgramMgr* mgr = ksc::GpuProgramMgr::get();
    node->update_program_frame_update_from_file_state();
    const int stages = SceneNodeGpuProgram::NUM_STAGES;
    int result = 0;

    const char* file = node->get_program_filename();
    // A stage was given (a file or a text), whether or not it compiles.
    bool given = (file && *file) || is_whole_program_text(node);
    if (given) {
        Core3D_DemoFile text;
        if (!file || !*file) {
            text.data = node->get_program_source_code();
        } else {
            const std::string path =
                demo_path(get_scenegraph_directory(), file, node->get_program_filename_abspath_state(), "");
            if (!read_demo_file(node->get_zip_filename(), file, path, text))
                log_message_gpu_program_error("GPU program %s error - unable to open %s (%s)",
                                              node->get_name(), path.c_str(), text.error.c_str());
        }
        for (int s = 0; s < stages && program && file && *file; ++s)
            program->set_stage_origin(s, file);
        // An unreadable file leaves no text: the program is named, registered and invalid.
        result = mgr->init_gpu_program_from_memory(renderer, program, text.data.c_str(),
                                                   static_cast<uint32_t>(text.data.size()), node->get_name());
        for (int s = 0; s < stages && program && result; ++s)
            if (const char* src = program->get_shader_source_code(s))
                node->set_source_code(src, static_cast<unsigned>(strlen(src)), s);
    } else {
        for (int s = 0; s < stages; ++s)
            if (!gpu_program_node_load_shader(node, s)) return 0;
        const char* src[SceneNodeGpuProgram::NUM_STAGES];
        for (int s = 0; s < stages; ++s) {
            const char* text = node->get_source_code(s);
            // The file watch compares with the same kind of checksum, so an untouched file does
            // not count as an edit.
            node->check_source_code_checksum(text, static_cast<unsigned>(node->get_source_code_len(s)), s);
            node->set_shader_update_needed_state(s, false);
            src[s] = text ? text : "";
            given = given || *src[s];
            if (program) program->set_stage_origin(s, node->get_shader_filename(s));
        }
        result = mgr->init_gpu_program_from_shaders_v2(renderer, program, src[0], src[1], src[2], src[3],
                                                       src[4], src[5], src[6], src[7], node->get_name());
    }
    // Either road's compile errors go to the scene-initialisation log, stage by stage.
    for (int s = 0; s < stages && program && !result; ++s)
        if (const char* log = program->get_data_ptr()->get_shader_info_log(s))
            log_message_gpu_program("GPU program %s - %s shader error: %s", node->get_name(),
                                    kStageErrorNames[s], log);
    // Linked now, not at the first bind: a program whose stages do not link fails the scene as a
    // compile error does (the renderer tells the driver's words).
    // A program given no stage at all is left as it was: nothing to link.
    bool has_stage = false;
    for (int s = 0; s < stages && program; ++s) {
        const char* text = program->get_shader_source_code(s);
        has_stage = has_stage || (text && *text);
    }
    if (program && !given)
        Utils::tracef_warning("GPU program %s has no stage (no shader file or text): it draws nothing until "
                              "a script gives it one.",
                              node->get_name() ? node->get_name() : "");
    if (result && renderer && program && has_stage &&
        renderer->gpu_program_link(program->get_data_ptr()) != 1) {
        program->set_valid_state(false);
        const char* log = program->get_data_ptr()->get_info_log();
        log_message_gpu_program("GPU program %s - link error: %s", node->get_name(), log ? log : "");
        result = 0;
    }
    // A failed build is registered and marked too: a later compile does not try it again.
    mgr->add_gpu_program(program);
    node->set_compiled(true);
    return result;
}

int Core3D::compile_texture_node(SceneNodeTexture* node, Window3D* window) {
    if (!node) return 0;
    ksc::Renderer* renderer = window ? window->get_renderer() : nullptr;
    ksc::Texture* texture = static_cast<ksc::Texture*>(node->get_KSC_node());
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    const std::string who = std::string("Texture ") + (node->get_name() ? node->get_name() : "");
    int loaded = 0;
    std::string why;
    // A format the context has no textures of is refused with the feature it needs, as a script's
    // texture of that format is: uploaded, it would be a texture that samples nothing.
    if (node->get_raw_data() && node->get_raw_data_size() > 0) {
        const ksc::RENDERER_FEATURE need = ksc::pixel_format_feature(node->get_pixel_format());
        if (renderer && need != ksc::RENDERER_FEATURE_CONTEXT &&
            renderer->feature_check(need, who.c_str()) != 1)
            return 0;
        loaded = mgr->load_texture_2d_from_memory(texture, const_cast<unsigned char*>(node->get_raw_data()),
                                                  node->get_raw_data_size(), false,
                                                  static_cast<ksc::PIXEL_FORMAT>(node->get_pixel_format()));
        if (!loaded) why = "the image bytes of the scene cannot be decoded";
    } else {
        // A relative name is the demo's, as a script's or a require's: its archive, then its folder,
        // never the folder the player was started from. An absolute one is read as written.
        const char* name = node->get_filename() ? node->get_filename() : "";
        const std::string path = demo_path(get_scenegraph_directory(), name, name[0] == '/', "");
        Core3D_DemoFile file;
        if (!read_demo_file(nullptr, node->get_filename(), path, file)) {
            why = path + ": " + file.error;
        } else {
            // Files are always decoded as 8-bit RGB.
            unsigned char* bytes = reinterpret_cast<unsigned char*>(&file.data[0]);
            loaded = !file.data.empty() &&
                     mgr->load_texture_2d_from_memory(texture, bytes, static_cast<unsigned>(file.data.size()),
                                                      false, ksc::PIXEL_FORMAT_RGB_U8);
            if (!loaded)
                why = file.path + (file.from_archive ? " (demo archive)" : "") +
                      ": not an image that can be decoded";
        }
    }
    if (!loaded) {
        const std::string line = who + " error: loading failed - " + why + ".";
        Utils::tracef_error("%s", line.c_str());
        return 0;
    }
    const int result = texture->upload(renderer, 0, false);
    node->set_compiled(true);
    return result;
}

namespace {

bool file_name_has(const std::string& name, const char* marker) {
    return !name.empty() && name.find(marker) != std::string::npos;
}

// Such a script is left out of the scene: without this line nothing tells why it never runs.
void log_script_without_host(SceneNodeScript* node) {
    static const char* const LANGUAGE_NAMES[] = {"unknown", "Lua", "Python 2.7", "Python 3.7", "Wren"};
    const int language = node->get_language();
    Utils::tracef_error("Script %s (%s): no host for its language is loaded, so the script does not run.",
                        node->get_name(), LANGUAGE_NAMES[language >= 1 && language <= 4 ? language : 0]);
}

// A FRAME script whose file on disk is watched (its first text may have come from the archive): the
// scripts whose file is looked at as they run.
bool waits_for_its_file(SceneNodeScript* node) {
    const Script* script = node->get_script();
    return node->get_language() == SCRIPT_LANGUAGE_LUA && node->get_run_mode() == SCRIPT_RUN_MODE_FRAME &&
           script->get_update_from_file_state() && script->get_filename() &&
           script->get_source_code_len() > 0;
}

} // namespace

int Core3D::compile_script_nodes(Scene3D* scene, Window3D* window) {
    SceneData* data = _get_scene_data(scene);
    if (!window || !data) return 0;
    const unsigned count = data->get_num_script_nodes();
    if (count == 0) return 0;
    Core3DData* d = _data;

    bool uses[5] = {false, false, false, false, false};
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        const int lang = node ? node->get_language() : 0;
        if (lang >= 1 && lang <= 4) uses[lang] = true;
    }
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    Window3D* first = first_window_of(this, data);

    if (uses[SCRIPT_LANGUAGE_LUA]) {
        if (load_lua_core_plugin_win3d(window) > 0 && !d->lua) d->lua = window->get_lua_module();
        lua_scripts_init_master_state(window);
        if (first) lua_scripts_init_master_state(first);
    }
    if (uses[SCRIPT_LANGUAGE_PYTHON_2] && file_name_has(d->python27_filename, "plugin_ksl_python2")) {
        if (KmodScript* host = load_python27_plugin(d->python27_filename.c_str())) {
            d->python27 = host;
            window->set_python27_module(host);
            host->python_set_home_dir(d->python27_home.c_str());
            host->initialize();
            host->start();
        }
    }
    if (g_python37_mod) {
        d->python37 = g_python37_mod;
        window->set_python37_module(g_python37_mod);
        g_python37_mod->python_set_home_dir(d->python37_home.c_str());
        g_python37_mod->start();
    } else if (uses[SCRIPT_LANGUAGE_PYTHON_3] && file_name_has(d->python37_filename, "plugin_ksl_python3")) {
        if (KmodScript* host = load_python37_plugin(d->python37_filename.c_str())) {
            g_python37_mod = d->python37 = host;
            window->set_python37_module(host);
            host->python_set_home_dir(d->python37_home.c_str());
            host->initialize();
            host->start();
        }
    }
    if (uses[SCRIPT_LANGUAGE_WREN]) {
        if (load_wren_core_plugin_win3d(window) > 0 && !d->wren) d->wren = window->get_wren_module();
    }

    int failures = 0;
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        Window3D* target = script_target(node, window, first);
        if (!target) continue;
        // Only the scripts this compile builds (another window's may be running on its thread)
        // have their file read, once, by compile_script_node.
        KmodScript* host = window_script_host(target, node->get_language());
        // Scripts of a language without host stay out; Lua always needs its host.
        if (!host && node->get_language() != SCRIPT_LANGUAGE_LUA) {
            log_script_without_host(node);
            continue;
        }
        if (!compile_script_node(node, host)) {
            if (!waits_for_its_file(node)) {
                ++failures;
                continue;
            }
            // A watched script whose file is broken as the demo starts runs nothing until the file
            // has a good text, as after any refused edit; the run still counts the failure.
            ++d->script_failures;
            Utils::tracef_error("Script %s does not compile: it runs once its file %s has a good text.",
                                node->get_name(), node->get_script()->get_filename());
        }
        file_in(target, node);
    }
    return failures == 0 ? 1 : 0;
}

int Core3D::compile_script_nodes_v1(Scene3D* scene, Window3D* window) {
    SceneData* data = _get_scene_data(scene);
    if (!window || !data) return 0;
    const unsigned count = data->get_num_script_nodes();
    if (count == 0) return 0;
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    Window3D* first = first_window_of(this, data);
    lua_scripts_init_master_state(window);
    if (first) lua_scripts_init_master_state(first);
    bool failed_language[5] = {false, false, false, false, false};
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        Window3D* target = script_target(node, window, first);
        if (!target) continue;
        // Only the scripts this compile builds: another window's may be running on its thread.
        load_script_file(node);
        const int lang = node->get_language();
        KmodScript* host = window_script_host(target, node->get_language());
        // Lua scripts are always compiled (a missing host is a failure); the others need their host.
        const bool attempted = host || lang == SCRIPT_LANGUAGE_LUA;
        if (!attempted) log_script_without_host(node);
        if (attempted && compile_script_node(node, host)) {
            file_in(target, node);
            continue;
        }
        if (attempted && _data->quit_at_first_error) return 0;
        if (attempted && node->get_run_mode() == SCRIPT_RUN_MODE_INIT && lang >= 1 && lang <= 4)
            failed_language[lang] = true;
        bool any_failed = false;
        for (int l = 1; l <= 4; ++l) {
            if (!failed_language[l]) continue;
            any_failed = true;
            for (unsigned j = 0; j < count; ++j) {
                SceneNodeScript* other = data->get_script_by_index(j);
                if (other && other->get_language() == l) other->set_active_state(false);
            }
        }
        if (any_failed) break;
    }

    unsigned active = 0;
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        if (node && node->get_active_state()) ++active;
    }
    // Nothing left to run: every frame end clears the window to red.
    if (active == 0) window->set_bgcolor(1.0f, 0.0f, 0.0f, 1.0f);
    set_render_black_screen_state(active == 0);
    return 1;
}

int Core3D::compile_script_node(SceneNodeScript* node, KmodScript* host) {
    if (!node || !host) return 0;
    if (!load_script_file(node)) return 0;
    if (host->compile_script(node->get_script(), false) == 1) {
        node->set_compiled(true);
        return 1;
    }
    const char* message = host->get_error_message();
    if (!message) message = "";
    if (strncmp(host->get_name(), "Lua", 3) == 0)
        log_message_script_lua("script %s: %s", node->get_name(), message);
    else
        log_message_script_python("script %s: %s", node->get_name(), message);
    return 0;
}

int Core3D::compile_window_node(SceneNodeWindow* node) {
    return node ? 1 : 0;
}

int Core3D::compile_window_nodes(Scene3D* scene) {
    SceneData* data = _get_scene_data(scene);
    if (!data) return 1;
    Window3D* main = _data->main_window;
    SceneNodeWindow* first = nullptr;
    if (data->get_num_nodes(SCENE_NODE_TYPE_WINDOW) == 0) {
        first = _scene_graph_create_default_node_window(scene ? scene : _data->scene);
    } else {
        for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_WINDOW); ++i)
            compile_window_node(
                static_cast<SceneNodeWindow*>(data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, i)));
        first = static_cast<SceneNodeWindow*>(data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, 0));
    }
    if (first && main) main->bind_scene_node(first);
    return 1;
}

int Core3D::scene3d_cleanup_nodes(ksc::Renderer* renderer, Scene3D* scene) {
    SceneData* data = _get_scene_data(scene);
    if (!scene || !data) return 0;
    return data->kill_all_nodes(renderer, 0);
}

} // namespace ksl
