// Widgets and the plot-line and combo-box registries. Each call checks what the UI library would
// assert on (null labels, pairing, ranges, flag sets) and refuses it instead.
#include "ui/ksc_imgui_widgets.h"

#include "gpu/ksc_texture_data.h"
#include "kernel/ksc_utils_desktop.h"
#include "ui/ksc_imgui_data.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace ksc {

// Each vector owns its entries, and an entry's position is the index handed to the caller. The
// code here only appends, and clears both vectors together in _imgui_free_widget_registries, so an
// index stays valid until then.
std::vector<imgui_plotline_s*> g_imgui_plotline_vector;
std::vector<imgui_combo_box_s*> g_imgui_combobox_vector;

namespace {

// copy_count must match the number of strings allocated, since it drives the inner deletes.
// Resetting both fields lets refresh_combo_copies refill the same box, and makes a second call
// harmless because deleting a null array does nothing.
void free_combo_copies(imgui_combo_box_s* c) {
    for (int i = 0; i < c->copy_count; ++i)
        delete[] c->item_copies[i];
    delete[] c->item_copies;
    c->item_copies = nullptr;
    c->copy_count = 0;
}

} // namespace

// The vectors hold raw pointers, so clearing them alone would leak: each entry's inner arrays go
// first, then the entry, then the stale pointers. Indices given out earlier mean nothing
// afterwards, and the next box or plot created is number 0 again.
void _imgui_free_widget_registries() {
    for (imgui_plotline_s* p : g_imgui_plotline_vector) {
        delete[] p->values;
        delete p;
    }
    g_imgui_plotline_vector.clear();
    for (imgui_combo_box_s* c : g_imgui_combobox_vector) {
        free_combo_copies(c);
        delete c;
    }
    g_imgui_combobox_vector.clear();
}

namespace imgui {

namespace {

bool in_frame() {
    return _imgui_in_frame();
}

// A caller's number format is used only when it is one conversion of a floating-point number (with
// flags, width and precision of at most two digits each) among ordinary characters; else the default.
const char* float_format(const char* format, const char* fallback) {
    // Null and empty both mean that the caller has no preference.
    if (!format || !format[0]) return fallback;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // "%%" prints a percent sign and takes no argument, so it is not counted: "%.0f%%" passes
        // with one conversion, while "100%%" has none and falls back.
        if (*p == '%') continue;
        // strchr also finds the terminating zero of its set, so without the *p test the scan would
        // run past the end of a format such as "%-".
        while (*p && strchr("-+ #0'", *p))
            ++p;
        // A leading 0 was already taken as a flag, so "%08.3f" has width 8 and passes, while
        // "%100f" reaches a third digit and falls back.
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2) return fallback;
        if (*p == '.') {
            ++p;
            for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
                if (++digits > 2) return fallback;
        }
        // Whatever is not a floating-point conversion ends here, including "%s", "%d", "%n", a "*"
        // width and a lone "%" at the end. The library passes one number to the format, so another
        // type would misread the argument.
        if (!*p || !strchr("fFeEgG", *p)) return fallback;
        ++conversions;
    }
    // "%.1f / %.1f" counts two conversions and falls back, because the second would read an
    // argument that is never passed.
    return conversions == 1 ? format : fallback;
}

// The library's slider ranges: finite, within half the type's range.
bool float_range(float& minimum, float& maximum) {
    // Clamping cannot mend a NaN, so a range that is not finite is reported to the caller, which
    // then draws no slider.
    if (!std::isfinite(minimum) || !std::isfinite(maximum)) return false;
    minimum = ImClamp(minimum, -FLT_MAX / 2.0f, FLT_MAX / 2.0f);
    maximum = ImClamp(maximum, -FLT_MAX / 2.0f, FLT_MAX / 2.0f);
    return true;
}

// Unlike float_range this cannot fail, as every int can be clamped: a maximum of INT_MAX becomes
// 1073741823. The order of the two ends is left as given.
void int_range(int& minimum, int& maximum) {
    minimum = ImClamp(minimum, INT_MIN / 2, INT_MAX / 2);
    maximum = ImClamp(maximum, INT_MIN / 2, INT_MAX / 2);
}

// The library asserts on the bits of this mask, so they are dropped and the rest pass through.
int slider_flags(int flags) {
    return flags & ~ImGuiSliderFlags_InvalidMask_;
}

