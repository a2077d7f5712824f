// Sound of a playing block through an SDL2 device of its own: the device's callback decodes audio
// packets on demand, converts them to signed 16-bit samples in the device's own channel count and
// rate, and copies or mixes them at the block's volume.
#include "ksc_ffmpeg_block.h"

#include "base/ksc_log.h"
#include "base/ksc_repeated_line.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace ksc {

// SDL is started by the first device that opens and quit when the last one closes; the lock keeps
// the blocks' processing threads from starting and quitting it at the same time.
std::atomic<bool> g_sdl2_initialized{false};

namespace {

std::timed_mutex g_sdl2_lock;
int g_sdl2_devices = 0;

// How long the plug-in's stop waits for a playback thread that is still starting or stopping SDL.
constexpr int kSdl2LockWaitMs = 3000;

// Sound handed to a device beyond what it has played, in device buffers: a device that never
// blocks is held to this, one that does block never reaches it.
constexpr double kDeviceLeadBuffers = 3.0;

// SDL's start connects to the D-Bus session bus; without an address the D-Bus library forks a
// helper program to start a bus, and a child forked from a process whose other threads hold locks
// can hang for ever. Sound through ALSA needs nothing from the bus, so SDL is shown none while it
// starts, and the process's own setting comes back afterwards.
int sdl2_init_without_session_bus() {
    const char* name = "DBUS_SESSION_BUS_ADDRESS";
    const char* set = getenv(name);
    const std::string saved = set ? set : "";
    setenv(name, "disabled:", 1);
    const int result = SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO);
    if (set)
        setenv(name, saved.c_str(), 1);
    else
        unsetenv(name);
    return result;
}

// Without a sound card SDL asks the sound library for devices every few seconds, and each time it
// complains again: the first complaint is logged, the ones after it are counted and told in one line
// at most once a minute, with the last of them.
constexpr uint64_t kAlsaSummaryPeriodUs = 60000000;

RepeatedLine g_alsa_complaints(kAlsaSummaryPeriodUs);

// The line to log for this complaint, or "" while it is only counted.
std::string alsa_line_to_tell(const std::string& complaint) {
    uint64_t untold = 0, seconds = 0;
    if (!g_alsa_complaints.due(&untold, &seconds)) return std::string();
    if (untold == 0) return "[FFmpeg] ALSA lib " + complaint;
    char counts[128];
    snprintf(counts, sizeof(counts),
             "[FFmpeg] ALSA lib: %llu more messages in the last %llu s, the last one: ",
             static_cast<unsigned long long>(untold), static_cast<unsigned long long>(seconds));
    return counts + complaint;
}

// The sound library's own complaints (a missing card, a device it cannot open) go to the log, not to
// the terminal: without a sound card every clip would print them, and the clip plays on without
// sound, which one log line says.
void alsa_error_to_log(const char* file, int line, const char* function, int error, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void alsa_error_to_log(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';
    va_end(args);
    char complaint[1400];
    snprintf(complaint, sizeof(complaint), "%s:%d:(%s) %s%s%s", file ? file : "?", line,
             function ? function : "?", text, error ? ": " : "", error ? snd_strerror(error) : "");
    const std::string told = alsa_line_to_tell(complaint);
    if (!told.empty()) LogMgr::get()->tracef("%s", told.c_str());
}

bool sdl2_init_locked() {
    if (g_sdl2_initialized) return true;
    LogMgr* log = LogMgr::get();
    SDL_SetMainReady();
    if (!getenv("SDL_AUDIO_ALSA_SET_BUFFER_SIZE")) setenv("SDL_AUDIO_ALSA_SET_BUFFER_SIZE", "1", 1);
    // A driver the user chose is kept.
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "alsa", 1);
    snd_lib_error_set_handler(alsa_error_to_log);
    if (sdl2_init_without_session_bus() != 0) {
        log->tracef("[FFmpeg] unable to initialize SDL - %s", SDL_GetError());
        return false;
    }
    SDL_version version;
    SDL_GetVersion(&version);
    log->tracef("[FFmpeg] SDL2 %d.%d.%d initialization ok", version.major, version.minor, version.patch);
    const char* revision = SDL_GetRevision();
    if (revision && *revision) log->tracef("[FFmpeg] SDL2 rev: %s", revision);
    SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    const int drivers = SDL_GetNumAudioDrivers();
    log->tracef("[FFmpeg] number of built-in SDL audio drivers: %d", drivers);
    for (int i = 0; i < drivers; ++i)
        if (const char* name = SDL_GetAudioDriver(i))
            log->tracef("[FFmpeg] SDL audio driver %d: %s", i, name);
    if (const char* current = SDL_GetCurrentAudioDriver())
        log->tracef("[FFmpeg] current SDL audio driver: %s", current);
    g_sdl2_initialized = true;
    return true;
}

