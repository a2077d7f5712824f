/*
 * Puts one lazily created object in front of Core3D and the shared values in G. Settings are kept
 * in KernelData, in a member or in G, and start_core3d hands some of them to Core3D. The script
 * array calls take the matching lock in G and then work on its arrays. The core3d_ calls look up a
 * window or the current scene where they need one and forward to Core3D, returning 0, false or
 * null when there is none. cleanup() frees the arrays, then stops and deletes Core3D, and the
 * destructor runs it too.
 */
#include "ksl_kernel.h"

#include "ksl_core3d.h"
#include "ksl_globals.h"
#include "ksl_scene3d.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_buffer_data.h"
#include "kernel/ksc_kernel.h"
#include "gpu/ksc_renderer.h"

#include <cstring>
#include <mutex>
#include <string>

namespace ksl {

// These settings outlive a Core3D: cleanup() deletes Core3D but not this, so a later start uses
// the same names again.
struct Kernel::KernelData {
    std::string module_prefix = "kz_";
    std::string xml_root_name = "norrand";
    std::string app_name = "Norrand";
    std::string platform_name;
    int forced_vbo_usage = 0;
    int forced_ibo_usage = 0;
};

// Changed under g_kernel_create_lock but read without it in get(), hence atomic.
std::atomic<Kernel*> Kernel::m_ptr_instance{nullptr};

namespace {
// Guards creation and deletion, not use: a pointer obtained from get() dangles once kill() has
// run. The mutex is not recursive, so Kernel's constructor and destructor must not reach get() or
// kill().
std::mutex g_kernel_create_lock;
}

Kernel* Kernel::get() {
    // Fast path without the lock. The acquire pairs with the release store below, so a thread that
    // sees the pointer also sees the finished object.
    Kernel* kernel = m_ptr_instance.load(std::memory_order_acquire);
    if (kernel) return kernel;
    std::lock_guard<std::mutex> guard(g_kernel_create_lock);
    // Checked again, because another thread may have created the Kernel while this one waited.
    // Relaxed is enough, as the mutex already orders the two threads.
    kernel = m_ptr_instance.load(std::memory_order_relaxed);
    if (!kernel) {
        kernel = new Kernel;
        m_ptr_instance.store(kernel, std::memory_order_release);
    }
    return kernel;
}

KernelServices* KernelServices::get() {
    return Kernel::get();
}

void Kernel::kill() {
    std::lock_guard<std::mutex> guard(g_kernel_create_lock);
    // The pointer is cleared before the delete, so a get() that starts meanwhile misses the fast
    // path, waits for the lock and then makes a new Kernel. With no instance this deletes null,
    // which does nothing.
    delete m_ptr_instance.exchange(nullptr);
}

Kernel::Kernel() : _data(new KernelData) {}

Kernel::~Kernel() {
    cleanup();
    delete _data;
}

int Kernel::init() {
    const char* dir = ksc::Kernel::get()->app_directory_get();
    // Building a std::string from null is undefined, so a missing directory becomes an empty text.
    // This replaces whatever set_app_directory stored before init().
    G.app_directory = dir ? dir : "";
    if (!_core3d) _core3d = new Core3D;
    return 1;
}

int Kernel::start_core3d() {
    // A second start succeeds without doing anything, so settings changed since the first reach
    // Core3D only after stop_core3d and another start.
    if (_started) return 1;
    // Lets a start work without init(), and again after cleanup() has deleted Core3D.
    if (!_core3d) _core3d = new Core3D;
    // The prefix is the one setting given before start(); those below follow it, so start() cannot
    // rely on their new values.
    _core3d->set_scripting_lib_prefix(_data->module_prefix.c_str());
    _core3d->start();
    _core3d->set_app_name(_data->app_name.c_str());
    _core3d->set_xml_scene_root_name(_data->xml_root_name.c_str());
    _core3d->set_lua_scripts_share_state(_lua_share_state);
    _started = true;
    return 1;
}

int Kernel::stop_core3d() {
    // Not being started counts as success, which lets cleanup() call this in any state.
    if (!_started) return 1;
    if (!_core3d) return 0;
    _core3d->stop();
    _started = false;
    return 1;
}

int Kernel::cleanup() {
    // The locks are taken one at a time, so no lock order arises between the arrays. A set or get
    // that comes later finds a null array and returns 0.
    G.int_array_lock.acquire();
    G.kill_script_array_int();
    G.int_array_lock.release();
    G.float_array_lock.acquire();
    G.kill_script_array_float();
    G.float_array_lock.release();
    G.char_array_lock.acquire();
    G.kill_script_array_char();
    G.char_array_lock.release();
    // Must come before the delete, because it calls into Core3D. It also clears _started; if that
    // stayed true, a later start_core3d would return 1 with no Core3D behind it.
    stop_core3d();
    delete _core3d;
    // Null is what the core3d_ calls test for, and it lets cleanup() run twice, as happens when
    // kill() follows an explicit cleanup().
    _core3d = nullptr;
    _reset_plugins_pointers();
    return 1;
}

Core3D* Kernel::get_core3d() {
    return _core3d;
}

// ---- Identity ----

void Kernel::set_kmod_scripting_module_lib_prefix(const char* prefix) {
    // Null keeps the current text, as in the other void text setters of this section. A new
    // prefix, XML root name or application name waits in _data until start_core3d next starts
    // Core3D.
    if (prefix) _data->module_prefix = prefix;
}
// Points into the stored text, so the next call of the matching setter can invalidate or overwrite
// it; the other text getters of this section behave alike. Copy the text to keep it.
const char* Kernel::get_scripting_library_prefix() const {
    return _data->module_prefix.c_str();
}
void Kernel::set_xml_root_node_name(const char* name) {
    if (name) _data->xml_root_name = name;
}
const char* Kernel::get_xml_root_node_name() const {
    return _data->xml_root_name.c_str();
}
void Kernel::set_app_name(const char* name) {
    if (name) _data->app_name = name;
}
const char* Kernel::get_app_name() const {
    return _data->app_name.c_str();
}
void Kernel::set_platform_name(const char* name) {
    if (name) _data->platform_name = name;
}
const char* Kernel::get_platform_name() const {
    return _data->platform_name.c_str();
}

void Kernel::set_app_version(int major, int minor, int patch, int build) {
    G.set_ksl_version(major, minor, patch, build);
}

// Each of the four pointers may be null when the caller does not want that part.
void Kernel::get_app_version(int* major, int* minor, int* patch, int* build) const {
    if (major) *major = G.get_ksl_version(0);
    if (minor) *minor = G.get_ksl_version(1);
    if (patch) *patch = G.get_ksl_version(2);
    if (build) *build = G.get_ksl_version(3);
}

void Kernel::set_app_buld_date(const char* date) {
    G.set_ksl_build_date(date);
}
const char* Kernel::get_app_buld_date() const {
    return G.get_ksl_build_date();
}
void Kernel::set_command_line(const char* text) {
    if (text) G.command_line = text;
}
const char* Kernel::get_command_line() const {
    return G.command_line.c_str();
}

// Null is reported with 0 here, not silently ignored. The order against init() matters, since
// init() overwrites the directory.
int Kernel::set_app_directory(const char* dir) {
    if (!dir) return 0;
    G.app_directory = dir;
    return 1;
}

const char* Kernel::get_app_directory() const {
    return G.app_directory.c_str();
}

int Kernel::set_scripting_libs_directory(const char* dir) {
    if (!dir) return 0;
    G.scripting_libs_directory = dir;
    return 1;
}

const char* Kernel::get_scripting_libs_directory() const {
    return G.scripting_libs_directory.c_str();
}
void Kernel::set_hw_platform(const char* name) {
    if (name) G.hw_platform = name;
}
const char* Kernel::get_hw_platform() const {
    return G.hw_platform.c_str();
}
bool Kernel::is_kestrun() const {
    return G.main_player;
}
void Kernel::set_lua_scripts_share_state(bool state) {
    _lua_share_state = state;
}

// ---- Buffer usage ----

int Kernel::force_buffer_object_usage(int vbo_usage, int ibo_usage) {
    // Only stored here: the numbers are neither checked nor converted, and are cast to
    // ksc::BUFFER_OBJECT_USAGE when with_forced_usages passes them to a renderer.
    _data->forced_vbo_usage = vbo_usage;
    _data->forced_ibo_usage = ibo_usage;
    return 1;
}

int Kernel::get_forced_vbo_usage() const {
    return _data->forced_vbo_usage;
}
int Kernel::get_forced_ibo_usage() const {
    return _data->forced_ibo_usage;
}

// Lets the listed numbers through unchanged and turns the rest into 0: 5 gives 5, while 3, 6 and 9
// give 0.
int Kernel::convert_buffer_object_usage(unsigned usage) {
    switch (usage) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
        return static_cast<int>(usage);
    default:
        return 0;
    }
}

