// The small channels that cross the engine core: signals, messages, immediate script commands, the
// input events the host forwards and the scripts' trackball. The host's threads and the render
// threads use them at once, so every queue has a lock.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_script.h"
#include "ksl_window3d.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ksl {

// Carries small items between threads, through queues or by writing state straight into a window.
// Named messages and immediate script commands are heap objects that their queue owns from the
// push until a consumer takes or runs them, or a cleanup deletes them. Network messages are
// strings in a bounded queue that gives up its oldest entry when full. Mouse and size events are
// not queued: they look up the window by its id, overwrite its state and return 0 when there is no
// such window.
void Core3D::_free_signals_and_messages() {
    Core3DData* d = _data;
    d->signals.clear();
    d->messages_lock.acquire();
    for (Core3D_Message* m : d->messages)
        delete m;
    d->messages.clear();
    d->messages_lock.release();
}

int Core3D::post_signal(int signal) {
    return _data->signals.post(signal);
}

int Core3D::get_signal() {
    return _data->signals.take();
}

// A null name gives an empty one, and a name too long for the fixed field is cut to fit with its
// terminating zero.
int Core3D::post_message(const char* name, float value) {
    Core3D_Message* message = new Core3D_Message;
    memset(message->name, 0, sizeof(message->name));
    if (name) snprintf(message->name, sizeof(message->name), "%s", name);
    message->value = value;
    return _post_message(message);
}

// Takes ownership of the message: it must come from `new`, and the caller must not touch it after
// the push, since a consumer may already have deleted it.
int Core3D::_post_message(Core3D_Message* message) {
    if (!message) return 0;
    _data->messages_lock.acquire();
    _data->messages.push_back(message);
    _data->messages_lock.release();
    return 1;
}

// Takes the oldest message. A return of 0 means the queue was empty and both outputs are
// untouched. Either output may be null, and the message is consumed all the same.
int Core3D::get_message(char* name_out, float* value_out) {
    Core3DData* d = _data;
    d->messages_lock.acquire();
    Core3D_Message* message = nullptr;
    if (!d->messages.empty()) {
        message = d->messages.front();
        d->messages.pop_front();
    }
    // Once popped, the message belongs to this thread alone, so the copying and the delete need no
    // lock.
    d->messages_lock.release();
    if (!message) return 0;
    // The bound is the size of the message's own field, not of the caller's buffer, so `name_out`
    // must have room for that many bytes.
    if (name_out) snprintf(name_out, sizeof(message->name), "%s", message->name);
    if (value_out) *value_out = message->value;
    delete message;
    return 1;
}

// ---- Network messages ----

int Core3D::network_message_push(const char* text) {
    if (!text) return 0;
    // Copied before the lock is taken: a long text does not hold up the consumers.
    std::string message(text, strnlen(text, NETWORK_MESSAGE_MAX_BYTES));
    Core3DData* d = _data;
    d->network_messages_lock.acquire();
    // At the limit the oldest message makes room and is counted, so the queue's size stays the
    // same and the push still returns 1.
    if (d->network_messages.size() >= NETWORK_MESSAGES_MAX) {
        d->network_messages.pop_front();
        ++d->network_messages_dropped;
    }
    d->network_messages.push_back(std::move(message));
    d->network_messages_lock.release();
    return 1;
}

// Removes the message at any position, not just the front. Later ones move down: after index 1 of
// three is taken, the former index 2 is index 1.
int Core3D::network_message_take(unsigned index, char* buffer, unsigned size, unsigned* length) {
    Core3DData* d = _data;
    d->network_messages_lock.acquire();
    if (index >= d->network_messages.size()) {
        d->network_messages_lock.release();
        if (length) *length = 0;
        return 0;
    }
    const std::string& message = d->network_messages[index];
    // A message longer than the buffer loses its tail, because the whole entry is erased below.
    // With a size of 8, a message of 5 bytes is copied and followed by 3 zeros; with a size of 3,
    // only 3 bytes are copied and no zero follows, so callers must rely on `length`.
    const size_t copied = message.size() < size ? message.size() : size;
    if (buffer) {
        memcpy(buffer, message.data(), copied);
        memset(buffer + copied, 0, size - copied);
    }
    if (length) *length = static_cast<unsigned>(copied);
    // The erase comes after the copy because `message` refers to the queue's own element.
    d->network_messages.erase(d->network_messages.begin() + static_cast<long>(index));
    d->network_messages_lock.release();
    return 1;
}

