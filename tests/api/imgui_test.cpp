// kz_imgui and the UI calls against a real window: the listing, frames drawn and read back, the
// windows' argument order, the texts values show as, the text inputs' buffers, the number inputs'
// formats and a table of rows and what they push.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/ui/ksl_api_imgui.h"
#include "ui/ksc_imgui.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The harness base supplies run(), results, error, log and pixel(). SetUp does not start the UI
// here, so each test calls start() itself, which lets the drawing test check a refused init before
// anything runs.
class ImguiApiTest : public kstest::ApiTest {
protected:
    // A failed ASSERT leaves the test body at once, so one or more nested frames may still be open
    // here. They are ended one level at a time, then the UI, and the base class tears down last.
    void TearDown() override {
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        ksl_imgui_terminate(0);
        kstest::ApiTest::TearDown();
    }
    // The ini name can be set only after init, because GetIO() needs a context. It is set on each
    // start, so it also holds in tests that end the UI and start it again.
    void start() {
        ASSERT_EQ(1, integer_of("return kz_imgui.init()"));
        ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
    }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Pixel (px, py) counted from the top-left.
    std::array<unsigned char, 4> top_left_pixel(int px, int py) { return pixel(px, kHeight - 1 - py); }
    // What one snippet shows as text inside a window of an open frame.
    std::string shown_by(const std::string& snippet) {
        // ImGui's logging collects the text that widgets render while it is on, which shows what
        // the user would see and not what was passed in. It needs an open frame and window, so
        // callers run kOpen first.
        ImGui::LogToBuffer();
        EXPECT_TRUE(run(snippet)) << error;
        std::string shown = GImGui->LogBuffer.c_str();
        // LogFinish() empties the log buffer, so the text has to be copied into shown before this
        // call.
        ImGui::LogFinish();
        // Line ends and spaces after the text are stripped so the expected texts can be written
        // bare. Spaces at the end of a shown text can therefore not be tested through this helper.
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' '))
            shown.pop_back();
        return shown;
    }
    // The text the active text input started editing with.
    std::string edit_text() {
        // ImGui fills InitialTextA when a field becomes active, so it holds the number after
        // formatting. An ImVector that was never filled has a null Data pointer, and the Size
        // check keeps that from reaching std::string.
        const ImGuiInputTextState& s = GImGui->InputTextState;
        return s.InitialTextA.Size > 0 ? std::string(s.InitialTextA.Data) : std::string();
    }
};

// Leaves a frame and the window 'w' open, 300 by 200 at the origin. The pointer at -100, -100 lies
// off the 640 by 480 display, so no widget counts as hovered. The trailing space lets a snippet be
// appended directly.
constexpr const char* kOpen = "kz_imgui.frame_begin(640, 480, -100, -100, 0, 0, 0) "
                              "kz_imgui.window_begin('w', 300, 200, 0, 0, 0, 0, 0) ";
// Ends the window before the frame, the reverse of the order in kOpen. The leading space separates
// it from the snippet before it.
constexpr const char* kClose = " kz_imgui.window_end() kz_imgui.frame_end()";

TEST_F(ImguiApiTest, ListsEntriesUpToStopDumpAndKeepsTheRestCallable) {
    kstest::LogCapture listing_log;
    const std::vector<std::string> names = kstest::module_listing(listing_log, "imgui");
    // The count and the three positions pin the listing: an entry added before the stop changes
    // 369, and one added among the first ten also moves button away from index 9.
    ASSERT_EQ(369u, names.size());
    EXPECT_EQ("kz_imgui.add_bezier_curve_to_drawlist", names.front());
    EXPECT_EQ("kz_imgui.imnodes_minimap", names.back());
    EXPECT_EQ("kz_imgui.button", names[9]);
    for (const std::string& name : names) {
        EXPECT_NE("kz_imgui.clipboard_set_text", name);
        EXPECT_NE("kz_imgui.add_dummy", name);
    }
    start();
    // Held until the test ends, so no other test process that takes the same turn can replace the
    // clipboard between the set and the get.
    const kstest::DisplayTurn turn("clipboard");
    EXPECT_EQ("copied",
              text_of("kz_imgui.clipboard_set_text('copied') return kz_imgui.clipboard_get_text_64k()"));
    // Lua compares functions by identity, so this holds only if both names of a pair refer to the
    // very same function, not merely to two that behave alike.
    EXPECT_EQ(1, integer_of("return (kz_imgui.dummy == kz_imgui.add_dummy and kz_imgui.begin_table == "
                            "kz_imgui.table_begin and kz_imgui.end_table == kz_imgui.table_end and "
                            "kz_imgui.show_test_window == kz_imgui.show_demo) and 1 or 0"));
    ASSERT_TRUE(run("return kz_imgui._stop_dump_()")) << error;
    EXPECT_TRUE(results.empty());
}

