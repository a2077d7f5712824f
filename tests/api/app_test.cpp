// The application-state record shared by the host and its scripts: defaults, the bounded text copies,
// the preset codes and the named data list, and kz_app between the host and a script.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_app.h"
#include "api/ksl_api_frame.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The module class, for its listing copy.
#include "api/scene/ksl_api_app_lua.h"

namespace {

// The record is process-wide: every test leaves it as a fresh process has it.
void restore_app_defaults() {
    // The list has to cover each field that a test in this file changes, directly or through a
    // script. A test that touches a further field needs its reset added here, or the value leaks
    // into the next test of the process.
    ksl_app_set_run_mode(0);
    ksl_app_set_benchmark_duration(60000);
    ksl_app_set_mem_test_size(1024);
    // The text must be given as "Off". A null text would change only the two numbers and keep the
    // last label.
    ksl_app_set_benchmark_params(600, 800, "Off");
    ksl_app_set_descriptor("");
    ksl_app_set_benchmark_preset(nullptr);
    ksl_app_set_tessellation_levels(0.0f, 0.0f);
    ksl_app_set_benchmark_display_score_state(true);
    ksl_app_set_benchmark_score(0, 0, 0, 0);
    // Has to come after the score is reset, because setting a score marks the benchmark completed,
    // even when the reset is what sets it.
    ksl_app_set_benchmark_completed_state(false);
    ksl_app_set_stop_demo_state(false);
    ksl_app_set_title_bar("");
    ksl_app_set_artifact_counters(0, 0, 0);
    ksl_app_set_artifact_scanner_state(0);
    ksl_app_set_gpu_monitoring_app_codename("");
    ksl_app_set_data_dynlib_filename("", false);
    ksl_app_clear_data_list();
}

// These tests call the C functions directly and need no window or Lua state, so the fixture only
// resets the record. TearDown also runs after a failed assertion, so a broken test does not spoil
// the next one.
class AppStateTest : public ::testing::Test {
protected:
    void TearDown() override { restore_app_defaults(); }
};

// Sees the record either untouched or as restore_app_defaults left it, so the values expected here
// and those set there have to be changed together.
TEST_F(AppStateTest, DefaultsBeforeAnySet) {
    int ms = 0, size = 0, w = 0, h = 0;
    // The params getter takes no buffer size and may fill 32 bytes, so a caller's buffer must be
    // at least this large.
    char text[32] = {};
    EXPECT_EQ(1, ksl_app_get_benchmark_duration(&ms));
    EXPECT_EQ(60000, ms);
    EXPECT_EQ(1, ksl_app_get_mem_test_size(&size));
    EXPECT_EQ(1024, size);
    EXPECT_EQ(1, ksl_app_get_benchmark_params(&w, &h, text));
    EXPECT_EQ(600, w);
    EXPECT_EQ(800, h);
    EXPECT_STREQ("Off", text);
    EXPECT_TRUE(ksl_app_get_benchmark_display_score_state());
    EXPECT_FALSE(ksl_app_is_benchmark_completed());
    EXPECT_EQ(nullptr, ksl_app_get_title_bar());
    EXPECT_STREQ("", ksl_app_get_data_dynlib_filename());
    // With nowhere to write, the getter answers 0 instead of 1.
    EXPECT_EQ(0, ksl_app_get_run_mode(nullptr));
}

TEST_F(AppStateTest, ScoreMarksTheBenchmarkCompleted) {
    ksl_app_set_benchmark_score(500, 60, 55, 70);
    EXPECT_TRUE(ksl_app_is_benchmark_completed());
    int s[4] = {};
    // Each output pointer is optional. The third is null here, so s[2] keeps the 0 it was
    // initialised with although the stored value is 55.
    ksl_app_get_benchmark_score(&s[0], &s[1], nullptr, &s[3]);
    EXPECT_EQ(500, s[0]);
    EXPECT_EQ(60, s[1]);
    EXPECT_EQ(0, s[2]); // not asked for
    EXPECT_EQ(70, s[3]);
}

TEST_F(AppStateTest, TextsAreCutAtTheirBoundsAndNullKeepsOrClears) {
    ksl_app_set_benchmark_params(1920, 1080, std::string(40, 'x').c_str());
    // One byte longer than the 32 the getter may write and filled with '#', so a write past the
    // bound would show in text[32]. The 40 letters set above come back as 31 and a terminator.
    char text[33];
    memset(text, '#', sizeof(text));
    ksl_app_get_benchmark_params(nullptr, nullptr, text);
    EXPECT_EQ(std::string(31, 'x'), std::string(text, 31));
    EXPECT_EQ('\0', text[31]); // terminated inside the 32-byte buffer
    EXPECT_EQ('#', text[32]);
    ksl_app_set_benchmark_params(1280, 720, "4X MSAA");
    // Null means "keep the label": the size becomes 1920 x 1080 while "4X MSAA" from the call
    // before stays.
    ksl_app_set_benchmark_params(1920, 1080, nullptr);
    char kept[32] = {};
    int w = 0;
    ksl_app_get_benchmark_params(&w, nullptr, kept);
    EXPECT_EQ(1920, w);
    EXPECT_STREQ("4X MSAA", kept);

    ksl_app_set_descriptor(std::string(300, 'd').c_str());
    // Zero-filled and larger than the 255 characters expected, so strlen finds an end inside the
    // array even if the cut were one character off.
    char descriptor[257] = {};
    ksl_app_get_descriptor(descriptor);
    EXPECT_EQ(255u, strlen(descriptor));

    EXPECT_EQ(0, ksl_app_set_gpu_monitoring_app_codename(nullptr));
    ksl_app_set_gpu_monitoring_app_codename(std::string(200, 'c').c_str());
    char codename[128] = {};
    EXPECT_EQ(1, ksl_app_get_gpu_monitoring_app_codename(codename));
    EXPECT_EQ(std::string(127, 'c'), std::string(codename, 127));
    EXPECT_EQ(0, ksl_app_get_gpu_monitoring_app_codename(nullptr));

    EXPECT_EQ(0, ksl_app_set_title_bar(nullptr));
    ksl_app_set_title_bar("My demo");
    EXPECT_STREQ("My demo", ksl_app_get_title_bar());
}

// The code depends on which resolution is looked for first, not on which stands first in the text.
// The second case names 3840x2160 first, yet gives 1 because 1280x720 is tried before the others.
// "1280x72" matches none and gives 0.
TEST_F(AppStateTest, PresetCodeIsTheFirstResolutionInTestOrder) {
    struct Case {
        const char* preset;
        int code;
    } cases[] = {
        {"High 1920x1080 fullscreen", 2},
        {"3840x2160 or 1280x720 or 1920x1080", 1},
        {"2560x1440", 3},
        {"3840x2160", 4},
        {"", 0},
        {"1280x72", 0},
    };
    for (const Case& c : cases) {
        ksl_app_set_benchmark_preset(c.preset);
        // Starts at -1, a value no case expects, so an expected 0 proves that the getter wrote it.
        int code = -1;
        EXPECT_EQ(1, ksl_app_get_benchmark_preset_int(&code));
        EXPECT_EQ(c.code, code) << c.preset;
    }
    ksl_app_set_benchmark_preset(nullptr);
    char preset[256];
    memset(preset, 'z', sizeof(preset));
    ksl_app_get_benchmark_preset_str(preset);
    // A null preset clears the text, and the getter overwrites the 'z' filler with zeros through
    // the first 255 bytes, not just with a single terminator.
    EXPECT_EQ(std::string(255, '\0'), std::string(preset, 255));
}

TEST_F(AppStateTest, DataEntriesAreUniqueByNameAndRetypedBySetters) {
    EXPECT_EQ(1, ksl_app_set_data_float("speed", 1.5f));
    EXPECT_EQ(1, ksl_app_set_data_float("speed", 1.5f));
    int count = 0;
    ksl_app_get_data_list_size(&count);
    EXPECT_EQ(1, count);

    ksl_app_set_data_int("speed", 3);
    // The int setter reuses the entry and changes its type code to 3. Each type has its own field
    // in the entry, and a getter reads its field without checking the type, which is why the float
    // can still be read below.
    EXPECT_EQ(3, ksl_app_data_get("speed")->type);
    float f = 0.0f;
    EXPECT_EQ(1, ksl_app_get_data_float("speed", &f));
    EXPECT_FLOAT_EQ(1.5f, f); // the float field keeps its value
    int i = 0;
    EXPECT_EQ(1, ksl_app_get_data_int("speed", &i));
    EXPECT_EQ(3, i);

    // Names are compared in full and with case.
    EXPECT_EQ(0, ksl_app_is_data_available("Speed"));
    EXPECT_EQ(0, ksl_app_is_data_available("spee"));
    EXPECT_EQ(0, ksl_app_is_data_available(nullptr));
    // A failed lookup returns 0 and leaves the output alone, so a caller can preload its own
    // default.
    int untouched = 42;
    EXPECT_EQ(0, ksl_app_get_data_int("missing", &untouched));
    EXPECT_EQ(42, untouched);
    EXPECT_EQ(0, ksl_app_get_data_int("speed", nullptr));
    EXPECT_EQ(0, ksl_app_set_data_int(nullptr, 1));

    ksl_app_set_data_str("label", nullptr);
    char text[8];
    memset(text, '#', sizeof(text));
    EXPECT_EQ(1, ksl_app_get_data_str("label", text, 4));
    // A null text is stored as an empty one. The getter fills all 4 bytes it was given with zeros
    // and leaves the fifth as it was.
    EXPECT_EQ(std::string(4, '\0'), std::string(text, 4));
    EXPECT_EQ('#', text[4]);
    // A longer text is cut so the terminator stays inside the given size.
    ksl_app_set_data_str("label", "abcdefgh");
    memset(text, '#', sizeof(text));
    EXPECT_EQ(1, ksl_app_get_data_str("label", text, 4));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ('#', text[4]);

    float v[4] = {};
    ksl_app_set_data_4f("tint", 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(1, ksl_app_get_data_4f("tint", v));
    EXPECT_FLOAT_EQ(0.4f, v[3]);
    ksl_app_get_data_list_size(&count);
    // The three are speed, label and tint. Retyping speed, asking for "missing" and setting a null
    // name added nothing.
    EXPECT_EQ(3, count);
    ksl_app_clear_data_list();
    ksl_app_get_data_list_size(&count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, ksl_app_data_get("speed"));
}

TEST_F(AppStateTest, ThreadsOfSeveralWindowsShareTheDataList) {
    // Scripts of each window reach the one list from their own threads.
    auto fill = [](char tag) {
        // The tag keeps the names apart, a0 to a499 and b0 to b499, so 1000 entries are expected
        // and an insertion lost between the threads would lower the count. The title is one shared
        // text that both threads keep replacing.
        for (int i = 0; i < 500; ++i) {
            const std::string name = tag + std::to_string(i);
            ksl_app_set_data_int(name.c_str(), i);
            ksl_app_set_title_bar(name.c_str());
        }
    };
    std::thread first(fill, 'a');
    std::thread second(fill, 'b');
    first.join();
    second.join();
    int count = 0;
    ksl_app_get_data_list_size(&count);
    EXPECT_EQ(1000, count);
    int value = 0;
    EXPECT_EQ(1, ksl_app_get_data_int("b499", &value));
    EXPECT_EQ(499, value);
}

class AppModuleTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        // The base TearDown must still be called, since it stops Lua, cleans up the kernel and
        // closes the windows.
        restore_app_defaults();
        kstest::ApiTest::TearDown();
    }
};

