// The colour text editor and memory editor registries and the file browser.
#include "ui/ksc_imgui_editors.h"

#include "base/ksc_limits.h"
#include "base/ksc_utils.h"
#include "ui/ksc_imgui_data.h"

#include <kfb_file_browser.h>
#include <kme_memory_editor.h>
#include <kte_text_editor.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ksc {

// Largest buffer a memory editor holds.
constexpr uint64_t MEMORY_EDITOR_MAX_SIZE = uint64_t(1) << 28;

// One text editor and the strings its getters hand out. The record is heap allocated and reached
// by pointer, so it stays at one address while the registry grows, and the returned character
// pointers hold.
struct imgui_text_editor_s {
    int id = 0;
    kte::TextEditor editor;
    // Backs the pointer from color_text_editor_get_text; color_text_editor_set_text writes here
    // too, so either call replaces what an earlier pointer showed.
    std::string text;
    std::string selected_text;
    std::string line_text;
    // Holds what the "start" command last recorded. It is 0, 0 until then, so an "end" with no
    // "start" before it selects from the top of the text.
    int selection_start[2] = {0, 0}; // line, column
    int selection_end[2] = {0, 0};
};

// One memory editor with the buffer it shows. The record owns data, and data is null exactly when
// data_size is 0, so a check against data_size also guards the pointer.
struct imgui_MemoryEditor_s {
    int id = 0;
    kme::MemoryEditor editor;
    unsigned char* data = nullptr;
    unsigned int data_size = 0;
};

// Owning registries: a record lives from its create call until kill or killall frees it, and ids
// are looked up by walking the vector.
std::vector<imgui_text_editor_s*> g_imgui_text_editors;
std::vector<imgui_MemoryEditor_s*> g_imgui_MemoryEditors;
kfb::FileBrowser* g_file_browser_ptr = nullptr;
// Kept apart from the browser, so filters can be added before one exists; each change hands over
// the whole list again.
std::vector<std::string> g_file_browser_type_filters;
std::filesystem::path g_file_browser_selected;
// Keeps the characters that file_browser_get_selected returns alive after the call; the next
// successful call overwrites them.
std::string g_file_browser_selected_file;