TEST_F(ImguiApiTest, FramesDrawWindowsAndDrawListsOverTheView) {
    // No window has the id 999, so init returns 0 and must leave the UI unstarted. This has to run
    // before start(), or the check on is_initialized() would prove nothing.
    EXPECT_EQ(0, ksl_imgui_init(999));
    EXPECT_FALSE(ksc::imgui::is_initialized());
    start();
    EXPECT_EQ(1, ksl_imgui_init(0)); // a second start changes nothing
    clear();
    // A C call draws the top half red into the background list, a script the bottom half green.
    ksl_imgui_frame_begin(32, 32, -100, -100, false, false, 0.0f);
    ksl_imgui_select_draw_list(1);
    const float min[2] = {0, 0}, max[2] = {32, 16}, red[4] = {255, 0, 0, 255};
    ksl_imgui_add_rect_to_drawlist(min, max, red, 0.0f, 1.0f, true);
    // The script continues in the frame the C call opened, so both ways in share one frame. It
    // passes the same values flattened: two corners, four colour parts from 0 to 255, then the
    // last three arguments as in the C call.
    ASSERT_TRUE(
        run("kz_imgui.select_draw_list(1) kz_imgui.add_rect_to_drawlist(0, 16, 32, 32, 0, 255, 0, 255, "
            "0, 1, 1) kz_imgui.frame_end()"))
        << error;
    // Row 4 lies in the red half (0 to 16) and row 28 in the green half (16 to 32). Checking that
    // the other channel is 0 shows that neither rectangle spills into the other half.
    EXPECT_EQ(255, top_left_pixel(16, 4)[0]);
    EXPECT_EQ(0, top_left_pixel(16, 4)[1]);
    EXPECT_EQ(255, top_left_pixel(16, 28)[1]);
    EXPECT_EQ(0, top_left_pixel(16, 28)[0]);
    // A window without title bar whose background colour the script set fills the view.
    ASSERT_TRUE(run("kz_imgui.set_color(1, 0, 0, 1, 1)")) << error;
    // Each pass clears the view first, so the pixels read below come from the second frame alone.
    for (int frame = 0; frame < 2; ++frame) {
        clear();
        ASSERT_TRUE(run("kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0) "
                        "kz_imgui.window_begin('panel', 32, 32, 0, 0, 1 | 2, 0, 0) kz_imgui.window_end() "
                        "kz_imgui.frame_end()"))
            << error;
    }
    EXPECT_EQ(255, top_left_pixel(16, 16)[2]);
    EXPECT_EQ(0, top_left_pixel(16, 16)[0]);
    // The effect call draws its squares (blue 100) into a canvas whose window puts it over the view.
    auto square_pixels = [this] {
        // Counts pixels whose blue is within 3 of 100, which allows for rounding in the colour
        // conversion. Four bytes per pixel keep the rows free of padding, so blue is at offset 2
        // of every group of four.
        std::vector<unsigned char> rgba(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            n += rgba[i + 2] >= 97 && rgba[i + 2] <= 103 ? 1 : 0;
        return n;
    };
    // The panel left blue at 255, outside the band of 97 to 103, so the count starts at 0 and
    // whatever is found later comes from the effect.
    EXPECT_EQ(0, square_pixels());
    for (int frame = 0; frame < 2; ++frame) {
        clear();
        ksl_imgui_frame_begin(32, 32, -100, -100, false, false, 0.0f);
        // Shifts the window left by 8 and up by 27, so that the canvas inside it, and not its
        // border and title bar, lies over the view.
        ksl_imgui_set_next_window_pos(-8, -27, 0);
        ksl_imgui_fx_drawlist_coding_party_demo("squares", "fx", 0, 32, 32);
        ksl_imgui_frame_end();
    }
    EXPECT_GT(square_pixels(), 20);
}

TEST_F(ImguiApiTest, TerminateWithoutItsWindowStillEndsTheUi) {
    start();
    // Unlike init, which refuses the id 999, terminate succeeds with it and ends the UI, so a UI
    // whose window is already gone can still be shut down.
    EXPECT_EQ(1, ksl_imgui_terminate(999));
    EXPECT_FALSE(ksc::imgui::is_initialized());
    ASSERT_TRUE(run("kz_imgui.init() kz_imgui.terminate()")) << error;
    EXPECT_FALSE(ksc::imgui::is_initialized());
    // Inside an open frame and window too: the frame is closed first.
    start();
    // kOpen is deliberately run without kClose. The level must be 0 afterwards, or the next start
    // would inherit a frame that nothing will end.
    ASSERT_TRUE(run(std::string(kOpen) + "kz_imgui.terminate()")) << error;
    EXPECT_FALSE(ksc::imgui::is_initialized());
    EXPECT_EQ(0, ksc::imgui::frame_level());
}

TEST_F(ImguiApiTest, FontsComeFromFilesOrBuffersAndTheVersionIsCopiedOut) {
    start();
    // The test needs this font file installed on the machine. A result above 0 is a font id; 0 is
    // the refusal, as the buffer cases below show.
    const int id =
        ksl_imgui_add_font_from_file(nullptr, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 18.0f);
    EXPECT_GT(id, 0);
    ksl_imgui_rebuild_all_fonts();
    ASSERT_NE(nullptr, ksc::_imgui_get_font(id));
    EXPECT_FLOAT_EQ(18.0f, ksc::_imgui_get_font(id)->FontSize);
    unsigned char byte = 0;
    // One argument is bad at a time: a null pointer with a length of 100, then a real pointer with
    // a length of 0. Either alone must give 0.
    EXPECT_EQ(0, ksl_imgui_add_font_from_buffer(nullptr, 100, 13.0f));
    EXPECT_EQ(0, ksl_imgui_add_font_from_buffer(&byte, 0, 13.0f));
    // A script's buffer is taken only when it is one of the scripts' recorded buffers.
    EXPECT_EQ(0, integer_of("return kz_imgui.add_font_from_buffer(kz_utils.buffer_create(64), 1000, 13)"));
    EXPECT_EQ(0, ksl_imgui_get_version(nullptr));
    char version[128];
    // Filling with 'x' shows how far the call writes. The text takes 5 bytes with its end, zeros
    // follow up to index 126, and index 127 keeps its 'x', so a caller must provide at least 127
    // bytes.
    memset(version, 'x', sizeof version);
    EXPECT_EQ(1, ksl_imgui_get_version(version));
    EXPECT_STREQ("1.86", version);
    EXPECT_EQ(0, version[126]); // zero-filled up to the bound
    EXPECT_EQ('x', version[127]);
    EXPECT_EQ(0, ksl_imgui_tab_bar_add("any"));
}

TEST_F(ImguiApiTest, FrameTimeStepsWheelAndButtons) {
    start();
    struct Case {
        float dt;
        float expected;
    };
    // Zero, negative and NaN steps all become 0.016, while 0.05 passes through. NaN has its own
    // case because every ordered comparison with it is false, so a plain test for dt <= 0 would
    // let it through.
    for (const Case& c : {Case{0.0f, 0.016f}, Case{-1.0f, 0.016f}, Case{NAN, 0.016f}, Case{0.05f, 0.05f}}) {
        ksl_imgui_frame_begin(64, 64, 0, 0, false, false, c.dt);
        EXPECT_FLOAT_EQ(c.expected, ImGui::GetIO().DeltaTime) << c.dt;
        EXPECT_EQ(0.0f, ImGui::GetIO().MouseWheel);
        ksl_imgui_frame_end();
    }
    // In the second version the wheel comes before the time step: 2 goes to the wheel and 0.25 to
    // the step. Both are read before the frame ends, since ImGui resets the wheel in EndFrame().
    ksl_imgui_frame_begin_v2(64, 64, 0, 0, false, false, 2.0f, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, ImGui::GetIO().DeltaTime);
    EXPECT_FLOAT_EQ(2.0f, ImGui::GetIO().MouseWheel);
    ksl_imgui_frame_end();
    // Arguments 5 and 6 take Lua booleans, and otherwise integers.
    struct Buttons {
        const char* args;
        bool left, right;
    };
    // Any integer other than 0 counts as pressed, so -1 and 2 both do. 0.5 has no integer value,
    // and neither have 'x' and nil, so all three read as released.
    for (const Buttons& b : {Buttons{"true, false", true, false}, Buttons{"1, 0", true, false},
                             Buttons{"false, true", false, true}, Buttons{"-1, 2", true, true},
                             Buttons{"0.5, 'x'", false, false}, Buttons{"nil, nil", false, false}}) {
        ASSERT_TRUE(run(std::string("kz_imgui.frame_begin(64, 64, 3, 4, ") + b.args + ", 0)")) << error;
        EXPECT_EQ(b.left, ImGui::GetIO().MouseDown[0]) << b.args;
        EXPECT_EQ(b.right, ImGui::GetIO().MouseDown[1]) << b.args;
        ksl_imgui_frame_end();
    }
}

TEST_F(ImguiApiTest, WindowsTakeSizeBeforePositionAndReportTheirOpenFlag) {
    start();
    ASSERT_TRUE(
        run("kz_imgui.frame_begin(640, 480, -100, -100, 0, 0, 0) "
            "local r = {kz_imgui.window_begin('w', 300.9, 200, 10, 20, 300.9, 0, 0)} "
            "local x, y, w, h = kz_imgui.get_window_pos_size() "
            "local sw, sh = kz_imgui.get_window_size() "
            "local n = select('#', kz_imgui.get_window_pos()) "
            "kz_imgui.window_end() "
            "local v2 = {kz_imgui.window_begin_v2('x', 100, 100, 0, 0, 0, 0, 0, 0)} kz_imgui.window_end() "
            "local v3 = {kz_imgui.window_begin_v3('y', 0, 0)} kz_imgui.window_end() "
            "kz_imgui.frame_end() "
            "return #r, r[1], x, y, w, h, sw, sh, n, #v2, v2[2], #v3, v3[2]"))
        << error;
    // In order: window_begin pushes one value, which is 1; the window is at 10, 20 and measures
    // 300 by 200, the width of 300.9 having lost its fraction; get_window_size agrees;
    // get_window_pos pushes 2 values; and the v2 and v3 begins push 2 values each, the second
    // being the open flag, 1.
    const std::vector<double> expected = {1, 1, 10, 20, 300, 200, 300, 200, 2, 2, 1, 2, 1};
    ASSERT_EQ(expected.size(), results.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(expected[i], results[i].number) << i;
    // The C call stores the flag whatever the pointed value was.
    ksl_imgui_frame_begin(640, 480, -100, -100, false, false, 0.0f);
    // Starts at 0 so that the 1 read afterwards can only have been written by the call.
    int open = 0;
    EXPECT_EQ(1, ksl_imgui_begin("c", 0, 0, 100, 100, 0, 0, 0, &open));
    EXPECT_EQ(1, open);
    ksl_imgui_end();
    ksl_imgui_frame_end();
}

TEST_F(ImguiApiTest, ValuesShowAsTheirTexts) {
    start();
    ASSERT_TRUE(run(kOpen)) << error;
    struct Case {
        const char* snippet;
        const char* shown;
    };
    // An explicit nil and a missing argument differ: the first shows "[nil]", the second
    // "[_NOT_ALLOWED_]". Numbers get six decimals, as 42 gives 42.000000, but 1e30 gets the short
    // form. Text with % signs appears unchanged, so it is never used as a format. A separator cuts
    // the text where it is found, and one that is absent leaves it whole.
    for (const Case& c :
         {Case{"kz_imgui.text(nil)", "[nil]"}, Case{"kz_imgui.text()", "[_NOT_ALLOWED_]"},
          Case{"kz_imgui.text(true)", "[_NOT_ALLOWED_]"}, Case{"kz_imgui.text({})", "[_NOT_ALLOWED_]"},
          Case{"kz_imgui.text(0.25)", "0.250000"}, Case{"kz_imgui.text(42)", "42.000000"},
          Case{"kz_imgui.text('12')", "12"}, Case{"kz_imgui.text('%s%n%d')", "%s%n%d"},
          Case{"kz_imgui.text(1e30)", "1e+30"}, Case{"kz_imgui.text_rgba(nil, 1, 0, 0, 1)", "[nil]"},
          Case{"kz_imgui.text_wrapped(1.5)", "1.500000"},
          Case{"kz_imgui.text_unformatted_v1('plain %s')", "plain %s"},
          Case{"kz_imgui.text_unformatted_v2('left|right', '|')", "left"},
          Case{"kz_imgui.text_unformatted_v2('left|right', 'absent')", "left|right"}})
        EXPECT_EQ(c.shown, shown_by(c.snippet)) << c.snippet;
    ASSERT_TRUE(run(kClose)) << error;
}

TEST_F(ImguiApiTest, TextInputsWriteOnlyTheBuffersTheyAllocate) {
    start();
    ASSERT_TRUE(run(kOpen)) << error;
    struct Case {
        const char* snippet;
        std::string text;
    };
    // The sizes mean different things. For the multi-line input, 10 counts the closing zero, so 9
    // letters remain, and a size of 0 or less gives an empty text. For input_text, 10 is the
    // number of letters kept, 0 stands for 4096, and -1 gives an empty text. The 256 variant keeps
    // 255 letters. The second result is the changed flag, 0 because nothing was typed.
    for (const Case& c :
         {Case{"kz_imgui.input_text_multiline('m', string.rep('a', 300), 10, 100, 50, 0)",
               std::string(9, 'a')},
          Case{"kz_imgui.input_text_multiline('m', string.rep('a', 300), -5, 100, 50, 0)", ""},
          Case{"kz_imgui.input_text_multiline('m', 'abc', 0, 100, 50, 0)", ""},
          Case{"kz_imgui.input_text_multiline('m', nil, 10, 100, 50, 0)", ""},
          Case{"kz_imgui.input_text('t', 10, string.rep('b', 20), 0)", std::string(10, 'b')},
          Case{"kz_imgui.input_text('t', 0, string.rep('b', 5000), 0)", std::string(4096, 'b')},
          Case{"kz_imgui.input_text('t', -1, 'b', 0)", ""},
          Case{"kz_imgui.input_text256('s', string.rep('c', 300))", std::string(255, 'c')},
          Case{"kz_imgui.input_text256_v2('s', nil, 0)", ""}}) {
        ASSERT_TRUE(run(std::string("return ") + c.snippet)) << error;
        ASSERT_EQ(2u, results.size()) << c.snippet;
        EXPECT_EQ(c.text, results[0].text) << c.snippet;
        EXPECT_EQ(0, results[1].integer) << c.snippet;
    }
    ASSERT_TRUE(run(kClose)) << error;
    // Typed into the focused multi-line input of size 10: the UI keeps to the 10 bytes it was given.
    ASSERT_TRUE(run("text = ''")) << error;
    // text and changed are Lua globals, so each run starts from the text the previous frame
    // returned, as a real script's loop would.
    const std::string frame = std::string(kOpen) +
                              "if first then kz_imgui.set_keyboard_focus_here(0) end "
                              "text, changed = kz_imgui.input_text_multiline('typed', text, 10, 100, 50, 0)" +
                              kClose + " return text, changed";
    // ImGui applies a focus request on the following frame. The first frame therefore asks for it,
    // the second makes the field active, and only then are characters queued for the third to
    // read.
    ASSERT_TRUE(run("first = true " + frame)) << error;
    ASSERT_TRUE(run("first = false " + frame)) << error;
    for (int i = 0; i < 20; ++i)
        ksl_imgui_add_input_char('x');
    // No prefix is needed, because first is still false from the run before. Of the 20 characters
    // queued, 9 fit beside the closing zero.
    ASSERT_TRUE(run(frame)) << error;
    EXPECT_EQ(std::string(9, 'x'), results[0].text);
    EXPECT_EQ(1, results[1].integer);
}

TEST_F(ImguiApiTest, NumberInputsUseOnlyAFormatOfOneFloatConversion) {
    start();
    struct Case {
        const char* call;
        const char* edit;
    };
    // Only a format with a single float conversion is used. Two conversions, %s, %n or %d all fall
    // back to three decimals, the same text that input_1f shows without any format.
    for (const Case& c : {Case{"kz_imgui.input_1f_v2('v', 1.5, 0, '%.1f')", "1.5"},
                          Case{"kz_imgui.input_1f_v2('v', 1.5, 0, '%s%s%n')", "1.500"},
                          Case{"kz_imgui.input_1f_v2('v', 1.5, 0, '%f %f')", "1.500"},
                          Case{"kz_imgui.input_1f_v2('v', 1.5, 0, '%d')", "1.500"},
                          Case{"kz_imgui.input_1f('v', 1.5)", "1.500"},
                          Case{"kz_imgui.input_2f_v2('v', 1.5, 2, 0, '%.2f')", "1.50"}}) {
        // Frame 0 asks for the focus and frame 1 has the field active, which is when its starting
        // text can be read.
        for (int frame = 0; frame < 2; ++frame) {
            const std::string focus = frame == 0 ? "kz_imgui.set_keyboard_focus_here(0) " : "";
            ASSERT_TRUE(run(std::string(kOpen) + focus + "values = {" + c.call + "}" + kClose)) << error;
        }
        EXPECT_EQ(c.edit, edit_text()) << c.call;
        ASSERT_TRUE(run("return #values, values[1]")) << error;
        // The format affects only the text being edited; the value handed back is still 1.5.
        EXPECT_DOUBLE_EQ(1.5, results[1].number) << c.call;
        // Every case uses the label 'v' in the window 'w', and a field that stayed active would
        // keep the text it began with. Restarting the UI gives the next case a field that is not
        // yet active.
        ksl_imgui_terminate(0);
        start();
    }
}

// Representative rows: how they read their arguments and what they push.
TEST_F(ImguiApiTest, RowsReadTheirArgumentsAndPushTheirResults) {
    start();
    // Dropping earlier lines makes the count at the end cover this test alone, where a single row
    // calls tab_bar_add.
    log.clear();
    struct Case {
        const char* snippet; // inside an open window; returns what is compared
        std::vector<double> pushed;
    };
    // The order of the rows matters. A failed combo_box_create(nil) gives -1 and uses up no
    // handle, so the next combo box still gets 0. The checkbox reads the integer 1 as set but true
    // as not set, unlike the buttons of frame_begin. A plot line of 10 values has indices 0 to 9,
    // so reading index 10 gives 0. The table row lists four values because end_table, called last,
    // pushes none.
    const Case cases[] = {
        {"return kz_imgui.checkbox('c', true)", {0}},
        {"return kz_imgui.checkbox('c', 1)", {1}},
        {"return kz_imgui.radio_button('r', 1)", {0}},
        {"return kz_imgui.button('b', 50, 20)", {0}},
        {"return kz_imgui.slider_1f('f', 0.5, 0, 1, 1)", {0.5}},
        {"return kz_imgui.slider_2f('f2', 0.25, 0.75, 0, 1, 1)", {0.25, 0.75}},
        {"return kz_imgui.slider_1i('i', 7, 0, 10)", {7}},
        {"return kz_imgui.slider_1i_v2('i2', 7, 0, 10, 16)", {7}},
        {"return kz_imgui.vslider_1f('vf', 20, 80, 0.5, 0, 1, 0)", {0.5}},
        {"return kz_imgui.color_edit_rgba('ce', 0.25, 0.5, 0.75, 1)", {0.25, 0.5, 0.75, 1}},
        {"return kz_imgui.color_picker_rgba_v2('cp', 1, 0, 0.5, 0.25, 0)", {1, 0, 0.5, 0.25}},
        {"return kz_imgui.input_3f('i3', 1, 2, 3)", {1, 2, 3}},
        {"return kz_imgui.input_4f_v2('i4', 1, 2, 3, 4, 0, nil)", {1, 2, 3, 4}},
        {"return kz_imgui.tab_bar_add()", {0}},
        {"return kz_imgui.tree_node_leaf('leaf')", {1}},
        {"return kz_imgui.collapsing_header('h', -1)", {0}},
        {"return kz_imgui.combo_box_create(nil)", {-1}},
        {"local c = kz_imgui.combo_box_create('combo') kz_imgui.combo_box_add_item(c, 'a') "
         "return c, kz_imgui.combo_box_draw(c, 0), kz_imgui.list_box_draw_v2(c, 1, 3)",
         {0, 0, 0}},
        {"local p = kz_imgui.plotline_create('p', 10) kz_imgui.plotline_set_value1f(p, 3, 2.5) "
         "return p, kz_imgui.plotline_get_value1f(p, 3), kz_imgui.plotline_get_value1f(p, 10)",
         {0, 2.5, 0}},
        {"return kz_imgui.plotline_create('huge', -1)", {-1}},
        {"return select('#', kz_imgui.get_cursor_pos()), select('#', kz_imgui.get_item_spacing())", {2, 2}},
        {"return kz_imgui.get_color(1)", {0.06f, 0.06f, 0.06f, 0.94f}},
        {"local w, h = kz_imgui.calc_text_size('abc') return w > 0 and 1 or 0, h > 0 and 1 or 0", {1, 1}},
        {"return select('#', kz_imgui.get_item_rect())", {4}},
        {"return kz_imgui.begin_table('t', 3, 0, 200, 0), kz_imgui.table_get_column_count(), "
         "kz_imgui.table_next_column(), kz_imgui.table_get_column_index(), kz_imgui.end_table()",
         {1, 3, 1, 0}},
        {"return select('#', kz_imgui.list_clipping_begin(100))", {2}},
        {"return kz_imgui.image(12345, 10, 10)", {}},
        {"return kz_imgui.tab_item_begin('outside a bar', 1, 0)", {0}},
        {"return kz_imgui.get_version() == '1.86' and 1 or 0", {1}},
    };
    for (const Case& c : cases) {
        // Lua allows return only at the end of a block, so the snippet runs inside a function of
        // its own and kClose can still follow it. The table keeps all the pushed values in a
        // global for the next run to unpack.
        ASSERT_TRUE(run(std::string(kOpen) + "result = {(function() " + c.snippet + " end)()}" + kClose))
            << error;
        ASSERT_TRUE(run("return table.unpack(result)")) << error;
        ASSERT_EQ(c.pushed.size(), results.size()) << c.snippet;
        // The tolerance covers values such as 0.06 that pass through a float and come back as a
        // double slightly off.
        for (size_t i = 0; i < c.pushed.size(); ++i)
            EXPECT_NEAR(c.pushed[i], results[i].number, 1e-6) << c.snippet << " value " << i;
    }
    // Results are integers where the rules say so.
    ASSERT_TRUE(run(std::string(kOpen) + "result = {kz_imgui.get_item_rect()}" + kClose)) << error;
    ASSERT_TRUE(run("return table.unpack(result)")) << error;
    for (const kstest::LuaValue& v : results)
        EXPECT_TRUE(v.is_integer);
    EXPECT_EQ(1, log.count("kz_imgui.tab_bar_add() is DEPRECATED and disabled"));
}

} // namespace

namespace {

// The hostile sweep again, with the UI started and a frame and a window open, so the calls reach the
// UI's widgets instead of being refused before it.
TEST_F(ImguiApiTest, HostileArgumentsInsideAnOpenWindow) {
    start();
    // The frame is not closed here, since the sweep may itself call the functions that end it.
    // Whatever remains open is closed by TearDown.
    ASSERT_TRUE(run(kOpen)) << error;
    EXPECT_EQ("", hostile_sweep("imgui"));
}

// Every call with each argument in turn (and all of them at once) not a number, infinite, +-3e9 or -1,
// over a plot line, a combo box and a window that exist: each call returns at once (seconds of the
// processor, or half a minute of waiting, are too long), and the frame after them all draws. Sizes and
// positions like these once held a frame for ever.
TEST_F(ImguiApiTest, OutOfRangeSizesAndPositionsInEveryCallReturnAtOnce) {
    // The clipboard calls read the X selection, which another test process may hold meanwhile.
    const kstest::DisplayTurn turn("clipboard");
    start();
    // The plot line and the combo box are the first of their kind, so both have the handle 0,
    // which is what the default arguments below pass first.
    ASSERT_TRUE(run(R"lua(
kz_imgui.plotline_create('pl', 64)
local box = kz_imgui.combo_box_create('box')
kz_imgui.combo_box_add_item(box, 'item')
)lua")) << error;
    // The skipped names would start or end the UI or the frame itself, or rebuild fonts. Each
    // remaining function gets its own frame and 72 calls: 6 values, each placed in all 11
    // arguments at once (k = 0) and then in one at a time. Errors are swallowed by pcall, because
    // only time counts: over 5 seconds of processor time, or over 30 seconds of clock time after
    // subtracting what scheduled() gained meanwhile. Sorting the names keeps the order the same
    // from run to run.
    ASSERT_TRUE(run(R"lua(
local skip = {init = true, terminate = true, frame_begin = true, frame_begin_v2 = true, frame_end = true,
  rebuild_all_fonts = true, _stop_dump_ = true}
local values = {0/0, math.huge, -math.huge, 3e9, -3e9, -1}
local base = {0, 0, 0, 0, 0, 1, 40, 40, 40, 40, 40}
local names = {}
for name, f in pairs(kz_imgui) do if type(f) == 'function' and not skip[name] then names[#names + 1] = name end end
table.sort(names)
)lua" + std::string(kScheduledLua) +
                    R"lua(local problems = {}
for _, name in ipairs(names) do
  kz_imgui.frame_begin(640, 480, 100, 100, 0, 0, 0.016)
  kz_imgui.window_begin('w', 300, 200, 0, 0, 0, 0, 0)
  for _, v in ipairs(values) do
    for k = 0, #base do
      local args = {table.unpack(base)}
      if k == 0 then for i = 1, #args do args[i] = v end else args[k] = v end
      local start, cpu, ready = os.time(), os.clock(), scheduled()
      pcall(kz_imgui[name], table.unpack(args, 1, #base))
      -- As in the module sweeps: seconds of work a busy machine cannot make of bounded work.
      if os.clock() - cpu > 5 then
        problems[#problems + 1] = name .. ' with ' .. tostring(v) .. ' at ' .. k .. ' took seconds of the processor'
      elseif os.difftime(os.time(), start) - (scheduled() - ready) > 30 then
        problems[#problems + 1] = name .. ' with ' .. tostring(v) .. ' at ' .. k .. ' waited half a minute'
      end
    end
  end
  kz_imgui.frame_end()
end
return table.concat(problems, '\n')
)lua")) << error;
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ("", results[0].text);
    // The calls include ends without begins, yet they must not have disturbed the count of open
    // frames.
    EXPECT_EQ(0, ksc::imgui::frame_level());
    ASSERT_TRUE(run(std::string(kOpen) + "kz_imgui.button('after', 100, 30)" + kClose)) << error;
    ImDrawData* d = ImGui::GetDrawData();
    ASSERT_NE(nullptr, d);
    EXPECT_TRUE(d->Valid);
    EXPECT_GT(d->TotalVtxCount, 0);
}

// A script that begins its UI frame twice and ends it once leaves the frame open: the window's next
// frame closes it (one line for all of them), also after deep nesting, ends without begins and a node
// editor left open, and the UI draws again. Within one frame of the window, begins still nest.
TEST_F(ImguiApiTest, AFrameLeftOpenIsClosedWhenTheWindowsNextFrameBegins) {
    start();
    // A balanced frame whose panel covers the view. Its blue background, set just below, shows in
    // a pixel whether drawing works again.
    const std::string panel =
        "kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0) "
        "kz_imgui.window_begin('panel', 32, 32, 0, 0, 1 | 2, 0, 0) kz_imgui.window_end() "
        "kz_imgui.frame_end()";
    ASSERT_TRUE(run("kz_imgui.set_color(1, 0, 0, 1, 1)")) << error;
    // Two frame begins meet one end, so a run leaves one level open. The 40 rounds of begins and
    // pushes are followed by 50 rounds of ends and pops, so some of those find nothing left to
    // close.
    const std::string unbalanced = R"lua(
kz_imgui.frame_begin(32, 32, 5, 5, 0, 0, 0)
kz_imgui.frame_begin(32, 32, 5, 5, 0, 0, 0)
for i = 1, 40 do
  kz_imgui.window_begin('w' .. i, 30, 30, 0, 0, 0, 0, 0)
  kz_imgui.begin_child('c', 20, 20, 1, 0)
  kz_imgui.tree_node('t')
  kz_imgui.group_begin()
  kz_imgui.push_style_color(0, 1, 0, 0, 1)
  kz_imgui.push_style_var_1f(0, 0.5)
  kz_imgui.push_item_width(10)
  kz_imgui.push_font(0)
  kz_imgui.menu_begin_bar()
  kz_imgui.menu_begin('m', 1)
  kz_imgui.tab_bar_begin('tb')
  kz_imgui.tab_item_begin('ti', 1, 0)
  kz_imgui.popup_open('p')
  kz_imgui.popup_begin('p')
  kz_imgui.begin_table('tab', 2, 0, 0, 0, 0)
  kz_imgui.imnodes_begin_node_editor()
  kz_imgui.imnodes_begin_node(i)
  kz_imgui.imnodes_begin_output_attribute(i, 0)
  kz_imgui.begin_disabled(1)
end
for i = 1, 50 do
  kz_imgui.pop_style_color() kz_imgui.pop_style_var(1) kz_imgui.pop_item_width() kz_imgui.pop_font()
  kz_imgui.tree_pop() kz_imgui.group_end() kz_imgui.end_child() kz_imgui.imnodes_end_node()
  kz_imgui.imnodes_end_node_editor() kz_imgui.popup_end() kz_imgui.end_table() kz_imgui.window_end()
end
kz_imgui.frame_end()
)lua";
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        // This call starts a new frame of the window. Without it the next begins would count as
        // nested, and the level would climb by one with each run instead of returning to 1.
        window->update_elapsed_time(0.016f);
        ASSERT_TRUE(run(unbalanced)) << error;
        EXPECT_EQ(1, ksc::imgui::frame_level());
    }
    window->update_elapsed_time(0.016f);
    clear();
    ASSERT_TRUE(run(panel)) << error;
    EXPECT_EQ(0, ksc::imgui::frame_level());
    EXPECT_EQ(255, top_left_pixel(16, 16)[2]);
    // Four leftover frames were closed, three by later passes of the loop and one by the panel's
    // begin, but the message is logged once.
    EXPECT_EQ(1, log.count("UI - a frame was still open when the next one began"));

    // Nested in one frame of the window: the inner begin only counts.
    window->update_elapsed_time(0.016f);
    ASSERT_TRUE(run("kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0) "
                    "kz_imgui.frame_begin(32, 32, -100, -100, 0, 0, 0)"))
        << error;
    EXPECT_EQ(2, ksc::imgui::frame_level());
    ASSERT_TRUE(run("kz_imgui.frame_end()")) << error;
    EXPECT_EQ(1, ksc::imgui::frame_level());
    ASSERT_TRUE(run("kz_imgui.frame_end()")) << error;
    EXPECT_EQ(0, ksc::imgui::frame_level());
}

// Text fields filling full-screen displays show tens of thousands of glyphs at once, more than one
// draw call's 16-bit indices reach: the frame ends, and the text is drawn over the whole view.
TEST_F(ImguiApiTest, FullScreenTextFieldsDrawTheirVisibleText) {
    start();
    // The displays are far larger than the view, so most of the text falls outside it, but its
    // vertices are still generated and counted.
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
    for (const auto& size : sizes) {
        for (const char* field : {"multi", "single"}) {
            SCOPED_TRACE(std::to_string(size[0]) + " " + field);
            const std::string w = std::to_string(size[0]), h = std::to_string(size[1]);
            // The multi-line text is 200 lines of 300 letters, 60,000 glyphs. The single-line case
            // stacks one field for every 20 rows, 54 at a height of 1080 and 108 at 2160. The '##'
            // keeps each label hidden while the number gives each field an ID of its own.
            const std::string call =
                std::string(field) == "multi"
                    ? "kz_imgui.input_text_multiline('multi', text, 2 * 1024 * 1024, " + w + " - 16, " + h +
                          " - 16, 0)"
                    : "for i = 1, " + h +
                          " // 20 do kz_imgui.input_text('##s' .. i, 2 * 1024 * 1024, line, 0) end";
            clear();
            ASSERT_TRUE(run("local line = string.rep('MW', 150) local text = string.rep(line .. '\\n', 200) "
                            "kz_imgui.frame_begin(" +
                            w + ", " + h + ", -100, -100, 0, 0, 0) kz_imgui.window_begin('field', " + w +
                            ", " + h + ", 0, 0, 1 | 2 | 4, 0, 0) " + call +
                            " kz_imgui.window_end() kz_imgui.frame_end()"))
                << error;
            EXPECT_EQ(0, ksc::imgui::frame_level());
            ImDrawData* d = ImGui::GetDrawData();
            ASSERT_NE(nullptr, d);
            EXPECT_TRUE(d->Valid);
            // Each glyph takes four vertices, so 16-bit indices run out at 16,384 glyphs. Only the
            // multi-line case must exceed that: at 1080 rows the text of the single-line fields
            // comes to at most 54 * 300 * 4 = 64,800 vertices.
            if (std::string(field) == "multi") {
                EXPECT_GT(d->TotalVtxCount, 65536);
            }
            std::vector<unsigned char> rgba(kWidth * kHeight * 4);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            // The view was cleared to black, so pixels with all three channels above 200 are taken
            // as the light text. Few are required, because only their presence matters.
            int ink = 0;
            for (size_t i = 0; i < rgba.size(); i += 4)
                ink += rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200 ? 1 : 0;
            EXPECT_GT(ink, 10) << "the text shows in the view";
        }
    }
}

} // namespace