TEST_F(AppModuleTest, HostValuesReachTheScriptAndBack) {
    // What the player sets after the scene compiled.
    ksl_app_set_run_mode(1);
    ksl_app_set_benchmark_duration(30000);
    ksl_app_set_benchmark_params(1280, 720, "4X MSAA");
    ksl_app_set_tessellation_levels(2.5f, 4.0f);
    ksl_app_set_benchmark_display_score_state(false);
    ksl_app_set_data_dynlib_filename("libdata.so", true);
    ksl_app_set_data_int("level", 3);
    ksl_app_set_data_str("player", "ada");
    ASSERT_TRUE(
        run("return kz_app.get_run_mode(), kz_app.get_benchmark_duration(), kz_app.get_benchmark_params()"))
        << error;
    // Lua cuts a call to one value unless it is last in the list, so the first two calls give one
    // each and get_benchmark_params gives its three: 1 + 1 + 3 = 5.
    ASSERT_EQ(5u, results.size());
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ(30000, results[1].integer);
    EXPECT_EQ(1280, results[2].integer);
    EXPECT_EQ(720, results[3].integer);
    EXPECT_EQ("4X MSAA", results[4].text);
    // 2.5 and 4.0 have exact float forms, so they can be compared for equality after passing from
    // float to Lua number.
    EXPECT_EQ((std::vector<double>{2.5, 4.0}), numbers_of("return kz_app.get_tessellation_levels()"));
    EXPECT_EQ(0, integer_of("return kz_app.get_benchmark_display_score_state()"));
    ASSERT_TRUE(run("return kz_app.get_data_dynlib_filename()")) << error;
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ("libdata.so", results[0].text);
    EXPECT_EQ(1, results[1].integer);
    EXPECT_EQ(3, integer_of("return kz_app.get_data_int('level')"));
    EXPECT_EQ("ada", text_of("return kz_app.get_data_str128('player')"));

    // What a script hands back: values, a score, a title and the stop request.
    ASSERT_TRUE(run(
        "kz_app.set_data_float('speed', 1.5); kz_app.set_data_4f('tint', 1, 0.5, 0.25, 1);"
        " kz_app.set_title_bar('Level 3'); kz_app.set_benchmark_score(500, 60, 55, 70); kz_app.stop_demo()"))
        << error;
    float speed = 0.0f;
    EXPECT_EQ(1, ksl_app_get_data_float("speed", &speed));
    EXPECT_FLOAT_EQ(1.5f, speed);
    float tint[4] = {};
    EXPECT_EQ(1, ksl_app_get_data_4f("tint", tint));
    EXPECT_FLOAT_EQ(0.25f, tint[2]);
    EXPECT_STREQ("Level 3", ksl_app_get_title_bar());
    EXPECT_TRUE(ksl_app_get_stop_demo_state());
    EXPECT_TRUE(ksl_app_is_benchmark_completed());
    int score = 0;
    ksl_app_get_benchmark_score(&score, nullptr, nullptr, nullptr);
    EXPECT_EQ(500, score);
    // The host's level and player and the script's speed and tint share one list.
    EXPECT_EQ(4, integer_of("return kz_app.get_num_data()"));
}