// ---- Global script arrays: each operation holds the array's lock throughout ----

namespace {

// The array and its count are read under the lock: another thread may be replacing them.
template <typename T>
int set_element(ksc::ThreadLock& lock, T*& array, unsigned& count, unsigned index, T value) {
    // The array and count are reference parameters so that they are read after this line. Passed
    // by value, they would be read at the call, before the lock, and could describe an array that
    // has since been freed.
    lock.acquire();
    // With a count of 10, indexes 0 to 9 pass and 10 fails, so the extra terminator element cannot
    // be overwritten.
    const bool ok = array && index < count;
    if (ok) array[index] = value;
    lock.release();
    return ok ? 1 : 0;
}

template <typename T>
int get_element(ksc::ThreadLock& lock, T*& array, unsigned& count, unsigned index, T* value) {
    lock.acquire();
    const bool ok = array && index < count;
    // A null value pointer still gives 1 for a valid index, so a caller can test the range alone.
    if (ok && value) *value = array[index];
    lock.release();
    return ok ? 1 : 0;
}

} // namespace

// Allocating again discards the old contents, and the new elements start at 0. A count of 0 leaves
// the current array in place, and the result is 1 either way.
int Kernel::global_array_int_alloc(unsigned count) {
    G.int_array_lock.acquire();
    G.alloc_script_array_int(count);
    G.int_array_lock.release();
    return 1;
}