namespace {

struct NamedIndex {
    const char* name;
    int index;
};

// Names scripts use for palette slots. The index is written out because it does not follow the
// row: "Punctuation" is the fifth row but slot 5, as slot 4 has no name here.
const NamedIndex kPaletteNames[] = {
    {"Default", 0},
    {"Keyword", 1},
    {"Number", 2},
    {"String", 3},
    {"Punctuation", 5},
    {"Preprocessor", 6},
    {"Identifier", 7},
    {"KnownIdentifier", 8},
    {"PreprocIdentifier", 9},
    {"Comment", 10},
    {"MultiLineComment", 11},
    {"Background", 12},
    {"Cursor", 13},
    {"Selection", 14},
    {"ErrorMarker", 15},
    {"Breakpoint", 16},
    {"LineNumber", 17},
    {"CurrentLineFill", 18},
    {"CurrentLineFillInactive", 19},
    {"CurrentLineEdge", 20},
    {"AccentLine", 21},
};

// Holds the function and not a finished definition, so a definition is only fetched when its
// language is chosen.
struct Language {
    const char* name;
    kte::LanguageDefinition (*make)();
};

const Language kLanguages[] = {
    {"lua", kte::LanguageDefinition::Lua},
    {"glsl", kte::LanguageDefinition::GLSL},
    {"hlsl", kte::LanguageDefinition::HLSL},
    {"cpp", kte::LanguageDefinition::CPlusPlus},
    {"c", kte::LanguageDefinition::C},
    {"sql", kte::LanguageDefinition::SQL},
    {"angelscript", kte::LanguageDefinition::AngelScript},
};

struct NamedPalette {
    const char* name;
    const kte::Palette& (*get)();
};

const NamedPalette kPalettes[] = {
    {"dark", kte::TextEditor::GetDarkPalette},
    {"light", kte::TextEditor::GetLightPalette},
    {"retro_blue", kte::TextEditor::GetRetroBluePalette},
};

// Pairs a property name with the setter to call, so a further on/off property needs only a row in
// the table below.
struct BoolProperty {
    const char* name;
    void (kte::TextEditor::*set)(bool);
};

const BoolProperty kBoolProperties[] = {
    {"whitespaces", &kte::TextEditor::SetShowWhitespaces},
    {"readonly", &kte::TextEditor::SetReadOnly},
    {"colorizer", &kte::TextEditor::SetColorizerEnable},
    {"handle_mouse_inputs", &kte::TextEditor::SetHandleMouseInputs},
    {"handle_keyboard_inputs", &kte::TextEditor::SetHandleKeyboardInputs},
};

// Shared by the name tables; Row needs a name member. The match is exact and case sensitive, so
// "lua" is found and "Lua" is not. A null name finds nothing, which spares callers their own
// check.
template <class Row, size_t N> const Row* find_row(const Row (&rows)[N], const char* name) {
    if (!name) return nullptr;
    for (const Row& r : rows)
        if (strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// Removes and frees the record with this id, giving 1, or 0 when there is none. The way to free it
// is passed in because a memory editor also owns a buffer.
template <class Record>
int kill_record(std::vector<Record*>& registry, int id, void (*free_record)(Record*)) {
    if (!_imgui_registry_ok()) return 0;
    for (auto it = registry.begin(); it != registry.end(); ++it)
        if ((*it)->id == id) {
            // The pointer is taken out before erase, which invalidates the iterator; that is also
            // why the loop returns here instead of going on. Erasing first means the registry
            // never lists a freed record.
            Record* r = *it;
            registry.erase(it);
            free_record(r);
            return 1;
        }
    return 0;
}

void free_text_editor(imgui_text_editor_s* e) {
    delete e;
}

void free_memory_editor(imgui_MemoryEditor_s* m) {
    delete[] m->data;
    delete m;
}

// A zero-filled buffer of `size` bytes within the limit, or null (also for size 0).
unsigned char* new_buffer(unsigned int size, bool* refused) {
    *refused = !count_allowed("memory editor", "bytes", size, MEMORY_EDITOR_MAX_SIZE);
    // Size 0 gives null with refused left false. Callers must therefore judge failure by the flag
    // and not by the pointer.
    if (*refused || size == 0) return nullptr;
    // The trailing parentheses zero the bytes, and nothrow turns a failed allocation into null,
    // which is then reported as a refusal.
    unsigned char* p = new (std::nothrow) unsigned char[size]();
    *refused = p == nullptr;
    return p;
}

// Without a browser this does nothing; the filters stay in the list and go along with the next
// change made while one exists.
void hand_filters() {
    if (g_file_browser_ptr) g_file_browser_ptr->SetTypeFilters(g_file_browser_type_filters);
}

} // namespace

// Linear search by id, null when unknown. The editor calls below come through here, so they share
// its registry check and treat an unknown id as a quiet failure.
imgui_text_editor_s* _imgui_color_text_editor_get(int id) {
    if (!_imgui_registry_ok()) return nullptr;
    for (imgui_text_editor_s* e : g_imgui_text_editors)
        if (e->id == id) return e;
    return nullptr;
}

imgui_MemoryEditor_s* memory_editor_get(int id) {
    if (!_imgui_registry_ok()) return nullptr;
    for (imgui_MemoryEditor_s* m : g_imgui_MemoryEditors)
        if (m->id == id) return m;
    return nullptr;
}

// Gives -1 for an unknown or null name; callers must test for it before using the result as an
// array index.
int _imgui_color_text_editor_palette_index(const char* name) {
    const NamedIndex* row = find_row(kPaletteNames, name);
    return row ? row->index : -1;
}

// The pointer is nulled after the delete, so later browser calls find no browser and a repeated
// call deletes nothing.
void _imgui_editors_terminate() {
    delete g_file_browser_ptr;
    g_file_browser_ptr = nullptr;
    imgui::color_text_editor_killall();
    imgui::memory_editor_killall();
}

namespace imgui {

// ---- Colour text editors ----

int color_text_editor_create() {
    // Checked before an id is drawn, so a refused call spends none.
    if (!_imgui_registry_ok()) return 0;
    // Once the ids are spent nothing is made (the id source says so).
    const int id = utils::gen_id();
    if (id <= 0) return 0;
    imgui_text_editor_s* e = new imgui_text_editor_s;
    e->id = id;
    e->editor.SetTabSize(2);
    e->editor.SetShowWhitespaces(true);
    g_imgui_text_editors.push_back(e);
    return e->id;
}

// Pointers handed out by this editor's text getters die with the record.
int color_text_editor_kill(int id) {
    return kill_record(g_imgui_text_editors, id, free_text_editor);
}

void color_text_editor_killall() {
    if (!_imgui_registry_ok()) return;
    for (imgui_text_editor_s* e : g_imgui_text_editors)
        free_text_editor(e);
    g_imgui_text_editors.clear();
}

void color_text_editor_render(int id, const char* title, float width, float height, bool border) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e || !_imgui_label_ok(title)) return;
    e->editor.Render(title, _imgui_extent2(width, height), border);
}

// The result belongs to the record: it holds until the next get or set of this editor's text, or
// until the editor is killed. An unknown id gives null, an empty text an empty string.
const char* color_text_editor_get_text(int id) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e) return nullptr;
    e->text = e->editor.GetText();
    return e->text.c_str();
}

