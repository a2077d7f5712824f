// Eight named looks for the UI, beside the library's own "classic", "dark" and "light". A look writes
// only the style values and colours it lists; everything else keeps what it had.
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_data.h"

#include <imgui.h>

#include <cstring>

namespace ksc {
namespace imgui {

// Writes fixed sizes and colours straight into the UI library's global style, one function for
// each look, with _imgui_style_preset choosing the function by name. Nothing is reset first, so
// looks layer: whatever the new look does not list stays as the previous look or the library left
// it, and the result can depend on the order in which looks were applied. Each look returns
// without writing when _imgui_live() is false, since the style belongs to a UI context. Colours
// are red, green, blue and alpha, and an alpha below 1 blends with what is drawn beneath.
void style_light_green() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    // No other look here writes Alpha, so a fade of the whole UI set elsewhere is undone by this
    // look and left alone by the other seven.
    s.Alpha = 1.0f;
    s.WindowRounding = 2.0f;
    s.ChildRounding = 2.0f;
    s.FramePadding.x = 6.0f;
    s.FramePadding.y = 4.0f;
    s.FrameRounding = 3.0f;
    s.ItemSpacing.x = 10.0f;
    s.ItemSpacing.y = 4.0f;
    s.IndentSpacing = 22.0f;
    s.ScrollbarSize = 16.0f;
    s.ScrollbarRounding = 3.0f;
    s.GrabRounding = 2.0f;
    // The two anti-aliasing switches are written by this look alone; they stay on when another
    // look follows.
    s.AntiAliasedLines = true;
    s.AntiAliasedFill = true;
    s.Colors[ImGuiCol_Text] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    // Alpha 0 means a child region paints no background and the window's 0.86 grey shows through.
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.93f, 0.93f, 0.93f, 0.98f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.71f, 0.71f, 0.71f, 0.08f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.04f);
    // The field colours are translucent, so they depend on WindowBg. Over 0.86, the idle field
    // comes out near 0.71 * 0.55 + 0.86 * 0.45 = 0.78 and the hovered one near 0.90: hovering
    // lightens it.
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.71f, 0.71f, 0.71f, 0.55f);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.94f, 0.94f, 0.94f, 0.55f);
    // This soft green is the accent of the look. Buttons, headers and the navigation highlight
    // reuse the same three numbers with another alpha, so a change of tint has to be made in all
    // of them.
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.71f, 0.78f, 0.69f, 0.98f);
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.85f, 0.85f, 0.85f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.78f, 0.78f, 0.78f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.82f, 0.78f, 0.78f, 0.51f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.2f, 0.25f, 0.3f, 0.61f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.9f, 0.9f, 0.9f, 0.3f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.92f, 0.92f, 0.92f, 0.78f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.184f, 0.407f, 0.193f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.26f, 0.59f, 0.98f, 0.78f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
    // At alpha 0.4 over the window's 0.86 grey this gives about (0.80, 0.83, 0.79), a faint tint;
    // the hovered and active colours are opaque and so look much stronger.
    s.Colors[ImGuiCol_Button] = ImVec4(0.71f, 0.78f, 0.69f, 0.4f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.725f, 0.805f, 0.702f, 1.0f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.793f, 0.9f, 0.836f, 1.0f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.71f, 0.78f, 0.69f, 0.31f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.71f, 0.78f, 0.69f, 0.8f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.71f, 0.78f, 0.69f, 1.0f);
    s.Colors[ImGuiCol_Separator] = ImVec4(0.39f, 0.39f, 0.39f, 1.0f);
    s.Colors[ImGuiCol_SeparatorHovered] = ImVec4(0.14f, 0.44f, 0.8f, 0.78f);
    s.Colors[ImGuiCol_SeparatorActive] = ImVec4(0.14f, 0.44f, 0.8f, 1.0f);
    // Invisible at rest; the grip appears in blue once the mouse is over it.
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(1.0f, 1.0f, 1.0f, 0.0f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.45f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.26f, 0.59f, 0.98f, 0.78f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.39f, 0.39f, 0.39f, 1.0f);
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(1.0f, 0.43f, 0.35f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(1.0f, 0.6f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.26f, 0.59f, 0.98f, 0.35f);
    s.Colors[ImGuiCol_DragDropTarget] = ImVec4(0.26f, 0.59f, 0.98f, 0.95f);
    s.Colors[ImGuiCol_NavHighlight] = ImVec4(0.71f, 0.78f, 0.69f, 0.8f);
    s.Colors[ImGuiCol_NavWindowingHighlight] = ImVec4(0.7f, 0.7f, 0.7f, 0.7f);
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.2f, 0.2f, 0.2f, 0.35f);
}

