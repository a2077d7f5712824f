// The UI context, its font registry, the locked input queues and the frame protocol.
#include "ui/ksc_imgui_data.h"

#include "base/ksc_log.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_window_owner.h"
#include "kernel/ksc_utils_desktop.h"
#include "ui/ksc_imgui_font_check.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksc {

std::atomic<bool> g_imgui_initialized{false};
ImGuiContext* g_imgui_context = nullptr;
std::string g_imgui_init_filename;
int g_imgui_frame_counter = 0;
int g_imgui_window_counter = 0;
int g_imgui_draw_list_type = 0;
std::vector<imgui_font_s*> g_imgui_fonts;
std::vector<uint32_t> g_imgui_input_queue_characters;
ThreadLock g_imgui_input_queue_characters_lock;
bool g_imgui_KeysDown[IMGUI_KEY_COUNT] = {};
bool g_imgui_KeysPressed[IMGUI_KEY_COUNT] = {};
int g_imgui_KeysDown_counter = 0;
ThreadLock g_imgui_KeysDown_lock;

void _imgui_table_keep_one_column(ImGuiTable* table) {
    // The layout runs once per frame, before the first row; it needs a column to lay out.
    if (!table || table->IsLayoutLocked) return;
    for (int i = 0; i < table->ColumnsCount; ++i) {
        const ImGuiTableColumn& c = table->Columns[i];
        // Undeclared columns get flags of their own at the layout, never the disabled one.
        if (c.IsUserEnabledNextFrame &&
            (i >= table->DeclColumnsCount || !(c.Flags & ImGuiTableColumnFlags_Disabled)))
            return;
    }
    if (table->ColumnsCount <= 0) return;
    table->Columns[0].IsUserEnabledNextFrame = true;
    table->Columns[0].Flags &= ~ImGuiTableColumnFlags_Disabled;
}

void _imgui_table_before_end(ImGuiTable* table) {
    if (!table) return;
    _imgui_table_keep_one_column(table);
    // Items placed between rows moved the cursor; the end finds it where the last row ended, as a
    // row's own end leaves it.
    if (!table->IsInsideRow && table->InnerWindow) table->InnerWindow->DC.CursorPos.y = table->RowPosY2;
}

namespace {
bool g_imgui_long_text_logged = false;
bool g_imgui_left_open_logged = false;
WindowOwner g_imgui_owner("The UI");
} // namespace

bool _imgui_text_fits(const char* text) {
    if (!text || strnlen(text, kImguiLabelMaxBytes + 1) <= kImguiLabelMaxBytes) return true;
    if (!g_imgui_long_text_logged) {
        g_imgui_long_text_logged = true;
        LogMgr::get()->tracef_warning(
            "UI - a label or caption longer than %ld bytes is refused (this one and any "
            "later ones, without further lines).",
            kImguiLabelMaxBytes);
    }
    return false;
}

float _imgui_extent(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v < -kImguiMaxExtent ? -kImguiMaxExtent : v > kImguiMaxExtent ? kImguiMaxExtent : v;
}

float _imgui_rounding(float v) {
    return v >= 0.01f ? _imgui_extent(v) : 0.0f;
}

ImVec2 _imgui_extent2(float x, float y) {
    return ImVec2(_imgui_extent(x), _imgui_extent(y));
}

bool _imgui_label_ok(const char* label) {
    if (!label || !_imgui_in_frame() || !_imgui_text_fits(label)) return false;
    ImGuiWindow* w = GImGui->CurrentWindow;
    const ImGuiID id = w->GetIDNoKeepAlive(label);
    return id != 0 && id != w->ID;
}

bool _imgui_window_title_ok(const char* title) {
    if (!title || !_imgui_in_frame()) return false;
    static const char* const kLibraryNames[] = {"##MainMenuBar", "##Menu_", "##Popup_", "##Combo_",
                                                "##Tooltip_"};
    for (const char* reserved : kLibraryNames)
        if (!strncmp(title, reserved, strlen(reserved))) return false;
    if (const ImGuiWindow* same = ImGui::FindWindowByName(title))
        for (const ImGuiWindowStackData& w : GImGui->CurrentWindowStack)
            if (w.Window == same) return false;
    return true;
}

bool _imgui_live() {
    // The owner is asked first: only its thread reads the context's state.
    return g_imgui_owner.admits() && g_imgui_initialized;
}

bool _imgui_registry_ok() {
    return !g_imgui_owner.claimed() || g_imgui_owner.admits();
}