// Text-input flags without the callback requests (no callback is given) and the library's internal bits.
int input_flags(int flags) {
    // Keeps bits 0 to 19 only; the callback bits that lie among them are removed next.
    flags &= (1 << 20) - 1;
    flags &= ~(ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory |
               ImGuiInputTextFlags_CallbackAlways | ImGuiInputTextFlags_CallbackCharFilter |
               ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit);
    return flags;
}

// Colour-editor flags with at most one choice in each group the library takes one of.
int color_flags(int flags) {
    // Zero stands for the default look, an alpha bar. A caller with flags of its own has to
    // include AlphaBar to get one.
    if (flags == 0) return ImGuiColorEditFlags_AlphaBar;
    flags &= (1 << 29) - 1;
    const int groups[] = {ImGuiColorEditFlags_DisplayMask_, ImGuiColorEditFlags_DataTypeMask_,
                          ImGuiColorEditFlags_PickerMask_, ImGuiColorEditFlags_InputMask_};
    // Two choices from one group leave more than one bit set, and the whole group is then cleared
    // rather than one of them picked. RGB with Hex display, for example, ends up with neither, as
    // if no display had been asked for.
    for (int g : groups)
        if (!ImIsPowerOfTwo(flags & g)) flags &= ~g;
    return flags;
}

// An item size that is not a number takes the default size, as 0 does; others are held to the UI's range.
ImVec2 item_size(float width, float height) {
    return _imgui_extent2(width, height);
}

bool mouse_button_ok(int b) {
    return b >= 0 && b < ImGuiMouseButton_COUNT;
}

// Shared by slider_2f, slider_3f and slider_4f. The return value says whether the user changed
// something in this frame; the numbers themselves are in out.
int slider_nf(const char* label, int n, float* out, const float* in, float minimum, float maximum,
              float power, const char* format) {
    if (!_imgui_label_ok(label) || !out || !in) return 0;
    // The library edits out in place, so it needs the current values first. Copying before the
    // range check also means that out is filled when the range is refused; only a bad label or a
    // null pointer leaves it untouched.
    for (int i = 0; i < n; ++i)
        out[i] = in[i];
    if (!float_range(minimum, maximum)) return 0;
    // The power is not used as an exponent: exactly 1 gives a linear slider and any other value a
    // logarithmic one.
    const ImGuiSliderFlags flags = power == 1.0f ? 0 : ImGuiSliderFlags_Logarithmic;
    return ImGui::SliderScalarN(label, ImGuiDataType_Float, out, n, &minimum, &maximum,
                                float_format(format, "%.3f"), flags)
               ? 1
               : 0;
}

// Shared by input_1f to input_4f. It edits the n floats of values in place and returns 1 in a
// frame where they changed. The two null pointers are the step sizes, so no plus and minus buttons
// appear.
int input_nf(const char* label, int n, float* values, int flags, const char* format) {
    if (!_imgui_label_ok(label) || !values) return 0;
    return ImGui::InputScalarN(label, ImGuiDataType_Float, values, n, nullptr, nullptr,
                               float_format(format, "%.3f"), input_flags(flags))
               ? 1
               : 0;
}

// A nonzero id from the other API takes precedence over the OpenGL one. Going through unsigned int
// keeps a negative id from being sign-extended in a 64-bit handle: -1 becomes 0xFFFFFFFF.
ImTextureID texture_handle(const TextureData* t) {
    uintptr_t id = t->opengl_texture_id;
    if (t->other_api_texture_id)
        id = static_cast<uintptr_t>(static_cast<unsigned int>(t->other_api_texture_id));
    return reinterpret_cast<ImTextureID>(id);
}

// A failed plotline_create returns -1, and passing that on lands here and gives null, so callers
// need only test the pointer.
imgui_plotline_s* plotline_at(int index) {
    if (!_imgui_registry_ok()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= g_imgui_plotline_vector.size()) return nullptr;
    return g_imgui_plotline_vector[static_cast<size_t>(index)];
}

// The index is unsigned, so the -1 of a failed combo_box_create arrives as 4294967295 and the size
// test turns it away.
imgui_combo_box_s* combo_at(unsigned int index) {
    if (!_imgui_live() || index >= g_imgui_combobox_vector.size()) return nullptr;
    return g_imgui_combobox_vector[index];
}

