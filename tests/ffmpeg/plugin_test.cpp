// The video plug-in object: identity, the block table, opening and its queries, options, and the
// playing block's threads, pause, seek and restart.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"
#include "kstest_wait.h"
#include "kstest_log.h"

#include "base/ksc_plugin_mgr.h"
#include "gpu/ksc_texture.h"

#include <climits>
#include <fstream>

namespace {

using kstest::FFmpegTest;
using kstest::wait_until;

// Goes through PluginMgr and the built library instead of constructing the class as the FFmpegTest
// fixture does, so it also covers what the fixture leaves out: finding the library, creating the
// object in it and handing it over as a ksc::Plugin.
TEST(FFmpegPluginLibrary, LoadedByNameItIsTheVideoPluginFFmpeg010) {
    ksc::PluginMgr* mgr = ksc::PluginMgr::get();
    const int id = mgr->load_plugin(KSTEST_FFMPEG_PLUGIN, true);
    ASSERT_GT(id, 0);
    ksc::Plugin* plugin = mgr->get_plugin(id);
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("FFmpeg", plugin->get_name());
    EXPECT_STREQ("FFmpeg plugin (audio / video)", plugin->get_description());
    EXPECT_EQ(ksc::PLUGIN_TYPE_VIDEO, plugin->get_type());
    EXPECT_EQ(0, plugin->get_version_major());
    EXPECT_EQ(1, plugin->get_version_minor());
    EXPECT_EQ(0, plugin->get_version_patch());
    // A caller gets a plain Plugin pointer and casts it to reach the video calls. Across the
    // library boundary this succeeds only while both sides agree on the type information of
    // SimpleVideo.
    EXPECT_NE(nullptr, dynamic_cast<ksc::SimpleVideo*>(plugin));
    // 13 is the length of the prefix, bracket included, so the build date behind it is free to
    // vary.
    EXPECT_EQ(0, strncmp("BUILD_DATE: [", plugin->get_build_info(), 13));
    EXPECT_EQ(1, plugin->initialize());
    EXPECT_EQ(1, plugin->start());
    EXPECT_EQ(0, mgr->unload_plugin(id));
    // The library's destroy function takes null and answers 0 instead of touching it.
    EXPECT_EQ(0, ksc_plugin_destroy(nullptr));
}

// The expected numbers hang together: 2 seconds at 25 frames per second are 50 frames. A change of
// the clip's length or rate has to be carried into all three.
TEST_F(FFmpegTest, A64x48ClipGivesItsStreamsSizeDurationCodecsAndFrameCount) {
    const int id = open(kstest::kClipAV);
    ASSERT_GT(id, 0);
    const int video = plugin->video_stream_get_index(id);
    const int audio = plugin->audio_stream_get_index(id);
    EXPECT_GE(video, 0);
    EXPECT_GE(audio, 0);
    EXPECT_NE(video, audio);
    int width = 0;
    int height = 0;
    EXPECT_EQ(1, plugin->video_get_resolution(id, &width, &height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    // Both out pointers may be null; the answer still says whether the block has a picture, which
    // other tests use as a plain question.
    EXPECT_EQ(1, plugin->video_get_resolution(id, nullptr, nullptr));
    EXPECT_EQ(2, plugin->audio_video_get_duration(id));
    EXPECT_STREQ("mpeg4", plugin->video_get_codec_name(id));
    EXPECT_STREQ("aac", plugin->audio_get_codec_name(id));
    EXPECT_EQ(50, plugin->video_get_num_frames(id));
    // The number of sound frames depends on how the encoder cuts the sound into packets, so only
    // its presence is checked.
    EXPECT_GT(plugin->audio_get_num_frames(id), 0);
    EXPECT_DOUBLE_EQ(25.0, plugin->video_stream_get_framerate(id));
    // Opening a clip leaves both counters at 0; they move once a processing thread decodes and an
    // update uploads.
    EXPECT_EQ(0, plugin->get_num_video_frames_decoded(id));
    EXPECT_EQ(0, plugin->get_num_video_frames_uploaded(id));
}

// One good block is open beforehand, so a failed open that left an entry behind, or took the wrong
// one away, shows up in the count or in the remaining id.
TEST_F(FFmpegTest, WhatDoesNotOpenAnswers0AndLeavesTheTableAsItWas) {
    const int kept = open(kstest::kClipShort);
    ASSERT_GT(kept, 0);
    const std::string text = dir.file("notes.mp4");
    std::ofstream(text) << "these are not the frames you are looking for\n";
    const std::string missing = dir.file("missing.mp4");
    // Four ways to fail: no path at all, a file that is not there, a file whose .mp4 name promises
    // more than its text holds, and an empty path.
    const char* paths[] = {nullptr, missing.c_str(), text.c_str(), ""};
    for (const char* path : paths) {
        SCOPED_TRACE(path ? path : "(null)");
        EXPECT_EQ(0, plugin->audio_video_open(path, false));
        EXPECT_EQ(1u, plugin->_get_num_ffmpeg_blocks());
        // The count is asked first so that an emptied table gives a failed comparison with 0
        // instead of a call through a null block.
        EXPECT_EQ(kept, plugin->_get_num_ffmpeg_blocks() ? block(kept)->id : 0);
    }
}

// In an open block a missing stream shows as index -1 and an empty codec name, not as a failed
// call. The table test for unknown ids expects different values, so the two cases must stay apart.
TEST_F(FFmpegTest, AudioOnlyAndVideoOnlyFilesOpen) {
    const int audio_only = open(kstest::kClipStereo);
    ASSERT_GT(audio_only, 0);
    EXPECT_EQ(-1, plugin->video_stream_get_index(audio_only));
    EXPECT_GE(plugin->audio_stream_get_index(audio_only), 0);
    EXPECT_EQ(0, plugin->video_get_resolution(audio_only, nullptr, nullptr));
    EXPECT_STREQ("", plugin->video_get_codec_name(audio_only));
    EXPECT_STREQ("pcm_s16le", plugin->audio_get_codec_name(audio_only));
    EXPECT_EQ(1, plugin->audio_video_get_duration(audio_only));
    EXPECT_EQ(0.0, plugin->video_stream_get_framerate(audio_only));

    const int video_only = open(kstest::kClipOdd);
    ASSERT_GT(video_only, 0);
    EXPECT_EQ(-1, plugin->audio_stream_get_index(video_only));
    EXPECT_STREQ("", plugin->audio_get_codec_name(video_only));
    int width = 0;
    int height = 0;
    // The odd size comes back as it is in the file, not rounded to an even one.
    EXPECT_EQ(1, plugin->video_get_resolution(video_only, &width, &height));
    EXPECT_EQ(65, width);
    EXPECT_EQ(49, height);
}

// Rewrites every `from` in a file into `to` (same length): a clip whose codec tag names no decoder.
std::string retagged(const std::string& path, const std::string& out, const std::string& from,
                     const std::string& to) {
    // The whole file is changed in memory. Because both tags have the same length, no byte behind
    // them moves, and the sizes and offsets stored in the container stay valid.
    std::string data = kstest::read_file(path);
    size_t at = 0;
    int n = 0;
    while ((at = data.find(from, at)) != std::string::npos) {
        // The search goes on at the replaced text itself, so `from` and `to` must differ or the
        // loop would find the same place for ever.
        data.replace(at, from.size(), to);
        ++n;
    }
    // Without a single hit the copy would equal the source, and the caller would be testing an
    // ordinary clip.
    EXPECT_GT(n, 0) << from << " not in " << path;
    std::ofstream(out, std::ios::binary) << data;
    return out;
}

// FFmpeg's own Theora decoder refuses a picture 16 pixels wide ("Invalid frame dimensions"), as the
// ffmpeg program does; a stream whose decoder is missing fails the same way.
TEST_F(FFmpegTest, AStreamWhoseCodecDoesNotOpenIsNoStreamAndTheOtherOnePlays) {
    const kstest::ClipSpec theora16 = {"theora16.ogv",
                                       "-f lavfi -i testsrc=size=16x16:rate=25:duration=1 -c:v libtheora"};
    const kstest::ClipSpec theora16_sound = {
        "theora16_sound.ogv", "-f lavfi -i testsrc=size=16x16:rate=25:duration=1 -f lavfi -i "
                              "sine=frequency=440:sample_rate=44100:duration=1 -c:v libtheora -c:a flac"};
    // An AVI file names its codecs by tags in the stream headers, and this one holds both a
    // picture and a sound. The one clip therefore serves twice: once with its video tag spoilt,
    // once with its audio tag.
    const kstest::ClipSpec pcm_video = {
        "pcm_video.avi", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=1 -c:v mpeg4 -c:a pcm_s16le"};
    kstest::LogCapture log;
    // A video stream that does not open, alone: refused with the codec's message.
    EXPECT_EQ(0, open(theora16));
    EXPECT_TRUE(log.contains("Unable to initialize the video codec for file"));
    EXPECT_EQ(0u, plugin->_get_num_ffmpeg_blocks());
    // The same refusal by the other road: here no decoder answers to the tag, while above the
    // decoder is found and turns the picture size down.
    const std::string unknown_video =
        retagged(clip(kstest::kClipOdd), dir.file("unknown_video.avi"), "FMP4", "QQ9Z");
    EXPECT_EQ(0, plugin->audio_video_open(unknown_video.c_str(), false));
    EXPECT_EQ(0u, plugin->_get_num_ffmpeg_blocks());

    // Beside a sound that opens: an audio-only block that plays.
    const std::string pcm = clip(pcm_video);
    // The first path has a decoder that refuses its picture, the second a tag without a decoder.
    // The same checks run on both because the block must look alike either way.
    const std::string sound_paths[] = {clip(theora16_sound),
                                       retagged(pcm, dir.file("sound_unknown_video.avi"), "FMP4", "QQ9Z")};
    for (const std::string& path : sound_paths) {
        SCOPED_TRACE(path);
        const int id = plugin->audio_video_open(path.c_str(), false);
        ASSERT_GT(id, 0);
        EXPECT_EQ(-1, plugin->video_stream_get_index(id));
        EXPECT_GE(plugin->audio_stream_get_index(id), 0);
        EXPECT_STREQ("", plugin->video_get_codec_name(id));
        EXPECT_EQ(0, plugin->video_get_resolution(id, nullptr, nullptr));
        ksc::Texture texture;
        // With the video stream dropped there is no size to make a texture from, so this answers
        // 0, and so does the update further down.
        EXPECT_EQ(0, plugin->video_init_texture_rgb24(id, &renderer, &texture));
        ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
        // That nothing is decoded cannot be waited for as an event, so the block gets a fixed time
        // in which a wrongly kept video stream would show frames.
        kstest::let_time_pass(300);
        EXPECT_EQ(0, decoded(id));
        EXPECT_EQ(0, plugin->video_update_texture_rgb24(id, &renderer, &texture));
        EXPECT_EQ(1, plugin->audio_video_close(id));
    }

    // A sound whose decoder is missing beside a picture that opens: a video-only block.
    std::string data = kstest::read_file(pcm);
    // The stream header of the sound carries the type "auds", and its format chunk "strf" follows.
    // Searching for "strf" from there on passes over the video stream's own format chunk, which
    // comes first in the file.
    const size_t auds = data.find("auds");
    ASSERT_NE(std::string::npos, auds);
    const size_t format = data.find("strf", auds);
    ASSERT_NE(std::string::npos, format);
    // The chunk name and the chunk size take 4 bytes each, so the format tag is the two bytes at
    // offsets 8 and 9. Writing 'z' (0x7A) to both turns the tag from 1 into 0x7A7A.
    data[format + 8] = 'z'; // the format tag, 1 (PCM) before
    data[format + 9] = 'z';
    const std::string unknown_sound = dir.file("unknown_sound.avi");
    std::ofstream(unknown_sound, std::ios::binary) << data;
    // Drops the messages of the opens above, so the one looked for next can only come from this
    // file.
    log.clear();
    const int id = plugin->audio_video_open(unknown_sound.c_str(), true);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(log.contains("Unable to initialize the audio codec for file"));
    EXPECT_EQ(-1, plugin->audio_stream_get_index(id));
    EXPECT_STREQ("mpeg4", plugin->video_get_codec_name(id));
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > 30; })); // loops past its 25 frames
}

// The counterpart to the refused 16 pixel wide picture: the same codec and container at 64x48
// work. Ten frames are well within the clip's 25, so no loop is needed.
TEST_F(FFmpegTest, ATheoraClipOfAPlayableSizePlays) {
    const kstest::ClipSpec theora = {"theora64.ogv",
                                     "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libtheora"};
    const int id = open(theora);
    ASSERT_GT(id, 0);
    EXPECT_STREQ("theora", plugin->video_get_codec_name(id));
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    EXPECT_TRUE(wait_until([&] { return decoded(id) >= 10; }));
}

TEST_F(FFmpegTest, AnIdOfNoOpenBlockAnswersTheNoBlockValues) {
    const int closed = open(kstest::kClipShort);
    ASSERT_EQ(1, plugin->audio_video_close(closed));
    ksc::Texture texture;
    // Three kinds of unknown id: 0, which no opened block gets, one that was valid until its
    // close, and a negative one. The closed id shows that the close really took the block out of
    // the table.
    for (int id : {0, closed, -7}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(-1, plugin->get_num_video_frames_decoded(id));
        EXPECT_EQ(-1, plugin->get_num_video_frames_uploaded(id));
        EXPECT_EQ(0, plugin->audio_video_close(id));
        EXPECT_EQ(0, plugin->audio_video_start_processing_thread(id, true, true));
        EXPECT_EQ(0, plugin->audio_video_stop_processing_thread(id));
        // 0 is the answer for no block; an open block without a video stream answers -1.
        EXPECT_EQ(0, plugin->video_stream_get_index(id));
        EXPECT_EQ(0, plugin->audio_video_get_duration(id));
        // Null here, but an empty string for an open block without the stream, so callers have to
        // expect both.
        EXPECT_EQ(nullptr, plugin->video_get_codec_name(id));
        EXPECT_EQ(0.0f, plugin->audio_video_get_elapsed_time(id));
        EXPECT_EQ(0, plugin->audio_video_stream_seek_frame_time(id, 1));
        EXPECT_EQ(0, plugin->video_init_texture_rgb24(id, &renderer, &texture));
        EXPECT_EQ(0, plugin->video_update_texture_rgb24(id, &renderer, &texture));
        // Pause and volume return nothing to compare; the check is that they come back without a
        // block to work on.
        plugin->audio_video_pause(id, true);
        plugin->audio_set_volume(id, 0.1f);
    }
    // The stream calls take their block id from the texture, so they have to cope with a null
    // texture before they can look one up.
    EXPECT_EQ(0, plugin->stream_grab_frame(&renderer, nullptr));
    EXPECT_EQ(0, plugin->stream_close(nullptr));
}

TEST_F(FFmpegTest, OptionsTakeOnlyTheirNamesAndValuesExactly) {
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
    };
    // The order of the rows matters, since the accepted values stay set: yuv420p is replaced by
    // rgb24, and the checks after the loop read what the last accepted row of each option left.
    // Names and values are compared with their case.
    const Case cases[] = {
        {"video_pixel_fmt", "YUV420P", false},
        {"video_pixel_fmt", "yuv420p", true},
        {"video_pixel_fmt", "rgb24", true},
        {"sws_scale_filter", "SWS_LANCZOS", true},
        {"sws_scale_filter", "sws_lanczos", false},
        {"hw_device", nullptr, false},
        {"hw_device", "vaapi", true},
        {"HW_DEVICE", "cuda", false},
        {nullptr, "rgb24", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " = " + (c.value ? c.value : "(null)"));
        EXPECT_EQ(c.accepted, plugin->set_option_str(c.name, c.value));
    }
    // The refused rows changed nothing: the format is still that of rgb24, code 2, and the scaler
    // flags are 512, the value of SWS_LANCZOS.
    EXPECT_EQ(2, plugin->get_pixel_format_code());
    EXPECT_EQ(512, plugin->get_scaler_flags());
    // 0 is a valid thread count, not a refusal. The two refused calls that follow pass 3, so
    // reading back 0 shows that neither reached the setting.
    EXPECT_TRUE(plugin->set_option_1i("num_video_threads", 0));
    EXPECT_FALSE(plugin->set_option_1i("num_threads", 3));
    EXPECT_FALSE(plugin->set_option_1i(nullptr, 3));
    EXPECT_EQ(0, plugin->get_num_video_threads());
    // A hardware device other than "cuda" leaves decoding in software.
    const int id = open(kstest::kClipShort);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(block(id)->has_video_hw_device());
}

