// The facade's scene rows: loads, probes and the pending new-scene request, the window settings by
// index, input events and signals, scripts and the scene-initialisation log.
#include "ksl_app_engine.h"

#include "ksl_app_engine_access.h"
#include "ksl_kernel.h"
#include "ksl_kmod_script.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_script_interrupt.h"
#include "ksl_window3d.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ksl {

using namespace app_engine;

namespace {

// The current scene's window nodes, null without an engine core or a current scene.
SceneData* scene_data() {
    // Asked anew on every call and not kept, because the core or its current scene may be gone by
    // the next call. The helpers below all start from here and pass the null on as a count of 0 or
    // a null node.
    Core3D* c = core();
    return c ? c->_get_scene_data(nullptr) : nullptr;
}

// Counts the window nodes of the scene graph, not the windows registered with the core, so the two
// numbers can differ. Without a scene it is 0, which leaves a loop over the nodes empty.
unsigned num_window_nodes() {
    SceneData* data = scene_data();
    return data ? data->get_num_nodes(SCENE_NODE_TYPE_WINDOW) : 0;
}

// Turns a caller's index into a node, or null when it is out of range. With 2 window nodes, 0 and
// 1 find a node while 2 and -1 give null, so callers test the result and not the index.
SceneNodeWindow* window_node(int index) {
    SceneData* data = scene_data();
    // The sign is tested before the cast, since -1 as an unsigned number would be huge and mean
    // something quite different from what the caller passed.
    if (!data || index < 0 || static_cast<unsigned>(index) >= num_window_nodes()) return nullptr;
    // The downcast is unchecked. It holds because the node is fetched by the window node type, so
    // the type asked for and the class cast to have to change together.
    return static_cast<SceneNodeWindow*>(
        data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, static_cast<unsigned>(index)));
}

// A text's whole length; at most size - 1 characters of it copied into `buf` when there is one.
int copy_text(const char* text, int length, char* buf, unsigned size) {
    // Missing and empty text both give 0 and leave `buf` as it was, so a caller must not read the
    // buffer after a 0.
    if (!text || length <= 0) return 0;
    // The precision stops the read at `length`, and snprintf cuts to the buffer and terminates it.
    // With "hello", length 5 and size 4, `buf` holds "hel" and the answer is still 5, so a caller
    // can ask with a null buffer first and then allocate length + 1.
    if (buf && size > 0) snprintf(buf, size, "%.*s", length, text);
    return length;
}

} // namespace

// ---- Scenes ----

int AppEngine::core3d_load_xml_scene_graph(const char* path, int width, int height) {
    // Loading, importing and exporting go through the kernel, while the probes further down ask
    // the core directly. The kernel's result comes back unchanged.
    return kernel()->core3d_load_xml_scene_graph(path, width, height);
}

int AppEngine::core3d_load_xml_scene_graph_from_memory(const char* text, unsigned length, int width,
                                                       int height) {
    return kernel()->core3d_load_xml_scene_graph_from_memory(text, length, width, height);
}

int AppEngine::core3d_load_error_xml_scene_graph() {
    return kernel()->core3d_load_error_xml_scene_graph();
}

int AppEngine::core3d_import_binary_scene_file(const char* path, const unsigned char* key1,
                                               unsigned key1_length, const unsigned char* key2,
                                               unsigned key2_length) {
    return kernel()->core3d_import_binary_scene_file(path, key1, key1_length, key2, key2_length);
}

// The kernel gets the bytes through a writable pointer, unlike
// core3d_check_binary_scene_from_memory, which takes them const. Keep a copy if they are needed
// unchanged afterwards.
int AppEngine::core3d_import_binary_scene_buffer(unsigned char* data, unsigned size,
                                                 const unsigned char* key1, unsigned key1_length,
                                                 const unsigned char* key2, unsigned key2_length) {
    return kernel()->core3d_import_binary_scene_buffer(data, size, key1, key1_length, key2, key2_length);
}

int AppEngine::core3d_export_binary_scene_file(const char* path, const unsigned char* key1,
                                               unsigned key1_length, const unsigned char* key2,
                                               unsigned key2_length) {
    return kernel()->core3d_export_binary_scene_file(path, key1, key1_length, key2, key2_length);
}