// The 128-byte item copies, remade when the item count changed.
void refresh_combo_copies(imgui_combo_box_s* c) {
    // Only the count is compared, which is enough while items are only appended. Code that changes
    // an item's text in place must also force a rebuild, or the old text stays on screen.
    if (c->copy_count == static_cast<int>(c->items.size())) return;
    free_combo_copies(c);
    const int n = static_cast<int>(c->items.size());
    c->item_copies = new char*[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) {
        // The buffer starts zeroed and at most 127 bytes are copied, so the last byte stays a
        // terminator: a 200-byte item shows its first 127 bytes.
        c->item_copies[i] = new char[128]();
        strncpy(c->item_copies[i], c->items[i].c_str(), 127);
    }
    // Set last, when every slot holds a string, because free_combo_copies trusts it.
    c->copy_count = n;
}

// A text item. Long ones are laid out as the library lays out a text and drawn in pieces, which the
// library cannot do for a wrapped text or for a line longer than its vertex indices reach.
void text_item(const char* begin, const char* end, bool wrapped) {
    // A null end means text up to its terminator. With an end given, the text needs no terminator.
    if (!end) end = begin + strlen(begin);
    if (end - begin <= kImguiTextPieceBytes) {
        // A wrap position of 0 wraps at the right edge of the window's content. It is popped
        // straight away so that later items keep their own setting.
        if (wrapped) ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(begin, end);
        if (wrapped) ImGui::PopTextWrapPos();
        return;
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    ImGuiContext& g = *GImGui;
    // The long path does not push a wrap position, so it picks one itself: 0 when wrapping was
    // asked for, else whatever the window has in force. A negative position means no wrapping and
    // gives a width of 0.
    const float wrap_pos_x = wrapped ? 0.0f : window->DC.TextWrapPos;
    const float wrap_width =
        wrap_pos_x >= 0.0f ? ImGui::CalcWrapWidthForPos(window->DC.CursorPos, wrap_pos_x) : 0.0f;
    // The position has to be read before ItemSize, which moves the cursor on to the next item. The
    // base offset lines the text up with framed widgets on the same line.
    const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false, wrap_width);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, 0.0f);
    // False when the item is clipped, so nothing is drawn. ItemSize has already taken up the
    // space, so scrolling and the items below stay in place.
    if (!ImGui::ItemAdd(bb, 0)) return;
    _imgui_add_text(window->DrawList, g.Font, g.FontSize, bb.Min, ImGui::GetColorU32(ImGuiCol_Text), begin,
                    end, wrap_width, nullptr);
}

} // namespace

// ---- Text ----

void text(const char* t) {
    // The string is shown as it is and never read as a format, so a "%s" in it appears on screen.
    if (in_frame() && t) text_item(t, nullptr, false);
}

void text_wrapped(const char* t) {
    if (in_frame() && t) text_item(t, nullptr, true);
}

void text_rgba(const char* t, float r, float g, float b, float a) {
    if (!in_frame() || !t) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(r, g, b, a));
    text_item(t, nullptr, false);
    ImGui::PopStyleColor();
}

void text_unformatted(const char* begin, const char* end) {
    // An end before the begin is refused, since it would give a negative length; an end equal to
    // the begin is an empty text and goes through.
    if (!in_frame() || !begin || (end && end < begin)) return;
    text_item(begin, end, false);
}

void set_tooltip(const char* t) {
    // SetTooltip takes a format, so the text is passed as an argument to keep its percent signs
    // from being read as conversions.
    if (in_frame() && t) ImGui::SetTooltip("%s", t);
}

void underline(const vec4& color) {
    if (!in_frame()) return;
    // Works on the rectangle of the last item submitted, so it must follow directly after the item
    // it underlines. Moving the top corner down to the bottom edge turns the diagonal into a
    // horizontal line.
    ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    min.y = max.y;
    ImGui::GetWindowDrawList()->AddLine(min, max,
                                        ImGui::GetColorU32(ImVec4(color.x, color.y, color.z, color.w)), 1.0f);
}

void underline(const float* color) {
    // Reads four floats, so a three-component colour must not be passed.
    if (color) underline(vec4(color[0], color[1], color[2], color[3]));
}

int url(const char* t, const char* link, const char* tooltip) {
    if (!in_frame() || !t) return 0;
    const ImVec4 hovered = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
    ImGui::PushStyleColor(ImGuiCol_Text, hovered);
    text_item(t, nullptr, false);
    ImGui::PopStyleColor();
    // Hover refers to the last item, so no other item may come between the text and this test.
    if (!ImGui::IsItemHovered()) return 0;
    // Returns 1 in the frame of the click, even when there is no link to open, so a caller can act
    // on the click itself. That frame skips the underline and the tooltip.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (link && link[0]) utils::open_url(link);
        return 1;
    }
    underline(vec4(hovered.x, hovered.y, hovered.z, hovered.w));
    if (tooltip && tooltip[0]) ImGui::SetTooltip("%s", tooltip);
    return 0;
}

