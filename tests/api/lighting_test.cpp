// kz_asus_aura and kz_logiled: inert without their plug-ins (no file name is registered for either),
// and with the recording fakes every call passes its arguments in order and hands back the answers.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_asus_aura.h"
#include "fake_logiled.h"
#include "api/plugins/ksl_api_asus_aura.h"
#include "api/plugins/ksl_api_logiled.h"
#include "module_listing.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include <string>
#include <vector>

namespace {

class LightingTest : public kstest::PluginFakeTest {
protected:
    // The results of a snippet as integers.
    std::vector<long long> integers_of(const std::string& snippet) {
        EXPECT_TRUE(run(snippet)) << error;
        std::vector<long long> out;
        // The number of values counts as well: a function that returns nothing gives an empty
        // vector, which differs from {0}.
        for (const kstest::LuaValue& v : results)
            out.push_back(v.integer);
        return out;
    }

    kstest::LogCapture log;
};

struct Case {
    std::string snippet;
    std::string call; // the plug-in's last recorded call, "" for none
    std::vector<long long> results;
};

TEST(LightingSlots, EveryOperationSitsAtTheSlotOfItsRow){
// The two macros are the parameters of the included file, which is expanded once for each plug-in
// interface. The second pair is defined with no #undef in between, so the included file has to
// undefine both names itself.
#define KSTEST_SLOT_INTERFACE ksc::AsusAuraSdkPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_asus_aura_plugin.inc"
#include "fake_plugin_slots.inc"
#define KSTEST_SLOT_INTERFACE ksc::LogitechLedSdkPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_logiled_plugin.inc"
#include "fake_plugin_slots.inc"
}

TEST_F(LightingTest, WithoutThePluginsEveryFunctionAnswersZero) {
    // Only the results are compared here, as there is no fake to record a call. The kz_asus_aura
    // setters return no value at all, while each kz_logiled function returns 0.
    const Case cases[] = {
        {"return kz_asus_aura.get_num_mb_light_ctrl()", "", {0}},
        {"return kz_asus_aura.get_num_mb_light_ctrl()", "", {0}},
        {"return kz_asus_aura.get_mb_light_ctrl_num_leds(0)", "", {0}},
        {"return kz_asus_aura.set_mb_mode(0, 1)", "", {}},
        {"return kz_asus_aura.set_mb_led_color(0, 0, 1, 2, 3)", "", {}},
        {"return kz_asus_aura.get_num_gpu_light_ctrl()", "", {0}},
        {"return kz_asus_aura.get_gpu_light_ctrl_num_leds(0)", "", {0}},
        {"return kz_asus_aura.set_gpu_mode(0, 1)", "", {}},
        {"return kz_asus_aura.set_gpu_led_color(0, 0, 1, 2, 3)", "", {}},
        {"return kz_logiled.set_flash_lighting(1, 2, 3, 4, 5)", "", {0}},
        {"return kz_logiled.set_key_lighting(1, 2, 3, 4)", "", {0}},
        {"return kz_logiled.set_lighting(1, 2, 3)", "", {0}},
        {"return kz_logiled.set_pulse_lighting(1, 2, 3, 4, 5)", "", {0}},
        {"return kz_logiled.set_target('rgb')", "", {0}},
        {"return kz_logiled.stop_effects()", "", {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.results, integers_of(c.snippet)) << c.snippet;
    // Through the C functions a missing plug-in shows as a return of 0 with the output untouched,
    // so count keeps its 9. The colour pointer is valid, so that 0 is not owed to a null argument.
    unsigned count = 9;
    unsigned char rgb[3] = {1, 2, 3};
    EXPECT_EQ(0, ksl_asus_aura_get_num_mb_light_ctrl(&count));
    EXPECT_EQ(9u, count);
    EXPECT_EQ(0, ksl_asus_aura_set_gpu_led_color(0, 0, rgb));
    EXPECT_FALSE(ksl_logitech_led_sdk_stop_effects());
}

TEST_F(LightingTest, TheBoardLightingPassesCountsModesAndColoursInOrder) {
    // The name has to be registered before the first call that acquires the plug-in, since that
    // call does the loading.
    register_fake("AsusAuraSdk", "plugin_ksc_fakeasus_aura_x32.so");
    unsigned count = 0;
    // The first acquire loads the fake; a null count asks nothing.
    EXPECT_EQ(0, ksl_asus_aura_get_num_gpu_light_ctrl(nullptr));
    // Comes after the call that loads the fake. The empty call list then proves that the null
    // count was turned away before it reached the plug-in, and the null colour is checked in the
    // same way.
    FakeAsusAura* fake = kstest::fake<FakeAsusAura>(ksl_asus_aura_peek_plugin());
    ASSERT_NE(nullptr, fake);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(0, ksl_asus_aura_set_mb_led_color(0, 0, nullptr));
    EXPECT_TRUE(fake->calls.empty());
    fake->answers["get_num_mb_light_ctrl"] = 2;
    fake->answers["get_mb_light_ctrl_num_leds"] = 8;
    fake->answers["get_num_gpu_light_ctrl"] = 1;
    // Larger than 2147483647, so a signed 32-bit step on the way to the script would show as
    // -294967296.
    fake->answers["get_gpu_light_ctrl_num_leds"] = 4000000000.0;
    EXPECT_EQ(1, ksl_asus_aura_get_num_mb_light_ctrl(&count));
    EXPECT_EQ(2u, count);
    // Index arguments such as 1 and 7 differ within a row, so swapped ones would show in the
    // recorded text. The mode -1 must arrive with its sign, and the colour component 256 becomes
    // 0.
    const Case cases[] = {
        {"return kz_asus_aura.get_num_mb_light_ctrl()", "get_num_mb_light_ctrl()", {2}},
        {"return kz_asus_aura.get_mb_light_ctrl_num_leds(1)", "get_mb_light_ctrl_num_leds(1)", {8}},
        {"return kz_asus_aura.set_mb_mode(1, -1)", "set_mb_mode(1, -1)", {}},
        // Each component keeps the low 8 bits of the integer: 300 sends 44, -1 255.
        {"return kz_asus_aura.set_mb_led_color(0, 0, 300, 0, 0)",
         "set_mb_led_color(0, 0, rgb(44, 0, 0))",
         {}},
        {"return kz_asus_aura.set_mb_led_color(1, 7, 10, 256, -1)",
         "set_mb_led_color(1, 7, rgb(10, 0, 255))",
         {}},
        {"return kz_asus_aura.get_num_gpu_light_ctrl()", "get_num_gpu_light_ctrl()", {1}},
        {"return kz_asus_aura.get_gpu_light_ctrl_num_leds(3)",
         "get_gpu_light_ctrl_num_leds(3)",
         {4000000000}},
        {"return kz_asus_aura.set_gpu_mode(0, 4)", "set_gpu_mode(0, 4)", {}},
        {"return kz_asus_aura.set_gpu_led_color(2, 3, 1, 2, 3)", "set_gpu_led_color(2, 3, rgb(1, 2, 3))", {}},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the size of 1 means that one script call makes exactly one
        // plug-in call, with no extra query for a count beforehand.
        fake->calls.clear();
        EXPECT_EQ(c.results, integers_of(c.snippet)) << c.snippet;
        EXPECT_EQ(c.call, fake->last()) << c.snippet;
        EXPECT_EQ(1u, fake->calls.size()) << c.snippet;
    }
    // The setters report success whatever the plug-in does.
    unsigned char rgb[3] = {9, 8, 7};
    // Controller 5 lies beyond the 2 the fake reports, yet the call goes through with its indices
    // unchanged: this layer does no range check.
    EXPECT_EQ(1, ksl_asus_aura_set_mb_led_color(5, 6, rgb));
    EXPECT_EQ("set_mb_led_color(5, 6, rgb(9, 8, 7))", fake->last());
    EXPECT_EQ(1, ksl_asus_aura_set_gpu_mode(1, 2));
}

TEST_F(LightingTest, TheKeyboardLightingPassesItsArgumentsAndThePluginsAnswers) {
    register_fake("LogitechLedSdk", "plugin_ksc_fakelogiled_x32.so");
    EXPECT_FALSE(ksl_logitech_led_sdk_set_target("all")); // loads the fake, which answers false
    FakeLogiLed* fake = kstest::fake<FakeLogiLed>(ksl_logiled_peek_plugin());
    ASSERT_NE(nullptr, fake);
    EXPECT_EQ("set_target(\"all\")", fake->last());
    // Every answer is switched from false to 1, so the {1} in each row below has to come from the
    // plug-in.
    for (const char* op : {"set_target", "set_lighting", "set_key_lighting", "set_pulse_lighting",
                           "set_flash_lighting", "stop_effects"})
        fake->answers[op] = 1;
    const Case cases[] = {
        {"return kz_logiled.set_flash_lighting(1, 2, 3, 4, 5)", "set_flash_lighting(1, 2, 3, 4, 5)", {1}},
        {"return kz_logiled.set_key_lighting(30, -1, 50, 100)", "set_key_lighting(30, -1, 50, 100)", {1}},
        {"return kz_logiled.set_lighting(100, 0, 25)", "set_lighting(100, 0, 25)", {1}},
        {"return kz_logiled.set_pulse_lighting(5, 4, 3, 2, 1)", "set_pulse_lighting(5, 4, 3, 2, 1)", {1}},
        {"return kz_logiled.set_target('rgb')", "set_target(\"rgb\")", {1}},
        {"return kz_logiled.stop_effects()", "stop_effects()", {1}},
    };
    for (const Case& c : cases) {
        // Without this, last() could still hold the previous row's call when a function fails to
        // reach the plug-in.
        fake->calls.clear();
        EXPECT_EQ(c.results, integers_of(c.snippet)) << c.snippet;
        EXPECT_EQ(c.call, fake->last()) << c.snippet;
    }
    // Turning one answer back to 0 shows that the script's result follows the plug-in and is not a
    // fixed success.
    fake->answers["stop_effects"] = 0;
    EXPECT_EQ((std::vector<long long>{0}), integers_of("return kz_logiled.stop_effects()"));
}

TEST_F(LightingTest, BothModulesListAllTheirEntries) {
    const std::vector<std::string> aura = kstest::module_listing(log, "asus_aura");
    // Has to be an ASSERT, because front() and back() on an empty vector are undefined. No fake is
    // registered in this test, so the listings do not depend on the plug-ins.
    ASSERT_EQ(8u, aura.size());
    EXPECT_EQ("kz_asus_aura.get_num_mb_light_ctrl", aura.front());
    EXPECT_EQ("kz_asus_aura.set_gpu_led_color", aura.back());
    const std::vector<std::string> led = kstest::module_listing(log, "logiled");
    EXPECT_EQ((std::vector<std::string>{"kz_logiled.set_flash_lighting", "kz_logiled.set_key_lighting",
                                        "kz_logiled.set_lighting", "kz_logiled.set_pulse_lighting",
                                        "kz_logiled.set_target", "kz_logiled.stop_effects"}),
              led);
}

} // namespace
