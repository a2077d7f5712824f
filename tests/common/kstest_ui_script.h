// A script-like driver of the UI calls: bytes spell out a sequence of kz_imgui calls with their
// arguments (begins and ends in any order, pushes and pops unpaired, frames left open, sizes of 0,
// negative or huge, key codes beyond the key array, NaN and infinite numbers). The fuzz target feeds
// it random bytes; the tests write the sequences that once ended the process.
//
// Each call is one op byte followed by what the op reads: an integer, a number or a label, each one
// byte choosing from a table of hostile values (or, at and above 0xF0, four raw bytes); the labels
// include texts of up to 1 MiB, which every call taking a text gets. A missing byte reads as 0. run() needs
// an initialised UI and closes the frames the bytes leave open.
//
// The Entry op calls a kz_imgui entry through the module's own Lua wrapper: any entry whose rows say
// it opens, closes or acts inside a scope (scope_entries()), so that an entry added later is driven too.
#pragma once

#include "api/ksl_api_frame.h"
#include "api/ui/ksl_api_imgui.h"
#include "api/ui/ksl_api_imgui_nodes.h"
#include "api/ui/ksl_api_imgui_plot.h"
#include "ksl_lua_modules.h"
#include "ui/ksc_imgui.h"

#include <lua.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kstest {
namespace ui_script {

enum Op : uint8_t {
    FrameBegin,    // width, height, mouse x, mouse y (integers), buttons (integer), wheel, dt (numbers)
    FrameEnd,      //
    WindowBegin,   // label, x, y, width, height, flags, pos cond, size cond (integers), open (integer)
    WindowBeginV2, // label, flags (integer), open (integer)
    WindowEnd,     //
    ChildBegin,    // label, width, height (numbers), border, flags (integers)
    ChildEnd,      //
    GroupBegin,
    GroupEnd,
    Columns,       // count, border (integers)
    ColumnNext,    //
    ColumnSet,     // index (integer), width, offset (numbers)
    ItemWidthPush, // width (number)
    ItemWidthPop,
    NextItemWidth, // width (number)
    TableBegin,    // label, columns, flags (integers), outer w, outer h, inner width (numbers)
    TableEnd,
    TableNextRow,     // flags (integer), min height (number)
    TableNextColumn,  //
    TableColumnIndex, // index (integer)
    TableSetupColumn, // label, flags (integer), width (number), user id (integer)
    TableFreeze,      // columns, rows (integers)
    TableHeadersRow,
    TableHeader,       // label
    TableBgColor,      // target (integer), colour (number), column (integer)
    TableColumnEnable, // index, enabled (integers)
    TableQueries,      // index (integer)
    StyleVarPush1,     // variable (integer), value (number)
    StyleVarPush2,     // variable (integer), x, y (numbers)
    StyleVarPop,       // count (integer)
    StyleColorPush,    // kind (integer), colour (number)
    StyleColorPop,
    FontPush, // id (integer)
    FontPop,
    FontDefault, // id (integer): 0 resets
    TreeNode,    // label
    TreeLeaf,    // label, flags (integer)
    TreePop,
    Header,      // label, flags (integer)
    TabBarBegin, // label, flags (integer)
    TabBarEnd,
    TabItemBegin, // label, open (integer), flags (integer)
    TabItemEnd,
    TabItemClose,  // label
    MainMenuBegin, //
    MainMenuEnd,
    MenuBarBegin,
    MenuBarEnd,
    MenuBegin, // label, enabled (integer)
    MenuEnd,
    MenuItem,          // label, shortcut (label), selected, enabled (integers)
    PopupOpen,         // label
    PopupBegin,        // label
    PopupBeginContext, // label
    PopupEnd,
    ComboCreate,  // label
    ComboAdd,     // index (integer), label
    ComboDraw,    // index, selection, height (integers)
    ListBoxDraw,  // index, selection, height (integers)
    ListBoxBegin, // index (integer), width, height (numbers)
    ListBoxEnd,
    ClipRectPush, // x1, y1, x2, y2 (numbers)
    ClipRectPop,
    DisabledBegin, // disabled (integer)
    DisabledEnd,
    ListClipping,    // count (integer)
    Key,             // code, state (integers)
    Char,            // code (integer)
    Button,          // label, width, height (numbers)
    Text,            // label
    Tooltip,         // label
    InputText,       // label, buffer size (integer), flags (integer)
    Slider,          // label, value, minimum, maximum, power (numbers)
    Indent,          // width (number)
    SameLine,        // offset, spacing (numbers)
    NextWindow,      // x, y, width, height, condition (integers), min w, min h, max w, max h, alpha (numbers)
    WindowByName,    // label, x, y (numbers), condition (integer)
    Scroll,          // x, y, ratio (numbers), focus offset (integer)
    Dummy,           // width, height (numbers)
    DrawList,        // list (integer), x1, y1, x2, y2, rounding, thickness (numbers), filled (integer)
    ProgressBar,     // fraction (number), width, height (integers), overlay (label)
    PlotLine,        // label, size, count, offset (integers), min, max, width, height (numbers)
    Selectable,      // label, flags (integer), width, height (numbers)
    InvisibleButton, // label, width, height (numbers), flags (integer)
    StyleColors,     // label
    Metrics,         // which (integer)
    NodeEditorBegin,
    NodeEditorEnd,
    NodeBegin, // id (integer)
    NodeEnd,
    AttributeBegin, // id, shape (integers), output (integer)
    AttributeEnd,   // output (integer)
    TitleBarBegin,
    TitleBarEnd,
    NodeStylePush, // kind (integer), value (number)
    NodeStylePop,  // which (integer)
    PlotBegin,     // label, width, height (numbers), flags (integer)
    PlotEnd,
    PlotStylePush, // index (integer), value (number), which (integer)
    PlotStylePop,  // count, which (integers)
    StyleSet,      // which (integer), value (number)
    TextWrapped,   // label
    TextRgba,      // label, alpha (number)
    TextRange,     // label, length (integer): the first that many bytes when positive
    Url,           // label, link (label), tooltip (label)
    DrawText,      // list (integer), x, y, font size, wrap width (numbers), label
    CalcText,      // label, wrap width (number)
    InputLong,     // label, text (label), flags (integer): single-line and multi-line inputs over the text
    PlotText,      // label, x, y (numbers), vertical (integer)
    Repeat,        // count (integer, 0 to 64), then one op, run that many times over the same arguments
    FrameLeftOpen, // what the engine does when a window's next frame begins with a UI frame still open
    Entry,         // entry (a byte: its place in scope_entries()), argument count (a byte, 0 to 10), then
                   // each argument: a kind byte (nil, integer, number, label, boolean) and its value
    OpCount
};

// The names of kz_imgui's rows, in registration order (aliases included).
inline const std::vector<std::string>& imgui_rows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> names;
#define KSL_API_PASS UISCRIPT
#define KSL_API_FN_UISCRIPT(name, function, shape) names.push_back(#name);
#define KSL_API_OWN_UISCRIPT(name) names.push_back(#name);
#define KSL_API_ALIAS_UISCRIPT(name, row) names.push_back(#name);
#define KSL_API_WARN_UISCRIPT(name, row, message) names.push_back(#name);
#define KSL_API_STOP_UISCRIPT()
#include "api/ui/ksl_api_imgui_lua.inc"
#undef KSL_API_STOP_UISCRIPT
#undef KSL_API_WARN_UISCRIPT
#undef KSL_API_ALIAS_UISCRIPT
#undef KSL_API_OWN_UISCRIPT
#undef KSL_API_FN_UISCRIPT
#undef KSL_API_PASS
        return names;
    }();
    return rows;
}