const char* clipboard_get_text() {
    // The clipboard needs a live UI but not an open frame. The result is never null and is not the
    // caller's to free.
    if (!_imgui_live()) return "";
    const char* t = ImGui::GetClipboardText();
    return t ? t : "";
}

void clipboard_set_text(const char* t) {
    if (_imgui_live() && t) ImGui::SetClipboardText(t);
}

// ---- Buttons and toggles ----

int button(const char* label, float width, float height) {
    if (!_imgui_label_ok(label)) return 0;
    return ImGui::Button(label, item_size(width, height)) ? 1 : 0;
}

int button_arrow(const char* id, int direction) {
    // The accepted directions run from Left to Down, which leaves out the library's "none" value
    // of -1.
    if (!_imgui_label_ok(id) || direction < ImGuiDir_Left || direction > ImGuiDir_Down) return 0;
    return ImGui::ArrowButton(id, direction) ? 1 : 0;
}

int checkbox(const char* label, bool state) {
    if (!_imgui_label_ok(label)) return 0;
    bool v = state;
    ImGui::Checkbox(label, &v);
    // Returns the state after this frame, not whether it changed; a caller that needs the change
    // compares it with the state it passed in.
    return v ? 1 : 0;
}

int radio_button(const char* label, bool active) {
    if (!_imgui_label_ok(label)) return 0;
    return ImGui::RadioButton(label, active) ? 1 : 0;
}

int selectable(const char* label, bool selected, int flags, const float* size) {
    if (!_imgui_label_ok(label)) return 0;
    // Here -1 means no flags. Masked without this step, it would switch on every flag at once.
    if (flags == -1) flags = 0;
    // Shifting the highest accepted flag by one and subtracting 1 keeps that bit and all below it:
    // a flag worth 16 gives the mask 31.
    flags &= (ImGuiSelectableFlags_AllowItemOverlap << 1) - 1;
    const ImVec2 sz = size ? item_size(size[0], size[1]) : ImVec2(0, 0);
    return ImGui::Selectable(label, selected, flags, sz) ? 1 : 0;
}

void progress_bar(float fraction, int width, int height, const char* overlay) {
    if (!in_frame() || !_imgui_text_fits(overlay)) return;
    ImGui::ProgressBar(fraction, item_size(static_cast<float>(width), static_cast<float>(height)), overlay);
}

// ---- Sliders and inputs ----

int slider_1i(const char* label, int value, int minimum, int maximum, int flags) {
    if (!_imgui_label_ok(label)) return 0;
    int_range(minimum, maximum);
    int v = value;
    ImGui::SliderInt(label, &v, minimum, maximum, "%.0f", slider_flags(flags));
    return v;
}

float slider_1f(const char* label, float value, float minimum, float maximum, float power,
                const char* format) {
    if (!_imgui_label_ok(label)) return 0.0f;
    float v = value;
    // A range that is not finite draws nothing and hands the value back unchanged, so a caller
    // that stores the result loses nothing.
    if (!float_range(minimum, maximum)) return v;
    ImGui::SliderFloat(label, &v, minimum, maximum, float_format(format, "%.3f"),
                       power == 1.0f ? 0 : ImGuiSliderFlags_Logarithmic);
    return v;
}

int slider_2f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format) {
    return slider_nf(label, 2, out, in, minimum, maximum, power, format);
}

int slider_3f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format) {
    return slider_nf(label, 3, out, in, minimum, maximum, power, format);
}

int slider_4f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format) {
    return slider_nf(label, 4, out, in, minimum, maximum, power, format);
}

float vslider_1f(const char* label, float width, float height, float value, float minimum, float maximum,
                 int flags) {
    if (!_imgui_label_ok(label)) return 0.0f;
    float v = value;
    if (!float_range(minimum, maximum)) return v;
    ImGui::VSliderFloat(label, item_size(width, height), &v, minimum, maximum, "%.3f", slider_flags(flags));
    return v;
}

int vslider_1i(const char* label, float width, float height, int value, int minimum, int maximum, int flags) {
    if (!_imgui_label_ok(label)) return 0;
    int_range(minimum, maximum);
    int v = value;
    ImGui::VSliderInt(label, item_size(width, height), &v, minimum, maximum, "%.0f", slider_flags(flags));
    return v;
}

