// Clocks of a block, the pacing and conversion of decoded video frames, their upload into textures
// on the render thread, and the pause, seek and time slots.
#include "ksc_ffmpeg_block.h"
#include "ksc_simple_video_ffmpeg.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace ksc {

// ---- clocks ----

namespace {

double timer_seconds(Timer& timer) {
    return static_cast<double>(timer.getMicroseconds64()) * 0.000001;
}

// With the clock lock held.
void advance_clocks(_FFmpegBlock* b) {
    const double now = timer_seconds(b->play_timer);
    const double dt = now - b->timer_last;
    b->timer_last = now;
    if (!b->paused) {
        b->video_clock += dt;
        b->audio_clock += dt;
    }
}

} // namespace

void _FFmpegBlock::timer_reset() {
    std::lock_guard<std::mutex> lock(clock_lock);
    play_timer.reset();
    timer_last = 0.0;
    video_clock = 0.0;
    audio_clock = 0.0;
}

// The time read so far is in the clocks: the timer starts again, so its reading stays small.
void _FFmpegBlock::timer_rewind(double pass) {
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    play_timer.reset();
    timer_last = 0.0;
    video_clock = std::max(0.0, video_clock - pass);
    audio_clock = std::max(0.0, audio_clock - pass);
}

void _FFmpegBlock::timer_update() {
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
}

// The clocks are brought up to date whenever they are read, so no thread has to tick them.
double _FFmpegBlock::timer_get_sec_video() {
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    return video_clock;
}

double _FFmpegBlock::timer_get_sec_audio() {
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    return audio_clock;
}

void _FFmpegBlock::timer_sync_video() {
    if (!video_enabled || !video_stream) return;
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    video_clock = frame_time.load();
}

void _FFmpegBlock::timer_sync_audio() {
    if (!audio_enabled || !audio_stream) return;
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    audio_clock = audio_position.load();
}

void _FFmpegBlock::timer_follow_audio() {
    std::lock_guard<std::mutex> lock(clock_lock);
    advance_clocks(this);
    video_clock = audio_clock;
}

// The time up to the pause counts; none of the paused time does.
void _FFmpegBlock::timer_pause(bool pause) {
    {
        std::lock_guard<std::mutex> lock(clock_lock);
        advance_clocks(this);
        paused = pause;
    }
    signal.notify();
}

// ---- the frame step ----

namespace {

// Waits `seconds` of playing time, or less when the block is asked to stop, seek or rewind.
void pace(_FFmpegBlock* b, float seconds) {
    const int ms = static_cast<int>(seconds * 1000.0f);
    if (ms <= 0) return;
    b->signal.wait([&] { return b->video_decode_stop_request || b->seek_request || b->reset_request; }, ms);
}

// How long a decoded frame is shown: its own duration, else the stream's frame interval.
double frame_duration(const _FFmpegBlock* b, const AVFrame* frame) {
    if (frame->pkt_duration > 0) {
        const double seconds = static_cast<double>(frame->pkt_duration) * av_q2d(b->video_stream->time_base);
        if (seconds > 0.0 && seconds < 60.0) return seconds;
    }
    return b->video_frame_interval;
}

template <class Init>
bool convert(_FFmpegBlock* b, AVFrame* frame, SwsContext** converter, AVPixelFormat format, Init init) {
    if (!b || !frame || !b->frame_pool) return false;
    const int bytes = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    if (bytes <= 0) return false;
    b->frame_pool->bound_to(static_cast<size_t>(bytes));
    c_avframe* target = b->frame_pool->get_next_frame();
    // A full pool gives up its oldest waiting frame: what nobody has taken yet is already late.
    if (!target) target = b->pop_video_frame();
    if (!target) return false;
    target->in_use = true;
    // The pool frames keep the size of the first frame: a frame of another size is dropped.
    if (target->frame && (target->frame->width != frame->width || target->frame->height != frame->height)) {
        target->in_use = false;
        return false;
    }
    init(target, frame->width, frame->height);
    if (!target->frame || !target->frame->data[0]) {
        target->in_use = false;
        return false;
    }
    if (!*converter)
        *converter =
            sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                           frame->width, frame->height, format, b->scaler_flags, nullptr, nullptr, nullptr);
    if (!*converter) {
        target->in_use = false;
        return false;
    }
    sws_scale(*converter, frame->data, frame->linesize, 0, frame->height, target->frame->data,
              target->frame->linesize);
    b->push_video_frame(target);
    b->show_after_seek = false;
    return true;
}

} // namespace

bool video_texture_new_pixmap_rgb24(_FFmpegBlock* b, AVFrame* frame) {
    return convert(b, frame, b ? &b->rgb_converter : nullptr, AV_PIX_FMT_RGB24,
                   [](c_avframe* f, int w, int h) { f->frame_init_rgb24(w, h); });
}