int Kernel::global_array_int_set(unsigned index, int value) {
    return set_element(G.int_array_lock, G.int_array, G.int_count, index, value);
}

int Kernel::global_array_int_get(unsigned index, int* value) {
    return get_element(G.int_array_lock, G.int_array, G.int_count, index, value);
}

int Kernel::global_array_float_alloc(unsigned count) {
    G.float_array_lock.acquire();
    G.alloc_script_array_float(count);
    G.float_array_lock.release();
    return 1;
}

int Kernel::global_array_float_set(unsigned index, float value) {
    return set_element(G.float_array_lock, G.float_array, G.float_count, index, value);
}

int Kernel::global_array_float_get(unsigned index, float* value) {
    return get_element(G.float_array_lock, G.float_array, G.float_count, index, value);
}

// The length counts the terminator: with a length of 8 an entry holds at most 7 characters,
// although G reserves 9 bytes for it. A zero count or length changes nothing and still returns 1.
int Kernel::global_array_char_alloc(unsigned count, unsigned length) {
    G.char_array_lock.acquire();
    G.alloc_script_array_char(count, length);
    G.char_array_lock.release();
    return 1;
}

int Kernel::global_array_char_set(unsigned index, const char* text) {
    if (!text) return 0;
    G.char_array_lock.acquire();
    const bool ok = G.char_array && index < G.char_count;
    if (ok) {
        char* entry = G.char_array[index];
        // Zeroing first supplies the terminator, which strncpy does not write when the text is too
        // long. With a length of 8, "abcdefghij" is stored as "abcdefg" and byte 7 stays 0.
        memset(entry, 0, G.char_length);
        strncpy(entry, text, G.char_length - 1);
    }
    G.char_array_lock.release();
    return ok ? 1 : 0;
}

