/*
 * Builds the tweak bar calls from the plug-in's table and adds two by hand, which hold a PluginUse
 * while they run and do nothing when it yields no plug-in. Two helpers read and write float fields
 * of a Lua table.
 */
#include "api/utils/ksl_api_twbar.h"

#include "api/plugins/iface/ksc_anttweakbar_plugin.h"

#include <lua.hpp>

#define KSL_PLUGIN_FAMILY twbar
#define KSL_PLUGIN_INTERFACE ksc::AntTweakBarPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_anttweakbar_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

int ksl_twbar_is_initialized() {
    ksl::api::PluginUse use(ksl::api::plugin_slot::twbar, nullptr);
    auto* plugin = ksl::api::plugin_as<ksc::AntTweakBarPlugin>(use.get());
    return plugin ? plugin->bars_initialized() : 0;
}

void ksl_twbar_terminate() {
    ksl::api::PluginUse use(ksl::api::plugin_slot::twbar, nullptr);
    if (auto* plugin = ksl::api::plugin_as<ksc::AntTweakBarPlugin>(use.get())) plugin->terminate_bars();
}

namespace ksl {

float _getfield_Real(lua_State* state, const char* key) {
    lua_getfield(state, -1, key);
    // lua_isnumber also accepts text that converts, so a field holding "2.5" reads as 2.5.
    const float value = lua_isnumber(state, -1) ? static_cast<float>(lua_tonumber(state, -1)) : 0.0f;
    lua_pop(state, 1);
    return value;
}

void _setfield_Real(lua_State* state, const char* key, float value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    // The pushed value is now on top, so the table is at -2; lua_setfield pops the value.
    lua_setfield(state, -2, key);
}

} // namespace ksl