int color_text_editor_set_text(int id, const char* text) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e || !text) return 0;
    e->text = text;
    e->editor.SetText(e->text);
    return 1;
}

// Has its own string, so reading the selection leaves a pointer from color_text_editor_get_text
// intact.
const char* color_text_editor_get_selected_text(int id) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e) return nullptr;
    e->selected_text = e->editor.GetSelectedText();
    return e->selected_text.c_str();
}

const char* color_text_editor_get_current_line_text(int id) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e) return nullptr;
    e->line_text = e->editor.GetCurrentLineText();
    return e->line_text.c_str();
}

int color_text_editor_get_total_lines(int id) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    return e ? e->editor.GetTotalLines() : 0;
}

void color_text_editor_get_cursor_position(int id, int* position) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e || !position) return;
    const kte::Coordinates c = e->editor.GetCursorPosition();
    position[0] = c.column;
    position[1] = c.line;
}

bool color_text_editor_is_text_changed(int id) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    return e && e->editor.IsTextChanged();
}

// Returns 0 for an unknown editor or property name; otherwise the setter found in the table is
// called through its member pointer.
int color_text_editor_set_property_bool(int id, const char* name, bool value) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    const BoolProperty* p = find_row(kBoolProperties, name);
    if (!e || !p) return 0;
    (e->editor.*(p->set))(value);
    return 1;
}

// "tabsize" is the one name taken; any other returns 0 and changes nothing.
int color_text_editor_set_property_int(int id, const char* name, int value) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e || !name || strcmp(name, "tabsize") != 0) return 0;
    e->editor.SetTabSize(value);
    return 1;
}

int color_text_editor_set_language(int id, const char* name) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    const Language* l = find_row(kLanguages, name);
    if (!e || !l) return 0;
    e->editor.SetLanguageDefinition(l->make());
    return 1;
}

int color_text_editor_set_palette(int id, const char* name) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    const NamedPalette* p = find_row(kPalettes, name);
    if (!e || !p) return 0;
    e->editor.SetPalette(p->get());
    return 1;
}

// Components run from 0 to 1 here, unlike the 0 to 255 of the draw list calls. They are packed to
// 8 bits each, so 0.5 is stored as 128 and reads back as about 0.502.
void color_text_editor_palette_set_color(int id, const char* name, const float* rgba) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    const int index = _imgui_color_text_editor_palette_index(name);
    if (!e || index < 0 || !rgba) return;
    // A copy of the whole palette is changed in one slot and set again, which keeps the other
    // colours as they were.
    kte::Palette palette = e->editor.GetPalette();
    palette[static_cast<size_t>(index)] =
        ImGui::ColorConvertFloat4ToU32(ImVec4(rgba[0], rgba[1], rgba[2], rgba[3]));
    e->editor.SetPalette(palette);
}