// The count is a snapshot: another thread may take a message before the caller acts on it, so the
// result of network_message_take still has to be checked.
unsigned Core3D::network_message_count() {
    _data->network_messages_lock.acquire();
    const unsigned count = static_cast<unsigned>(_data->network_messages.size());
    _data->network_messages_lock.release();
    return count;
}

// The dropped counter keeps its value, and messages cleared here are not added to it.
void Core3D::network_message_clear() {
    _data->network_messages_lock.acquire();
    _data->network_messages.clear();
    _data->network_messages_lock.release();
}

unsigned long long Core3D::network_messages_dropped() {
    _data->network_messages_lock.acquire();
    const unsigned long long dropped = _data->network_messages_dropped;
    _data->network_messages_lock.release();
    return dropped;
}

// ---- Immediate script commands ----

int Core3D::script_send_im_command(const char* text, SCRIPT_LANGUAGE language) {
    if (!text) return 0;
    Core3D_ScriptCommand* command = new Core3D_ScriptCommand;
    command->length = static_cast<unsigned>(strlen(text));
    command->text = new char[command->length + 1];
    // The extra byte copies the terminating zero, which execute_string needs as it is given no
    // length.
    memcpy(command->text, text, command->length + 1);
    command->language = language;
    _data->im_commands_lock.acquire();
    _data->im_commands.push_back(command);
    _data->im_commands_lock.release();
    return 1;
}

namespace {

// The text goes first, because its pointer is lost with the command.
void free_command(Core3D_ScriptCommand* command) {
    delete[] command->text;
    delete command;
}

// No host runs immediate commands of Wren.
KmodScript* host_for(Window3D* window, SCRIPT_LANGUAGE language) {
    return language == SCRIPT_LANGUAGE_WREN ? nullptr : window_script_host(window, language);
}

// The Lua state of the window's first script when that script has one of its own, so a command sees
// that script's globals; null means the host's shared state.
void* first_script_own_state(Window3D* window) {
    SceneData* data = window->get_scene_data();
    SceneNodeScript* node = data && data->get_num_script_nodes() > 0 ? data->get_script_by_index(0) : nullptr;
    Script* script = node ? node->get_script() : nullptr;
    return script && script->get_own_state() ? script->get_lua_state() : nullptr;
}

} // namespace

// Commands carry no window, so the first window to get here runs all that are waiting, in the
// order they were sent. A null window returns 0 and leaves them queued.
int Core3D::render_frame_execute_im_scripts(Window3D* window) {
    if (!window) return 0;
    Core3DData* d = _data;
    void* own_state = first_script_own_state(window);
    d->im_commands_lock.acquire();
    // Held while the commands run: the scripting API's locks nest inside it.
    for (Core3D_ScriptCommand* command : d->im_commands) {
        // Without a host the command is not run, but it is still freed below.
        KmodScript* host = host_for(window, command->language);
        // A failing command does not stop the rest.
        if (host && own_state && command->language == SCRIPT_LANGUAGE_LUA)
            host->execute_string_v2(own_state, command->text, command->length, false);
        else if (host)
            host->execute_string(command->text, false);
        free_command(command);
    }
    d->im_commands.clear();
    d->im_commands_lock.release();
    return 1;
}

// Discards the waiting commands without running them.
int Core3D::cleanup_script_im_commands() {
    _data->im_commands_lock.acquire();
    for (Core3D_ScriptCommand* command : _data->im_commands)
        free_command(command);
    _data->im_commands.clear();
    _data->im_commands_lock.release();
    return 1;
}

// ---- Window and mouse events ----