// The return value only says that a label was given; whether the text was edited comes through
// changed. When the field is refused for another reason, changed is still written, as 0, so it
// never holds a stale 1. A null label returns before that.
int input_text(const char* label, unsigned int buffer_size, char* buffer, int flags, int* changed) {
    if (!label) return 0;
    int c = 0;
    // The library handles buffer sizes as int, so anything above INT_MAX is refused before it
    // could turn negative.
    if (_imgui_label_ok(label) && buffer && buffer_size > 0 &&
        buffer_size <= static_cast<unsigned int>(INT_MAX))
        c = ImGui::InputText(label, buffer, buffer_size, input_flags(flags)) ? 1 : 0;
    if (changed) *changed = c;
    return 1;
}

int input_text256(const char* label, char* buffer, int flags, int* changed) {
    // The size is fixed, not measured, so the caller's buffer must really hold 256 bytes.
    return input_text(label, 256, buffer, flags, changed);
}

// Has the same contract as input_text: the result reports the label, changed reports the edit.
int input_text_multiline(const char* label, char* buffer, unsigned int buffer_size, float width, float height,
                         int flags, int* changed) {
    if (!label) return 0;
    int c = 0;
    if (_imgui_label_ok(label) && buffer && buffer_size > 0 &&
        buffer_size <= static_cast<unsigned int>(INT_MAX))
        c = ImGui::InputTextMultiline(label, buffer, buffer_size, item_size(width, height),
                                      input_flags(flags))
                ? 1
                : 0;
    if (changed) *changed = c;
    return 1;
}

int input_1f(const char* label, float* values, int flags, const char* format) {
    return input_nf(label, 1, values, flags, format);
}

int input_2f(const char* label, float* values, int flags, const char* format) {
    return input_nf(label, 2, values, flags, format);
}

int input_3f(const char* label, float* values, int flags, const char* format) {
    return input_nf(label, 3, values, flags, format);
}

int input_4f(const char* label, float* values, int flags, const char* format) {
    return input_nf(label, 4, values, flags, format);
}

int color_edit_4f(const char* label, float* out, const float* in, int flags) {
    if (!_imgui_label_ok(label) || !out || !in) return 0;
    // All four components, alpha included, are copied first, so out holds a usable colour even in
    // frames without an edit.
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    return ImGui::ColorEdit4(label, out, color_flags(flags)) ? 1 : 0;
}

int color_picker_4f(const char* label, float* out, const float* in, int flags) {
    if (!_imgui_label_ok(label) || !out || !in) return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    return ImGui::ColorPicker4(label, out, color_flags(flags), nullptr) ? 1 : 0;
}

// ---- Trees, headers and tabs ----

namespace {

// An open tree node pushes a level (its id) for the caller's tree_pop, unless its flags say not to.
int tree_node_ex(const char* label, int flags) {
    // The library does not report whether an open node pushed an id, so the depth of the id stack
    // is compared before and after. A node with NoTreePushOnOpen returns 1 at the same depth and
    // opens no scope, and the caller must not call tree_pop for it.
    const int ids = GImGui->CurrentWindow->IDStack.Size;
    if (!ImGui::TreeNodeEx(label, flags)) return 0;
    if (GImGui->CurrentWindow->IDStack.Size > ids) _imgui_scope_open(IMGUI_SCOPE_TREE, nullptr, label);
    return 1;
}

} // namespace

int tree_node(const char* label) {
    if (!_imgui_label_ok(label)) return 0;
    return tree_node_ex(label, 0);
}

int tree_node_leaf(const char* label, int flags) {
    if (!_imgui_label_ok(label)) return 0;
    // Zero selects a leaf that needs no tree_pop. Flags given by the caller replace this default
    // entirely, so without NoTreePushOnOpen an open node does need one.
    if (flags == 0) flags = ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    return tree_node_ex(label, flags & ((ImGuiTreeNodeFlags_SpanFullWidth << 1) - 1));
}

void tree_pop() {
    // Matches the scope opened in tree_node_ex, so it belongs after a node that returned 1 and
    // pushed its id.
    _imgui_scope_close(IMGUI_SCOPE_TREE, "tree_pop");
}

int collapsing_header(const char* label, int flags) {
    if (!_imgui_label_ok(label)) return 0;
    // As in selectable, -1 stands for no flags and must not reach the mask.
    if (flags == -1) flags = 0;
    // A header pushes no tree level unless asked, and is never left open on the tree stack here.
    flags = (flags & ((ImGuiTreeNodeFlags_SpanFullWidth << 1) - 1)) | ImGuiTreeNodeFlags_NoTreePushOnOpen;
    return ImGui::CollapsingHeader(label, flags) ? 1 : 0;
}