bool video_texture_new_pixmap_yuv420(_FFmpegBlock* b, AVFrame* frame) {
    return convert(b, frame, b ? &b->yuv_converter : nullptr, AV_PIX_FMT_YUV420P,
                   [](c_avframe* f, int w, int h) { f->frame_init_yuv420p(w, h); });
}

// Polls in steps of at most 100 ms, so the clock is read again after a pause, which freezes it.
void wait_video_clock(_FFmpegBlock* b, double time, bool sound) {
    for (;;) {
        const double ahead = time - (sound ? b->timer_get_sec_audio() : b->timer_get_sec_video());
        if (ahead <= 0.001) return;
        const int ms = static_cast<int>(std::min(ahead, 0.1) * 1000.0) + 1;
        if (b->signal.wait(
                [&] { return b->video_decode_stop_request || b->seek_request || b->reset_request; }, ms))
            return;
    }
}

// Each frame is handed over at its own time on the clock it follows: the audio clock while sound
// plays, else the video clock. The render thread shows the newest frame handed over, so the picture
// keeps to the clock however slowly it is drawn, and a frame rate of 1 a second or less keeps its
// own pace.
int process_video_frame(_FFmpegBlock* b, AVFrame* frame, int64_t) {
    ++b->frames_decoded;
    double time = b->timer_get_sec_video();
    if (frame->pts != AV_NOPTS_VALUE)
        time = static_cast<double>(frame->best_effort_timestamp) * av_q2d(b->video_stream->time_base);
    const double length = frame_duration(b, frame);
    // After a seek, the frames before the one showing the asked time are only decoded.
    const double skip_until = b->seek_skip_until;
    if (skip_until >= 0.0) {
        if (time + length <= skip_until + 0.001) return 1;
        b->seek_skip_until = -1.0;
    }
    b->frame_time = time;
    b->video_end_time = time + length;
    const bool sound = b->sync_mode >= 1;
    if (sound) {
        b->sync_mode = 2;
        b->video_resync = false;
    } else {
        // A frame due within two frame intervals is waited for, however low the frame rate; one
        // further away, or more than a second late, sets the clock.
        const double diff = time - b->timer_get_sec_video();
        const double reach = std::max(1.0, 2.0 * b->video_frame_interval);
        if (diff < -1.0 || diff > reach) b->video_resync = true;
        if (b->video_resync) {
            pace(b, 0.05f);
            b->timer_sync_video();
            b->video_resync = false;
        }
    }
    wait_video_clock(b, time, sound);
    // The elapsed time follows the sound's clock.
    if (sound) b->timer_follow_audio();
    if (b->pixel_format_code == 0)
        video_texture_new_pixmap_yuv420(b, frame);
    else if (b->pixel_format_code == 2)
        video_texture_new_pixmap_rgb24(b, frame);
    return 1;
}

// ---- textures (render thread) ----

namespace {

bool create_plane(Renderer* renderer, Texture* texture, int w, int h, PIXEL_FORMAT format) {
    if (!texture || !texture->create_2d(static_cast<unsigned>(w), static_cast<unsigned>(h), format, true))
        return false;
    texture->gen_mipmaps(false);
    texture->upload(renderer, 0, true);
    return true;
}

// The newest converted frame when it has `format` (the older ones are late and dropped); a frame of
// the other layout is given back to the pool and null returned.
c_avframe* pop_frame_of(_FFmpegBlock* b, int format) {
    c_avframe* frame = b->pop_newest_video_frame();
    if (!frame) return nullptr;
    if (frame->frame && frame->frame->format == format) return frame;
    frame->in_use = false;
    return nullptr;
}

} // namespace

int SimpleVideoFFmpeg::video_init_texture_rgb24(int id, Renderer* renderer, Texture* texture) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !texture || !b->video_codec_ctx) return 0;
    const int w = b->video_codec_ctx->width;
    const int h = b->video_codec_ctx->height;
    if (w <= 0 || h <= 0) return 0;
    return create_plane(renderer, texture, w, h, PIXEL_FORMAT_RGB_U8) ? 1 : 0;
}

// The texture is bound before its update, so the frame reaches it whatever was bound since.
int SimpleVideoFFmpeg::video_update_texture_rgb24(int id, Renderer* renderer, Texture* texture) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !texture || !b->video_codec_ctx) return 0;
    c_avframe* frame = pop_frame_of(b, AV_PIX_FMT_RGB24);
    if (!frame) return 0;
    if (renderer) {
        renderer->texture_bind(texture->get_data_ptr(), 0);
        renderer->texture_2d_update_pixmap(texture->get_data_ptr(), 0, 0, frame->frame->width,
                                           frame->frame->height, PIXEL_FORMAT_RGB_U8, frame->frame->data[0]);
    }
    ++b->frames_uploaded;
    frame->in_use = false;
    return 1;
}