int Core3D::update_window3d_size(int window_id, int width, int height) {
    Window3D* window = get_win3d(window_id);
    if (!window) return 0;
    window->update_size(width, height);
    // The flag is raised on every call, even when the size is the same as before.
    window->set_resized_state(true);
    return 1;
}

int Core3D::event_mouse_down(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags) {
    return _mouse_button_event(window_id, button, x, y, flags, true);
}

int Core3D::event_mouse_up(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags) {
    return _mouse_button_event(window_id, button, x, y, flags, false);
}

int Core3D::_mouse_button_event(int window_id, INPUT_MOUSE_BUTTON button, int x, int y, unsigned flags,
                                bool down) {
    Window3D* window = get_win3d(window_id);
    if (!window) return 0;
    // Only the left and right buttons have a state; the others still move the pointer.
    if (button == INPUT_MOUSE_BUTTON_LEFT) window->set_mouse_left_button(down);
    if (button == INPUT_MOUSE_BUTTON_RIGHT) window->set_mouse_right_button(down);
    window->set_mouse_position(x, y);
    window->set_mouse_flags(flags);
    return 1;
}

// The stored delta is left as it was; only event_mouse_move_with_delta sets it.
int Core3D::event_mouse_move(int window_id, int x, int y, unsigned flags) {
    Window3D* window = get_win3d(window_id);
    if (!window) return 0;
    window->set_mouse_position(x, y);
    window->set_mouse_flags(flags);
    return 1;
}

int Core3D::event_mouse_move_with_delta(int window_id, int x, int y, unsigned flags, int dx, int dy) {
    Window3D* window = get_win3d(window_id);
    if (!window) return 0;
    window->set_mouse_position(x, y);
    window->set_mouse_delta(dx, dy);
    window->set_mouse_flags(flags);
    return 1;
}

// The two unnamed coordinates are ignored, so the wheel does not move the pointer.
int Core3D::event_mouse_wheel(int window_id, int, int, int delta, unsigned flags) {
    Window3D* window = get_win3d(window_id);
    if (!window) return 0;
    // Several steps can come between two frames.
    window->add_mouse_wheel_delta(delta);
    window->set_mouse_flags(flags);
    return 1;
}

// ---- Keys and the black screen ----

int Core3D::keyboard_is_key_enabled(int key) {
    // Keys index a table, so a number outside 0 to 255 reads as disabled here and is ignored by
    // the setter.
    if (key < 0 || key > 255) return 0;
    return _data->key_enabled[key];
}

void Core3D::keyboard_set_key_enabled_state(int key, int state) {
    if (key >= 0 && key <= 255) _data->key_enabled[key] = state;
}

int Core3D::get_num_active_scripts(SCRIPT_RUN_MODE mode) {
    SceneData* data = _get_scene_data(nullptr);
    if (!data) return 0;
    int count = 0;
    const unsigned n = data->get_num_script_nodes();
    for (unsigned i = 0; i < n; ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        // A node counts only when it is active and its mode is exactly the one asked for.
        if (node && node->get_active_state() && node->get_run_mode() == mode) ++count;
    }
    return count;
}

void Core3D::set_render_black_screen_state(bool state) {
    _data->render_black_screen = state;
}
bool Core3D::get_render_black_screen_state() const {
    return _data->render_black_screen;
}

// ---- Trackball ----

void Core3D::trackball_set(float radius, int width, int height) {
    _data->trackball_lock.acquire();
    _data->trackball.set(radius, width, height);
    _data->trackball_lock.release();
}

// `quat` must have room for four floats, filled in the order x, y, z, w. The result is copied to a
// local under the lock, so the caller's memory is written after the release.
void Core3D::trackball_get_rotation(int x0, int y0, int x1, int y1, float* quat) {
    _data->trackball_lock.acquire();
    const ksc::quat q = _data->trackball.getRotationQuaternion(x0, y0, x1, y1);
    _data->trackball_lock.release();
    quat[0] = q.x;
    quat[1] = q.y;
    quat[2] = q.z;
    quat[3] = q.w;
}

} // namespace ksl
