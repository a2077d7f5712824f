// The player's settings record and its defaults.
#include "kestrun_settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The record is declared with no initializer, so every value checked must come from the type
// itself; a field it leaves unset would be read here with an indeterminate value.
TEST(Settings, FreshRecordHoldsTheDefaults) {
    KSLAPP_Settings s;
    EXPECT_EQ(640, s.window_width);
    EXPECT_EQ(480, s.window_height);
    EXPECT_EQ(-1, s.window_offset_x);
    EXPECT_EQ(-1, s.window_offset_y);
    EXPECT_FALSE(s.window_offsets_enabled);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.fullscreen_set);
    EXPECT_EQ(3, s.trace_level);
    EXPECT_TRUE(s.traces_enabled);
    EXPECT_FALSE(s.console_output);
    EXPECT_EQ(2, s.traces_header_type);
    EXPECT_EQ("", s.demofile);
    EXPECT_EQ(-1, s.requested_width);
    EXPECT_EQ(-1, s.requested_height);
    EXPECT_EQ("Kestrun Player", s.app_name);
    EXPECT_EQ("event3", s.rpi_ts_ev_name);
    EXPECT_EQ(1000000u, s.polling_interval_us);
    EXPECT_FALSE(s.load_anttweakbar);
    EXPECT_TRUE(s.load_box2d);
    // Range loops check every element, so the arrays can change length without an edit here.
    for (int id : s.plugin_ids)
        EXPECT_EQ(0, id);
    for (int t : s.boxes_transparency)
        EXPECT_EQ(255, t);
    EXPECT_EQ(-1, s.sw_renderer);
    EXPECT_EQ(0, s.lts);
    EXPECT_TRUE(s.check_version);
}

TEST(Settings, BuildDateJoinsDayAndTime) {
    KSLAPP_Settings s;
    // Same layout as __DATE__, '@', __TIME__: a day below 10 is padded with a space, hence two
    // spaces before the 1. EXPECT_STREQ compares the characters, not the pointers.
    EXPECT_STREQ("Jun  1 2022@09:04:12", s.build_date);
    EXPECT_STREQ("Jun  1 2022@09:04:12", g_settings.build_date);
}

} // namespace