int SimpleVideoFFmpeg::video_init_texture_yuv420(int id, Renderer* renderer, Texture** planes) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !planes || !b->video_codec_ctx) return 0;
    const int w = b->video_codec_ctx->width;
    const int h = b->video_codec_ctx->height;
    if (w <= 0 || h <= 0) return 0;
    const int sizes[3][2] = {{w, h}, {(w + 1) / 2, (h + 1) / 2}, {(w + 1) / 2, (h + 1) / 2}};
    for (int i = 0; i < 3; ++i)
        if (!create_plane(renderer, planes[i], sizes[i][0], sizes[i][1], PIXEL_FORMAT_R_U8)) return 0;
    return 1;
}

int SimpleVideoFFmpeg::video_update_texture_yuv420(int id, Renderer* renderer, Texture** planes,
                                                   unsigned* units) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !planes || !b->video_codec_ctx) return 0;
    c_avframe* frame = pop_frame_of(b, AV_PIX_FMT_YUV420P);
    if (!frame) return 0;
    const int w = frame->frame->width;
    const int h = frame->frame->height;
    const int sizes[3][2] = {{w, h}, {(w + 1) / 2, (h + 1) / 2}, {(w + 1) / 2, (h + 1) / 2}};
    for (int i = 0; renderer && i < 3; ++i) {
        if (!planes[i]) continue;
        const unsigned unit = units ? units[i] : static_cast<unsigned>(i);
        renderer->texture_bind(planes[i]->get_data_ptr(), unit);
        renderer->texture_2d_update_pixmap(planes[i]->get_data_ptr(), 0, 0, sizes[i][0], sizes[i][1],
                                           PIXEL_FORMAT_R_U8, frame->frame->data[i]);
    }
    ++b->frames_uploaded;
    frame->in_use = false;
    return 1;
}

// ---- pause, seek and time ----

void SimpleVideoFFmpeg::audio_video_pause(int id, bool pause) {
    if (_FFmpegBlock* b = _get_ffmpeg_block(id)) b->timer_pause(pause);
}

float SimpleVideoFFmpeg::audio_video_get_elapsed_time(int id) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    return b ? static_cast<float>(b->timer_get_sec_video()) : 0.0f;
}

double media_end_seconds(const _FFmpegBlock* b) {
    const AVFormatContext* f = b->format_ctx;
    if (!f) return 0.0;
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0)
        return static_cast<double>(f->duration) / AV_TIME_BASE;
    double end = 0.0;
    for (const AVStream* s : {b->video_stream, b->audio_stream})
        if (s && s->duration != AV_NOPTS_VALUE && s->duration > 0)
            end = std::max(end, static_cast<double>(s->duration) * av_q2d(s->time_base));
    return end;
}

namespace {

// Asks the processing thread to seek to `seconds`: it clears the waiting packets and frames and
// decodes forward to the frame of that time. The caller never waits for a decoder. A time at or
// past the end is refused and changes nothing; a time before the start seeks to 0.
int request_seek(_FFmpegBlock* b, double seconds) {
    const double end = media_end_seconds(b);
    // No clip is a billion seconds long; the bound keeps the time in the demuxer's range.
    if (!(seconds < 1e9) || (end > 0.0 && seconds >= end)) return 0;
    const double t = seconds < 0.0 ? 0.0 : seconds;
    b->seek_target = t;
    const double ahead = t - b->timer_get_sec_video();
    if (ahead > 0.0) b->seek_direction = 1;
    if (ahead < 0.0) b->seek_direction = -1;
    b->seek_request = true;
    b->drop_video_frames();
    b->signal.notify();
    return 1;
}

// A direct seek of one stream to `ts` in the stream's time base, then the decoder flushed; 0 when
// the demuxer cannot seek there.
int seek_stream(_FFmpegBlock* b, std::mutex& decoder_lock, AVCodecContext* ctx, int index, int64_t ts) {
    std::lock_guard<std::mutex> decoder(decoder_lock);
    std::lock_guard<std::mutex> demuxer(b->demuxer_lock);
    if (avformat_seek_file(b->format_ctx, index, INT64_MIN, ts, ts, 0) < 0 &&
        av_seek_frame(b->format_ctx, index, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return 0;
    avcodec_flush_buffers(ctx);
    return 1;
}

double frame_rate_of(const AVStream* stream) {
    if (!stream || stream->avg_frame_rate.den <= 0) return 0.0;
    if (stream->codecpar->codec_id == AV_CODEC_ID_H264) return av_q2d(stream->avg_frame_rate);
    return stream->r_frame_rate.den > 0 ? av_q2d(stream->r_frame_rate) : 0.0;
}

// A frame number in the stream's time base, through the stream's frame rate.
int64_t frame_to_ts(const AVStream* stream, int frame) {
    const double rate = frame_rate_of(stream);
    if (rate <= 0.0) return 0;
    return av_rescale_q(static_cast<int64_t>(static_cast<double>(frame) / rate * AV_TIME_BASE),
                        AV_TIME_BASE_Q, stream->time_base);
}

} // namespace

int SimpleVideoFFmpeg::audio_video_stream_seek_frame_time(int id, int seconds) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    return b ? request_seek(b, seconds) : 0;
}

// While the block plays, its video seeks go through its processing thread, as the block's own seek
// does: the render thread that asks never waits for the decoder, and the clock follows the seek.
int SimpleVideoFFmpeg::video_stream_seek_frame(int id, int frame) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !b->video_stream || !b->video_codec_ctx) return 0;
    if (b->processing_running) {
        const double rate = frame_rate_of(b->video_stream);
        return rate > 0.0 ? request_seek(b, static_cast<double>(frame) / rate) : 0;
    }
    return seek_stream(b, b->video_decoder_lock, b->video_codec_ctx, b->video_stream_index,
                       frame_to_ts(b->video_stream, frame));
}

