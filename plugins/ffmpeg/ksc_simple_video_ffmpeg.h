// The video plug-in object: the core's video interface over FFmpeg, with its table of media blocks
// and its options.
#pragma once

#include "ksc_ffmpeg_block_owner.h"

#include "gpu/ksc_plugin_interfaces.h"

#include <string>
#include <vector>

namespace ksc {

// A forward declaration is enough here, because this header only passes and stores pointers to
// blocks. Code that deletes a block or calls into one needs the full class.
class _FFmpegBlock;

// Two sides meet in this object. The core calls it through SimpleVideo, and the blocks call back
// through FFmpegBlockOwner for logging and settings, so a block can depend on that small interface
// alone.
class SimpleVideoFFmpeg : public SimpleVideo, public FFmpegBlockOwner {
public:
    SimpleVideoFFmpeg();
    ~SimpleVideoFFmpeg() override;

    int initialize() override;
    int terminate() override;
    int start() override;
    int stop() override;

    int audio_video_open(const char* file, bool loop) override;
    int audio_video_close(int id) override;
    int audio_video_start_processing_thread(int id, bool video, bool audio) override;
    int audio_video_stop_processing_thread(int id) override;
    int video_init_texture_rgb24(int id, Renderer* renderer, Texture* texture) override;
    int video_update_texture_rgb24(int id, Renderer* renderer, Texture* texture) override;
    int video_init_texture_yuv420(int id, Renderer* renderer, Texture** planes) override;
    int video_update_texture_yuv420(int id, Renderer* renderer, Texture** planes, unsigned* units) override;
    int audio_video_process_frame(int id) override;
    int audio_video_process_frame_states(int id, bool video, bool audio) override;
    int video_stream_get_index(int id) override;
    int audio_stream_get_index(int id) override;
    void audio_video_pause(int id, bool pause) override;
    void audio_video_reset_streams(int id) override;
    float audio_video_get_elapsed_time(int id) override;
    void audio_set_volume(int id, float volume) override;
    int audio_video_get_duration(int id) override;
    int video_get_resolution(int id, int* width, int* height) override;
    const char* video_get_codec_name(int id) override;
    const char* audio_get_codec_name(int id) override;
    int video_get_num_frames(int id) override;
    int audio_get_num_frames(int id) override;
    double video_stream_get_framerate(int id) override;
    int video_stream_convert_frame_time_to_frame_number(int id, int time) override;
    int video_stream_seek_frame_time(int id, int time) override;
    int video_stream_seek_frame(int id, int frame) override;
    int audio_stream_seek_frame(int id, int frame) override;
    int audio_video_stream_seek_frame_time(int id, int seconds) override;
    void set_fmod_plugin(Audio* audio) override;
    Audio* get_fmod_plugin() override;
    bool set_option_1i(const char* name, int value) override;
    bool set_option_str(const char* name, const char* value) override;
    int get_num_video_frames_uploaded(int id) override;
    int get_num_video_frames_decoded(int id) override;
    // The calls above name a medium by integer id, while the stream_ calls carry only the Texture,
    // so a caller has no id to keep between them.
    int stream_open(Renderer* renderer, Texture* texture, const char* file, int flags) override;
    int stream_grab_frame(Renderer* renderer, Texture* texture) override;
    int stream_get_duration(Texture* texture) override;
    double stream_get_framerate(Texture* texture) override;
    int stream_convert_frame_time_to_frame_number(Texture* texture, int time) override;
    int stream_seek_frame_time(Texture* texture, int time) override;
    int stream_seek_frame(Texture* texture, int frame) override;
    int stream_close(Texture* texture) override;

    // ---- the block table ----
    _FFmpegBlock* _create_ffmpeg_block();
    _FFmpegBlock* _get_ffmpeg_block(int id);
    void _kill_ffmpeg_block(int id);
    void _kill_all_ffmpeg_blocks(SimpleVideoFFmpeg* owner);
    // Counts table entries without looking at what they point to, so a slot holding null would
    // count too.
    unsigned _get_num_ffmpeg_blocks() const { return static_cast<unsigned>(_blocks.size()); }

    int start_av_frame_processing_thread(_FFmpegBlock* block);
    int stop_av_frame_processing_thread(_FFmpegBlock* block);
    int audio_sdl_terminate();

    // ---- a block's owner: its log lines and the options it copies when it opens ----
    void block_trace(const char* text) override { tracef("%s", text); }
    // The text goes in as an argument of "%s" and not as the format itself. A message such as
    // "50%d" is therefore printed as it stands, and its percent sign does not make the logger read
    // an argument that was never passed.
    void block_trace_error(const char* text) override { tracef_error("%s", text); }
    int get_num_video_threads() const override { return _video_threads; }
    int get_num_audio_threads() const override { return _audio_threads; }
    // Returns a reference to the member itself, so a caller that keeps it sees later changes and
    // must not outlive this object. A copy is needed to hold on to the value.
    const std::string& get_hw_device() const override { return _hw_device; }
    int get_scaler_flags() const override { return _scaler_flags; }
    int get_pixel_format_code() const override { return _pixel_format_code; }

private:
    // Null until an audio plug-in is set, so code that uses it has to allow for there being none.
    Audio* _audio = nullptr;
    int _video_threads = 4;
    int _audio_threads = 2;
    std::string _hw_device;
    int _scaler_flags = 1;
    int _pixel_format_code = 2;
    // These are raw pointers: erasing an entry or destroying the vector frees no block. Whatever
    // drops an entry must deal with the block's own lifetime first.
    std::vector<_FFmpegBlock*> _blocks;
};

} // namespace ksc

// The plug-in's exported entry points.
extern "C" __attribute__((visibility("default"))) ksc::Plugin* ksc_plugin_create();
// C linkage keeps the name unmangled, so a loader can look it up by its plain text, and default
// visibility keeps it exported even when the library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) int ksc_plugin_destroy(ksc::Plugin* plugin);