int tab_bar_begin(const char* id) {
    return tab_bar_begin_v2(id, 0);
}

int tab_bar_begin_v2(const char* id, int flags) {
    if (!_imgui_label_ok(id)) return 0;
    flags &= (ImGuiTabBarFlags_FittingPolicyScroll << 1) - 1;
    // The two fitting policies exclude each other; when both are set, both are dropped.
    if ((flags & ImGuiTabBarFlags_FittingPolicyMask_) == ImGuiTabBarFlags_FittingPolicyMask_)
        flags &= ~ImGuiTabBarFlags_FittingPolicyMask_;
    // No scope is opened for a bar that is not shown, so tab_bar_end belongs only after a result
    // of 1. The other begin and end pairs follow the same rule.
    if (!ImGui::BeginTabBar(id, flags)) return 0;
    _imgui_scope_open(IMGUI_SCOPE_TAB_BAR, nullptr, id);
    return 1;
}

void tab_bar_end() {
    _imgui_scope_close(IMGUI_SCOPE_TAB_BAR, "tab_bar_end");
}

int tab_item_begin(const char* label, const bool* open, int flags) {
    if (!_imgui_label_ok(label) ||
        !_imgui_scope_inside(imgui_scope_bit(IMGUI_SCOPE_TAB_BAR), "tab_item_begin"))
        return 0;
    if (flags < 1) flags = 0;
    flags &= (ImGuiTabItemFlags_Trailing << 1) - 1;
    const int both_ends = ImGuiTabItemFlags_Leading | ImGuiTabItemFlags_Trailing;
    if ((flags & both_ends) == both_ends) flags &= ~both_ends;
    // A non-null open gives the tab a close button. The library writes the click into this local
    // copy, so the caller's bool is read but never changed.
    bool shown = open ? *open : true;
    if (!ImGui::BeginTabItem(label, open ? &shown : nullptr, flags)) return 0;
    _imgui_scope_open(IMGUI_SCOPE_TAB_ITEM, nullptr, label);
    return 1;
}

void tab_item_end() {
    _imgui_scope_close(IMGUI_SCOPE_TAB_ITEM, "tab_item_end");
}

void tab_item_set_closed(const char* label) {
    // The label is looked up in the current tab bar, so the call has an effect only between a
    // bar's begin and end.
    if (!_imgui_label_ok(label) || !GImGui->CurrentTabBar) return;
    ImGui::SetTabItemClosed(label);
}

// ---- Menus and popups ----

int menu_begin_main_bar() {
    // The main menu bar is one window for the whole UI, so a scope open anywhere blocks a second
    // one, while menu_begin_bar looks only at the current place.
    if (!in_frame() || _imgui_scope_open_anywhere(imgui_scope_bit(IMGUI_SCOPE_MAIN_MENU_BAR))) return 0;
    if (!ImGui::BeginMainMenuBar()) return 0;
    _imgui_scope_open(IMGUI_SCOPE_MAIN_MENU_BAR);
    return 1;
}

void menu_end_main_bar() {
    _imgui_scope_close(IMGUI_SCOPE_MAIN_MENU_BAR, "menu_end_main_bar");
}

int menu_begin_bar() {
    // One menu bar at a time in a window; the main menu bar's window has its own already.
    if (!in_frame() || _imgui_scope_open_here(imgui_scope_bit(IMGUI_SCOPE_MENU_BAR) |
                                              imgui_scope_bit(IMGUI_SCOPE_MAIN_MENU_BAR)))
        return 0;
    if (!ImGui::BeginMenuBar()) return 0;
    _imgui_scope_open(IMGUI_SCOPE_MENU_BAR);
    return 1;
}

void menu_end_bar() {
    _imgui_scope_close(IMGUI_SCOPE_MENU_BAR, "menu_end_bar");
}

int menu_begin(const char* label, bool enabled) {
    // The label test comes first so that the library never sees a refused label. The result is 1
    // only while the menu is open, and only then are items and menu_end due.
    if (!_imgui_label_ok(label) || !ImGui::BeginMenu(label, enabled)) return 0;
    _imgui_scope_open(IMGUI_SCOPE_MENU, nullptr, label);
    return 1;
}

void menu_end() {
    _imgui_scope_close(IMGUI_SCOPE_MENU, "menu_end");
}