// A light look in spite of its name: near-black text on 0.95 grey, square corners and a blue
// accent for hovered and active parts. It does not list disabled text, separators, resize grips,
// tabs or the modal dimming, so those keep the colours of the look before it.
void style_graphite() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding.x = 2.5f;
    s.WindowPadding.y = 4.0f;
    s.WindowRounding = 0.0f;
    // Windows lose their outline while popups and frames get one of a pixel, so the opaque Border
    // colour below shows on popups, fields and buttons.
    s.WindowBorderSize = 0.0f;
    s.PopupBorderSize = 1.0f;
    s.FramePadding.x = 5.0f;
    s.FramePadding.y = 4.0f;
    s.FrameRounding = 0.0f;
    // Of the other looks, cherry, dark2 and corporate_grey write this value. After graphite, the
    // remaining four keep the one-pixel frame border.
    s.FrameBorderSize = 1.0f;
    s.ItemSpacing.x = 5.0f;
    s.ItemSpacing.y = 4.0f;
    s.ItemInnerSpacing.x = 5.0f;
    s.ItemInnerSpacing.y = 4.0f;
    s.IndentSpacing = 20.0f;
    s.ScrollbarSize = 20.0f;
    s.ScrollbarRounding = 0.0f;
    s.GrabMinSize = 5.0f;
    s.GrabRounding = 0.0f;
    // Not written by any other look, so the zero padding at the display's edge remains after a
    // switch.
    s.DisplaySafeAreaPadding.x = 0.0f;
    s.DisplaySafeAreaPadding.y = 0.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.95f, 0.95f, 0.95f, 1.0f);
    // The same opaque grey as WindowBg, so a child region does not stand out by its background.
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.95f, 0.95f, 0.95f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    s.Colors[ImGuiCol_FrameBg] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    // One blue serves both states: alpha 0.2 for hovered, 1 for active. Over the white field the
    // hovered state comes out near (0.80, 0.89, 0.97). Buttons and headers follow the same pair.
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.0f, 0.47f, 0.84f, 0.2f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.0f, 0.47f, 0.84f, 1.0f);
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.69f, 0.69f, 0.69f, 1.0f);
    // Black at alpha 0.2 over the 0.86 track gives 0.86 * 0.8 = 0.69, the same grey as the idle
    // grab, so hovering makes no visible change. Dragging, at alpha 0.5, darkens it to 0.43.
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.0f, 0.0f, 0.0f, 0.2f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.0f, 0.0f, 0.0f, 0.5f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.1f, 0.1f, 0.1f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.69f, 0.69f, 0.69f, 1.0f);
    // Half-transparent black takes its tint from the field below. While the slider is dragged that
    // field is the active blue, so the grab shows as a darker blue.
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.0f, 0.0f, 0.0f, 0.5f);
    s.Colors[ImGuiCol_Button] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.0f, 0.47f, 0.84f, 0.2f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.0f, 0.47f, 0.84f, 1.0f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.0f, 0.47f, 0.84f, 0.2f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.0f, 0.47f, 0.84f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.0f, 0.0f, 0.0f, 0.5f);
    // Hovering fades the plot rather than marking it: over the white field, alpha 0.5 gives a 0.5
    // grey and alpha 0.2 a 0.8 grey.
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(0.0f, 0.0f, 0.0f, 0.2f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.0f, 0.0f, 0.0f, 0.5f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(0.0f, 0.0f, 0.0f, 0.2f);
}

