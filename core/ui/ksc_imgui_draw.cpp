// Draw lists and the measures and clip rectangles of the UI. Clip rectangles pushed by callers are
// scopes of their own, so that a pop never takes a rectangle the UI library pushed itself, and what a
// window leaves pushed is popped before it ends.
#include "ui/ksc_imgui_draw.h"

#include "ui/ksc_imgui_data.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace ksc {

namespace {

// Most segments a curve or circle is drawn with: beyond this the outline is already smooth.
constexpr int kMaxSegments = IM_DRAWLIST_CIRCLE_AUTO_SEGMENT_MAX;

// Radii and roundings beyond a screen's worth: the library indexes its segment tables by radius.
constexpr float kMaxRadius = 1.0e6f;

// A clip rectangle with a NaN or infinite corner has no extent the draw list can order.
bool corners_finite(float x1, float y1, float x2, float y2) {
    return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// Circles too small for the library's arc table (which has no segments for them) draw nothing.
// The cursor moves freely except in a table between its rows: the table ends checking that the
// cursor stands where its last row ended.
bool cursor_movable() {
    const ImGuiContext& g = *GImGui;
    const ImGuiTable* t = g.CurrentTable;
    return !t || t->InnerWindow != g.CurrentWindow || t->IsInsideRow;
}

bool radius_ok(float r) {
    return std::isfinite(r) && r <= kMaxRadius && r >= 0.01f;
}

int segments_of(int segments) {
    return segments < 0 ? 0 : (segments > kMaxSegments ? kMaxSegments : segments);
}

// 0-255 components packed as the library's colour; out of range components are held to the range.
ImU32 color_of(const float* c) {
    if (!c) return IM_COL32(255, 255, 255, 255);
    unsigned int v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = c[i] >= 255.0f ? 255u : (c[i] > 0.0f ? static_cast<unsigned int>(c[i]) : 0u);
    return v[3] << 24 | v[2] << 16 | v[1] << 8 | v[0];
}

ImVec2 pt(const float* p) {
    return ImVec2(p[0], p[1]);
}

// The start of the character before which a piece of at most `limit` bytes from `s` ends.
const char* piece_end(const char* s, const char* end, ptrdiff_t limit) {
    if (end - s <= limit) return end;
    const char* e = s + limit;
    for (int i = 0; i < 3 && e > s + 1 && (static_cast<unsigned char>(*e) & 0xC0) == 0x80; ++i)
        --e;
    return e;
}

// One line (no line feed in it) in pieces, from the left; pieces right of the clip rectangle are
// not drawn.
void add_line_in_pieces(ImDrawList* d, ImFont* font, float size, ImVec2 pos, ImU32 col, const char* s,
                        const char* end, const ImVec4& clip, const ImVec4* fine_clip) {
    while (s < end) {
        const char* e = piece_end(s, end, kImguiTextPieceBytes);
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s, e).x;
        const float right = pos.x + w;
        if (!(size > 0.0f) || (right >= clip.x && pos.x <= clip.z))
            d->AddText(font, size, pos, col, s, e, 0.0f, fine_clip);
        if (size > 0.0f && pos.x > clip.z) return;
        pos.x = right;
        s = e;
    }
}

// The next character's start: a line too narrow for anything still takes one character.
const char* next_char(const char* s, const char* end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, s, end);
    return s + (n > 0 ? n : 1);
}

} // namespace

void _imgui_add_text(ImDrawList* d, ImFont* font, float size, const ImVec2& at, unsigned int col,
                     const char* begin, const char* end, float wrap_width, const ImVec4* fine_clip) {
    ImVec2 pos = at;
    if (!end) end = begin + strlen(begin);
    if (end - begin <= kImguiTextPieceBytes) {
        d->AddText(font, size, at, col, begin, end, wrap_width, fine_clip);
        return;
    }
    if ((col & IM_COL32_A_MASK) == 0) return;
    if (size == 0.0f) size = d->_Data->FontSize;
    if (!font) font = d->_Data->Font;
    ImVec4 clip = d->_CmdHeader.ClipRect;
    if (fine_clip) {
        clip.x = ImMax(clip.x, fine_clip->x);
        clip.y = ImMax(clip.y, fine_clip->y);
        clip.z = ImMin(clip.z, fine_clip->z);
        clip.w = ImMin(clip.w, fine_clip->w);
    }
    // Lines as the library lays them out: at each line feed, and where a wrap width is given, at the
    // word breaks the library's wrapping finds, with the blanks after a break skipped.
    const float line_height = size; // the font's own size at this scale
    const float scale = size / font->FontSize;
    const bool wrap = wrap_width > 0.0f;
    const char* s = begin;
    while (s < end) {
        const void* feed = memchr(s, '\n', static_cast<size_t>(end - s));
        const char* line_end = feed ? static_cast<const char*>(feed) : end;
        do {
            const char* e = line_end;
            if (wrap) {
                e = font->CalcWordWrapPositionA(scale, s, line_end, wrap_width);
                if (e <= s) e = next_char(s, line_end);
            }
            if (!(line_height > 0.0f) || (pos.y + line_height >= clip.y && pos.y <= clip.w))
                add_line_in_pieces(d, font, size, pos, col, s, e, clip, fine_clip);
            pos.y += line_height;
            s = e;
            if (wrap)
                while (s < line_end && (*s == ' ' || *s == '\t'))
                    ++s;
        } while (s < line_end);
        if (line_height > 0.0f && pos.y > clip.w) return;
        s = line_end < end ? line_end + 1 : end;
    }
}