bool _imgui_in_frame() {
    return _imgui_live() && g_imgui_frame_counter > 0;
}

imgui_font_s* _imgui_add_font(ImFont* font) {
    // Once the ids are spent nothing is made (the id source says so).
    const int id = utils::gen_id();
    if (id <= 0) return nullptr;
    imgui_font_s* f = new imgui_font_s;
    f->id = id;
    f->font = font;
    g_imgui_fonts.push_back(f);
    return f;
}

imgui_font_s* _get_imgui_font(int id) {
    for (imgui_font_s* f : g_imgui_fonts)
        if (f->id == id) return f;
    return nullptr;
}

ImFont* _imgui_get_font(int id) {
    imgui_font_s* f = _get_imgui_font(id);
    return f ? f->font : nullptr;
}

namespace {

struct KeyMapEntry {
    ImGuiKey key;
    int index;
};

// Every key by the system key code the player sends for it, the letters of the editing shortcuts
// (select all, copy, paste, cut, redo, undo) too.
const KeyMapEntry kKeyMap[] = {
    {ImGuiKey_Tab, 15},       {ImGuiKey_LeftArrow, 203}, {ImGuiKey_RightArrow, 205},
    {ImGuiKey_UpArrow, 200},  {ImGuiKey_DownArrow, 208}, {ImGuiKey_PageUp, 201},
    {ImGuiKey_PageDown, 209}, {ImGuiKey_Home, 199},      {ImGuiKey_End, 207},
    {ImGuiKey_Insert, 210},   {ImGuiKey_Delete, 211},    {ImGuiKey_Backspace, 14},
    {ImGuiKey_Space, 57},     {ImGuiKey_Enter, 28},      {ImGuiKey_Escape, 1},
    {ImGuiKey_A, 30},         {ImGuiKey_C, 46},          {ImGuiKey_V, 47},
    {ImGuiKey_X, 45},         {ImGuiKey_Y, 21},          {ImGuiKey_Z, 44},
};

// The system key codes of the left and right Ctrl, Shift and Alt keys.
const int kCtrlKeys[] = {29, 157};
const int kShiftKeys[] = {42, 54};
const int kAltKeys[] = {56, 184};

// A modifier is a state: down now, or pressed and released since the last frame when no character
// came meanwhile (the UI drops characters typed while Ctrl is down, so a Ctrl let go before the
// next letter must not count). Called under the key lock, before the presses are taken.
bool modifier_down(const int (&keys)[2], bool typed) {
    for (int k : keys)
        if (g_imgui_KeysDown[k] || (g_imgui_KeysPressed[k] && !typed)) return true;
    return false;
}

// Copy and paste in the UI go through the desktop's clipboard, the one kz_utils.clipboard_* use, so
// text moves between the UI's fields, the scripts and other programs. The text read last is kept
// here: the UI reads it before it asks again.
std::string g_imgui_clipboard_text;

const char* clipboard_text_get(void*) {
    unsigned int length = 0;
    char* text = utils::clipboard_get_text_v2(&length, nullptr, nullptr);
    g_imgui_clipboard_text.assign(text ? text : "", text ? length : 0);
    utils::clipboard_free_ptr(reinterpret_cast<unsigned char*>(text));
    return g_imgui_clipboard_text.c_str();
}

void clipboard_text_set(void*, const char* text) {
    utils::clipboard_set_text(text, 0);
}

// What a memory font's lines call it: the name it came under, else its bytes in memory.
std::string font_label(const char* name, size_t size) {
    if (name && *name) return name;
    return "in memory (" + std::to_string(size) + " bytes)";
}

// Only a font that the atlas's builder can draw goes to the atlas; any other gets one line. `area`
// holds the atlas's glyph pixels so far.
bool font_usable(const std::string& label, float pixel_size, const unsigned char* data, size_t size,
                 unsigned long long* area) {
    char why[160];
    if (imgui_font_check(data, size, pixel_size, area, why, sizeof why)) return true;
    LogMgr::get()->tracef_error("*** UI font %s refused: %s", label.c_str(), why);
    return false;
}

// A font is tried when it is added, so that one the builder cannot draw gets no id (the atlas's
// total is weighed again at each build).
bool font_accepted(const std::string& label, float pixel_size, const unsigned char* data, size_t size) {
    unsigned long long area = 0;
    return font_usable(label, pixel_size, data, size, &area);
}

void free_font_records() {
    for (imgui_font_s* f : g_imgui_fonts) {
        delete[] f->data;
        delete f;
    }
    g_imgui_fonts.clear();
}

// Builds the atlas font of one file or memory record; null when its data cannot be used.
ImFont* build_font(ImFontAtlas* atlas, imgui_font_s* f, unsigned long long* area) {
    ImFontConfig cfg;
    cfg.GlyphOffset = ImVec2(f->glyph_offset_x, f->glyph_offset_y);
    if (f->data && f->data_size) {
        if (!font_usable(font_label(f->path.c_str(), f->data_size), f->size, f->data, f->data_size, area))
            return nullptr;
        cfg.FontDataOwnedByAtlas = false; // the record keeps its copy for later rebuilds
        return atlas->AddFontFromMemoryTTF(f->data, static_cast<int>(f->data_size), f->size, &cfg);
    }
    unsigned int size = 0;
    unsigned char* bytes = utils::file_content_read(f->path.c_str(), &size);
    if (!bytes) {
        LogMgr::get()->tracef_error("*** UI font %s refused: the file cannot be read", f->path.c_str());
        return nullptr;
    }
    ImFont* font = nullptr;
    if (font_usable(f->path, f->size, bytes, size, area)) {
        // The atlas owns (and frees) what it gets with ownership: hand it a copy from its allocator.
        void* copy = ImGui::MemAlloc(size);
        memcpy(copy, bytes, size);
        font = atlas->AddFontFromMemoryTTF(copy, static_cast<int>(size), f->size, &cfg);
    }
    utils::file_content_free(bytes);
    return font;
}

// One run of a draw list's commands that share a vertex offset, whose vertices go past what 16-bit
// indices reach: one reservation of the library took more (a text of more than 16383 visible glyphs
// in one call, such as a full-screen text field), and its indices wrapped. The wrapped indices are
// told apart by the order the library writes them in (each triangle near the newest vertex), and
// the run is cut into commands of their own offsets. A renderer without vertex offsets gets the
// triangles past the first 65536 vertices left out, as does a triangle that cannot be placed.
void split_wide_run(ImDrawList* d, int first, int end, bool offsets, ImVector<ImDrawCmd>& out) {
    const unsigned int offset = d->CmdBuffer[first].VtxOffset;
    unsigned int newest = 0; // relative to offset
    for (int c = first; c < end; ++c) {
        const ImDrawCmd& cmd = d->CmdBuffer[c];
        if (cmd.UserCallback || cmd.ElemCount < 3) {
            out.push_back(cmd);
            continue;
        }
        ImDrawCmd piece = cmd;
        piece.ElemCount = 0;
        unsigned int base = piece.VtxOffset - offset;
        const unsigned int idx_end = cmd.IdxOffset + cmd.ElemCount - cmd.ElemCount % 3;
        for (unsigned int i = cmd.IdxOffset; i < idx_end; i += 3) {
            ImDrawIdx* tri = d->IdxBuffer.Data + i;
            unsigned int v[3], low = UINT_MAX, high = 0;
            for (int k = 0; k < 3; ++k) {
                unsigned int t = (newest & ~0xFFFFu) | tri[k];
                if (t > newest + 0x8000u && t >= 0x10000u)
                    t -= 0x10000u;
                else if (t + 0x8000u < newest)
                    t += 0x10000u;
                v[k] = t;
                low = t < low ? t : low;
                high = t > high ? t : high;
            }
            newest = high > newest ? high : newest;
            if (high - base >= 0x10000u || low < base) {
                if (offsets && high - low < 0x10000u) {
                    if (piece.ElemCount > 0) out.push_back(piece);
                    piece.IdxOffset = i;
                    piece.ElemCount = 0;
                    piece.VtxOffset = offset + low;
                    base = low;
                } else {
                    v[0] = v[1] = v[2] = base; // left out: a triangle of no area
                }
            }
            for (int k = 0; k < 3; ++k)
                tri[k] = static_cast<ImDrawIdx>(v[k] - base);
            piece.ElemCount += 3;
        }
        piece.ElemCount += cmd.ElemCount % 3;
        out.push_back(piece);
    }
}

void split_wide_draw_list(ImDrawList* d, bool offsets) {
    if (!d || sizeof(ImDrawIdx) != 2 || d->VtxBuffer.Size < 0x10000) return;
    ImVector<ImDrawCmd> out;
    bool split = false;
    for (int first = 0; first < d->CmdBuffer.Size;) {
        int end = first + 1;
        while (end < d->CmdBuffer.Size && d->CmdBuffer[end].VtxOffset == d->CmdBuffer[first].VtxOffset)
            ++end;
        const unsigned int next = end < d->CmdBuffer.Size ? d->CmdBuffer[end].VtxOffset
                                                          : static_cast<unsigned int>(d->VtxBuffer.Size);
        if (next - d->CmdBuffer[first].VtxOffset >= 0x10000u) {
            split_wide_run(d, first, end, offsets, out);
            split = true;
        } else {
            for (int c = first; c < end; ++c)
                out.push_back(d->CmdBuffer[c]);
        }
        first = end;
    }
    if (!split) return;
    d->CmdBuffer.swap(out);
    const unsigned int last = d->CmdBuffer.back().VtxOffset;
    d->_CmdHeader.VtxOffset = last;
    const unsigned int used = static_cast<unsigned int>(d->VtxBuffer.Size) - last;
    d->_VtxCurrentIdx = used < 0x10000u ? used : 0xFFFFu;
}

} // namespace

