// The clipboard and desktop hooks of kz_utils against a real display: a read with no clipboard owner,
// the stored text, the text sanitiser, and the player's hooks kept in the engine.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_clipboard.h"
#include "kernel/ksc_utils_desktop.h"

#include <chrono>
#include <string>

namespace {

class DesktopHooksTest : public kstest::ApiTest {};

TEST_F(DesktopHooksTest, ClipboardReadWithoutOwnerAnswersAtOnce) {
    const kstest::DisplayTurn turn("clipboard");
    // Nobody owns the selection: taken by a window of this test and given up again, whatever copy
    // an earlier test of this process left there.
    const Window mine = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    ASSERT_NE(0, ksc::utils::x11_set_selection_owner_clipboard(display, mine));
    ASSERT_NE(0, ksc::utils::x11_set_selection_owner_none(display, mine));
    XDestroyWindow(display, mine);
    XSync(display, False);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run("return kz_utils.clipboard_get_text()"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ("", results[0].text);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_LT(seconds, 2.5) << "a wait for an answer (3 s) instead of none";
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(1, ksl_utils_clipboard_get_text(&text, nullptr));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, ksl_utils_clipboard_get_text(nullptr, nullptr));

    // Without the player's display the text is kept but no selection is taken.
    EXPECT_EQ(0, integer_of("kz_utils.clipboard_set_text('kept'); return 0"));
    EXPECT_EQ("kept", ksl::api::clipboard_data_copy());
    EXPECT_EQ(0, ksl_utils_clipboard_set_text(nullptr));
    ksl_utils_clipboard_set_data(nullptr);
    EXPECT_EQ("", ksl::api::clipboard_data_copy());
}

TEST_F(DesktopHooksTest, SanitizeKeepsWhatItsFlagsAllow) {
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"kz_utils.sanitize_string('ab-c d%e', 1)", "ab-cde"},
        {"kz_utils.sanitize_string('ab-c d%e', 8)", "ab-c d%%e"},
        {"kz_utils.sanitize_string('ab-c d%e', 0)", "ab-c d%e"},
        {"kz_utils.sanitize_string('a\\tb\\200c', 0)", "abc"},
        {"kz_utils.sanitize_string('a\\tb\\200c', 2)", "ab\xC8"
                                                       "c"},
        {"kz_utils.sanitize_string('a\\tb\\200c', 4)", "a\tbc"},
        {"kz_utils.sanitize_string('%%%', 8)", "%%%%%%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, text_of("return " + std::string(c.call))) << c.call;
    ASSERT_TRUE(run("return kz_utils.sanitize_string('', 0)"));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ("nil", text_of("return type(kz_utils.sanitize_string(nil, 0))"));
    // The bound is the caller's: a doubled percent that does not fit is left out.
    char out[4] = {};
    EXPECT_EQ(1, ksl_utils_sanitize_string("ab%", out, 3, 8));
    EXPECT_EQ(std::string("ab"), std::string(out, 2));
    EXPECT_EQ(0, out[2]);
}

TEST_F(DesktopHooksTest, PlayerHooksAreKeptInTheEngine) {
    EXPECT_EQ(1, ksl_utils_drag_n_drop_get_check_scene_file());
    ASSERT_TRUE(run("kz_utils.dnd_set_check_scene_file(0)"));
    EXPECT_EQ(0, ksl_utils_drag_n_drop_get_check_scene_file());
    ASSERT_TRUE(run("kz_utils.dnd_set_check_scene_file(1)"));
    ASSERT_TRUE(run("kz_utils.set_keyboard_key_enabled_state(1, 0)\n"
                    "kz_utils.set_keyboard_key_enabled_state(300, 0)\n"
                    "kz_utils.set_keyboard_key_enabled_state(-1, 0)"));
    EXPECT_EQ(0, core->keyboard_is_key_enabled(1));
    EXPECT_NE(0, core->keyboard_is_key_enabled(2));
    ASSERT_TRUE(run("kz_utils.set_new_scene_data('next.xml', 640, 480, 1, 'Off')"));
    char file[1024] = {};
    core->load_new_scene_get_data(file, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ("next.xml", file);
    ASSERT_TRUE(run("return kz_utils.get_desktop_resolution()"));
    ASSERT_EQ(2u, results.size());
    EXPECT_GT(results[0].integer, 0);
    EXPECT_GT(results[1].integer, 0);
    ASSERT_TRUE(run("kz_utils.set_app_title_bar('Titled')"));
    EXPECT_EQ("Titled", text_of("return kz_utils.get_app_title_bar()"));
}

} // namespace
