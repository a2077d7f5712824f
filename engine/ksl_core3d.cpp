/*
 * Starts and stops the engine core and keeps what its windows, scene and scripts share: the window
 * array, the scene, memory buffers and script locks. A window is initialised, then registered;
 * lookups walk the array under its lock, and get_win3d can answer from a per-thread cache tied to
 * a generation counter, so a change to the array or main window has to raise that counter. A
 * window's end stops its script threads, takes the life lock, cleans up while still registered,
 * then removes and deletes the window. The life lock is taken before the array lock.
 */
#include "ksl_core3d_data.h"

#include "ksl_node_reclaim.h"
#include "ksl_plugin_notices.h"

#include "ksl_script_interrupt.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "objects/ksc_material.h"
#include "gpu/ksc_texture_mgr.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_window_owner.h"
#include "base/ksc_thread.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace ksl {

// The trailing parentheses set every slot to null. add_win3d depends on that: it takes the first
// null slot as the free one.
Core3DData::Core3DData() : windows(new Window3D*[Core3D::MAX_WINDOWS]()) {
    for (int& k : key_enabled)
        k = 1;
    mesh_alloc_params.alloc_params.force_face_u32 = true; // until start resets the defaults
}

// Frees the array of pointers, not the windows. Those are deleted in kill_window3d, which
// Core3D::stop runs for the registered ones before this.
Core3DData::~Core3DData() {
    delete[] windows;
}

