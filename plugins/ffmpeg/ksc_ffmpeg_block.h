// One opened media file of the video plug-in: demuxer, decoders, packet queues, decoded-frame pool,
// clocks, threads and sound device, with the operations the plug-in's parts share.
#pragma once

#include "ksc_ffmpeg_block_owner.h"

#include "base/ksc_thread.h"
#include "base/ksc_timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ksc {

// Markers in the packet queues, recognised by address, never sent to a decoder as data nor freed:
// the flush marker follows a rewind or seek; the drain marker follows the last packet of the file
// and makes the decoder give out the frames it still holds.
extern AVPacket flush_pkt;
extern AVPacket drain_pkt;
bool is_marker(const AVPacket* packet);

// Wakes the block's waiting threads whenever something they wait for may have changed.
struct BlockSignal {
    std::mutex mutex;
    std::condition_variable cv;

    void notify();
    // Waits until `ready` holds (checked under the signal's lock); false when `timeout_ms` passed
    // first (a negative timeout waits for ever).
    template <class Ready> bool wait(Ready ready, int timeout_ms = -1) {
        std::unique_lock<std::mutex> lock(mutex);
        if (timeout_ms < 0) {
            cv.wait(lock, ready);
            return true;
        }
        return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
    }
};

struct PacketQueue_s {
    std::deque<AVPacket*> fifo;
    std::mutex lock;
    std::string name;
    int count = 0;
    BlockSignal* signal = nullptr; // notified after every change
};

int packet_queue_size(PacketQueue_s* queue);
void packet_queue_put(PacketQueue_s* queue, AVPacket* packet);
AVPacket* packet_queue_get(PacketQueue_s* queue);
void packet_queue_clear(PacketQueue_s* queue);

// A decoded frame converted into the texture layout; in use from its conversion until the render
// thread has uploaded or discarded it.
struct c_avframe {
    AVFrame* frame = nullptr;
    std::atomic<bool> in_use{false};
    int index = -1;

    void frame_init_rgb24(int w, int h);
    // Chroma planes of ceil(w / 2) x ceil(h / 2): odd sizes keep their last column and row.
    void frame_init_yuv420p(int w, int h);
    void frame_free();
};

struct c_frame_pool {
    c_avframe* frames = nullptr;
    unsigned count = 0;
    unsigned usable = 0; // the frames that may hold buffers, from the first frame's size; 0 before

    c_avframe* get_next_frame();
    // Sets the usable frames for buffers of `frame_bytes` each, once.
    void bound_to(size_t frame_bytes);
};

constexpr int kFramePoolSize = 100;
// The buffers of one block's pool stay within this many bytes (and at least 2 frames): 100 frames of
// 64x48, 21 of 1920x1080, 5 of 3840x2160 in RGB.
constexpr size_t kFramePoolBytes = size_t{128} << 20;
constexpr int kMaxQueuedPackets = 1024;
constexpr int kAudioBufferSize = 32832; // 8208 stereo 16-bit sample frames
constexpr int kStopWaitMs =
    10000; // how long a stop waits for the processing thread (a loaded machine may take seconds)

// A thread of a block, started through the core's thread start: a refused start is an answer
// with its cause, never an exception that ends the player.
struct BlockThread {
    pthread_t handle{};
    bool started = false;

    // 0, or the error number of the refusal.
    int start(void* (*body)(void*), void* argument) {
        const int error = ksc::thread_start(&handle, body, argument);
        started = error == 0;
        return error;
    }
    bool joinable() const { return started; }
    void join() {
        if (started) pthread_join(handle, nullptr);
        started = false;
    }
    void detach() {
        if (started) pthread_detach(handle);
        started = false;
    }
};

class _FFmpegBlock {
public:
    _FFmpegBlock();
    ~_FFmpegBlock();
    _FFmpegBlock(const _FFmpegBlock&) = delete;
    _FFmpegBlock& operator=(const _FFmpegBlock&) = delete;

    void push_video_frame(c_avframe* frame);
    c_avframe* pop_video_frame();
    // The newest waiting frame; the older ones are late and given back to the pool unseen.
    c_avframe* pop_newest_video_frame();
    // Gives every waiting frame back to the pool.
    void drop_video_frames();
    int get_video_frames_queue_size(); // with the frames lock held

