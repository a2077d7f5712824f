// The engine core's optional plug-ins: one slot per engine name, filled by a loaded plug-in of the
// slot's type that reports that name.
#include "ksl_core3d_data.h"

#include "ksl_globals.h"
#include "ksl_kmod_script.h"
#include "ksl_plugin_table.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "base/ksc_plugin_mgr.h"
#include "gpu/ksc_texture_mgr.h"

#include <cstring>

namespace ksl {

namespace {

// unload_all_plugins gives the slots back in the engine's unload order: compute, physics, media, the
// others, and the image codec and model loaders last.
constexpr auto kUnloadOrder = plugin_order<&PluginRow::engine_unload>();

// The engine globals keep their own copy of the ImageMagick plug-in.
void set_slot(Core3DData* data, unsigned slot, ksc::Plugin* plugin) {
    data->plugin_slots[slot].plugin = plugin;
    // Slot changes go through this helper so that the global copy changes with the slot; clearing
    // only the slot would leave the global pointing at an unloaded plug-in.
    if (slot == PLUGIN_SLOT_ImageMagick) G.imagemagick_plugin = plugin;
}

} // namespace

// Only records the file name for the slot and loads nothing. Returns 0 for a null argument or an
// engine name that is not in the table.
int Core3D::register_plugin_filename(const char* engine_name, const char* filename) {
    if (!engine_name || !filename) return 0;
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot) {
        if (strcmp(kPluginRows[slot].engine_name, engine_name) != 0) continue;
        _data->plugin_slots[slot].filename = filename;
        return 1;
    }
    return 0;
}

// Returns the plug-in even when no slot takes it. For example, if a plug-in of the same type and
// name already fills the only matching slot, the loop ends without a change and the new one is
// reachable just through the returned pointer or its id.
ksc::Plugin* Core3D::load_plugin_v2(const char* filename, bool start) {
    if (!filename) return nullptr;
    ksc::Plugin* plugin = ksc::Kernel::get()->load_plugin(filename, true, _data->plugin_use_search_path);
    if (!plugin) return nullptr;
    const ksc::PLUGIN_TYPE type = plugin->get_type();
    if (type == ksc::PLUGIN_TYPE_IMAGE_CODEC)
        ksc::TextureMgr::get()->register_image_codec_plugin(static_cast<ksc::ImageCodec*>(plugin));
    // The first empty slot of the plug-in's type and name; slots of other types never take it.
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot) {
        if (kPluginRows[slot].type != type || _data->plugin_slots[slot].plugin) continue;
        if (strcmp(kPluginRows[slot].engine_name, plugin->get_name()) != 0) continue;
        set_slot(_data, slot, plugin);
        break;
    }
    // With start false the caller has to initialize and start the plug-in itself, although by now
    // it may already sit in a slot and be registered as an image codec.
    if (start) {
        plugin->initialize();
        plugin->start();
    }
    return plugin;
}

int Core3D::load_plugin(const char* filename) {
    ksc::Plugin* plugin = load_plugin_v2(filename, true);
    return plugin ? plugin->get_id() : 0;
}

// Stops and terminates the plug-in first, then drops the references to it, and unloads it last.
// Returns -1 for an unknown id, otherwise the result of the unload call that was chosen.
int Core3D::unload_plugin(int plugin_id) {
    ksc::Plugin* plugin = ksc::PluginMgr::get()->get_plugin(plugin_id);
    if (!plugin) return -1;
    plugin->stop();
    plugin->terminate();
    if (plugin->get_type() == ksc::PLUGIN_TYPE_IMAGE_CODEC) {
        if (_data->plugin_slots[PLUGIN_SLOT_FreeImage].plugin == plugin)
            set_slot(_data, PLUGIN_SLOT_FreeImage, nullptr);
        ksc::TextureMgr::get()->unregister_image_codec_plugin(static_cast<ksc::ImageCodec*>(plugin));
    }
    // Script hosts are recognised by pointer and leave through their own unload functions, so the
    // slot loop and the kernel unload below are skipped for them.
    if (plugin == _data->lua) return unload_lua_core_plugin();
    if (plugin == _data->wren) return unload_wren_core_plugin();
    if (plugin == _data->python27) return unload_python_27_plugin();
    if (plugin == _data->python37) return unload_python_37_plugin();
    for (unsigned slot = 0; slot < PLUGIN_SLOT_COUNT; ++slot)
        if (_data->plugin_slots[slot].plugin == plugin) set_slot(_data, slot, nullptr);
    return ksc::Kernel::get()->unload_plugin(plugin);
}

