// Tweak bars: without the plug-in every call answers its absent value; with the recording fake the
// calls pass their arguments in order, variables bind to the script's globals by name and edited
// values come back into them.
#include <gtest/gtest.h>

#include "plugin_fake_harness.h"
#include "fake_twbar.h"
#include "api/utils/ksl_api_twbar.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tests that need the plug-in call load_fake first and stop on a null result, because the hooks
// are set through that pointer.
class TwbarTest : public kstest::PluginFakeTest {
protected:
    // Registers the fake and loads it through the one acquiring call.
    FakeTwbar* load_fake() {
        register_fake("AntTweakBar", "plugin_ksc_faketwbar_x32.so");
        // Besides loading the plug-in, this records an init(true) call, which later call lists
        // must include or filter out. Without a plug-in the result is 0 too, so the returned
        // pointer is what shows whether the load worked.
        if (integer_of("return kz_utils.twbar_init(1)") != 0) return nullptr; // the fake answers false
        return kstest::fake<FakeTwbar>(ksl_twbar_peek_plugin());
    }
};

TEST(TwbarSlots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::AntTweakBarPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_anttweakbar_plugin.inc"
#include "fake_plugin_slots.inc"
}

// The absent value depends on the call: handling an event and creating a bar answer 0, while a
// mouse move and a bar id answer -1.
TEST_F(TwbarTest, WithoutThePluginEveryCallAnswersItsAbsentValue) {
    XEvent event{};
    EXPECT_EQ(0, ksl_twbar_process_messages(&event));
    EXPECT_EQ(-1, ksl_twbar_mouse_move(1, 2));
    EXPECT_EQ(-1, ksl_twbar_get_bar_id(0));
    // Any value but 0 would do; it shows that a failed create leaves the caller's id untouched.
    int bar = 42;
    EXPECT_EQ(0, ksl_twbar_create("b", "", &bar));
    EXPECT_EQ(42, bar);
    ksl_twbar_terminate();
    // The results are init, the created bar and the global, in that order. The script goes on with
    // bar 0, and speed keeps its 5 because an update without a plug-in writes nothing back.
    EXPECT_EQ((std::vector<double>{0, 0, 5}), numbers_of(R"lua(
        speed = 5
        local created = kz_utils.twbar_create("bar", "")
        kz_utils.twbar_add_var_integer(created, "speed", "")
        kz_utils.twbar_update()
        kz_utils.twbar_draw()
        return kz_utils.twbar_init(1), created, speed)lua"));
}

TEST_F(TwbarTest, CallsPassTheirArgumentsInOrder) {
    FakeTwbar* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // The new id goes out through the pointer and 1 reports success; the Lua function then returns
    // the id itself, 7.
    fake->on_create = [](const char*, const char*, int* bar) {
        *bar = 7;
        return 1;
    };
    EXPECT_EQ(7, integer_of("return kz_utils.twbar_create('Main', 'size=200,100')"));
    // One chunk runs the calls in the order in which they are expected below. The nil caption has
    // to reach the plug-in as a null pointer, not as an empty string.
    ASSERT_TRUE(
        run("kz_utils.twbar_define(' GLOBAL help=x ') kz_utils.twbar_resize(640, 480)"
            " kz_utils.twbar_add_separator(7) kz_utils.twbar_add_caption(7, nil) kz_utils.twbar_kill(7)"
            " kz_utils.twbar_draw() kz_utils.twbar_terminate()"))
        << error;
    std::vector<std::string> texts;
    for (const kstest::FakeCall& call : fake->calls)
        texts.push_back(call.text());
    EXPECT_EQ((std::vector<std::string>{"init(true)", "create(\"Main\", \"size=200,100\", ptr)",
                                        "define(\" GLOBAL help=x \")", "resize(640, 480)", "add_separator(7)",
                                        "add_caption(7, null)", "kill(7)", "draw()", "terminate_bars()"}),
              texts);
}

// Adding a variable looks up the global by name and passes its current value along. Of the ten add
// calls in the script, seven reach the plug-in; a global that is missing or of the wrong type
// drops its call silently.
TEST_F(TwbarTest, VariablesBindToNumberAndTableGlobalsOnly) {
    FakeTwbar* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    ASSERT_TRUE(run(R"lua(
        f, i, b, flag = 0.25, 2.5, 1, true
        colour = {r = 1, g = 0.5}
        dir = {x = 1, y = 2, z = 3}
        q = {x = 0, y = 0, z = 0, w = 1}
        kz_utils.twbar_add_var_float(3, "f", "min=0")
        kz_utils.twbar_add_var_integer(3, "i", "")
        kz_utils.twbar_add_var_boolean(3, "b", "")
        kz_utils.twbar_add_var_boolean(3, "flag", "")   -- true is no number: not added
        kz_utils.twbar_add_var_float(3, "missing", "")  -- no such global: not added
        kz_utils.twbar_add_var_rgba(3, "colour", "")
        kz_utils.twbar_add_var_xyz(3, "dir", "")
        kz_utils.twbar_add_var_dir3f(3, "dir", "")
        kz_utils.twbar_add_var_quat4f(3, "q", "")
        kz_utils.twbar_add_var_rgba(3, "f", "")         -- no table: not added
    )lua"))
        << error;
    std::vector<std::string> texts;
    // The init call recorded by load_fake is no part of what is tested here.
    for (const kstest::FakeCall& call : fake->calls)
        if (call.operation != "init") texts.push_back(call.text());
    // Values are converted on the way: i is 2.5, which has no integer form, and arrives as 0; b is
    // 1 and arrives as true. The keys b and a missing from colour count as 0, and the xyz variant
    // goes through add_var_dir3f as well.
    EXPECT_EQ((std::vector<std::string>{
                  "add_var_float(3, \"f\", 0.25, \"min=0\")", "add_var_integer(3, \"i\", 0, \"\")",
                  "add_var_boolean(3, \"b\", true, \"\")", "add_var_rgba(3, \"colour\", 1, 0.5, 0, 0, \"\")",
                  "add_var_dir3f(3, \"dir\", 1, 2, 3, \"\")", "add_var_dir3f(3, \"dir\", 1, 2, 3, \"\")",
                  "add_var_quat4f(3, \"q\", 0, 0, 0, 1, \"\")"}),
              texts);
}

// An update walks the bars and their variables, asks for the name and kind of each, reads the
// value with the getter for that kind and stores it in the global of that name. The hooks below
// feed each of these steps.
TEST_F(TwbarTest, UpdateWritesEditedValuesIntoTheGlobalsByKind) {
    FakeTwbar* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // One bar (id 9) with five variables: integer, boolean, three floats, four floats, unknown kind.
    static const char* names[] = {"count", "on", "pos", "tint", "other"};
    // Indexed together with names. Both arrays are static, so the lambdas can use them without a
    // capture.
    static const int kinds[] = {1, 5, 3, 4, 8};
    fake->answers["get_num_bars"] = 1;
    fake->answers["get_bar_id"] = 9;
    fake->on_get_num_vars = [](int, unsigned* count) {
        *count = 5;
        return 1;
    };
    fake->on_get_var_name = [](int, unsigned index, char** name) {
        *name = const_cast<char*>(names[index]);
        return 1;
    };
    fake->on_get_var_type = [](int, unsigned index, int* kind) {
        *kind = kinds[index];
        return 1;
    };
    fake->on_get_var_integer = [](int, unsigned, int* value) {
        *value = 5;
        return 1;
    };
    fake->on_get_var_boolean = [](int, unsigned, bool* value) {
        *value = true;
        return 1;
    };
    fake->on_get_var_xyz = [](int, unsigned, float* v) {
        v[0] = 1, v[1] = 2, v[2] = 3;
        return 1;
    };
    fake->on_get_var_xyzw = [](int, unsigned, float* v) {
        v[0] = 0.5f, v[1] = 0.25f, v[2] = 0, v[3] = 1;
        return 1;
    };
    // The globals exist before the update, the tables empty, so that their fields can be filled
    // in. Three floats go to x, y, z and four to r, g, b, a.
    ASSERT_TRUE(run(R"lua(
        count, on, pos, tint, other = 1, 0, {}, {}, "kept"
        kz_utils.twbar_update()
        return count, math.type(count), on, pos.x, pos.y, pos.z, tint.r, tint.g, tint.b, tint.a, other)lua"))
        << error;
    // An ASSERT, since the lines below index up to results[10].
    ASSERT_EQ(11u, results.size());
    EXPECT_EQ(5.0, results[0].number);
    // Even a variable of the integer kind comes back as a Lua float, 5.0, which matters to scripts
    // that test math.type or print the value.
    EXPECT_EQ("float", results[1].text);
    // An edited boolean is stored as the number 1, not as true, which fits twbar_add_var_boolean
    // accepting numbers and skipping true.
    EXPECT_EQ(1.0, results[2].number);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 0.5, 0.25, 0, 1}),
              (std::vector<double>{results[3].number, results[4].number, results[5].number, results[6].number,
                                   results[7].number, results[8].number, results[9].number}));
    EXPECT_EQ("kept", results[10].text);
    // No variable has the float kind, so a call here would mean that the unknown kind 8 was read
    // as a float.
    EXPECT_TRUE(fake->calls_of("get_var_float").empty());
}

} // namespace

