/*
 * Keeps a table of media blocks and gives callers integer ids for them. Opening a file creates a
 * block and initialises it, and most other methods look the block up by id and answer a neutral
 * value when it is gone. Playback runs on a block's own thread, so methods here mostly set fields
 * or flags that the thread reads. Starting the plug-in sets up FFmpeg's devices and network;
 * stopping it ends the blocks first, then SDL and the network. The exported C functions at the end
 * create and destroy the plug-in object.
 */
#include "ksc_simple_video_ffmpeg.h"

#include "ksc_ffmpeg_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavfilter/version.h>
#include <libpostproc/version.h>
}

namespace ksc {

namespace {

// The numbers come from header macros, so they tell what the plug-in was compiled against, not
// which libraries were loaded at run time.
struct LibraryVersion {
    const char* name;
    int major, minor, micro;
};

const LibraryVersion kLibraries[] = {
    {"libavcodec", LIBAVCODEC_VERSION_MAJOR, LIBAVCODEC_VERSION_MINOR, LIBAVCODEC_VERSION_MICRO},
    {"libavdevice", LIBAVDEVICE_VERSION_MAJOR, LIBAVDEVICE_VERSION_MINOR, LIBAVDEVICE_VERSION_MICRO},
    {"libavfilter", LIBAVFILTER_VERSION_MAJOR, LIBAVFILTER_VERSION_MINOR, LIBAVFILTER_VERSION_MICRO},
    {"libavformat", LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR, LIBAVFORMAT_VERSION_MICRO},
    {"libavutil", LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO},
    {"libpostproc", LIBPOSTPROC_VERSION_MAJOR, LIBPOSTPROC_VERSION_MINOR, LIBPOSTPROC_VERSION_MICRO},
    {"libswresample", LIBSWRESAMPLE_VERSION_MAJOR, LIBSWRESAMPLE_VERSION_MINOR, LIBSWRESAMPLE_VERSION_MICRO},
    {"libswscale", LIBSWSCALE_VERSION_MAJOR, LIBSWSCALE_VERSION_MINOR, LIBSWSCALE_VERSION_MICRO},
};

// Maps an option value to swscale flags. The match is exact and case-sensitive: "SWS_LANCZOS" is
// found, "lanczos" is not.
struct ScalerFilter {
    const char* name;
    int flags;
};

const ScalerFilter kScalerFilters[] = {
    {"SWS_FAST_BILINEAR", SWS_FAST_BILINEAR},
    {"SWS_BILINEAR", SWS_BILINEAR},
    {"SWS_BICUBIC", SWS_BICUBIC},
    {"SWS_X", SWS_X},
    {"SWS_POINT", SWS_POINT},
    {"SWS_AREA", SWS_AREA},
    {"SWS_BICUBLIN", SWS_BICUBLIN},
    {"SWS_GAUSS", SWS_GAUSS},
    {"SWS_SINC", SWS_SINC},
    {"SWS_LANCZOS", SWS_LANCZOS},
    {"SWS_SPLINE", SWS_SPLINE},
};

} // namespace

SimpleVideoFFmpeg::SimpleVideoFFmpeg() {
    set_name("FFmpeg");
    set_description("FFmpeg plugin (audio / video)");
    set_author("Kestrun developers");
    set_version(0, 1, 0);
    char info[128];
    // __DATE__ has 11 characters and __TIME__ has 8, so the text takes 50 characters and fits the
    // buffer.
    snprintf(info, sizeof(info), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(info);
    set_type(PLUGIN_TYPE_VIDEO);
}

// The plug-in manager stops the plug-in, which closes the blocks, before it destroys it.
SimpleVideoFFmpeg::~SimpleVideoFFmpeg() {}

int SimpleVideoFFmpeg::initialize() {
    if (is_initialized()) return 1;
    Plugin::initialize();
    for (const LibraryVersion& lib : kLibraries)
        tracef("%s: version %d.%d.%d", lib.name, lib.major, lib.minor, lib.micro);
    return 1;
}

int SimpleVideoFFmpeg::terminate() {
    if (is_initialized()) Plugin::terminate();
    return 1;
}

int SimpleVideoFFmpeg::start() {
    if (is_started()) return 1;
    avdevice_register_all();
    // Balanced by avformat_network_deinit() in stop(); the early return above keeps a plug-in that
    // is already started from repeating it.
    avformat_network_init();
    return Plugin::start();
}

int SimpleVideoFFmpeg::stop() {
    if (!is_started()) return 1;
    // Blocks end while SDL and the network layer are still up, because an open block may be using
    // both. Passing this, not null, makes each block go through audio_video_block_terminate()
    // before it is deleted.
    _kill_all_ffmpeg_blocks(this);
    audio_sdl_terminate();
    avformat_network_deinit();
    return Plugin::stop();
}

int SimpleVideoFFmpeg::audio_sdl_terminate() {
    return sdl2_terminate();
}

// ---- the block table ----

_FFmpegBlock* SimpleVideoFFmpeg::_create_ffmpeg_block() {
    _FFmpegBlock* block = new _FFmpegBlock();
    block->owner = this;
    _blocks.push_back(block);
    return block;
}

// Id 0 means "no block": audio_video_open() returns it on failure and stream_close() stores it in
// the texture.
_FFmpegBlock* SimpleVideoFFmpeg::_get_ffmpeg_block(int id) {
    if (id == 0) return nullptr;
    for (_FFmpegBlock* block : _blocks)
        if (block->id == id) return block;
    return nullptr;
}

void SimpleVideoFFmpeg::_kill_ffmpeg_block(int id) {
    for (auto it = _blocks.begin(); it != _blocks.end(); ++it) {
        if ((*it)->id != id) continue;
        _FFmpegBlock* block = *it;
        // The pointer is copied out first because erase() invalidates the iterator; returning
        // right after the delete means the loop never advances it.
        _blocks.erase(it);
        delete block;
        return;
    }
}

// With a null owner the blocks are deleted without being terminated. Otherwise a block is deleted
// only if its termination succeeds, but the table is emptied either way.
void SimpleVideoFFmpeg::_kill_all_ffmpeg_blocks(SimpleVideoFFmpeg* owner) {
    for (_FFmpegBlock* block : _blocks) {
        // A block whose thread did not stop is that thread's to free.
        if (!owner || audio_video_block_terminate(block)) delete block;
    }
    _blocks.clear();
}

int SimpleVideoFFmpeg::start_av_frame_processing_thread(_FFmpegBlock* block) {
    // The ksc:: prefix selects the free function; without it the name would find this member and
    // call itself without end.
    return ksc::start_av_frame_processing_thread(block);
}

int SimpleVideoFFmpeg::stop_av_frame_processing_thread(_FFmpegBlock* block) {
    return ksc::stop_av_frame_processing_thread(block);
}

// ---- opening, closing, processing ----

int SimpleVideoFFmpeg::audio_video_open(const char* file, bool loop) {
    if (!file) return 0;
    _FFmpegBlock* block = _create_ffmpeg_block();
    block->filename = file;
    block->loop = loop;
    // The block is already in the table here, so a failed init can be undone through
    // audio_video_close(), which finds it by id.
    if (audio_video_block_init(block)) return block->id;
    audio_video_close(block->id);
    return 0;
}

// Returns 1 whether the block is freed here or left to its thread; in both cases the id is no
// longer found afterwards.
int SimpleVideoFFmpeg::audio_video_close(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    if (!block) return 0;
    if (audio_video_block_terminate(block)) {
        _kill_ffmpeg_block(id);
        return 1;
    }
    // Its processing thread did not stop and frees it when it ends.
    _blocks.erase(std::find(_blocks.begin(), _blocks.end(), block));
    return 1;
}

int SimpleVideoFFmpeg::audio_video_start_processing_thread(int id, bool video, bool audio) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    if (!block) return 0;
    // Both flags are set before the thread starts, so it sees the wanted streams from its first
    // step.
    block->video_enabled = video;
    block->audio_enabled = audio;
    return start_av_frame_processing_thread(block);
}

int SimpleVideoFFmpeg::audio_video_stop_processing_thread(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? stop_av_frame_processing_thread(block) : 0;
}

// Does no work: frames are converted on the block's thread, so stream_grab_frame() goes straight
// on to uploading the newest one.
int SimpleVideoFFmpeg::audio_video_process_frame(int) {
    return 0;
}

// Switches the streams without starting or stopping a thread. A stream that is off is also skipped
// by its timer_sync method.
int SimpleVideoFFmpeg::audio_video_process_frame_states(int id, bool video, bool audio) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    if (!block) return 0;
    block->video_enabled = video;
    block->audio_enabled = audio;
    return 1;
}

