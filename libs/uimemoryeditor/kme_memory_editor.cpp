// Drawing and editing of the hex view; only the visible rows are laid out.
#include "kme_memory_editor.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace kme {

namespace {

// Lays out a byte block as rows of address, hex cells and characters, and edits it in place, one
// byte per two typed hex digits. DrawContents takes the keyboard first, so a byte typed this frame
// is drawn with its new value, then draws the rows in view and picks up mouse clicks cell by cell.
// The selection, the half-typed digit and the scroll request live in the object between frames. A
// change of selection by arrow or mouse drops the half-typed digit, so it cannot end up in another
// byte.
int hex_value(unsigned int c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

} // namespace

// End is called whatever Begin returned, as Dear ImGui requires; only the contents are skipped for
// a collapsed window.
bool MemoryEditor::DrawWindow(const char* title, void* data, size_t size, size_t base_address) {
    const bool open = ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoScrollbar);
    if (open) DrawContents(data, size, base_address);
    ImGui::End();
    return open;
}

void MemoryEditor::DrawContents(void* data, size_t size, size_t base_address) {
    unsigned char* bytes = static_cast<unsigned char*>(data);
    if (!bytes) size = 0;
    // At least one column, since the row count and the arrow keys divide or step by it.
    const int cols = std::max(1, std::min(columns, 64));
    // Rounds up so that a partial last row counts: 33 bytes in 16 columns give (33 + 15) / 16 = 3
    // rows.
    const size_t rows = (size + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols);
    // A selection left past the end by a smaller block is dropped before anything indexes with it.
    if (selected != static_cast<size_t>(-1) && selected >= size) selected = static_cast<size_t>(-1);

    const float glyph = ImGui::CalcTextSize("F").x;
    const float line_height = ImGui::GetTextLineHeight();
    const float row_height = ImGui::GetTextLineHeightWithSpacing();
    // Widens the address two digits at a time until the end address fits: 0x12345 shifted by 16
    // bits leaves 1, so 4 becomes 6, and shifted by 24 bits leaves 0.
    int address_digits = 4;
    for (size_t top = base_address + size; top >> (address_digits * 4) && address_digits < 16;)
        address_digits += 2;
    const float hex_x = glyph * static_cast<float>(address_digits + 2);
    const float cell = glyph * 3.0f;
    const float ascii_x = hex_x + cell * static_cast<float>(cols) + glyph * 2.0f;

    // The negative height leaves one line free below the region for the status text.
    ImGui::BeginChild("##hex", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()), false,
                      ImGuiWindowFlags_NoMove);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const bool focused = ImGui::IsWindowFocused();

    // Keyboard: arrows move the selection, two hex digits write the byte.
    if (focused && selected < size) {
        ImGuiIO& io = ImGui::GetIO();
        auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
        size_t next = selected;
        if (pressed(ImGuiKey_LeftArrow) && next > 0) --next;
        if (pressed(ImGuiKey_RightArrow) && next + 1 < size) ++next;
        if (pressed(ImGuiKey_UpArrow) && next >= static_cast<size_t>(cols)) next -= static_cast<size_t>(cols);
        // Moves down only if the byte below exists: with 20 bytes in 16 columns, 3 goes to 19 but
        // 5 stays.
        if (pressed(ImGuiKey_DownArrow) && next + static_cast<size_t>(cols) < size)
            next += static_cast<size_t>(cols);
        if (next != selected) {
            selected = next;
            _pending_nibble = -1;
            _scroll_to_selected = true;
        }
        if (!read_only) {
            for (ImWchar c : io.InputQueueCharacters) {
                const int v = hex_value(c);
                if (v < 0 || selected >= size) continue;
                if (_pending_nibble < 0) {
                    _pending_nibble = v;
                } else {
                    // The first digit is the high half: 4 then F gives 4 << 4 | 15 = 0x4F. The
                    // block changes only here, on the second digit.
                    bytes[selected] = static_cast<unsigned char>(_pending_nibble << 4 | v);
                    _pending_nibble = -1;
                    if (selected + 1 < size) ++selected;
                }
            }
        }
        // Empties the queue even when read-only, so widgets drawn later in the frame do not
        // receive the same characters.
        io.InputQueueCharacters.resize(0);
    }

    ImGuiListClipper clipper;
    // The clipper counts rows in an int, hence the cap.
    clipper.Begin(static_cast<int>(std::min<size_t>(rows, 0x7FFFFFFF)), row_height);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImU32 highlight = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const size_t first = static_cast<size_t>(row) * static_cast<size_t>(cols);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            char buf[32];
            snprintf(buf, sizeof buf, "%0*zX:", address_digits, base_address + first);
            draw->AddText(at, text, buf);
            for (int c = 0; c < cols && first + static_cast<size_t>(c) < size; ++c) {
                const size_t i = first + static_cast<size_t>(c);
                const ImVec2 p(at.x + hex_x + cell * static_cast<float>(c), at.y);
                // Spans the two digits without the gap after them; it is both the highlight and
                // the area that takes clicks.
                const ImVec2 q(p.x + glyph * 2.0f, p.y + line_height);
                if (i == selected) draw->AddRectFilled(p, q, highlight);
                if (i == selected && _pending_nibble >= 0)
                    snprintf(buf, sizeof buf, "%X_", _pending_nibble);
                else
                    snprintf(buf, sizeof buf, "%02X", bytes[i]);
                draw->AddText(p, bytes[i] == 0 && grey_out_zeroes && i != selected ? dim : text, buf);
                if (show_ascii) {
                    const unsigned char b = bytes[i];
                    buf[0] = b >= 32 && b < 127 ? static_cast<char>(b) : '.';
                    buf[1] = '\0';
                    draw->AddText(ImVec2(at.x + ascii_x + glyph * static_cast<float>(c), at.y), text, buf);
                }
                if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(0) &&
                    ImGui::IsMouseHoveringRect(p, q)) {
                    selected = i;
                    _pending_nibble = -1;
                }
            }
            // Draw list calls do not move the cursor, so this reserves the row; its height plus
            // the item spacing must equal the row_height given to the clipper.
            ImGui::Dummy(ImVec2(ascii_x + glyph * static_cast<float>(cols + 1), line_height));
        }
    }
    clipper.End();
    if (_scroll_to_selected && selected < size) {
        const float y = static_cast<float>(selected / static_cast<size_t>(cols)) * row_height;
        // Scrolls just far enough: a row above the view goes to its top, one below to its bottom.
        // With rows of 17 in a window of 170, row 20 starts at 340 and needs 340 + 17 - 170 = 187.
        if (y < ImGui::GetScrollY()) ImGui::SetScrollY(y);
        if (y + row_height > ImGui::GetScrollY() + ImGui::GetWindowHeight())
            ImGui::SetScrollY(y + row_height - ImGui::GetWindowHeight());
        _scroll_to_selected = false;
    }
    ImGui::EndChild();
    char status[64];
    if (selected < size)
        snprintf(status, sizeof status, "Range %zX..%zX  Byte %zX", base_address, base_address + size,
                 base_address + selected);
    else
        snprintf(status, sizeof status, "Range %zX..%zX", base_address, base_address + size);
    ImGui::TextUnformatted(status);
}

} // namespace kme
