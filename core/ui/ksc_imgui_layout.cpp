// Windows, layout, tables and style. Each call checks what the UI library would assert on (pairing,
// index ranges, flag sets, conditions) and refuses it instead.
#include "ui/ksc_imgui_layout.h"

#include "ui/ksc_imgui_data.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksc {
namespace imgui {

namespace {

bool ctx() {
    return _imgui_live() && ImGui::GetCurrentContext();
}

bool in_frame() {
    return _imgui_in_frame();
}

bool finite(float v) {
    return std::isfinite(v);
}

// The library takes no condition but one of its four bits (or none); anything else means always.
int condition_of(int condition) {
    switch (condition) {
    case ImGuiCond_Always:
    case ImGuiCond_Once:
    case ImGuiCond_FirstUseEver:
    case ImGuiCond_Appearing:
        return condition;
    default:
        return ImGuiCond_Always;
    }
}

// Window flags a caller may give: the public ones below the library's internal kinds (child, tooltip,
// popup, modal, child menu), which its own calls set.
int window_flags(int flags, bool child) {
    const int public_mask =
        child ? (ImGuiWindowFlags_NavFlattened << 1) - 1 : ImGuiWindowFlags_NavFlattened - 1;
    return flags & public_mask;
}

// The table a call named `call` acts inside: the innermost open scope past value pushes and tree
// levels (a tree's rows go on in its table), or null (the refusal's line unless `call` is null).
ImGuiTable* current_table(const char* call) {
    if (!_imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_TABLE), call, true)) return nullptr;
    return GImGui->CurrentTable;
}

// The current table, about to be laid out if it is not yet.
ImGuiTable* table_for_layout(const char* call) {
    ImGuiTable* t = current_table(call);
    _imgui_table_keep_one_column(t);
    return t;
}

ImGuiOldColumns* current_columns() {
    if (!in_frame()) return nullptr;
    return GImGui->CurrentWindow->DC.CurrentColumns;
}

bool is_rounding(int variable) {
    switch (variable) {
    case ImGuiStyleVar_WindowRounding:
    case ImGuiStyleVar_ChildRounding:
    case ImGuiStyleVar_PopupRounding:
    case ImGuiStyleVar_FrameRounding:
    case ImGuiStyleVar_ScrollbarRounding:
    case ImGuiStyleVar_GrabRounding:
    case ImGuiStyleVar_TabRounding:
        return true;
    default:
        return false;
    }
}

// Style variables by index: 1 or 2 floats.
int style_var_components(int variable) {
    switch (variable) {
    case ImGuiStyleVar_WindowPadding:
    case ImGuiStyleVar_WindowMinSize:
    case ImGuiStyleVar_WindowTitleAlign:
    case ImGuiStyleVar_FramePadding:
    case ImGuiStyleVar_ItemSpacing:
    case ImGuiStyleVar_ItemInnerSpacing:
    case ImGuiStyleVar_CellPadding:
    case ImGuiStyleVar_ButtonTextAlign:
    case ImGuiStyleVar_SelectableTextAlign:
        return 2;
    default:
        return variable >= 0 && variable < ImGuiStyleVar_COUNT ? 1 : 0;
    }
}