namespace {

// Scripts look their window up once per call, thousands of times a frame: each thread keeps its
// last answer while no window array (of any engine core) changed and no main window was set.
std::atomic<unsigned> g_windows_generation{0};

// One thread's last successful lookup. It answers again only if core, id and generation all match,
// so a stale window pointer is not handed out after the array changed.
struct LastWindowLookup {
    // Compared as well because the cache belongs to the thread, not to a core: with two cores the
    // same id can name two windows.
    const Core3D* core = nullptr;
    // The value of g_windows_generation at the time of the lookup; any later change makes the two
    // differ.
    unsigned generation = 0;
    int id = 0;
    // Null means nothing is remembered yet. Failed lookups are not stored, so a window registered
    // later is found at once.
    Window3D* window = nullptr;
};

KSC_TLS_FAST thread_local LastWindowLookup t_last_window;

// Call it after the change, not before: a lookup in between would store the old answer under the
// new number and go on using it. The increment pairs with the acquire load in get_win3d.
void windows_changed() {
    g_windows_generation.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

Core3D::Core3D() : _data(new Core3DData) {
    _data->id = Utils::gen_id();
}

Core3D::~Core3D() {
    stop();
    // stop returns early when the core is not started, so this is repeated here for a core that
    // never ran or was stopped before.
    grb_free_all();
    delete _data;
    // A later core could be allocated at this same address. Raising the generation keeps threads
    // from matching it against answers they remember for the deleted one.
    windows_changed();
}

// May be called again: a started core answers 1 and keeps its scene, its allocation settings and
// its uptime.
int Core3D::start() {
    if (_data->started) return 1;
    // A scene made before the start is kept, so it can be prepared early.
    if (!_data->scene) create_scene3d();
    reset_mesh_vertex_alloc_params();
    _data->uptime_clock.reset();
    _data->started = true;
    return 1;
}

// Takes the core down in an order where users go before what they use: threads, then windows, then
// the scene, then the resource managers and script plugins. A core that is not started counts as
// stopped and answers 1.
int Core3D::stop() {
    if (!_data->started) return 1;
    mega_geometry_killall();
    vertex_buffer_cleanup_all();
    // Every window ends with the core: their script threads are stopped as at a window's end.
    cleanup_aux_threads(true);
    _data->own_states.clear(); // the Lua host closes the states themselves
    cleanup_script_im_commands();
    // The windows go before the scene: their TERMINATE scripts and views still use its nodes.
    kill_all_window3d();
    // Each window's clean-up flushed the nodes retired with its own renderer. This takes what is
    // left, before the scene goes.
    retire_flush_all();
    kill_scene3d();
    // The managers come after the windows and the scene, whose clean-up may still need the
    // materials, textures and GPU programs.
    ksc::MaterialMgr::get()->release_all_resources(nullptr, nullptr);
    ksc::TextureMgr::get()->release_all_textures(nullptr, nullptr);
    ksc::GpuProgramMgr::get()->release_all_resources(nullptr, nullptr);
    unload_lua_core_plugin();
    unload_python_27_plugin();
    thread_lock_kill_all();
    shared_variable_killall();
    drop_files_cleanup();
    _free_signals_and_messages();
    cleanup_gpu_program_messages_list();
    // Script texts the server queued after the last frame took the queue.
    cleanup_script_messages_list();
    // Frees the buffers that memory_buffer_del did not take out. The list is emptied below, so
    // that a later start does not meet the deleted entries.
    for (ksl_Memory_Buffer* buffer : _data->memory_buffers)
        memory_buffer_kill(buffer);
    _data->memory_buffers.clear();
    // Swapping with an empty temporary gives the vector's storage back, which clear() alone need
    // not do.
    std::vector<int>().swap(_data->imnodes_selected_nodes);
    std::vector<int>().swap(_data->imnodes_selected_links);
    grb_free_all();
    // Cleared last. The destructor calls stop again, and that second call then returns at once.
    _data->started = false;
    return 1;
}

// Gives the core's own vector by reference, so a caller's changes stay in the core until stop
// empties it.
std::vector<int>& Core3D::imnodes_selection(bool links) {
    return links ? _data->imnodes_selected_links : _data->imnodes_selected_nodes;
}

bool Core3D::is_started() const {
    return _data->started;
}

// ---- Settings ----

void Core3D::set_engine_version_required(int major, int minor, int patch, int build) {
    _data->version_required[0] = major;
    _data->version_required[1] = minor;
    _data->version_required[2] = patch;
    _data->version_required[3] = build;
}

int Core3D::get_engine_version_required_major() const {
    return _data->version_required[0];
}
int Core3D::get_engine_version_required_minor() const {
    return _data->version_required[1];
}
int Core3D::get_engine_version_required_patch() const {
    return _data->version_required[2];
}
int Core3D::get_engine_version_required_build() const {
    return _data->version_required[3];
}
void Core3D::set_state_quit_demo_at_first_error(bool state) {
    _data->quit_at_first_error = state;
}
bool Core3D::get_state_quit_demo_at_first_error() const {
    return _data->quit_at_first_error;
}
// Writes the same flag as set_state_quit_demo_at_first_error, so the later call of the two decides
// for both.
void Core3D::abort_scene_compile_at_first_error(bool state) {
    _data->quit_at_first_error = state;
}
void Core3D::set_script_gpu_buffer_max_size(uint64_t bytes) {
    _data->script_gpu_buffer_max_size = bytes;
}
uint64_t Core3D::get_script_gpu_buffer_max_size() const {
    return _data->script_gpu_buffer_max_size;
}

// A null name leaves the present root name as it is; the setters for the filename and the renderer
// options treat null the same way.
void Core3D::set_xml_scene_root_name(const char* name) {
    if (name) _data->xml_root_name = name;
}

const char* Core3D::_get_xml_scene_root_name() const {
    return _data->xml_root_name.c_str();
}

void Core3D::_set_scenegraph_filename(const char* name) {
    if (name) _data->scenegraph_filename = name;
}

const char* Core3D::_get_scenegraph_filename() const {
    return _data->scenegraph_filename.c_str();
}

// Answers 0 for null and keeps the old directory. get_scenegraph_directory and get_demo_dir both
// read this one string.
int Core3D::_set_scenegraph_directory(const char* dir) {
    if (!dir) return 0;
    _data->scenegraph_directory = dir;
    return 1;
}

const char* Core3D::get_scenegraph_directory() const {
    return _data->scenegraph_directory.c_str();
}
const char* Core3D::get_demo_dir() const {
    return _data->scenegraph_directory.c_str();
}

// Keeps the name twice, as given and in lower case, so get_app_name can return a pointer to either
// without building a string.
void Core3D::set_app_name(const char* name) {
    if (!name) return;
    _data->app_name = name;
    // The lower-case copy holds at most 127 characters, while app_name keeps the full text: a name
    // of 200 characters comes back shortened only when asked for in lower case. The zero fill
    // supplies the terminator.
    char lower[128] = {0};
    // The step through unsigned char matters: tolower is undefined for negative values, which a
    // plain char can have for non-ASCII bytes. "MyApp" becomes "myapp".
    for (unsigned i = 0; i < sizeof(lower) - 1 && name[i]; ++i)
        lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(name[i])));
    _data->app_name_lower.clear();
    _data->app_name_lower = lower;
}

const char* Core3D::get_app_name(bool lower_case) const {
    return lower_case ? _data->app_name_lower.c_str() : _data->app_name.c_str();
}

// The first argument is ignored: there is one flag for the whole core, not one per window.
void Core3D::set_check_opengl_errors_state(int, bool state) {
    _data->check_opengl_errors = state;
}
bool Core3D::get_check_opengl_errors_state() const {
    return _data->check_opengl_errors;
}
int Core3D::getid() const {
    return _data->id;
}

void Core3D::set_scripting_lib_prefix(const char* prefix) {
    if (!prefix) return;
    // The prefix lives in a fixed array, so a longer one is cut to fit and terminated.
    snprintf(_data->scripting_lib_prefix, sizeof(_data->scripting_lib_prefix), "%s", prefix);
}

const char* Core3D::get_scripting_lib_prefix() const {
    return _data->scripting_lib_prefix;
}
void Core3D::set_lua_scripts_share_state(bool state) {
    _data->lua_share_state = state;
}
bool Core3D::get_lua_scripts_share_state() const {
    return _data->lua_share_state;
}

void Core3D::set_renderer_options(const char* options) {
    if (options) _data->renderer_options = options;
}

const char* Core3D::get_renderer_options() const {
    return _data->renderer_options.c_str();
}

