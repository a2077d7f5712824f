// The stack of scopes callers open inside a UI frame: what each begin or push the UI library accepted
// opened, innermost last, and how each kind is closed. Ends and pops are honoured against it alone, so
// the library always sees its scopes closed in the order they opened, whatever order a script calls.
#include "ui/ksc_imgui_data.h"

#include "base/ksc_log.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <kne_node_editor.h>
#include <ksplot.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ksc {

namespace {

struct Scope {
    ImguiScopeKind kind;
    void* what;
    std::string title; // the label or id it was begun with; a region's title is read from its window
};

// The library's tab bar end does nothing in a window that skips its items (one collapsed since the bar
// began); the bar is ended all the same, or it would stay the current one.
void end_tab_bar(void*) {
    ImGuiWindow* window = GImGui->CurrentWindow;
    const bool skip = window->SkipItems;
    window->SkipItems = false;
    ImGui::EndTabBar();
    window->SkipItems = skip;
}

// The table ending is the current one (tables are kept by index: a pointer moves when another is made).
void end_table(void*) {
    _imgui_table_before_end(GImGui->CurrentTable);
    ImGui::EndTable();
}

void end_draw_list_clip_rect(void* what) {
    static_cast<ImDrawList*>(what)->PopClipRect();
}

enum Role { CONTENT, REGION, VALUE };

struct KindRow {
    const char* name; // in the log: "the innermost open scope is <name>"
    Role role;
    void (*end)(void* what);
    const char* begun_by; // the kz_imgui entry that begins it, for the line of a scope left open
};

// In the order of ImguiScopeKind.
const KindRow kKinds[] = {
    {"a window", REGION, [](void*) { ImGui::End(); }, "window_begin"},
    {"a child region", REGION, [](void*) { ImGui::EndChild(); }, "begin_child"},
    {"a popup", REGION, [](void*) { ImGui::EndPopup(); }, "popup_begin"},
    {"a menu", REGION, [](void*) { ImGui::EndMenu(); }, "menu_begin"},
    {"the main menu bar", REGION, [](void*) { ImGui::EndMainMenuBar(); }, "menu_begin_main_bar"},
    {"a list box", REGION, [](void*) { ImGui::EndListBox(); }, "list_box_begin"},
    {"a node editor", REGION, [](void*) { kne::EndNodeEditor(); }, "imnodes_begin_node_editor"},
    {"a menu bar", CONTENT, [](void*) { ImGui::EndMenuBar(); }, "menu_begin_bar"},
    {"a tree node", CONTENT, [](void*) { ImGui::TreePop(); }, "tree_node"},
    {"a group", CONTENT, [](void*) { ImGui::EndGroup(); }, "group_begin"},
    {"a tab bar", CONTENT, end_tab_bar, "tab_bar_begin"},
    {"a tab item", CONTENT, [](void*) { ImGui::EndTabItem(); }, "tab_item_begin"},
    {"a table", CONTENT, end_table, "begin_table"},
    {"columns", CONTENT, [](void*) { ImGui::EndColumns(); }, "columns"},
    {"a chart", CONTENT, [](void*) { ksplot::chart::EndPlot(); }, "implot_begin_plot"},
    {"a node", CONTENT, [](void*) { kne::EndNode(); }, "imnodes_begin_node"},
    {"a node title bar", CONTENT, [](void*) { kne::EndNodeTitleBar(); }, "imnodes_begin_node_title_bar"},
    {"an input attribute", CONTENT, [](void*) { kne::EndInputAttribute(); }, "imnodes_begin_input_attribute"},
    {"an output attribute", CONTENT, [](void*) { kne::EndOutputAttribute(); },
     "imnodes_begin_output_attribute"},
    {"a style colour", VALUE, [](void*) { ImGui::PopStyleColor(); }, "push_style_color"},
    {"a style variable", VALUE, [](void*) { ImGui::PopStyleVar(); }, "push_style_var_1f"},
    {"an item width", VALUE, [](void*) { ImGui::PopItemWidth(); }, "push_item_width"},
    {"a font", VALUE, [](void*) { ImGui::PopFont(); }, "push_font"},
    {"a clip rectangle", VALUE, [](void*) { ImGui::PopClipRect(); }, "push_clip_rect"},
    {"a draw-list clip rectangle", VALUE, end_draw_list_clip_rect, "push_clip_rect"},
    {"a disabled block", VALUE, [](void*) { ImGui::EndDisabled(); }, "begin_disabled"},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == IMGUI_SCOPE_KIND_COUNT, "a row for every scope kind");

// A call's refusals (or its closings of what was left open inside) after the line that told the first:
// counted, and their number told when the UI ends, so that a mistake made every frame writes no line
// per frame.
struct Told {
    const char* call;
    bool closing; // the closings' line, not the refusals'
    unsigned long long again;
};

// The UI context's scopes, the calls whose line was written while it runs, and the frame's own window
// (where what no region holds goes).
std::vector<Scope> g_scopes;
std::vector<Told> g_told;
const ImGuiWindow* g_frame_window = nullptr;
// The places (kind and title) whose scopes a frame's end closed and told, while the UI runs.
std::vector<std::pair<ImguiScopeKind, std::string>> g_left_open_told;

// True the first time while the UI runs for this call and line; later times are counted.
bool first_time(const char* call, bool closing) {
    for (Told& t : g_told)
        if (t.closing == closing && !strcmp(t.call, call)) {
            ++t.again;
            return false;
        }
    g_told.push_back({call, closing, 0});
    return true;
}

const char* innermost_name() {
    return g_scopes.empty() ? "none" : kKinds[g_scopes.back().kind].name;
}

// One line for a refused call, the first time: `open` names the scope that stood in its way (null: none
// is open), `wanted` what the call needed.
void refused(const char* call, const char* open, const char* wanted) {
    if (!call || !_imgui_in_frame() || !first_time(call, false)) return;
    if (!open)
        LogMgr::get()->tracef_warning(
            "UI - %s refused: no scope is open, it needs %s (later refusals of it are counted, "
            "their number told when the UI ends).",
            call, wanted);
    else
        LogMgr::get()->tracef_warning(
            "UI - %s refused: the innermost open scope is %s, it needs %s (later refusals of it "
            "are counted, their number told when the UI ends).",
            call, open, wanted);
}

// What a call acting inside one of `kinds` needs, for its line: "a table", "a popup, a menu or ...".
std::string wanted_of(unsigned kinds) {
    std::vector<const char*> names;
    for (int k = 0; k < IMGUI_SCOPE_KIND_COUNT; ++k)
        if (kinds & imgui_scope_bit(static_cast<ImguiScopeKind>(k))) names.push_back(kKinds[k].name);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// Closes the scopes above the first `keep`, innermost first.
void close_above(size_t keep) {
    while (g_scopes.size() > keep) {
        const Scope s = g_scopes.back();
        g_scopes.pop_back();
        kKinds[s.kind].end(s.what);
    }
}

// The index of the innermost scope of that kind, or -1.
long innermost_of(ImguiScopeKind kind) {
    for (size_t i = g_scopes.size(); i-- > 0;)
        if (g_scopes[i].kind == kind) return static_cast<long>(i);
    return -1;
}

} // namespace

void _imgui_scopes_reset() {
    g_scopes.clear();
    g_frame_window = GImGui ? GImGui->CurrentWindow : nullptr;
}

void _imgui_scope_open(ImguiScopeKind kind, void* what, const char* title) {
    if (!_imgui_in_frame()) return;
    // Regions and tables keep the window they made (a table that scrolls makes one of its own).
    if (!what && (kKinds[kind].role == REGION || kind == IMGUI_SCOPE_TABLE)) what = GImGui->CurrentWindow;
    g_scopes.push_back({kind, what, title ? title : ""});
}

void _imgui_scope_refuse(const char* call, const char* wanted) {
    refused(call, g_scopes.empty() ? nullptr : innermost_name(), wanted);
}

bool _imgui_scope_close(ImguiScopeKind kind, const char* call, const void* what) {
    if (!_imgui_in_frame()) return false;
    if (kKinds[kind].role == REGION) {
        const long at = innermost_of(kind);
        if (at < 0) {
            _imgui_scope_refuse(call, kKinds[kind].name);
            return false;
        }
        const size_t inside = g_scopes.size() - static_cast<size_t>(at) - 1;
        if (inside > 0 && first_time(call, true))
            LogMgr::get()->tracef_warning(
                "UI - %s closes first the %zu scope(s) still open inside, the innermost "
                "%s (later times are counted, their number told when the UI ends).",
                call, inside, innermost_name());
        close_above(static_cast<size_t>(at));
        return true;
    }
    if (g_scopes.empty() || g_scopes.back().kind != kind || (what && g_scopes.back().what != what)) {
        _imgui_scope_refuse(call, kKinds[kind].name);
        return false;
    }
    close_above(g_scopes.size() - 1);
    return true;
}

bool _imgui_scope_inside(unsigned kinds, const char* call, bool past_trees) {
    if (!_imgui_in_frame()) return false;
    for (size_t i = g_scopes.size(); i-- > 0;) {
        const Scope& s = g_scopes[i];
        if (kKinds[s.kind].role == VALUE || (past_trees && s.kind == IMGUI_SCOPE_TREE)) continue;
        if (!(kinds & imgui_scope_bit(s.kind))) {
            if (call) refused(call, kKinds[s.kind].name, wanted_of(kinds).c_str());
            return false;
        }
        return true;
    }
    if (call) refused(call, nullptr, wanted_of(kinds).c_str());
    return false;
}

bool _imgui_scope_innermost_is(ImguiScopeKind kind) {
    return _imgui_in_frame() && !g_scopes.empty() && g_scopes.back().kind == kind;
}

bool _imgui_scope_open_here(unsigned kinds) {
    for (size_t i = g_scopes.size(); i-- > 0;) {
        if (kinds & imgui_scope_bit(g_scopes[i].kind)) return true;
        if (kKinds[g_scopes[i].kind].role == REGION) break;
    }
    return false;
}

bool _imgui_scope_open_anywhere(unsigned kinds) {
    for (const Scope& s : g_scopes)
        if (kinds & imgui_scope_bit(s.kind)) return true;
    return false;
}

bool _imgui_scope_table_in(const ImGuiWindow* window) {
    const void* region = g_frame_window;
    for (const Scope& s : g_scopes) {
        if (kKinds[s.kind].role == REGION) region = s.what;
        if (s.kind == IMGUI_SCOPE_TABLE && (region == window || s.what == window)) return true;
    }
    return false;
}

void _imgui_scopes_close_all() {
    // Each place that leaves a scope open is told once; later frames close its scopes quietly.
    for (const Scope& s : g_scopes) {
        std::string title = s.title;
        if (title.empty() && kKinds[s.kind].role == REGION && s.what)
            title = static_cast<const ImGuiWindow*>(s.what)->Name;
        const auto place = std::make_pair(s.kind, title);
        if (std::find(g_left_open_told.begin(), g_left_open_told.end(), place) != g_left_open_told.end())
            continue;
        g_left_open_told.push_back(place);
        LogMgr::get()->tracef_warning(
            "UI - a frame ended with %s still open, begun by kz_imgui.%s(\"%s\") without its end: it is "
            "closed at each frame's end (no further line for this place).",
            kKinds[s.kind].name, kKinds[s.kind].begun_by, title.c_str());
    }
    close_above(0);
}

void _imgui_scopes_forget_told() {
    g_left_open_told.clear();
    g_told.clear();
}

void _imgui_scopes_tell_counts() {
    for (const Told& t : g_told) {
        if (t.again == 0) continue;
        if (t.closing)
            LogMgr::get()->tracef_warning(
                "UI - %s closed scopes still open inside %llu more time(s) after its first line.", t.call,
                t.again);
        else
            LogMgr::get()->tracef_warning("UI - %s was refused %llu more time(s) after its first line.",
                                          t.call, t.again);
    }
    g_told.clear();
}

} // namespace ksc
