// Screenshots of the scripting API against a real window: the rows of the file through the built-in
// codec, the flip, the named codec, and the image-saving thread's statistics.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_screenshot.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_texture_mgr.h"

#include <chrono>
#include <sys/stat.h>
#include <string>
#include <thread>

namespace {

// Paints a known picture in the window, saves it through the Lua or C calls and decodes the files
// again to see which row came first. One codec object belongs to the fixture and is registered for
// the length of a test. Saves made with v6 finish on a separate thread, so those tests read its
// statistics to learn when a file is ready.
class ScreenshotApiTest : public kstest::ApiTest {
protected:
    // The built-in codec, as the core kernel registers it in the player.
    void SetUp() override {
        kstest::ApiTest::SetUp();
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
    }
    void TearDown() override {
        // The saving thread is stopped before the codec is unregistered, since it may still be
        // using it, and the codec object itself goes away with the fixture.
        ksc::TextureMgr::get()->stop_save_image_thread();
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        kstest::ApiTest::TearDown();
    }
    // Blue below, red in the top four rows of the window (GL counts rows from the bottom).
    void draw_red_top() {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // glClear respects the scissor box, so the second clear paints only the top strip. With a
        // height of 32 the box would start at GL row 28.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, kHeight - 4, kWidth, 4);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The test is switched off again, or later clears would stay limited to the strip.
        glDisable(GL_SCISSOR_TEST);
        glFinish();
    }
    // The red of the first pixel of row `row` of the saved file, rows counted as the file stores them
    // (the top of the picture first); -1 when the file cannot be read.
    int red_at_row(const std::string& path, unsigned row) {
        // Decodes with its own codec object, independent of the one registered for saving. A
        // failure gives -1, which no byte can equal, so it fails a check for 0 as well as one for
        // 255.
        ksc::ImageCodecStb stb;
        ksc::Image image;
        if (!stb.load_image_from_file(&image, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8)) return -1;
        if (row >= image.get_height()) return -1;
        // Four bytes a pixel: in a picture 32 wide, row 31 starts at byte 31 * 32 * 4 = 3968. The
        // cast comes first so that the whole product is computed as size_t.
        return image.get_u8_ptr()[size_t(row) * image.get_width() * 4];
    }
    ksc::ImageCodecStb codec;
    kstest::TempDir dir;
};

TEST_F(ScreenshotApiTest, BuiltInCodecWritesTheTopRowFirst) {
    draw_red_top();
    const std::string upright = dir.file("upright.png"), flipped = dir.file("flipped.png"),
                      named = dir.file("named.png"), whole = dir.file("whole.png");
    // Flipping moves the red strip from file rows 0 to 3 down to rows 28 to 31, which is why rows
    // 0 and 31 are enough to tell the two files apart.
    ASSERT_TRUE(run("kz_utils.do_screenshot_v4('" + upright +
                    "', 0, 0, 32, 32, 0, 'png', '')\n"
                    "kz_utils.do_screenshot_v4('" +
                    flipped +
                    "', 0, 0, 32, 32, 1, 'png', '')\n"
                    "kz_utils.do_screenshot_v5('" +
                    named + "', 0, 0, 32, 32, 0, 'png', '', 'stb')\n"));
    EXPECT_EQ(1, ksl_do_screenshot_v2(0, whole.c_str(), false));
    EXPECT_EQ(255, red_at_row(upright, 0));
    EXPECT_EQ(0, red_at_row(upright, 31));
    EXPECT_EQ(0, red_at_row(flipped, 0));
    EXPECT_EQ(255, red_at_row(flipped, 31));
    EXPECT_EQ(255, red_at_row(named, 0));
    EXPECT_TRUE(kstest::file_exists(whole));

    // Refusals write nothing.
    const std::string never = dir.file("never.png");
    EXPECT_EQ(0, ksl_do_screenshot_v5(0, "no such codec", never.c_str(), 0, 0, 32, 32, false, "png", ""));
    EXPECT_EQ(0, ksl_do_screenshot_v2(0, "", false));
    // The area is 2^60 pixels, whose low 32 bits are all zero, so a 32-bit product would mistake
    // it for an empty picture.
    EXPECT_EQ(0, ksl_do_screenshot_v4(0, never.c_str(), 0, 0, 1 << 30, 1 << 30, false, "png", ""));
    EXPECT_EQ(0, ksl_do_screenshot_v6(0, "stb", never.c_str(), 0, 0, -5, 32, false, "png", ""));
    EXPECT_EQ(0, ksl_do_screenshot(0, nullptr, true));
    EXPECT_FALSE(kstest::file_exists(never));
}

// Each refused screenshot writes one line naming the file or the value and why, and only that; none
// waits on a FIFO, the threaded one included.
TEST_F(ScreenshotApiTest, EveryRefusalSaysWhyInOneLine) {
    const std::string never = dir.file("never.png"), lost = dir.file("no-such-folder/shot.png"),
                      fifo = dir.file("shot.fifo");
    // Opening a FIFO for writing normally blocks until something reads from it, and nothing does
    // here, so a save that simply opened it would hang the test.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string fifo_line =
        "File writer - the file " + fifo + " is a FIFO, not a regular file: refused.";
    const std::string lost_line =
        "File writer - unable to create the file " + lost + " (No such file or directory).";
    struct Case {
        std::string call, line;
    };
    // The rectangle is quoted after conversion from Lua numbers, so 0/0, which is not a number, is
    // reported as 0 x 0.
    const Case cases[] = {
        {"kz_utils.do_screenshot_v4('" + never + "', 0, 0, 2^30, 2^30, 0, 'png', '')",
         "Screenshot - " + never + " not saved: the rectangle 1073741824 x 1073741824 is refused"},
        {"kz_utils.do_screenshot_v4('" + never + "', 0, 0, 0/0, 0/0, 0, 'png', '')",
         "Screenshot - " + never + " not saved: the rectangle 0 x 0 is refused"},
        {"kz_utils.do_screenshot_v6('" + never + "', 0, 0, 8, -5, 0, 'png', '', 'stb')",
         "Screenshot - " + never + " not saved: the rectangle 8 x -5 is refused"},
        {"kz_utils.do_screenshot_v4('" + lost + "', 0, 0, 8, 8, 0, 'png', '')", lost_line},
        {"kz_utils.do_screenshot_v6('" + lost + "', 0, 0, 8, 8, 0, 'png', '', 'stb')", lost_line},
        {"kz_utils.do_screenshot_v4('" + fifo + "', 0, 0, 8, 8, 0, 'png', '')", fifo_line},
        {"kz_utils.do_screenshot_v6('" + fifo + "', 0, 0, 8, 8, 0, 'png', '', 'stb')", fifo_line},
        {"kz_utils.do_screenshot_v2('" + fifo + "', 0)", fifo_line},
        {"kz_utils.do_screenshot_v4('" + never + "', 0, 0, 8, 8, 0, 'gif', '')",
         "Image codec stb - " + never + " not saved: unknown image type \"gif\""},
        {"kz_utils.do_screenshot_v5('" + never + "', 0, 0, 8, 8, 0, 'png', '', 'nope')",
         "Screenshot - " + never + " not saved: no image codec named \"nope\"."},
        {"kz_utils.do_screenshot_v6('" + never + "', 0, 0, 8, 8, 0, 'png', '', 'nope')",
         "Screenshot - " + never + " not saved: no image codec named \"nope\"."},
        {"kz_utils.do_screenshot_v2('', 0)", "Screenshot - no file name given: nothing saved."},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps earlier lines out of the count.
        kstest::LogCapture log;
        // A refusal is not a Lua error, so the snippet itself must still succeed.
        ASSERT_TRUE(run(c.call)) << error;
        // The lines are read straight after the call, so even a v6 refusal has to be logged before
        // the call returns and not later by the saving thread.
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(1u, lines.size()) << c.call;
        EXPECT_NE(std::string::npos, lines[0].find(c.line)) << c.call << "\n" << lines[0];
    }
    EXPECT_FALSE(kstest::file_exists(never));
    EXPECT_EQ(0, ksl_do_screenshot_v6(0, "stb", fifo.c_str(), 0, 0, 8, 8, false, "png", ""));
    EXPECT_EQ(0, ksl_do_screenshot_v4(0, fifo.c_str(), 0, 0, 8, 8, false, "png", ""));
    unsigned saved = 0, queued = 0;
    ksl_screenshot_threaded_get_stats(&saved, &queued);
    EXPECT_EQ(0u, queued); // nothing was left for the saving thread to wait on
}

TEST_F(ScreenshotApiTest, ThreadedScreenshotsAreCounted) {
    draw_red_top();
    // The counter is set to zero first so that the 3 awaited below stands for this test's files
    // alone.
    ASSERT_TRUE(run("kz_utils.screenshot_reset_num_image_saved_counter()"));
    EXPECT_EQ(2, integer_of("return select('#', kz_utils.screenshot_threaded_get_stats())"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run("kz_utils.do_screenshot_v6('" + dir.file("t" + std::to_string(i) + ".png") +
                        "', 0, 0, 32, 32, 0, 'png', '', 'stb')"));
    long long saved = 0;
    // The v6 calls can return before their files are written, so the test polls. It gives up after
    // 5000 rounds of at least 2 ms, about ten seconds, and leaves early once three are saved.
    for (int i = 0; i < 5000 && saved < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        saved = integer_of("local s, q = kz_utils.screenshot_threaded_get_stats(); return s");
    }
    EXPECT_EQ(3, saved);
    EXPECT_EQ(0, integer_of("local s, q = kz_utils.screenshot_threaded_get_stats(); return q"));
    // Reading the last file here relies on an image being counted only after it has been written.
    EXPECT_EQ(255, red_at_row(dir.file("t2.png"), 0));
    // The thread is stopped before the reset, so no late save can raise the counter again.
    ASSERT_TRUE(run("kz_utils.screenshot_kill_image_saving_thread()\n"
                    "kz_utils.screenshot_reset_num_image_saved_counter()"));
    EXPECT_EQ(0, integer_of("local s, q = kz_utils.screenshot_threaded_get_stats(); return s"));
}

} // namespace