// ---- Window array ----
// Windows are registered and removed by the player's threads and by script threads for their
// worker windows while render threads look theirs up, so every walk of the array holds its lock.
// Nothing called under the lock may look a window up again: the lock is not recursive.

int Core3D::add_win3d(Window3D* window) {
    // Registers a window in the first free slot. It answers 0 for null, for a full array and for a
    // window already there, and in those cases nothing changes.
    if (!window) return 0;
    Core3DData* d = _data;
    d->windows_lock.acquire();
    unsigned slot = 0;
    while (slot < d->capacity && d->windows[slot]) {
        if (d->windows[slot] == window) break; // held at most once
        ++slot;
    }
    // The loop ends at the end of the array, at a duplicate or at a free slot; the first two are
    // turned away here. The capacity test comes first so that the slot past the end is not read.
    if (slot == d->capacity || d->windows[slot] == window) {
        d->windows_lock.release();
        return 0;
    }
    d->windows[slot] = window;
    // The array has no gaps, so the first free slot is also the old count, and slot + 1 is the new
    // one.
    d->count = slot + 1;
    windows_changed();
    d->windows_lock.release();
    return 1;
}

// Takes a window out of the array without deleting it. A window that is not registered gives 0.
int Core3D::remove_win3d(Window3D* window) {
    if (!window) return 0;
    Core3DData* d = _data;
    d->windows_lock.acquire();
    unsigned slot = 0;
    while (slot < d->count && d->windows[slot] != window)
        ++slot;
    if (slot == d->count) {
        d->windows_lock.release();
        return 0;
    }
    // Compacted in place: readers never see a freed array.
    for (unsigned i = slot; i + 1 < d->count; ++i)
        d->windows[i] = d->windows[i + 1];
    // With A, B, C and B removed, the shift leaves A, C, C. The count drops to 2 and the last slot
    // is set to null, so that add_win3d sees it as free.
    d->windows[--d->count] = nullptr;
    windows_changed();
    d->windows_lock.release();
    return 1;
}

// Closes gaps while keeping the order: slots A, null, B become A, B with a count of 2. Each slot
// is read before it is cleared and `kept` never runs ahead of `i`, so no entry is overwritten
// unread.
int Core3D::_optimize_window3d_array() {
    Core3DData* d = _data;
    d->windows_lock.acquire();
    unsigned kept = 0;
    for (unsigned i = 0; i < d->capacity; ++i) {
        Window3D* w = d->windows[i];
        d->windows[i] = nullptr;
        if (w) d->windows[kept++] = w;
    }
    d->count = kept;
    windows_changed();
    d->windows_lock.release();
    return 1;
}

// ---- Window creation ----

Window3D* Core3D::create_window3d_v3(const char* renderer_name, const ksc::Thread& thread, void* display,
                                     void* window, bool worker, int width, int height, int color_bits,
                                     int depth_bits, const char* msaa, Window3D* shared, int gl_major,
                                     int gl_minor, bool core_profile, bool debug_profile,
                                     bool forward_compatible, bool software_renderer, bool vsync,
                                     unsigned gpu_index, create_window3d_params* params) {
    // A window that ends meanwhile could not be shared: its end waits for the new context.
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    // The pointer may be left over from a deleted window, so it is looked for in the array before
    // it is used. If it is not there, creation goes on without sharing instead of failing.
    if (shared && !get_registered_win3d_id(shared)) {
        Utils::tracef_warning("Core3D - the window to share a context with has ended: the new window shares "
                              "none.");
        shared = nullptr;
    }
    Window3D* w = new Window3D;
    // Worker state and buffer depths are set before init_v3, so that they are in place when the
    // window is initialised.
    w->set_worker_state(worker);
    w->set_color_bits(color_bits);
    w->set_depth_bits(depth_bits);
    if (!w->init_v3(renderer_name, thread, display, window, width, height, msaa, shared, gl_major, gl_minor,
                    core_profile, debug_profile, forward_compatible, software_renderer, vsync, gpu_index,
                    params)) {
        // A failed init can leave things half made, so they are cleaned up before the delete. The
        // window was not registered yet, so no lookup can have found it.
        w->cleanup();
        delete w;
        return nullptr;
    }
    // A full window array leaves the window usable but unregistered.
    _file_new_window3d(w, true);
    return w;
}

// The variant without a forward-compatible argument: it passes false for it and leaves the rest to
// create_window3d_v3.
Window3D* Core3D::create_window3d_v2(const char* renderer_name, const ksc::Thread& thread, void* display,
                                     void* window, bool worker, int width, int height, int color_bits,
                                     int depth_bits, const char* msaa, Window3D* shared, int gl_major,
                                     int gl_minor, bool core_profile, bool debug_profile,
                                     bool software_renderer, bool vsync, unsigned gpu_index,
                                     create_window3d_params* params) {
    return create_window3d_v3(renderer_name, thread, display, window, worker, width, height, color_bits,
                              depth_bits, msaa, shared, gl_major, gl_minor, core_profile, debug_profile,
                              false, software_renderer, vsync, gpu_index, params);
}

