// Media files opened by the video plug-in: the demuxer, the stream and codec set-up, the queries,
// and the sound path (every audio packet decoded and converted through the device callback).
#include "fuzz_target.h"

#include "ksc_ffmpeg_block.h"
#include "ksc_simple_video_ffmpeg.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstddef>
#include <cstdint>

namespace {

// Opens each input as a media file in one plug-in, set up and started on the first call, and puts
// the basic queries to it. Its sound is then drained by hand: packets are read from the container,
// queued, and pulled through the audio callback. An input that does not open ends the run early;
// an opened one is closed before returning.
void play_sound(ksc::_FFmpegBlock* b) {
    if (!b || !b->format_ctx || b->audio_stream_index < 0) return;
    AVPacket* packet = av_packet_alloc();
    // Packets of other streams count towards the 64 too, so a long file cannot stall a run.
    for (int n = 0; packet && n < 64 && av_read_frame(b->format_ctx, packet) >= 0; ++n) {
        if (packet->stream_index != b->audio_stream_index) {
            av_packet_unref(packet);
            continue;
        }
        ksc::packet_queue_put(&b->audio_queue, packet);
        // The queued packet is not touched here again; a failed allocation ends the loop through
        // its packet test.
        packet = av_packet_alloc();
    }
    // Frees the one packet left unqueued; FFmpeg accepts a null one.
    av_packet_free(&packet);
    uint8_t buffer[4096];
    for (int n = 0; n < 64 && ksc::packet_queue_size(&b->audio_queue) > 0; ++n)
        ksc::sdl2_audio_callback_v2(b, buffer, sizeof(buffer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ksc::SimpleVideoFFmpeg* plugin = [] {
        av_log_set_level(AV_LOG_QUIET);
        ksc::SimpleVideoFFmpeg* p = new ksc::SimpleVideoFFmpeg();
        p->set_option_1i("num_video_threads", 1);
        p->set_option_1i("num_audio_threads", 1);
        p->start();
        return p;
    }();
    const char* file = kesfuzz::input_file(data, size);
    const int id = plugin->audio_video_open(file, false);
    if (!id) return 0;
    int width = 0;
    int height = 0;
    plugin->video_get_resolution(id, &width, &height);
    plugin->audio_video_get_duration(id);
    plugin->video_stream_get_framerate(id);
    plugin->video_stream_convert_frame_time_to_frame_number(id, 1000);
    play_sound(plugin->_get_ffmpeg_block(id));
    plugin->audio_video_close(id);
    return 0;
}