TEST_F(FFmpegTest, TwoBlocksHaveTheirOwnIdsAndClosingOneLeavesTheOther) {
    // Both clips loop, so the second still has frames to decode however long the close of the
    // first takes.
    const int first = open(kstest::kClipShort, true);
    const int second = open(kstest::kClipShort, true);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(first, true, false));
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(second, true, false));
    EXPECT_EQ(1, plugin->audio_video_close(first));
    // Read after the close, so the growth that follows was decoded without the first block.
    const int before = decoded(second);
    EXPECT_TRUE(wait_until([&] { return decoded(second) > before + 3; }));
}

TEST_F(FFmpegTest, FramesDecodedGrowUploadsFollowAndStopJoinsEveryThread) {
    const int id = open(kstest::kClipAV);
    ASSERT_GT(id, 0);
    ksc::Texture texture;
    ASSERT_EQ(1, plugin->video_init_texture_rgb24(id, &renderer, &texture));
    EXPECT_EQ(64u, texture.get_width());
    EXPECT_EQ(0, plugin->video_update_texture_rgb24(id, &renderer, &texture)); // nothing decoded yet
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    EXPECT_TRUE(wait_until([&] { return decoded(id) >= 5; }));
    // Uploads happen inside the update call on the calling thread, not on the block's threads. The
    // update therefore has to be part of the polled condition, or the count would stay where it
    // is.
    EXPECT_TRUE(wait_until([&] {
        plugin->video_update_texture_rgb24(id, &renderer, &texture);
        return plugin->get_num_video_frames_uploaded(id) >= 3;
    }));
    EXPECT_EQ(1, plugin->audio_video_stop_processing_thread(id));
    // A stop keeps the block in the table, unlike a close, so its fields can still be read here.
    ksc::_FFmpegBlock* b = block(id);
    // The stop must leave nothing running: both threads joined, the sound device closed and the
    // packet queue emptied. A std::thread still joinable when its block is destroyed would end the
    // program.
    EXPECT_FALSE(b->processing_running);
    EXPECT_FALSE(b->processing_thread.joinable());
    EXPECT_FALSE(b->video_decode_thread.joinable());
    EXPECT_FALSE(b->audio_device_open);
    EXPECT_EQ(0, ksc::packet_queue_size(&b->video_queue));
    EXPECT_EQ(1, plugin->audio_video_stop_processing_thread(id)); // already stopped
}