// Whether an entry opens, closes or acts inside a scope, by the words of its name: every begin, end,
// push and pop entry (frames included), the node editor's, and those of tables, tabs, trees, menus,
// popups, columns, list boxes and indents, with the texts and buttons put between them.
inline bool is_scope_entry(const std::string& name) {
    static const char* const kVerbs[] = {"begin", "end", "push", "pop"};
    static const char* const kFirstWords[] = {"imnodes",  "table",   "tab",    "tree",      "menu",
                                              "popup",    "columns", "column", "list",      "indent",
                                              "unindent", "text",    "button", "collapsing"};
    std::vector<std::string> words;
    for (size_t start = 0, end = 0; start <= name.size(); start = end + 1) {
        end = name.find('_', start);
        if (end == std::string::npos) end = name.size();
        words.push_back(name.substr(start, end - start));
    }
    for (const std::string& w : words)
        for (const char* verb : kVerbs)
            if (w == verb) return true;
    for (const char* first : kFirstWords)
        if (words[0] == first) return true;
    return false;
}

// The scope entries the Entry op calls, in registration order, each once.
inline const std::vector<std::string>& scope_entries() {
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> out;
        for (const std::string& name : imgui_rows())
            if (is_scope_entry(name) && std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
        return out;
    }();
    return entries;
}

// The place of an entry in scope_entries(), or -1.
inline int scope_entry_index(const char* name) {
    const std::vector<std::string>& entries = scope_entries();
    const auto at = std::find(entries.begin(), entries.end(), name);
    return at == entries.end() ? -1 : static_cast<int>(at - entries.begin());
}

// The most arguments an Entry op hands over (as many as any entry reads).
constexpr int kMaxEntryArguments = 10;
// The kinds of an Entry op's arguments.
enum ArgKind : uint8_t { ArgNil, ArgInteger, ArgNumber, ArgLabel, ArgBoolean, ArgKindCount };

// Integers a script might hand over: counts and sizes at their edges, key codes beyond 0..511.
constexpr int kIntegers[] = {0, 1, 2, 3, -1, -2, 7, 64, 65, 511, 512, 513, 100000, -100000, INT_MAX, INT_MIN};
// A text of `size` bytes repeating `unit`.
inline std::string repeated(const std::string& unit, size_t size) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    s.resize(size);
    return s;
}

