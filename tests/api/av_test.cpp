// kz_av and the video rows of kz_texture through the real video plug-in: scripts play generated
// clips into textures whose pixels are read back from the GPU; without the plug-in every call
// answers its failure values.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "kstest_clips.h"
#include "kstest_files.h"
#include "kstest_wait.h"

#include "ksl_scene_data.h"

#include "api/common/ksl_api_video_texture.h"

#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"

#include <string>
#include <vector>

namespace {

using kstest::wait_until;

class AvApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Sound goes to a device that plays nothing.
        kstest::use_alsa_default(home.path(), "type null");
    }

    // Registers the plug-in file for "FFmpeg" and its folder on the search path, as the player does;
    // the first acquiring call loads it.
    void register_plugin() {
        const std::string path = KSTEST_FFMPEG_PLUGIN;
        const size_t slash = path.rfind('/');
        ASSERT_EQ(1, kernel->add_dir_to_plugin_search_path(path.substr(0, slash + 1).c_str()));
        ASSERT_EQ(1, core->register_plugin_filename("FFmpeg", path.substr(slash + 1).c_str()));
    }

    std::string clip(const kstest::ClipSpec& spec) {
        const std::string path = kstest::make_clip(KSTEST_CLIPS_DIR, spec);
        EXPECT_FALSE(path.empty()) << spec.name << " could not be made (make_clip says why)";
        return path;
    }

    // The texture's level 0 as the GPU holds it, in `format` (GL_RGB or GL_RED).
    std::vector<unsigned char> gpu_pixels(int node_id, GLenum format, int channels) {
        ksc::Texture* t = static_cast<ksc::Texture*>(window->fetch_KSC_texture(node_id));
        EXPECT_NE(nullptr, t);
        if (!t || !t->get_data_ptr()->opengl_texture_id) return {};
        std::vector<unsigned char> texels(t->get_width() * t->get_height() * channels);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, t->get_data_ptr()->opengl_texture_id);
        glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return texels;
    }

    // Runs the update snippet until the frames-uploaded count has grown by `frames`.
    bool upload_frames(int id, const std::string& update, int frames) {
        const long long start = uploaded(id);
        return wait_until([&] {
            run(update);
            return uploaded(id) >= start + frames;
        });
    }

    long long uploaded(int id) {
        return numbers_of("return kz_av.video_get_frame_stats(" + std::to_string(id) + ")").at(1);
    }

    kstest::TempDir home;
};

TEST_F(AvApiTest, AScriptPlaysAClipIntoATextureWhosePixelsChangeFromFrameToFrame) {
    register_plugin();
    const std::string path = clip(kstest::kClipAV);
    const long long id = integer_of("return kz_av.decoder_open('" + path + "', 1)");
    ASSERT_GT(id, 0);
    const std::string ids = std::to_string(id);
    EXPECT_EQ((std::vector<double>{64, 48}), numbers_of("return kz_av.video_get_resolution(" + ids + ")"));
    EXPECT_EQ(2, integer_of("return kz_av.get_duration(" + ids + ")"));
    ASSERT_TRUE(run("return kz_av.get_codec_name(" + ids + ")")) << error;
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ("mpeg4", results[0].text);
    EXPECT_EQ("aac", results[1].text);
    const std::vector<double> streams = numbers_of("return kz_av.get_streams_index(" + ids + ")");
    EXPECT_GE(streams.at(0), 0);
    EXPECT_GE(streams.at(1), 0);
    EXPECT_EQ(50, numbers_of("return kz_av.get_num_frames(" + ids + ")").at(0));

    ASSERT_TRUE(run("kz_av.start_audio_video_processing(" + ids + ", 1, 1)")) << error;
    const long long texture = integer_of("return kz_av.video_init_texture_rgb24(" + ids + ")");
    ASSERT_GT(texture, 0);
    const std::string update =
        "kz_av.video_update_texture_rgb24(" + ids + ", " + std::to_string(texture) + ")";
    ASSERT_TRUE(upload_frames(static_cast<int>(id), update, 1));
    const std::vector<unsigned char> first = gpu_pixels(static_cast<int>(texture), GL_RGB, 3);
    ASSERT_EQ(64u * 48u * 3u, first.size());
    ASSERT_TRUE(upload_frames(static_cast<int>(id), update, 5));
    EXPECT_NE(first, gpu_pixels(static_cast<int>(texture), GL_RGB, 3));
    // testsrc is colourful: the frame is not a blank texture.
    int lit = 0;
    for (unsigned char c : first)
        lit += c > 40;
    EXPECT_GT(lit, 1000);

    const std::vector<double> stats = numbers_of("return kz_av.video_get_frame_stats(" + ids + ")");
    EXPECT_GE(stats.at(0), stats.at(1)); // decoded, then uploaded
    EXPECT_EQ(1, integer_of("return kz_av.seek_frame_time(" + ids + ", 1.9)"));
    // Past the end of the 2 s clip, NaN and times beyond the int range are refused.
    for (const char* time : {"2.9", "0/0", "1e12", "-1e12"})
        EXPECT_EQ(0, integer_of("return kz_av.seek_frame_time(" + ids + ", " + time + ")")) << time;
    ASSERT_TRUE(run("kz_av.pause(" + ids + ", 1) kz_av.set_volume(" + ids +
                    ", 0.5) kz_av.stop_audio_video_processing(" + ids + ") kz_av.decoder_close(" + ids + ")"))
        << error;
    ASSERT_TRUE(run("return kz_av.get_codec_name(" + ids + ")")) << error;
    EXPECT_EQ("", results.at(0).text);
    EXPECT_EQ("", results.at(1).text);
    EXPECT_EQ(0, integer_of("return kz_av.get_duration(" + ids + ")"));
}