TEST_F(FFmpegTest, WithLoopTheFramesDecodedPassTheFilesFrameCount) {
    const int id = open(kstest::kClipShort, true);
    ASSERT_GT(id, 0);
    const int frames = plugin->video_get_num_frames(id);
    // The factor below rests on this count: more than 2 x 10 means at least 21 frames, so the file
    // has been rewound twice and the third pass has begun.
    ASSERT_EQ(10, frames);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > 2 * frames; })) << decoded(id);
}

TEST_F(FFmpegTest, WithoutLoopEveryFrameIsDecodedOnceAndTheThreadWaitsForAStop) {
    const int id = open(kstest::kClipShort, false);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    // Waiting for equality works because the count stops at the last frame. The pause after it
    // gives an eleventh frame time to turn up if the clip were played again.
    EXPECT_TRUE(wait_until([&] { return decoded(id) == 10; }));
    kstest::let_time_pass(200);
    EXPECT_EQ(10, decoded(id));
    // Reaching the end does not end the thread: it keeps running until a stop, and callers cannot
    // take this flag as a sign that the clip is still playing.
    EXPECT_TRUE(block(id)->processing_running);
}

TEST_F(FFmpegTest, PauseFreezesTheElapsedTimeAndResumingGoesOn) {
    const int id = open(kstest::kClipAV, false);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    // The first frame sets the clock to its own time: pause once it is in.
    EXPECT_TRUE(
        wait_until([&] { return decoded(id) >= 3 && plugin->audio_video_get_elapsed_time(id) > 0.1f; }));
    plugin->audio_video_pause(id, true);
    const float frozen = plugin->audio_video_get_elapsed_time(id);
    const int frames = decoded(id);
    kstest::let_time_pass(250);
    // Compared exactly: a paused clock gives back the same value and does not merely run slower.
    EXPECT_EQ(frozen, plugin->audio_video_get_elapsed_time(id));
    EXPECT_LE(decoded(id), frames + 1); // a frame being paced may still finish
    plugin->audio_video_pause(id, false);
    EXPECT_TRUE(wait_until([&] { return plugin->audio_video_get_elapsed_time(id) > frozen + 0.05f; }));
}

