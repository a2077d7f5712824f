// The editor's text model, editing steps, colouring and drawing.
#include "kte_text_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace kte {

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; a stray byte counts as one character.
int utf8_length(unsigned char c) {
    // The high bits of the lead byte give the length: 0xC3 & 0xE0 is 0xC0, so two bytes.
    // Continuation bytes match none of the patterns and reach the final return.
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Needs `at` inside the string. The result is at least one byte further on, so loops that step
// with it end, and it is capped at the size in case the last sequence is cut short.
size_t char_end(const std::string& s, size_t at) {
    return std::min(s.size(), at + static_cast<size_t>(utf8_length(static_cast<unsigned char>(s[at]))));
}

// Puts the top bits in the lead byte and six bits in each following byte. U+00E9 becomes 0xC3
// 0xA9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Bytes from 0x80 up count as word characters, so a word with accented letters is not split in the
// middle of a sequence.
bool word_byte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

// Works byte by byte and serves the keyword lookup of languages that ignore case.
std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result has at least one line, even for empty text, and the editor relies on that when it
// indexes _lines. "a\r\nb" gives "a" and "b"; "a\n" gives "a" and an empty line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Colours are stored as one byte per text byte, hence the narrow type.
uint8_t idx(PaletteIndex p) {
    return static_cast<uint8_t>(p);
}

std::unordered_set<std::string> words(std::initializer_list<const char*> list) {
    std::unordered_set<std::string> set;
    for (const char* w : list)
        set.insert(w);
    return set;
}

} // namespace

// ---- Languages ----

LanguageDefinition LanguageDefinition::Lua() {
    LanguageDefinition d;
    d.name = "Lua";
    d.keywords = words({"and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
                        "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
                        "repeat",   "return", "then", "true", "until",  "while"});
    d.identifiers =
        words({"assert",    "collectgarbage", "dofile",  "error",  "getmetatable", "ipairs",   "load",
               "loadfile",  "next",           "pairs",   "pcall",  "print",        "rawequal", "rawget",
               "rawlen",    "rawset",         "require", "select", "setmetatable", "tonumber", "tostring",
               "type",      "xpcall",         "math",    "string", "table",        "os",       "io",
               "coroutine", "utf8",           "debug"});
    d.single_line_comment = "--";
    // This marker begins with the single-line one. Colorize tests for a block first, which is what
    // makes "--[[" open a block here.
    d.comment_start = "--[[";
    d.comment_end = "]]";
    d.single_quote_strings = true;
    return d;
}

namespace {

// The shared base for the C-like languages below. They add to its keywords and either extend its
// identifiers or replace them.
LanguageDefinition c_family(const char* name) {
    LanguageDefinition d;
    d.name = name;
    d.keywords = words({"auto",    "break",  "case",     "char",   "const",    "continue", "default",
                        "do",      "double", "else",     "enum",   "extern",   "float",    "for",
                        "goto",    "if",     "inline",   "int",    "long",     "register", "restrict",
                        "return",  "short",  "signed",   "sizeof", "static",   "struct",   "switch",
                        "typedef", "union",  "unsigned", "void",   "volatile", "while"});
    d.identifiers =
        words({"printf", "malloc", "free", "memcpy", "memset", "strlen", "size_t", "NULL", "int8_t",
               "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t"});
    d.single_line_comment = "//";
    d.comment_start = "/*";
    d.comment_end = "*/";
    d.preprocessor_char = '#';
    return d;
}

} // namespace

LanguageDefinition LanguageDefinition::C() {
    return c_family("C");
}

LanguageDefinition LanguageDefinition::CPlusPlus() {
    LanguageDefinition d = c_family("C++");
    for (const char* w : {"bool",     "catch",   "class",     "constexpr", "delete",   "explicit", "false",
                          "friend",   "mutable", "namespace", "new",       "noexcept", "nullptr",  "operator",
                          "override", "private", "protected", "public",    "template", "this",     "throw",
                          "true",     "try",     "typename",  "using",     "virtual"})
        d.keywords.insert(w);
    // Added to the C identifiers, so printf and the like stay known in C++ too.
    for (const char* w : {"std", "string", "vector", "map", "unique_ptr", "shared_ptr", "cout", "endl"})
        d.identifiers.insert(w);
    return d;
}

LanguageDefinition LanguageDefinition::GLSL() {
    LanguageDefinition d = c_family("GLSL");
    for (const char* w :
         {"attribute",   "uniform", "varying", "in",     "out",   "inout", "layout",    "precision",
          "highp",       "mediump", "lowp",    "bool",   "true",  "false", "discard",   "vec2",
          "vec3",        "vec4",    "ivec2",   "ivec3",  "ivec4", "uvec2", "uvec3",     "uvec4",
          "bvec2",       "bvec3",   "bvec4",   "mat2",   "mat3",  "mat4",  "sampler2D", "sampler3D",
          "samplerCube", "flat",    "smooth",  "buffer", "shared"})
        d.keywords.insert(w);
    // Assigned rather than inserted, so the C library names from the base are dropped and only
    // these built-ins are highlighted.
    d.identifiers =
        words({"abs",     "clamp",     "cos",         "cross",        "dot",         "exp",  "floor",
               "fract",   "length",    "max",         "min",          "mix",         "mod",  "normalize",
               "pow",     "reflect",   "sin",         "smoothstep",   "sqrt",        "step", "tan",
               "texture", "texture2D", "gl_Position", "gl_FragColor", "gl_FragCoord"});
    return d;
}

