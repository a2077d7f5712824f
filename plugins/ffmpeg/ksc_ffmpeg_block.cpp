/*
 * Holds the shared state of a playing block: packet queues, a pool of picture frames, the list of
 * decoded pictures, and the opening and closing of the media file with its decoders. Packets wait
 * in two locked queues that share the block's one signal, so putting, taking or clearing wakes
 * threads waiting on the block. Decoded pictures are pointers into the pool; a frame stays taken
 * until its in_use flag is cleared. Opening reads the container, picks at most one audio and one
 * video stream, and keeps those whose decoder opens. Closing deals with the processing thread and
 * the sound device first, because both work on what is freed afterwards.
 */
#include "ksc_ffmpeg_block.h"

#include "base/ksc_global_id.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace ksc {

// Markers that travel through the queues among real packets. They are known by their address
// alone, so they must be queued as these very objects, not as copies, and must not be passed to
// av_packet_free: they are static, not allocated.
AVPacket flush_pkt;
AVPacket drain_pkt;

bool is_marker(const AVPacket* packet) {
    return packet == &flush_pkt || packet == &drain_pkt;
}

// Taking and releasing the mutex before notifying closes a gap: a thread that tests its condition
// under this mutex is then either already waiting, and gets woken, or has yet to test and sees the
// change. Without it the wake-up could fall between test and wait.
void BlockSignal::notify() {
    { std::lock_guard<std::mutex> lock(mutex); }
    cv.notify_all();
}

// ---- packet queues ----

int packet_queue_size(PacketQueue_s* queue) {
    if (!queue) return 0;
    std::lock_guard<std::mutex> lock(queue->lock);
    return queue->count;
}

// The queue stores the pointer itself, so a real packet belongs to the queue from here until
// packet_queue_get hands it out or packet_queue_clear frees it.
void packet_queue_put(PacketQueue_s* queue, AVPacket* packet) {
    if (!queue) return;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        queue->fifo.push_back(packet);
        ++queue->count;
    }
    // Notified after the queue's lock is released, so the two locks are not nested here. A waiter
    // whose condition calls packet_queue_size takes them in the opposite order and could otherwise
    // deadlock.
    if (queue->signal) queue->signal->notify();
}

// Never waits for a packet: an empty queue gives nullptr at once. The caller owns what it gets and
// must test is_marker before decoding or freeing it.
AVPacket* packet_queue_get(PacketQueue_s* queue) {
    if (!queue) return nullptr;
    AVPacket* packet = nullptr;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        if (queue->fifo.empty()) return nullptr;
        packet = queue->fifo.front();
        queue->fifo.pop_front();
        --queue->count;
    }
    // Taking a packet makes room, which a thread held back by queues_full may be waiting for.
    if (queue->signal) queue->signal->notify();
    return packet;
}

void packet_queue_clear(PacketQueue_s* queue) {
    if (!queue) return;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        // av_packet_free nulls only the loop's copy of the pointer; the stale ones left in the
        // fifo go with the clear below, under the same lock, so no other queue call can fetch
        // them.
        for (AVPacket* packet : queue->fifo)
            if (!is_marker(packet)) av_packet_free(&packet);
        queue->fifo.clear();
        queue->count = 0;
    }
    if (queue->signal) queue->signal->notify();
}

// ---- the frame pool ----

void c_avframe::frame_init_rgb24(int w, int h) {
    // An existing picture is kept whatever size is asked for; a new size needs frame_free first.
    if (frame) return;
    frame = av_frame_alloc();
    // The pixels are a plain allocation that the AVFrame holds no buffer reference to, so
    // av_frame_free would not release them; frame_free does that by hand. Rows are packed without
    // padding, w * 3 bytes apart.
    uint8_t* buffer = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(w) * h * 3));
    frame->data[0] = buffer;
    frame->linesize[0] = w * 3;
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = w;
    frame->height = h;
}

