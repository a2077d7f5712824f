// The process-wide state that the UI's source files share. Internal to the UI layer and its tests.
#pragma once

#include "base/ksc_thread.h"
#include "ui/ksc_imgui.h"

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

extern bool g_imgui_initialized;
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

// True inside an open UI frame of an initialised context: where widgets and windows may be drawn.
bool _imgui_in_frame();
// Inside a frame, a label or identifier the UI library can tell apart from its window (not null, not
// empty or hashing to the window itself or to 0) and not too long to draw.
bool _imgui_label_ok(const char* label);
// Closes what a caller left open inside the current window (tables, tab bars, tree levels, groups,
// ids, fonts, colours, style values, disabled items, columns), so that the window can end.
void _imgui_close_window_contents();
// Ends the current window (not the frame's own) the way it was begun: a window, child, popup or menu.
void _imgui_end_window();
// Before a table's layout (its first row, header or end): enables its first column when a caller
// disabled or hid them all, which the UI library's layout takes for granted.
void _imgui_table_keep_one_column(ImGuiTable* table);
// Before a table's end: the above, and the cursor back where the table's last row ended.
void _imgui_table_before_end(ImGuiTable* table);
// Records of what callers began or pushed in this frame, each with its window and table: an end or a
// pop takes only the innermost of its kind, and only in the window and table it began in, never what
// the UI library or a container (a menu bar, a list box, a node) pushed for itself. depth is the
// stack's height with the entry (the group stack, the window's item-width or id stack).
enum ImguiCallerKind {
    IMGUI_CALLER_GROUP,
    IMGUI_CALLER_ITEM_WIDTH,
    IMGUI_CALLER_TREE,
    IMGUI_CALLER_KIND_COUNT
};
void _imgui_caller_push(ImguiCallerKind kind, int depth);
// True (and the record gone) when the innermost entry of the stack now depth high is the caller's.
bool _imgui_caller_pop(ImguiCallerKind kind, int depth);
// A new frame (or context) forgets the records of what callers began in the last one, and of the list
// boxes.
void _imgui_caller_pushes_reset();
void _imgui_list_boxes_reset();
// Forgets the clip rectangles callers pushed (a new frame), and pops what a window left pushed.
void _imgui_frame_clip_reset();
void _imgui_pop_window_clips(ImGuiWindow* window);
// Stack heights a container of the UI library left when it began in a window (a menu bar's group, the
// columns' item width), below which a caller's pop would take the container's own entry.
enum ImguiMarkKind { IMGUI_MARK_GROUP, IMGUI_MARK_ITEM_WIDTH };
void _imgui_mark(ImguiMarkKind kind, int height);
int _imgui_marked_height(ImguiMarkKind kind); // for the current window, 0 when none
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