LanguageDefinition LanguageDefinition::HLSL() {
    LanguageDefinition d = c_family("HLSL");
    for (const char* w :
         {"bool",    "true",      "false",        "cbuffer", "tbuffer",  "in",        "out",  "inout",
          "uniform", "float2",    "float3",       "float4",  "float4x4", "half",      "int2", "int3",
          "int4",    "Texture2D", "SamplerState", "discard", "register", "packoffset"})
        d.keywords.insert(w);
    // This also replaces the identifiers of the C base.
    d.identifiers =
        words({"abs", "clamp", "cross", "dot", "lerp", "mul", "normalize", "saturate", "sin", "cos"});
    return d;
}

LanguageDefinition LanguageDefinition::AngelScript() {
    LanguageDefinition d = c_family("AngelScript");
    for (const char* w :
         {"and",   "bool",      "cast",      "class",  "false",     "funcdef", "import", "in",
          "inout", "interface", "is",        "mixin",  "namespace", "not",     "null",   "or",
          "out",   "private",   "protected", "shared", "super",     "this",    "true",   "xor",
          "int8",  "int16",     "int64",     "uint",   "uint8",     "uint16",  "uint64"})
        d.keywords.insert(w);
    d.preprocessor_char = '#';
    return d;
}

LanguageDefinition LanguageDefinition::SQL() {
    // The words are in lower case on purpose: with case_sensitive off, Colorize lowers each word
    // of the text before looking it up. An entry with a capital letter would never match.
    LanguageDefinition d;
    d.name = "SQL";
    d.keywords =
        words({"add",    "all",      "alter",  "and",    "as",     "asc",    "begin",       "between",
               "by",     "case",     "commit", "create", "delete", "desc",   "distinct",    "drop",
               "else",   "end",      "exists", "from",   "group",  "having", "in",          "index",
               "inner",  "insert",   "into",   "is",     "join",   "key",    "left",        "like",
               "limit",  "not",      "null",   "on",     "or",     "order",  "primary",     "references",
               "right",  "rollback", "select", "set",    "table",  "then",   "transaction", "union",
               "unique", "update",   "values", "view",   "when",   "where"});
    d.identifiers = words({"avg", "count", "max", "min", "sum", "integer", "text", "real", "blob", "varchar",
                           "length", "lower", "upper", "coalesce"});
    d.single_line_comment = "--";
    d.comment_start = "/*";
    d.comment_end = "*/";
    d.case_sensitive = false;
    d.single_quote_strings = true;
    return d;
}

// ---- Palettes ----

const Palette& TextEditor::GetDarkPalette() {
    // Render picks an entry by the numeric value of a PaletteIndex, so the order here must follow
    // that enum. The highest byte is the alpha. The table is built once, and the returned
    // reference stays valid for the rest of the program.
    static const Palette p = {{
        0xffe4e4e4, 0xffd6a15c, 0xff7ec4a8, 0xff7a9ce0, 0xff6f90d8, 0xffcfcfcf, 0xff50a0c0, 0xffdadada,
        0xffc8b050, 0xffc890d0, 0xff5a9a5a, 0xff4f8a4f, 0xff261f1c, 0xffe8e8e8, 0x80a06828, 0x800020ff,
        0x401030a0, 0xff8a7d70, 0x40000000, 0x40808080, 0x40a0a0a0, 0x00000000,
    }};
    return p;
}

const Palette& TextEditor::GetLightPalette() {
    // Uses the same entry order as the dark palette; a new index needs an entry in each of the
    // tables.
    static const Palette p = {{
        0xff202020, 0xffa0300a, 0xff307810, 0xff1818b0, 0xff505090, 0xff000000, 0xff306080, 0xff404040,
        0xff806010, 0xff904070, 0xff208020, 0xff307030, 0xfff4f4f4, 0xff000000, 0x80e8b890, 0xa00010ff,
        0x80f0a040, 0xff909090, 0x40000000, 0x40808080, 0x40000000, 0x00000000,
    }};
    return p;
}

const Palette& TextEditor::GetRetroBluePalette() {
    static const Palette p = {{
        0xff00e0e0, 0xffffff00, 0xff00ff00, 0xff808000, 0xff808000, 0xffffffff, 0xff008000, 0xff00e0e0,
        0xffffffff, 0xffff00ff, 0xff808080, 0xff404040, 0xff800000, 0xff0080ff, 0x80ffff00, 0xa00000ff,
        0x80ff8000, 0xff808000, 0x40000000, 0x40808080, 0x40000000, 0x00000000,
    }};
    return p;
}

// ---- Text model ----

TextEditor::TextEditor() : _lines(1), _palette(GetDarkPalette()) {}