void sdl2_quit_locked() {
    if (!g_sdl2_initialized) return;
    SDL_Quit();
    g_sdl2_initialized = false;
}

// Takes the lock, trying again every millisecond for up to `ms`. The timed lock of the C library
// (pthread_mutex_clocklock) is one that the thread checker cannot follow, so it would take the
// lock's release for a release of a lock nobody held.
bool lock_within(std::unique_lock<std::timed_mutex>& lock, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int device_samples(int rate) {
    const int per_callback = rate / 30;
    return std::max(512, per_callback > 0 ? 2 << av_log2(static_cast<unsigned>(per_callback)) : 512);
}

// SDL runs its device thread at the highest priority it may set (nice -20 for root). The thread
// goes back to the scheduling of the thread that opened the device, so a device that never blocks
// cannot take a core from the render threads.
void keep_opener_scheduling(_FFmpegBlock* b) {
    if (b->device_thread_checked) return;
    b->device_thread_checked = true;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
        (policy != b->device_opener_policy || param.sched_priority != b->device_opener_priority)) {
        param.sched_priority = b->device_opener_priority;
        pthread_setschedparam(pthread_self(), b->device_opener_policy, &param);
    }
    setpriority(PRIO_PROCESS, 0, b->device_opener_nice);
}

// A real device blocks SDL's thread until it has room; a null device never does, and its thread
// would decode and hand over sound as fast as it can. The sound handed over is held to the time
// since the device started plus a few buffers; after a stall the count starts again from now.
void pace_device(_FFmpegBlock* b, int length) {
    const double bytes_per_second = 2.0 * b->output_channel_count * b->output_sample_rate;
    if (bytes_per_second <= 0.0) return;
    const double buffer = length / bytes_per_second;
    const auto now = std::chrono::steady_clock::now();
    if (b->device_fed_seconds <= 0.0) b->device_feed_start = now;
    b->device_fed_seconds += buffer;
    const double played = std::chrono::duration<double>(now - b->device_feed_start).count();
    const double lead = kDeviceLeadBuffers * buffer;
    const double ahead = b->device_fed_seconds - played;
    if (ahead < -lead) {
        b->device_feed_start = now;
        b->device_fed_seconds = buffer;
        return;
    }
    if (ahead <= lead) return;
    const int wait_ms = static_cast<int>(std::ceil((ahead - lead) * 1000.0));
    b->signal.wait([b] { return b->audio_stop_request.load(); }, wait_ms);
}

} // namespace

bool sdl2_init() {
    std::lock_guard<std::timed_mutex> lock(g_sdl2_lock);
    return sdl2_init_locked();
}

// SDL stays started while a device is still open: quitting would wait for that device's thread,
// which is what keeps a stuck playback thread from ending.
int sdl2_terminate() {
    std::unique_lock<std::timed_mutex> lock(g_sdl2_lock, std::defer_lock);
    if (!lock_within(lock, kSdl2LockWaitMs)) {
        LogMgr::get()->tracef_error(
            "[FFmpeg] SDL2 is still busy on a playback thread after %d ms: left started", kSdl2LockWaitMs);
        return 1;
    }
    if (g_sdl2_devices > 0) {
        LogMgr::get()->tracef_error("[FFmpeg] SDL2 left started: %d audio device(s) still open",
                                    g_sdl2_devices);
        return 1;
    }
    sdl2_quit_locked();
    return 1;
}

