// Optional plug-ins reached through the engine kernel: loading and unloading through the engine core,
// and the cached slot pointers the scripting API reads in one step.
#include "ksl_kernel.h"

#include "ksl_core3d.h"

#include "ksl_utils.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"
#include "base/ksc_plugin_mgr.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace ksl {

namespace {

// The cached slots are written under this lock only: script threads that ask for the same absent
// plug-in at once would each load a copy, and a sync must not fill a slot an unload has emptied.
std::recursive_mutex g_lazy_load_lock;

using TableHold = std::lock_guard<std::recursive_mutex>;

} // namespace

int Kernel::load_plugin(const char* filename) {
    Core3D* core = get_core3d();
    if (!core) return 0;
    TableHold hold(g_lazy_load_lock);
    const int id = core->load_plugin(filename);
    _sync_plugins_pointers();
    return id;
}

int Kernel::unload_plugin(int plugin_id) {
    Core3D* core = get_core3d();
    if (!core) return 0;
    TableHold hold(g_lazy_load_lock);
    if (ksc::Plugin* plugin = ksc::PluginMgr::get()->get_plugin(plugin_id)) _withdraw_plugin(plugin);
    const int result = core->unload_plugin(plugin_id);
    _sync_plugins_pointers();
    return result;
}

int Kernel::unload_all_plugins() {
    Core3D* core = get_core3d();
    if (!core) return 0;
    TableHold hold(g_lazy_load_lock);
    _withdraw_plugin(nullptr);
    core->plugins_unload_all();
    _sync_plugins_pointers();
    return 1;
}

ksc::Plugin* Kernel::plugin_use_begin(unsigned slot) {
    if (slot >= PLUGIN_SLOT_COUNT) return nullptr;
    // Counted before the slot is read: an unload that empties the slot after this read sees the use.
    _plugin_uses[slot].fetch_add(1);
    ksc::Plugin* plugin = _plugins[slot].load();
    if (!plugin) _plugin_uses[slot].fetch_sub(1);
    return plugin;
}

void Kernel::plugin_use_end(unsigned slot) {
    if (slot < PLUGIN_SLOT_COUNT) _plugin_uses[slot].fetch_sub(1);
}

void Kernel::_withdraw_plugin(const ksc::Plugin* plugin) {
    bool held[NUM_PLUGIN_SLOTS] = {};
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot) {
        ksc::Plugin* filed = _plugins[slot].load();
        if (!filed || (plugin && filed != plugin)) continue;
        _plugins[slot].store(nullptr);
        held[slot] = true;
    }
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot)
        while (held[slot] && _plugin_uses[slot].load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Kernel::set_load_plugin_use_seach_path_state(bool state) {
    if (Core3D* core = get_core3d()) core->set_load_plugin_use_seach_path_state(state);
}

bool Kernel::get_load_plugin_use_seach_path_state() {
    Core3D* core = get_core3d();
    return core ? core->get_load_plugin_use_seach_path_state() : false;
}

int Kernel::add_dir_to_plugin_search_path(const char* dir) {
    return ksc::Kernel::get()->plugin_search_path_add_dir(dir);
}

int Kernel::initialize_all_plugins() {
    return ksc::Kernel::get()->initialize_all_plugins();
}
int Kernel::terminate_all_plugins() {
    return ksc::Kernel::get()->terminate_all_plugins();
}
int Kernel::start_all_plugins() {
    return ksc::Kernel::get()->start_all_plugins();
}
int Kernel::stop_all_plugins() {
    return ksc::Kernel::get()->stop_all_plugins();
}

int Kernel::_load_plugin_slot(PLUGIN_SLOT slot) {
    if (_plugins[slot].load()) return 1;
    TableHold hold(g_lazy_load_lock);
    if (_plugins[slot].load()) return 1;
    Core3D* core = get_core3d();
    if (!core) return 0;
    // An empty registered name fails like a missing file.
    ksc::Plugin* plugin = core->load_plugin_v2(core->_get_plugin_slot_filename(slot), true);
    if (!plugin) return 0;
    _sync_plugins_pointers();
    if (!_is_filed(plugin)) {
        // Nothing can reach a plug-in that fills no slot: give it back instead of keeping it to the end.
        Utils::tracef_warning("plug-in %s reports the name %s (type %d): not filed, unloaded",
                              core->_get_plugin_slot_filename(slot), plugin->get_name(),
                              static_cast<int>(plugin->get_type()));
        core->unload_plugin(plugin->get_id());
        _sync_plugins_pointers();
    }
    return _plugins[slot].load() ? 1 : 0;
}

bool Kernel::_is_filed(const ksc::Plugin* plugin) const {
    for (const std::atomic<ksc::Plugin*>& filed : _plugins)
        if (filed.load() == plugin) return true;
    return false;
}

#define KSL_PLUGIN(name, type, getter, loader, ...)                                                          \
    int Kernel::load_plugin_##loader() {                                                                     \
        return _load_plugin_slot(PLUGIN_SLOT_##name);                                                        \
    }
#include "ksl_plugins.inc"
#undef KSL_PLUGIN

int Kernel::load_plugins_3d_loader() {
    if (!_plugins[PLUGIN_SLOT_Assimp].load()) load_plugin_assimp();
    if (!_plugins[PLUGIN_SLOT_FBX].load()) load_plugin_fbx();
    return 1;
}

int Kernel::unload_plugins_3d_loader() {
    if (ksc::Plugin* assimp = _plugins[PLUGIN_SLOT_Assimp].load()) unload_plugin(assimp->get_id());
    if (ksc::Plugin* fbx = _plugins[PLUGIN_SLOT_FBX].load()) unload_plugin(fbx->get_id());
    return 1;
}

int Kernel::load_plugins_image_codec() {
    if (!_plugins[PLUGIN_SLOT_FreeImage].load()) load_plugin_freeimage();
    return 1;
}

int Kernel::unload_plugins_image_codec() {
    if (ksc::Plugin* codec = _plugins[PLUGIN_SLOT_FreeImage].load()) unload_plugin(codec->get_id());
    return 1;
}

int Kernel::_sync_plugins_pointers() {
    TableHold hold(g_lazy_load_lock);
    Core3D* core = get_core3d();
    if (!core) return _reset_plugins_pointers();
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot)
        _plugins[slot].store(core->_get_plugin_slot(slot), std::memory_order_release);
    return 1;
}

int Kernel::_reset_plugins_pointers() {
    TableHold hold(g_lazy_load_lock);
    for (std::atomic<ksc::Plugin*>& plugin : _plugins)
        plugin.store(nullptr, std::memory_order_release);
    return 1;
}

} // namespace ksl