// Nothing is coloured here. The flag makes the next Render run Colorize over the whole text.
void TextEditor::SetLanguageDefinition(const LanguageDefinition& definition) {
    _language = definition;
    _colors_dirty = true;
}

// The lower limit matters: ColumnX and Render divide by the tab width, which must not be zero.
void TextEditor::SetTabSize(int size) {
    _tab_size = std::max(1, std::min(size, 32));
}

// Replaces everything regardless of read-only mode, which restricts the user's edits. The old
// cursor and selection could point past the new text, so all four positions go back to the start.
void TextEditor::SetText(const std::string& text) {
    _lines = split_lines(text);
    _cursor = _sel_start = _sel_end = _anchor = Coordinates();
    Changed();
}

// Puts line breaks between lines only, so text that ended in a break still does, through its empty
// last line. Carriage returns removed on loading do not come back.
std::string TextEditor::GetText() const {
    std::string out;
    for (size_t i = 0; i < _lines.size(); ++i) {
        if (i) out += '\n';
        out += _lines[i];
    }
    return out;
}

// Relies on the start not lying after the end, which the selection setters ensure by swapping.
std::string TextEditor::GetSelectedText() const {
    return TextBetween(_sel_start, _sel_end);
}

std::string TextEditor::GetCurrentLineText() const {
    return _lines[static_cast<size_t>(_cursor.line)];
}

// Counts characters, not bytes. Columns throughout the editor are in this unit, and ByteOf turns
// them into string offsets.
int TextEditor::LineLength(int line) const {
    const std::string& s = _lines[static_cast<size_t>(line)];
    int n = 0;
    for (size_t i = 0; i < s.size(); i = char_end(s, i))
        ++n;
    return n;
}

// A column past the end gives the size of the line, which is valid for substr.
size_t TextEditor::ByteOf(int line, int column) const {
    const std::string& s = _lines[static_cast<size_t>(line)];
    size_t i = 0;
    for (int c = 0; c < column && i < s.size(); ++c)
        i = char_end(s, i);
    return i;
}

Coordinates TextEditor::Sanitize(const Coordinates& position) const {
    const int last = static_cast<int>(_lines.size()) - 1;
    Coordinates p = position;
    p.line = std::max(0, std::min(p.line, last));
    p.column = std::max(0, std::min(p.column, LineLength(p.line)));
    return p;
}

// The end is exclusive, and a range that is empty or reversed gives an empty string. With the
// lines "abc" and "def", (0, 1) to (1, 2) gives "bc", a line break and "de".
std::string TextEditor::TextBetween(const Coordinates& start, const Coordinates& end) const {
    const Coordinates a = Sanitize(start), b = Sanitize(end);
    if (!(a < b)) return std::string();
    if (a.line == b.line) {
        const size_t from = ByteOf(a.line, a.column);
        return _lines[static_cast<size_t>(a.line)].substr(from, ByteOf(b.line, b.column) - from);
    }
    std::string out = _lines[static_cast<size_t>(a.line)].substr(ByteOf(a.line, a.column));
    for (int l = a.line + 1; l < b.line; ++l)
        out += "\n" + _lines[static_cast<size_t>(l)];
    out += "\n" + _lines[static_cast<size_t>(b.line)].substr(0, ByteOf(b.line, b.column));
    return out;
}

// Every change to the text has to end here. _text_changed lasts until the next Render begins,
// while _colors_dirty lasts until Colorize has run.
void TextEditor::Changed() {
    _text_changed = true;
    _colors_dirty = true;
}

// Joins what precedes the start with what follows the end. It leaves the cursor and selection
// alone, so callers must place them where they remain valid.
void TextEditor::DeleteRange(const Coordinates& start, const Coordinates& end) {
    const Coordinates a = Sanitize(start), b = Sanitize(end);
    if (!(a < b)) return;
    std::string& first = _lines[static_cast<size_t>(a.line)];
    // Copied before the first line is rewritten, since both ends may be on the same line. Deleting
    // (0, 1) to (0, 3) from "hello" keeps "h" and "lo".
    const std::string tail = _lines[static_cast<size_t>(b.line)].substr(ByteOf(b.line, b.column));
    first = first.substr(0, ByteOf(a.line, a.column)) + tail;
    // Removes the lines after the first up to and including the last. For a range within one line
    // this is empty.
    _lines.erase(_lines.begin() + a.line + 1, _lines.begin() + b.line + 1);
    Changed();
}

void TextEditor::DeleteSelection() {
    if (!HasSelection()) return;
    // Text before the start is not touched by the deletion, so this position is still valid
    // afterwards and becomes the new cursor.
    const Coordinates start = _sel_start;
    DeleteRange(_sel_start, _sel_end);
    _cursor = _sel_start = _sel_end = _anchor = start;
}