namespace {

// The text into the caller's buffer, cut to its size and always terminated.
void copy_out(const std::string& text, char* out, unsigned size) {
    // With size 8 the text "no engine core" arrives as "no engi" and a terminator. A null buffer
    // or a size of 0 writes nothing, so callers who do not want the reason may pass either.
    if (out && size > 0) snprintf(out, size, "%s", text.c_str());
}

} // namespace

// Gives the core's result and, on 0, the reason in `error`. On success the buffer is not touched,
// so it must not be read as a message then.
int AppEngine::core3d_read_scene_files(char* error, unsigned error_size) {
    // Set before the call: without a core the lambda does not run, and this text is what the
    // caller gets as the reason.
    std::string why = "no engine core";
    const int result = on_core([&](Core3D* c) { return c->read_scene_node_files(nullptr, why); });
    if (!result) copy_out(why, error, error_size);
    return result;
}

// Works like core3d_read_scene_files: the core writes its reason into `why` by reference, and it
// reaches `message` just when the result is 0.
int AppEngine::core3d_check_xml_scene_from_memory(const char* text, unsigned length, char* message,
                                                  unsigned message_size) {
    std::string why = "no engine core";
    const int result = on_core([&](Core3D* c) { return c->check_xml_scene_from_memory(text, length, why); });
    if (!result) copy_out(why, message, message_size);
    return result;
}

int AppEngine::core3d_check_binary_scene_from_memory(const unsigned char* data, unsigned size,
                                                     const unsigned char* key1, unsigned key1_length,
                                                     const unsigned char* key2, unsigned key2_length,
                                                     char* message, unsigned message_size) {
    std::string why = "no engine core";
    // Captured by reference so that the core's reason lands in the local `why`, which outlives the
    // call and is copied out below.
    const int result = on_core([&](Core3D* c) {
        return c->check_scene_buffer(data, size, key1, key1_length, key2, key2_length, why);
    });
    if (!result) copy_out(why, message, message_size);
    return result;
}

// The file counterpart of the check above, with the same rule: `message` is written on a 0 result
// and left alone otherwise.
int AppEngine::core3d_check_binary_scene_file(const char* path, const unsigned char* key1,
                                              unsigned key1_length, const unsigned char* key2,
                                              unsigned key2_length, char* message, unsigned message_size) {
    std::string why = "no engine core";
    const int result = on_core(
        [&](Core3D* c) { return c->check_scene_file(path, key1, key1_length, key2, key2_length, why); });
    if (!result) copy_out(why, message, message_size);
    return result;
}

// The warnings go straight into the caller's vector. Without a core the answer is 0 and the vector
// stays as it was, so an empty vector alone does not prove that the text was looked at.
int AppEngine::core3d_collect_xml_scene_warnings(const char* text, unsigned length,
                                                 std::vector<std::string>& warnings) {
    return on_core([&](Core3D* c) { return c->collect_xml_scene_warnings(text, length, warnings); });
}

int AppEngine::readXmlSceneVersionRequired(const char* path) {
    return on_core([&](Core3D* c) { return c->read_xml_scene_version_required(path); });
}

int AppEngine::readXmlSceneVersionRequiredFromMemory(const char* text) {
    return on_core([&](Core3D* c) { return c->read_xml_scene_version_required_from_memory(text); });
}

// Takes no version, so the answer concerns what the core holds at that moment. Have the scene's
// required version read or set before asking.
int AppEngine::isRequiredVersionSupported() {
    return on_core([](Core3D* c) { return c->is_required_version_supported(); });
}

// Reads the number that Core3D::set_engine_version_required stores. Without a core it is -1 and
// not 0, because 0 is a possible version number; the other three parts follow the same rule.
int AppEngine::getRequiredVersionMajor() {
    return on_core(-1, [](Core3D* c) { return c->get_engine_version_required_major(); });
}

int AppEngine::getRequiredVersionMinor() {
    return on_core(-1, [](Core3D* c) { return c->get_engine_version_required_minor(); });
}

int AppEngine::getRequiredVersionPatch() {
    return on_core(-1, [](Core3D* c) { return c->get_engine_version_required_patch(); });
}

int AppEngine::getRequiredVersionBuild() {
    return on_core(-1, [](Core3D* c) { return c->get_engine_version_required_build(); });
}