bool sdl2_start(_FFmpegBlock* b) {
    if (!b) return false;
    if (b->audio_device_open) return true;
    std::lock_guard<std::timed_mutex> lock(g_sdl2_lock);
    sdl2_init_locked();
    SDL_AudioSpec desired;
    SDL_zero(desired);
    desired.freq = b->sample_rate;
    desired.format = AUDIO_S16SYS;
    desired.channels = static_cast<Uint8>(b->output_channel_count);
    desired.silence = 0;
    desired.samples = static_cast<Uint16>(device_samples(b->sample_rate));
    desired.callback = sdl2_audio_callback_v2;
    desired.userdata = b;
    SDL_AudioSpec obtained;
    SDL_zero(obtained);
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &desired, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    LogMgr* log = LogMgr::get();
    if (device == 0) {
        log->tracef_warning("[FFmpeg] audio/video block %d plays without sound: no audio device opens (%s)",
                            b->id, SDL_GetError());
        log->tracef("[FFmpeg] SDL2 - format: %d, channels: %d, samples: %d - sampling rate: %d",
                    desired.format, desired.channels, desired.samples, desired.freq);
        return false;
    }
    log->tracef("[FFmpeg] SDL2 - format: %d, channels: %d, samples: %d, sampling rate: %d", obtained.format,
                obtained.channels, obtained.samples, obtained.freq);
    {
        // The device stays paused until below, so the callback cannot run meanwhile.
        std::lock_guard<std::mutex> decoder(b->audio_decoder_lock);
        audio_configure_output(b, obtained.channels, obtained.freq);
    }
    b->audio_device = device;
    b->device_opener_nice = getpriority(PRIO_PROCESS, 0);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &b->device_opener_policy, &param);
    b->device_opener_priority = param.sched_priority;
    b->device_thread_checked = false;
    b->device_fed_seconds = 0.0;
    b->audio_device_open = true;
    ++g_sdl2_devices;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

int sdl2_stop(_FFmpegBlock* b) {
    if (!b || !b->audio_device_open) return 1;
    if (b->audio_device != 0) SDL_CloseAudioDevice(b->audio_device);
    b->audio_device = 0;
    b->audio_device_open = false;
    std::lock_guard<std::timed_mutex> lock(g_sdl2_lock);
    if (g_sdl2_devices > 0 && --g_sdl2_devices == 0) sdl2_quit_locked();
    return 1;
}

bool audio_configure_output(_FFmpegBlock* b, int channels, int rate) {
    if (!b || !b->audio_codec_ctx || channels <= 0 || rate <= 0) return false;
    swr_free(&b->resampler);
    b->pcm_length = b->pcm_offset = 0;
    AVCodecContext* c = b->audio_codec_ctx;
    AVChannelLayout in;
    if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&c->ch_layout) == 0)
        av_channel_layout_default(&in, c->ch_layout.nb_channels > 0 ? c->ch_layout.nb_channels : 2);
    else
        av_channel_layout_copy(&in, &c->ch_layout);
    AVChannelLayout out;
    av_channel_layout_default(&out, channels);
    const int made = swr_alloc_set_opts2(&b->resampler, &out, AV_SAMPLE_FMT_S16, rate, &in, c->sample_fmt,
                                         c->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || !b->resampler || swr_init(b->resampler) < 0 || !swr_is_initialized(b->resampler)) {
        swr_free(&b->resampler);
        return false;
    }
    b->output_channel_count = channels;
    b->output_sample_rate = rate;
    return true;
}

bool prepare_audio_pcm_frame_sdl2(_FFmpegBlock* b, int) {
    if (!b) return false;
    if (!b->pcm_buffer) {
        b->pcm_buffer = new uint8_t[kAudioBufferSize]();
        b->pcm_length = 0;
    }
    b->pcm_length = b->pcm_offset = 0;
    if (!b->resampler) return false;
    AVFrame* frame = b->audio_decode_frame;
    const int frame_bytes = b->output_channel_count * 2;
    const int capacity = kAudioBufferSize / frame_bytes;
    const int wanted = swr_get_out_samples(b->resampler, frame->nb_samples);
    if (wanted > capacity)
        LogMgr::get()->tracef_warning(
            "[FFmpeg] - prepare_audio_pcm_frame_sdl2 - out_size(%d) > max_buffer_size(%d)",
            wanted * frame_bytes, kAudioBufferSize);
    uint8_t* out[1] = {b->conversion_buffer};
    const int got = swr_convert(b->resampler, out, capacity,
                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got <= 0) return true;
    memcpy(b->pcm_buffer, b->conversion_buffer, static_cast<size_t>(got) * frame_bytes);
    b->pcm_length = got * frame_bytes;
    return true;
}