void c_avframe::frame_init_yuv420p(int w, int h) {
    if (frame) return;
    // Chroma sizes round up so that odd pictures keep their last column and row. For 5 x 3, chroma
    // is 3 x 2: 15 luma bytes and twice 6 chroma bytes, 27 in all, with the planes starting at 0,
    // 15 and 21.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = static_cast<size_t>(cw) * ch;
    frame = av_frame_alloc();
    uint8_t* buffer = static_cast<uint8_t*>(av_mallocz(luma + 2 * chroma));
    frame->data[0] = buffer;
    frame->data[1] = buffer + luma;
    frame->data[2] = buffer + luma + chroma;
    frame->linesize[0] = w;
    frame->linesize[1] = cw;
    frame->linesize[2] = cw;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
}

void c_avframe::frame_free() {
    if (!frame) return;
    // The planes share one allocation that starts at data[0], so one free covers them all. The
    // pointers are cleared before the AVFrame itself goes.
    av_free(frame->data[0]);
    for (uint8_t*& plane : frame->data)
        plane = nullptr;
    av_frame_free(&frame);
}

// Finds a free frame but does not mark it: the caller must set in_use, or the next call may return
// the same one. With every permitted frame taken the answer is nullptr.
c_avframe* c_frame_pool::get_next_frame() {
    // A `usable` of 0 means that bound_to has set no limit yet, so the whole pool may be used.
    const unsigned n = usable > 0 && usable < count ? usable : count;
    for (unsigned i = 0; i < n; ++i)
        if (!frames[i].in_use) return &frames[i];
    return nullptr;
}

// Limits the pool by memory once the size of a picture is known. Only the first call with a
// nonzero size counts; later ones change nothing.
void c_frame_pool::bound_to(size_t frame_bytes) {
    if (usable > 0 || frame_bytes == 0) return;
    const size_t fit = kFramePoolBytes / frame_bytes;
    // Held between 2 and the pool's count: if the byte budget fits five frames, five are used; if
    // it fits one or none, two still are, so that one can be shown while another is filled.
    usable = static_cast<unsigned>(std::max<size_t>(2, std::min<size_t>(fit, count)));
}

// Creates only the frame records; their pixels come later from the frame_init calls. A second call
// keeps the existing pool.
bool frames_pool_init(_FFmpegBlock* block) {
    if (!block) return false;
    if (block->frame_pool) return true;
    block->frame_pool = new c_frame_pool();
    block->frame_pool->frames = new c_avframe[kFramePoolSize];
    block->frame_pool->count = kFramePoolSize;
    for (int i = 0; i < kFramePoolSize; ++i)
        block->frame_pool->frames[i].index = i;
    return true;
}

// Frees the pictures without looking at in_use, so no thread may still be reading or writing a
// frame when this runs.
bool frames_pool_free(_FFmpegBlock* block) {
    if (!block || !block->frame_pool) return false;
    {
        std::lock_guard<std::mutex> lock(block->frames_lock);
        // The list points into the array deleted below, so it is emptied first.
        block->decoded_frames.clear();
    }
    for (unsigned i = 0; i < block->frame_pool->count; ++i)
        block->frame_pool->frames[i].frame_free();
    block->frame_pool->count = 0;
    delete[] block->frame_pool->frames;
    delete block->frame_pool;
    block->frame_pool = nullptr;
    return true;
}

// ---- the block ----

_FFmpegBlock::_FFmpegBlock() : id(GenId()) {
    // One signal for both queues lets a single wait cover video packets, audio packets and stop
    // requests.
    video_queue.signal = &signal;
    audio_queue.signal = &signal;
}

// Releases only the queued packets and the PCM buffer. The decoders, the container and the frame
// pool are released by audio_video_block_terminate, which has to run before.
_FFmpegBlock::~_FFmpegBlock() {
    packet_queue_clear(&video_queue);
    packet_queue_clear(&audio_queue);
    delete[] pcm_buffer;
}

void _FFmpegBlock::push_video_frame(c_avframe* frame) {
    std::lock_guard<std::mutex> lock(frames_lock);
    decoded_frames.push_back(frame);
}

// Takes the oldest picture. It remains in_use, so the caller must clear the flag when done or the
// pool loses a frame.
c_avframe* _FFmpegBlock::pop_video_frame() {
    std::lock_guard<std::mutex> lock(frames_lock);
    if (decoded_frames.empty()) return nullptr;
    c_avframe* frame = decoded_frames.front();
    decoded_frames.pop_front();
    return frame;
}