// Replaces the selection, if there is one, and leaves the cursor after the new text. Typing,
// Enter, Tab and Paste all come through here.
void TextEditor::InsertText(const std::string& text) {
    if (_read_only) return;
    DeleteSelection();
    const std::vector<std::string> parts = split_lines(text);
    // Taken only after DeleteSelection, which may erase lines, and not used again once lines are
    // inserted, because the insertion can move the strings in memory.
    std::string& line = _lines[static_cast<size_t>(_cursor.line)];
    // The line is cut at the cursor. Inserting "x\ny" between "ab" and "cd" gives "abx" and "ycd",
    // with the cursor at (1, 1).
    const size_t at = ByteOf(_cursor.line, _cursor.column);
    const std::string suffix = line.substr(at);
    line = line.substr(0, at) + parts[0];
    int column = _cursor.column;
    for (size_t i = 0; i < parts[0].size(); i = char_end(parts[0], i))
        ++column;
    int l = _cursor.line;
    for (size_t i = 1; i < parts.size(); ++i) {
        _lines.insert(_lines.begin() + ++l, parts[i]);
        // The cursor ends up on the last inserted line, so only the characters of that line count
        // towards its column.
        column = 0;
        for (size_t k = 0; k < parts[i].size(); k = char_end(parts[i], k))
            ++column;
    }
    // Added after the columns are counted, so the cursor stands between the inserted text and the
    // old rest of the line.
    _lines[static_cast<size_t>(l)] += suffix;
    _cursor = _sel_start = _sel_end = _anchor = Coordinates(l, column);
    _scroll_to_cursor = true;
    Changed();
}

// ---- Cursor and selection ----

void TextEditor::SetCursorPosition(const Coordinates& position) {
    // Moves only the cursor; an existing selection and the anchor stay as they are. MoveTo is the
    // method that updates them together.
    _cursor = Sanitize(position);
    _scroll_to_cursor = true;
}

// The common path for the movement keys and the mouse. The anchor is the fixed end of a selection
// and the cursor the moving one, so a selection can grow in either direction.
void TextEditor::MoveTo(const Coordinates& position, bool select) {
    const Coordinates p = Sanitize(position);
    if (select) {
        // Has to read the old cursor before it is overwritten. An existing selection keeps its
        // anchor, so repeated steps extend the same range.
        if (!HasSelection()) _anchor = _cursor;
        _cursor = p;
        // Start and end are kept in text order whichever way the cursor went: anchor (0, 5) and
        // cursor (0, 2) give (0, 2) to (0, 5).
        _sel_start =
            std::min(_anchor, _cursor, [](const Coordinates& x, const Coordinates& y) { return x < y; });
        _sel_end =
            std::max(_anchor, _cursor, [](const Coordinates& x, const Coordinates& y) { return x < y; });
    } else {
        _cursor = _sel_start = _sel_end = _anchor = p;
    }
    _scroll_to_cursor = true;
}

// If the new start lies after the current end, the two trade places, so the order that the rest of
// the code expects is kept.
void TextEditor::SetSelectionStart(const Coordinates& position) {
    _sel_start = Sanitize(position);
    if (_sel_end < _sel_start) std::swap(_sel_start, _sel_end);
}

void TextEditor::SetSelectionEnd(const Coordinates& position) {
    _sel_end = Sanitize(position);
    if (_sel_end < _sel_start) std::swap(_sel_start, _sel_end);
}

void TextEditor::SetSelection(const Coordinates& start, const Coordinates& end, SelectionMode mode) {
    Coordinates a = Sanitize(start), b = Sanitize(end);
    if (b < a) std::swap(a, b);
    // Grows both ends to word boundaries. In "foo bar" a position at column 5 becomes 4 to 7.
    // Where no word character touches the position, the range stays as it was.
    if (mode == SelectionMode::Word) {
        const std::string& s = _lines[static_cast<size_t>(a.line)];
        while (a.column > 0 && word_byte(static_cast<unsigned char>(s[ByteOf(a.line, a.column - 1)])))
            --a.column;
        const std::string& t = _lines[static_cast<size_t>(b.line)];
        while (b.column < LineLength(b.line) &&
               word_byte(static_cast<unsigned char>(t[ByteOf(b.line, b.column)])))
            ++b.column;
    } else if (mode == SelectionMode::Line) {
        // Covers the text of the lines but not the break after the last one.
        a.column = 0;
        b.column = LineLength(b.line);
    }
    _sel_start = a;
    _sel_end = b;
    // The anchor goes to the end away from the cursor, so a later move with shift extends from
    // there. The cursor itself is not moved.
    _anchor = _cursor == b ? a : b;
}

void TextEditor::SelectAll() {
    const int last = static_cast<int>(_lines.size()) - 1;
    SetSelection(Coordinates(0, 0), Coordinates(last, LineLength(last)));
    // SetSelection chose the anchor from the old cursor, so both are set again here to match a
    // selection made from top to bottom.
    _cursor = _sel_end;
    _anchor = _sel_start;
}

void TextEditor::MoveLeft(bool select) {
    Coordinates p = _cursor;
    // Without shift, a selection collapses to its left edge and the cursor does not step any
    // further.
    if (!select && HasSelection()) {
        p = _sel_start;
    } else if (p.column > 0) {
        --p.column;
    } else if (p.line > 0) {
        --p.line;
        // Stepping left from the start of a line goes to the end of the one above. At the very
        // start of the text the position does not change.
        p.column = LineLength(p.line);
    }
    MoveTo(p, select);
}

