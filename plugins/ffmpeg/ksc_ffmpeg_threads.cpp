// The processing (demux) thread and the video decode thread of a playing block, their start and
// stop, and the rewind and seek they carry out. Both threads wait on the block's signal, never
// polling: every change they wait for (packets queued or taken, requests, pause) notifies it.
#include "ksc_ffmpeg_block.h"

#include "base/ksc_log.h"

#include <algorithm>

namespace ksc {

namespace {

// The shortest pass of a looping clip that has nothing to show or play, when its length is unknown.
constexpr double kMinimumPassSeconds = 0.1;

bool has_video(const _FFmpegBlock* b) {
    return b->video_stream && b->video_codec_ctx;
}

bool has_audio(const _FFmpegBlock* b) {
    return b->audio_stream && b->audio_codec_ctx;
}

bool blocked_by_pause(const _FFmpegBlock* b) {
    return b->paused && !b->show_after_seek;
}

bool request_pending(const _FFmpegBlock* b) {
    return b->processing_stop_request || b->reset_request || b->seek_request;
}

void clear_and_flush(PacketQueue_s* queue, AVCodecContext* ctx) {
    packet_queue_clear(queue);
    avcodec_flush_buffers(ctx);
    packet_queue_put(queue, &flush_pkt);
}

// Sends one packet (null drains) and hands every frame the decoder gives to the frame step.
void decode_video_packet(_FFmpegBlock* b, AVPacket* packet) {
    const int64_t dts = packet ? packet->dts : AV_NOPTS_VALUE;
    if (avcodec_send_packet(b->video_codec_ctx, packet) < 0) return;
    while (!b->video_decode_stop_request &&
           avcodec_receive_frame(b->video_codec_ctx, b->video_decode_frame) == 0) {
        process_video_frame(b, b->video_decode_frame, dts);
        av_frame_unref(b->video_decode_frame);
    }
}

void decode_next_video_packet(_FFmpegBlock* b) {
    std::lock_guard<std::mutex> decoder(b->video_decoder_lock);
    AVPacket* packet = packet_queue_get(&b->video_queue);
    if (!packet || packet == &flush_pkt) return;
    if (packet == &drain_pkt) {
        // The end of the file: the frames the decoder still holds, then ready for more input once
        // the last frame has been shown for its duration (a rewind waits for the decoder lock).
        decode_video_packet(b, nullptr);
        avcodec_flush_buffers(b->video_codec_ctx);
        wait_video_clock(b, b->video_end_time);
        return;
    }
    decode_video_packet(b, packet);
    av_packet_free(&packet);
}

// At the end of the file: drains the decoder, then with loop rewinds when the pass is over; without
// loop waits for a request.
void end_of_file(_FFmpegBlock* b, bool video_on, bool audio_on, bool* drained) {
    if (video_on && !*drained) packet_queue_put(&b->video_queue, &drain_pkt);
    *drained = true;
    if (b->loop) {
        // A clip of known length ends its pass on the clock at its end: the sound device, which
        // takes the next pass's sound only after the rewind, cannot make each pass later than the
        // last. The rewind sets the clock back by the pass, keeping what the wait overran, so the
        // passes do not drift. A clip of unknown length ends its pass once what is queued has been
        // played; one with nothing to show or play still lasts a while.
        const double end = media_end_seconds(b);
        const bool nothing = !video_on && !audio_on;
        b->signal.wait([&] {
            const int left =
                packet_queue_size(&b->video_queue) + (end > 0.0 ? 0 : packet_queue_size(&b->audio_queue));
            return request_pending(b) || b->audio_stop_request || b->video_decode_stop_request || left == 0;
        });
        if (b->processing_stop_request || b->seek_request || b->reset_request) return;
        const double pass = end > 0.0 ? std::max(end, nothing ? kMinimumPassSeconds : 0.0)
                                      : (nothing ? kMinimumPassSeconds : 0.0);
        if (pass > 0.0) {
            wait_video_clock(b, pass);
            if (request_pending(b)) return;
        }
        reset_audio_video_streams(b, video_on, audio_on, pass);
        *drained = false;
        return;
    }
    b->signal.wait([&] { return request_pending(b); });
}

// True for an audio packet that ends before `until` (seconds): after a seek, the sound before the
// asked time is not played.
bool audio_before(const _FFmpegBlock* b, const AVPacket* packet, double until) {
    if (until < 0.0 || packet->pts == AV_NOPTS_VALUE) return false;
    const double base = av_q2d(b->audio_stream->time_base);
    return static_cast<double>(packet->pts + packet->duration) * base <= until;
}

void route_packet(_FFmpegBlock* b, AVPacket* packet, bool video_on, bool audio_on, double audio_skip_until) {
    if (video_on && packet->stream_index == b->video_stream_index)
        packet_queue_put(&b->video_queue, packet);
    else if (audio_on && packet->stream_index == b->audio_stream_index &&
             !audio_before(b, packet, audio_skip_until))
        packet_queue_put(&b->audio_queue, packet);
    else
        av_packet_free(&packet);
}

// A seek that cannot be made changes nothing. Answers the time before which audio packets are
// dropped, or a negative value.
double do_seek(_FFmpegBlock* b, bool video_on, bool audio_on) {
    b->seeking = true;
    const bool done = audio_video_seek_frame(b, video_on, audio_on, b->seek_target, b->seek_direction);
    b->seek_request = false;
    b->seeking = false;
    if (done) {
        if (video_on) b->video_resync = true;
        if (audio_on) b->audio_resync = true;
        b->show_after_seek = true;
    }
    b->signal.notify();
    return done ? b->seek_target.load() : -1.0;
}

} // namespace

void audio_video_frame_processing_thread(_FFmpegBlock* b) {
    b->timer_reset();
    b->sync_mode = 0;
    const bool video_on = b->video_enabled && has_video(b);
    bool audio_on = b->audio_enabled && has_audio(b);
    if (video_on) start_video_decoding_thread(b);
    if (audio_on && !sdl2_start(b)) {
        b->audio_enabled = false;
        audio_on = false;
    }
    bool drained = false;
    double audio_skip_until = -1.0;
    while (!b->processing_stop_request) {
        if (b->reset_request.exchange(false)) {
            reset_audio_video_streams(b, video_on, audio_on);
            drained = false;
            audio_skip_until = -1.0;
        }
        if (b->seek_request) {
            const double until = do_seek(b, video_on, audio_on);
            if (until >= 0.0) {
                drained = false;
                audio_skip_until = until;
            }
        }
        b->signal.wait([&] { return request_pending(b) || (!blocked_by_pause(b) && !b->queues_full()); });
        if (request_pending(b)) continue;
        AVPacket* packet = av_packet_alloc();
        int result = AVERROR(ENOMEM);
        if (packet) {
            std::lock_guard<std::mutex> demuxer(b->demuxer_lock);
            result = av_read_frame(b->format_ctx, packet);
        }
        if (result < 0) {
            av_packet_free(&packet);
            end_of_file(b, video_on, audio_on, &drained);
            if (!drained) audio_skip_until = -1.0; // rewound
            continue;
        }
        route_packet(b, packet, video_on, audio_on, audio_skip_until);
    }
    b->video_decode_stop_request = true;
    b->audio_stop_request = true;
    b->signal.notify();
    b->timer_update();
    sdl2_stop(b);
    stop_video_decoding_thread(b);
    packet_queue_clear(&b->audio_queue);
    packet_queue_clear(&b->video_queue);
    bool orphaned = false;
    {
        std::lock_guard<std::mutex> lock(b->signal.mutex);
        b->processing_finished = true;
        orphaned = b->processing_orphaned;
    }
    if (!orphaned) {
        b->signal.cv.notify_all();
        return;
    }
    LogMgr::get()->tracef(
        "[FFmpeg] audio/video block %d: the processing thread ended after the block was closed", b->id);
    audio_video_block_terminate(b);
    delete b;
}

void video_decode_thread_NEW(_FFmpegBlock* b) {
    while (!b->video_decode_stop_request) {
        b->signal.wait([&] {
            return b->video_decode_stop_request ||
                   (packet_queue_size(&b->video_queue) > 0 && !b->seeking && !blocked_by_pause(b));
        });
        if (b->video_decode_stop_request) break;
        decode_next_video_packet(b);
    }
}

namespace {

void* processing_thread_body(void* block) {
    audio_video_frame_processing_thread(static_cast<_FFmpegBlock*>(block));
    return nullptr;
}

void* video_decode_thread_body(void* block) {
    video_decode_thread_NEW(static_cast<_FFmpegBlock*>(block));
    return nullptr;
}

} // namespace

// A stopped block plays again when started: the stop requests are cleared first.
int start_av_frame_processing_thread(_FFmpegBlock* b) {
    if (!b) return 0;
    if (b->processing_running) return 1;
    if (b->processing_thread.joinable()) b->processing_thread.join();
    b->processing_stop_request = false;
    b->video_decode_stop_request = false;
    b->audio_stop_request = false;
    {
        std::lock_guard<std::mutex> lock(b->signal.mutex);
        b->processing_finished = false;
    }
    b->processing_running = true;
    if (const int error = b->processing_thread.start(processing_thread_body, b)) {
        b->processing_running = false;
        {
            std::lock_guard<std::mutex> lock(b->signal.mutex);
            b->processing_finished = true;
        }
        LogMgr::get()->tracef_error(
            "[FFmpeg] audio/video block %d does not play: its thread cannot start: %s.", b->id,
            thread_start_failure(error));
        return 0;
    }
    return 1;
}

int stop_av_frame_processing_thread(_FFmpegBlock* b) {
    if (!b) return 0;
    if (!b->processing_running) return 1;
    b->request_stop();
    // A thread stuck in a call that does not come back (a sound device that never answers) must not
    // hold up the script that stops it, nor the player's exit.
    if (!b->signal.wait([b] { return b->processing_finished; }, kStopWaitMs)) {
        LogMgr::get()->tracef_error(
            "[FFmpeg] audio/video block %d: the processing thread did not stop within %d ms", b->id,
            kStopWaitMs);
        return 0;
    }
    if (b->processing_thread.joinable()) b->processing_thread.join();
    b->processing_running = false;
    return 1;
}

bool hand_block_to_processing_thread(_FFmpegBlock* b) {
    {
        // The thread reads the mark under this lock when it ends, so it can never free the block
        // before the handle is let go.
        std::lock_guard<std::mutex> lock(b->signal.mutex);
        if (!b->processing_finished) {
            b->processing_orphaned = true;
            b->processing_running = false;
            b->processing_thread.detach();
            return true;
        }
    }
    if (b->processing_thread.joinable()) b->processing_thread.join();
    b->processing_running = false;
    return false;
}

int start_video_decoding_thread(_FFmpegBlock* b) {
    if (!b) return 0;
    b->video_decode_stop_request = false;
    b->video_decode_running = true;
    if (const int error = b->video_decode_thread.start(video_decode_thread_body, b)) {
        b->video_decode_running = false;
        LogMgr::get()->tracef_error(
            "[FFmpeg] audio/video block %d shows no video: its decoding thread cannot "
            "start: %s.",
            b->id, thread_start_failure(error));
        return 0;
    }
    return 1;
}

int stop_video_decoding_thread(_FFmpegBlock* b) {
    if (!b) return 0;
    if (!b->video_decode_running) return 1;
    b->video_decode_stop_request = true;
    b->signal.notify();
    if (b->video_decode_thread.joinable()) b->video_decode_thread.join();
    b->video_decode_running = false;
    return 1;
}

void reset_audio_video_streams(_FFmpegBlock* b, bool video, bool audio, double pass) {
    b->sync_mode = 0;
    if (video && has_video(b)) {
        {
            std::lock_guard<std::mutex> decoder(b->video_decoder_lock);
            std::lock_guard<std::mutex> demuxer(b->demuxer_lock);
            av_seek_frame(b->format_ctx, b->video_stream_index, 0, AVSEEK_FLAG_BACKWARD);
            clear_and_flush(&b->video_queue, b->video_codec_ctx);
            b->video_end_time = 0.0;
        }
        b->frame_time = 0.0;
    }
    b->seek_skip_until = -1.0;
    if (audio && has_audio(b)) {
        {
            std::lock_guard<std::mutex> decoder(b->audio_decoder_lock);
            std::lock_guard<std::mutex> demuxer(b->demuxer_lock);
            if (!(video && has_video(b)))
                av_seek_frame(b->format_ctx, b->audio_stream_index, 0, AVSEEK_FLAG_BACKWARD);
            clear_and_flush(&b->audio_queue, b->audio_codec_ctx);
            if (b->current_audio_packet) av_packet_free(&b->current_audio_packet);
            b->pcm_length = b->pcm_offset = 0;
        }
        b->audio_position = 0.0;
    }
    if (pass > 0.0)
        b->timer_rewind(pass);
    else
        b->timer_reset();
}

// The demuxer goes to the last key frame at or before the asked time, whichever way the seek goes;
// the frame step then decodes forward to that time without showing what comes before it.
bool audio_video_seek_frame(_FFmpegBlock* b, bool video, bool audio, double seconds, int) {
    const bool v = video && has_video(b);
    const bool a = audio && has_audio(b);
    if (!v && !a) return false;
    const int index = v ? b->video_stream_index : b->audio_stream_index;
    const AVRational base = b->format_ctx->streams[index]->time_base;
    const int64_t ts = av_rescale_q(static_cast<int64_t>(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, base);
    {
        std::lock_guard<std::mutex> demuxer(b->demuxer_lock);
        if (avformat_seek_file(b->format_ctx, index, INT64_MIN, ts, ts, 0) < 0 &&
            av_seek_frame(b->format_ctx, index, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
    }
    std::unique_lock<std::mutex> video_lock(b->video_decoder_lock, std::defer_lock);
    std::unique_lock<std::mutex> audio_lock(b->audio_decoder_lock, std::defer_lock);
    if (v) video_lock.lock();
    if (a) audio_lock.lock();
    b->sync_mode = 0;
    if (a) {
        clear_and_flush(&b->audio_queue, b->audio_codec_ctx);
        if (b->current_audio_packet) av_packet_free(&b->current_audio_packet);
        b->pcm_length = b->pcm_offset = 0;
    }
    if (v) {
        clear_and_flush(&b->video_queue, b->video_codec_ctx);
        b->video_end_time = 0.0;
        // The frames converted before the seek are not shown after it.
        while (c_avframe* frame = b->pop_video_frame())
            frame->in_use = false;
    }
    b->seek_skip_until = seconds;
    return true;
}

} // namespace ksc