// For catching up when pictures are late: with frames 1, 2 and 3 waiting it returns 3 and gives 1
// and 2 back to the pool. Only the returned frame is still in_use.
c_avframe* _FFmpegBlock::pop_newest_video_frame() {
    std::lock_guard<std::mutex> lock(frames_lock);
    if (decoded_frames.empty()) return nullptr;
    c_avframe* newest = decoded_frames.back();
    decoded_frames.pop_back();
    for (c_avframe* late : decoded_frames)
        late->in_use = false;
    decoded_frames.clear();
    return newest;
}

// Gives the waiting pictures back to the pool. Clearing the list alone would leave them marked
// in_use and unavailable to get_next_frame.
void _FFmpegBlock::drop_video_frames() {
    std::lock_guard<std::mutex> lock(frames_lock);
    for (c_avframe* frame : decoded_frames)
        frame->in_use = false;
    decoded_frames.clear();
}

int _FFmpegBlock::get_video_frames_queue_size() {
    return static_cast<int>(decoded_frames.size());
}

// One long queue is enough to count as full. The comparison is strict, so a queue holding exactly
// kMaxQueuedPackets still accepts another, and markers count as packets.
bool _FFmpegBlock::queues_full() {
    return packet_queue_size(&video_queue) > kMaxQueuedPackets ||
           packet_queue_size(&audio_queue) > kMaxQueuedPackets;
}

// Only asks; it does not wait for a thread to end. The flags are set before the notification so
// that a woken thread finds them, including the sound callback while it waits in pace_device.
void _FFmpegBlock::request_stop() {
    processing_stop_request = true;
    video_decode_stop_request = true;
    audio_stop_request = true;
    signal.notify();
}

// ---- opening ----

namespace {

// A log line of the plug-in that opened the block, cut at the length the plug-in's own lines are.
void owner_tracef(_FFmpegBlock* b, bool error, const char* format, ...) __attribute__((format(printf, 3, 4)));
void owner_tracef(_FFmpegBlock* b, bool error, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';
    va_end(args);
    if (error)
        b->owner->block_trace_error(text);
    else
        b->owner->block_trace(text);
}

// Stream times count ticks of the stream's time base: 180000 ticks of 1/90000 are 2.0 seconds.
// Callers must rule out AV_NOPTS_VALUE first, since it would convert like an ordinary number.
double to_seconds(int64_t value, AVRational base) {
    return static_cast<double>(value) * av_q2d(base);
}

// Whole seconds of a stream's own duration; 0 when it does not give one.
int stream_duration_seconds(const AVStream* stream) {
    if (!stream || stream->duration == AV_NOPTS_VALUE) return 0;
    const double seconds = to_seconds(stream->duration, stream->time_base);
    // Fractions are cut off, so 12.9 gives 12. Values that do not fit an int count as unknown.
    return seconds > 0.0 && seconds < INT_MAX ? static_cast<int>(seconds) : 0;
}

int clamp_count(int64_t count) {
    return count > 0 && count < INT_MAX ? static_cast<int>(count) : 0;
}

// Prepares the decoder context without opening it, leaving room to set options before
// avcodec_open2. Without a decoder *ctx stays as it was, which the open functions check.
void open_stream_context(const AVCodec* decoder, AVStream* stream, AVCodecContext** ctx) {
    if (!decoder) return;
    *ctx = avcodec_alloc_context3(decoder);
    if (!*ctx) return;
    avcodec_parameters_to_context(*ctx, stream->codecpar);
    (*ctx)->codec = decoder;
}

void find_audio_stream(_FFmpegBlock* b) {
    const int index = av_find_best_stream(b->format_ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        owner_tracef(b, false, "Unable to find any audio stream in the file %s", b->filename.c_str());
        return;
    }
    // The index is set even if no decoder exists for the stream; open_audio_codec then fails and
    // drop_audio_stream resets it.
    b->audio_stream_index = index;
    b->audio_stream = b->format_ctx->streams[index];
    b->audio_decoder = avcodec_find_decoder(b->audio_stream->codecpar->codec_id);
    open_stream_context(b->audio_decoder, b->audio_stream, &b->audio_codec_ctx);
}

// Called by FFmpeg to choose among the formats it offers for this stream. `opaque` carries the
// block, set in find_video_stream. AV_PIX_FMT_NONE refuses the offer, so there is no fall back to
// software decoding at this point.
enum AVPixelFormat hw_get_format(AVCodecContext* ctx, const enum AVPixelFormat* formats) {
    _FFmpegBlock* b = static_cast<_FFmpegBlock*>(ctx->opaque);
    bool offered = false;
    for (const enum AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_CUDA) offered = true;
    if (!offered || !b || !b->hw_device_ctx) return AV_PIX_FMT_NONE;
    AVBufferRef* frames_ref = av_hwframe_ctx_alloc(b->hw_device_ctx);
    if (!frames_ref) return AV_PIX_FMT_NONE;
    AVHWFramesContext* frames = reinterpret_cast<AVHWFramesContext*>(frames_ref->data);
    frames->format = AV_PIX_FMT_CUDA;
    frames->sw_format = AV_PIX_FMT_NV12;
    // Rounded up to multiples of 256: a coded size of 1920 x 1088 gives surfaces of 2048 x 1280.
    frames->width = FFALIGN(ctx->coded_width, 256);
    frames->height = FFALIGN(ctx->coded_height, 256);
    frames->initial_pool_size = 32;
    if (av_hwframe_ctx_init(frames_ref) < 0) {
        av_buffer_unref(&frames_ref);
        return AV_PIX_FMT_NONE;
    }
    // The codec context takes over this reference, so it is not released here; only the failed
    // path above unrefs it.
    ctx->hw_frames_ctx = frames_ref;
    return AV_PIX_FMT_CUDA;
}

void find_hw_config(_FFmpegBlock* b) {
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(b->video_decoder, i);
        // FFmpeg ends the list of configurations with a null, so reaching it means that none
        // matched; hw_pixel_format is then left unchanged.
        if (!config) {
            owner_tracef(b, true, "Decoder %s does not support device type %s", b->video_decoder->name,
                         av_hwdevice_get_type_name(static_cast<AVHWDeviceType>(b->hw_device_type)));
            return;
        }
        const int methods = AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX | AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX;
        if ((config->methods & methods) && config->device_type == b->hw_device_type) {
            b->hw_pixel_format = config->pix_fmt;
            return;
        }
    }
}