void SimpleVideoFFmpeg::audio_video_reset_streams(int id) {
    if (_FFmpegBlock* block = _get_ffmpeg_block(id)) {
        // The flag is set before the notify, so a thread waiting in pace() or wait_video_clock()
        // finds it when it wakes. The caller does not wait for the reset.
        block->reset_request = true;
        block->signal.notify();
    }
}

void SimpleVideoFFmpeg::audio_set_volume(int id, float volume) {
    if (_FFmpegBlock* block = _get_ffmpeg_block(id)) block->volume = volume;
}

// ---- stream information ----

int SimpleVideoFFmpeg::video_stream_get_index(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->video_stream_index : 0;
}

int SimpleVideoFFmpeg::audio_stream_get_index(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->audio_stream_index : 0;
}

int SimpleVideoFFmpeg::audio_video_get_duration(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? container_duration_seconds(block->format_ctx) : 0;
}

// Either pointer may be null, and on a 0 result neither output is written.
int SimpleVideoFFmpeg::video_get_resolution(int id, int* width, int* height) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    if (!block || !block->video_codec_ctx) return 0;
    if (width) *width = block->video_codec_ctx->width;
    if (height) *height = block->video_codec_ctx->height;
    return 1;
}

// The text belongs to the block, so the pointer must not be used after the block is closed. An
// unknown id gives null.
const char* SimpleVideoFFmpeg::video_get_codec_name(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->video_codec_name.c_str() : nullptr;
}

