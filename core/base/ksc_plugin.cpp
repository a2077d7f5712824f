/*
 * Holds a plug-in's description, state flags and reference count, and destroys it when the last
 * reference is released. A plug-in with a library handle is destroyed by a function looked up in
 * that library, which is closed afterwards; one without a handle is deleted directly. initialize,
 * terminate, start and stop only switch flags in this base class, and they do not check each
 * other's order. Traces are formatted here and passed to the log manager with the plug-in's name
 * in front.
 */
#include "base/ksc_plugin.h"

#include "base/ksc_global_id.h"
#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace ksc {

struct Plugin::PluginData {
    int id = GenId();
    char name[128] = {};
    std::string full_filename; // a path, kept whole
    char description[256] = {};
    char author[128] = {};
    char build_info[128] = {};
    int version_major = 0;
    int version_minor = 0;
    int version_patch = 0;
    PLUGIN_TYPE type = PLUGIN_TYPE_NONE;
    bool core_plugin = false;
    // Atomic because renderers are inserted and released from their own window threads.
    std::atomic<int> ref_count{0};
    Thread owner;
    void* dynlib_handle = nullptr;
};

namespace {

constexpr size_t kTraceBufferSize = 4096;

// Clears the whole field first so no stale tail survives a shorter text.
template <size_t N> void store_text(char (&field)[N], const char* text) {
    // Null leaves the old text in place. A text too long for the field is cut to N - 1 characters
    // plus the terminator, so a name keeps at most 127.
    if (!text) return;
    memset(field, 0, N);
    snprintf(field, N, "%s", text);
}

// Decrements but never below zero; returns the count after the decrement.
int decrement_floor_zero(std::atomic<int>& count) {
    int current = count.load();
    // A failed exchange reloads current, so the test against zero is repeated on the fresh value.
    // A count of 3 returns 2, and a count of 0 stays 0.
    while (current > 0 && !count.compare_exchange_weak(current, current - 1)) {
    }
    return current > 0 ? current - 1 : 0;
}

} // namespace

Plugin::Plugin() : _initialized(false), _started(false), _data(new PluginData()) {}

Plugin::~Plugin() {
    delete _data;
}

