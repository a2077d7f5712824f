// The engine library's exported C calls under their plain names: a host that links the library or
// looks a call up with dlsym finds every call of the scripting API's C tables by the name it is
// documented under, and no ksl_* or KSL_C_* call is exported only in its C++ mangled form; the
// vector-drawing calls have their typed symbols too.
#include <gtest/gtest.h>

#include "kstest_command.h"

#include <dlfcn.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kCalls[] = {
#include "exported_c_calls.inc"
};

// The dynamic symbols the library defines, as nm lists them.
std::vector<std::string> defined_dynamic_symbols(const std::string& library) {
    std::vector<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::string listing;
    const int status = kstest::command_output(command, &listing);
    EXPECT_EQ(0, status) << command;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        const size_t space = text.rfind(' ');
        if (space != std::string::npos) names.push_back(text.substr(space + 1));
    }
    return names;
}

TEST(ExportedNames, EveryCallOfTheCTablesHasItsPlainName) {
    void* library = dlopen(KSTEST_ENGINE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library) << dlerror();
    std::vector<std::string> missing;
    for (const char* name : kCalls)
        if (!dlsym(library, name)) missing.push_back(name);
    dlclose(library);
    std::string list;
    for (const std::string& name : missing)
        list += name + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " calls without their plain name:\n" << list;
}

// The vector-drawing calls are exported with symbols that carry their parameter types, as the main
// program imports them, beside their plain names.
TEST(ExportedNames, TheVectorDrawingCallsCarryTheirParameterTypes) {
    const char* const kTyped[] = {
        "_Z15ksl_nanovg_initb",
        "_Z15ksl_nanovg_rectffff",
        "_Z15ksl_nanovg_savev",
        "_Z15ksl_nanovg_textffPKc",
        "_Z16ksl_nanovg_resetv",
        "_Z16ksl_nanovg_scaleff",
        "_Z17ksl_nanovg_circlefff",
        "_Z17ksl_nanovg_rotatef",
        "_Z17ksl_nanovg_strokefffff",
        "_Z18ksl_nanovg_ellipseffff",
        "_Z18ksl_nanovg_line_toff",
        "_Z18ksl_nanovg_move_toff",
        "_Z18ksl_nanovg_restorev",
        "_Z20ksl_nanovg_bezier_toffffff",
        "_Z20ksl_nanovg_end_framev",
        "_Z20ksl_nanovg_load_fontPKcS0_",
        "_Z20ksl_nanovg_terminatev",
        "_Z20ksl_nanovg_text_drawfPKciffffffS0_",
        "_Z20ksl_nanovg_translateff",
        "_Z21ksl_nanovg_begin_pathv",
        "_Z21ksl_nanovg_close_pathv",
        "_Z21ksl_nanovg_fill_colorffff",
        "_Z21ksl_nanovg_label_drawPKcffffPKf",
        "_Z22ksl_nanovg_begin_frameiif",
        "_Z22ksl_nanovg_button_drawiPKcffffPKf",
        "_Z22ksl_nanovg_font_paramsfPKcf",
        "_Z22ksl_nanovg_render_demoiiiif",
        "_Z22ksl_nanovg_slider_drawfffffPKf",
        "_Z22ksl_nanovg_text_boundsffPfPKc",
        "_Z22ksl_nanovg_text_paramsiff",
        "_Z22ksl_nanovg_text_renderffffffPKc",
        "_Z22ksl_nanovg_window_drawPKcffffPKfS2_",
        "_Z23ksl_nanovg_path_windingi",
        "_Z23ksl_nanovg_rounded_rectfffff",
        "_Z23ksl_nanovg_text_preparefPKci",
        "_Z25ksl_nanovg_check_box_drawffffbPKcPKfS2_",
        "_Z25ksl_nanovg_demo_eyes_drawfffffff",
        "_Z26ksl_nanovg_demo_graph_drawfffff",
        "_Z26ksl_nanovg_reset_transformv",
        "_Z29ksl_nanovg_circle_draw_strokeffffffff",
        "_Z33ksl_nanovg_circle_draw_fill_colorfffffff",
        "_Z34ksl_nanovg_fill_paint_box_gradientffffffPKfS0_",
        "_Z35ksl_nanovg_rounded_rect_draw_strokeffffffffff",
        "_Z36ksl_nanovg_circle_draw_fill_gradientfffPKfS0_",
        "_Z37ksl_nanovg_fill_paint_linear_gradientffffPKfS0_",
        "_Z37ksl_nanovg_fill_paint_radial_gradientffffPKfS0_",
        "_Z39ksl_nanovg_rounded_rect_draw_fill_colorfffffffff",
        "_Z42ksl_nanovg_rounded_rect_draw_fill_gradientfffffPKfS0_",
    };
    void* library = dlopen(KSTEST_ENGINE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library) << dlerror();
    std::string missing;
    for (const char* name : kTyped)
        if (!dlsym(library, name)) missing += std::string(name) + "\n";
    dlclose(library);
    EXPECT_EQ(48u, sizeof(kTyped) / sizeof(kTyped[0]));
    EXPECT_TRUE(missing.empty()) << "calls without their typed symbol:\n" << missing;
}

TEST(ExportedNames, NoCallIsExportedOnlyMangled) {
    const std::vector<std::string> symbols = defined_dynamic_symbols(KSTEST_ENGINE_LIBRARY);
    ASSERT_GT(symbols.size(), 1000u);
    const std::set<std::string> names(symbols.begin(), symbols.end());
    // The length of the name after _Z, then the name itself.
    const std::regex mangled_call("^_Z([0-9]+)((ksl_|KSL_C_)[A-Za-z0-9_]*)");
    std::string list;
    for (const std::string& symbol : symbols) {
        std::smatch m;
        if (!std::regex_search(symbol, m, mangled_call)) continue;
        const std::string plain = m[2].str().substr(0, std::stoul(m[1].str()));
        if (!names.count(plain)) list += symbol + "\n";
    }
    EXPECT_TRUE(list.empty()) << "calls exported only mangled:\n" << list;
}

} // namespace