// At or past the end of the 2 s clip a seek is refused and changes nothing; before the start it
// goes to 0.
TEST_F(FFmpegTest, ASeekPastTheEndIsRefusedAndBeforeTheStartGoesTo0) {
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    ksc::_FFmpegBlock* b = block(id);
    // Playback is let past 0.6 s first, so that the seek is made in a running clip with frames
    // already shown.
    EXPECT_TRUE(wait_until([&] { return b->frame_time > 0.6; }));
    ASSERT_EQ(1, plugin->audio_video_stream_seek_frame_time(id, 1));
    EXPECT_EQ(1, b->seek_target);
    // 2 is the clip's own duration, so the end itself is already out of range; INT_MAX is the
    // largest target the parameter can carry.
    for (int target : {2, 100, INT_MAX}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(0, plugin->audio_video_stream_seek_frame_time(id, target));
        // A refused target must not overwrite the one accepted before, which the processing thread
        // may not have carried out yet.
        EXPECT_EQ(1, b->seek_target);
    }
    // Lets the first seek finish before the next is asked for. With the position past 0.6 s, the
    // fall below 0.3 s checked at the end means that playback moved back.
    EXPECT_TRUE(wait_until([&] { return !b->seek_request && b->frame_time > 0.6; }));
    EXPECT_EQ(1, plugin->audio_video_stream_seek_frame_time(id, -3));
    // The target -3 is stored as 0, and the direction tells the seek to look backwards from there.
    EXPECT_EQ(0, b->seek_target);
    EXPECT_EQ(-1, b->seek_direction);
    EXPECT_TRUE(wait_until([&] { return !b->seek_request; }));
    EXPECT_TRUE(wait_until([&] { return b->frame_time < 0.3; }));
}

