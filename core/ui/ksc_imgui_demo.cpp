// The built-in demonstration: two windows of texts, buttons, sliders, lists, plots and a tree.
#include "ui/ksc_imgui_data.h"

#include <imgui.h>

#include <cmath>

namespace ksc {
namespace imgui {

// Draws both demo windows straight through the UI library, so it belongs once in each open frame,
// on the thread that renders the UI. Both titles are tested before anything is drawn, so a refusal
// of either leaves out both windows and also the style changes and the animation step.
void frame_demo(float dt) {
    if (!_imgui_window_title_ok("Kestrun Window 1") || !_imgui_window_title_ok("Kestrun Window 2")) return;
    // The library writes edits through pointers and keeps no copy for the caller, so these values
    // are static to survive from one frame to the next.
    static bool checked = false;
    static float slider = 0.0f;
    static float slider4[4] = {};
    static float t = 0.0f;
    static int combo = 1;
    static int list = 1;
    static char text_buf[128] = "Hello Kestrun! Edit me...";
    static const char* selected_leaf = "";

    // These colours are written into the context's shared style, not pushed, so they stay in force
    // for other windows after this call returns.
    ImGuiStyle& style = ImGui::GetStyle();
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.1f, 0.1f, 0.1f, 0.65f);
    style.Colors[ImGuiCol_TitleBg] = ImVec4(0.2f, 0.2f, 0.3f, 0.8f);
    style.Colors[ImGuiCol_PlotLines] = ImVec4(0.0f, 1.0f, 0.0f, 1.0f);