// A mid-grey look that keeps most parts the same colour in every state; buttons and resize grips
// are what respond to the mouse. It writes no padding, spacing or border size, so the layout stays
// largely that of the look before it.
void style_maya() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 0.0f;
    // Centres window titles both ways. Apart from cherry, which writes the horizontal part, no
    // other look sets this, so titles stay centred after a switch away from maya.
    s.WindowTitleAlign.x = 0.5f;
    s.WindowTitleAlign.y = 0.5f;
    s.FrameRounding = 3.0f;
    s.ScrollbarRounding = 3.0f;
    s.GrabRounding = 0.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(0.73f, 0.73f, 0.73f, 1.0f);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
    // Windows let 5 percent of what lies behind show through; popups use the same grey but opaque,
    // so text beneath them cannot disturb their content.
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.26f, 0.26f, 0.26f, 0.95f);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.28f, 0.28f, 0.28f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.26f, 0.26f, 0.26f, 1.0f);
    // Equal to the window's grey, so borders merge into the background instead of outlining it.
    s.Colors[ImGuiCol_Border] = ImVec4(0.26f, 0.26f, 0.26f, 1.0f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.26f, 0.26f, 0.26f, 1.0f);
    // Idle, hovered and active fields are deliberately equal in value here; changing one of the
    // three makes fields start to react to the mouse.
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.16f, 0.16f, 0.16f, 1.0f);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.16f, 0.16f, 0.16f, 1.0f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.16f, 0.16f, 0.16f, 1.0f);
    // The three title colours are equal too, so the title bar does not tell which window has the
    // focus.
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.26f, 0.26f, 0.26f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.21f, 0.21f, 0.21f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.78f, 0.78f, 0.78f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.74f, 0.74f, 0.74f, 1.0f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.74f, 0.74f, 0.74f, 1.0f);
    s.Colors[ImGuiCol_Button] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    // Buttons do change: from 0.36 at rest to 0.43 when hovered, then down to 0.11 when pressed,
    // darker than the window around them.
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.43f, 0.43f, 0.43f, 1.0f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.11f, 0.11f, 0.11f, 1.0f);
    // Headers share the idle button's grey in all three states, so a selected row and a hovered
    // one look alike.
    s.Colors[ImGuiCol_Header] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.39f, 0.39f, 0.39f, 1.0f);
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(1.0f, 0.43f, 0.35f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(1.0f, 0.6f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.32f, 0.52f, 0.65f, 1.0f);
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.2f, 0.2f, 0.2f, 0.5f);
}

// A near-black look with a violet cast and wide spacing. A few colours are repeated across the
// parts: the window's darkest tone also marks active grabs and headers, and a 0.56 grey marks
// hovered ones. Retinting it means changing each repeat.
void style_midnight() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    // The widest window padding of the looks that set it, as is the item spacing below; a window
    // sized for cherry or graphite holds less content under this look.
    s.WindowPadding.x = 15.0f;
    s.WindowPadding.y = 15.0f;
    s.WindowRounding = 5.0f;
    s.FramePadding.x = 5.0f;
    s.FramePadding.y = 5.0f;
    s.FrameRounding = 4.0f;
    s.ItemSpacing.x = 12.0f;
    s.ItemSpacing.y = 8.0f;
    s.ItemInnerSpacing.x = 8.0f;
    s.ItemInnerSpacing.y = 6.0f;
    s.IndentSpacing = 25.0f;
    s.ScrollbarSize = 15.0f;
    // More than half of the 15 pixel bar, so the grab's ends are drawn fully round; the library
    // limits a rounding to what the rectangle can hold.
    s.ScrollbarRounding = 9.0f;
    s.GrabMinSize = 5.0f;
    s.GrabRounding = 3.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(0.8f, 0.8f, 0.83f, 1.0f);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.8f, 0.8f, 0.83f, 0.88f);
    // Alpha 0 turns the shadow off, whatever the other three numbers are.
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.92f, 0.91f, 0.88f, 0.0f);
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.07f, 0.07f, 0.09f, 1.0f);
    // Almost white, unlike the two dark title colours above, so a collapsed window shows as a
    // light bar.
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(1.0f, 0.98f, 0.95f, 0.75f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    // Alpha 0.31 over the dark track gives about (0.32, 0.31, 0.34). The check mark and the slider
    // grab use the same colour over a field of the same tone and come out equal to it.
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.8f, 0.8f, 0.83f, 0.31f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    // Hovering brightens the grab to 0.56, but dragging drops it to the window's tone, darker than
    // the track it runs in.
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.8f, 0.8f, 0.83f, 0.31f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.8f, 0.8f, 0.83f, 0.31f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    s.Colors[ImGuiCol_Button] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.24f, 0.23f, 0.29f, 1.0f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.1f, 0.09f, 0.12f, 1.0f);
    // Headers do not brighten step by step as buttons do. A button goes 0.10, 0.24, 0.56 in red
    // from idle to active; a header goes 0.10, 0.56, 0.06.
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.56f, 0.56f, 0.58f, 1.0f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.06f, 0.05f, 0.07f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.4f, 0.39f, 0.38f, 0.63f);
    // The one vivid colour of this look, a bright green, used for hovered plots and, at alpha
    // 0.43, for selected text.
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(0.25f, 1.0f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.4f, 0.39f, 0.38f, 0.63f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(0.25f, 1.0f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.25f, 1.0f, 0.0f, 0.43f);
    // Lightens what lies behind a modal window instead of darkening it: the window's 0.06 red
    // becomes about 1.0 * 0.73 + 0.06 * 0.27 = 0.75.
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(1.0f, 0.98f, 0.95f, 0.73f);
}

