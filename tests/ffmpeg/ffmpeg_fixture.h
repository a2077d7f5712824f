// A started video plug-in object and the clips of kstest_clips.h for the plug-in's tests.
#pragma once

#include "ksc_ffmpeg_block.h"
#include "ksc_simple_video_ffmpeg.h"

#include "kstest.h"
#include "kstest_clips.h"
#include "kstest_null_renderer.h"

#include <string>

namespace kstest {

class FFmpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new ksc::SimpleVideoFFmpeg();
        plugin->initialize();
        plugin->start();
    }

    void TearDown() override {
        plugin->stop();
        plugin->terminate();
        delete plugin;
    }

    std::string clip(const ClipSpec& spec) {
        const std::string path = make_clip(KSTEST_CLIPS_DIR, spec);
        EXPECT_FALSE(path.empty()) << spec.name << " could not be made (make_clip says why)";
        return path;
    }

    // Opens a clip; 0 when it does not open.
    int open(const ClipSpec& spec, bool loop = false) {
        return plugin->audio_video_open(clip(spec).c_str(), loop);
    }

    ksc::_FFmpegBlock* block(int id) { return plugin->_get_ffmpeg_block(id); }

    int decoded(int id) { return plugin->get_num_video_frames_decoded(id); }

    ksc::SimpleVideoFFmpeg* plugin = nullptr;
    NullRenderer renderer;
    TempDir dir;
};

} // namespace kstest