void TextEditor::MoveRight(bool select) {
    Coordinates p = _cursor;
    // Mirrors MoveLeft: a selection collapses to its right edge, and the end of a line leads to
    // the start of the next.
    if (!select && HasSelection()) {
        p = _sel_end;
    } else if (p.column < LineLength(p.line)) {
        ++p.column;
    } else if (p.line + 1 < static_cast<int>(_lines.size())) {
        ++p.line;
        p.column = 0;
    }
    MoveTo(p, select);
}

// A negative amount counts as zero. MoveTo cuts the column to the length of the target line and
// the cut value is kept: from column 10 to a line of 4 characters, further moves go on from column
// 4.
void TextEditor::MoveUp(int amount, bool select) {
    MoveTo(Coordinates(std::max(0, _cursor.line - std::max(0, amount)), _cursor.column), select);
}

void TextEditor::MoveDown(int amount, bool select) {
    // The sum is made in a wider type, so a huge amount cannot overflow before it is limited to
    // the last line.
    const long long line = static_cast<long long>(_cursor.line) + std::max(0, amount);
    MoveTo(Coordinates(static_cast<int>(std::min<long long>(line, static_cast<long long>(_lines.size()) - 1)),
                       _cursor.column),
           select);
}

void TextEditor::MoveHome(bool select) {
    MoveTo(Coordinates(_cursor.line, 0), select);
}

void TextEditor::MoveEnd(bool select) {
    MoveTo(Coordinates(_cursor.line, LineLength(_cursor.line)), select);
}

// Remembers the cursor, steps left and deletes what lies between. At the start of a line this
// removes the break and joins the two lines; at the start of the text both positions are equal and
// nothing happens.
void TextEditor::Backspace() {
    if (_read_only) return;
    if (HasSelection()) return DeleteSelection();
    const Coordinates end = _cursor;
    MoveLeft(false);
    DeleteRange(_cursor, end);
}

void TextEditor::Delete() {
    if (_read_only) return;
    if (HasSelection()) return DeleteSelection();
    // The cursor stays put, because the removed character or line break lies after it. At the end
    // of the text the range is empty and DeleteRange returns early.
    Coordinates end = _cursor;
    if (end.column < LineLength(end.line))
        ++end.column;
    else if (end.line + 1 < static_cast<int>(_lines.size()))
        end = Coordinates(end.line + 1, 0);
    DeleteRange(_cursor, end);
}

// ---- Clipboard ----

void TextEditor::Copy() {
    // With no selection the whole current line is copied, without a line break.
    const std::string text = HasSelection() ? GetSelectedText() : GetCurrentLineText();
    ImGui::SetClipboardText(text.c_str());
}

void TextEditor::Cut() {
    // Unlike Copy, this does nothing without a selection. In read-only mode the text still reaches
    // the clipboard but is not removed.
    if (!HasSelection()) return;
    Copy();
    if (!_read_only) DeleteSelection();
}

void TextEditor::Paste() {
    // The clipboard may hold no text, in which case ImGui can return null. Read-only mode and
    // replacing the selection are dealt with in InsertText.
    const char* text = ImGui::GetClipboardText();
    if (text && *text) InsertText(text);
}

// ---- Colouring ----