// A compact dark look in blue-grey with a muted red accent (0.455, 0.198, 0.301), which is
// repeated at several alphas for hovered and active parts. Sizes are tight, with rows one pixel
// apart.
void style_cherry() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding.x = 6.0f;
    s.WindowPadding.y = 4.0f;
    s.WindowRounding = 0.0f;
    s.WindowBorderSize = 1.0f;
    // Writes the horizontal part alone; the vertical alignment stays as it was.
    s.WindowTitleAlign.x = 0.5f;
    s.FramePadding.x = 5.0f;
    s.FramePadding.y = 2.0f;
    s.FrameRounding = 3.0f;
    s.FrameBorderSize = 0.0f;
    s.ItemSpacing.x = 7.0f;
    s.ItemSpacing.y = 1.0f;
    s.ItemInnerSpacing.x = 1.0f;
    s.ItemInnerSpacing.y = 1.0f;
    // With no extra touch padding, an item reacts just within its own box. No other look writes
    // this, so the zero stays after a switch.
    s.TouchExtraPadding.x = 0.0f;
    s.TouchExtraPadding.y = 0.0f;
    // Three tree levels move the text 18 pixels to the right, against 75 under midnight with its
    // 25 per level.
    s.IndentSpacing = 6.0f;
    s.ScrollbarSize = 12.0f;
    // Larger than the bar's 12 pixels, which the library cuts down to fully round ends.
    s.ScrollbarRounding = 16.0f;
    s.GrabMinSize = 20.0f;
    s.GrabRounding = 2.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(0.86f, 0.93f, 0.89f, 0.78f);
    // The colour of normal text with alpha 0.28 instead of 0.78; a change to the text colour has
    // to be made in both lines.
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.86f, 0.93f, 0.89f, 0.28f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.13f, 0.14f, 0.17f, 1.0f);
    // Blended over the window this gives about (0.17, 0.19, 0.23), a little lighter than the
    // window, so child regions stand out softly.
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.2f, 0.22f, 0.27f, 0.58f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.2f, 0.22f, 0.27f, 0.9f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.539f, 0.479f, 0.255f, 0.162f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.2f, 0.22f, 0.27f, 1.0f);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.455f, 0.198f, 0.301f, 0.78f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.232f, 0.201f, 0.271f, 1.0f);
    // A stronger red than the accent, kept for the focused window's title and for active headers.
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.502f, 0.075f, 0.256f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.2f, 0.22f, 0.27f, 0.75f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.2f, 0.22f, 0.27f, 0.47f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.2f, 0.22f, 0.27f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.09f, 0.15f, 0.16f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.455f, 0.198f, 0.301f, 0.78f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.71f, 0.22f, 0.27f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.47f, 0.77f, 0.83f, 0.14f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.71f, 0.22f, 0.27f, 1.0f);
    // A pale cyan at alpha 0.14 leaves a button near (0.18, 0.23, 0.26) over the window, so
    // hovering changes both its strength and its hue, from cyan to red.
    s.Colors[ImGuiCol_Button] = ImVec4(0.47f, 0.77f, 0.83f, 0.14f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.455f, 0.198f, 0.301f, 0.86f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.455f, 0.198f, 0.301f, 0.76f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.455f, 0.198f, 0.301f, 0.86f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.502f, 0.075f, 0.256f, 1.0f);
    // At alpha 0.04 the grip can hardly be seen until it is hovered.
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(0.47f, 0.77f, 0.83f, 0.04f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.455f, 0.198f, 0.301f, 0.78f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.86f, 0.93f, 0.89f, 0.63f);
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.86f, 0.93f, 0.89f, 0.63f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(0.455f, 0.198f, 0.301f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.455f, 0.198f, 0.301f, 0.43f);
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.2f, 0.22f, 0.27f, 0.73f);
}