void color_text_editor_palette_get_color(int id, const char* name, float* rgba) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    const int index = _imgui_color_text_editor_palette_index(name);
    if (!e || index < 0 || !rgba) return;
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(e->editor.GetPalette()[static_cast<size_t>(index)]);
    rgba[0] = c.x;
    rgba[1] = c.y;
    rgba[2] = c.z;
    rgba[3] = c.w;
}

void color_text_editor_copy_paste_cut(int id, const char* command) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    // The clipboard is the UI context's.
    if (!e || !command || !_imgui_live()) return;
    if (strcmp(command, "copy") == 0)
        e->editor.Copy();
    else if (strcmp(command, "paste") == 0)
        e->editor.Paste();
    else if (strcmp(command, "cut") == 0)
        e->editor.Cut();
}

void color_text_editor_selection(int id, const char* command) {
    imgui_text_editor_s* e = _imgui_color_text_editor_get(id);
    if (!e || !command) return;
    const kte::Coordinates cursor = e->editor.GetCursorPosition();
    // Only records the cursor; the visible selection is set by "end".
    if (strcmp(command, "start") == 0) {
        e->selection_start[0] = cursor.line;
        e->selection_start[1] = cursor.column;
    } else if (strcmp(command, "end") == 0) {
        e->selection_end[0] = cursor.line;
        e->selection_end[1] = cursor.column;
        e->editor.SetSelection(kte::Coordinates(e->selection_start[0], e->selection_start[1]), cursor,
                               kte::SelectionMode::Normal);
    } else if (strcmp(command, "clear") == 0) {
        // Both recorded ends move to the cursor too, so a following "end" measures from here and
        // not from an older start.
        e->selection_start[0] = e->selection_end[0] = cursor.line;
        e->selection_start[1] = e->selection_end[1] = cursor.column;
        e->editor.SetSelectionStart(cursor);
        e->editor.SetSelectionEnd(cursor);
    }
}

// ---- Memory editors ----

int memory_editor_create(unsigned int size) {
    if (!_imgui_registry_ok()) return 0;
    const int id = utils::gen_id();
    if (id <= 0) return 0;
    bool refused = false;
    // Allocated before the record, so a refusal leaves nothing to undo but the spent id.
    unsigned char* data = new_buffer(size, &refused);
    if (refused) return 0;
    imgui_MemoryEditor_s* m = new imgui_MemoryEditor_s;
    m->id = id;
    m->data = data;
    m->data_size = size;
    g_imgui_MemoryEditors.push_back(m);
    return m->id;
}

int memory_editor_kill(int id) {
    return kill_record(g_imgui_MemoryEditors, id, free_memory_editor);
}

void memory_editor_killall() {
    if (!_imgui_registry_ok()) return;
    for (imgui_MemoryEditor_s* m : g_imgui_MemoryEditors)
        free_memory_editor(m);
    g_imgui_MemoryEditors.clear();
}

// The new buffer is all zeros; old contents are not carried over. Returns 0 also when the size is
// already the one asked for.
int memory_editor_resize(int id, unsigned int size) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    if (!m || size == m->data_size) return 0;
    bool refused = false;
    unsigned char* data = new_buffer(size, &refused);
    if (refused) return 0;
    // The old buffer is freed only once the new one exists, so a refused resize leaves the editor
    // unchanged.
    delete[] m->data;
    m->data = data;
    m->data_size = size;
    return 1;
}

// Grows the buffer when needed but never shrinks it: 16 bytes written to a 64-byte editor replace
// the first 16 and leave the other 48 and the size as they were.
int memory_editor_set_data(int id, const unsigned char* source, unsigned int length) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    if (!m || !source) return 0;
    if (length > m->data_size) {
        bool refused = false;
        unsigned char* data = new_buffer(length, &refused);
        if (refused) return 0;
        delete[] m->data;
        m->data = data;
        m->data_size = length;
    }
    // With length 0 the buffer may be null, which memcpy must not be given even for no bytes.
    if (length) memcpy(m->data, source, length);
    return 1;
}