int SimpleVideoFFmpeg::audio_stream_seek_frame(int id, int frame) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !b->audio_stream || !b->audio_codec_ctx) return 0;
    const int rate = b->audio_codec_ctx->sample_rate;
    const int64_t ts = rate > 0 ? av_rescale_q(frame, AVRational{1, rate}, b->audio_stream->time_base) : 0;
    return seek_stream(b, b->audio_decoder_lock, b->audio_codec_ctx, b->audio_stream_index, ts);
}

int SimpleVideoFFmpeg::video_stream_seek_frame_time(int id, int time) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !b->video_stream || !b->video_codec_ctx) return 0;
    if (b->processing_running) return request_seek(b, time);
    const int64_t ts = av_rescale_q(time, AVRational{1, 1}, b->video_stream->time_base);
    return seek_stream(b, b->video_decoder_lock, b->video_codec_ctx, b->video_stream_index, ts);
}

double SimpleVideoFFmpeg::video_stream_get_framerate(int id) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    return b ? frame_rate_of(b->video_stream) : 0.0;
}

int SimpleVideoFFmpeg::video_stream_convert_frame_time_to_frame_number(int id, int time) {
    _FFmpegBlock* b = _get_ffmpeg_block(id);
    if (!b || !b->video_stream || b->video_stream->time_base.num <= 0) return 0;
    const AVRational base = b->video_stream->time_base;
    return static_cast<int>(av_rescale(time, base.den, base.num) / 1000);
}

// ---- the stream road: a texture that carries its block's id ----

// A block opened onto a texture starts playing its video at once: the texture module expects every
// grab to bring the next frame.
int SimpleVideoFFmpeg::stream_open(Renderer* renderer, Texture* texture, const char* file, int) {
    if (!texture) return 0;
    const int id = audio_video_open(file, false);
    if (!id) return 0;
    texture->set_audio_video_block_id(id);
    const int result = video_init_texture_rgb24(id, renderer, texture);
    if (result) audio_video_start_processing_thread(id, true, false);
    return result;
}

int SimpleVideoFFmpeg::stream_grab_frame(Renderer* renderer, Texture* texture) {
    if (!texture) return 0;
    const int id = texture->get_audio_video_block_id();
    audio_video_process_frame(id);
    return video_update_texture_rgb24(id, renderer, texture);
}

int SimpleVideoFFmpeg::stream_get_duration(Texture* texture) {
    return texture ? audio_video_get_duration(texture->get_audio_video_block_id()) : 0;
}

double SimpleVideoFFmpeg::stream_get_framerate(Texture* texture) {
    return texture ? video_stream_get_framerate(texture->get_audio_video_block_id()) : 0.0;
}

int SimpleVideoFFmpeg::stream_convert_frame_time_to_frame_number(Texture* texture, int time) {
    return texture
               ? video_stream_convert_frame_time_to_frame_number(texture->get_audio_video_block_id(), time)
               : 0;
}

int SimpleVideoFFmpeg::stream_seek_frame_time(Texture* texture, int time) {
    return texture ? video_stream_seek_frame_time(texture->get_audio_video_block_id(), time) : 0;
}

int SimpleVideoFFmpeg::stream_seek_frame(Texture* texture, int frame) {
    return texture ? video_stream_seek_frame(texture->get_audio_video_block_id(), frame) : 0;
}

int SimpleVideoFFmpeg::stream_close(Texture* texture) {
    if (!texture) return 0;
    audio_video_close(texture->get_audio_video_block_id());
    texture->set_audio_video_block_id(0);
    return 1;
}

} // namespace ksc