TEST_F(FFmpegTest, ASeekWhilePausedShowsOneNewFrame) {
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    ksc::_FFmpegBlock* b = block(id);
    EXPECT_TRUE(wait_until([&] { return b->frame_time > 0.6; }));
    plugin->audio_video_pause(id, true);
    const float frozen = plugin->audio_video_get_elapsed_time(id);
    EXPECT_EQ(1, plugin->audio_video_stream_seek_frame_time(id, 0));
    // Two steps have to end: the seek itself, then the showing of the one frame that a paused
    // block lets through after it. Reading the frame time after the first alone could still give
    // the old frame.
    EXPECT_TRUE(wait_until([&] { return !b->seek_request && !b->show_after_seek; }));
    EXPECT_LT(b->frame_time, 0.3);
    EXPECT_NEAR(frozen, plugin->audio_video_get_elapsed_time(id), 1.0f);
}

TEST_F(FFmpegTest, AStartAfterAStopPlaysAgain) {
    const int id = open(kstest::kClipShort, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    EXPECT_TRUE(wait_until([&] { return decoded(id) >= 3; }));
    ASSERT_EQ(1, plugin->audio_video_stop_processing_thread(id));
    // The stop has joined the threads, so this number no longer moves. As the clip loops, the wait
    // below is met whether the count goes on from here or begins again.
    const int stopped = decoded(id);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > stopped + 3; }));
}