// Asks the core's check_binary_scene_file, a plain probe without keys. The similarly named
// core3d_check_binary_scene_file goes to check_scene_file instead, which takes both keys and gives
// a reason.
int AppEngine::core3d_is_binary_scene_file(const char* path) {
    return on_core([&](Core3D* c) { return c->check_binary_scene_file(path); });
}

int AppEngine::core3d_is_binary_scene_buffer(const unsigned char* data, unsigned size) {
    return on_core([&](Core3D* c) { return c->check_binary_scene_buffer(data, size); });
}

// For this probe and those after it, 0 means either "no" or "no engine core". A caller who must
// tell the two apart has to make sure of the core first.
int AppEngine::core3d_is_xml_scene_graph(const char* path) {
    return on_core([&](Core3D* c) { return c->is_xml_scene_graph(path); });
}

int AppEngine::core3d_is_xml_scene_graph_from_memory(const char* text, unsigned length) {
    return on_core([&](Core3D* c) { return c->is_xml_scene_graph_from_memory(text, length); });
}

int AppEngine::core3d_is_kestrun_xml(const char* path) {
    return on_core([&](Core3D* c) { return c->is_kestrun_xml(path); });
}

int AppEngine::core3d_is_kestrun_xml_from_memory(const char* text, unsigned length) {
    return on_core([&](Core3D* c) { return c->is_kestrun_xml_from_memory(text, length); });
}

int AppEngine::core3d_is_xml_valid(const char* path) {
    return on_core([&](Core3D* c) { return c->is_xml_valid(path); });
}

int AppEngine::core3d_is_xml_valid_from_memory(const char* text, unsigned length) {
    return on_core([&](Core3D* c) { return c->is_xml_valid_from_memory(text, length); });
}

int AppEngine::core3d_is_scene_file_from_memory(const unsigned char* data, unsigned size, bool xml) {
    return on_core([&](Core3D* c) { return c->is_scene_file_from_memory(data, size, xml); });
}

int AppEngine::core3d_is_ciphered_scene_file(const char* path) {
    return on_core([&](Core3D* c) { return c->is_ciphered_scene_file(path); });
}

int AppEngine::core3d_is_zip_scene_file(const char* path, const char* member, bool xml) {
    return on_core([&](Core3D* c) { return c->is_zip_scene_file(path, member, xml); });
}

int AppEngine::core3d_is_zip_scene_file_from_memory(unsigned char* data, unsigned size, const char* member,
                                                    bool xml) {
    return on_core([&](Core3D* c) { return c->is_zip_scene_file_from_memory(data, size, member, xml); });
}

// Does nothing without a core and does not say so; the getter then gives null.
void AppEngine::core3d_set_main_scene_zip_filename(const char* path) {
    if (Core3D* c = core()) c->set_main_scene_zip_filename(path);
}

// The result type is spelled out because a bare nullptr does not tell the template that a const
// char* is wanted. The pointer is handed on from the core without a copy.
const char* AppEngine::core3d_get_main_scene_zip_filename() {
    return on_core<const char*>(nullptr, [](Core3D* c) { return c->get_main_scene_zip_filename(); });
}

// Passes on the pointer and the size; the bytes are not copied at this level.
void AppEngine::core3d_set_main_scene_zip_buffer(unsigned char* data, unsigned size) {
    if (Core3D* c = core()) c->set_main_scene_zip_buffer(data, size);
}

// Written out instead of using on_core because there are two answers to give: without a core the
// size has to become 0 along with the null pointer, or the caller would be left with an unset
// length.
unsigned char* AppEngine::core3d_get_main_scene_zip_buffer(unsigned* size_out) {
    Core3D* c = core();
    if (!c) {
        if (size_out) *size_out = 0;
        return nullptr;
    }
    return c->get_main_scene_zip_buffer(size_out);
}

// Drops a pending request by overwriting it with empty values: no file, -1 for both sizes, not
// fullscreen and "Off" for msaa.
void AppEngine::load_new_scene_reset_data() {
    if (Core3D* c = core()) c->load_new_scene_set_data(nullptr, -1, -1, false, "Off");
}

// The two text buffers go down without a size, so the caller must make them large enough;
// load_new_scene_get_filename_len helps with the first. Without a core nothing is written, so the
// variables should be set beforehand.
void AppEngine::load_new_scene_get_data(char* file, int* width, int* height, int* fullscreen, char* msaa) {
    if (Core3D* c = core()) c->load_new_scene_get_data(file, width, height, fullscreen, msaa);
}