namespace {

// With the audio decoder lock held. Never waits: with nothing queued it answers 0 and the device
// plays silence for the rest of its buffer.
int decode_audio_frame_locked(_FFmpegBlock* b) {
    AVCodecContext* ctx = b->audio_codec_ctx;
    if (!ctx || !b->audio_decode_frame) return 0;
    while (!b->audio_stop_request) {
        if (!b->current_audio_packet) {
            AVPacket* packet = packet_queue_get(&b->audio_queue);
            if (!packet) return 0;
            if (is_marker(packet)) continue;
            if (avcodec_send_packet(ctx, packet) < 0) {
                av_packet_free(&packet);
                continue;
            }
            b->current_audio_packet = packet;
        }
        if (avcodec_receive_frame(ctx, b->audio_decode_frame) < 0) {
            av_packet_free(&b->current_audio_packet);
            continue;
        }
        AVFrame* frame = b->audio_decode_frame;
        double position = b->audio_position;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            position = static_cast<double>(frame->best_effort_timestamp) * av_q2d(b->audio_stream->time_base);
        b->audio_position = position;
        if (std::abs(b->timer_get_sec_audio() - position) > 1.0) b->audio_resync = true;
        if (b->audio_resync) {
            b->timer_sync_audio();
            b->audio_resync = false;
            b->sync_mode = 1;
        }
        const int size = av_samples_get_buffer_size(nullptr, ctx->ch_layout.nb_channels, frame->nb_samples,
                                                    ctx->sample_fmt, 1);
        if (size <= 0) continue;
        prepare_audio_pcm_frame_sdl2(b, size);
        if (frame->sample_rate > 0)
            b->audio_position = position + static_cast<double>(frame->nb_samples) / frame->sample_rate;
        av_frame_unref(frame);
        return size;
    }
    return 0;
}

} // namespace

int decode_audio_frame(_FFmpegBlock* b) {
    if (!b) return 0;
    std::lock_guard<std::mutex> decoder(b->audio_decoder_lock);
    return decode_audio_frame_locked(b);
}

void sdl2_audio_callback_v2(void* user, uint8_t* stream, int length) {
    if (!stream || length <= 0) return;
    memset(stream, 0, static_cast<size_t>(length));
    _FFmpegBlock* b = static_cast<_FFmpegBlock*>(user);
    if (!b || b->audio_stop_request) return;
    // Called by the device (not directly, as the tests do): its thread's scheduling and pace.
    if (b->audio_device_open) {
        keep_opener_scheduling(b);
        pace_device(b, length);
    }
    // Rewinds and seeks take the same lock to reset the decoder and the PCM left over.
    std::lock_guard<std::mutex> decoder(b->audio_decoder_lock);
    int pos = 0;
    int left = length;
    while (!b->audio_stop_request && left > 0) {
        if (b->paused || b->seeking) break;
        if (b->pcm_offset >= b->pcm_length && decode_audio_frame_locked(b) == 0) break;
        const int chunk = std::min(b->pcm_length - b->pcm_offset, left);
        if (chunk <= 0) continue;
        // Volumes above 1 amplify (SDL clips); the scale is held to the range of the samples.
        const float scaled = b->volume.load() * SDL_MIX_MAXVOLUME;
        const int volume = scaled > 0.0f ? static_cast<int>(std::min(scaled, 32767.0f)) : 0;
        if (volume == SDL_MIX_MAXVOLUME)
            memcpy(stream + pos, b->pcm_buffer + b->pcm_offset, static_cast<size_t>(chunk));
        else
            SDL_MixAudioFormat(stream + pos, b->pcm_buffer + b->pcm_offset, AUDIO_S16SYS,
                               static_cast<Uint32>(chunk), volume);
        pos += chunk;
        left -= chunk;
        b->pcm_offset += chunk;
    }
}

} // namespace ksc