void find_video_stream(_FFmpegBlock* b) {
    const int index = av_find_best_stream(b->format_ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        owner_tracef(b, false, "Unable to find any video stream in the file %s", b->filename.c_str());
        return;
    }
    b->video_stream_index = index;
    b->video_stream = b->format_ctx->streams[index];
    b->video_decoder = avcodec_find_decoder(b->video_stream->codecpar->codec_id);
    if (!b->video_decoder) return;
    if (b->hw_device_type != 0) find_hw_config(b);
    open_stream_context(b->video_decoder, b->video_stream, &b->video_codec_ctx);
    // Up to here the context is a plain software one, and it stays so without a device type or a
    // matching pixel format.
    if (!b->video_codec_ctx || b->hw_device_type == 0 || b->hw_pixel_format < 0) return;
    if (hw_decoder_init(b, b->video_codec_ctx, static_cast<AVHWDeviceType>(b->hw_device_type)) < 0) {
        // Clearing the type turns hardware decoding off for this block; the context is kept and
        // can still be opened for software decoding.
        b->hw_device_type = 0;
        owner_tracef(b, true, "Unable to init hadware decoder for file %s", b->filename.c_str());
        return;
    }
    // These must be in place before open_video_codec opens the codec, as the decoder may ask for a
    // format from then on.
    b->video_codec_ctx->opaque = b;
    b->video_codec_ctx->get_format = hw_get_format;
    av_opt_set_int(b->video_codec_ctx, "refcounted_frames", 1, 0);
    b->video_codec_ctx->hwaccel_flags |= AV_HWACCEL_FLAG_IGNORE_LEVEL;
}