int AppEngine::load_new_scene_get_filename_len() {
    return on_core([](Core3D* c) { return c->load_new_scene_get_filename_len(); });
}

// Gives the name as a string of its own, so no buffer has to be sized. It is empty when there is
// no core.
std::string AppEngine::load_new_scene_get_filename() {
    Core3D* c = core();
    return c ? c->load_new_scene_get_filename() : std::string();
}

// ---- Window settings by index ----

int AppEngine::core3d_get_num_window3d() {
    return static_cast<int>(num_window_nodes());
}

// Each row of the list included below becomes one getter. The `value` expression may use `node`
// freely, since it is evaluated after the null test; an index that names no window node gives
// `otherwise`. The macro is undefined straight after the list so that it cannot reach other code.
#define KSL_WINDOW_SETTING(type, operation, otherwise, value)                                                \
    type AppEngine::operation(int index) {                                                                   \
        SceneNodeWindow* node = window_node(index);                                                          \
        if (!node) return otherwise;                                                                         \
        return value;                                                                                        \
    }
#include "ksl_app_engine_window_settings.inc"
#undef KSL_WINDOW_SETTING

// Goes from a window node's name to the id of its live window, with 0 for every failure: no name,
// no such node, or a node whose window is not registered.
int AppEngine::core3d_get_window3d_id(const char* name) {
    if (!name || !*name) return 0;
    const unsigned n = num_window_nodes();
    for (unsigned i = 0; i < n; ++i) {
        SceneNodeWindow* node = window_node(static_cast<int>(i));
        const char* node_name = node ? node->get_name() : nullptr;
        // Names are compared over their first 127 characters, so two longer names that differ
        // after that count as equal. Nodes without a name are passed over.
        if (!node_name || strncmp(node_name, name, 127) != 0) continue;
        // The node keeps its window's address after the window ended: only a registered window
        // is read.
        Core3D* c = core();
        // The search ends at the first matching node, even when the answer is 0. The core compares
        // the node's stored address with its array and does not follow it, which is what makes a
        // leftover address harmless here.
        return c ? c->get_registered_win3d_id(node->get_win3d()) : 0;
    }
    return 0;
}

// ---- Input events, signals and dropped files ----

// The mouse rows answer 1 whenever there is an engine core, also for a window id that names none.
int AppEngine::core3d_event_mouse_down(int id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags) {
    // The comma operator drops what the call gives and makes the lambda answer 1. The other mouse
    // rows do the same.
    return on_core([&](Core3D* c) { return c->event_mouse_down(id, button, x, y, flags), 1; });
}

int AppEngine::core3d_event_mouse_up(int id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags) {
    return on_core([&](Core3D* c) { return c->event_mouse_up(id, button, x, y, flags), 1; });
}

int AppEngine::core3d_event_mouse_move(int id, int x, int y, unsigned flags) {
    return on_core([&](Core3D* c) { return c->event_mouse_move(id, x, y, flags), 1; });
}

int AppEngine::core3d_event_mouse_move_with_delta(int id, int x, int y, unsigned flags, int dx, int dy) {
    return on_core([&](Core3D* c) { return c->event_mouse_move_with_delta(id, x, y, flags, dx, dy), 1; });
}

int AppEngine::core3d_event_mouse_wheel(int id, int x, int y, int delta, unsigned flags) {
    return on_core([&](Core3D* c) { return c->event_mouse_wheel(id, x, y, delta, flags), 1; });
}

void AppEngine::core3d_joystick_set_initialized_state(int joystick, int state) {
    if (Core3D* c = core()) c->joystick_set_initialized_state(joystick, state);
}

void AppEngine::core3d_set_num_joysticks(int count) {
    if (Core3D* c = core()) c->joystick_set_num_devices(count);
}

int AppEngine::core3d_get_num_joysticks() {
    return on_core([](Core3D* c) { return c->joystick_get_num_devices(); });
}

// A pointer from the core, null without one. No copy is made here.
const ksc::joystick_data* AppEngine::core3d_get_joystick_data(int joystick) {
    return on_core<const ksc::joystick_data*>(nullptr,
                                              [&](Core3D* c) { return c->get_joystick_data(joystick); });
}