Window3D* Core3D::create_window3d(const ksc::Thread& thread, void* display, void* window, bool worker,
                                  int width, int height, int color_bits, int depth_bits, const char* msaa,
                                  Window3D* shared, int gl_major, int gl_minor, bool core_profile,
                                  bool debug_profile, bool forward_compatible) {
    return create_window3d_v2(nullptr, thread, display, window, worker, width, height, color_bits, depth_bits,
                              msaa, shared, gl_major, gl_minor, core_profile, debug_profile,
                              forward_compatible, false, 0, nullptr);
}

Window3D* Core3D::create_window3d_osx(const ksc::Thread& thread, void* view) {
    Window3D* w = new Window3D;
    if (!w->init_osx(thread, view)) {
        delete w;
        return nullptr;
    }
    _file_new_window3d(w, true);
    init_window3d_scripting_plugins(w);
    return w;
}

Window3D* Core3D::create_worker_window3d(Window3D* parent, const ksc::Thread& thread) {
    // Made only while its window lives: the window's end waits for it. Once that end has begun the
    // window's context is about to go: nothing more shares it.
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    // A null parent is turned away here too, since get_registered_win3d_id gives 0 for it. That
    // test also has to stay first: the ones after it read the parent, which may be deleted if it
    // is not in the array.
    if (!get_registered_win3d_id(parent) || !parent->get_renderer() || _window_ends(parent)) return nullptr;
    Window3D* w = new Window3D;
    w->set_worker_state(true);
    ksc::Renderer* r = parent->get_renderer();
    // The worker is a 4 by 4 window without multisampling on the parent's display and native
    // window. It uses the parent's API version and shares the parent's context.
    if (!w->init(thread, parent->get_native_display(), parent->get_native_window(), 4, 4, "Off", parent,
                 r->get_api_version_major(), r->get_api_version_minor(), false, false, false)) {
        w->cleanup();
        delete w;
        return nullptr;
    }
    // Passes false because a worker must not become the main window, even when no main window is
    // set.
    _file_new_window3d(w, false);
    init_window3d_scripting_plugins(w);
    return w;
}

int Core3D::update_window3d_scene_data(Window3D* window) {
    if (!window || !_data->scene) return 0;
    return window->update_scene_data(_data->scene->get_scene_data());
}

// Registers the window and, if allowed, makes it the main one. A window that found no room in the
// array does not become main either.
int Core3D::_file_new_window3d(Window3D* window, bool may_be_main) {
    if (!window) return 0;
    int result = add_win3d(window);
    Window3D* none = nullptr;
    // The exchange succeeds only while no main window is set, so of two windows created at once
    // just one wins. The generation goes up because the answer for id 0 depends on the main
    // window.
    if (result && may_be_main && _data->main_window.compare_exchange_strong(none, window)) windows_changed();
    return result;
}

unsigned Core3D::get_num_win3d() {
    _data->windows_lock.acquire();
    unsigned n = _data->count;
    _data->windows_lock.release();
    return n;
}

// An index past the end gives null, which is also how kill_all_window3d learns that the array is
// empty. The index is good for the moment only: a removal shifts the later windows down.
Window3D* Core3D::get_win3d_by_index(unsigned index) {
    _data->windows_lock.acquire();
    Window3D* w = index < _data->count ? _data->windows[index] : nullptr;
    _data->windows_lock.release();
    return w;
}

namespace {

// The first registered window that `matches`; the caller holds the window-array lock.
template <typename Match> Window3D* first_window_locked(Core3DData* d, Match matches) {
    for (unsigned i = 0; i < d->count; ++i)
        if (matches(d->windows[i])) return d->windows[i];
    return nullptr;
}

// The test runs under the array lock, so `matches` must not look up, add or remove a window, or
// the thread would wait for itself.
template <typename Match> Window3D* first_window(Core3DData* d, Match matches) {
    d->windows_lock.acquire();
    Window3D* found = first_window_locked(d, matches);
    d->windows_lock.release();
    return found;
}

// Remembers the thread it is built on and matches windows with the same thread. Build it where the
// question is asked; one kept for another thread would match the wrong windows.
struct RenderedByCaller {
    ksc::Thread self;
    bool operator()(Window3D* w) const { return w->get_thread().is_equal(self); }
};

// Of the windows one thread renders in turn, the one whose context it bound last (its frame runs).
Window3D* rendered_by_caller_now(Core3DData* d) {
    const RenderedByCaller by_caller;
    Window3D* first = nullptr;
    const ksc::RenderWindow* bound = ksc::bound_render_window();
    // If the caller renders A and B and has B's context bound, the answer is B. With neither bound
    // it is A, the one in the lower slot. A thread that renders no window gets null.
    for (unsigned i = 0; i < d->count; ++i) {
        Window3D* w = d->windows[i];
        if (!w || !by_caller(w)) continue;
        if (bound && w->get_render_window() == bound) return w;
        if (!first) first = w;
    }
    return first;
}

} // namespace