void TextEditor::Colorize() {
    // Holds one colour per byte, line for line with _lines. Everything is redone on each run
    // because an edit that opens or closes a block comment can change all lines below it.
    _colors.assign(_lines.size(), {});
    _colors_dirty = false;
    const LanguageDefinition& d = _language;
    // Lives outside the line loop so that an open block comment carries over to the next line.
    bool in_block = false;
    // An empty marker never matches, so a language may leave out a kind of comment. Near the end
    // of the line compare sees fewer characters and reports a difference.
    auto starts = [](const std::string& s, size_t at, const std::string& what) {
        return !what.empty() && s.compare(at, what.size(), what) == 0;
    };
    for (size_t l = 0; l < _lines.size(); ++l) {
        const std::string& s = _lines[l];
        std::vector<uint8_t>& c = _colors[l];
        c.assign(s.size(), idx(PaletteIndex::Default));
        size_t first = 0;
        while (first < s.size() && (s[first] == ' ' || s[first] == '\t'))
            ++first;
        // A line whose first character after spaces and tabs is the marker counts as a directive.
        // Comments in it are still found, since they are tested first; quotes, numbers and words
        // in it are not coloured separately.
        const bool directive = d.preprocessor_char && first < s.size() && s[first] == d.preprocessor_char;
        size_t i = 0;
        while (i < s.size()) {
            if (in_block) {
                const size_t end = s.find(d.comment_end, i);
                // Without a closing marker the rest of the line is filled and the block stays
                // open.
                const size_t stop = end == std::string::npos ? s.size() : end + d.comment_end.size();
                std::fill(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(stop),
                          idx(PaletteIndex::MultiLineComment));
                if (end != std::string::npos) in_block = false;
                i = stop;
                continue;
            }
            // Must come before the test for a single-line comment, which would otherwise take
            // Lua's "--[[" as "--". The position is not advanced, so the marker is coloured by the
            // block branch on the next pass.
            if (starts(s, i, d.comment_start)) {
                in_block = true;
                continue;
            }
            if (starts(s, i, d.single_line_comment)) {
                std::fill(c.begin() + static_cast<long>(i), c.end(), idx(PaletteIndex::Comment));
                break;
            }
            const unsigned char ch = static_cast<unsigned char>(s[i]);
            if (directive) {
                c[i++] = idx(PaletteIndex::Preprocessor);
                continue;
            }
            if (ch == '"' || ch == '\'') {
                const PaletteIndex kind =
                    ch == '"' || d.single_quote_strings ? PaletteIndex::String : PaletteIndex::CharLiteral;
                size_t j = i + 1;
                // A backslash skips the character after it, so an escaped quote does not end the
                // string. A string that is not closed runs to the end of its line and does not
                // carry over.
                while (j < s.size() && static_cast<unsigned char>(s[j]) != ch)
                    j += s[j] == '\\' ? 2 : 1;
                // Includes the closing quote. The limit is needed because a backslash at the end
                // of the line moves j past the size.
                j = std::min(s.size(), j + 1);
                std::fill(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(j), idx(kind));
                i = j;
                continue;
            }
            if (std::isdigit(ch) ||
                (ch == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
                size_t j = i;
                // Letters and dots belong to the run, so 0x1F and 1.5f are each coloured as one
                // number. A leading dot counts only when a digit follows it.
                while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                    ++j;
                std::fill(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(j),
                          idx(PaletteIndex::Number));
                i = j;
                continue;
            }
            // Numbers were handled above, so a word cannot start with a digit here, though it may
            // contain some, as in vec2.
            if (word_byte(ch)) {
                size_t j = i;
                while (j < s.size() && word_byte(static_cast<unsigned char>(s[j])))
                    ++j;
                std::string word = s.substr(i, j - i);
                // Only the copy used for the lookup is lowered; the text keeps its spelling.
                if (!d.case_sensitive) word = lower(word);
                PaletteIndex kind = PaletteIndex::Identifier;
                // Keywords are looked up first, so a word that is in both sets is shown as a
                // keyword.
                if (d.keywords.count(word))
                    kind = PaletteIndex::Keyword;
                else if (d.identifiers.count(word))
                    kind = PaletteIndex::KnownIdentifier;
                std::fill(c.begin() + static_cast<long>(i), c.begin() + static_cast<long>(j), idx(kind));
                i = j;
                continue;
            }
            if (std::ispunct(ch)) c[i] = idx(PaletteIndex::Punctuation);
            ++i;
        }
    }
}

// ---- Input ----

void TextEditor::HandleKeyboard() {
    ImGuiIO& io = ImGui::GetIO();
    const bool shift = io.KeyShift, ctrl = io.KeyCtrl;
    auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
    // A page is the number of visible lines less one, so one line stays in common: a height of 200
    // with lines of 20 moves by 9. It is at least 1, so the keys also work in a tiny window.
    const int page =
        std::max(1, static_cast<int>(ImGui::GetWindowHeight() / ImGui::GetTextLineHeightWithSpacing()) - 1);
    if (pressed(ImGuiKey_UpArrow)) MoveUp(1, shift);
    if (pressed(ImGuiKey_DownArrow)) MoveDown(1, shift);
    if (pressed(ImGuiKey_LeftArrow)) MoveLeft(shift);
    if (pressed(ImGuiKey_RightArrow)) MoveRight(shift);
    if (pressed(ImGuiKey_PageUp)) MoveUp(page, shift);
    if (pressed(ImGuiKey_PageDown)) MoveDown(page, shift);
    if (pressed(ImGuiKey_Home)) ctrl ? MoveTo(Coordinates(0, 0), shift) : MoveHome(shift);
    // The oversized column is cut to the length of the last line by Sanitize in MoveTo.
    if (pressed(ImGuiKey_End))
        ctrl ? MoveTo(Coordinates(static_cast<int>(_lines.size()) - 1, INT32_MAX), shift) : MoveEnd(shift);
    if (ctrl && pressed(ImGuiKey_A)) SelectAll();
    if (ctrl && pressed(ImGuiKey_C)) Copy();
    // In read-only mode moving, selecting and copying above still work; only the editing keys and
    // typed text are left out.
    if (!_read_only) {
        if (pressed(ImGuiKey_Delete)) Delete();
        if (pressed(ImGuiKey_Backspace)) Backspace();
        if (pressed(ImGuiKey_Enter)) InsertText("\n");
        if (pressed(ImGuiKey_Tab)) InsertText("\t");
        if (ctrl && pressed(ImGuiKey_X)) Cut();
        if (ctrl && pressed(ImGuiKey_V)) Paste();
        // With ctrl held, characters are not inserted, so a shortcut does not also type its
        // letter.
        if (!ctrl) {
            std::string typed;
            // Control characters are dropped. Enter and Tab are handled as keys above and would
            // otherwise be able to arrive twice. The rest goes in as one insertion.
            for (ImWchar c : io.InputQueueCharacters)
                if (c >= 32 && c != 127) append_utf8(typed, c);
            if (!typed.empty()) InsertText(typed);
        }
    }
    // Emptied in read-only mode as well, so characters meant for the editor do not reach another
    // widget later in the frame.
    io.InputQueueCharacters.resize(0);
}

// Gives the distance in pixels from the start of the text to a column. The selection, the cursor
// and mouse hits are all placed with it, so its tab rule has to stay the same as the one in
// Render.
float TextEditor::ColumnX(int line, int column, float char_width) const {
    const std::string& s = _lines[static_cast<size_t>(line)];
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float tab = char_width * static_cast<float>(_tab_size);
    float x = 0.0f;
    size_t i = 0;
    for (int c = 0; c < column && i < s.size(); ++c) {
        const size_t next = char_end(s, i);
        // A tab goes to the next multiple of the tab width: with a width of 32, x = 40 goes to 64.
        // The small addition makes an x that rounding left just short of a stop count as being on
        // it.
        if (s[i] == '\t')
            x = (std::floor(x / tab + 0.001f) + 1.0f) * tab;
        else
            x += font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data() + i, s.data() + next).x;
        i = next;
    }
    return x;
}