// Copies at most what the editor holds and still returns 1: asking 100 bytes of a 64-byte editor
// fills 64 and leaves the last 36 of the destination untouched.
int memory_editor_get_data(int id, unsigned char* destination, unsigned int length) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    if (!m || !destination) return 0;
    const unsigned int n = std::min(length, m->data_size);
    if (n) memcpy(destination, m->data, n);
    return 1;
}

unsigned int memory_editor_get_data_size(int id) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    return m ? m->data_size : 0;
}

// The live buffer, not a copy. A resize, a memory_editor_set_data that grows it, or a kill frees
// it, so fetch it again after those. Null means an unknown id or an empty editor.
unsigned char* memory_editor_get_data_buffer(int id) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    return m ? m->data : nullptr;
}

void memory_editor_set_data_1u8(int id, unsigned int position, unsigned char value) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    // Positions past the end are ignored; an empty editor has none, so its null buffer is never
    // touched.
    if (m && position < m->data_size) m->data[position] = value;
}

int memory_editor_draw_window(int id, const char* title) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    if (!m) return 0;
    // The window's name must be one the UI library accepts.
    if (!_imgui_in_frame() || !title || !title[0]) return 0;
    m->editor.DrawWindow(title, m->data, m->data_size, 0);
    return 1;
}

int memory_editor_draw_contents(int id) {
    imgui_MemoryEditor_s* m = memory_editor_get(id);
    if (!m || !_imgui_in_frame()) return 0;
    m->editor.DrawContents(m->data, m->data_size, 0);
    return 1;
}

// ---- File browser ----

void file_browser_init(int flags) {
    if (!_imgui_registry_ok()) return;
    delete g_file_browser_ptr;
    g_file_browser_ptr = new kfb::FileBrowser(flags > 0 ? flags : 0);
}

void file_browser_set_title(const char* title) {
    if (!_imgui_registry_ok()) return;
    if (g_file_browser_ptr && title) g_file_browser_ptr->SetTitle(title);
}

void file_browser_set_current_directory(const char* path) {
    if (!_imgui_registry_ok()) return;
    if (g_file_browser_ptr && path) g_file_browser_ptr->SetPwd(std::filesystem::path(path));
}

void file_browser_clear_type_filters() {
    if (!_imgui_registry_ok()) return;
    g_file_browser_type_filters.clear();
    hand_filters();
}

void file_browser_add_type_filter(const char* text) {
    if (!_imgui_registry_ok()) return;
    if (!text) return;
    g_file_browser_type_filters.emplace_back(text);
    hand_filters();
}

void file_browser_open() {
    if (!_imgui_registry_ok()) return;
    if (g_file_browser_ptr) g_file_browser_ptr->Open();
}

void file_browser_close() {
    if (!_imgui_registry_ok()) return;
    if (g_file_browser_ptr) g_file_browser_ptr->Close();
}

// Must be called in each UI frame in which the browser should show, since opening it does not draw
// it.
void file_browser_display(int width, int height) {
    if (!g_file_browser_ptr || !_imgui_in_frame()) return;
    // Both sides are capped at the largest extent the UI code allows.
    const int most = static_cast<int>(kImguiMaxExtent);
    g_file_browser_ptr->SetWindowSize(std::min(width, most), std::min(height, most));
    g_file_browser_ptr->Display();
}

bool file_browser_has_selected() {
    if (!_imgui_registry_ok()) return false;
    return g_file_browser_ptr && g_file_browser_ptr->HasSelected();
}

// Taking the selection also clears it, so it is read once: check file_browser_has_selected first
// and keep a copy of the text if it is needed beyond the next call. Without a browser the result
// is an empty string, not null.
const char* file_browser_get_selected() {
    if (!_imgui_registry_ok()) return "";
    if (!g_file_browser_ptr) return "";
    g_file_browser_selected = g_file_browser_ptr->GetSelected();
    g_file_browser_selected_file = g_file_browser_selected.string();
    g_file_browser_ptr->ClearSelected();
    return g_file_browser_selected_file.c_str();
}

} // namespace imgui
} // namespace ksc