// The chroma planes of a 65x49 picture are 33x25; the planes follow the picture.
TEST_F(AvApiTest, AnOddSizedClipPlaysIntoThreeYuvTextures) {
    register_plugin();
    const std::string path = clip(kstest::kClipOdd);
    ASSERT_EQ(1, integer_of("return kz_av.set_option_str('video_pixel_fmt', 'yuv420p')"));
    const long long id = integer_of("return kz_av.decoder_open('" + path + "', 1)");
    ASSERT_GT(id, 0);
    const std::string ids = std::to_string(id);
    ASSERT_TRUE(run("return kz_av.video_init_texture_yuv420(" + ids + ")")) << error;
    ASSERT_EQ(3u, results.size());
    const int y = static_cast<int>(results[0].integer);
    const int u = static_cast<int>(results[1].integer);
    const int v = static_cast<int>(results[2].integer);
    ASSERT_TRUE(run("kz_av.start_audio_video_processing(" + ids + ", 1, 0)")) << error;
    const std::string update = "return kz_av.video_update_texture_yuv420(" + ids + ", " + std::to_string(y) +
                               ", 0, " + std::to_string(u) + ", 1, " + std::to_string(v) + ", 2)";
    ASSERT_TRUE(upload_frames(static_cast<int>(id), update, 1));
    const std::vector<unsigned char> luma = gpu_pixels(y, GL_RED, 1);
    EXPECT_EQ(65u * 49u, luma.size());
    EXPECT_EQ(33u * 25u, gpu_pixels(u, GL_RED, 1).size());
    ASSERT_TRUE(upload_frames(static_cast<int>(id), update, 5));
    EXPECT_NE(luma, gpu_pixels(y, GL_RED, 1));
    // The last chroma column is written too: not all of it is the texture's zero fill.
    const std::vector<unsigned char> chroma = gpu_pixels(u, GL_RED, 1);
    int last_column = 0;
    for (int row = 0; row < 25; ++row)
        last_column += chroma[row * 33 + 32] != 0;
    EXPECT_GT(last_column, 0);
}

// A block without a picture gets no texture: every form answers 0 and files no node, in the window
// or in the engine scene.
TEST_F(AvApiTest, ABlockWithoutVideoGetsNoTextureNode) {
    register_plugin();
    const std::string path = clip(kstest::kClipStereo);
    const long long id = integer_of("return kz_av.decoder_open('" + path + "', 1)");
    ASSERT_GT(id, 0);
    const std::string ids = std::to_string(id);
    auto textures = [&] {
        return std::make_pair(window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE),
                              core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    };
    const auto before = textures();
    const std::vector<std::string> calls = {
        "video_init_texture_rgb24(" + ids + ")", "video_init_texture(" + ids + ", 0)",
        "video_init_texture_rgb24(0)", "video_init_texture_yuv420(" + ids + ")"};
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(run("return kz_av." + call)) << error;
        for (const auto& result : results)
            EXPECT_EQ(0, result.integer);
        EXPECT_EQ(before, textures());
    }
}

