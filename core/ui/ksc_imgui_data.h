// The process-wide state that the UI's source files share. Internal to the UI layer and its tests.
#pragma once

#include "base/ksc_thread.h"
#include "ui/ksc_imgui.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ImDrawList;
struct ImFont;
struct ImGuiContext;
struct ImGuiTable;
struct ImGuiWindow;
struct ImVec2;
struct ImVec4;

namespace ksc {

struct imgui_plotline_s;
struct imgui_combo_box_s;

constexpr int IMGUI_KEY_COUNT = 512;

// Read by other threads' refused calls and the input queues.
extern std::atomic<bool> g_imgui_initialized;
extern ImGuiContext* g_imgui_context;
extern std::string g_imgui_init_filename;
extern int g_imgui_frame_counter;
extern int g_imgui_window_counter;
extern int g_imgui_draw_list_type;
extern std::vector<imgui_font_s*> g_imgui_fonts;
extern std::vector<uint32_t> g_imgui_input_queue_characters;
extern ThreadLock g_imgui_input_queue_characters_lock;
extern bool g_imgui_KeysDown[IMGUI_KEY_COUNT];
// Keys pressed since the last frame took the key states: a press shows in one frame even when its
// release came before that frame.
extern bool g_imgui_KeysPressed[IMGUI_KEY_COUNT];
extern int g_imgui_KeysDown_counter;
extern ThreadLock g_imgui_KeysDown_lock;
extern std::vector<imgui_plotline_s*> g_imgui_plotline_vector;
extern std::vector<imgui_combo_box_s*> g_imgui_combobox_vector;

// The life of the UI's parts, called by the UI context (ksc_imgui.cpp). Plots (ksc_imgui_plots.cpp):
// the chart context (made by init, dropped by terminate), the records of all three registries, and
// the start of a UI frame. Editors (ksc_imgui_editors.cpp, ksc_imgui_nodes.cpp): the node editor's
// context at init; every editor, the browser and the node editor's context go at terminate.
void _imgui_plots_init();
void _imgui_plots_terminate();
void _imgui_plots_free();
void _imgui_plots_new_frame();
void _imgui_nodes_init();
void _imgui_nodes_terminate();
void _imgui_editors_terminate();

// Frees every plot-line and combo-box record and empties both registries.
void _imgui_free_widget_registries();

// True inside an open UI frame of an initialised context, called from the window the UI serves:
// where widgets and windows may be drawn.
bool _imgui_in_frame();
// True when the UI is started and the caller is the window it serves (another gets its one line).
bool _imgui_live();
// True for the registries of plots, combo boxes and editors: while the UI is not started (records may
// be made before it), or for the window it serves.
bool _imgui_registry_ok();
// Inside a frame, a label or identifier the UI library can tell apart from its window (not null, not
// empty or hashing to the window itself or to 0) and not too long to draw.
bool _imgui_label_ok(const char* label);
// Inside a frame, a title a caller's window may take: not one the library gives its own windows (the
// main menu bar, menus, popups, combo lists, tooltips: the caller's window would take their place, its
// flags with it), and not that of a window open now (begun again inside itself, it would share the
// open begin's id stack, trees and tables).
bool _imgui_window_title_ok(const char* title);
// Before a table's layout (its first row, header or end): enables its first column when a caller
// disabled or hid them all, which the UI library's layout takes for granted.
void _imgui_table_keep_one_column(ImGuiTable* table);
// Before a table's end: the above, and the cursor back where the table's last row ended.
void _imgui_table_before_end(ImGuiTable* table);

// ---- The scopes callers open, on one stack per UI context (ksc_imgui_scopes.cpp) ----
// Every begin or push the UI library accepted is recorded with its kind; an end or a pop reaches the
// library only when the innermost open scope is of its kind, so that the library sees its scopes
// closed in the order they opened. Regions (the library's windows: windows, children, popups,
// menus, the main menu bar, list boxes, node editors) close what was opened inside them before they
// end; the frame's end closes what is left. Value pushes (colours, style values, item widths, fonts,
// clip rectangles, disabled blocks) do not nest the layout: calls that act inside a scope look past
// them. A call's first refusal, and its first closing of what was left open inside, each get a log
// line; later ones are counted, and their number is told when the UI ends.
enum ImguiScopeKind {
    IMGUI_SCOPE_WINDOW,
    IMGUI_SCOPE_CHILD,
    IMGUI_SCOPE_POPUP,
    IMGUI_SCOPE_MENU,
    IMGUI_SCOPE_MAIN_MENU_BAR,
    IMGUI_SCOPE_LIST_BOX,
    IMGUI_SCOPE_NODE_EDITOR,
    IMGUI_SCOPE_MENU_BAR,
    IMGUI_SCOPE_TREE,
    IMGUI_SCOPE_GROUP,
    IMGUI_SCOPE_TAB_BAR,
    IMGUI_SCOPE_TAB_ITEM,
    IMGUI_SCOPE_TABLE,
    IMGUI_SCOPE_COLUMNS,
    IMGUI_SCOPE_CHART,
    IMGUI_SCOPE_NODE,
    IMGUI_SCOPE_TITLE_BAR,
    IMGUI_SCOPE_INPUT_ATTRIBUTE,
    IMGUI_SCOPE_OUTPUT_ATTRIBUTE,
    IMGUI_SCOPE_STYLE_COLOR,
    IMGUI_SCOPE_STYLE_VAR,
    IMGUI_SCOPE_ITEM_WIDTH,
    IMGUI_SCOPE_FONT,
    IMGUI_SCOPE_CLIP_RECT,
    IMGUI_SCOPE_DRAW_LIST_CLIP_RECT, // what: the ImDrawList
    IMGUI_SCOPE_DISABLED,
    IMGUI_SCOPE_KIND_COUNT
};
constexpr unsigned imgui_scope_bit(ImguiScopeKind kind) {
    return 1u << kind;
}
// Records a scope the library has just opened; `what` is what its end needs (a region's and a table's:
// the window current after its begin).
void _imgui_scope_open(ImguiScopeKind kind, void* what = nullptr, const char* title = nullptr);
// An end or a pop named `call`: true when the innermost open scope is of that kind (and, with `what`,
// is that one), and it is then closed through the library; else the call is refused with its line. A
// region's end closes first what was opened inside it (its innermost of that kind).
bool _imgui_scope_close(ImguiScopeKind kind, const char* call, const void* what = nullptr);
// For a call named `call` that acts inside a scope: true when the innermost open scope, past the
// value pushes (and the tree levels when `past_trees`: a tree's rows go on in its table), is of one of
// `kinds`; else refused with its line (none for a null `call`).
bool _imgui_scope_inside(unsigned kinds, const char* call, bool past_trees = false);
// True when the innermost open scope is of that kind.
bool _imgui_scope_innermost_is(ImguiScopeKind kind);
// True when a scope of one of `kinds` is open since the innermost region began (the region included),
// or anywhere on the stack.
bool _imgui_scope_open_here(unsigned kinds);
bool _imgui_scope_open_anywhere(unsigned kinds);
// True when a table is open in that window (or made it, scrolling).
bool _imgui_scope_table_in(const ImGuiWindow* window);
// A call refused for what is open: its line, which says what it `wanted`.
void _imgui_scope_refuse(const char* call, const char* wanted);
// The frame's end: closes every scope still open, innermost first; each place (begin entry and
// title) that left one open is told once while the UI runs.
void _imgui_scopes_close_all();
// A new UI start tells every place and call again.
void _imgui_scopes_forget_told();
// The UI's end: one line for each call refused (or closing) again after its first line, with the count.
void _imgui_scopes_tell_counts();
// A new frame (or context) starts with no scope open.
void _imgui_scopes_reset();
// The longest label, caption or chart text the UI takes: the library draws one in a single call, whose
// four vertices a byte must stay within its 16-bit indices. Longer ones are refused, the first of
// them in a context with a log line.
constexpr long kImguiLabelMaxBytes = 16383;
bool _imgui_text_fits(const char* text); // true for null
// Sizes and positions handed to the library are held within this many pixels of 0 (16 screens of
// 4096): some become integers or counts of lines and points there. One that is not a number is 0,
// which the library's calls take as their default.
constexpr float kImguiMaxExtent = 65536.0f;
float _imgui_extent(float v);
// A corner rounding the library can draw: below a hundredth of a pixel (or not a number) 0, square
// corners, as the library sizes an arc's segments from a table with no entry for a radius that rounds
// to 0 pixels and divides by it; above, held to the range, as the same table is read at the radius's
// whole number.
float _imgui_rounding(float v);
ImVec2 _imgui_extent2(float x, float y);
// Texts longer than this go to a draw list in pieces of at most this many bytes: the library reserves
// four vertices a byte for one text, and one reservation must stay within its 16-bit indices.
constexpr long kImguiTextPieceBytes = 4096;
// A draw list's text as the library's own text call draws it, in pieces when it is long; a null end is
// the text's terminator.
void _imgui_add_text(ImDrawList* d, ImFont* font, float size, const ImVec2& pos, unsigned int col,
                     const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip);
// Applies the named look of the system's own (not the library's); false for an unknown name.
bool _imgui_style_preset(const char* name);

} // namespace ksc