// The style's colour slot of each colour kind 1 to 53; others name the text colour.
const int kColorSlots[54] = {
    ImGuiCol_Text,
    ImGuiCol_WindowBg,              // 1
    ImGuiCol_TitleBg,               // 2
    ImGuiCol_PlotLines,             // 3
    ImGuiCol_FrameBg,               // 4
    ImGuiCol_TitleBgActive,         // 5
    ImGuiCol_TitleBgCollapsed,      // 6
    ImGuiCol_PlotHistogram,         // 7
    ImGuiCol_PopupBg,               // 8
    ImGuiCol_Button,                // 9
    ImGuiCol_Separator,             // 10
    ImGuiCol_ResizeGrip,            // 11
    ImGuiCol_PlotLinesHovered,      // 12
    ImGuiCol_PlotHistogramHovered,  // 13
    ImGuiCol_ButtonHovered,         // 14
    ImGuiCol_SeparatorHovered,      // 15
    ImGuiCol_ResizeGripHovered,     // 16
    ImGuiCol_Header,                // 17
    ImGuiCol_HeaderHovered,         // 18
    ImGuiCol_SliderGrab,            // 19
    ImGuiCol_CheckMark,             // 20
    ImGuiCol_ScrollbarBg,           // 21
    ImGuiCol_ScrollbarGrab,         // 22
    ImGuiCol_ScrollbarGrabHovered,  // 23
    ImGuiCol_Text,                  // 24
    ImGuiCol_PopupBg,               // 25
    ImGuiCol_TextDisabled,          // 26
    ImGuiCol_ChildBg,               // 27
    ImGuiCol_Border,                // 28
    ImGuiCol_BorderShadow,          // 29
    ImGuiCol_FrameBgHovered,        // 30
    ImGuiCol_FrameBgActive,         // 31
    ImGuiCol_MenuBarBg,             // 32
    ImGuiCol_ScrollbarGrabActive,   // 33
    ImGuiCol_SliderGrabActive,      // 34
    ImGuiCol_ButtonActive,          // 35
    ImGuiCol_HeaderActive,          // 36
    ImGuiCol_SeparatorActive,       // 37
    ImGuiCol_ResizeGripActive,      // 38
    ImGuiCol_Button,                // 39
    ImGuiCol_ButtonHovered,         // 40
    ImGuiCol_ButtonActive,          // 41
    ImGuiCol_PlotLinesHovered,      // 42
    ImGuiCol_TextSelectedBg,        // 43
    ImGuiCol_ModalWindowDimBg,      // 44
    ImGuiCol_DragDropTarget,        // 45
    ImGuiCol_NavHighlight,          // 46
    ImGuiCol_NavWindowingHighlight, // 47
    ImGuiCol_ModalWindowDimBg,      // 48
    ImGuiCol_Tab,                   // 49
    ImGuiCol_TabHovered,            // 50
    ImGuiCol_TabActive,             // 51
    ImGuiCol_TabUnfocused,          // 52
    ImGuiCol_TabUnfocusedActive,    // 53
};

} // namespace

// ---- Windows ----

void set_next_window_pos(int x, int y, int condition) {
    if (!in_frame()) return;
    ImGui::SetNextWindowPos(_imgui_extent2(static_cast<float>(x), static_cast<float>(y)),
                            condition_of(condition), ImVec2(0, 0));
}

void set_next_window_size(int width, int height, int condition) {
    if (!in_frame()) return;
    ImGui::SetNextWindowSize(_imgui_extent2(static_cast<float>(width), static_cast<float>(height)),
                             condition_of(condition));
}

void set_next_window_size_constraints(float min_width, float min_height, float max_width, float max_height) {
    if (!in_frame() || !finite(min_width) || !finite(min_height) || !finite(max_width) || !finite(max_height))
        return;
    ImGui::SetNextWindowSizeConstraints(_imgui_extent2(min_width, min_height),
                                        _imgui_extent2(max_width, max_height));
}

void set_next_window_collapsed(bool collapsed, int condition) {
    if (!in_frame()) return;
    ImGui::SetNextWindowCollapsed(collapsed, condition_of(condition));
}

void set_next_window_focus() {
    if (in_frame()) ImGui::SetNextWindowFocus();
}

void set_next_window_bg_alpha(float alpha) {
    if (in_frame() && finite(alpha)) ImGui::SetNextWindowBgAlpha(alpha);
}

void set_next_window_content_size(float width, float height) {
    if (in_frame() && finite(width) && finite(height))
        ImGui::SetNextWindowContentSize(_imgui_extent2(width, height));
}