int menu_item(const char* label, const char* shortcut, bool selected, bool enabled) {
    // An item may sit directly in any of these four containers; elsewhere it is refused. The
    // selected flag only draws the check mark, and toggling it on a result of 1 is up to the
    // caller.
    constexpr unsigned kMenus = imgui_scope_bit(IMGUI_SCOPE_MENU) | imgui_scope_bit(IMGUI_SCOPE_POPUP) |
                                imgui_scope_bit(IMGUI_SCOPE_MENU_BAR) |
                                imgui_scope_bit(IMGUI_SCOPE_MAIN_MENU_BAR);
    if (!_imgui_label_ok(label) || !_imgui_text_fits(shortcut) || !_imgui_scope_inside(kMenus, "menu_item"))
        return 0;
    return ImGui::MenuItem(label, shortcut, selected, enabled) ? 1 : 0;
}

void popup_open(const char* id) {
    // The library hashes the id together with the current id stack, so popup_open and popup_begin
    // must be called at the same level, for example both outside a tree node.
    if (_imgui_label_ok(id)) ImGui::OpenPopup(id, 0);
}

int popup_begin(const char* id) {
    if (!_imgui_label_ok(id) || !ImGui::BeginPopup(id, 0)) return 0;
    _imgui_scope_open(IMGUI_SCOPE_POPUP, nullptr, id);
    return 1;
}

int popup_begin_context(const char* id) {
    // Opens by itself on a right click on the last item, so it must follow that item and needs no
    // popup_open. It shares the popup scope and is ended by popup_end too.
    if (!_imgui_label_ok(id) || !ImGui::BeginPopupContextItem(id, ImGuiPopupFlags_MouseButtonRight)) return 0;
    _imgui_scope_open(IMGUI_SCOPE_POPUP, nullptr, id);
    return 1;
}

void popup_end() {
    _imgui_scope_close(IMGUI_SCOPE_POPUP, "popup_end");
}

// ---- Images ----

