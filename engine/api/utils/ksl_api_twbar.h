// Tweak bars through the optional "AntTweakBar" plug-in: ksl_twbar_init acquires it (loading it on
// first use), every other call peeks and answers its absent value while it is not loaded. The
// player hands every X event to ksl_twbar_process_messages first and calls ksl_twbar_terminate
// before its window goes.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY twbar
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_anttweakbar_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

KSL_API_C int ksl_twbar_is_initialized();
KSL_API_C void ksl_twbar_terminate();

struct lua_State;

namespace ksl {
// The field `key` of the value on top of the stack as a float (0 when it is not a number); the
// stack is left as it was.
float _getfield_Real(lua_State* state, const char* key);
// Sets the field `key` of the value on top of the stack to `value`; the stack is left as it was.
void _setfield_Real(lua_State* state, const char* key, float value);
} // namespace ksl