// A neutral dark look with one-pixel borders and corners rounded by one pixel. It also covers
// separators, tabs and keyboard navigation, which most of the other looks leave alone, and it
// leaves window padding and indentation as they were.
void style_dark2() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowRounding = 1.0f;
    s.WindowBorderSize = 1.0f;
    s.ChildRounding = 1.0f;
    s.FramePadding.x = 4.0f;
    s.FramePadding.y = 2.0f;
    s.FrameRounding = 1.0f;
    s.FrameBorderSize = 1.0f;
    s.ItemSpacing.x = 8.0f;
    s.ItemSpacing.y = 2.0f;
    s.ScrollbarRounding = 1.0f;
    s.GrabRounding = 1.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(1.0f, 1.0f, 1.0f, 0.95f);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.13f, 0.12f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(1.0f, 1.0f, 1.0f, 0.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.05f, 0.05f, 0.05f, 0.94f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.53f, 0.53f, 0.53f, 0.46f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    // Fields are darker than the window when idle and slightly lighter when used. In red, over the
    // window's 0.13, idle gives about 0.02, hovered 0.17 and active 0.15.
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.85f);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.22f, 0.22f, 0.22f, 0.4f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.16f, 0.16f, 0.16f, 0.53f);
    // The same black with and without focus, so the title bar does not show which window is
    // focused.
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.0f, 0.0f, 0.0f, 0.51f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.12f, 0.12f, 0.12f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.02f, 0.02f, 0.02f, 0.53f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.31f, 0.31f, 0.31f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.41f, 0.41f, 0.41f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.48f, 0.48f, 0.48f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.79f, 0.79f, 0.79f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.48f, 0.47f, 0.47f, 0.91f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.56f, 0.55f, 0.55f, 0.62f);
    // Over the window, a button's red goes from about 0.36 at rest to 0.47 when hovered and 0.21
    // when pressed: lighter first, then darker than at rest.
    s.Colors[ImGuiCol_Button] = ImVec4(0.5f, 0.5f, 0.5f, 0.63f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.67f, 0.67f, 0.68f, 0.63f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.26f, 0.26f, 0.26f, 0.63f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.54f, 0.54f, 0.54f, 0.58f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.64f, 0.65f, 0.65f, 0.8f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.25f, 0.25f, 0.25f, 0.8f);
    s.Colors[ImGuiCol_Separator] = ImVec4(0.58f, 0.58f, 0.58f, 0.5f);
    s.Colors[ImGuiCol_SeparatorHovered] = ImVec4(0.81f, 0.81f, 0.81f, 0.64f);
    s.Colors[ImGuiCol_SeparatorActive] = ImVec4(0.81f, 0.81f, 0.81f, 0.64f);
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(0.87f, 0.87f, 0.87f, 0.53f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.87f, 0.87f, 0.87f, 0.74f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.87f, 0.87f, 0.87f, 0.74f);
    // Tab colours are written by this look and corporate_grey alone. After either of them, the
    // other six looks keep these tabs.
    s.Colors[ImGuiCol_Tab] = ImVec4(0.01f, 0.01f, 0.01f, 0.86f);
    s.Colors[ImGuiCol_TabHovered] = ImVec4(0.29f, 0.29f, 0.29f, 1.0f);
    s.Colors[ImGuiCol_TabActive] = ImVec4(0.31f, 0.31f, 0.31f, 1.0f);
    s.Colors[ImGuiCol_TabUnfocused] = ImVec4(0.02f, 0.02f, 0.02f, 1.0f);
    s.Colors[ImGuiCol_TabUnfocusedActive] = ImVec4(0.19f, 0.19f, 0.19f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.61f, 0.61f, 0.61f, 1.0f);
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(0.68f, 0.68f, 0.68f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.77f, 0.33f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(0.87f, 0.55f, 0.08f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.47f, 0.6f, 0.76f, 0.47f);
    s.Colors[ImGuiCol_DragDropTarget] = ImVec4(0.58f, 0.58f, 0.58f, 0.9f);
    s.Colors[ImGuiCol_NavHighlight] = ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    s.Colors[ImGuiCol_NavWindowingHighlight] = ImVec4(1.0f, 1.0f, 1.0f, 0.7f);
    s.Colors[ImGuiCol_NavWindowingDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.2f);
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.35f);
}