Window3D* Core3D::_find_win3d_locked(int id) {
    Core3DData* d = _data;
    // The only window stands for id 0 while it is the main window; once the main window is gone
    // no other window takes its place.
    if (id == 0)
        return d->count == 1 ? (d->windows[0] == d->main_window ? d->windows[0] : nullptr)
                             : rendered_by_caller_now(d);
    // Other ids are compared with the windows' own ids, so it makes no difference which window is
    // the main one.
    return first_window_locked(d, [id](Window3D* w) { return w->getid() == id; });
}

// Answers from the thread's cache when nothing has changed, which avoids the array lock on the
// common path. Otherwise it searches under the lock and remembers what it may. The pointer comes
// without a hold on the window, so it is no protection against another thread ending it;
// on_window3d is.
Window3D* Core3D::get_win3d(int id) {
    LastWindowLookup& last = t_last_window;
    const unsigned generation = g_windows_generation.load(std::memory_order_acquire);
    if (last.window && last.core == this && last.id == id && last.generation == generation)
        return last.window;
    _data->windows_lock.acquire();
    Window3D* w = _find_win3d_locked(id);
    // Id 0 among several windows depends on the windows' threads: always looked up.
    const bool kept = w && (id != 0 || _data->count == 1);
    // Read again while the lock is held, so that the number stored belongs to the array just
    // searched. The value from the top may already be older.
    const unsigned now = g_windows_generation.load(std::memory_order_acquire);
    _data->windows_lock.release();
    if (kept) last = LastWindowLookup{this, now, id, w};
    return w;
}

Window3D* Core3D::get_window3d(int id) {
    return get_win3d(id);
}

// Runs `op` on a window that cannot end during the call and gives its result, or 0 when there is
// no window or no `op`. The caller's own window needs no lock; for another thread's window the
// life lock is held throughout, so a long `op` delays windows being created and ended.
int Core3D::on_window3d(int id, int (*op)(Window3D* window, void* context), void* context) {
    if (!op) return 0;
    // Looked at under the array's lock: a window found there is not deleted yet.
    _data->windows_lock.acquire();
    Window3D* window = _find_win3d_locked(id);
    // Compared while the array lock is still held, because afterwards another thread could delete
    // the window before its thread is read.
    const bool own = window && window->get_thread().is_equal(ksc::Thread());
    _data->windows_lock.release();
    if (!window) return 0;
    // A window ends on its own thread: while that thread is here, the window lives.
    if (own) return op(window, context);
    // Another thread's window is cleaned up while it is still registered, under this lock: it is
    // looked up again once the lock is held, and found no more once it has ended.
    std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
    // The first pointer is not used again: between the two locks the window may have ended.
    window = get_win3d(id);
    return window ? op(window, context) : 0;
}

Window3D* Core3D::get_win3d_from_handle(void*, void* window) {
    // Matches on the native window alone; the display argument is not looked at.
    return first_window(_data, [window](Window3D* w) { return w->get_native_window() == window; });
}

Window3D* Core3D::get_window3d_from_handle(void* display, void* window) {
    return get_win3d_from_handle(display, window);
}

Window3D* Core3D::get_win3d_from_cur_thread() {
    // Takes the first registered window of the calling thread. With several windows on one thread,
    // get_win3d(0) is more exact, since it prefers the one whose context is bound.
    return first_window(_data, RenderedByCaller());
}

Window3D* Core3D::get_window3d_in_current_thread() {
    return get_win3d_from_cur_thread();
}

// The pointer is compared, not followed, so it may be asked about a window that is already
// deleted. The id is read from the array's entry, under the lock, and 0 means not registered.
int Core3D::get_registered_win3d_id(const Window3D* window) {
    if (!window) return 0;
    _data->windows_lock.acquire();
    const Window3D* found = first_window_locked(_data, [window](const Window3D* w) { return w == window; });
    const int id = found ? found->getid() : 0;
    _data->windows_lock.release();
    return id;
}

Window3D* Core3D::get_first_win3d(bool worker) {
    return first_window(_data, [worker](Window3D* w) { return w->is_worker() == worker; });
}

Window3D* Core3D::get_first_window3d(bool worker) {
    return get_first_win3d(worker);
}

Window3D* Core3D::get_main_window3d() {
    return _data->main_window;
}

// Releases what a window holds but neither removes nor deletes it. kill_window3d does that
// afterwards, so the window can still be looked up while its scripts run here.
int Core3D::cleanup_window3d(Window3D* window) {
    if (!window) return 0;
    // The GPU may still be working with resources released below, so it has to finish first.
    if (ksc::Renderer* renderer = window->get_renderer()) renderer->wait_for_gpu(window->get_renderer_gpu());
    // The TERMINATE scripts run before anything is taken away, because they still need the window,
    // its script hosts and its nodes.
    run_scripts_terminate(window);
    window->cleanup_scripts();
    cleanup_window3d_scripting_plugins(window);
    if (ksc::Plugin* scanner = get_plugin_as()) plugin_notice_window_cleanup(scanner, window->get_renderer());
    _hand_over_window_nodes(window);
    // Nodes killed with this window's renderer go while it lives.
    retire_flush_renderer(window->get_renderer());
    // Comes last, since the steps above still use the window's renderer and its view of the scene.
    window->cleanup();
    return 1;
}

