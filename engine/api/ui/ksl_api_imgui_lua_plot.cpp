// The kz_imgui plot wrappers written by hand: the item index pushed unsigned, the chart demo's open
// flag read from and pushed back to the script, and the two colour-map functions that only warn.
// The module's other wrappers are rows of ksl_api_imgui_lua.inc.
#include "api/ui/ksl_api_imgui_plot.h"
#include "api/ui/ksl_api_imgui_lua.h"

namespace ksl {

int LuaLibKslImGui::plot_add_item(lua_State* s) {
    const int index =
        ksl_imgui_plot_add_item(api::read_int(s, 1), api::read_string(s, 2), api::read_int(s, 3));
    return api::push_uint(s, static_cast<unsigned>(index));
}

int LuaLibKslImGui::implot_show_demo_window(lua_State* s) {
    bool open = api::read_flag(s, 1);
    ksl_imgui_implot_show_demo_window(&open);
    return api::push_int(s, open ? 1 : 0);
}

int LuaLibKslImGui::implot_set_built_in_colormap(lua_State*) {
    api::trace_warning("kz_imgui.implot_set_built_in_colormap() is deprecated and empty. Try "
                       "kz_imgui.implot_push_colormap() and kz_imgui.implot_pop_colormap().");
    return 0;
}

int LuaLibKslImGui::implot_set_colormap(lua_State*) {
    api::trace_warning("kz_imgui.implot_set_colormap() is deprecated and empty.");
    return 0;
}

} // namespace ksl