// A grey look with soft three-pixel corners, blue resize grips and navigation highlight, and amber
// plots. Like dark2 it lists the tab, separator and navigation colours, so less is carried over
// from the look before it.
void style_corporate_grey() {
    if (!_imgui_live()) return;
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding.x = 4.0f;
    s.WindowPadding.y = 4.0f;
    s.WindowRounding = 3.0f;
    s.WindowBorderSize = 1.0f;
    s.ChildRounding = 3.0f;
    // No other look writes ChildBorderSize or PopupRounding, so child outlines and rounded popups
    // remain after a switch.
    s.ChildBorderSize = 1.0f;
    s.PopupRounding = 3.0f;
    s.PopupBorderSize = 1.0f;
    s.FramePadding.x = 6.0f;
    s.FramePadding.y = 4.0f;
    s.FrameRounding = 3.0f;
    s.FrameBorderSize = 0.0f;
    s.ItemSpacing.x = 6.0f;
    s.ItemSpacing.y = 2.0f;
    s.ScrollbarSize = 18.0f;
    s.ScrollbarRounding = 2.0f;
    s.GrabRounding = 3.0f;
    s.Colors[ImGuiCol_Text] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
    s.Colors[ImGuiCol_TextDisabled] = ImVec4(0.4f, 0.4f, 0.4f, 1.0f);
    // Window, child and popup share one opaque grey; the one-pixel borders set above are what
    // separates them.
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.25f, 0.25f, 0.25f, 1.0f);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0.25f, 0.25f, 0.25f, 1.0f);
    s.Colors[ImGuiCol_PopupBg] = ImVec4(0.25f, 0.25f, 0.25f, 1.0f);
    s.Colors[ImGuiCol_Border] = ImVec4(0.12f, 0.12f, 0.12f, 0.71f);
    s.Colors[ImGuiCol_BorderShadow] = ImVec4(1.0f, 1.0f, 1.0f, 0.06f);
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0.42f, 0.42f, 0.42f, 0.54f);
    // The same grey as the idle field with a lower alpha, so hovering darkens the field a little:
    // over 0.25 the idle field is about 0.34, the hovered one 0.32 and the active one 0.46.
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.42f, 0.42f, 0.42f, 0.4f);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0.56f, 0.56f, 0.56f, 0.67f);
    s.Colors[ImGuiCol_TitleBg] = ImVec4(0.19f, 0.19f, 0.19f, 1.0f);
    s.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.22f, 0.22f, 0.22f, 1.0f);
    s.Colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.17f, 0.17f, 0.17f, 0.9f);
    s.Colors[ImGuiCol_MenuBarBg] = ImVec4(0.335f, 0.335f, 0.335f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0.24f, 0.24f, 0.24f, 0.53f);
    s.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.41f, 0.41f, 0.41f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.52f, 0.52f, 0.52f, 1.0f);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.76f, 0.76f, 0.76f, 1.0f);
    s.Colors[ImGuiCol_CheckMark] = ImVec4(0.65f, 0.65f, 0.65f, 1.0f);
    s.Colors[ImGuiCol_SliderGrab] = ImVec4(0.52f, 0.52f, 0.52f, 1.0f);
    s.Colors[ImGuiCol_SliderGrabActive] = ImVec4(0.64f, 0.64f, 0.64f, 1.0f);
    // Over the window's 0.25 an idle button comes out near 0.35 and a hovered one near 0.41, while
    // the pressed colour is opaque at 0.76, a clear jump.
    s.Colors[ImGuiCol_Button] = ImVec4(0.54f, 0.54f, 0.54f, 0.35f);
    s.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.52f, 0.52f, 0.52f, 0.59f);
    s.Colors[ImGuiCol_ButtonActive] = ImVec4(0.76f, 0.76f, 0.76f, 1.0f);
    s.Colors[ImGuiCol_Header] = ImVec4(0.38f, 0.38f, 0.38f, 1.0f);
    s.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.47f, 0.47f, 0.47f, 1.0f);
    s.Colors[ImGuiCol_HeaderActive] = ImVec4(0.76f, 0.76f, 0.76f, 0.77f);
    s.Colors[ImGuiCol_Separator] = ImVec4(0.0f, 0.0f, 0.0f, 0.137f);
    s.Colors[ImGuiCol_SeparatorHovered] = ImVec4(0.7f, 0.671f, 0.6f, 0.29f);
    s.Colors[ImGuiCol_SeparatorActive] = ImVec4(0.702f, 0.671f, 0.6f, 0.674f);
    s.Colors[ImGuiCol_ResizeGrip] = ImVec4(0.26f, 0.59f, 0.98f, 0.25f);
    s.Colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.67f);
    s.Colors[ImGuiCol_ResizeGripActive] = ImVec4(0.26f, 0.59f, 0.98f, 0.95f);
    s.Colors[ImGuiCol_Tab] = ImVec4(0.41f, 0.41f, 0.41f, 1.0f);
    s.Colors[ImGuiCol_TabHovered] = ImVec4(0.52f, 0.52f, 0.52f, 1.0f);
    s.Colors[ImGuiCol_TabActive] = ImVec4(0.66f, 0.66f, 0.66f, 1.0f);
    // In a window without focus the selected tab has the same grey as the rest; with focus it
    // stands out at 0.66 against 0.41.
    s.Colors[ImGuiCol_TabUnfocused] = ImVec4(0.41f, 0.41f, 0.41f, 1.0f);
    s.Colors[ImGuiCol_TabUnfocusedActive] = ImVec4(0.41f, 0.41f, 0.41f, 1.0f);
    s.Colors[ImGuiCol_PlotLines] = ImVec4(0.61f, 0.61f, 0.61f, 1.0f);
    s.Colors[ImGuiCol_PlotLinesHovered] = ImVec4(1.0f, 0.43f, 0.35f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_PlotHistogramHovered] = ImVec4(1.0f, 0.6f, 0.0f, 1.0f);
    s.Colors[ImGuiCol_TextSelectedBg] = ImVec4(0.73f, 0.73f, 0.73f, 0.35f);
    s.Colors[ImGuiCol_DragDropTarget] = ImVec4(1.0f, 1.0f, 0.0f, 0.9f);
    s.Colors[ImGuiCol_NavHighlight] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
    s.Colors[ImGuiCol_NavWindowingHighlight] = ImVec4(1.0f, 1.0f, 1.0f, 0.7f);
    s.Colors[ImGuiCol_NavWindowingDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.2f);
    s.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.35f);
}