// Every window's view holds every node of the scene, and other threads may be drawing with them
// right now: while another window lives, nothing of this window's is released here.
void Core3D::_hand_over_window_nodes(Window3D* window) {
    SceneData* view = window->get_scene_data();
    // Without a view there is nothing to hand over, and without another window there is no one to
    // take it: the last window's resources are then released in the normal way.
    if (!view || !first_window(_data, [window](Window3D* w) { return w != window; })) return;
    // Both the core's scene and the window's own view are told, as each keeps its own record of
    // the nodes.
    if (SceneData* scene = _get_scene_data(nullptr)) scene->hand_over_nodes(window->getid());
    view->hand_over_nodes(window->getid());
    // Set before the window's clean-up, so that this view does not release resources the other
    // windows go on drawing with.
    view->set_keep_managed_resources(true);
}

int Core3D::cleanup_window3d(int id) {
    Window3D* window = get_win3d(id);
    return window ? cleanup_window3d(window) : 0;
}

// Ends a window for good; the pointer is invalid afterwards. It answers 0 only for null.
int Core3D::kill_window3d(Window3D* window) {
    if (!window) return 0;
    // Done before the life lock is taken. A script thread may be waiting for that lock, in
    // on_window3d or create_worker_window3d, and stopping it while holding the lock could leave
    // both waiting.
    stop_window_script_threads(window);
    {
        std::lock_guard<std::recursive_mutex> hold(_data->window_life_lock);
        cleanup_window3d(window);
        remove_win3d(window);
        Window3D* ending = window;
        // Clears the main window only if it is this one. When the exchange fails it writes the
        // current main window into `ending`, which is why `ending` is set again before the server
        // window is tested.
        _data->main_window.compare_exchange_strong(ending, nullptr);
        // remove_win3d raised the generation already, but the main window changed after that.
        // Without a second raise, a lookup made in between could stay remembered.
        windows_changed();
        ending = window;
        _data->server_window.compare_exchange_strong(ending, nullptr);
        _forget_ending_window(window);
        // A render thread whose last window this was ends: the script locks it holds go free.
        const ksc::Thread self;
        // Asked after the removal, so the search finds only the caller's other windows. If one is
        // left, the thread goes on rendering and keeps its locks.
        if (window->get_thread().is_equal(self) && !get_win3d_from_cur_thread())
            _release_script_locks_of_caller();
        delete window;
    }
    return 1;
}

int Core3D::kill_window3d(int id) {
    Window3D* window = get_win3d(id);
    return window ? kill_window3d(window) : 0;
}

int Core3D::kill_all_window3d() {
    // One window at a time, so clean-up runs without the lock and may still look windows up.
    while (Window3D* window = get_win3d_by_index(0))
        kill_window3d(window);
    _data->main_window = nullptr;
    _data->server_window = nullptr;
    windows_changed();
    return 1;
}

// Asks a window's own thread to let go of its context and waits for the answer. After a success
// the request stays set until a call with `drop` false withdraws it.
int Core3D::drop_win3d_ctx(Window3D* window, bool drop) {
    if (!window) return 0;
    if (!drop) {
        window->set_drop_ctx_ack(false);
        window->set_drop_ctx_request(false);
        return 1;
    }
    // The old acknowledgement is cleared before the request is set; otherwise one left from an
    // earlier round would end the wait at once.
    window->set_drop_ctx_ack(false);
    window->set_drop_ctx_request(true);
    const unsigned step_ms = 20;
    // Looks every 20 ms. If the limit were 100, it would sleep five times, with `waited` at 0, 20,
    // 40, 60 and 80, and give up on reaching 100. An acknowledgement that is already there ends
    // the loop without a sleep.
    for (unsigned waited = 0; !window->get_drop_ctx_ack(); waited += step_ms) {
        if (waited >= DROP_CTX_TIMEOUT_MS) {
            // A window whose frames do not run would keep the caller waiting for ever.
            window->set_drop_ctx_request(false);
            Utils::tracef_error("*** Core3D - window %d did not release its GL context within %u ms.",
                                window->getid(), DROP_CTX_TIMEOUT_MS);
            return 0;
        }
        ksc::ThreadSleep(step_ms);
    }
    return 1;
}

int Core3D::window3d_apply_ctx(int id, bool make_current) {
    Window3D* window = get_win3d(id);
    return window ? window->apply_ctx(make_current) : 0;
}

int Core3D::window3d_display_framebuffer(int id) {
    Window3D* window = get_win3d(id);
    return window ? window->display_framebuffer() : 0;
}

// An id of -1 clears the server window. Any other id goes through get_win3d, and one that finds no
// window gives 0 and leaves the present server window in place.
int Core3D::set_server_window3d(int id) {
    if (id == -1) {
        _data->server_window = nullptr;
        return 1;
    }
    Window3D* window = get_win3d(id);
    if (!window) return 0;
    _data->server_window = window;
    return 1;
}

Window3D* Core3D::get_server_window3d() {
    return _data->server_window;
}