// Labels: absent, empty, hashed to nothing, formats, long; then texts of 25 KiB to 1 MiB: words to
// wrap, one line, many lines, and characters of two and three bytes (the last one cut).
constexpr int kLabelCount = 20;
constexpr int kFirstHugeLabel = 16;
inline const char* label_at(int i) {
    static const std::string long_label(400, 'w');
    static const std::string huge[] = {repeated("abcd ", 25000), repeated("w", 1 << 20),
                                       repeated("wwwwwww\n", 1 << 20),
                                       repeated("\xc3\xa4\xe2\x82\xac", 1 << 20)};
    static const char* const labels[] = {"a",          "b",    "c",         "",
                                         nullptr,      "##",   "###",       "a##1",
                                         "%s%n",       "%d%%", "window(1)", "##MainMenuBar",
                                         "##Combo_00", "a/b",  "\xff\xfe"};
    constexpr int count = sizeof labels / sizeof labels[0];
    if (i >= kFirstHugeLabel && i < kLabelCount) return huge[i - kFirstHugeLabel].c_str();
    return i < count ? labels[i] : long_label.c_str();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ >= end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint8_t peek() const { return p_ < end_ ? *p_ : 0; }
    uint32_t raw() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    int integer() {
        const uint8_t b = byte();
        if (b < 16) return kIntegers[b];
        if (b < 0xF0) return b - 16;
        return static_cast<int>(raw());
    }
    float number() {
        const uint8_t b = byte();
        switch (b) {
        case 0:
            return 0.0f;
        case 1:
            return -0.0f;
        case 2:
            return std::numeric_limits<float>::quiet_NaN();
        case 3:
            return std::numeric_limits<float>::infinity();
        case 4:
            return -std::numeric_limits<float>::infinity();
        case 5:
            return FLT_MAX;
        case 6:
            return -FLT_MAX;
        case 7:
            return std::numeric_limits<float>::denorm_min();
        case 8:
            return 1e9f;
        case 9:
            return -1e9f;
        case 10:
            return -1.0f;
        case 11:
            return 0.5f;
        default:
            break;
        }
        if (b < 0xF0) return static_cast<float>(b - 12) * 4.0f;
        const uint32_t bits = raw();
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The texts of 25 KiB and more come a few times in one sequence, so that one input stays quick;
    // then the 400-byte one stands in.
    const char* label() {
        const int i = byte() % kLabelCount;
        if (i < kFirstHugeLabel) return label_at(i);
        return huge_left_-- > 0 ? label_at(i) : label_at(15);
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    int huge_left_ = 4;
};

// The state a script keeps between calls: registry ids, buffers its calls write into, and a Lua state
// with the kz_imgui module for the Entry op.
struct State {
    int fonts[2] = {0, 0};
    char text[256] = {};
    std::vector<char> long_text; // the long inputs' buffer
    lua_State* lua = nullptr;

    State() {
        lua = luaL_newstate();
        const ksl::LuaModule* imgui = ksl::lua_module_find("imgui");
        if (lua && imgui) imgui->register_lib(lua, "kz_");
    }
    ~State() {
        if (lua) lua_close(lua);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

inline void call(Reader& in, State& s) {
    const uint8_t op = in.byte() % OpCount;
    switch (op) {
    case FrameBegin: {
        const int w = in.integer(), h = in.integer(), mx = in.integer(), my = in.integer(),
                  buttons = in.integer();
        const float wheel = in.number(), dt = in.number();
        ksl_imgui_frame_begin_v2(w, h, mx, my, buttons & 1, buttons & 2, wheel, dt);
        break;
    }
    case FrameEnd:
        ksl_imgui_frame_end();
        break;
    case WindowBegin: {
        const char* label = in.label();
        const int x = in.integer(), y = in.integer(), w = in.integer(), h = in.integer(),
                  flags = in.integer();
        const int pc = in.integer(), sc = in.integer();
        int open = 1;
        ksl_imgui_begin(label, x, y, w, h, flags, pc, sc, in.integer() ? &open : nullptr);
        break;
    }
    case WindowBeginV2: {
        const char* label = in.label();
        const int flags = in.integer();
        int open = 1;
        ksl_imgui_begin_v2(label, flags, in.integer() ? &open : nullptr);
        break;
    }
    case WindowEnd:
        ksl_imgui_end();
        break;
    case ChildBegin: {
        const char* label = in.label();
        const float w = in.number(), h = in.number();
        const int border = in.integer();
        ksl_imgui_begin_child(label, w, h, border & 1, in.integer());
        break;
    }
    case ChildEnd:
        ksl_imgui_end_child();
        break;
    case GroupBegin:
        ksl_imgui_group_begin();
        break;
    case GroupEnd:
        ksl_imgui_group_end();
        break;
    case Columns: {
        const int count = in.integer();
        ksl_imgui_columns(count, in.integer() & 1);
        break;
    }
    case ColumnNext:
        ksl_imgui_column_next();
        break;
    case ColumnSet: {
        const int index = in.integer();
        const float w = in.number(), o = in.number();
        ksl_imgui_column_set_width(index, w);
        ksl_imgui_column_set_offset(index, o);
        ksl_imgui_column_get_width(index);
        ksl_imgui_column_get_offset(index);
        break;
    }
    case ItemWidthPush:
        ksl_imgui_push_item_width(in.number());
        break;
    case ItemWidthPop:
        ksl_imgui_pop_item_width();
        break;
    case NextItemWidth:
        ksl_imgui_set_next_item_width(in.number());
        break;
    case TableBegin: {
        const char* label = in.label();
        const int columns = in.integer(), flags = in.integer();
        const float outer[2] = {in.number(), in.number()};
        ksl_imgui_begin_table(label, columns, flags, outer, in.number());
        break;
    }
    case TableEnd:
        ksl_imgui_end_table();
        break;
    case TableNextRow: {
        const int flags = in.integer();
        ksl_imgui_table_next_row(flags, in.number());
        break;
    }
    case TableNextColumn:
        ksl_imgui_table_next_column();
        break;
    case TableColumnIndex:
        ksl_imgui_table_set_column_index(in.integer());
        break;
    case TableSetupColumn: {
        const char* label = in.label();
        const int flags = in.integer();
        const float width = in.number();
        ksl_imgui_table_setup_column(label, flags, width, static_cast<unsigned>(in.integer()));
        break;
    }
    case TableFreeze: {
        const int columns = in.integer();
        ksl_imgui_table_setup_scroll_freeze(columns, in.integer());
        break;
    }
    case TableHeadersRow:
        ksl_imgui_table_headers_row();
        break;
    case TableHeader:
        ksl_imgui_table_header(in.label());
        break;
    case TableBgColor: {
        const int target = in.integer();
        const float v = in.number();
        const float color[4] = {v, v, v, v};
        ksl_imgui_table_set_bg_color(target, color, in.integer());
        break;
    }
    case TableColumnEnable: {
        const int index = in.integer();
        ksl_imgui_table_set_column_enabled(index, in.integer() & 1);
        break;
    }
    case TableQueries: {
        const int index = in.integer();
        ksl_imgui_table_get_column_name(index);
        ksl_imgui_table_get_column_flags(index);
        ksl_imgui_table_get_column_count();
        ksl_imgui_table_get_column_index();
        ksl_imgui_table_get_row_index();
        ksl_imgui_table_get_sort_specs();
        break;
    }
    case StyleVarPush1: {
        const int variable = in.integer();
        ksl_imgui_push_style_var_1f(variable, in.number());
        break;
    }
    case StyleVarPush2: {
        const int variable = in.integer();
        const float x = in.number();
        ksl_imgui_push_style_var_2f(variable, x, in.number());
        break;
    }
    case StyleVarPop:
        ksl_imgui_pop_style_var(in.integer());
        break;
    case StyleColorPush: {
        const int kind = in.integer();
        const float v = in.number();
        const float color[4] = {v, 0.5f, v, 1.0f};
        ksl_imgui_push_style_color(kind, color);
        break;
    }
    case StyleColorPop:
        ksl_imgui_pop_style_color();
        break;
    case FontPush: {
        const int i = in.integer();
        ksl_imgui_push_font(i >= 0 && i < 2 ? s.fonts[i] : i);
        break;
    }
    case FontPop:
        ksl_imgui_pop_font();
        break;
    case FontDefault: {
        const int i = in.integer();
        if (i == 0)
            ksl_imgui_reset_default_font();
        else
            ksl_imgui_set_default_font(i == 1 ? s.fonts[0] : i);
        break;
    }
    case TreeNode:
        ksl_imgui_tree_node(in.label());
        break;
    case TreeLeaf: {
        const char* label = in.label();
        ksl_imgui_tree_node_leaf(label, in.integer());
        break;
    }
    case TreePop:
        ksl_imgui_tree_pop();
        break;
    case Header: {
        const char* label = in.label();
        ksl_imgui_collapsing_header(label, in.integer());
        break;
    }
    case TabBarBegin: {
        const char* label = in.label();
        ksl_imgui_tab_bar_begin_v2(label, in.integer());
        break;
    }
    case TabBarEnd:
        ksl_imgui_tab_bar_end();
        break;
    case TabItemBegin: {
        const char* label = in.label();
        const bool open = in.integer() & 1;
        ksl_imgui_tab_item_begin(label, open ? &open : nullptr, in.integer());
        break;
    }
    case TabItemEnd:
        ksl_imgui_tab_item_end();
        break;
    case TabItemClose:
        ksl_imgui_tab_item_set_closed(in.label());
        break;
    case MainMenuBegin:
        ksl_imgui_menu_begin_main_bar();
        break;
    case MainMenuEnd:
        ksl_imgui_menu_end_main_bar();
        break;
    case MenuBarBegin:
        ksl_imgui_menu_begin_bar();
        break;
    case MenuBarEnd:
        ksl_imgui_menu_end_bar();
        break;
    case MenuBegin: {
        const char* label = in.label();
        ksl_imgui_menu_begin(label, in.integer() & 1);
        break;
    }
    case MenuEnd:
        ksl_imgui_menu_end();
        break;
    case MenuItem: {
        const char* label = in.label();
        const char* shortcut = in.label();
        const int selected = in.integer();
        ksl_imgui_menu_item(label, shortcut, selected & 1, in.integer() & 1);
        break;
    }
    case PopupOpen:
        ksl_imgui_popup_open(in.label());
        break;
    case PopupBegin:
        ksl_imgui_popup_begin(in.label());
        break;
    case PopupBeginContext:
        ksl_imgui_popup_begin_context(in.label());
        break;
    case PopupEnd:
        ksl_imgui_popup_end();
        break;
    case ComboCreate:
        ksl_imgui_combo_box_create(in.label());
        break;
    case ComboAdd: {
        const int index = in.integer();
        ksl_imgui_combo_box_add_item(static_cast<unsigned>(index), in.label());
        break;
    }
    case ComboDraw: {
        const int index = in.integer(), selection = in.integer();
        ksl_imgui_combo_box_draw(static_cast<unsigned>(index), selection, in.integer());
        break;
    }
    case ListBoxDraw: {
        const int index = in.integer(), selection = in.integer();
        ksl_imgui_list_box_draw(static_cast<unsigned>(index), selection, in.integer());
        break;
    }
    case ListBoxBegin: {
        const int index = in.integer();
        const float w = in.number();
        ksl_imgui_list_box_begin(static_cast<unsigned>(index), w, in.number());
        break;
    }
    case ListBoxEnd:
        ksl_imgui_list_box_end();
        break;
    case ClipRectPush: {
        const float x1 = in.number(), y1 = in.number(), x2 = in.number();
        ksl_imgui_push_clip_rect(x1, y1, x2, in.number());
        break;
    }
    case ClipRectPop:
        ksl_imgui_pop_clip_rect();
        break;
    case DisabledBegin:
        ksl_imgui_begin_disabled(in.integer() & 1);
        break;
    case DisabledEnd:
        ksl_imgui_end_disabled();
        break;
    case ListClipping: {
        const int count = in.integer();
        int first = 0, last = 0;
        ksl_imgui_list_clipping_begin(count, &first, &last);
        ksl_imgui_list_clipping_end(count, first, last);
        break;
    }
    case Key: {
        const int code = in.integer();
        ksl_imgui_set_key(static_cast<unsigned>(code), in.integer());
        break;
    }
    case Char:
        ksl_imgui_add_input_char(static_cast<unsigned>(in.integer()));
        break;
    case Button: {
        const char* label = in.label();
        const float w = in.number();
        ksl_imgui_button(label, w, in.number());
        break;
    }
    case Text:
        ksl_imgui_text(in.label());
        break;
    case Tooltip:
        ksl_imgui_set_tooltip(in.label());
        break;
    case InputText: {
        const char* label = in.label();
        const int size = in.integer();
        int changed = 0;
        const unsigned buffer_size =
            size > 0 && size <= static_cast<int>(sizeof s.text) ? size : sizeof s.text;
        ksl_imgui_input_text(label, buffer_size, s.text, in.integer(), &changed);
        s.text[sizeof s.text - 1] = 0;
        break;
    }
    case Slider: {
        const char* label = in.label();
        const float value = in.number(), minimum = in.number(), maximum = in.number();
        ksl_imgui_slider_1f(label, value, minimum, maximum, in.number(), nullptr);
        break;
    }
    case Indent: {
        const float w = in.number();
        ksl_imgui_indent(w);
        ksl_imgui_unindent(w);
        break;
    }
    case SameLine: {
        const float offset = in.number();
        ksl_imgui_same_line(offset, in.number());
        break;
    }
    case NextWindow: {
        const int x = in.integer(), y = in.integer(), w = in.integer(), h = in.integer(), cond = in.integer();
        ksl_imgui_set_next_window_pos(x, y, cond);
        ksl_imgui_set_next_window_size(w, h, cond);
        const float a = in.number(), b = in.number(), c = in.number(), d = in.number();
        ksl_imgui_set_next_window_size_constraints(a, b, c, d);
        ksl_imgui_set_next_window_bg_alpha(in.number());
        ksl_imgui_set_next_window_content_size(a, b);
        break;
    }
    case WindowByName: {
        const char* label = in.label();
        const float x = in.number(), y = in.number();
        const int cond = in.integer();
        ksl_imgui_set_window_pos(label, x, y, cond);
        ksl_imgui_set_window_size(label, x, y, cond);
        ksl_imgui_set_window_collapsed(label, cond & 1, cond);
        ksl_imgui_set_window_focus(label);
        break;
    }
    case Scroll: {
        const float x = in.number(), y = in.number(), ratio = in.number();
        ksl_imgui_set_scroll(x, y);
        ksl_imgui_set_scroll_here_y(ratio);
        ksl_imgui_set_scroll_from_pos_y(y, ratio);
        ksl_imgui_set_keyboard_focus_here(in.integer());
        break;
    }
    case Dummy: {
        const float w = in.number();
        ksl_imgui_add_dummy(w, in.number());
        break;
    }
    case DrawList: {
        ksl_imgui_select_draw_list(in.integer());
        const float a[2] = {in.number(), in.number()}, b[2] = {in.number(), in.number()};
        const float rounding = in.number(), thickness = in.number();
        const float color[4] = {1, 1, 1, 1};
        const int filled = in.integer();
        ksl_imgui_add_rect_to_drawlist(a, b, color, rounding, thickness, filled & 1);
        ksl_imgui_add_circle_to_drawlist(a, rounding, color, thickness, filled >> 1, filled & 1);
        ksl_imgui_add_text_to_drawlist(thickness, a, "t", color, rounding);
        break;
    }
    case ProgressBar: {
        const float fraction = in.number();
        const int w = in.integer(), h = in.integer();
        ksl_imgui_progress_bar(fraction, w, h, in.label());
        break;
    }
    case PlotLine: {
        const char* label = in.label();
        const int size = in.integer(), count = in.integer(), offset = in.integer();
        const float minimum = in.number(), maximum = in.number(), w = in.number(), h = in.number();
        // Sizes within what one input may allocate; the create call holds its own cap.
        const int index = ksl_imgui_plotline_create(label, static_cast<unsigned>(size) % 4096u);
        ksl_imgui_plotline_set_value1f(index, static_cast<unsigned>(offset), minimum);
        ksl_imgui_plotline_draw_v2(index, count & 1, label, count, offset, minimum, maximum, w, h);
        break;
    }
    case Selectable: {
        const char* label = in.label();
        const int flags = in.integer();
        const float size[2] = {in.number(), in.number()};
        ksl_imgui_selectable(label, flags & 1, flags, size);
        break;
    }
    case InvisibleButton: {
        const char* label = in.label();
        const float w = in.number(), h = in.number();
        ksl_imgui_invisible_button(label, w, h, in.integer());
        break;
    }
    case StyleColors:
        ksl_imgui_set_style_colors(in.label());
        break;
    case Metrics: {
        const int which = in.integer();
        if (which == 1) ksl_imgui_show_metrics_window();
        if (which == 2) ksl_imgui_show_stack_tool_window();
        break;
    }
    case NodeEditorBegin:
        ksl_imgui_imnodes_begin_node_editor();
        break;
    case NodeEditorEnd:
        ksl_imgui_imnodes_end_node_editor();
        break;
    case NodeBegin:
        ksl_imgui_imnodes_begin_node(in.integer());
        break;
    case NodeEnd:
        ksl_imgui_imnodes_end_node();
        break;
    case AttributeBegin: {
        const int id = in.integer(), shape = in.integer();
        if (in.integer() & 1)
            ksl_imgui_imnodes_begin_output_attribute(id, shape);
        else
            ksl_imgui_imnodes_begin_input_attribute(id, shape);
        break;
    }
    case AttributeEnd:
        if (in.integer() & 1)
            ksl_imgui_imnodes_end_output_attribute();
        else
            ksl_imgui_imnodes_end_input_attribute();
        break;
    case TitleBarBegin:
        ksl_imgui_imnodes_begin_node_title_bar();
        break;
    case TitleBarEnd:
        ksl_imgui_imnodes_end_node_title_bar();
        break;
    case NodeStylePush: {
        const int kind = in.integer();
        const float v = in.number();
        const float color[4] = {v, v, v, 1};
        ksl_imgui_imnodes_push_color_style(kind, color);
        ksl_imgui_imnodes_push_style_var(kind, v);
        break;
    }
    case NodeStylePop:
        if (in.integer() & 1)
            ksl_imgui_imnodes_pop_color_style();
        else
            ksl_imgui_imnodes_pop_style_var();
        break;
    case PlotBegin: {
        const char* label = in.label();
        const float w = in.number(), h = in.number();
        const int flags = in.integer();
        ksl_imgui_implot_begin_plot(label, "x", "", w, h, flags, flags, flags, flags, flags);
        break;
    }
    case PlotEnd:
        ksl_imgui_implot_end_plot();
        break;
    case PlotStylePush: {
        const int index = in.integer();
        const float v = in.number();
        switch (in.integer() % 4) {
        case 0:
            ksl_imgui_implot_push_style_color(index, v, v, v, 1);
            break;
        case 1:
            ksl_imgui_implot_push_style_var_1f(index, v);
            break;
        case 2:
            ksl_imgui_implot_push_style_var_1i(index, static_cast<int>(index));
            break;
        default:
            ksl_imgui_implot_push_colormap(index);
            break;
        }
        break;
    }
    case PlotStylePop: {
        const int count = in.integer();
        switch (in.integer() % 3) {
        case 0:
            ksl_imgui_implot_pop_style_color(count);
            break;
        case 1:
            ksl_imgui_implot_pop_style_var(count);
            break;
        default:
            ksl_imgui_implot_pop_colormap(count);
            break;
        }
        break;
    }
    case StyleSet: {
        const int which = in.integer();
        const float v = in.number();
        switch (which % 6) {
        case 0:
            ksl_imgui_set_frame_rounding(v);
            break;
        case 1:
            ksl_imgui_set_window_rounding(v);
            break;
        case 2:
            ksl_imgui_set_frame_border_size(v);
            ksl_imgui_set_window_border_size(v);
            break;
        case 3:
            ksl_imgui_set_item_spacing(v, v);
            break;
        case 4:
            ksl_imgui_set_indent_spacing(v);
            break;
        default:
            ksl_imgui_set_color(which, v, v, v, v);
            break;
        }
        break;
    }
    case TextWrapped:
        ksl_imgui_text_wrapped(in.label());
        break;
    case TextRgba: {
        const char* label = in.label();
        ksl_imgui_text_rgba(label, 1, 1, 0, in.number());
        break;
    }
    case TextRange: {
        const char* label = in.label();
        const int length = in.integer();
        const char* end = label && length > 0 ? label + strnlen(label, static_cast<size_t>(length)) : nullptr;
        ksl_imgui_text_unformatted(label, end);
        break;
    }
    case Url: {
        const char* label = in.label();
        const char* tooltip = in.label();
        ksl_imgui_url(label, "", tooltip);
        break;
    }
    case DrawText: {
        ksl_imgui_select_draw_list(in.integer());
        const float at[2] = {in.number(), in.number()};
        const float size = in.number(), wrap = in.number();
        const float color[4] = {255, 255, 0, 255};
        ksl_imgui_add_text_to_drawlist(size, at, in.label(), color, wrap);
        break;
    }
    case CalcText: {
        const char* label = in.label();
        float w = 0, h = 0;
        ksl_imgui_calc_text_size(label, nullptr, true, in.number(), &w, &h);
        break;
    }
    case InputLong: {
        const char* label = in.label();
        const char* text = in.label();
        const int flags = in.integer();
        const size_t length = text ? strlen(text) : 0;
        s.long_text.assign(length + 1, '\0');
        if (length) memcpy(s.long_text.data(), text, length);
        int changed = 0;
        const unsigned size = static_cast<unsigned>(s.long_text.size());
        ksl_imgui_input_text(label, size, s.long_text.data(), flags, &changed);
        s.long_text.back() = 0;
        ksl_imgui_input_text_multiline(label, s.long_text.data(), size, 300, 200, flags, &changed);
        break;
    }
    case PlotText: {
        const char* label = in.label();
        const float x = in.number(), y = in.number();
        ksl_imgui_implot_plottext(label, x, y, in.integer() & 1, 0, 0);
        break;
    }
    case Repeat: {
        const int count = in.integer();
        // Deep nesting and long runs of ends in a few bytes; a repeat inside a repeat runs once.
        const Reader start = in;
        for (int i = 0; i < (count < 0 ? 0 : count > 64 ? 64 : count); ++i) {
            in = start;
            if (in.peek() % OpCount == Repeat)
                in.byte();
            else
                call(in, s);
        }
        if (count <= 0) {
            in = start;
            in.byte();
        }
        break;
    }
    case FrameLeftOpen:
        ksc::imgui::frame_close_left_open();
        break;
    case Entry: {
        const std::vector<std::string>& entries = scope_entries();
        const std::string& name = entries[in.byte() % entries.size()];
        const int count = in.byte() % (kMaxEntryArguments + 1);
        lua_State* L = s.lua;
        if (!L) break;
        lua_settop(L, 0);
        lua_getglobal(L, "kz_imgui");
        if (lua_getfield(L, -1, name.c_str()) != LUA_TFUNCTION) {
            lua_settop(L, 0);
            break;
        }
        for (int i = 0; i < count; ++i) {
            switch (in.byte() % ArgKindCount) {
            case ArgInteger:
                lua_pushinteger(L, in.integer());
                break;
            case ArgNumber:
                lua_pushnumber(L, in.number());
                break;
            case ArgLabel:
                if (const char* label = in.label())
                    lua_pushstring(L, label);
                else
                    lua_pushnil(L);
                break;
            case ArgBoolean:
                lua_pushboolean(L, in.byte() & 1);
                break;
            default:
                lua_pushnil(L);
                break;
            }
        }
        // A wrapper's Lua error (an argument of a type it checks) ends only that call.
        lua_pcall(L, count, 0, 0);
        lua_settop(L, 0);
        break;
    }
    default:
        break;
    }
}

// Runs every call the bytes spell out, then ends the frames left open as the player's frame end would.
inline void run(const uint8_t* data, size_t size, State& state) {
    Reader in(data, size);
    while (!in.done())
        call(in, state);
    while (ksc::imgui::frame_level() > 0)
        ksl_imgui_frame_end();
}

// Writes a sequence: ops, and their arguments as the reader takes them.
struct Script {
    std::vector<uint8_t> bytes;
    Script& op(Op o) { return put(o); }
    // An integer: small ones in one byte, others raw.
    Script& i(int v) {
        if (v >= 0 && v < 0xF0 - 16) return put(static_cast<uint8_t>(v + 16));
        return raw(static_cast<uint32_t>(v));
    }
    // A number, raw; the table's NaN and infinities by their bytes.
    Script& f(float v) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        return raw(bits);
    }
    Script& nan() { return put(2); }
    Script& inf() { return put(3); }
    // A label by its place in the table: 0 "a", 1 "b", 2 "c", 3 "", 4 null, 5 "##", 15 a long one.
    Script& label(int index) { return put(static_cast<uint8_t>(index)); }
    Script& put(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Script& raw(uint32_t v) {
        put(0xF0);
        for (int shift = 24; shift >= 0; shift -= 8)
            put(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    // A frame of 640 by 480 (or another size) with the mouse away from everything.
    Script& frame(int width = 640, int height = 480) {
        return op(FrameBegin).i(width).i(height).i(-100).i(-100).i(0).f(0).f(0.016f);
    }
    // A window at (10, 10) of 300 by 200 (or another size) with no flags and no close button.
    Script& window(int label_index = 0, int width = 300, int height = 200) {
        return op(WindowBegin).label(label_index).i(10).i(10).i(width).i(height).i(0).i(0).i(0).i(0);
    }
    // A table of that many columns with no flags and no outer size.
    Script& table(int label_index, int columns) {
        return op(TableBegin).label(label_index).i(columns).i(0).f(0).f(0).f(0);
    }
    // A kz_imgui entry by name through its Lua wrapper, with `count` arguments written after it by the
    // arg_* calls.
    Script& entry(const char* name, int count) {
        const int index = scope_entry_index(name);
        return op(Entry).put(static_cast<uint8_t>(index < 0 ? 0 : index)).put(static_cast<uint8_t>(count));
    }
    Script& arg_nil() { return put(ArgNil); }
    Script& arg_int(int v) { return put(ArgInteger).i(v); }
    Script& arg_num(float v) { return put(ArgNumber).f(v); }
    Script& arg_label(int index) { return put(ArgLabel).label(index); }
    Script& arg_bool(bool v) { return put(ArgBoolean).put(v ? 1 : 0); }
    // Every frame left open ends, as many times as a sequence may nest them.
    Script& end_frames() {
        for (int i = 0; i < 4; ++i)
            op(Repeat).i(64).op(FrameEnd);
        return *this;
    }
};

// Sequences that ended the process when the UI library saw scopes closed out of their order, or took a
// size it has no room for, each with what it does.
inline std::vector<std::pair<const char*, Script>> scope_order_sequences() {
    auto frame = [](int width = 640, int height = 480) {
        Script s;
        s.frame(width, height);
        return s;
    };
    std::vector<std::pair<const char*, Script>> named;
    // A node's end used to close what its widgets left open with the library's own ends, a table first
    // while a tree level was still above its id.
    named.emplace_back("a node ended over a table with a tree level open in a cell", frame()
                                                                                         .window(0)
                                                                                         .op(NodeEditorBegin)
                                                                                         .op(NodeBegin)
                                                                                         .i(1)
                                                                                         .table(0, 2)
                                                                                         .op(TableNextColumn)
                                                                                         .op(TreeLeaf)
                                                                                         .label(1)
                                                                                         .i(256)
                                                                                         .op(NodeEnd)
                                                                                         .op(NodeEditorEnd));
    // The block's end put back the alpha it found, the variable's (style variable 0): the next frame
    // began with it.
    named.emplace_back("a style variable popped inside a disabled block begun after it",
                       frame()
                           .window(0)
                           .op(StyleVarPush1)
                           .i(0)
                           .f(100)
                           .op(DisabledBegin)
                           .i(1)
                           .op(StyleVarPop)
                           .i(1)
                           .op(DisabledEnd)
                           .op(FrameEnd)
                           .frame());
    // Style variable 18: the scrollbars' width.
    named.emplace_back("a scrollbar width of 0 in a window with every flag",
                       frame(7, 3).op(StyleVarPush1).i(18).f(0).op(WindowBeginV2).label(0).i(-1).i(0));
    // Style variable 7: a child's rounding. The library reads a table at a rounding's whole number.
    named.emplace_back("a window rounding of the largest float", Script()
                                                                     .op(StyleSet)
                                                                     .i(1)
                                                                     .f(FLT_MAX)
                                                                     .frame()
                                                                     .window(0)
                                                                     .op(StyleVarPush1)
                                                                     .i(7)
                                                                     .f(FLT_MAX)
                                                                     .op(ChildBegin)
                                                                     .label(1)
                                                                     .f(0)
                                                                     .f(0)
                                                                     .i(1)
                                                                     .i(0));
    // Label 11 is the bar's window's name: the bar found the caller's window, begun without a menu bar.
    named.emplace_back("a caller's window named as the main menu bar, then the bar", frame()
                                                                                         .op(WindowBeginV2)
                                                                                         .label(11)
                                                                                         .i(0)
                                                                                         .i(0)
                                                                                         .op(WindowEnd)
                                                                                         .op(MainMenuBegin)
                                                                                         .op(MenuBegin)
                                                                                         .label(0)
                                                                                         .i(1)
                                                                                         .op(FrameEnd));
    // StyleSet 3 sets the item spacing: a list box's first item then moved the cursor up, which the
    // library's list clipper cannot measure.
    named.emplace_back("a list box drawn with an item spacing of minus the largest float",
                       Script()
                           .op(StyleSet)
                           .i(3)
                           .f(-FLT_MAX)
                           .op(ComboCreate)
                           .label(0)
                           .op(ComboAdd)
                           .i(0)
                           .label(0)
                           .frame(7, 113)
                           .entry("list_box_draw_v2", 0));
    // The node editor's style variable 1, its corners' rounding, of next to nothing: the library
    // found no segments for the corners' arcs and divided by that.
    named.emplace_back("a node's corners rounded by next to nothing", Script()
                                                                          .op(NodeStylePush)
                                                                          .i(1)
                                                                          .f(1e-30f)
                                                                          .frame()
                                                                          .window(0)
                                                                          .op(NodeEditorBegin)
                                                                          .op(NodeBegin)
                                                                          .i(1)
                                                                          .op(NodeEnd)
                                                                          .op(NodeEditorEnd)
                                                                          .op(FrameEnd));
    // On a display 208 pixels wide and 0 high, a window begun again inside itself (refused, with its
    // place and size of 0 left for the next window), then ended and begun again at them: its clip
    // rectangle had no width, so its columns' ended a pixel before they began, which reached the draw
    // list when a column began.
    named.emplace_back("columns in a window of no size on a display of no height",
                       Script()
                           .entry("frame_begin", 0)
                           .entry("window_begin", 5)
                           .arg_label(1)
                           .arg_int(64)
                           .arg_int(2)
                           .arg_int(4)
                           .arg_int(2)
                           .op(FrameEnd)
                           .frame(208, 0)
                           .op(WindowBeginV2)
                           .label(1)
                           .i(0)
                           .i(1)
                           .op(WindowBegin)
                           .label(1)
                           .i(50)
                           .i(1)
                           .i(0)
                           .i(0)
                           .i(0)
                           .i(0)
                           .i(0)
                           .i(1)
                           .op(WindowEnd)
                           .op(WindowBeginV2)
                           .label(1)
                           .i(3)
                           .i(1)
                           .op(Columns)
                           .i(7)
                           .i(1)
                           .entry("column_next", 0));
    return named;
}

// A sequence as a hostile script calls at random: `frames` frames of a display of 640 x 480, each of
// `min_calls` to `max_calls` calls of the scope entries (begins, ends, pushes, pops, calls inside scopes,
// texts and buttons), a label first and small counts and sizes after it, the same for the same seed.
inline Script seeded_sequence(uint32_t seed, int frames, int min_calls, int max_calls) {
    uint32_t state = seed * 2654435761u + 1u;
    auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    static const int kInts[] = {0, 1, 2, 3, 4, 100, 300, -1};
    const std::vector<std::string>& entries = scope_entries();
    Script s;
    for (int frame = 0; frame < frames; ++frame) {
        s.entry("frame_begin", 7).arg_int(640).arg_int(480).arg_int(50).arg_int(50).arg_int(0).arg_int(0);
        s.arg_num(0.016f);
        const int calls =
            min_calls + static_cast<int>(next(static_cast<uint32_t>(max_calls - min_calls + 1)));
        for (int c = 0; c < calls; ++c) {
            s.entry(entries[next(static_cast<uint32_t>(entries.size()))].c_str(), 6);
            if (next(10) < 8)
                s.arg_label(static_cast<int>(next(3)));
            else
                s.arg_int(kInts[next(8)]);
            for (int a = 1; a < 6; ++a) {
                if (next(10) < 8)
                    s.arg_int(kInts[next(8)]);
                else
                    s.arg_num(next(2) ? 0.5f : 64.0f);
            }
        }
        s.end_frames();
    }
    return s;
}

} // namespace ui_script
} // namespace kstest