TEST_F(AppModuleTest, DataFunctionsWantAStringName) {
    // 200 characters are too long for the 128-byte getter, which returns 127, but fit the 256-byte
    // one, which returns them all.
    ksl_app_set_data_str("long", std::string(200, 'q').c_str());
    struct Case {
        const char* snippet;
        std::vector<double> numbers; // what it returns, when numbers
    };
    const Case cases[] = {
        {"return kz_app.get_data_4f(5)", {0}}, // not a string: a single 0.0
        {"return kz_app.get_data_4f('missing')", {0, 0, 0, 0}},
        {"return kz_app.get_data_4f('long')", {0, 0, 0, 1}}, // a text's four-number field
        {"return kz_app.get_data_int('missing')", {0}},
        {"return kz_app.get_data_float(7)", {0}},
        {"return kz_app.is_data_available('long')", {1}},
        {"return kz_app.is_data_available()", {0}},
    };
    // numbers_of reads a boolean as 1 or 0, so the availability cases fit the same table as the
    // numeric ones.
    for (const Case& c : cases)
        EXPECT_EQ(c.numbers, numbers_of(c.snippet)) << c.snippet;
    EXPECT_EQ(std::string(127, 'q'), text_of("return kz_app.get_data_str128('long')"));
    EXPECT_EQ(std::string(200, 'q'), text_of("return kz_app.get_data_str256('long')"));
    EXPECT_EQ("", text_of("return kz_app.get_data_str256(12)"));

    // Setters need a string name; set_data_str needs exactly two strings.
    ASSERT_TRUE(
        run("kz_app.set_data_int(5, 1); kz_app.set_data_float(nil, 2); kz_app.set_data_str('a', 'b', 'c');"
            " kz_app.set_data_str('n', 5)"))
        << error;
    int count = 0;
    ksl_app_get_data_list_size(&count);
    // Only "long" is there. All four calls were ignored without raising a Lua error, including the
    // one whose second argument is the number 5, which Lua itself could have converted to a
    // string.
    EXPECT_EQ(1, count);
    ASSERT_TRUE(run("kz_app.set_data_str('a', 'b')")) << error;
    EXPECT_EQ(1, ksl_app_is_data_available("a"));
    // The snippet also empties the list for the check that follows. text_of gives an empty text
    // for a result that is not a string as well, so this shows only that no title came back.
    EXPECT_EQ("", text_of("kz_app.clear_data_list(); return kz_app.get_title_bar()"));
    EXPECT_EQ(0, integer_of("return kz_app.get_num_data()"));
}

