#include "base/ksc_plugin_mgr.h"

#include "base/ksc_log.h"
#include "base/ksc_thread.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace ksc {

struct PluginMgr::PluginsMgrData {
    std::vector<Plugin*> plugins; // insertion order; one reference per entry
    std::string current_plugin_dir;
    // Guards only the two fields above: plug-in operations (stop, terminate, release, factories)
    // run outside it, so a plug-in may call back into the manager.
    mutable ThreadLock lock;
};

namespace {

class ListLock {
public:
    explicit ListLock(ThreadLock& lock) : _lock(lock) { _lock.acquire(); }
    ~ListLock() { _lock.release(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    ThreadLock& _lock;
};

constexpr size_t kFilenameCompareLength = 1023;

// Stops, terminates and drops one reference, with the two closing messages. The name and id are
// copied first because release may destroy the plug-in.
int finish_plugin(Plugin* plugin) {
    char name[128];
    snprintf(name, sizeof(name), "%s", plugin->get_name());
    int id = plugin->get_id();

    plugin->stop();
    plugin->terminate();
    int left = plugin->release();

    if (left < 1) {
        LogMgr::get()->tracef_debug("[Plugin manager] plugin %s (%d) unloaded.", name, id);
    } else {
        LogMgr::get()->tracef_debug("[Plugin manager] plugin %s (%d) not unloaded: still referenced (%d).",
                                    name, id, left);
    }
    return left;
}

} // namespace

PluginMgr::PluginMgr() : _data(new PluginsMgrData()) {}

PluginMgr::~PluginMgr() {
    delete _data;
}

PluginMgr* PluginMgr::get() {
    // Function-local static: made exactly once even when the first calls race; never destroyed.
    static PluginMgr* instance = new PluginMgr();
    return instance;
}

int PluginMgr::insert_plugin(Plugin* plugin) {
    if (!plugin) return 0;
    plugin->add_ref();
    ListLock guard(_data->lock);
    _data->plugins.push_back(plugin);
    return 1;
}

int PluginMgr::remove_plugin(Plugin* plugin) {
    if (!plugin) return -1;
    int id = plugin->get_id();
    {
        ListLock guard(_data->lock);
        std::vector<Plugin*>& list = _data->plugins;
        auto it = list.begin();
        while (it != list.end() && (*it)->get_id() != id)
            ++it;
        if (it == list.end()) return 0;
        list.erase(it);
    }
    plugin->dec_ref();
    return 1;
}

void PluginMgr::set_current_plugin_dir(const char* dir) {
    ListLock guard(_data->lock);
    _data->current_plugin_dir = dir ? dir : "";
}

const char* PluginMgr::get_current_plugin_dir() const {
    ListLock guard(_data->lock);
    return _data->current_plugin_dir.c_str();
}

int PluginMgr::load_plugin(const char* path, bool force_reload) {
    if (!path) return -1;

    if (!force_reload) {
        ListLock guard(_data->lock);
        for (Plugin* plugin : _data->plugins) {
            if (strncmp(plugin->get_full_filename(), path, kFilenameCompareLength) == 0)
                return plugin->get_id();
        }
    }

    LogMgr* log = LogMgr::get();
    log->tracef_debug("[Plugin manager] dlopen(%s)", path);
    void* handle = dlopen(path, RTLD_LAZY);
    if (!handle) {
        log->tracef_debug("[Plugin manager] unable to load plugin: %s", path);
        const char* error = dlerror();
        if (error) log->tracef_debug("[Plugin manager] dlerror: %s", error);
        return -1;
    }

    dlerror();
    void* symbol = dlsym(handle, "ksc_plugin_create");
    const char* error = dlerror();
    if (error || !symbol) {
        log->tracef_error("[Plugin manager] plugin creation failed for plugin: %s", path);
        if (error) {
            log->tracef_error("[Plugin manager] dlsym error: %s", error);
        } else {
            log->tracef_debug("[Plugin manager] dlsym error on KSC_create_plugin symbol for plugin: %s",
                              path);
        }
        dlclose(handle);
        return -1;
    }

    log->tracef_debug("[Plugin manager] dlsym ok, KSC_create_plugin symbol found for plugin: %s", path);
    KSC_PLUGIN_CREATE_FUNC create = reinterpret_cast<KSC_PLUGIN_CREATE_FUNC>(symbol);
    Plugin* plugin = nullptr;
    try {
        plugin = create();
    } catch (...) {
        // The factory is foreign code: a throw counts as a failed creation.
        plugin = nullptr;
    }
    if (!plugin) {
        dlclose(handle);
        return -1;
    }

    plugin->set_dynlib_handle(handle);
    // The file name goes in before the plug-in is listed, so a concurrent load of the same path finds it.
    plugin->set_full_filename(path);
    insert_plugin(plugin);
    log->tracef_debug("[Plugin manager] plugin (%s::%d) loaded ok. Plugin filename: %s", plugin->get_name(),
                      plugin->get_id(), path);
    return plugin->get_id();
}

int PluginMgr::unload_plugin(Plugin* plugin) {
    if (!plugin) return -1;
    // Only the list's own reference is dropped here: a plug-in still held elsewhere must stay alive
    // for its holder, who releases it later.
    {
        ListLock guard(_data->lock);
        std::vector<Plugin*>& list = _data->plugins;
        int id = plugin->get_id();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->get_id() == id) {
                list.erase(it);
                break;
            }
        }
    }
    return finish_plugin(plugin);
}

int PluginMgr::unload_plugin(int id) {
    Plugin* plugin = get_plugin(id);
    if (!plugin) return -1;
    return unload_plugin(plugin);
}

int PluginMgr::unload_plugins_by_type(PLUGIN_TYPE type) {
    std::vector<Plugin*> matching;
    {
        ListLock guard(_data->lock);
        for (Plugin* plugin : _data->plugins) {
            if (plugin->get_type() == type) matching.push_back(plugin);
        }
    }
    for (Plugin* plugin : matching)
        unload_plugin(plugin);
    return static_cast<int>(matching.size());
}

int PluginMgr::unload_all_plugins() {
    // The list is taken whole first, so plug-ins inserted meanwhile are neither lost nor walked.
    std::vector<Plugin*> walked;
    {
        ListLock guard(_data->lock);
        walked.swap(_data->plugins);
    }
    for (Plugin* plugin : walked)
        finish_plugin(plugin);
    return static_cast<int>(walked.size());
}

unsigned PluginMgr::get_num_plugins() const {
    ListLock guard(_data->lock);
    return static_cast<unsigned>(_data->plugins.size());
}

Plugin* PluginMgr::get_plugin_by_index(unsigned index) const {
    ListLock guard(_data->lock);
    return index < _data->plugins.size() ? _data->plugins[index] : nullptr;
}

Plugin* PluginMgr::get_plugin(int id) const {
    ListLock guard(_data->lock);
    for (Plugin* plugin : _data->plugins) {
        if (plugin->get_id() == id) return plugin;
    }
    return nullptr;
}

unsigned PluginMgr::get_num_plugins_by_type(PLUGIN_TYPE type) const {
    ListLock guard(_data->lock);
    unsigned count = 0;
    for (Plugin* plugin : _data->plugins) {
        if (plugin->get_type() == type) ++count;
    }
    return count;
}

Plugin* PluginMgr::get_plugin_by_type(PLUGIN_TYPE type, unsigned index) const {
    ListLock guard(_data->lock);
    unsigned seen = 0;
    for (Plugin* plugin : _data->plugins) {
        if (plugin->get_type() != type) continue;
        if (seen == index) return plugin;
        ++seen;
    }
    return nullptr;
}

} // namespace ksc