int Kernel::global_array_char_get(unsigned index, char* dest) {
    // The caller's dest needs room for char_length bytes. The lock is held through the copy, so
    // the entry cannot be freed or rewritten halfway by another call that takes it.
    G.char_array_lock.acquire();
    const bool ok = G.char_array && index < G.char_count;
    if (ok && dest) {
        // The entry length is all the caller was told to provide, so the copy ends inside it.
        const unsigned max = G.char_length - 1;
        const char* entry = G.char_array[index];
        // For a length of 8, n is at most 7, so the terminator lands at dest[7] at the latest.
        const size_t n = strnlen(entry, max);
        memcpy(dest, entry, n);
        dest[n] = 0;
    }
    G.char_array_lock.release();
    return ok ? 1 : 0;
}

// ---- Forwarding ----

namespace {

// Windows made after the host forced the usages get them; older ones keep theirs.
Window3D* with_forced_usages(Window3D* window, int vbo_usage, int ibo_usage) {
    // A null window comes back as null, so a create call that may fail can be wrapped directly. A
    // window without a renderer is returned without the usages.
    if (window && window->get_renderer())
        window->get_renderer()->force_buffer_object_usage(static_cast<ksc::BUFFER_OBJECT_USAGE>(vbo_usage),
                                                          static_cast<ksc::BUFFER_OBJECT_USAGE>(ibo_usage));
    return window;
}

} // namespace

Window3D* Kernel::core3d_create_window3d_v3(const char* renderer_name, const ksc::Thread& thread,
                                            void* display, void* window, bool worker, int width, int height,
                                            int color_bits, int depth_bits, const char* msaa,
                                            Window3D* shared, int gl_major, int gl_minor, bool core_profile,
                                            bool debug_profile, bool forward_compatible,
                                            bool software_renderer, bool vsync, unsigned gpu_index,
                                            create_window3d_params* params) {
    if (!_core3d) return nullptr;
    Window3D* made =
        _core3d->create_window3d_v3(renderer_name, thread, display, window, worker, width, height, color_bits,
                                    depth_bits, msaa, shared, gl_major, gl_minor, core_profile, debug_profile,
                                    forward_compatible, software_renderer, vsync, gpu_index, params);
    return with_forced_usages(made, _data->forced_vbo_usage, _data->forced_ibo_usage);
}

Window3D* Kernel::core3d_create_window3d_osx(const ksc::Thread& thread, void* view) {
    return _core3d ? _core3d->create_window3d_osx(thread, view) : nullptr;
}

Window3D* Kernel::core3d_create_worker_window3d(int window_id, const ksc::Thread& thread) {
    if (!_core3d) return nullptr;
    // Core3D wants the parent as a pointer, so the id is resolved first, and an id with no window
    // ends here before anything is created.
    Window3D* parent = _core3d->get_window3d(window_id);
    if (!parent) return nullptr;
    return with_forced_usages(_core3d->create_worker_window3d(parent, thread), _data->forced_vbo_usage,
                              _data->forced_ibo_usage);
}

int Kernel::core3d_apply_window3d_ctx(int window_id, bool make_current) {
    return _core3d ? _core3d->window3d_apply_ctx(window_id, make_current) : 0;
}

int Kernel::core3d_display_window3d_framebuffer(int window_id) {
    return _core3d ? _core3d->window3d_display_framebuffer(window_id) : 0;
}

// Only resolves the id; the pointer overload handles the case of no window, which gives false.
bool Kernel::core3d_render_frame(int window_id, float dt) {
    return _core3d ? core3d_render_frame(_core3d->get_window3d(window_id), dt) : false;
}