    // Clocks: the play timer advances both while not paused. Any thread may update and read them.
    // Seconds in doubles of the timer's 64-bit reading, which a reset starts again: a clip that
    // stays open for days keeps its frames' pace.
    void timer_reset();
    void timer_rewind(double pass); // both clocks set back by `pass` seconds, never below 0
    void timer_update();
    double timer_get_sec_video();
    double timer_get_sec_audio();
    void timer_sync_video();
    void timer_sync_audio();
    void timer_follow_audio(); // the video clock takes the audio clock's time
    void timer_pause(bool pause);

    bool has_video_hw_device() const { return hw_device_type != 0; }
    bool queues_full();
    void request_stop(); // the three stop requests, with a wake-up

    FFmpegBlockOwner* owner = nullptr;
    int id = 0;
    std::string filename;

    c_frame_pool* frame_pool = nullptr;
    std::deque<c_avframe*> decoded_frames;
    std::mutex frames_lock;

    BlockSignal signal;
    std::atomic<bool> loop{false};
    std::atomic<bool> reset_request{false};
    std::atomic<bool> show_after_seek{false};
    std::atomic<bool> seek_request{false};
    std::atomic<bool> seeking{false};
    std::atomic<double> seek_target{0.0}; // seconds
    std::atomic<int> seek_direction{1};
    std::mutex video_decoder_lock;
    std::mutex audio_decoder_lock;
    std::mutex demuxer_lock; // the processing thread's reads against the direct seeks of the slots
    std::atomic<bool> video_resync{true};
    std::atomic<bool> audio_resync{true};
    std::atomic<int> sync_mode{1};

    AVFormatContext* format_ctx = nullptr;
    int duration = 0;

    std::mutex clock_lock; // the timer fields and both clocks
    Timer play_timer;
    double timer_last = 0.0; // the play timer's reading the clocks were last brought up to
    std::atomic<bool> paused{false};
    double video_clock = 0.0;
    double audio_clock = 0.0;

    std::atomic<bool> processing_stop_request{false};
    std::atomic<bool> processing_running{false};
    BlockThread processing_thread;
    // Under the signal's lock: the processing thread has ended its work; a close that could not wait
    // for it has left the block to it, to be freed when it ends.
    bool processing_finished = false;
    bool processing_orphaned = false;

    int video_stream_index = -1;
    const AVCodec* video_decoder = nullptr;
    AVStream* video_stream = nullptr;
    std::string video_codec_name;
    AVCodecContext* video_codec_ctx = nullptr;
    SwsContext* rgb_converter = nullptr;
    AVFrame* video_decode_frame = nullptr;
    SwsContext* yuv_converter = nullptr;
    std::atomic<double> frame_time{0.0};
    double video_frame_interval = 0.04; // seconds between frames, from the stream's frame rate
    double video_end_time = 0.0;        // when the last frame shown ends (decode thread)
    // After a seek, video frames that end before this time (seconds) are decoded but not shown, and
    // audio packets before it are dropped; negative when no seek is under way.
    std::atomic<double> seek_skip_until{-1.0};
    std::atomic<bool> video_enabled{true};
    int video_duration = 0;
    float video_start_time = 0.0f;
    int video_frame_count = 0;
    std::atomic<int> frames_uploaded{0};
    std::atomic<int> frames_decoded{0};
    int scaler_flags = 1;
    int pixel_format_code = 2;
    std::atomic<bool> video_decode_stop_request{false};
    std::atomic<bool> video_decode_running{false};
    BlockThread video_decode_thread;
    int hw_pixel_format = -1;
    AVBufferRef* hw_device_ctx = nullptr;
    int hw_device_type = 0;
    AVFrame* hw_transfer_frame = nullptr;
    PacketQueue_s video_queue;