void trace_container(_FFmpegBlock* b) {
    AVFormatContext* f = b->format_ctx;
    owner_tracef(b, false, "Information about %s:", b->filename.c_str());
    if (f->duration != AV_NOPTS_VALUE) {
        // The duration is in microseconds; adding 5000 rounds to hundredths of a second, unless
        // that would overflow. 83456000 becomes 83461000, shown as 00:01:23.46 (83 sec). The
        // block's duration set here is what stream_duration looks at first, so this runs before
        // the codecs open.
        const int64_t d = f->duration <= INT64_MAX - 5000 ? f->duration + 5000 : f->duration;
        const int64_t total = d / AV_TIME_BASE;
        b->duration = total < INT_MAX ? static_cast<int>(total) : INT_MAX;
        owner_tracef(b, false, "  - duration: %02d:%02d:%02d.%02d (%d sec)", static_cast<int>(total / 3600),
                     static_cast<int>(total / 60 % 60), static_cast<int>(total % 60),
                     static_cast<int>((d % AV_TIME_BASE) / 10000), b->duration);
    }
    if (f->start_time != AV_NOPTS_VALUE)
        owner_tracef(b, false, "  - start_time: %d secs",
                     static_cast<int>(llabs(f->start_time / AV_TIME_BASE)));
    if (f->bit_rate != 0)
        owner_tracef(b, false, "  - birate: %d kb/sec:", static_cast<int>(f->bit_rate / 1000));
    if (f->nb_streams > 0) owner_tracef(b, false, "  - num streams: %d", static_cast<int>(f->nb_streams));
}

// The caller must free the dictionary. 0 threads leaves the number to FFmpeg.
AVDictionary* thread_options(int threads) {
    AVDictionary* options = nullptr;
    if (threads == 0)
        av_dict_set(&options, "threads", "auto", 0);
    else
        av_dict_set_int(&options, "threads", threads, 0);
    return options;
}

// A stream's duration: the container's when known, else the stream's own, which then becomes the
// block's.
int stream_duration(_FFmpegBlock* b, const AVStream* stream) {
    // Video is opened before audio, so when the container gives no duration, a known video
    // duration is also the one reported for audio.
    if (b->duration > 0) return b->duration;
    b->duration = stream_duration_seconds(stream);
    return b->duration;
}

// A stream whose decoder is missing or does not open is no stream: the block plays without it.
void drop_video_stream(_FFmpegBlock* b) {
    avcodec_free_context(&b->video_codec_ctx);
    // This is the block's own reference to the device; the context released its own when it was
    // freed.
    av_buffer_unref(&b->hw_device_ctx);
    b->video_decoder = nullptr;
    b->video_stream = nullptr;
    b->video_stream_index = -1;
}

void drop_audio_stream(_FFmpegBlock* b) {
    avcodec_free_context(&b->audio_codec_ctx);
    b->audio_decoder = nullptr;
    b->audio_stream = nullptr;
    b->audio_stream_index = -1;
}

// The nominal time between frames: the stream's frame rate, else 25 a second.
double nominal_frame_interval(const AVStream* s) {
    // Both parts are tested because an unset rate is 0/0 or 0/1 and would divide by zero.
    // 30000/1001 gives about 0.0334 seconds.
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0) return 1.0 / av_q2d(s->avg_frame_rate);
    if (s->r_frame_rate.num > 0 && s->r_frame_rate.den > 0) return 1.0 / av_q2d(s->r_frame_rate);
    return 0.04;
}

