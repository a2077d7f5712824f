// A text editor widget drawn through the immediate-mode UI: lines of UTF-8 text, a cursor and a
// selection, syntax colouring from a language definition, palettes, clipboard and keyboard and
// mouse editing. Positions are (line, column) with columns counted in characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct ImVec2;

namespace kte {

enum class PaletteIndex {
    Default,
    Keyword,
    Number,
    String,
    CharLiteral,
    Punctuation,
    Preprocessor,
    Identifier,
    KnownIdentifier,
    PreprocIdentifier,
    Comment,
    MultiLineComment,
    Background,
    Cursor,
    Selection,
    ErrorMarker,
    Breakpoint,
    LineNumber,
    CurrentLineFill,
    CurrentLineFillInactive,
    CurrentLineEdge,
    AccentLine,
    Max
};

// Packed colours (alpha << 24 | blue << 16 | green << 8 | red), one per PaletteIndex.
using Palette = std::array<uint32_t, static_cast<size_t>(PaletteIndex::Max)>;

struct Coordinates {
    int line = 0;
    int column = 0;
    Coordinates() = default;
    Coordinates(int l, int c) : line(l), column(c) {}
    bool operator==(const Coordinates& o) const { return line == o.line && column == o.column; }
    bool operator!=(const Coordinates& o) const { return !(*this == o); }
    bool operator<(const Coordinates& o) const { return line != o.line ? line < o.line : column < o.column; }
    bool operator>(const Coordinates& o) const { return o < *this; }
    bool operator<=(const Coordinates& o) const { return !(o < *this); }
};

// What the colouring knows of a language: words, comment markers and string rules.
struct LanguageDefinition {
    std::string name;
    std::unordered_set<std::string> keywords;
    std::unordered_set<std::string> identifiers; // known names: built-in functions and types
    std::string single_line_comment;
    std::string comment_start, comment_end; // block comments; empty when the language has none
    char preprocessor_char = '\0';          // a line starting with it is a directive
    bool case_sensitive = true;
    bool single_quote_strings = false; // '...' is a string, not a character literal

    static LanguageDefinition Lua();
    static LanguageDefinition GLSL();
    static LanguageDefinition HLSL();
    static LanguageDefinition CPlusPlus();
    static LanguageDefinition C();
    static LanguageDefinition SQL();
    static LanguageDefinition AngelScript();
};

enum class SelectionMode { Normal, Word, Line };

class TextEditor {
public:
    TextEditor();

    void SetLanguageDefinition(const LanguageDefinition& definition);
    const LanguageDefinition& GetLanguageDefinition() const { return _language; }

    void SetPalette(const Palette& palette) { _palette = palette; }
    const Palette& GetPalette() const { return _palette; }
    static const Palette& GetDarkPalette();
    static const Palette& GetLightPalette();
    static const Palette& GetRetroBluePalette();

    // Draws the editor as a child region of the current window and takes its input.
    void Render(const char* title, const ImVec2& size, bool border);

    void SetText(const std::string& text);
    std::string GetText() const;
    std::string GetSelectedText() const;
    std::string GetCurrentLineText() const;
    int GetTotalLines() const { return static_cast<int>(_lines.size()); }

    // Set by every edit; cleared when the next Render starts.
    bool IsTextChanged() const { return _text_changed; }

    Coordinates GetCursorPosition() const { return _cursor; }
    void SetCursorPosition(const Coordinates& position);

    void SetShowWhitespaces(bool value) { _show_whitespaces = value; }
    bool IsShowingWhitespaces() const { return _show_whitespaces; }
    void SetReadOnly(bool value) { _read_only = value; }
    bool IsReadOnly() const { return _read_only; }
    void SetColorizerEnable(bool value) { _colorizer = value; }
    bool IsColorizerEnabled() const { return _colorizer; }
    void SetHandleMouseInputs(bool value) { _handle_mouse = value; }
    void SetHandleKeyboardInputs(bool value) { _handle_keyboard = value; }
    void SetTabSize(int size);
    int GetTabSize() const { return _tab_size; }

    void SetSelectionStart(const Coordinates& position);
    void SetSelectionEnd(const Coordinates& position);
    void SetSelection(const Coordinates& start, const Coordinates& end,
                      SelectionMode mode = SelectionMode::Normal);
    bool HasSelection() const { return _sel_start < _sel_end; }
    void SelectAll();

    void Copy();
    void Cut();
    void Paste();
    // Inserts at the cursor, replacing the selection.
    void InsertText(const std::string& text);

    // Editing steps the keyboard drives; public so that callers can script them.
    void MoveLeft(bool select = false);
    void MoveRight(bool select = false);
    void MoveUp(int amount = 1, bool select = false);
    void MoveDown(int amount = 1, bool select = false);
    void MoveHome(bool select = false);
    void MoveEnd(bool select = false);
    void Backspace();
    void Delete();

private:
    // Byte offset of a column in a line (clamped to the line's end).
    size_t ByteOf(int line, int column) const;
    int LineLength(int line) const; // in characters
    Coordinates Sanitize(const Coordinates& position) const;
    std::string TextBetween(const Coordinates& start, const Coordinates& end) const;
    void DeleteRange(const Coordinates& start, const Coordinates& end);
    void DeleteSelection();
    void MoveTo(const Coordinates& position, bool select);
    void Changed();
    void Colorize();
    void HandleKeyboard();
    void HandleMouse(const ImVec2& origin, float line_height, float char_width, float text_start);
    Coordinates ScreenToText(const ImVec2& origin, const ImVec2& at, float line_height, float char_width,
                             float text_start) const;
    float ColumnX(int line, int column, float char_width) const; // tabs expanded

    std::vector<std::string> _lines;
    std::vector<std::vector<uint8_t>> _colors; // a PaletteIndex per byte
    bool _colors_dirty = true;
    LanguageDefinition _language;
    Palette _palette;
    Coordinates _cursor, _sel_start, _sel_end, _anchor;
    int _tab_size = 4;
    bool _text_changed = false;
    bool _show_whitespaces = false;
    bool _read_only = false;
    bool _colorizer = true;
    bool _handle_mouse = true;
    bool _handle_keyboard = true;
    bool _focused = false;
    bool _scroll_to_cursor = false;
    bool _dragging = false; // a press in the text is selecting
};

} // namespace kte