ImDrawList* _get_draw_list() {
    if (!_imgui_in_frame()) return nullptr;
    if (g_imgui_draw_list_type == 1) return ImGui::GetBackgroundDrawList();
    if (g_imgui_draw_list_type == 2) return ImGui::GetForegroundDrawList();
    return ImGui::GetWindowDrawList();
}

namespace imgui {

void select_draw_list(int type) {
    if (type >= 0 && type <= 2) g_imgui_draw_list_type = type;
}

void add_line_to_drawlist(float x1, float y1, float x2, float y2, const float* color, float thickness) {
    ImDrawList* d = _get_draw_list();
    if (d) d->AddLine(ImVec2(x1, y1), ImVec2(x2, y2), color_of(color), thickness);
}

void add_bezier_curve_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                                  const float* color, float thickness, int segments) {
    ImDrawList* d = _get_draw_list();
    if (!d || !p1 || !p2 || !p3 || !p4) return;
    d->AddBezierCubic(pt(p1), pt(p2), pt(p3), pt(p4), color_of(color), thickness, segments_of(segments));
}

void add_circle_to_drawlist(const float* center, float radius, const float* color, float thickness,
                            int segments, bool filled) {
    ImDrawList* d = _get_draw_list();
    if (!d || !center || !radius_ok(radius)) return;
    if (filled)
        d->AddCircleFilled(pt(center), radius, color_of(color), segments_of(segments));
    else
        d->AddCircle(pt(center), radius, color_of(color), segments_of(segments), thickness);
}

void add_quad_to_drawlist(const float* p1, const float* p2, const float* p3, const float* p4,
                          const float* color, float thickness, bool filled) {
    ImDrawList* d = _get_draw_list();
    if (!d || !p1 || !p2 || !p3 || !p4) return;
    if (filled)
        d->AddQuadFilled(pt(p1), pt(p2), pt(p3), pt(p4), color_of(color));
    else
        d->AddQuad(pt(p1), pt(p2), pt(p3), pt(p4), color_of(color), thickness);
}

void add_rect_to_drawlist(const float* minimum, const float* maximum, const float* color, float rounding,
                          float thickness, bool filled) {
    ImDrawList* d = _get_draw_list();
    // The corners' arcs are sized from the rectangle's extent, which must be a number (even a rounding
    // of 0 becomes NaN against a NaN extent).
    if (!d || !minimum || !maximum || !corners_finite(minimum[0], minimum[1], maximum[0], maximum[1])) return;
    // Below a hundredth of a pixel the library's arc table has no segments for the corners.
    if (!std::isfinite(rounding) || rounding < 0.01f) rounding = 0.0f;
    if (rounding > kMaxRadius) rounding = kMaxRadius;
    if (filled)
        d->AddRectFilled(pt(minimum), pt(maximum), color_of(color), rounding, ImDrawFlags_RoundCornersAll);
    else
        d->AddRect(pt(minimum), pt(maximum), color_of(color), rounding, ImDrawFlags_RoundCornersAll,
                   thickness);
}

void add_rect_filled_multicolor_to_drawlist(const float* minimum, const float* maximum,
                                            const float* upper_left, const float* upper_right,
                                            const float* lower_right, const float* lower_left) {
    ImDrawList* d = _get_draw_list();
    if (!d || !minimum || !maximum || !upper_left || !upper_right || !lower_right || !lower_left) return;
    d->AddRectFilledMultiColor(pt(minimum), pt(maximum), color_of(upper_left), color_of(upper_right),
                               color_of(lower_right), color_of(lower_left));
}

void add_triangle_to_drawlist(const float* p1, const float* p2, const float* p3, const float* color,
                              float thickness, bool filled) {
    ImDrawList* d = _get_draw_list();
    if (!d || !p1 || !p2 || !p3) return;
    if (filled)
        d->AddTriangleFilled(pt(p1), pt(p2), pt(p3), color_of(color));
    else
        d->AddTriangle(pt(p1), pt(p2), pt(p3), color_of(color), thickness);
}

void add_text_to_drawlist(float font_size, const float* position, const char* text, const float* color,
                          float wrap_width) {
    ImDrawList* d = _get_draw_list();
    if (!d || !position || !text || !std::isfinite(font_size)) return;
    _imgui_add_text(d, ImGui::GetFont(), font_size, pt(position), color_of(color), text, nullptr, wrap_width,
                    nullptr);
}