bool open_video_codec(_FFmpegBlock* b) {
    if (!b->video_decoder || !b->video_codec_ctx) {
        owner_tracef(b, true, "Unable to initialize the video codec for file %s", b->filename.c_str());
        return false;
    }
    AVDictionary* options = thread_options(b->owner->get_num_video_threads());
    // The option belongs to the decoder's private settings, hence the search in child objects, and
    // it has to be set before the codec opens.
    if (b->video_decoder->id == AV_CODEC_ID_H264)
        av_opt_set(b->video_codec_ctx, "x264_build", "150", AV_OPT_SEARCH_CHILDREN);
    const int result = avcodec_open2(b->video_codec_ctx, b->video_decoder, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before the
    // result is looked at, on success and failure alike.
    av_dict_free(&options);
    if (result < 0) {
        owner_tracef(b, true, "Unable to initialize the video codec for file %s", b->filename.c_str());
        return false;
    }
    // Allocated only after the codec has opened, so drop_video_stream has no frames to free.
    b->video_decode_frame = av_frame_alloc();
    if (b->has_video_hw_device()) b->hw_transfer_frame = av_frame_alloc();
    AVCodecContext* c = b->video_codec_ctx;
    AVStream* s = b->video_stream;
    b->video_codec_name = b->video_decoder->name;
    owner_tracef(b, false, "  - video stream (%d):", b->video_stream_index);
    owner_tracef(b, false, "    . codec: %s", b->video_codec_name.c_str());
    if (c->pix_fmt == AV_PIX_FMT_YUV420P)
        owner_tracef(b, false, "    . pixel format: YUV420P (%d)", c->pix_fmt);
    else
        owner_tracef(b, false, "    . pixel format: %d", c->pix_fmt);
    b->video_duration = stream_duration(b, s);
    owner_tracef(b, false, "    . duration: %d sec", b->video_duration);
    if (s->start_time != AV_NOPTS_VALUE) {
        b->video_start_time = static_cast<float>(to_seconds(s->start_time, s->time_base));
        owner_tracef(b, false, "    . start_time: %f sec", b->video_start_time);
    }
    if (c->bit_rate != 0)
        owner_tracef(b, false, "    . birate: %d kb/sec:", static_cast<int>(c->bit_rate / 1000));
    owner_tracef(b, false, "    . size: %d x %d pixels", c->width, c->height);
    b->video_frame_count = clamp_count(s->nb_frames);
    owner_tracef(b, false, "    . num frames: %d", b->video_frame_count);
    b->video_frame_interval = nominal_frame_interval(s);
    return true;
}

bool open_audio_codec(_FFmpegBlock* b) {
    if (!b->audio_decoder || !b->audio_codec_ctx) {
        owner_tracef(b, true, "Unable to initialize the audio codec for file %s", b->filename.c_str());
        return false;
    }
    AVDictionary* options = thread_options(b->owner->get_num_audio_threads());
    const int result = avcodec_open2(b->audio_codec_ctx, b->audio_decoder, &options);
    av_dict_free(&options);
    if (result < 0) {
        owner_tracef(b, true, "Unable to initialize the audio codec for file %s", b->filename.c_str());
        return false;
    }
    b->audio_decode_frame = av_frame_alloc();
    AVCodecContext* c = b->audio_codec_ctx;
    AVStream* s = b->audio_stream;
    b->audio_codec_name = b->audio_decoder->name;
    owner_tracef(b, false, "  - audio stream (%d):", b->audio_stream_index);
    owner_tracef(b, false, "    . codec: %s", b->audio_codec_name.c_str());
    if (const char* name = av_get_sample_fmt_name(c->sample_fmt))
        owner_tracef(b, false, "    . sample format: %s", name);
    b->audio_bit_rate = static_cast<int>(b->format_ctx->bit_rate / 1000);
    owner_tracef(b, false, "    . bitrate: %d kb/sec", b->audio_bit_rate);
    b->channels = c->ch_layout.nb_channels;
    owner_tracef(b, false, "    . num channels: %d", b->channels);
    b->audio_duration = stream_duration(b, s);
    owner_tracef(b, false, "    . duration: %d sec", b->audio_duration);
    if (s->start_time != AV_NOPTS_VALUE) {
        b->audio_start_time = static_cast<float>(to_seconds(s->start_time, s->time_base));
        owner_tracef(b, false, "    . start_time: %f sec", b->audio_start_time);
    }
    b->audio_frame_count = clamp_count(s->nb_frames);
    owner_tracef(b, false, "    . num frames: %d", b->audio_frame_count);
    const int bytes = av_get_bytes_per_sample(c->sample_fmt);
    // Two bytes per sample give 16 bits, four give 32; an unknown format counts as 16.
    b->bits_per_sample = bytes > 0 ? 8 * bytes : 16;
    owner_tracef(b, false, "    . bit/sample: %d", b->bits_per_sample);
    b->sample_rate = c->sample_rate;
    owner_tracef(b, false, "    . sampling rate: %d", b->sample_rate);
    // A first setup with the block's own channel count; sdl2_start repeats it with what the device
    // really grants. Failure is therefore only logged and the stream is kept.
    if (!audio_configure_output(b, b->output_channel_count, b->sample_rate))
        owner_tracef(b, false, "    . *** resampler has not been properly initialized ***");
    return true;
}

} // namespace