int Core3D::cleanup_server_scene_graph() {
    if (!_data->scene) return 0;
    Window3D* server = _data->server_window;
    // Without a server window the scene is still cleaned up, with a null renderer.
    _data->scene->cleanup(server ? server->get_renderer() : nullptr);
    return 1;
}

// ---- Current scene ----

int Core3D::create_scene3d() {
    delete _data->scene;
    _data->scene = new Scene3D;
    return 1;
}

int Core3D::kill_scene3d() {
    if (!_data->scene) return 0;
    delete _data->scene;
    _data->scene = nullptr;
    return 1;
}

Scene3D* Core3D::get_scene3d() {
    return _data->scene;
}

int Core3D::init_scene3d(Window3D* window) {
    if (!_data->scene || !window) return 0;
    return _data->scene->init(window->get_renderer());
}

int Core3D::cleanup_scene3d(Window3D* window) {
    if (!_data->scene) return 0;
    // Without a window there is no renderer to clean up for, and that counts as done, not as a
    // failure.
    if (!window) return 1;
    return _data->scene->cleanup(window->get_renderer());
}

// ---- Script hosts ----

void Core3D::set_lua_module(KmodScript* host) {
    // Stores the pointer and nothing more: the host replaced is not deleted here. The other three
    // host setters work the same way.
    _data->lua = host;
}
void Core3D::set_wren_module(KmodScript* host) {
    _data->wren = host;
}
void Core3D::set_python27_module(KmodScript* host) {
    _data->python27 = host;
}
void Core3D::set_python37_module(KmodScript* host) {
    _data->python37 = host;
}
KmodScript* Core3D::get_lua_module() const {
    return _data->lua;
}
KmodScript* Core3D::get_wren_module() const {
    return _data->wren;
}
KmodScript* Core3D::get_python27_module() const {
    return _data->python27;
}
KmodScript* Core3D::get_python37_module() const {
    return _data->python37;
}

// ---- Memory buffers ----

ksl_Memory_Buffer* Core3D::memory_buffer_new() {
    // The entry is in the list from the start, so stop frees it even if the caller never deletes
    // it.
    ksl_Memory_Buffer* buffer = new ksl_Memory_Buffer;
    _data->memory_buffers_lock.acquire();
    _data->memory_buffers.push_back(buffer);
    _data->memory_buffers_lock.release();
    return buffer;
}

// Finds the entry by its data pointer and takes it out under the lock, then frees it after the
// lock is released. Once it is out of the list, no second call can free it again; data that is not
// listed is left alone.
void Core3D::memory_buffer_del(unsigned char* data) {
    Core3DData* d = _data;
    ksl_Memory_Buffer* found = nullptr;
    d->memory_buffers_lock.acquire();
    for (auto it = d->memory_buffers.begin(); it != d->memory_buffers.end(); ++it) {
        if ((*it)->data == data) {
            found = *it;
            d->memory_buffers.erase(it);
            break;
        }
    }
    d->memory_buffers_lock.release();
    memory_buffer_kill(found);
}

// The core takes over data it did not allocate. `kind` must match how the memory was obtained,
// because memory_buffer_kill picks the way to free it by that number. Null data is refused and
// nothing is listed.
bool Core3D::memory_buffer_add(unsigned char* data, unsigned size, int kind) {
    if (!data) return false;
    ksl_Memory_Buffer* buffer = new ksl_Memory_Buffer;
    buffer->data = data;
    buffer->size = size;
    buffer->kind = kind;
    _data->memory_buffers_lock.acquire();
    _data->memory_buffers.push_back(buffer);
    _data->memory_buffers_lock.release();
    return true;
}

// Tells whether an address lies in a listed buffer and how many bytes follow it there. For a
// buffer at 1000 of size 16, address 1010 leaves 6, 1016 still counts as inside with 0 left, and
// 1017 is outside. `room` may be null, and is written only on success.
bool Core3D::memory_buffer_room(const void* address, unsigned long long* room) {
    if (!address) return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    _data->memory_buffers_lock.acquire();
    for (const ksl_Memory_Buffer* buffer : _data->memory_buffers) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(buffer->data);
        // The test for an address below the start comes before the subtraction, which would
        // otherwise wrap round to a huge offset.
        if (!buffer->data || at < start || at - start > buffer->size) continue;
        if (room) *room = buffer->size - (at - start);
        inside = true;
        break;
    }
    _data->memory_buffers_lock.release();
    return inside;
}

void Core3D::memory_buffer_kill(ksl_Memory_Buffer* buffer) {
    if (!buffer) return;
    if (buffer->data) {
        // Memory has to go back the way it came: 1 is new[], 2 file contents, 3 zip contents, 4
        // malloc. Under another kind the data is left to its owner and just the entry is deleted.
        switch (buffer->kind) {
        case 1:
            delete[] buffer->data;
            break;
        case 4:
            free(buffer->data);
            break;
        case 2:
            ksc::utils::file_content_free(buffer->data);
            break;
        case 3:
            ksc::utils::zip_free(buffer->data);
            break;
        default:
            break; // not ours to free
        }
        buffer->data = nullptr;
    }
    delete buffer;
}