// Builds its colours from a single hue instead of listing them one by one. It writes colours and
// no sizes, so the layout of the previous look stays. Popup background, separators, tabs, drag
// target and navigation colours are not written either and carry over.
void style_fromhue() {
    if (!_imgui_live()) return;
    // The library takes hue as a fraction of a full turn: 140 / 255 is 0.549, about 198 degrees, a
    // blue leaning to cyan. Changing this one number recolours the look.
    const float hue = 140.0f / 255.0f;
    // The four tones differ in saturation and brightness. As red, green and blue, text is about
    // (0.85, 0.90, 0.92), main (0.19, 0.50, 0.63), back (0.12, 0.15, 0.16) and area (0.20, 0.34,
    // 0.39).
    const ImVec4 text = ImColor::HSV(hue, 20.0f / 255.0f, 235.0f / 255.0f);
    const ImVec4 main = ImColor::HSV(hue, 180.0f / 255.0f, 161.0f / 255.0f);
    const ImVec4 back = ImColor::HSV(hue, 59.0f / 255.0f, 40.0f / 255.0f);
    const ImVec4 area = ImColor::HSV(hue, 124.0f / 255.0f, 100.0f / 255.0f);
    // Keeps a tone's red, green and blue and replaces its alpha, so the states of one part can
    // differ in strength while the hue stays the same.
    auto with = [](const ImVec4& c, float a) { return ImVec4(c.x, c.y, c.z, a); };
    // Points into the live style, so each assignment takes effect at once. The entries are
    // addressed by enum value and their order here does not matter.
    ImVec4* k = ImGui::GetStyle().Colors;
    k[ImGuiCol_Text] = with(text, 1.0f);
    k[ImGuiCol_TextDisabled] = with(text, 0.58f);
    k[ImGuiCol_WindowBg] = with(back, 1.0f);
    k[ImGuiCol_ChildBg] = with(area, 0.0f);
    k[ImGuiCol_Border] = with(text, 0.30f);
    k[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
    k[ImGuiCol_FrameBg] = with(area, 1.0f);
    k[ImGuiCol_FrameBgHovered] = with(main, 0.68f);
    k[ImGuiCol_FrameBgActive] = with(main, 1.0f);
    // One tone in three strengths: collapsed is weakest at 0.35, unfocused 0.45 and focused
    // strongest at 0.78.
    k[ImGuiCol_TitleBg] = with(main, 0.45f);
    k[ImGuiCol_TitleBgCollapsed] = with(main, 0.35f);
    k[ImGuiCol_TitleBgActive] = with(main, 0.78f);
    k[ImGuiCol_MenuBarBg] = with(area, 0.57f);
    k[ImGuiCol_ScrollbarBg] = with(area, 1.0f);
    k[ImGuiCol_ScrollbarGrab] = with(main, 0.31f);
    k[ImGuiCol_ScrollbarGrabHovered] = with(main, 0.78f);
    k[ImGuiCol_ScrollbarGrabActive] = with(main, 1.0f);
    k[ImGuiCol_CheckMark] = with(main, 0.80f);
    k[ImGuiCol_SliderGrab] = with(main, 0.24f);
    k[ImGuiCol_SliderGrabActive] = with(main, 1.0f);
    k[ImGuiCol_Button] = with(main, 0.44f);
    k[ImGuiCol_ButtonHovered] = with(main, 0.86f);
    k[ImGuiCol_ButtonActive] = with(main, 1.0f);
    k[ImGuiCol_Header] = with(main, 0.76f);
    k[ImGuiCol_HeaderHovered] = with(main, 0.86f);
    k[ImGuiCol_HeaderActive] = with(main, 1.0f);
    k[ImGuiCol_ResizeGrip] = with(main, 0.20f);
    k[ImGuiCol_ResizeGripHovered] = with(main, 0.78f);
    k[ImGuiCol_ResizeGripActive] = with(main, 1.0f);
    k[ImGuiCol_PlotLines] = with(text, 0.63f);
    k[ImGuiCol_PlotLinesHovered] = with(main, 1.0f);
    k[ImGuiCol_PlotHistogram] = with(text, 0.63f);
    k[ImGuiCol_PlotHistogramHovered] = with(main, 1.0f);
    k[ImGuiCol_TextSelectedBg] = with(main, 0.43f);
    // A neutral grey, like the cleared border shadow not derived from the hue, so it stays the
    // same when the hue is changed.
    k[ImGuiCol_ModalWindowDimBg] = ImVec4(0.20f, 0.20f, 0.20f, 0.35f);
}

} // namespace imgui

// Applies the look of that name and returns true, or returns false and leaves the style untouched
// when the name is null or not in the table. The comparison is exact, case included: "Maya" is not
// found. "classic", "dark" and "light" are not in the table, so they give false as well.
bool _imgui_style_preset(const char* name) {
    struct Preset {
        const char* key;
        void (*apply)();
    };
    // A new look needs a function without parameters and a row here; without the row its name is
    // not found. The names are all different, so the order of the rows does not affect the result.
    static const Preset presets[] = {
        {"light_green", imgui::style_light_green},
        {"graphite", imgui::style_graphite},
        {"maya", imgui::style_maya},
        {"midnight", imgui::style_midnight},
        {"fromhue", imgui::style_fromhue},
        {"cherry", imgui::style_cherry},
        {"dark2", imgui::style_dark2},
        {"corporate_grey", imgui::style_corporate_grey},
    };
    // Must come before the loop, because strcmp may not be given a null pointer.
    if (!name) return false;
    for (const Preset& p : presets)
        if (!strcmp(name, p.key)) {
            // The look reports nothing back. True therefore means that the name was known, even
            // when the look returned early because _imgui_live() was false.
            p.apply();
            return true;
        }
    return false;
}

} // namespace ksc