// A macro because va_start has to run in the variadic function itself, whose last named parameter
// must be called format. It declares locals, so it can appear once per scope. The finished text
// goes through %s, so percent signs in it are not interpreted a second time. A failed format logs
// an empty text.
#define KSC_PLUGIN_TRACE(log_call)                                                                           \
    char text[kTraceBufferSize];                                                                             \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    if (utils::c_vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';                            \
    va_end(args);                                                                                            \
    LogMgr::get()->log_call("[%s] %s", _data->name, text)

void Plugin::tracef(const char* format, ...) {
    KSC_PLUGIN_TRACE(tracef);
}

void Plugin::tracef_warning(const char* format, ...) {
    KSC_PLUGIN_TRACE(tracef_warning);
}

void Plugin::tracef_error(const char* format, ...) {
    KSC_PLUGIN_TRACE(tracef_error);
}

void Plugin::tracef_debug(const char* format, ...) {
    KSC_PLUGIN_TRACE(tracef_debug);
}

#undef KSC_PLUGIN_TRACE

// The description is traced on the first call only; repeated calls just return 1. terminate clears
// the flag, so the next initialize traces again.
int Plugin::initialize() {
    if (!_initialized) {
        // Virtual call on purpose: a plug-in that routes its own traces elsewhere gets this one too.
        tracef("%s", _data->description);
        _initialized = true;
    }
    return 1;
}

int Plugin::terminate() {
    _initialized = false;
    return 1;
}

int Plugin::start() {
    _started = true;
    return 1;
}

int Plugin::stop() {
    _started = false;
    return 1;
}

int Plugin::get_id() const {
    return _data->id;
}
int Plugin::getid() const {
    return _data->id;
}

const char* Plugin::get_name() const {
    return _data->name;
}
const char* Plugin::get_description() const {
    return _data->description;
}
const char* Plugin::get_author() const {
    return _data->author;
}
const char* Plugin::get_build_info() const {
    return _data->build_info;
}
const char* Plugin::get_full_filename() const {
    return _data->full_filename.c_str();
}

void Plugin::set_name(const char* name) {
    store_text(_data->name, name);
}
void Plugin::set_description(const char* description) {
    store_text(_data->description, description);
}
void Plugin::set_author(const char* author) {
    store_text(_data->author, author);
}
void Plugin::set_build_info(const char* info) {
    store_text(_data->build_info, info);
}
// Null is ignored, so the earlier path stays.
void Plugin::set_full_filename(const char* filename) {
    if (filename) _data->full_filename = filename;
}

int Plugin::get_version_major() const {
    return _data->version_major;
}
int Plugin::get_version_minor() const {
    return _data->version_minor;
}
int Plugin::get_version_patch() const {
    return _data->version_patch;
}

void Plugin::set_version(int major, int minor, int patch) {
    _data->version_major = major;
    _data->version_minor = minor;
    _data->version_patch = patch;
}

void Plugin::set_type(PLUGIN_TYPE type) {
    _data->type = type;
}
PLUGIN_TYPE Plugin::get_type() const {
    return _data->type;
}

void Plugin::set_core_plugin_state(bool state) {
    _data->core_plugin = state;
}
bool Plugin::get_core_plugin_state() const {
    return _data->core_plugin;
}

void Plugin::set_dynlib_handle(void* handle) {
    _data->dynlib_handle = handle;
}
void* Plugin::get_dynlib_handle() const {
    return _data->dynlib_handle;
}

bool Plugin::is_initialized() const {
    return _initialized;
}
bool Plugin::is_started() const {
    return _started;
}

int Plugin::get_ref() const {
    return _data->ref_count.load();
}
void Plugin::add_ref() {
    _data->ref_count.fetch_add(1);
}
// Gives up a reference without destroying the plug-in, even when the count reaches 0. Use release
// where the last holder must also dispose of it.
void Plugin::dec_ref() {
    decrement_floor_zero(_data->ref_count);
}

// Returns the references left, or 0 once the count is used up. A plug-in that was never referenced
// also takes the destruction path, because the count stops at 0. After a 0 the caller must not use
// the pointer.
int Plugin::release() {
    int left = decrement_floor_zero(_data->ref_count);
    if (left > 0) return left;

    // Copied to a local because destroying the object frees _data, while the handle is still
    // needed for dlclose.
    void* handle = _data->dynlib_handle;
    if (handle) {
        // The object was made by the library's allocator and its code lives there: only the library
        // may delete it, and only after that may the library be closed.
        dlerror();
        void* symbol = dlsym(handle, "ksc_plugin_destroy");
        // A call to dlerror returns and clears the pending error. The one made before the lookup
        // discards older errors, so this one reports on dlsym alone.
        if (!dlerror() && symbol) {
            KSC_PLUGIN_DESTROY_FUNC destroy = reinterpret_cast<KSC_PLUGIN_DESTROY_FUNC>(symbol);
            destroy(this);
        }
        dlclose(handle);
    } else {
        delete this;
    }
    return 0;
}

Thread* Plugin::get_thread_ptr() {
    return &_data->owner;
}
Thread* Plugin::get_thread() {
    return &_data->owner;
}
void Plugin::update_thread() {
    _data->owner.update();
}

bool Plugin::check_thread() const {
    Thread caller;
    return caller == _data->owner;
}

void* Plugin::create_instance() {
    return nullptr;
}

// Hands the instance to a function exported by the plug-in's library under a different name from
// the one release looks up. Returns 0 when there is no library, the function is not found or it
// reports failure, and 1 otherwise. The plug-in's own count and library stay as they are.
int Plugin::kill_instance(void* instance) {
    if (!_data->dynlib_handle) return 0;
    dlerror();
    void* symbol = dlsym(_data->dynlib_handle, "KSC_destroy_plugin");
    if (dlerror() || !symbol) return 0;
    KSC_DESTROY_INSTANCE_FUNC destroy = reinterpret_cast<KSC_DESTROY_INSTANCE_FUNC>(symbol);
    return destroy(instance) ? 1 : 0;
}

} // namespace ksc