TEST_F(FFmpegTest, StopClosesEveryBlockAndTheNextStartOpensAgain) {
    // One block is left idle and one is playing, because the stop has to clear away both kinds.
    ASSERT_GT(open(kstest::kClipShort, true), 0);
    const int playing = open(kstest::kClipShort, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(playing, true, false));
    EXPECT_EQ(1, plugin->stop());
    EXPECT_EQ(0u, plugin->_get_num_ffmpeg_blocks());
    // TearDown stops the object again, which also clears the block opened after this start.
    EXPECT_EQ(1, plugin->start());
    EXPECT_GT(open(kstest::kClipShort), 0);
}

// Chroma planes of an odd-sized picture are rounded up: 65x49 gives 33x25.
TEST_F(FFmpegTest, AnOddSizedClipPlaysIntoThreeYuvPlanes) {
    ASSERT_TRUE(plugin->set_option_str("video_pixel_fmt", "yuv420p"));
    const int id = open(kstest::kClipOdd, true);
    ASSERT_GT(id, 0);
    ksc::Texture y, u, v;
    ksc::Texture* planes[3] = {&y, &u, &v};
    ASSERT_EQ(1, plugin->video_init_texture_yuv420(id, &renderer, planes));
    EXPECT_EQ(65u, y.get_width());
    EXPECT_EQ(49u, y.get_height());
    // (65 + 1) / 2 = 33 and (49 + 1) / 2 = 25. Rounding down to 32x24 would leave the last column
    // and row of the picture without colour.
    EXPECT_EQ(33u, u.get_width());
    EXPECT_EQ(25u, v.get_height());
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    EXPECT_TRUE(wait_until([&] {
        plugin->video_update_texture_yuv420(id, &renderer, planes, nullptr);
        return plugin->get_num_video_frames_uploaded(id) >= 5;
    }));
    // An RGB update finds YUV frames: each is given back to the pool and nothing is uploaded.
    const int uploaded = plugin->get_num_video_frames_uploaded(id);
    ksc::Texture rgb;
    // Waits until a decoded frame is ready, so that the 0 of the RGB update comes from the frame's
    // format and not from an empty list.
    EXPECT_TRUE(wait_until([&] { return block(id)->decoded_frames.size() > 0; }));
    EXPECT_EQ(0, plugin->video_update_texture_rgb24(id, &renderer, &rgb));
    EXPECT_EQ(uploaded, plugin->get_num_video_frames_uploaded(id));
}