// Not a window with a table open in it: moving it would leave the table's rows where the window was.
void set_window_pos(const char* title, float x, float y, int condition) {
    if (!in_frame() || !title || !finite(x) || !finite(y) ||
        _imgui_scope_table_in(ImGui::FindWindowByName(title)))
        return;
    ImGui::SetWindowPos(title, _imgui_extent2(x, y), condition_of(condition));
}

void set_window_size(const char* title, float width, float height, int condition) {
    if (!in_frame() || !title || !finite(width) || !finite(height)) return;
    ImGui::SetWindowSize(title, _imgui_extent2(width, height), condition_of(condition));
}

void set_window_collapsed(const char* title, bool collapsed, int condition) {
    if (!in_frame() || !title) return;
    ImGui::SetWindowCollapsed(title, collapsed, condition_of(condition));
}

void set_window_focus(const char* title) {
    if (!in_frame() || !title) return;
    ImGui::SetWindowFocus(title);
}

int begin(const char* title, int x, int y, int width, int height, int flags, int pos_condition,
          int size_condition, bool* open) {
    set_next_window_pos(x, y, pos_condition);
    set_next_window_size(width, height, size_condition);
    return begin_v2(title, flags, open);
}

int begin_v2(const char* title, int flags, bool* open) {
    if (!in_frame()) return 0;
    ++g_imgui_window_counter;
    char name[256] = {};
    if (title && title[0])
        snprintf(name, sizeof name, "%s", title);
    else
        snprintf(name, sizeof name, "window(%d)", g_imgui_window_counter);
    if (!_imgui_window_title_ok(name)) return 0;
    bool shown_open = open ? *open : true;
    // Begun even when collapsed: the window's end is owed in any case.
    const bool visible = ImGui::Begin(name, open ? &shown_open : nullptr, window_flags(flags, false));
    _imgui_scope_open(IMGUI_SCOPE_WINDOW);
    if (open) *open = shown_open;
    return visible ? 1 : 0;
}

void end() {
    _imgui_scope_close(IMGUI_SCOPE_WINDOW, "window_end");
}

int begin_child(const char* id, float width, float height, bool border, int flags) {
    if (!_imgui_label_ok(id)) return 0;
    // A size that is not a number takes the room left, as 0 does.
    const ImVec2 size = _imgui_extent2(width, height);
    const bool visible = ImGui::BeginChild(id, size, border, window_flags(flags, true));
    _imgui_scope_open(IMGUI_SCOPE_CHILD, nullptr, id);
    return visible ? 1 : 0;
}

void end_child() {
    _imgui_scope_close(IMGUI_SCOPE_CHILD, "end_child");
}

void get_window_pos_size(float* x, float* y, float* width, float* height) {
    if (!in_frame()) return;
    const ImVec2 p = ImGui::GetWindowPos();
    const ImVec2 s = ImGui::GetWindowSize();
    if (x) *x = p.x;
    if (y) *y = p.y;
    if (width) *width = s.x;
    if (height) *height = s.y;
}

float get_window_width() {
    return in_frame() ? ImGui::GetWindowWidth() : 0.0f;
}

float get_window_height() {
    return in_frame() ? ImGui::GetWindowHeight() : 0.0f;
}

int is_window_hovered() {
    return in_frame() && ImGui::IsWindowHovered() ? 1 : 0;
}

int is_any_window_hovered() {
    return in_frame() && ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) ? 1 : 0;
}

// ---- Layout ----

void same_line(float offset_from_start_x, float spacing) {
    if (in_frame() && finite(offset_from_start_x) && finite(spacing))
        ImGui::SameLine(_imgui_extent(offset_from_start_x), _imgui_extent(spacing));
}

void separator() {
    if (in_frame()) ImGui::Separator();
}

void spacing() {
    if (in_frame()) ImGui::Spacing();
}

void bullet() {
    if (in_frame()) ImGui::Bullet();
}

void add_widget(int code) {
    if (!in_frame()) return;
    switch (code) {
    case 1:
        ImGui::Separator();
        break;
    case 2:
        ImGui::SameLine();
        break;
    case 3:
        ImGui::Bullet();
        break;
    case 4:
        ImGui::Spacing();
        break;
    case 5:
        ImGui::NewLine();
        break;
    default:
        break;
    }
}

