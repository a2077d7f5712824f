// Base of every plug-in: renderers, image codecs, 3D loaders, video, audio, compute, script hosts.
#pragma once

#include "base/ksc_thread.h"

namespace ksc {

// Kind of a plug-in and so the interface it implements. 6 to 8 are unused.
enum PLUGIN_TYPE : int {
    PLUGIN_TYPE_NONE = 0, // a new plug-in before its constructor sets a type
    PLUGIN_TYPE_RENDERER = 1,
    PLUGIN_TYPE_AUDIO = 2,
    PLUGIN_TYPE_IMAGE_CODEC = 3,
    PLUGIN_TYPE_VIDEO = 4,
    PLUGIN_TYPE_LOADER_3D = 5,
    PLUGIN_TYPE_SCRIPT_HOST = 9,
    PLUGIN_TYPE_GPU_COMPUTE = 10,
    PLUGIN_TYPE_PHYSICS = 11,
    PLUGIN_TYPE_GPU_MONITORING = 12,
    PLUGIN_TYPE_OTHER = 13,
};

// A plug-in lives either inside the core library (created with new) or in a shared object that
// PluginMgr opens; library_handle tells the two apart when the last reference goes.
// The order of the virtual operations is part of the plug-in binary interface: interfaces derived
// from Plugin add theirs after stop.
class Plugin {
public:
    Plugin();
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // "[name] text" through the log manager at info, warning, error and debug level; the text is
    // cut at 4095 characters.
    virtual void tracef(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void tracef_debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The base versions only keep the two flags; each returns 1.
    virtual int initialize();
    virtual int terminate();
    virtual int start();
    virtual int stop();

    int get_id() const;
    int getid() const;

    const char* get_name() const;
    const char* get_description() const;
    const char* get_author() const;
    const char* get_build_info() const;
    const char* get_full_filename() const;
    // Setters ignore null and cut to the field: 127 characters (name, author, build information),
    // 255 (description); the full file name is a path and is kept whole.
    void set_name(const char* name);
    void set_description(const char* description);
    void set_author(const char* author);
    void set_build_info(const char* info);
    void set_full_filename(const char* filename);

    int get_version_major() const;
    int get_version_minor() const;
    int get_version_patch() const;
    void set_version(int major, int minor, int patch);

    void set_type(PLUGIN_TYPE type);
    PLUGIN_TYPE get_type() const;

    void set_core_plugin_state(bool state);
    bool get_core_plugin_state() const;

    void set_dynlib_handle(void* handle);
    void* get_dynlib_handle() const;

    bool is_initialized() const;
    bool is_started() const;

    // Reference count; never below 0.
    int get_ref() const;
    void add_ref();
    void dec_ref();
    // Drops one reference. At 0 the plug-in is destroyed: through its library's ksc_plugin_destroy
    // (then the library is closed) or, for an in-process plug-in, through delete. Returns the
    // count left; the object must not be touched after a 0.
    int release();

    // Owner thread: for renderers, the thread of their GL context.
    Thread* get_thread_ptr();
    Thread* get_thread();
    void update_thread();
    bool check_thread() const;

    void* create_instance();
    // Hands an instance to the library's optional KSC_destroy_plugin; 1 when that succeeded.
    int kill_instance(void* instance);

private:
    bool _initialized;
    bool _started;

    struct PluginData;
    PluginData* _data;
};

} // namespace ksc

// Entry points a plug-in shared object exports under these plain names:
//   ksc::Plugin* ksc_plugin_create();          the fully constructed plug-in, null on failure
//   int ksc_plugin_destroy(ksc::Plugin* p);    deletes it; 1, or 0 for null
//   int KSC_destroy_plugin(void* instance);    optional, used only by Plugin::kill_instance
typedef ksc::Plugin* (*KSC_PLUGIN_CREATE_FUNC)();
typedef int (*KSC_PLUGIN_DESTROY_FUNC)(ksc::Plugin*);
typedef int (*KSC_DESTROY_INSTANCE_FUNC)(void*);