// A block that is not playing seeks its streams at once; a seek the demuxer cannot make (before the
// start of an AVI file) answers 0.
TEST_F(FFmpegTest, ADirectSeekTheDemuxerCannotMakeAnswers0) {
    const int id = open(kstest::kClipShort);
    ASSERT_GT(id, 0);
    EXPECT_EQ(1, plugin->video_stream_seek_frame(id, 5));
    EXPECT_EQ(1, plugin->video_stream_seek_frame_time(id, 0));
    // Unlike audio_video_stream_seek_frame_time, which turns a negative target into 0, the direct
    // seeks report the failure.
    EXPECT_EQ(0, plugin->video_stream_seek_frame(id, -10));
    EXPECT_EQ(0, plugin->video_stream_seek_frame_time(id, -1));
    // Still playable from the start.
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    // All 10 frames must come without a loop. Had the position stayed at frame 5, or been lost in
    // the failed seeks, fewer would be counted and the wait would run out.
    EXPECT_TRUE(wait_until([&] { return decoded(id) == 10; }));
}

TEST_F(FFmpegTest, TheStreamRoadPlaysIntoTheTextureThatCarriesTheBlock) {
    ksc::Texture texture;
    // One call opens the clip, sizes the texture, stores the block's id in it and starts playing:
    // the frames grabbed below come without a separate start.
    ASSERT_EQ(1, plugin->stream_open(&renderer, &texture, clip(kstest::kClipAV).c_str(), 0));
    const int id = texture.get_audio_video_block_id();
    ASSERT_GT(id, 0);
    EXPECT_EQ(64u, texture.get_width());
    EXPECT_EQ(2, plugin->stream_get_duration(&texture));
    EXPECT_DOUBLE_EQ(25.0, plugin->stream_get_framerate(&texture));
    // A grab answers 1 once it has a frame to show. Right after the open none may be decoded yet,
    // so it is repeated.
    EXPECT_TRUE(wait_until([&] { return plugin->stream_grab_frame(&renderer, &texture) == 1; }));
    EXPECT_EQ(1, plugin->stream_seek_frame_time(&texture, 1));
    EXPECT_EQ(1, plugin->stream_seek_frame(&texture, 5));
    EXPECT_EQ(1, plugin->stream_close(&texture));
    // The texture goes back to 0, the id of no block, so a later stream call with it cannot reach
    // a block opened afterwards.
    EXPECT_EQ(0, texture.get_audio_video_block_id());
    EXPECT_EQ(0u, plugin->_get_num_ffmpeg_blocks());
}

} // namespace