namespace imgui {

bool is_initialized() {
    return g_imgui_initialized;
}

const char* get_version() {
    return ImGui::GetVersion();
}

int frame_level() {
    return g_imgui_frame_counter;
}

WindowOwner& owner() {
    return g_imgui_owner;
}

int init(Renderer* renderer, RenderWindow* window) {
    if (!renderer && !g_imgui_owner.claimed()) return 0;
    // Started: 1 for the window it serves, 0 (with the refusal's line) for any other.
    if (!g_imgui_owner.try_claim(window)) return g_imgui_owner.admits() ? 1 : 0;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    g_imgui_context = ImGui::CreateContext();
    g_imgui_long_text_logged = false;
    g_imgui_left_open_logged = false;
    ImGui::SetCurrentContext(g_imgui_context);
    _imgui_scopes_reset();
    _imgui_scopes_forget_told();
    ImGuiIO& io = ImGui::GetIO();
    imgui_use_freetype_builder(io.Fonts);
    io.BackendPlatformName = "Tarvix Core";
    g_imgui_init_filename = std::string(utils::get_app_directory()) + "imgui.ini";
    io.IniFilename = g_imgui_init_filename.c_str();

    // Fonts registered before the first init would come ahead of the built-in font, which must be
    // record 0: the default font goes to the front.
    ImFont* def = io.Fonts->AddFontDefault();
    imgui_font_s* rec = _imgui_add_font(def);
    if (rec && g_imgui_fonts.size() > 1) {
        g_imgui_fonts.pop_back();
        g_imgui_fonts.insert(g_imgui_fonts.begin(), rec);
    }

    ImGui::GetStyle() = ImGuiStyle();
    for (const KeyMapEntry& k : kKeyMap)
        io.KeyMap[k.key] = k.index;
    io.GetClipboardTextFn = clipboard_text_get;
    io.SetClipboardTextFn = clipboard_text_set;
    io.ClipboardUserData = nullptr;
    io.KeyRepeatDelay = 0.25f;
    io.KeyRepeatRate = 0.05f;
    g_imgui_draw_list_type = 0;

    renderer->imgui_initialize(window);
    _imgui_plots_init();
    _imgui_nodes_init();
    g_imgui_initialized = true;
    return 1;
}

void terminate(Renderer* renderer) {
    // Another window's end leaves the UI alone.
    if (g_imgui_owner.claimed() && !g_imgui_owner.admits()) return;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    // Plot records and font records can be made without the UI started; they go in any case.
    _imgui_plots_free();
    if (!g_imgui_initialized) {
        free_font_records();
        return;
    }
    ImGui::SetCurrentContext(g_imgui_context);
    // A frame left open keeps the font atlas locked: it is closed first, as the outermost end would.
    if (g_imgui_frame_counter > 0) {
        g_imgui_frame_counter = 1;
        frame_end();
    }
    _imgui_scopes_tell_counts();
    free_font_records();
    ImGui::GetIO().Fonts->Clear();
    _imgui_free_widget_registries();
    _imgui_plots_terminate();
    _imgui_editors_terminate();
    _imgui_nodes_terminate();
    if (renderer) renderer->imgui_terminate();
    ImGui::DestroyContext(g_imgui_context);
    g_imgui_context = nullptr;
    g_imgui_initialized = false;
    g_imgui_owner.release();
}

int add_font_from_file(const char* path, float size) {
    if (!_imgui_registry_ok()) return 0;
    if (!path || !path[0]) return 0;
    if (size < 0.0f) size = 12.0f;
    unsigned int bytes_size = 0;
    unsigned char* bytes = utils::file_content_read(path, &bytes_size);
    if (!bytes) {
        LogMgr::get()->tracef_error("*** UI font %s refused: the file cannot be read", path);
        return 0;
    }
    const bool accepted = font_accepted(path, size, bytes, bytes_size);
    utils::file_content_free(bytes);
    if (!accepted) return 0;
    imgui_font_s* f = _imgui_add_font(nullptr);
    if (!f) return 0;
    f->path = path;
    f->size = size;
    return f->id;
}

int add_font_from_memory(const unsigned char* data, unsigned int data_size, float size, const char* name) {
    if (!_imgui_registry_ok()) return 0;
    if (!data || data_size == 0) return 0;
    if (size < 0.0f) size = 12.0f;
    if (!font_accepted(font_label(name, data_size), size, data, data_size)) return 0;
    imgui_font_s* f = _imgui_add_font(nullptr);
    if (!f) return 0;
    f->data = new unsigned char[data_size];
    memcpy(f->data, data, data_size);
    f->data_size = data_size;
    f->size = size;
    if (name) f->path = name; // only named in lines: the copy is what is built
    return f->id;
}

bool set_font_glyph_offset(int id, float x, float y) {
    if (!_imgui_registry_ok()) return false;
    imgui_font_s* f = _get_imgui_font(id);
    if (!f) return false;
    f->glyph_offset_x = x;
    f->glyph_offset_y = y;
    return true;
}

void rebuild_all_fonts(Renderer* renderer) {
    // The atlas is locked while a frame is open.
    if (!_imgui_live() || g_imgui_frame_counter > 0 || g_imgui_fonts.empty()) return;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    // The fonts the style and the stack point at are about to go.
    io.FontDefault = nullptr;
    atlas->Clear();
    unsigned long long area = 0;
    for (size_t i = 0; i < g_imgui_fonts.size(); ++i) {
        imgui_font_s* f = g_imgui_fonts[i];
        f->font = i == 0 ? atlas->AddFontDefault() : build_font(atlas, f, &area);
    }
    atlas->Build();
    if (renderer) renderer->imgui_build_fonts_texture();
}

int push_font(int id) {
    if (!_imgui_live()) return 0;
    ImFont* font = _imgui_get_font(id);
    if (!font) return 0;
    // Outside a frame the stack is not read and the next frame would find it unbalanced.
    if (g_imgui_frame_counter == 0) return 0;
    ImGui::PushFont(font);
    _imgui_scope_open(IMGUI_SCOPE_FONT);
    return 1;
}

void pop_font() {
    _imgui_scope_close(IMGUI_SCOPE_FONT, "pop_font");
}

int set_default_font(int id) {
    if (!_imgui_live()) return 0;
    ImFont* font = _imgui_get_font(id);
    if (!font) return 0;
    ImGui::GetIO().FontDefault = font;
    return 1;
}

void reset_default_font() {
    if (!_imgui_live() || g_imgui_fonts.empty()) return;
    ImGui::GetIO().FontDefault = g_imgui_fonts[0]->font;
}

void add_input_char(unsigned int c) {
    if (!g_imgui_initialized || c == 0 || c >= 0x10000) return;
    g_imgui_input_queue_characters_lock.acquire();
    g_imgui_input_queue_characters.push_back(c);
    g_imgui_input_queue_characters_lock.release();
}

void set_key(KeyCode code, int state) {
    g_imgui_KeysDown_lock.acquire();
    // Codes beyond the array have no key; they still count as a write.
    if (code < static_cast<KeyCode>(IMGUI_KEY_COUNT)) {
        if (state == 1)
            g_imgui_KeysDown[code] = g_imgui_KeysPressed[code] = true;
        else if (state == 0)
            g_imgui_KeysDown[code] = false;
    }
    ++g_imgui_KeysDown_counter;
    g_imgui_KeysDown_lock.release();
}

void frame_begin(int width, int height, int mouse_x, int mouse_y, bool mouse_left, bool mouse_right,
                 float wheel, float dt) {
    if (!_imgui_live()) return;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    if (g_imgui_frame_counter == 0) {
        ImGuiIO& io = ImGui::GetIO();
        // The library refuses a negative display size; a zero one draws nothing.
        io.DisplaySize =
            ImVec2(static_cast<float>(width > 0 ? width : 0), static_cast<float>(height > 0 ? height : 0));
        io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
        io.DeltaTime = dt > 0.0f && dt == dt ? dt : 1.0f / 60.0f;
        io.MousePos = ImVec2(static_cast<float>(mouse_x), static_cast<float>(mouse_y));
        io.MouseDown[0] = mouse_left;
        io.MouseDown[1] = mouse_right;
        if (wheel == wheel) io.MouseWheel += wheel;

        g_imgui_input_queue_characters_lock.acquire();
        const bool typed = !g_imgui_input_queue_characters.empty();
        for (uint32_t c : g_imgui_input_queue_characters)
            io.AddInputCharacterUTF16(static_cast<ImWchar16>(c & 0xFFFFu));
        g_imgui_input_queue_characters.clear();
        g_imgui_input_queue_characters_lock.release();

        g_imgui_KeysDown_lock.acquire();
        // The shortcuts of the text fields need the modifiers, which come as keys.
        io.KeyCtrl = modifier_down(kCtrlKeys, typed);
        io.KeyShift = modifier_down(kShiftKeys, typed);
        io.KeyAlt = modifier_down(kAltKeys, typed);
        if (g_imgui_KeysDown_counter > 0) {
            // A press shown here whose key is up again is taken back at the next frame.
            bool released_later = false;
            for (int i = 0; i < IMGUI_KEY_COUNT; ++i) {
                io.KeysDown[i] = g_imgui_KeysDown[i] || g_imgui_KeysPressed[i];
                released_later |= g_imgui_KeysPressed[i] && !g_imgui_KeysDown[i];
                g_imgui_KeysPressed[i] = false;
            }
            g_imgui_KeysDown_counter = released_later ? 1 : 0;
        }
        g_imgui_KeysDown_lock.release();

        // A font atlas left unbuilt (fonts cleared and never rebuilt) would stop the frame.
        if (!io.Fonts->IsBuilt()) io.Fonts->Build();
        ImGui::NewFrame();
        _imgui_scopes_reset();
        _imgui_plots_new_frame();
        g_imgui_window_counter = 0;
    }
    ++g_imgui_frame_counter;
}

void frame_end() {
    if (!_imgui_live() || g_imgui_frame_counter <= 0) return;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    if (--g_imgui_frame_counter > 0) return;
    // Windows, fonts, trees and the like a caller left open are closed here, not asserted on; the
    // library's own recovery finds nothing left.
    _imgui_scopes_close_all();
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    // The windows' draw lists are complete once the frame has ended.
    ImGui::EndFrame();
    const bool offsets = (ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset) != 0;
    for (ImGuiWindow* w : GImGui->Windows)
        split_wide_draw_list(w->DrawList, offsets);
    ImGui::Render();
}

bool frame_close_left_open() {
    if (!_imgui_live() || g_imgui_frame_counter <= 0) return false;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    if (!g_imgui_left_open_logged) {
        g_imgui_left_open_logged = true;
        LogMgr::get()->tracef_warning(
            "UI - a frame was still open when the next one began (more frame_begin "
            "than frame_end calls): it is closed (later ones without further lines).");
    }
    g_imgui_frame_counter = 1;
    frame_end();
    return true;
}

void frame_render(Renderer* renderer) {
    if (!_imgui_live() || g_imgui_frame_counter != 0 || !renderer) return;
    std::lock_guard<std::recursive_mutex> hold(g_imgui_owner.lock());
    ImDrawData* d = ImGui::GetDrawData();
    if (!d || !d->Valid) return;
    renderer->imgui_render_draw_lists(d);
}

// The library's own windows, by their titles: not begun inside a caller's window of the same title.
void show_metrics_window() {
    if (_imgui_window_title_ok("Dear ImGui Metrics/Debugger")) ImGui::ShowMetricsWindow(nullptr);
}

void show_stack_tool_window() {
    if (_imgui_window_title_ok("Dear ImGui Stack Tool")) ImGui::ShowStackToolWindow(nullptr);
}

void frame_show_test_window() {
    if (!_imgui_window_title_ok("Dear ImGui Metrics/Debugger") || !_imgui_window_title_ok("Dear ImGui Demo"))
        return;
    ImGui::ShowMetricsWindow(nullptr);
    ImGui::ShowDemoWindow(nullptr);
}

} // namespace imgui
} // namespace ksc