    uint32_t audio_device = 0;
    int audio_stream_index = -1;
    AVFrame* audio_decode_frame = nullptr;
    const AVCodec* audio_decoder = nullptr;
    int output_channel_count = 2;
    int output_sample_rate = 44100; // the device's rate once it is open
    AVCodecContext* audio_codec_ctx = nullptr;
    AVStream* audio_stream = nullptr;
    std::string audio_codec_name;
    AVPacket* current_audio_packet = nullptr;
    SwrContext* resampler = nullptr;
    std::atomic<float> volume{0.7f};
    uint8_t* pcm_buffer = nullptr;
    int pcm_length = 0; // bytes of converted PCM in the buffer
    int pcm_offset = 0; // bytes of it already played
    uint8_t conversion_buffer[kAudioBufferSize] = {};
    std::atomic<bool> audio_device_open{false};
    // The scheduling of the thread that opened the device, which the device's own thread keeps.
    int device_opener_nice = 0;
    int device_opener_policy = 0;
    int device_opener_priority = 0;
    bool device_thread_checked = false; // by the device's thread, on its first call
    // Seconds of sound handed to the device since `device_feed_start` (the device's thread only).
    double device_fed_seconds = 0.0;
    std::chrono::steady_clock::time_point device_feed_start;
    std::atomic<double> audio_position{0.0};
    std::atomic<bool> audio_enabled{true};
    std::atomic<bool> audio_stop_request{false};
    PacketQueue_s audio_queue;
    int audio_frame_count = 0;
    int channels = 2;
    int sample_rate = 44100;
    int bits_per_sample = 16;
    int audio_bit_rate = 0;
    int audio_duration = 0;
    float audio_start_time = 0.0f;
};

bool frames_pool_init(_FFmpegBlock* block);
bool frames_pool_free(_FFmpegBlock* block);

// Opening and closing (ksc_ffmpeg_block.cpp). Termination answers 0 when the processing thread did
// not stop and took the block over: the caller then forgets the block without deleting it.
bool audio_video_block_init(_FFmpegBlock* block);
int audio_video_block_terminate(_FFmpegBlock* block);
int hw_decoder_init(_FFmpegBlock* block, AVCodecContext* ctx, AVHWDeviceType type);
// The container duration in whole seconds, rounded to the nearest hundredth first; 0 when unknown.
int container_duration_seconds(const AVFormatContext* format_ctx);

// Threads (ksc_ffmpeg_threads.cpp).
int start_av_frame_processing_thread(_FFmpegBlock* block);
// 0 when the thread did not stop within kStopWaitMs (logged); it is then still running.
int stop_av_frame_processing_thread(_FFmpegBlock* block);
// For a close after a stop that timed out: true when the still running thread has taken the block
// over and frees it when it ends; false when it has ended meanwhile (and is joined).
bool hand_block_to_processing_thread(_FFmpegBlock* block);
int start_video_decoding_thread(_FFmpegBlock* block);
int stop_video_decoding_thread(_FFmpegBlock* block);
void audio_video_frame_processing_thread(_FFmpegBlock* block);
void video_decode_thread_NEW(_FFmpegBlock* block);
// Back to the start of the clip; a loop's rewind gives the length of the pass that ended (`pass`), by
// which the clocks are set back, else they start again from 0.
void reset_audio_video_streams(_FFmpegBlock* block, bool video, bool audio, double pass = 0.0);
bool audio_video_seek_frame(_FFmpegBlock* block, bool video, bool audio, double seconds, int direction);
// The end of the block's media in seconds: the container's duration, else its longest stream's; 0
// when none is known.
double media_end_seconds(const _FFmpegBlock* block);

// Frames and timing (ksc_ffmpeg_video.cpp).
int process_video_frame(_FFmpegBlock* block, AVFrame* frame, int64_t dts);
// Waits until the video clock (with `sound`, the audio clock) reaches `time` (seconds), or a stop,
// seek or rewind is asked.
void wait_video_clock(_FFmpegBlock* block, double time, bool sound = false);
bool video_texture_new_pixmap_rgb24(_FFmpegBlock* block, AVFrame* frame);
bool video_texture_new_pixmap_yuv420(_FFmpegBlock* block, AVFrame* frame);

// Sound (ksc_ffmpeg_audio.cpp). SDL is started while any block's device is open.
extern std::atomic<bool> g_sdl2_initialized;
bool sdl2_init();
int sdl2_terminate();
bool sdl2_start(_FFmpegBlock* block);
int sdl2_stop(_FFmpegBlock* block);
void sdl2_audio_callback_v2(void* block, uint8_t* stream, int length);
int decode_audio_frame(_FFmpegBlock* block);
bool prepare_audio_pcm_frame_sdl2(_FFmpegBlock* block, int unused);
// Sets the resampler's output to `channels` interleaved signed 16-bit channels at `rate`.
bool audio_configure_output(_FFmpegBlock* block, int channels, int rate);

} // namespace ksc