void list_clipping_begin(int count, int* first, int* last) {
    if (!first || !last) return;
    *first = 0;
    *last = count > 0 ? count : 0;
    if (!_imgui_in_frame() || count <= 0 || !cursor_movable()) return;
    const float row = ImGui::GetTextLineHeightWithSpacing();
    ImGui::CalcListClipping(count, row, first, last);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + static_cast<float>(*first) * row);
}

void list_clipping_end(int count, int /*first*/, int last) {
    if (!_imgui_in_frame() || last < 0 || count <= last || !cursor_movable()) return;
    // The rows after the drawn ones still count, so that the scroll range covers the whole list.
    const float row = ImGui::GetTextLineHeightWithSpacing();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + static_cast<float>(count - last) * row);
}

void add_dummy(float width, float height) {
    if (_imgui_in_frame() && std::isfinite(width) && std::isfinite(height))
        ImGui::Dummy(_imgui_extent2(width, height));
}

void get_item_rect(float* out) {
    if (!_imgui_in_frame() || !out) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    out[0] = a.x;
    out[1] = a.y;
    out[2] = b.x;
    out[3] = b.y;
}

float get_font_size() {
    return _imgui_in_frame() ? ImGui::GetFontSize() : 0.0f;
}

float get_text_line_height() {
    return _imgui_in_frame() ? ImGui::GetTextLineHeight() : 0.0f;
}

float get_text_line_height_with_spacing() {
    return _imgui_in_frame() ? ImGui::GetTextLineHeightWithSpacing() : 0.0f;
}

void calc_text_size(const char* text, const char* end, bool hide_after_double_hash, float wrap_width,
                    float* width, float* height) {
    if (!_imgui_in_frame() || !text || (end && end < text)) return;
    const ImVec2 s = ImGui::CalcTextSize(text, end, hide_after_double_hash, wrap_width);
    if (width) *width = s.x;
    if (height) *height = s.y;
}

void set_cur_font_display_offset(float, float) {}

void get_cur_font_display_offset(float*, float*) {}

void begin_disabled(bool disabled) {
    if (!_imgui_in_frame()) return;
    ImGui::BeginDisabled(disabled);
    _imgui_scope_open(IMGUI_SCOPE_DISABLED);
}

void end_disabled() {
    _imgui_scope_close(IMGUI_SCOPE_DISABLED, "end_disabled");
}

void get_item_rect_min(float* x, float* y) {
    if (!_imgui_in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetItemRectMin();
    *x = p.x;
    *y = p.y;
}

void get_item_rect_max(float* x, float* y) {
    if (!_imgui_in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetItemRectMax();
    *x = p.x;
    *y = p.y;
}

void push_clip_rect(float x1, float y1, float x2, float y2) {
    if (!_imgui_in_frame() || !corners_finite(x1, y1, x2, y2)) return;
    ImGui::PushClipRect(ImVec2(x1, y1), ImVec2(x2, y2), false);
    _imgui_scope_open(IMGUI_SCOPE_CLIP_RECT);
}

void pop_clip_rect() {
    _imgui_scope_close(IMGUI_SCOPE_CLIP_RECT, "pop_clip_rect");
}

void drawlist_push_clip_rect(float x1, float y1, float x2, float y2) {
    ImDrawList* d = _get_draw_list();
    if (!d || !corners_finite(x1, y1, x2, y2)) return;
    d->PushClipRect(ImVec2(x1, y1), ImVec2(x2, y2), false);
    _imgui_scope_open(IMGUI_SCOPE_DRAW_LIST_CLIP_RECT, d);
}

// From the draw list it was pushed on, which must be the one selected now.
void drawlist_pop_clip_rect() {
    ImDrawList* d = _get_draw_list();
    if (d) _imgui_scope_close(IMGUI_SCOPE_DRAW_LIST_CLIP_RECT, "drawlist_pop_clip_rect", d);
}

int invisible_button(const char* label, float width, float height, int flags) {
    // The library takes no button without an area.
    if (!_imgui_label_ok(label) || width == 0.0f || height == 0.0f || !std::isfinite(width) ||
        !std::isfinite(height))
        return 0;
    return ImGui::InvisibleButton(label, _imgui_extent2(width, height),
                                  flags & ImGuiButtonFlags_MouseButtonMask_)
               ? 1
               : 0;
}

void get_mouse_pos(float* x, float* y) {
    if (!_imgui_live() || !x || !y) return;
    const ImVec2 p = ImGui::GetMousePos();
    *x = p.x;
    *y = p.y;
}

void get_mouse_pos_on_opening_current_popup(float* x, float* y) {
    if (!_imgui_in_frame() || !x || !y) return;
    const ImVec2 p = ImGui::GetMousePosOnOpeningCurrentPopup();
    *x = p.x;
    *y = p.y;
}

} // namespace imgui
} // namespace ksc