// Sizes and offsets that reach the cursor are numbers: a NaN one would carry on to every item after it.
void indent(float width) {
    if (in_frame() && finite(width)) ImGui::Indent(_imgui_extent(width));
}

void unindent(float width) {
    if (in_frame() && finite(width)) ImGui::Unindent(_imgui_extent(width));
}

float set_indent_spacing(float spacing) {
    if (!ctx()) return 0.0f;
    ImGuiStyle& s = ImGui::GetStyle();
    const float previous = s.IndentSpacing;
    s.IndentSpacing = _imgui_extent(spacing);
    return previous;
}

void group_begin() {
    if (!in_frame()) return;
    ImGui::BeginGroup();
    _imgui_scope_open(IMGUI_SCOPE_GROUP);
}

void group_end() {
    _imgui_scope_close(IMGUI_SCOPE_GROUP, "group_end");
}

// Columns are laid out by per-column arrays: the count is held to what a window can show.
constexpr int kMaxColumns = 64;

namespace {

// Columns laid out with their clip rectangles in order: one whose right edge came before its left (a
// column of no width, or offsets set out of order) would reach a draw list as it is when the next
// column is entered, and the library takes no such rectangle.
void begin_columns(int count, bool border) {
    ImGui::Columns(count, nullptr, border);
    if (ImGuiOldColumns* c = current_columns())
        for (ImGuiOldColumnData& column : c->Columns) {
            column.ClipRect.Max.x = ImMax(column.ClipRect.Min.x, column.ClipRect.Max.x);
            column.ClipRect.Max.y = ImMax(column.ClipRect.Min.y, column.ClipRect.Max.y);
        }
}

} // namespace

void columns(int count, bool border) {
    if (!in_frame() || count < 1 || count > kMaxColumns) return;
    // The innermost columns are laid out again with the new count, or end with a count of 1.
    if (_imgui_scope_innermost_is(IMGUI_SCOPE_COLUMNS)) {
        if (count == 1) {
            _imgui_scope_close(IMGUI_SCOPE_COLUMNS, "columns");
        } else {
            begin_columns(count, border);
        }
        return;
    }
    if (count == 1) {
        // Nothing to end unless columns are open here under something else.
        if (_imgui_scope_open_here(imgui_scope_bit(IMGUI_SCOPE_COLUMNS)))
            _imgui_scope_refuse("columns", "its columns innermost");
        return;
    }
    // A window has one set of columns at a time, and none inside a table: the table's end would
    // restore the item widths the columns pushed.
    if (_imgui_scope_open_here(imgui_scope_bit(IMGUI_SCOPE_COLUMNS) | imgui_scope_bit(IMGUI_SCOPE_TABLE))) {
        _imgui_scope_refuse("columns", "no columns or table open in its window");
        return;
    }
    begin_columns(count, border);
    _imgui_scope_open(IMGUI_SCOPE_COLUMNS);
}

void column_next() {
    if (_imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_COLUMNS), "column_next")) ImGui::NextColumn();
}

float column_get_width(int index) {
    if (!in_frame()) return 0.0f;
    ImGuiOldColumns* c = current_columns();
    if (c && index >= c->Count) return 0.0f;
    return ImGui::GetColumnWidth(index);
}

void column_set_width(int index, float width) {
    ImGuiOldColumns* c = current_columns();
    if (!c || index >= c->Count || !finite(width) ||
        !_imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_COLUMNS), "column_set_width"))
        return;
    ImGui::SetColumnWidth(index, _imgui_extent(width));
}

float column_get_offset(int index) {
    if (!in_frame()) return 0.0f;
    ImGuiOldColumns* c = current_columns();
    if (c && index > c->Count) return 0.0f;
    return ImGui::GetColumnOffset(index);
}