    // Set to true again on every call, so the close button's result lasts only until the function
    // returns and the window is back in the next frame.
    bool open1 = true;
    ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(300, 300), ImGuiCond_FirstUseEver);
    // The result of Begin can be ignored because End is due either way; a collapsed window merely
    // skips its widgets.
    ImGui::Begin("Kestrun Window 1", &open1, 0);
    ImGui::TextUnformatted("Hello from Window 1!");
    ImGui::TextUnformatted("[Text] line 1");
    ImGui::TextColored(ImVec4(1, 0, 0, 1), "[TextColored] line 2");
    ImGui::TextColored(ImVec4(1, 1, 0, 1), "[TextColored] line 3");
    ImGui::TextColored(ImVec4(0, 1, 0, 1), "[TextColored] line 4");
    ImGui::TextColored(ImVec4(0, 0.7f, 1, 1), "[TextColored] line 5");
    ImGui::Bullet();
    ImGui::TextColored(ImVec4(0, 0.9f, 0.4f, 1), "[Bullet + TextColored] line 6");
    ImGui::Bullet();
    ImGui::TextColored(ImVec4(0, 0.7f, 0.2f, 1), "[Bullet + TextColored] line 7");
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::Button("Button");
    ImGui::SmallButton("SmallButton");
    ImGui::Spacing();
    ImGui::Checkbox("Checkbox", &checked);
    // Tested after the checkbox has run, so a click changes this text in the same frame.
    if (checked)
        ImGui::TextColored(ImVec4(1, 1, 1, 1), "Checkbox: CHECKED");
    else
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1), "Checkbox: UNCHECKED");
    ImGui::Spacing();
    ImGui::TextColored(ImVec4(1, 0.5f, 0, 1), "ProgressBar: %.2f", 0.75f);
    ImGui::ProgressBar(0.75f, ImVec2(-1, 0), "Overlay");
    ImGui::Spacing();
    ImGui::Spacing();
    // Drawn before its slider, so during a drag it shows the value from the previous frame.
    ImGui::TextColored(ImVec4(0.5f, 1, 0, 1), "SliderFloat value: %.2f", slider);
    ImGui::SliderFloat("SliderFloat", &slider, 0.0f, 1.0f, "<%.3f>");
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::SliderFloat4("SliderFloat4", slider4, 0.0f, 1.0f, "%.3f");
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::LabelText("label", "Value");
    static const char* const combo_items[] = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF",
                                              "GGGG", "HHHH", "IIII", "JJJJ", "KKKK"};
    // The combo stores only indices of existing items, which keeps the look-up below within the
    // array.
    ImGui::Combo("combo scroll", &combo, combo_items, IM_ARRAYSIZE(combo_items));
    ImGui::TextColored(ImVec4(0.5f, 1, 0, 1), "Combobox: [%s]", combo_items[combo]);
    ImGui::Spacing();
    ImGui::Spacing();
    static const char* const list_items[] = {"Apple",  "Banana",    "Cherry",     "Kiwi",      "Mango",
                                             "Orange", "Pineapple", "Strawberry", "Watermelon"};
    ImGui::ListBox("listbox\n(single select)", &list, list_items, IM_ARRAYSIZE(list_items), 4);
    ImGui::TextColored(ImVec4(0.5f, 1, 0, 1), "Listbox: [%s]", list_items[list]);
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::InputText("input text", text_buf, sizeof text_buf);
    ImGui::Spacing();
    ImGui::Spacing();
    static float wave[360];
    static float hist[45];
    // A fast cosine inside one full sine period over 360 samples; the product stays within -2 to
    // 2. With t = 0, sample 90 is 2 * cos(9) * 1, about -1.82.
    for (int i = 0; i < 360; ++i)
        wave[i] = 2.0f * cosf(0.1f * i + t) * sinf(i * 3.14157f / 180.0f);
    // Four degrees a bar, so 45 bars span 0 to 176 degrees: half a sine period, starting at 0.
    for (int j = 0; j < 45; ++j)
        hist[j] = 2.0f * cosf(0.4f * j + t) * sinf(4 * j * 3.14157f / 180.0f);
    // Moves the phase for the next call; a dt of 0 freezes both curves.
    t += dt;
    // Without limits the plot scales itself to the data; the next one fixes the range at -2 to 2,
    // so its scale holds still while the wave moves.
    ImGui::PlotLines("Sin plot", wave, 360);
    ImGui::PlotLines("Sin plot", wave, 360, 0, "avg 0.0", -2.0f, 2.0f, ImVec2(0, 60));
    ImGui::PlotHistogram("Histogram", hist, 45, 0, nullptr, -2.0f, 2.0f, ImVec2(0, 100));
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Text("dear imgui, %s", ImGui::GetVersion());
    ImGui::End();

    bool open2 = true;
    ImGui::SetNextWindowPos(ImVec2(60, 60), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
    ImGui::Begin("Kestrun Window 2", &open2, 0);
    ImGui::TextUnformatted("Hello from Window 2!");
    ImGui::TextUnformatted("[Text] line 1");
    ImGui::TextUnformatted("[Text] line 2");
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1, 1, 0, 1), " ... 0123456789");
    ImGui::TextUnformatted("[Text] line 3");
    ImGui::TextUnformatted("[Text] line 4");
    ImGui::TextUnformatted("[Text] line 5");
    ImGui::Spacing();
    ImGui::Spacing();
    if (ImGui::TreeNode("Trees")) {
        // Leaves with this flag push nothing on the tree stack, so they take no TreePop; each
        // TreePop below pairs with a TreeNode that returned true.
        const ImGuiTreeNodeFlags leaf = ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen;
        if (ImGui::TreeNode("Child 1")) {
            ImGui::TreeNodeEx("child11", leaf, "Selectable Leaf 11");
            // Asks about the item submitted last, so it must directly follow its leaf. The pointer
            // kept is to a string literal, valid for the whole run.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) selected_leaf = "Child 11";
            ImGui::TreePop();
        }
        if (ImGui::TreeNode("Child 2")) {
            ImGui::TreeNodeEx("child21", leaf, "Selectable Leaf 21");
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) selected_leaf = "Child 21";
            ImGui::TreePop();
        }
        ImGui::TreePop();
    }
    ImGui::Text("Selected leaf: %s", selected_leaf);
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::TextUnformatted("ImGui Tabs is currently disabled");
    ImGui::TextUnformatted("(source code not compatible with latest ImGui)");
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Text("dear imgui, %s", ImGui::GetVersion());
    ImGui::End();
}

} // namespace imgui
} // namespace ksc