TEST_F(AvApiTest, TheTextureModulesVideoStreamGrabsFramesIntoItsTexture) {
    register_plugin();
    const std::string path = clip(kstest::kClipAV);
    const long long texture = integer_of("return kz_texture.video_stream_open('" + path + "', 1, 1)");
    ASSERT_GT(texture, 0);
    const std::string t = std::to_string(texture);
    EXPECT_EQ(2, integer_of("return kz_texture.video_get_duration(" + t + ")"));
    EXPECT_DOUBLE_EQ(25.0, number_of("return kz_texture.video_get_framerate(" + t + ")"));
    const std::vector<unsigned char> blank = gpu_pixels(static_cast<int>(texture), GL_RGB, 3);
    EXPECT_TRUE(
        wait_until([&] { return integer_of("return kz_texture.video_stream_grab_frame(" + t + ")") == 1; }));
    const std::vector<unsigned char> first = gpu_pixels(static_cast<int>(texture), GL_RGB, 3);
    EXPECT_NE(blank, first);
    int grabbed = 0;
    EXPECT_TRUE(wait_until([&] {
        grabbed += static_cast<int>(integer_of("return kz_texture.video_stream_grab_frame(" + t + ")"));
        return grabbed >= 5;
    }));
    EXPECT_NE(first, gpu_pixels(static_cast<int>(texture), GL_RGB, 3));
    ASSERT_TRUE(run("kz_texture.video_seek_frame_time(" + t + ", 1) kz_texture.video_seek_frame(" + t +
                    ", 3) kz_texture.video_stream_close(" + t + ")"))
        << error;
    EXPECT_EQ(0, integer_of("return kz_texture.video_stream_grab_frame(" + t + ")"));
    // A node that is not a texture, and a file that does not open.
    EXPECT_EQ(0,
              integer_of("return kz_texture.video_stream_grab_frame(kz_camera.create_persp(60, 1, 1, 100))"));
    EXPECT_EQ(0, integer_of("return kz_texture.video_stream_open('" + home.file("none.mp4") + "', 1, 2)"));
}

// A stream that does not open answers 0 and leaves no texture node, in the window or in the engine
// scene, and hands out no id; one that opens files exactly one.
TEST_F(AvApiTest, AStreamThatDoesNotOpenLeavesNoTextureNode) {
    register_plugin();
    const std::string not_video = home.file("notes.mp4");
    kstest::write_file(not_video, "plain text, no video here");
    auto textures = [&] {
        return std::make_pair(window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE),
                              core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    };
    const auto before = textures();
    const struct {
        std::string path;
        int absolute, kind;
    } cases[] = {
        {home.file("none.mp4"), 1, 2}, {not_video, 1, 1}, {"no_such_folder/none.mp4", 0, 1}, {"", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(0, integer_of("return kz_texture.video_stream_open('" + c.path + "', " +
                                std::to_string(c.absolute) + ", " + std::to_string(c.kind) + ")"));
        int node_id = -7;
        EXPECT_EQ(0, ksl_video_stream_open(0, &node_id, c.path.c_str(), c.absolute, c.kind));
        EXPECT_EQ(-7, node_id);
        EXPECT_EQ(before, textures());
    }
    const long long opened =
        integer_of("return kz_texture.video_stream_open('" + clip(kstest::kClipAV) + "', 1, 1)");
    ASSERT_GT(opened, 0);
    EXPECT_EQ(std::make_pair(before.first + 1, before.second + 1), textures());
    ASSERT_TRUE(run("kz_texture.video_stream_close(" + std::to_string(opened) + ")")) << error;
}

TEST_F(AvApiTest, WithoutThePluginEveryCallAnswersItsFailureValues) {
    const std::string path = clip(kstest::kClipAV);
    EXPECT_EQ(0, integer_of("return kz_av.decoder_open('" + path + "', 1)"));
    EXPECT_EQ((std::vector<double>{-1, -1}), numbers_of("return kz_av.get_streams_index(2)"));
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return kz_av.video_get_frame_stats(2)"));
    EXPECT_EQ(0, integer_of("return kz_av.set_option_str('video_pixel_fmt', 'rgb24')"));
    EXPECT_EQ(0, integer_of("return kz_av.video_init_texture_rgb24(2)"));
    EXPECT_EQ(0, integer_of("return kz_texture.video_stream_open('" + path + "', 1, 1)"));
    EXPECT_EQ(0.0, number_of("return kz_texture.video_get_framerate(2)"));
    EXPECT_EQ(nullptr, ksl::Kernel::get()->get_plugin_ffmpeg());
}

// With the plug-in loaded, an id that names no open block: the frame counters answer -1, the
// stream indices and the other counts 0.
TEST_F(AvApiTest, AnIdOfNoOpenBlockAnswersItsOwnValues) {
    register_plugin();
    ASSERT_EQ(1, integer_of("return kz_av.set_option_1i('num_video_threads', 1)"));
    const struct {
        const char* call;
        std::vector<double> answer;
    } cases[] = {
        {"video_get_frame_stats", {-1, -1}}, {"get_streams_index", {0, 0}}, {"get_num_frames", {0, 0}},
        {"video_get_resolution", {0, 0}},    {"get_duration", {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, numbers_of(std::string("return kz_av.") + c.call + "(77)")) << c.call;
}

TEST_F(AvApiTest, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    register_plugin();
    ASSERT_EQ(1, integer_of("return kz_av.set_option_1i('num_video_threads', 1)"));
    EXPECT_EQ("", hostile_sweep("av"));
}

} // namespace