// Unlike the mouse rows, the joystick rows hand back the core's own answer, so a 0 may come from
// the core as well as from its absence.
int AppEngine::core3d_event_joystick_button_state(int id, int joystick, int button, int state) {
    return on_core([&](Core3D* c) { return c->event_joystick_button_state(id, joystick, button, state); });
}

int AppEngine::core3d_event_joystick_move(int id, int joystick, float x, float y) {
    return on_core([&](Core3D* c) { return c->event_joystick_move(id, joystick, x, y); });
}

int AppEngine::core3d_event_joystick_zmove(int id, int joystick, float z) {
    return on_core([&](Core3D* c) { return c->event_joystick_zmove(id, joystick, z); });
}

int AppEngine::core3d_get_signal() {
    return on_core([](Core3D* c) { return c->get_signal(); });
}

// The 0 is written as a uint64_t so that the fallback has the same type as the counter; a plain 0
// would be an int.
uint64_t AppEngine::core3d_get_num_script_failures() {
    return on_core(uint64_t(0), [](Core3D* c) { return c->get_num_script_failures(); });
}

// Needs no core. Its value is on the clock that scripts_interrupt_runs_started_before compares
// with: take the time here first, then pass it there.
uint64_t AppEngine::scripts_clock_us() {
    return script_clock_us();
}

// Takes a time from scripts_clock_us; a value from another clock would pick the wrong runs. It
// works without a core too.
int AppEngine::scripts_interrupt_runs_started_before(uint64_t clock_us) {
    return interrupt_script_runs(clock_us);
}

int AppEngine::core3d_post_signal(int signal) {
    return on_core([&](Core3D* c) { return c->post_signal(signal); });
}

// Looks at one window's signal through peek_signal, where core3d_get_signal_win3d uses get_signal.
// In both, 0 is also the answer for an id that finds no window.
int AppEngine::core3d_peek_signal_win3d(int id) {
    Window3D* w = kernel()->core3d_get_window3d(id);
    return w ? w->peek_signal() : 0;
}

int AppEngine::core3d_get_signal_win3d(int id) {
    Window3D* w = kernel()->core3d_get_window3d(id);
    return w ? w->get_signal() : 0;
}

int AppEngine::core3d_drop_files_add(const char* path) {
    return on_core([&](Core3D* c) { return c->drop_files_add(path); });
}

int AppEngine::core3d_drop_files_add_w(const wchar_t* path) {
    return on_core([&](Core3D* c) { return c->drop_files_add_w(path); });
}

// Carries no paths itself, so the dropped files have to be added before it. It answers 1 whenever
// there is a core.
int AppEngine::core3d_drop_files_notify() {
    return on_core([](Core3D* c) { return c->notify_drop_files(), 1; });
}

// Id 0 asks for the current window instead of a numbered one. The answer is 1 when a window took
// the key state and 0 when there was none.
int AppEngine::keyboard_set_virtual_key_state_current_wind3d(int key, char state) {
    Window3D* w = kernel()->core3d_get_window3d(0);
    if (!w) return 0;
    w->keyboard_set_virtual_key_state(key, state);
    return 1;
}

int AppEngine::keyboard_clear_key_buffer_current_wind3d() {
    Window3D* w = kernel()->core3d_get_window3d(0);
    if (!w) return 0;
    w->keyboard_clear_key_buffer();
    return 1;
}

int AppEngine::app_is_key_enabled(int key) {
    return on_core([&](Core3D* c) { return c->keyboard_is_key_enabled(key); });
}

// ---- Scripts and GPU programs ----

int AppEngine::core3d_execute_script_command(const char* text, SCRIPT_LANGUAGE language) {
    return on_core([&](Core3D* c) { return c->script_send_im_command(text, language); });
}

// Asks the script host of the first window that is not a worker. A 0 can mean a bad script, but
// also no core, no such window, an unhandled language or a window without that host.
int AppEngine::core3d_check_script_command(const char* text, SCRIPT_LANGUAGE language) {
    Core3D* c = core();
    // Worker windows are left out by the `false`; the short-circuit keeps a missing core from
    // being asked.
    Window3D* w = c ? c->get_first_window3d(false) : nullptr;
    if (!w) return 0;
    KmodScript* host = nullptr;
    switch (language) {
    case SCRIPT_LANGUAGE_LUA:
        host = w->get_lua_module();
        break;
    case SCRIPT_LANGUAGE_PYTHON_2:
        host = w->get_python27_module();
        break;
    case SCRIPT_LANGUAGE_PYTHON_3:
        host = w->get_python37_module();
        break;
    default:
        return 0; // no other language has a host to ask
    }
    // The host pointer may still be null here, when the window has no module for the language, and
    // that counts as not valid.
    return host ? host->check_script_validity(text, nullptr, false) : 0;
}

