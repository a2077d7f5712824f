// The engine window's record without a GL context: frame timing and rates, and what it answers
// before it has a render window or scene data.
#include "ksl_window3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Window3D, FrameRatesAfterEachFullSecond) {
    struct Case {
        std::vector<float> frames;
        int cur, avg;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 0.25f}, -1, -1},      // under a second: not yet known
        {{0.25f, 0.25f, 0.25f, 0.25f}, 4, 4}, // the fourth frame closes the period
        {{1.5f}, 1, 0},                       // 1 / 1.5 truncated
    };
    for (const Case& c : cases) {
        ksl::Window3D w;
        for (float dt : c.frames)
            w.update_elapsed_time(dt);
        EXPECT_EQ(c.cur, w.get_fps_cur());
        EXPECT_EQ(c.avg, w.get_fps_avg());
        EXPECT_EQ(c.frames.size(), w.get_frames_counter());
        EXPECT_FLOAT_EQ(c.frames.back(), w.get_dt());
    }
}

TEST(Window3D, WithoutRenderWindowOrSceneDataEverythingAnswersZero) {
    ksl::Window3D w;
    EXPECT_EQ(0, w.update_size(10, 10));
    EXPECT_EQ(0, w.get_width());
    EXPECT_EQ(0, w.apply_ctx(true));
    EXPECT_EQ(0, w.set_vsync(true));
    EXPECT_EQ(nullptr, w.fetch_KSC_camera(1));
    EXPECT_EQ(nullptr, w.fetch_KSC_mesh(1));
    EXPECT_EQ(nullptr, w.fetch_scene_node_from_cache("x"));
    EXPECT_EQ(0, w.cleanup_scripts());
    EXPECT_EQ(1, w.cleanup());
    EXPECT_EQ(0, w.syphon_get_texture_width());
    EXPECT_EQ(std::string("window3d_") + std::to_string(w.getid()), w.get_name());
    EXPECT_TRUE(w.get_init_pending());
    EXPECT_TRUE(w.get_timer_due());
}

} // namespace