bool Kernel::core3d_render_frame(Window3D* window, float dt) {
    return _core3d && window ? _core3d->render_frame(window, dt) != 0 : false;
}

int Kernel::core3d_import_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                                            const unsigned char* key2, unsigned key2_len) {
    // Core3D's current scene is the target, so one must exist before the call; otherwise the
    // result is 0 and the path is not used. The same test guards the buffer, export and XML calls
    // below.
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->import_scene_file(path, _core3d->get_scene3d(), key1, key1_len, key2, key2_len);
}

int Kernel::core3d_import_binary_scene_buffer(unsigned char* bytes, unsigned size, const unsigned char* key1,
                                              unsigned key1_len, const unsigned char* key2,
                                              unsigned key2_len) {
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->import_scene_buffer(bytes, size, _core3d->get_scene3d(), key1, key1_len, key2, key2_len);
}

int Kernel::core3d_export_binary_scene_file(const char* path, const unsigned char* key1, unsigned key1_len,
                                            const unsigned char* key2, unsigned key2_len) {
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->export_scene_file(path, _core3d->get_scene3d(), key1, key1_len, key2, key2_len);
}

int Kernel::core3d_load_xml_scene_graph(const char* path, int width, int height) {
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->load_xml_scene_graph(path, _core3d->get_scene3d(), width, height);
}

int Kernel::core3d_load_error_xml_scene_graph() {
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->load_default_error_xml_scene_graph(_core3d->get_scene3d());
}

int Kernel::core3d_load_xml_scene_graph_from_memory(const char* text, unsigned length, int width,
                                                    int height) {
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->load_xml_scene_graph_from_memory_v2(text, length, _core3d->get_scene3d(), width, height);
}

bool Kernel::core3d_kill_window3d(Window3D* window) {
    if (!_core3d || !window) return false;
    // Core3D removes windows by id, so the pointer is read for its id and must still refer to a
    // live window.
    return _core3d->kill_window3d(window->getid()) != 0;
}

Window3D* Kernel::core3d_get_window3d(int id) {
    return _core3d ? _core3d->get_window3d(id) : nullptr;
}

Window3D* Kernel::core3d_get_window3d_from_handle(void* display, void* window) {
    return _core3d ? _core3d->get_window3d_from_handle(display, window) : nullptr;
}

int Kernel::core3d_get_scene3d_id() {
    // An id of 0 therefore stands for no scene or no Core3D.
    if (!_core3d || !_core3d->get_scene3d()) return 0;
    return _core3d->get_scene3d()->getid();
}

int Kernel::core3d_init_scene3d(int window_id) {
    return _core3d ? _core3d->init_scene3d(_core3d->get_window3d(window_id)) : 0;
}

int Kernel::core3d_cleanup_scene3d(int window_id) {
    // Adds just the lookup; the pointer overload makes the actual call.
    return _core3d ? core3d_cleanup_scene3d(_core3d->get_window3d(window_id)) : 0;
}

int Kernel::core3d_cleanup_scene3d(Window3D* window) {
    return _core3d ? _core3d->cleanup_scene3d(window) : 0;
}

ksc::RenderWindow* Kernel::core3d_get_render_window(int window_id) {
    // This lookup already gives null without a Core3D, so the single test of window covers both
    // cases, here and in the two getters below.
    Window3D* window = core3d_get_window3d(window_id);
    return window ? window->get_render_window() : nullptr;
}

ksc::Renderer* Kernel::core3d_get_renderer(int window_id) {
    Window3D* window = core3d_get_window3d(window_id);
    return window ? window->get_renderer() : nullptr;
}

ksc::RendererGpu* Kernel::core3d_get_renderer_gpu(int window_id) {
    Window3D* window = core3d_get_window3d(window_id);
    return window ? window->get_renderer_gpu() : nullptr;
}

} // namespace ksl
