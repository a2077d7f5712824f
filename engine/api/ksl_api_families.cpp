// The family list the engine receives when the library loads: from each KSL_FAMILY row of
// ksl_families.inc a Lua module (its registration and listing, defined by the family's own file
// through api/ksl_api_module.inc) with its listing position, and with it the hooks of the engine's
// plug-in notices. The engine names none of these symbols; it keeps what is installed here.
#include "api/common/ksl_api_plugin_notices.h"
#include "ksl_lua_modules.h"
#include "ksl_plugin_notices.h"

#include <iterator>

namespace ksl {

#define KSL_FAMILY(name, suffix, position)                                                                   \
    int KmodLua_Register_lib_##suffix(lua_State* state, const char* prefix);                                 \
    namespace lua_module_##name {                                                                            \
        void dump_functions(const char* prefix, const char* module, int format);                             \
    }
#include "ksl_families.inc"
#undef KSL_FAMILY

namespace {

constexpr LuaModule kModules[] = {
#define KSL_FAMILY(name, suffix, position)                                                                   \
    {#name, &KmodLua_Register_lib_##suffix, &lua_module_##name::dump_functions, position},
#include "ksl_families.inc"
#undef KSL_FAMILY
};

// Two modules on one listing position would be listed together without a separator.
constexpr bool listing_positions_unique() {
    for (const LuaModule& a : kModules)
        for (const LuaModule& b : kModules)
            if (&a != &b && a.listing_position && a.listing_position == b.listing_position) return false;
    return true;
}
static_assert(listing_positions_unique(), "two families share a listing position in ksl_families.inc");

const PluginNotices kNotices = {&api::notice_texture_release, &api::notice_window_cleanup,
                                &api::notice_vr_frame_begin, &api::notice_vr_frame_end};

// Runs while the library loads, before anything can make a script state; the programs, tests and
// fuzz targets all link the engine as this shared library, so each gets the install.
struct Install {
    Install() {
        lua_modules_install(kModules, static_cast<unsigned>(std::size(kModules)));
        plugin_notices_install(&kNotices);
    }
};
const Install install;

} // namespace

} // namespace ksl