// The X event loop hands every event to the tweak bar while a render thread may unload it: the
// unload empties the slot at once, then waits for the call in progress to return before the
// plug-in goes.
TEST_F(TwbarTest, AnUnloadWaitsForTheCallInProgress) {
    FakeTwbar* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // Taken now, because the fake must not be touched once the unload may have removed it.
    const int id = fake->get_id();
    std::atomic<bool> inside{false}, release{false}, unloaded{false};
    // Holds the call inside the plug-in until release is set. The locals captured by reference
    // stay valid because both threads are joined before the test returns.
    fake->on_process_messages = [&](void*) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    };
    // A plain int is enough: the main thread reads it after joining the writer. -1 is neither of
    // the expected answers, 0 and 1.
    int taken = -1;
    std::thread events([&] {
        XEvent event{};
        taken = ksl_twbar_process_messages(&event);
    });
    // The unload may start only once the call is known to be inside; otherwise it could finish
    // first and have nothing to wait for.
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // unload_plugin blocks until the call returns, so it needs a thread of its own while this one
    // watches.
    std::thread unloader([&] {
        ksl::Kernel::get()->unload_plugin(id);
        unloaded = true;
    });
    while (ksl_twbar_peek_plugin())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // New calls find no plug-in; the one in progress still has it.
    XEvent event{};
    // Returning at all is part of the check: release is still false, so a call that reached the
    // fake would hang here.
    EXPECT_EQ(0, ksl_twbar_process_messages(&event));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(unloaded);
    // Must come before the joins, as both threads wait for it directly or indirectly.
    release = true;
    events.join();
    unloader.join();
    EXPECT_EQ(1, taken);
    EXPECT_TRUE(unloaded);
}