// ---- Locks made by scripts ----

int Core3D::thread_lock_create(unsigned* index) {
    Core3DData* d = _data;
    d->script_locks_lock.acquire();
    d->script_locks.push_back(std::make_shared<Core3D_ScriptLock>());
    // The index is the script's handle: the first lock gets 0, the third gets 2. New locks go to
    // the end, so the indexes given out before keep their meaning.
    if (index) *index = static_cast<unsigned>(d->script_locks.size() - 1);
    d->script_locks_lock.release();
    return 1;
}

// The shared pointer keeps the lock alive for the caller even if thread_lock_kill_all empties the
// list meanwhile. An unknown index gives null.
std::shared_ptr<Core3D_ScriptLock> Core3D::_script_lock(unsigned index) {
    Core3DData* d = _data;
    d->script_locks_lock.acquire();
    std::shared_ptr<Core3D_ScriptLock> lock =
        index < d->script_locks.size() ? d->script_locks[index] : nullptr;
    d->script_locks_lock.release();
    return lock;
}

// Waits until the lock is free and makes the calling thread its holder. It answers 0 when the lock
// does not exist, is already held by this thread or was killed, or when this thread is asked to
// stop; a script must not go on as the holder after a 0.
int Core3D::thread_lock_acquire(unsigned index) {
    const std::shared_ptr<Core3D_ScriptLock> lock = _script_lock(index);
    if (!lock) return 0;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(lock->mutex);
    // The locks are not recursive: waiting for one's own lock would never end.
    if (lock->holder == self) return 0;
    // A script thread whose window ends gives up: its window's end is joining it.
    lock->freed.wait(hold, [&] {
        return lock->killed || lock->holder == std::thread::id() || script_thread_stop_requested();
    });
    // The wait can end for three reasons, and only a free lock is a success. The stop request is
    // looked at again so that a thread about to end does not take the lock on its way out.
    if (lock->killed || script_thread_stop_requested()) return 0;
    lock->holder = self;
    return 1;
}

// The mutex is let go before the waiters are woken, so they do not wake just to wait for it again.
// A thread that is not the holder gets 0 and changes nothing.
int Core3D::thread_lock_release(unsigned index) {
    const std::shared_ptr<Core3D_ScriptLock> lock = _script_lock(index);
    if (!lock) return 0;
    {
        std::lock_guard<std::mutex> hold(lock->mutex);
        // Only the holder releases.
        if (lock->holder != std::this_thread::get_id()) return 0;
        lock->holder = std::thread::id();
    }
    // Every waiter: one woken only to give up must not leave the others asleep.
    lock->freed.notify_all();
    return 1;
}

namespace {

// Works on a copy so that the list lock is not held while each lock's own mutex is taken. Scripts
// can create and look up locks in the meantime, and the shared pointers keep the copied ones
// alive.
std::vector<std::shared_ptr<Core3D_ScriptLock>> script_locks_copy(Core3DData* d) {
    d->script_locks_lock.acquire();
    std::vector<std::shared_ptr<Core3D_ScriptLock>> locks = d->script_locks;
    d->script_locks_lock.release();
    return locks;
}

} // namespace

void Core3D::_wake_script_lock_waiters() {
    // Taken under each lock's mutex, so a waiter is either before its look at the stop request or
    // asleep and woken.
    for (const std::shared_ptr<Core3D_ScriptLock>& lock : script_locks_copy(_data)) {
        { std::lock_guard<std::mutex> hold(lock->mutex); }
        lock->freed.notify_all();
    }
}

// Frees the locks held by the calling thread and skips the others. It goes by the thread's own id,
// so it has to run on the thread that is ending, as kill_window3d makes sure before calling it.
void Core3D::_release_script_locks_of_caller() {
    const std::thread::id self = std::this_thread::get_id();
    for (const std::shared_ptr<Core3D_ScriptLock>& lock : script_locks_copy(_data)) {
        {
            std::lock_guard<std::mutex> hold(lock->mutex);
            if (lock->holder != self) continue;
            lock->holder = std::thread::id();
        }
        lock->freed.notify_all();
    }
}

unsigned Core3D::thread_lock_get_num() {
    _data->script_locks_lock.acquire();
    unsigned n = static_cast<unsigned>(_data->script_locks.size());
    _data->script_locks_lock.release();
    return n;
}

int Core3D::thread_lock_kill_all() {
    Core3DData* d = _data;
    d->script_locks_lock.acquire();
    std::vector<std::shared_ptr<Core3D_ScriptLock>> locks;
    // Emptying the list first means no thread can find these locks by index any more. A holder
    // that releases later gets 0, and new locks count from 0 again.
    locks.swap(d->script_locks);
    d->script_locks_lock.release();
    // Released whoever holds them; a thread still waiting for one gives up.
    for (const std::shared_ptr<Core3D_ScriptLock>& lock : locks) {
        {
            std::lock_guard<std::mutex> hold(lock->mutex);
            lock->holder = std::thread::id();
            lock->killed = true;
        }
        lock->freed.notify_all();
    }
    return 1;
}

} // namespace ksl