// Turns a screen position into a line and column that exist in the text. Positions above or below
// the text are pulled to the first or last line.
Coordinates TextEditor::ScreenToText(const ImVec2& origin, const ImVec2& at, float line_height,
                                     float char_width, float text_start) const {
    const int last = static_cast<int>(_lines.size()) - 1;
    const int line =
        std::max(0, std::min(last, static_cast<int>(std::floor((at.y - origin.y) / line_height))));
    const float x = at.x - origin.x - text_start;
    const int length = LineLength(line);
    int column = 0;
    while (column < length) {
        const float left = ColumnX(line, column, char_width), right = ColumnX(line, column + 1, char_width);
        // The border between two columns is the middle of the character: for one spanning 16 to
        // 24, x = 19 gives the column before it and x = 21 the column after.
        if (x < (left + right) * 0.5f) break;
        ++column;
    }
    return Coordinates(line, column);
}

void TextEditor::HandleMouse(const ImVec2& origin, float line_height, float char_width, float text_start) {
    ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsWindowHovered()) {
        // Leaving the window with the button held only pauses a drag, which goes on when the mouse
        // returns. Releasing the button outside ends it.
        if (!io.MouseDown[0]) _dragging = false;
        return;
    }
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    const Coordinates at = ScreenToText(origin, io.MousePos, line_height, char_width, text_start);
    // Tested before the single click, because ImGui reports the second press of a double click as
    // a click too. MoveTo first drops the old selection, then the word around the position is
    // selected.
    if (ImGui::IsMouseDoubleClicked(0)) {
        MoveTo(at, false);
        SetSelection(at, at, SelectionMode::Word);
        _cursor = _sel_end;
        _dragging = false;
    } else if (ImGui::IsMouseClicked(0)) {
        // With shift, the click extends the selection from the old cursor; without it, the click
        // sets a new anchor for the drag that may follow.
        MoveTo(at, io.KeyShift);
        _dragging = true;
    } else if (_dragging && io.MouseDown[0]) {
        MoveTo(at, true);
    }
    if (!io.MouseDown[0]) _dragging = false;
}

// ---- Drawing ----

