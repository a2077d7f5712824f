// The process-wide list of plug-ins: loads them from shared objects, gives them out and unloads them.
#pragma once

#include "base/ksc_plugin.h"

namespace ksc {

// Each list entry stands for one reference counted in the plug-in. Loading never initialises or
// starts a plug-in; unloading always stops and terminates it. The list is locked, so window threads
// may insert renderers while the main thread loads; plug-in operations run outside the lock.
class PluginMgr {
public:
    static PluginMgr* get();

    // 0 for null; otherwise one reference more and appended, 1.
    int insert_plugin(Plugin* plugin);
    // -1 for null, 0 when no listed plug-in has its id; otherwise drops one reference and erases the
    // first entry with that id, 1.
    int remove_plugin(Plugin* plugin);

    void set_current_plugin_dir(const char* dir); // null stores ""
    const char* get_current_plugin_dir() const;

    // The id of the plug-in made by the file's ksc_plugin_create, or -1. Without force_reload a path
    // already loaded gives the listed plug-in's id and opens nothing.
    int load_plugin(const char* path, bool force_reload);
    // Takes the plug-in out of the list, stops and terminates it and drops the list's reference.
    // Returns the count left (0: destroyed; above 0: someone else still holds it), -1 for null.
    int unload_plugin(Plugin* plugin);
    int unload_plugin(int id);                    // -1 when no listed plug-in has the id
    int unload_plugins_by_type(PLUGIN_TYPE type); // number unloaded
    // Empties the list, dropping one reference per entry; returns the number of entries.
    int unload_all_plugins();

    unsigned get_num_plugins() const;
    Plugin* get_plugin_by_index(unsigned index) const;
    Plugin* get_plugin(int id) const;
    unsigned get_num_plugins_by_type(PLUGIN_TYPE type) const;
    // The index-th listed plug-in of the type, counting from 0 in list order.
    Plugin* get_plugin_by_type(PLUGIN_TYPE type, unsigned index) const;

private:
    PluginMgr();
    ~PluginMgr();
    PluginMgr(const PluginMgr&) = delete;
    PluginMgr& operator=(const PluginMgr&) = delete;

    struct PluginsMgrData;
    PluginsMgrData* _data;
};

} // namespace ksc