// A thread hammering the tweak bar's calls while another loads and unloads it again and again:
// each call finds the plug-in whole or finds none.
TEST_F(TwbarTest, CallsWhileAnotherThreadLoadsAndUnloadsFindItWholeOrNotAtAll) {
    ASSERT_NE(nullptr, load_fake());
    std::atomic<bool> done{false};
    // strange counts answers that neither a loaded nor an absent plug-in gives. found counts calls
    // that reached the fake, without which the test could pass having met no plug-in.
    std::atomic<int> strange{0}, found{0};
    std::thread reader([&] {
        while (!done) {
            const int moved = ksl_twbar_mouse_move(3, 4); // the fake answers 0, the absent plug-in -1
            if (moved != 0 && moved != -1) ++strange;
            if (moved == 0) ++found;
            XEvent event{};
            // Loaded or not, the answer is 0 here, since this test sets no hook for the call.
            if (ksl_twbar_process_messages(&event) != 0) ++strange;
        }
    });
    for (int round = 0; round < 40; ++round) {
        // Unlike the peek, this acquires the plug-in, so each round after an unload loads it
        // again.
        ksc::Plugin* plugin = ksl_twbar_get_plugin();
        ASSERT_NE(nullptr, plugin);
        // Leaves the reader some time with the plug-in loaded before it goes again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ksl::Kernel::get()->unload_plugin(plugin->get_id());
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, strange.load());
    EXPECT_GT(found.load(), 0);
}