void TextEditor::Render(const char* title, const ImVec2& size, bool border) {
    // Cleared before input is handled, so after this call the flag tells whether the user changed
    // the text in this frame. A change made by calls between frames is visible only until here.
    _text_changed = false;
    const auto color = [this](PaletteIndex p) { return _palette[static_cast<size_t>(p)]; };
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(color(PaletteIndex::Background)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild(title, size, border, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);

    _focused = ImGui::IsWindowFocused();
    if (_handle_keyboard && _focused) {
        // Set while the editor has focus, so the application can tell that keys and text are meant
        // for the interface.
        ImGui::GetIO().WantCaptureKeyboard = true;
        ImGui::GetIO().WantTextInput = true;
        HandleKeyboard();
    }
    const float line_height = ImGui::GetTextLineHeightWithSpacing();
    // A font without a width for the space would give a tab width of zero, which is later used as
    // a divisor.
    const float char_width = ImGui::CalcTextSize(" ").x > 0.0f ? ImGui::CalcTextSize(" ").x : 1.0f;
    // The number column fits the largest line number but at least three digits, plus two
    // characters of margin: 1000 lines give 4 digits and a text start of 6 character widths.
    int digits = 1;
    for (size_t n = _lines.size(); n >= 10; n /= 10)
        ++digits;
    const float text_start = char_width * static_cast<float>(std::max(digits, 3) + 2);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (_handle_mouse) HandleMouse(origin, line_height, char_width, text_start);
    // Has to follow all input handling and precede the drawing. The loop below reads _colors with
    // the line and byte positions of _lines, so both must have the same shape.
    if (_colors_dirty) Colorize();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float scroll_y = ImGui::GetScrollY();
    const float view_height = ImGui::GetWindowHeight();
    const int total = static_cast<int>(_lines.size());
    const int first = std::max(0, static_cast<int>(scroll_y / line_height));
    const int last = std::min(total - 1, first + static_cast<int>(view_height / line_height) + 1);
    const float right = origin.x + std::max(ImGui::GetWindowContentRegionMax().x, 0.0f) + ImGui::GetScrollX();
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    float widest = 0.0f;
    for (int l = first; l <= last; ++l) {
        const float y = origin.y + static_cast<float>(l) * line_height;
        const float text_x = origin.x + text_start;
        const std::string& s = _lines[static_cast<size_t>(l)];
        const std::vector<uint8_t>& colors = _colors[static_cast<size_t>(l)];
        const float line_end_x = text_x + ColumnX(l, LineLength(l), char_width);
        widest = std::max(widest, line_end_x - origin.x);

        // The current line is marked only without a selection, so the two fills do not overlap.
        if (l == _cursor.line && !HasSelection()) {
            const ImVec2 a(origin.x, y), b(right, y + line_height);
            draw->AddRectFilled(
                a, b,
                color(_focused ? PaletteIndex::CurrentLineFill : PaletteIndex::CurrentLineFillInactive));
            draw->AddRect(a, b, color(PaletteIndex::CurrentLineEdge));
        }
        // An alpha of zero turns this fill off altogether.
        if (color(PaletteIndex::AccentLine) & 0xFF000000u)
            draw->AddRectFilled(ImVec2(text_x, y), ImVec2(line_end_x, y + line_height),
                                color(PaletteIndex::AccentLine));
        if (HasSelection() && l >= _sel_start.line && l <= _sel_end.line) {
            const float from = l == _sel_start.line ? ColumnX(l, _sel_start.column, char_width) : 0.0f;
            // Lines before the last selected one are filled one character beyond their text, which
            // shows that the line break is selected and makes empty lines visible.
            float to = l == _sel_end.line ? ColumnX(l, _sel_end.column, char_width)
                                          : line_end_x - text_x + char_width;
            if (to > from)
                draw->AddRectFilled(ImVec2(text_x + from, y), ImVec2(text_x + to, y + line_height),
                                    color(PaletteIndex::Selection));
        }
        char number[16];
        snprintf(number, sizeof number, "%d", l + 1);
        const float number_width = ImGui::CalcTextSize(number).x;
        // Aligned to the right, one character width before the text.
        draw->AddText(ImVec2(text_x - char_width - number_width, y), color(PaletteIndex::LineNumber), number);

        // Runs of one colour, tabs expanded to the next tab stop.
        float x = 0.0f;
        const float tab = char_width * static_cast<float>(_tab_size);
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\t') {
                // The same tab rule as in ColumnX; if the two differed, the cursor and the
                // selection would drift away from the drawn text.
                const float next = (std::floor(x / tab + 0.001f) + 1.0f) * tab;
                if (_show_whitespaces) {
                    const float mid = y + line_height * 0.5f;
                    draw->AddLine(ImVec2(text_x + x + 1.0f, mid), ImVec2(text_x + next - 2.0f, mid),
                                  color(PaletteIndex::LineNumber));
                }
                x = next;
                ++i;
                continue;
            }
            if (s[i] == ' ') {
                const float w = char_width;
                if (_show_whitespaces)
                    draw->AddCircleFilled(ImVec2(text_x + x + w * 0.5f, y + line_height * 0.5f), 1.5f,
                                          color(PaletteIndex::LineNumber), 4);
                x += w;
                ++i;
                continue;
            }
            size_t j = i;
            // With the colorizer off the stored colours are ignored and the whole line uses the
            // default one.
            const uint8_t kind = _colorizer ? colors[i] : idx(PaletteIndex::Default);
            // The first character always meets the condition, so each run moves on. Stepping by
            // whole characters keeps a UTF-8 sequence from being split between two draws.
            while (j < s.size() && s[j] != '\t' && s[j] != ' ' && (_colorizer ? colors[j] : kind) == kind)
                j = char_end(s, j);
            const uint32_t c = color(static_cast<PaletteIndex>(kind));
            draw->AddText(font, font_size, ImVec2(text_x + x, y), c, s.data() + i, s.data() + j);
            x += font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, s.data() + i, s.data() + j).x;
            i = j;
        }
        if (_focused && l == _cursor.line) {
            const float cx = text_x + ColumnX(l, _cursor.column, char_width);
            draw->AddRectFilled(ImVec2(cx, y), ImVec2(cx + 1.0f, y + line_height),
                                color(PaletteIndex::Cursor));
        }
    }
    // Drawing through the draw list does not affect the layout, so this item gives the child its
    // scrollable size: the height of all lines, but the width of only the widest visible one.
    ImGui::Dummy(ImVec2(widest + char_width * 2.0f, static_cast<float>(total) * line_height));

    if (_scroll_to_cursor && _focused) {
        const float cy = static_cast<float>(_cursor.line) * line_height;
        if (cy < scroll_y) ImGui::SetScrollY(cy);
        if (cy + line_height > scroll_y + view_height) ImGui::SetScrollY(cy + line_height - view_height);
        _scroll_to_cursor = false;
    }
    // Closes the child, the style variable and the colour in the reverse of the order in which
    // they were opened.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

} // namespace kte