// Walks the plug-in manager's list instead of the slots, so plug-ins without a slot are started
// too. It does not call initialize.
int Core3D::start_plugins() {
    ksc::PluginMgr* mgr = ksc::PluginMgr::get();
    const unsigned count = mgr->get_num_plugins();
    for (unsigned i = 0; i < count; ++i)
        if (ksc::Plugin* plugin = mgr->get_plugin_by_index(i)) plugin->start();
    return 1;
}

int Core3D::stop_plugins() {
    return ksc::Kernel::get()->stop_all_plugins();
}

// Works from the slots and the script host fields, not from the manager's list, so a plug-in that
// found no slot is not visited by these loops.
int Core3D::unload_all_plugins() {
    for (PLUGIN_SLOT slot : kUnloadOrder) {
        ksc::Plugin* plugin = _data->plugin_slots[slot].plugin;
        if (!plugin) continue;
        plugin->stop();
        plugin->terminate();
        if (plugin->get_type() == ksc::PLUGIN_TYPE_IMAGE_CODEC)
            ksc::TextureMgr::get()->unregister_image_codec_plugin(static_cast<ksc::ImageCodec*>(plugin));
        // The slot is emptied before the kernel unloads the plug-in, so the getters return null
        // from here on instead of a stale pointer.
        set_slot(_data, slot, nullptr);
        ksc::Kernel::get()->unload_plugin(plugin);
    }
    // The list holds the addresses of the fields, which lets the loop null each field before its
    // host is stopped and released.
    for (KmodScript** host : {&_data->lua, &_data->wren, &_data->python27}) {
        if (!*host) continue;
        KmodScript* released = *host;
        *host = nullptr;
        released->stop();
        released->terminate();
        release_scripting_plugin(released);
    }
    // The Python 3 host is the process-wide one: the facade gives it back.
    _data->python37 = nullptr;
    return 1;
}

// The order matters: these three script hosts go while the slots are still filled, then the
// remaining plug-ins are stopped, and only then are the slots emptied.
int Core3D::plugins_unload_all() {
    unload_lua_core_plugin();
    unload_wren_core_plugin();
    unload_python_27_plugin();
    stop_plugins();
    unload_all_plugins();
    return 1;
}

// Read by load_plugin_v2 at each load, so a change affects later loads only.
void Core3D::set_load_plugin_use_seach_path_state(bool state) {
    _data->plugin_use_search_path = state;
}
bool Core3D::get_load_plugin_use_seach_path_state() const {
    return _data->plugin_use_search_path;
}

// An out-of-range slot gives null; a negative number converted to unsigned becomes huge and fails
// the same test.
ksc::Plugin* Core3D::_get_plugin_slot(unsigned slot) const {
    return slot < PLUGIN_SLOT_COUNT ? _data->plugin_slots[slot].plugin.load() : nullptr;
}

// The pointer refers to the slot's own string, so registering another file name for that slot can
// invalidate it.
const char* Core3D::_get_plugin_slot_filename(unsigned slot) const {
    return slot < PLUGIN_SLOT_COUNT ? _data->plugin_slots[slot].filename.c_str() : "";
}

// Each row of the included list becomes one getter; a row named FreeImage, for instance, reads
// PLUGIN_SLOT_FreeImage. The result is null while the slot is empty.
#define KSL_PLUGIN(name, type, getter, ...)                                                                  \
    ksc::Plugin* Core3D::getter() const {                                                                    \
        return _data->plugin_slots[PLUGIN_SLOT_##name].plugin;                                               \
    }
#include "ksl_plugins.inc"
#undef KSL_PLUGIN

} // namespace ksl