// The core's bool becomes 1 or 0, and the core gets the caller's log buffer and its size directly.
// Without a core the log is not written.
int AppEngine::core3d_is_gpu_program_shader_valid(int id, int stage, const char* source, char* log,
                                                  unsigned log_size) {
    return on_core(
        [&](Core3D* c) { return c->is_gpu_program_shader_valid(id, stage, source, log, log_size) ? 1 : 0; });
}

int AppEngine::core3d_update_gpu_program_shader(int id, const char* name, int stage, const char* source,
                                                unsigned length) {
    return on_core([&](Core3D* c) { return c->update_gpu_program_shader(id, name, stage, source, length); });
}

int AppEngine::core3d_update_gpu_program_shader_checked(int id, int stage, const char* source,
                                                        unsigned length, int check_window_id,
                                                        std::string* message) {
    return on_core([&](Core3D* c) {
        return c->update_gpu_program_shader_checked(id, stage, source, length, check_window_id, message);
    });
}

// Counts just the active scripts in FRAME mode. core3d_get_num_scripts counts the scene's script
// nodes instead, so the two numbers need not agree.
int AppEngine::core3d_get_num_active_frame_scripts() {
    return on_core([](Core3D* c) { return c->get_num_active_scripts(SCRIPT_RUN_MODE_FRAME); });
}

int AppEngine::core3d_get_num_scripts() {
    SceneData* data = scene_data();
    return data ? static_cast<int>(data->get_num_script_nodes()) : 0;
}

// Walk `index` from 0 to core3d_get_num_scripts() - 1. Each output may be null when it is not
// wanted, and on a 0 result none of them has been written.
int AppEngine::core3d_get_script_info_by_index(int index, int* id, SCRIPT_LANGUAGE* language, char* name,
                                               unsigned name_size) {
    SceneData* data = scene_data();
    SceneNodeScript* node =
        data && index >= 0 ? data->get_script_by_index(static_cast<unsigned>(index)) : nullptr;
    // Covers a missing scene, a negative index and an index the scene has no script for, before
    // any output is touched.
    if (!node) return 0;
    if (id) *id = node->getid();
    if (language) *language = node->get_language();
    // A node without a name gives an empty string, since passing null to %s is undefined. Longer
    // names are cut to name_size - 1 characters.
    if (name && name_size > 0) snprintf(name, name_size, "%s", node->get_name() ? node->get_name() : "");
    return 1;
}

// Gives the whole source length, whatever fits into `buf`. A source of 300 characters with a size
// of 100 copies 99 and answers 300, which tells the caller to come back with 301 bytes. An empty
// source answers 0, just as an unknown id does.
int AppEngine::core3d_get_script_source_code(int id, char* buf, unsigned size) {
    SceneData* data = scene_data();
    SceneNodeScript* node = data ? data->get_script(id) : nullptr;
    Script* script = node ? node->get_script() : nullptr;
    if (!script) return 0;
    // Held in a local because c_str() points into it: the string has to live until copy_text has
    // finished.
    const std::string source = script->copy_source_code();
    return copy_text(source.c_str(), static_cast<int>(source.size()), buf, size);
}

// Passes null where a message could go, so the caller learns yes or no. core3d_check_script_quiet
// is the variant that takes a message.
int AppEngine::core3d_is_script_valid(SCRIPT_LANGUAGE language, const char* source) {
    return on_core([&](Core3D* c) { return c->is_script_valid(language, source, nullptr) ? 1 : 0; });
}

int AppEngine::core3d_update_script_checked(int id, const std::string& source, std::string* message) {
    return on_core([&](Core3D* c) { return c->update_script_checked(id, source, message); });
}

int AppEngine::core3d_close_live_edits() {
    return on_core([](Core3D* c) { return c->close_live_edits(); });
}

int AppEngine::core3d_check_script_quiet(SCRIPT_LANGUAGE language, const char* source, std::string* message) {
    return on_core([&](Core3D* c) { return c->check_script_quiet(language, source, message) ? 1 : 0; });
}