const char* SimpleVideoFFmpeg::audio_get_codec_name(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->audio_codec_name.c_str() : nullptr;
}

int SimpleVideoFFmpeg::video_get_num_frames(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->video_frame_count : 0;
}

int SimpleVideoFFmpeg::audio_get_num_frames(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->audio_frame_count : 0;
}

// -1 marks an unknown id, so 0 can mean that nothing was uploaded yet. The count can stay below
// the decoded one, because late frames are dropped before upload.
int SimpleVideoFFmpeg::get_num_video_frames_uploaded(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->frames_uploaded.load() : -1;
}

int SimpleVideoFFmpeg::get_num_video_frames_decoded(int id) {
    _FFmpegBlock* block = _get_ffmpeg_block(id);
    return block ? block->frames_decoded.load() : -1;
}

// ---- the audio plug-in pointer and the options ----

void SimpleVideoFFmpeg::set_fmod_plugin(Audio* audio) {
    _audio = audio;
}

Audio* SimpleVideoFFmpeg::get_fmod_plugin() {
    return _audio;
}

// True means that the name was known and the value stored; the value itself is not checked.
bool SimpleVideoFFmpeg::set_option_1i(const char* name, int value) {
    if (!name) return false;
    if (strcmp(name, "num_video_threads") == 0) {
        _video_threads = value;
        return true;
    }
    if (strcmp(name, "num_audio_threads") == 0) {
        _audio_threads = value;
        return true;
    }
    return false;
}

bool SimpleVideoFFmpeg::set_option_str(const char* name, const char* value) {
    if (!name || !value) return false;
    if (strcmp(name, "hw_device") == 0) {
        _hw_device = value;
        return true;
    }
    if (strcmp(name, "video_pixel_fmt") == 0) {
        if (strcmp(value, "yuv420p") == 0) {
            // The codes must match those tested in process_video_frame(): 0 converts to YUV420P, 2
            // to RGB24, and another value converts nothing.
            _pixel_format_code = 0;
            return true;
        }
        if (strcmp(value, "rgb24") == 0) {
            // video_update_texture_rgb24() needs frames of this layout; it gives a YUV420P frame
            // back to the pool and returns 0.
            _pixel_format_code = 2;
            return true;
        }
        return false;
    }
    if (strcmp(name, "sws_scale_filter") == 0) {
        // An unknown filter name falls through to the final return false and leaves the earlier
        // flags in place.
        for (const ScalerFilter& filter : kScalerFilters)
            if (strcmp(value, filter.name) == 0) {
                _scaler_flags = filter.flags;
                return true;
            }
    }
    return false;
}

} // namespace ksc

namespace {

// Once loaded, the plug-in stays mapped until the process ends, with the libraries it brings (SDL,
// ALSA, D-Bus, FFmpeg's devices): they keep thread keys, caches and handlers that they never give
// back, and a playback thread left to end on its own still runs the plug-in's code.
void keep_plugin_loaded() {
    // Looking up this function's own address yields the path of the library that holds it.
    // RTLD_NOLOAD then loads nothing new but applies RTLD_NODELETE to the mapped library. If
    // either call fails, the plug-in is still created.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&keep_plugin_loaded), &self) && self.dli_fname)
        dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

// extern "C" keeps the symbol name unmangled for lookup by name. The caller owns the object and
// gives it back through ksc_plugin_destroy(), so new and delete run in the same library.
extern "C" __attribute__((visibility("default"))) ksc::Plugin* ksc_plugin_create() {
    keep_plugin_loaded();
    return new ksc::SimpleVideoFFmpeg();
}

extern "C" __attribute__((visibility("default"))) int ksc_plugin_destroy(ksc::Plugin* plugin) {
    if (!plugin) return 0;
    delete plugin;
    return 1;
}