// The same rounding as in trace_container, for a container without a block: 9996000 microseconds
// count as 10 seconds, not 9. Null or an unknown duration gives 0.
int container_duration_seconds(const AVFormatContext* f) {
    if (!f || f->duration == AV_NOPTS_VALUE) return 0;
    const int64_t d = f->duration <= INT64_MAX - 5000 ? f->duration + 5000 : f->duration;
    const int64_t seconds = d / AV_TIME_BASE;
    return seconds < INT_MAX ? static_cast<int>(seconds) : INT_MAX;
}

// Leaves two references to the device, one in the block and one in the codec context. Each is
// released separately, the context's by avcodec_free_context. A negative result is FFmpeg's error
// code.
int hw_decoder_init(_FFmpegBlock* block, AVCodecContext* ctx, AVHWDeviceType type) {
    const int result = av_hwdevice_ctx_create(&block->hw_device_ctx, type, "auto", nullptr, 0);
    if (result < 0) return result;
    ctx->hw_device_ctx = av_buffer_ref(block->hw_device_ctx);
    return result;
}

// Needs the owner and the file name set beforehand. After a false return the container is closed,
// but the frame pool remains until frames_pool_free.
bool audio_video_block_init(_FFmpegBlock* b) {
    frames_pool_init(b);
    b->scaler_flags = b->owner->get_scaler_flags();
    b->pixel_format_code = b->owner->get_pixel_format_code();
    b->hw_device_type = b->owner->get_hw_device() == "cuda" ? AV_HWDEVICE_TYPE_CUDA : 0;
    b->video_queue.name = "video packets queue";
    b->audio_queue.name = "audio packets queue";
    if (avformat_open_input(&b->format_ctx, b->filename.c_str(), nullptr, nullptr) < 0) {
        owner_tracef(b, true, "Unable to open the file %s", b->filename.c_str());
        return false;
    }
    if (avformat_find_stream_info(b->format_ctx, nullptr) < 0) {
        avformat_close_input(&b->format_ctx);
        owner_tracef(b, true, "Unable to get stream info for file %s", b->filename.c_str());
        return false;
    }
    trace_container(b);
    find_audio_stream(b);
    find_video_stream(b);
    if (b->audio_stream_index < 0 && b->video_stream_index < 0) {
        avformat_close_input(&b->format_ctx);
        owner_tracef(b, true, "Unable to find any video / audio stream in the file %s", b->filename.c_str());
        return false;
    }
    // A stream that fails is dropped on its own, so a file with an unusable video stream can still
    // play its sound, and the other way round.
    if (b->video_stream_index >= 0 && !open_video_codec(b)) drop_video_stream(b);
    if (b->audio_stream_index >= 0 && !open_audio_codec(b)) drop_audio_stream(b);
    // The open needs one stream that plays.
    if (b->video_stream_index < 0 && b->audio_stream_index < 0) {
        avformat_close_input(&b->format_ctx);
        return false;
    }
    return true;
}

int audio_video_block_terminate(_FFmpegBlock* b) {
    if (!b) return 0;
    // If the processing thread does not stop and accepts the block, nothing is freed here, because
    // that thread still works with it; 0 tells the caller so.
    if (!stop_av_frame_processing_thread(b) && hand_block_to_processing_thread(b)) return 0;
    // The device goes first: its callback uses the decoder, the resampler and the PCM buffer, and
    // closing it waits for a running callback.
    if (b->audio_device_open) sdl2_stop(b);
    if (b->current_audio_packet) av_packet_free(&b->current_audio_packet);
    av_frame_free(&b->audio_decode_frame);
    avcodec_free_context(&b->audio_codec_ctx);
    swr_free(&b->resampler);
    av_frame_free(&b->video_decode_frame);
    av_frame_free(&b->hw_transfer_frame);
    av_buffer_unref(&b->hw_device_ctx);
    avcodec_free_context(&b->video_codec_ctx);
    sws_freeContext(b->rgb_converter);
    // sws_freeContext gets the pointer by value and cannot clear it, unlike the FFmpeg calls above
    // that take its address.
    b->rgb_converter = nullptr;
    sws_freeContext(b->yuv_converter);
    b->yuv_converter = nullptr;
    if (b->format_ctx) avformat_close_input(&b->format_ctx);
    packet_queue_clear(&b->video_queue);
    packet_queue_clear(&b->audio_queue);
    frames_pool_free(b);
    return 1;
}

} // namespace ksc