// A script reads the title while another thread sets it: every text it gets is one the other thread
// set, whole (one letter throughout), never the freed or half-written buffer of a replaced one.
TEST_F(AppModuleTest, TheTitleReadWhileAnotherThreadSetsItIsWhole) {
    // Each title repeats one letter, 'a' for even i and 'b' for odd, with lengths from 1 to 600. A
    // text mixed from two titles would therefore hold both letters, which the script's comparison
    // with string.rep detects.
    std::thread setter([] {
        // Lengths that grow past the buffer now and then, so a replaced text is also freed.
        for (int i = 0; i < 4000; ++i)
            ksl_app_set_title_bar(std::string(1 + i % 600, i % 2 ? 'b' : 'a').c_str());
    });
    const bool ran = run("for i = 1, 4000 do\n"
                         "  local t = kz_app.get_title_bar()\n"
                         "  if t ~= '' and t ~= string.rep(t:sub(1, 1), #t) then return t end\n"
                         "end\n"
                         "return 'whole'");
    // The join comes before the assertions because a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    setter.join();
    ASSERT_TRUE(ran) << error;
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ("whole", results[0].text);
}

TEST_F(AppModuleTest, ModuleListsAllItsNames) {
    // The function count and the number of listed lines are checked separately and differ by one.
    // Adding a function to the module means updating these numbers, and the first or last name too
    // if it goes at either end.
    EXPECT_EQ(30u, ksl::LuaLibKslApp::_num_lua_funcs);
    const std::vector<std::string> lines = kstest::module_listing(log, "app");
    ASSERT_EQ(29u, lines.size());
    EXPECT_EQ("kz_app.get_run_mode", lines.front());
    EXPECT_EQ("kz_app.get_data_str256", lines.back());
}

} // namespace
