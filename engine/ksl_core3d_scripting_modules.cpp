// The engine core's script-language hosts: the built-in Lua host, the outside Python hosts loaded by
// file name, and the hosts each window is given.
#include "ksl_core3d_data.h"

#include "ksl_kmod_lua.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin_mgr.h"

#include <cstdio>
#include <cstring>

namespace ksl {

// Keeps one engine-wide host pointer per script language in _data, fills it on first load and
// lends it to windows, which can also be given a host of their own. Lua hosts are built here and
// registered with the plugin manager; Python hosts come from a file through load_scripting_plugin,
// which hands them the stored home and path, so those settings must be stored first. The unload
// functions clear the pointer they go through, then stop and unload the host in
// release_scripting_plugin. The cleanup_window3d functions only detach a window and release
// nothing.
KmodScript* g_python37_mod = nullptr;

namespace {

// 1 when the text was stored; a null or empty text keeps the old one.
int store_setting(std::string& field, const char* text) {
    // An empty text cannot clear a setting: after "/opt/py", storing "" answers 0 and "/opt/py"
    // stays.
    if (!text || !text[0]) return 0;
    field = text;
    return 1;
}

// The references left after the host is given back; 0 when there was none to give back.
int release_and_forget(Core3D* core, KmodScript*& host) {
    if (!host) return 0;
    // `host` is a reference to the caller's field, so the pointer is copied before the field is
    // nulled; the field no longer names the host by the time it is stopped and unloaded.
    KmodScript* released = host;
    host = nullptr;
    return core->release_scripting_plugin(released);
}

using HostGetter = KmodScript* (Window3D::*)() const;
using HostSetter = void (Window3D::*)(KmodScript*);

// The new host's id, 0 when none was made.
int give_window_host(Window3D* window, KmodScript* host, HostSetter set) {
    // Without a new host the setter is not called, so the window keeps the host it had.
    if (!host) return 0;
    (window->*set)(host);
    return host->get_id();
}

// Gives back the window's host of one language; the engine-wide pointer is cleared with it when it
// names the same host, so it never outlives it.
int release_window_host(Core3D* core, Window3D* window, KmodScript*& engine_wide, HostGetter get,
                        HostSetter set) {
    if (!window || !(window->*get)()) return 0;
    // Read before the setter nulls it, as the comparison and the release below still need the
    // pointer.
    KmodScript* host = (window->*get)();
    (window->*set)(nullptr);
    if (engine_wide == host) engine_wide = nullptr;
    return core->release_scripting_plugin(host);
}

} // namespace

// ---- Module prefix ----

void Core3D::init_scripting_plugins_lib_prefix() {
    // An empty prefix leaves the hosts' own library setup alone.
    if (!_data->scripting_lib_prefix[0]) return;
    for (KmodScript* host : {_data->lua, _data->wren, _data->python27, _data->python37}) {
        if (!host) continue;
        host->set_lib_prefix(_data->scripting_lib_prefix);
        // Runs after the prefix is set, so that the libraries are set up again with the new one.
        host->init_libs();
    }
}

// ---- Creating, loading and releasing hosts ----

KmodScript* Core3D::create_lua_scripting_core_plugin(const char* prefix) {
    // The prefix is set and the host registered before it is initialized and started. A failed
    // start is only logged: the host is returned all the same, so the load functions answer its id
    // in that case too.
    Kmod_Lua* host = new Kmod_Lua;
    host->share_scripts_states(false);
    host->set_lib_prefix(prefix);
    ksc::PluginMgr::get()->insert_plugin(host);
    host->initialize();
    if (host->start())
        Utils::tracef_debug("Lua core scripting plugin (%s::%d) loaded and initialized.", host->get_name(),
                            host->get_id());
    else
        Utils::tracef_warning("Lua scripting plugin (%s::%d) initialization failed.", host->get_name(),
                              host->get_id());
    return host;
}

// Answers null, so the Wren load functions answer 0 and leave the engine's and the window's Wren
// pointers as they were.
KmodScript* Core3D::create_wren_scripting_core_plugin(const char*) {
    return nullptr;
}

// Stops and terminates the host before the manager unloads it; -1 for null, else the manager's
// answer. Pointers kept elsewhere are not touched, so a caller clears its own, as
// release_and_forget does.
int Core3D::release_scripting_plugin(KmodScript* host) {
    if (!host) return -1;
    host->stop();
    host->terminate();
    return ksc::PluginMgr::get()->unload_plugin(host);
}

// The type is checked before the cast, as an id can name a plug-in of another kind; such a plug-in
// stays loaded and the answer is -1.
int Core3D::release_scripting_plugin(int plugin_id) {
    ksc::Plugin* plugin = ksc::PluginMgr::get()->get_plugin(plugin_id);
    if (!plugin || plugin->get_type() != ksc::PLUGIN_TYPE_SCRIPT_HOST) return -1;
    return release_scripting_plugin(static_cast<KmodScript*>(plugin));
}

KmodScript* Core3D::load_scripting_plugin(const char* filename) {
    if (!filename) return nullptr;
    ksc::Plugin* plugin =
        ksc::Kernel::get()->load_plugin(filename, true, get_load_plugin_use_seach_path_state());
    if (!plugin) return nullptr;
    if (plugin->get_type() != ksc::PLUGIN_TYPE_SCRIPT_HOST) {
        // Unloaded here because the caller gets null and would have no pointer to release it by.
        unload_plugin(plugin->get_id());
        Utils::tracef_warning("Plugin (%s) is not a SCRIPTING module. Plugin unloaded.", filename);
        return nullptr;
    }
    // The type says which interface the plug-in implements.
    KmodScript* host = static_cast<KmodScript*>(plugin);
    // The host's own name picks the settings, whatever the file is called. They are passed only at
    // this point: a home or path stored later does not reach a host already loaded.
    if (strcmp(host->get_name(), "Python3") == 0) {
        host->python_set_home_dir(_data->python37_home.c_str());
        host->python_set_path(_data->python3_path.c_str());
    } else if (strcmp(host->get_name(), "Python2") == 0) {
        host->python_set_home_dir(_data->python27_home.c_str());
    }
    return host;
}

// ---- Engine-wide hosts ----

int Core3D::load_lua_core_plugin() {
    // A second call makes no new host and answers the id of the first.
    if (!_data->lua) _data->lua = create_lua_scripting_core_plugin(_data->scripting_lib_prefix);
    return _data->lua ? _data->lua->get_id() : 0;
}

int Core3D::unload_lua_core_plugin() {
    return release_and_forget(this, _data->lua);
}

int Core3D::load_wren_core_plugin() {
    if (!_data->wren) _data->wren = create_wren_scripting_core_plugin(_data->scripting_lib_prefix);
    return _data->wren ? _data->wren->get_id() : 0;
}

int Core3D::unload_wren_core_plugin() {
    return release_and_forget(this, _data->wren);
}

// Makes a new host at each call, unlike load_lua_core_plugin, and leaves the engine-wide pointer
// alone; init_window3d_scripting_plugins files it there when needed.
int Core3D::load_lua_core_plugin_win3d(Window3D* window) {
    if (!window) return 0;
    return give_window_host(window, create_lua_scripting_core_plugin(_data->scripting_lib_prefix),
                            &Window3D::set_lua_module);
}

int Core3D::unload_lua_core_plugin_win3d(Window3D* window) {
    return release_window_host(this, window, _data->lua, &Window3D::get_lua_module,
                               &Window3D::set_lua_module);
}

int Core3D::load_wren_core_plugin_win3d(Window3D* window) {
    if (!window) return 0;
    return give_window_host(window, create_wren_scripting_core_plugin(_data->scripting_lib_prefix),
                            &Window3D::set_wren_module);
}

int Core3D::unload_wren_core_plugin_win3d(Window3D* window) {
    return release_window_host(this, window, _data->wren, &Window3D::get_wren_module,
                               &Window3D::set_wren_module);
}

// ---- Python settings and hosts ----

int Core3D::set_python_27_plugin_filename(const char* filename) {
    return store_setting(_data->python27_filename, filename);
}

int Core3D::set_python_37_plugin_filename(const char* filename) {
    return store_setting(_data->python37_filename, filename);
}

// Null when no name is stored, whereas python37_get_home_dir answers an empty text. Either pointer
// holds only until the setting is stored again.
const char* Core3D::get_python_37_plugin_filename() const {
    return _data->python37_filename.empty() ? nullptr : _data->python37_filename.c_str();
}

int Core3D::python27_set_home_dir(const char* dir) {
    return store_setting(_data->python27_home, dir);
}

int Core3D::python37_set_home_dir(const char* dir) {
    return store_setting(_data->python37_home, dir);
}

const char* Core3D::python37_get_home_dir() const {
    return _data->python37_home.c_str();
}

int Core3D::python3_set_path(const char* path) {
    return store_setting(_data->python3_path, path);
}

int Core3D::check_python27_install() {
    return 1;
}
int Core3D::check_python37_install() {
    return 1;
}

// Hands the host to the caller without filing it in _data; load_python_27_plugin is the one that
// files it and loads it once.
KmodScript* Core3D::load_python27_plugin(const char* filename) {
    if (!filename || !check_python27_install()) return nullptr;
    KmodScript* host = load_scripting_plugin(filename);
    if (host) Utils::tracef_debug("Python 2.7 plugin loaded ok.");
    return host;
}

KmodScript* Core3D::load_python37_plugin(const char* filename) {
    if (!filename || !check_python37_install()) return nullptr;
    KmodScript* host = load_scripting_plugin(filename);
    if (host) Utils::tracef_debug("Python 3.7 plugin loaded ok.");
    return host;
}

int Core3D::load_python_27_plugin(const char* filename) {
    // With a host already loaded the file name is ignored, even null or a different one, and the
    // present id is answered.
    if (_data->python27) return _data->python27->get_id();
    if (!filename) return 0;
    _data->python27 = load_python27_plugin(filename);
    return _data->python27 ? _data->python27->get_id() : 0;
}

int Core3D::load_python_37_plugin(const char* filename) {
    if (_data->python37) return _data->python37->get_id();
    if (!filename) return 0;
    _data->python37 = load_python37_plugin(filename);
    // The Python 3 host is also the process-wide one, which outlives this core.
    if (_data->python37 && !g_python37_mod) g_python37_mod = _data->python37;
    return _data->python37 ? _data->python37->get_id() : 0;
}

int Core3D::unload_python_27_plugin() {
    return release_and_forget(this, _data->python27);
}

int Core3D::unload_python_37_plugin() {
    // The process-wide pointer must not outlive the host it names.
    if (g_python37_mod == _data->python37) g_python37_mod = nullptr;
    // Comes after the comparison above, since it nulls _data->python37 and the test could then no
    // longer match.
    return release_and_forget(this, _data->python37);
}

int Core3D::python_27_init(const char* filename) {
    return load_python_27_plugin(filename) ? 1 : 0;
}

int Core3D::python_37_init(const char* filename) {
    return load_python_37_plugin(filename) ? 1 : 0;
}

// Answers 1 whenever there was a host, while unload_python_27_plugin answers the references left,
// where 0 can also mean that none was loaded.
int Core3D::python_27_cleanup() {
    if (!_data->python27) return 0;
    release_and_forget(this, _data->python27);
    return 1;
}

int Core3D::python_37_cleanup() {
    if (!_data->python37) return 0;
    // Goes through the unload function rather than release_and_forget, so that g_python37_mod is
    // cleared as well.
    unload_python_37_plugin();
    return 1;
}

// ---- Window hosts ----

int Core3D::init_window3d_scripting_plugins(Window3D* window) {
    if (!window) return 0;
    // The first window gets a new Lua host, which then becomes the engine-wide one; later windows
    // share it. With no host filed, window A makes host H, and window B is simply given H.
    if (_data->lua) {
        window->set_lua_module(_data->lua);
    } else if (load_lua_core_plugin_win3d(window)) {
        _data->lua = window->get_lua_module();
    }
    // Python hosts are not loaded on demand here: the window gets the pointers as they stand, null
    // for a version not loaded yet.
    window->set_python27_module(_data->python27);
    window->set_python37_module(_data->python37);
    if (_data->wren) {
        window->set_wren_module(_data->wren);
    } else if (load_wren_core_plugin_win3d(window)) {
        _data->wren = window->get_wren_module();
    }
    return 1;
}

int Core3D::cleanup_window3d_scripting_plugins(Window3D* window) {
    if (!window) return 0;
    cleanup_window3d_lua_plugin(window);
    cleanup_window3d_wren_plugin(window);
    cleanup_window3d_python_plugin(window);
    return 1;
}

// Only the window's pointer is cleared, as the host may be shared with the engine and other
// windows; unload_lua_core_plugin_win3d is the call that releases it.
int Core3D::cleanup_window3d_lua_plugin(Window3D* window) {
    if (!window) return 0;
    window->set_lua_module(nullptr);
    return 1;
}

int Core3D::cleanup_window3d_wren_plugin(Window3D* window) {
    if (!window) return 0;
    window->set_wren_module(nullptr);
    return 1;
}

int Core3D::cleanup_window3d_python_plugin(Window3D* window) {
    if (!window) return 0;
    window->set_python27_module(nullptr);
    window->set_python37_module(nullptr);
    return 1;
}

} // namespace ksl