void image(TextureData* texture, float width, float height) {
    if (!in_frame() || !texture) return;
    // Draws the whole texture, from corner (0,0) to (1,1), with a white tint that leaves its
    // colours alone and a fully transparent border.
    ImGui::Image(texture_handle(texture), item_size(width, height), ImVec2(0, 0), ImVec2(1, 1),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
}

int image_button(TextureData* texture, float width, float height, int frame_padding) {
    if (!in_frame() || !texture) return 0;
    // The library builds this button's id from the texture handle, so two buttons with the same
    // texture need different surrounding ids. A negative frame_padding uses the style's padding.
    return ImGui::ImageButton(texture_handle(texture), item_size(width, height), ImVec2(0, 0), ImVec2(1, 1),
                              frame_padding, ImVec4(1, 1, 1, 1), ImVec4(1, 1, 1, 1))
               ? 1
               : 0;
}

// ---- Queries ----

int is_item_hovered() {
    return in_frame() && ImGui::IsItemHovered(0) ? 1 : 0;
}

int is_any_item_hovered() {
    return in_frame() && ImGui::IsAnyItemHovered() ? 1 : 0;
}

int is_item_clicked(int mouse_button) {
    return in_frame() && mouse_button_ok(mouse_button) && ImGui::IsItemClicked(mouse_button) ? 1 : 0;
}

int is_mouse_clicked(int mouse_button) {
    // The false turns off key-repeat behaviour, so a held button counts once. Unlike
    // is_item_clicked, this ignores where the pointer is.
    return in_frame() && mouse_button_ok(mouse_button) && ImGui::IsMouseClicked(mouse_button, false) ? 1 : 0;
}

// ---- Plot lines ----

int plotline_create(const char* label, unsigned int size) {
    if (!_imgui_registry_ok()) return -1;
    // The values are allocated zeroed at once: a size from a script is held to what a plot can show.
    if (!label || size == 0 || size > IMGUI_PLOTLINE_MAX_VALUES || !_imgui_text_fits(label)) return -1;
    imgui_plotline_s* p = new imgui_plotline_s;
    p->label = label;
    p->values = new float[size](); // zeroed: drawn before the caller set them, they show as 0
    p->size = size;
    g_imgui_plotline_vector.push_back(p);
    // The index is the position just filled, so the first plot gets 0.
    return static_cast<int>(g_imgui_plotline_vector.size()) - 1;
}

void plotline_set_value1f(int index, unsigned int value_index, float value) {
    imgui_plotline_s* p = plotline_at(index);
    if (p && value_index < p->size) p->values[value_index] = value;
}

void plotline_set_value1fv(int index, unsigned int count, unsigned int first, const float* source) {
    imgui_plotline_s* p = plotline_at(index);
    // Comparing with the room left avoids adding first and count, which could wrap: with size 100
    // and first 90, a count of 4294967290 would sum to 84 and pass. The first test keeps the
    // subtraction from wrapping. A block that does not fit is refused whole, not cut.
    if (!p || !source || first >= p->size || count > p->size - first) return;
    memcpy(p->values + first, source, count * sizeof(float));
}

float plotline_get_value1f(int index, unsigned int value_index) {
    imgui_plotline_s* p = plotline_at(index);
    return p && value_index < p->size ? p->values[value_index] : 0.0f;
}

void plotline_draw_v2(int index, int type, const char* overlay, int count, int values_offset, float scale_min,
                      float scale_max, float width, float height) {
    imgui_plotline_s* p = plotline_at(index);
    if (!p || !_imgui_label_ok(p->label.c_str()) || !_imgui_text_fits(overlay)) return;
    const int size = p->size > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(p->size);
    // -1 and anything above the size mean all values; 0 and other negative counts draw nothing.
    // The check below must come before the modulo, which would otherwise divide by zero.
    int n = count == -1 || count > size ? size : count;
    if (n < 1) return;
    // The offset wraps around the values drawn.
    int offset = values_offset % n;
    // In C++ the remainder keeps the sign of the dividend: with n = 10, an offset of -3 gives -3
    // and becomes 7. Left negative, it could make the library read before the array.
    if (offset < 0) offset += n;
    const ImVec2 sz = item_size(width, height);
    // Type 0 draws lines and every other value a histogram.
    if (type == 0)
        ImGui::PlotLines(p->label.c_str(), p->values, n, offset, overlay, scale_min, scale_max, sz,
                         sizeof(float));
    else
        ImGui::PlotHistogram(p->label.c_str(), p->values, n, offset, overlay, scale_min, scale_max, sz,
                             sizeof(float));
}

void plotline_draw(int index, int type, const char* overlay, int values_offset, float scale_min,
                   float scale_max, float width, float height) {
    plotline_draw_v2(index, type, overlay, -1, values_offset, scale_min, scale_max, width, height);
}

// ---- Combo boxes and list boxes ----

int combo_box_create(const char* label) {
    if (!_imgui_live() || !label || !_imgui_text_fits(label)) return -1;
    imgui_combo_box_s* c = new imgui_combo_box_s;
    c->label = label;
    g_imgui_combobox_vector.push_back(c);
    return static_cast<int>(g_imgui_combobox_vector.size()) - 1;
}

int combo_box_add_item(unsigned int index, const char* t) {
    imgui_combo_box_s* c = combo_at(index);
    if (!c || !t) return 0;
    // The display copies are not touched here. The next draw sees the new count and rebuilds them
    // once, however many items were added.
    c->items.push_back(t);
    return 1;
}

int combo_box_draw(unsigned int index, int initial_selection, int popup_height_in_items) {
    imgui_combo_box_s* c = combo_at(index);
    if (!c) return -1;
    refresh_combo_copies(c);
    // The initial selection counts only while the stored one is -1. After that the box keeps its
    // own choice, and a different initial value in a later call is ignored.
    if (c->selection == -1) c->selection = initial_selection;
    if (_imgui_label_ok(c->label.c_str()))
        ImGui::Combo(c->label.c_str(), &c->selection, c->item_copies, c->copy_count, popup_height_in_items);
    return c->selection;
}

int list_box_draw_v2(unsigned int index, int initial_selection, int height_in_items) {
    imgui_combo_box_s* c = combo_at(index);
    if (!c) return -1;
    refresh_combo_copies(c);
    if (c->selection == -1) c->selection = initial_selection;
    if (in_frame())
        ImGui::ListBox(c->label.c_str(), &c->selection, c->item_copies, c->copy_count, height_in_items);
    return c->selection;
}

int list_box_draw(unsigned int index, int initial_selection) {
    return list_box_draw_v2(index, initial_selection, -1);
}

// Opens only the frame of the list: the box lends its label, while its items and selection are not
// used. The caller submits its own rows, then calls list_box_end if the result was 1.
int list_box_begin(unsigned int index, float width, float height) {
    imgui_combo_box_s* c = combo_at(index);
    if (!c || !_imgui_label_ok(c->label.c_str())) return 0;
    if (!ImGui::BeginListBox(c->label.c_str(), item_size(width, height))) return 0;
    _imgui_scope_open(IMGUI_SCOPE_LIST_BOX);
    return 1;
}

void list_box_end() {
    _imgui_scope_close(IMGUI_SCOPE_LIST_BOX, "list_box_end");
}

} // namespace imgui
} // namespace ksc