void column_set_offset(int index, float offset) {
    ImGuiOldColumns* c = current_columns();
    if (!c || index > c->Count || !finite(offset) ||
        !_imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_COLUMNS), "column_set_offset"))
        return;
    ImGui::SetColumnOffset(index, _imgui_extent(offset));
}

void set_next_item_width(float width) {
    if (in_frame() && finite(width)) ImGui::SetNextItemWidth(_imgui_extent(width));
}

void push_item_width(float width) {
    if (!in_frame() || !finite(width)) return;
    ImGui::PushItemWidth(_imgui_extent(width));
    _imgui_scope_open(IMGUI_SCOPE_ITEM_WIDTH);
}

void pop_item_width() {
    _imgui_scope_close(IMGUI_SCOPE_ITEM_WIDTH, "pop_item_width");
}

float get_content_region_available_width() {
    return in_frame() ? ImGui::GetContentRegionAvail().x : 0.0f;
}

void get_cursor_pos(float* x, float* y) {
    if (!in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetCursorPos();
    *x = p.x;
    *y = p.y;
}

void get_cursor_start_pos(float* x, float* y) {
    if (!in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetCursorStartPos();
    *x = p.x;
    *y = p.y;
}

void get_cursor_screen_pos(float* x, float* y) {
    if (!in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    *x = p.x;
    *y = p.y;
}

void get_scroll(float* x, float* y) {
    if (!in_frame()) return;
    if (x) *x = ImGui::GetScrollX();
    if (y) *y = ImGui::GetScrollY();
}

void get_scroll_max(float* x, float* y) {
    if (!in_frame()) return;
    if (x) *x = ImGui::GetScrollMaxX();
    if (y) *y = ImGui::GetScrollMaxY();
}

void set_scroll(float x, float y) {
    if (!in_frame()) return;
    if (x >= 0.0f && finite(x)) ImGui::SetScrollX(_imgui_extent(x));
    if (y >= 0.0f && finite(y)) ImGui::SetScrollY(_imgui_extent(y));
}

void set_scroll_here_y(float ratio) {
    if (!in_frame() || !(ratio >= 0.0f && ratio <= 1.0f)) return;
    ImGui::SetScrollHereY(ratio);
}

void set_scroll_from_pos_y(float local_y, float ratio) {
    if (!in_frame() || !(ratio >= 0.0f && ratio <= 1.0f) || !finite(local_y)) return;
    ImGui::SetScrollFromPosY(local_y, ratio);
}

void set_item_default_focus() {
    if (in_frame()) ImGui::SetItemDefaultFocus();
}

void set_keyboard_focus_here(int offset) {
    if (!in_frame() || offset < -1) return;
    ImGui::SetKeyboardFocusHere(offset);
}

// ---- Tables ----

namespace {

// Public table flags with a sizing policy that is one of the four the library knows.
int table_flags(int flags) {
    if (flags < 1) return 0;
    flags &= (ImGuiTableFlags_SortTristate << 1) - 1;
    const int sizing = flags & ImGuiTableFlags_SizingMask_;
    if (sizing != ImGuiTableFlags_SizingFixedFit && sizing != ImGuiTableFlags_SizingFixedSame &&
        sizing != ImGuiTableFlags_SizingStretchProp && sizing != ImGuiTableFlags_SizingStretchSame)
        flags &= ~ImGuiTableFlags_SizingMask_;
    return flags;
}

// Column flags without the library's status bits, with at most one width and one indent choice.
int column_flags(int flags) {
    if (flags < 1) return 0;
    flags &= ~(ImGuiTableColumnFlags_StatusMask_ | ImGuiTableColumnFlags_NoDirectResize_);
    if ((flags & ImGuiTableColumnFlags_WidthMask_) == ImGuiTableColumnFlags_WidthMask_)
        flags &= ~ImGuiTableColumnFlags_WidthMask_;
    if ((flags & ImGuiTableColumnFlags_IndentMask_) == ImGuiTableColumnFlags_IndentMask_)
        flags &= ~ImGuiTableColumnFlags_IndentMask_;
    return flags;
}

} // namespace

int begin_table(const char* id, int column_count, int flags, const float* outer_size, float inner_width) {
    if (!_imgui_label_ok(id) || column_count < 1 || column_count > IMGUI_TABLE_MAX_COLUMNS) return 0;
    ImGuiContext& g = *GImGui;
    // A table is begun again in a frame only with its column count, and never inside itself.
    if (const ImGuiTable* same = g.Tables.GetByKey(g.CurrentWindow->GetIDNoKeepAlive(id))) {
        if (same->LastFrameActive == g.FrameCount && same->ColumnsCount != column_count) return 0;
        for (int i = 0; i < g.TablesTempDataStacked; ++i)
            if (g.Tables.GetByIndex(g.TablesTempData[i].TableIndex) == same) return 0;
    }
    ImVec2 outer(0, 0);
    if (outer_size && finite(outer_size[0]) && finite(outer_size[1]))
        outer = _imgui_extent2(outer_size[0], outer_size[1]);
    flags = table_flags(flags);
    // Stopping the outer height at the given size needs a height to stop at.
    if (!(outer.y > 0.0f)) flags &= ~ImGuiTableFlags_NoHostExtendY;
    if (!finite(inner_width) || ((flags & ImGuiTableFlags_ScrollX) && inner_width < 0.0f)) inner_width = 0.0f;
    if (!ImGui::BeginTable(id, column_count, flags, outer, _imgui_extent(inner_width))) return 0;
    _imgui_scope_open(IMGUI_SCOPE_TABLE, nullptr, id);
    return 1;
}

void end_table() {
    _imgui_scope_close(IMGUI_SCOPE_TABLE, "end_table");
}

void table_next_row(int flags, float min_height) {
    if (!table_for_layout("table_next_row")) return;
    // The table ends checking that the cursor stands where the last row ended: no NaN row heights.
    ImGui::TableNextRow(flags < 1 ? 0 : (flags & ImGuiTableRowFlags_Headers), _imgui_extent(min_height));
}

int table_next_column() {
    if (!table_for_layout("table_next_column")) return 0;
    return ImGui::TableNextColumn() ? 1 : 0;
}

int table_set_column_index(int index) {
    ImGuiTable* t = current_table("table_set_column_index");
    // Cells belong to a row: before the first one the columns have no draw channels yet.
    if (!t || index < 0 || index >= t->ColumnsCount || !t->IsInsideRow) return 0;
    return ImGui::TableSetColumnIndex(index) ? 1 : 0;
}

void table_setup_column(const char* label, int flags, float init_width_or_weight, unsigned int user_id) {
    ImGuiTable* t = current_table("table_setup_column");
    // Columns are declared before the first row, each once.
    if (!t || t->IsLayoutLocked || t->DeclColumnsCount >= t->ColumnsCount || !_imgui_text_fits(label)) return;
    flags = column_flags(flags);
    // A width or weight needs a sizing policy, of the table or of the column, to say which it is.
    if (!finite(init_width_or_weight) ||
        (t->IsDefaultSizingPolicy && !(flags & ImGuiTableColumnFlags_WidthMask_) &&
         init_width_or_weight > 0.0f))
        init_width_or_weight = 0.0f;
    ImGui::TableSetupColumn(label, flags, _imgui_extent(init_width_or_weight), user_id);
}

void table_setup_scroll_freeze(int columns, int rows) {
    // Like the columns, before the first row.
    const ImGuiTable* t = current_table("table_setup_scroll_freeze");
    if (!t || t->IsLayoutLocked || columns < 0 || columns >= IMGUI_TABLE_MAX_COLUMNS || rows < 0 ||
        rows >= 128)
        return;
    ImGui::TableSetupScrollFreeze(columns, rows);
}

void table_headers_row() {
    if (table_for_layout("table_headers_row")) ImGui::TableHeadersRow();
}

void table_header(const char* label) {
    ImGuiTable* t = current_table("table_header");
    if (!t || t->CurrentColumn < 0 || !_imgui_text_fits(label)) return;
    ImGui::TableHeader(label ? label : "");
}

ImGuiTableSortSpecs* table_get_sort_specs() {
    return table_for_layout(nullptr) ? ImGui::TableGetSortSpecs() : nullptr;
}

int table_get_column_count() {
    return current_table(nullptr) ? ImGui::TableGetColumnCount() : 0;
}

int table_get_column_index() {
    return current_table(nullptr) ? ImGui::TableGetColumnIndex() : 0;
}

int table_get_row_index() {
    return current_table(nullptr) ? ImGui::TableGetRowIndex() : 0;
}

const char* table_get_column_name(int index) {
    ImGuiTable* t = current_table(nullptr);
    if (!t) return "";
    if (index < 0) index = t->CurrentColumn;
    if (index < 0 || index >= t->ColumnsCount) return "";
    const char* name = ImGui::TableGetColumnName(index);
    return name ? name : "";
}

int table_get_column_flags(int index) {
    ImGuiTable* t = current_table(nullptr);
    if (!t) return 0;
    if (index < 0) index = t->CurrentColumn;
    if (index < 0 || index > t->ColumnsCount) return 0;
    return ImGui::TableGetColumnFlags(index);
}

void table_set_bg_color(int target, const float* color, int column) {
    ImGuiTable* t = current_table("table_set_bg_color");
    if (!t || !color || target < ImGuiTableBgTarget_RowBg0 || target > ImGuiTableBgTarget_CellBg) return;
    if (!t->IsInsideRow) return;
    // A cell colour needs a cell of the row; a row colour takes no column.
    if (target == ImGuiTableBgTarget_CellBg) {
        const int c = column == -1 ? t->CurrentColumn : column;
        if (c < 0 || c >= t->ColumnsCount || t->CurrentRow < 0) return;
    } else {
        column = -1;
    }
    unsigned int px[4];
    for (int i = 0; i < 4; ++i) {
        const float v = color[i];
        // Components are 0 to 255; beyond that they are held to the range before packing.
        px[i] = v >= 255.0f ? 255u : (v > 0.0f ? static_cast<unsigned int>(v) : 0u);
    }
    const ImU32 packed = px[3] << 24 | px[2] << 16 | px[1] << 8 | px[0];
    ImGui::TableSetBgColor(target, packed, column);
}

void table_set_column_enabled(int index, bool enabled) {
    ImGuiTable* t = current_table("table_set_column_enabled");
    // Only a table whose columns can be hidden.
    if (!t || !(t->Flags & ImGuiTableFlags_Hideable)) return;
    if (index < 0) index = t->CurrentColumn;
    if (index < 0 || index >= t->ColumnsCount) return;
    ImGui::TableSetColumnEnabled(index, enabled);
}

// ---- Style ----

// The scrollbars' width is at least a pixel: the library draws a scrollbar only with a width.
constexpr float kMinScrollbarSize = 1.0f;

void push_style_var_1f(int variable, float value) {
    if (!in_frame() || style_var_components(variable) != 1 || !finite(value)) return;
    value = is_rounding(variable) ? _imgui_rounding(value) : _imgui_extent(value);
    if (variable == ImGuiStyleVar_ScrollbarSize && value < kMinScrollbarSize) value = kMinScrollbarSize;
    ImGui::PushStyleVar(variable, value);
    _imgui_scope_open(IMGUI_SCOPE_STYLE_VAR);
}

// Items are spaced downwards, never upwards: the library's lists measure an item by how far the cursor
// moved down past it, and take no item that moved it by nothing.
ImVec2 item_spacing_of(float x, float y) {
    return _imgui_extent2(x, y > 0.0f ? y : 0.0f);
}

void push_style_var_2f(int variable, float x, float y) {
    if (!in_frame() || style_var_components(variable) != 2 || !finite(x) || !finite(y)) return;
    ImGui::PushStyleVar(variable,
                        variable == ImGuiStyleVar_ItemSpacing ? item_spacing_of(x, y) : _imgui_extent2(x, y));
    _imgui_scope_open(IMGUI_SCOPE_STYLE_VAR);
}

void pop_style_var(int count) {
    // Each one innermost: the pops stop at the first scope of another kind.
    for (int i = 0; i < count; ++i)
        if (!_imgui_scope_close(IMGUI_SCOPE_STYLE_VAR, "pop_style_var")) return;
}

void set_frame_border_size(float size) {
    if (ctx() && finite(size)) ImGui::GetStyle().FrameBorderSize = _imgui_extent(size);
}

void set_window_border_size(float size) {
    if (ctx() && finite(size)) ImGui::GetStyle().WindowBorderSize = _imgui_extent(size);
}

int set_rounding(const char* kind, float value) {
    if (!ctx() || !kind || !kind[0] || !finite(value)) return 0;
    ImGuiStyle& s = ImGui::GetStyle();
    float* target = nullptr;
    if (!strcmp(kind, "window"))
        target = &s.WindowRounding;
    else if (!strcmp(kind, "child"))
        target = &s.ChildRounding;
    else if (!strcmp(kind, "popup"))
        target = &s.PopupRounding;
    else if (!strcmp(kind, "frame"))
        target = &s.FrameRounding;
    else if (!strcmp(kind, "scrollbar"))
        target = &s.ScrollbarRounding;
    else if (!strcmp(kind, "grab"))
        target = &s.GrabRounding;
    else if (!strcmp(kind, "tab"))
        target = &s.TabRounding;
    if (!target) return 0;
    *target = _imgui_rounding(value);
    return 1;
}

int set_frame_rounding(float value) {
    return set_rounding("frame", value);
}

int set_window_rounding(float value) {
    return set_rounding("window", value);
}

void set_item_spacing(float x, float y) {
    if (ctx() && finite(x) && finite(y)) ImGui::GetStyle().ItemSpacing = item_spacing_of(x, y);
}

void get_item_spacing(float* x, float* y) {
    if (!ctx() || !x || !y) return;
    *x = ImGui::GetStyle().ItemSpacing.x;
    *y = ImGui::GetStyle().ItemSpacing.y;
}

void set_style_colors(const char* preset) {
    if (!ctx() || !preset) return;
    if (!strcmp(preset, "classic"))
        ImGui::StyleColorsClassic();
    else if (!strcmp(preset, "dark"))
        ImGui::StyleColorsDark();
    else if (!strcmp(preset, "light"))
        ImGui::StyleColorsLight();
    else
        _imgui_style_preset(preset);
}

int get_color_index(int kind) {
    return kind >= 1 && kind <= 53 ? kColorSlots[kind] : ImGuiCol_Text;
}

void set_color(int kind, float r, float g, float b, float a) {
    if (ctx()) ImGui::GetStyle().Colors[get_color_index(kind)] = ImVec4(r, g, b, a);
}

void set_color(int kind, const vec4& color) {
    set_color(kind, color.x, color.y, color.z, color.w);
}

void get_color(int kind, float* out) {
    if (!ctx() || !out) return;
    const ImVec4& c = ImGui::GetStyle().Colors[get_color_index(kind)];
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    out[3] = c.w;
}

void push_style_color(int kind, const vec4& color) {
    if (!in_frame()) return;
    ImGui::PushStyleColor(get_color_index(kind), ImVec4(color.x, color.y, color.z, color.w));
    _imgui_scope_open(IMGUI_SCOPE_STYLE_COLOR);
}

void push_style_color(int kind, const float* color) {
    if (color) push_style_color(kind, vec4(color[0], color[1], color[2], color[3]));
}

void pop_style_color() {
    _imgui_scope_close(IMGUI_SCOPE_STYLE_COLOR, "pop_style_color");
}

} // namespace imgui
} // namespace ksc