int AppEngine::core3d_update_script(int id, const char* source, SCRIPT_LANGUAGE language,
                                    SCRIPT_RUN_MODE mode) {
    return on_core([&](Core3D* c) { return c->update_script(id, source, language, mode); });
}

int AppEngine::core3d_get_num_gpu_programs() {
    SceneData* data = scene_data();
    return data ? static_cast<int>(data->get_num_nodes(SCENE_NODE_TYPE_GPU_PROGRAM)) : 0;
}

// Follows the same rules as core3d_get_script_info_by_index, with the count coming from
// core3d_get_num_gpu_programs.
int AppEngine::core3d_get_gpu_program_info_by_index(int index, int* id, char* name, unsigned name_size) {
    SceneData* data = scene_data();
    SceneNodeGpuProgram* node =
        data && index >= 0 ? data->get_gpu_program_by_index(static_cast<unsigned>(index)) : nullptr;
    if (!node) return 0;
    if (id) *id = node->getid();
    if (name && name_size > 0) snprintf(name, name_size, "%s", node->get_name() ? node->get_name() : "");
    return 1;
}

int AppEngine::core3d_get_gpu_program_source_code(int id, int stage, char* buf, unsigned size) {
    SceneData* data = scene_data();
    SceneNodeGpuProgram* node = data ? data->get_gpu_program(id) : nullptr;
    // The stage's own length bounds the copy. As with scripts, the answer is the full length even
    // when the text was cut, and 0 covers an unknown program as well as a stage without source.
    return node ? copy_text(node->get_source_code(stage), node->get_source_code_len(stage), buf, size) : 0;
}

// Runs against the window that id 0 finds. In Core3D that is the lone window while it is the main
// one, or, with several windows, one that the calling thread renders, so the calling thread
// matters.
int AppEngine::lua_call_func(const char* name, bool flag) {
    Core3D* c = core();
    Window3D* w = c ? c->get_window3d(0) : nullptr;
    return w ? c->lua_call_func(w, name, flag) : 0;
}

// ---- Scene-initialisation log ----

int AppEngine::log_messages_init(const char* file, bool enabled) {
    return on_core([&](Core3D* c) { return c->log_messages_init(file, enabled); });
}

int AppEngine::log_messages_free() {
    return on_core([](Core3D* c) { return c->log_messages_free(); });
}

int AppEngine::log_messages_open_file() {
    return on_core([](Core3D* c) { return c->log_messages_open_file(); });
}

int AppEngine::log_messages_close_file() {
    return on_core([](Core3D* c) { return c->log_messages_close_file(); });
}

void AppEngine::log_messages_write_to_file() {
    if (Core3D* c = core()) c->log_messages_write_to_file();
}

// The comma makes this answer 1 whenever there is a core, whatever the clearing call gives.
int AppEngine::log_messages_clear_all() {
    return on_core([](Core3D* c) { return c->log_message_clear_all(), 1; });
}

// The fallback is 0u so that its type is unsigned like the count. Without a core a loop up to this
// number does not run, and the getter below gives null.
unsigned AppEngine::log_messages_gpu_program_get_num() {
    return on_core(0u, [](Core3D* c) { return c->log_message_gpu_program_get_num(); });
}

// The index goes to the core as it is, so keep it below the matching count. The Lua and Python
// rows form the same kind of pair.
const char* AppEngine::log_messages_gpu_program_get(unsigned index) {
    return on_core<const char*>(nullptr, [&](Core3D* c) { return c->log_message_gpu_program_get(index); });
}

unsigned AppEngine::log_messages_script_lua_get_num() {
    return on_core(0u, [](Core3D* c) { return c->log_message_script_lua_get_num(); });
}

const char* AppEngine::log_messages_script_lua_get(unsigned index) {
    return on_core<const char*>(nullptr, [&](Core3D* c) { return c->log_message_script_lua_get(index); });
}

unsigned AppEngine::log_messages_script_python_get_num() {
    return on_core(0u, [](Core3D* c) { return c->log_message_script_python_get_num(); });
}

const char* AppEngine::log_messages_script_python_get(unsigned index) {
    return on_core<const char*>(nullptr, [&](Core3D* c) { return c->log_message_script_python_get(index); });
}

} // namespace ksl
