// Abstract interfaces of the plug-in kinds. Each adds its operations after Plugin's; their order is
// the binary interface that separately built plug-ins implement, so never reorder or insert. The
// compute and TrueType text interfaces are made from their tables (ksc_opencl_plugin.inc,
// ksc_freetypegl_plugin.inc); the optional plug-ins that only the scripting API calls have theirs in
// engine/api/plugins/iface.
#pragma once

#include "gpu/ksc_pixel_format.h"
#include "base/ksc_plugin.h"
#include "base/ksc_plugin_table.h"

#include <cstdint>

namespace ksc {

class AudioData;
class Font;
class GpuProgram;
class Image;
class Model;
class Renderer;
class Scene;
class Texture;

// Image files (type 3). A decoded image's pixel memory belongs to the codec that decoded it and is
// released through that codec's free_image_resources.
class ImageCodec : public Plugin {
public:
    ImageCodec();
    ~ImageCodec() override;

    virtual bool load_image_from_file(Image* image, const char* file, bool option, PIXEL_FORMAT wanted) = 0;
    virtual bool load_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                        PIXEL_FORMAT wanted) = 0;
    virtual bool load_hdr_image_from_file(Image* image, const char* file, bool option,
                                          PIXEL_FORMAT wanted) = 0;
    virtual bool load_hdr_image_from_memory(Image* image, unsigned char* data, unsigned size, bool option,
                                            PIXEL_FORMAT wanted) = 0;
    virtual bool save_image_to_file(Image* image, const char* file, const char* file_type,
                                    const char* options) = 0;
    virtual bool free_image_resources(Image* image) = 0;
};

// 3D-model files (type 5). Loads return nonzero on success. The kernel sets both directories before
// every load; a loader keeps them until they are set again.
// The terrain generator plug-in ("heman"): it fills the CPU images of the textures it is given
// from a colour gradient of `count` control points (positions, and RGB byte triples); non-zero for
// success.
class TerrainGenerator : public Plugin {
public:
    virtual int generate_color_gradient(Texture* texture, int value, int count, int* positions,
                                        unsigned char* colors) = 0;
    virtual int generate_island_map(Texture* a, Texture* b, Texture* c, int value1, int value2, int value3,
                                    int count, int* positions, unsigned char* colors) = 0;
    virtual int generate_planet_map(Texture* a, Texture* b, Texture* c, int value1, int value2, int value3,
                                    int count, int* positions, unsigned char* colors) = 0;
};

class Loader3D : public Plugin {
public:
    Loader3D();
    ~Loader3D() override;

    virtual int load_from_file(Model* model, const char* file) = 0;
    virtual int load_from_file_v2(Model* model, const char* file, const char* options) = 0;
    // The memory loads answer 0 unless a loader implements them.
    virtual int load_from_memory_v2(Model* model, void* data, unsigned size, const char* options);
    virtual int load_from_memory_v3(Model* model, void* data, unsigned size, const char* options,
                                    unsigned char* data2, unsigned size2, const char* name2);
    // `what` names the parts to load; the kernel passes "material + mesh + camera".
    virtual int load_scene_from_file(Scene* scene, const char* file, const char* what) = 0;
    // 0 for every extension unless a loader implements it.
    virtual int is_extension_supported(const char* extension);

    // Setters ignore null and store a copy.
    void set_loader_name(const char* name);
    const char* get_loader_name() const;
    void set_loader_description(const char* description);
    const char* get_loader_description() const;
    void set_model_dir(const char* dir);
    const char* get_model_dir() const;
    void set_resource_dir(const char* dir);
    const char* get_resource_dir() const;

private:
    struct Loader3DData;
    Loader3DData* _loader_data;
};

class Audio;

// Video and audio playback (type 4). The int first argument of the media operations is the media id
// that audio_video_open returns; the Texture forms find it through the texture.
class SimpleVideo : public Plugin {
public:
    SimpleVideo();
    ~SimpleVideo() override;

    virtual int audio_video_open(const char* file, bool loop) = 0;
    virtual int audio_video_close(int id) = 0;
    virtual int audio_video_start_processing_thread(int id, bool video, bool audio) = 0;
    virtual int audio_video_stop_processing_thread(int id) = 0;
    virtual int video_init_texture_rgb24(int id, Renderer* renderer, Texture* texture) = 0;
    virtual int video_update_texture_rgb24(int id, Renderer* renderer, Texture* texture) = 0;
    virtual int video_init_texture_yuv420(int id, Renderer* renderer, Texture** planes) = 0;
    virtual int video_update_texture_yuv420(int id, Renderer* renderer, Texture** planes,
                                            unsigned* units) = 0;
    virtual int audio_video_process_frame(int id) = 0;
    virtual int audio_video_process_frame_states(int id, bool video, bool audio) = 0;
    virtual int video_stream_get_index(int id) = 0;
    virtual int audio_stream_get_index(int id) = 0;
    virtual void audio_video_pause(int id, bool pause) = 0;
    virtual void audio_video_reset_streams(int id) = 0;
    virtual float audio_video_get_elapsed_time(int id) = 0;
    virtual void audio_set_volume(int id, float volume) = 0;
    virtual int audio_video_get_duration(int id) = 0;
    virtual int video_get_resolution(int id, int* width, int* height) = 0;
    virtual const char* video_get_codec_name(int id) = 0;
    virtual const char* audio_get_codec_name(int id) = 0;
    virtual int video_get_num_frames(int id) = 0;
    virtual int audio_get_num_frames(int id) = 0;
    virtual double video_stream_get_framerate(int id) = 0;
    virtual int video_stream_convert_frame_time_to_frame_number(int id, int time) = 0;
    virtual int video_stream_seek_frame_time(int id, int time) = 0;
    virtual int video_stream_seek_frame(int id, int frame) = 0;
    virtual int audio_stream_seek_frame(int id, int frame) = 0;
    virtual int audio_video_stream_seek_frame_time(int id, int seconds) = 0;
    virtual void set_fmod_plugin(Audio* audio) = 0;
    virtual Audio* get_fmod_plugin() = 0;
    virtual bool set_option_1i(const char* name, int value) = 0;
    virtual bool set_option_str(const char* name, const char* value) = 0;
    virtual int get_num_video_frames_uploaded(int id) = 0;
    virtual int get_num_video_frames_decoded(int id) = 0;
    virtual int stream_open(Renderer* renderer, Texture* texture, const char* file, int flags) = 0;
    virtual int stream_grab_frame(Renderer* renderer, Texture* texture) = 0;
    virtual int stream_get_duration(Texture* texture) = 0;
    virtual double stream_get_framerate(Texture* texture) = 0;
    virtual int stream_convert_frame_time_to_frame_number(Texture* texture, int time) = 0;
    virtual int stream_seek_frame_time(Texture* texture, int time) = 0;
    virtual int stream_seek_frame(Texture* texture, int frame) = 0;
    virtual int stream_close(Texture* texture) = 0;
};

// Sound (type 2). No implementation ships with the system: the operations are what the engine
// library passes. A sound id above 0 means success; channels come back from sound_play.
class Audio : public Plugin {
public:
    Audio();
    ~Audio() override;

    virtual int update() = 0;
    virtual int sound_create(const char* file, bool flag) = 0;
    // The plug-in must not keep the bytes.
    virtual int sound_create_from_buffer(const uint8_t* data, unsigned size, bool flag) = 0;
    virtual int sound_get_open_state(int sound, unsigned* value) = 0;
    // The record lives only during the call.
    virtual int sound_create_v2(AudioData* settings) = 0;
    virtual int sound_create_stream(const char* file, bool flag) = 0;
    // Owned by the plug-in; null when the sound has none.
    virtual AudioData* sound_get_audio_data(int sound) = 0;
    virtual void sound_kill(int sound) = 0;
    virtual int sound_kill_all() = 0;
    virtual int sound_set_loop_state(int sound, bool loop) = 0;
    virtual int sound_play(int sound, unsigned* channel) = 0;
    virtual bool sound_is_playing(int sound, unsigned channel) = 0;
    virtual int sound_get_position_ms(int sound, unsigned* ms, unsigned channel) = 0;
    virtual int sound_get_duration_ms(int sound, unsigned* ms) = 0;
    virtual int sound_set_paused(int sound, bool paused, unsigned channel) = 0;
    virtual int sound_get_paused(int sound, bool* paused, unsigned channel) = 0;
    virtual int sound_get_volume(int sound, float* volume, unsigned channel) = 0;
    virtual int sound_set_volume(int sound, float volume, unsigned channel) = 0;
    virtual int sound_spectrum_read(int sound, unsigned count, const char* text) = 0;
    virtual int sound_spectrum_get_value(int sound, unsigned index, float* value, unsigned channel) = 0;
    virtual int sound_spectrum_get_num_values(int sound, unsigned* count, unsigned channel) = 0;
};

// GPU compute information (type 10). Platform and device are 0-based; text outputs are caller
// buffers of 128 bytes.
class OpenCLPlugin : public Plugin {
public:
    OpenCLPlugin();
    ~OpenCLPlugin() override;

#define KSC_PLUGIN_TABLE "gpu/ksc_opencl_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace opencl_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace opencl_plugin

// TrueType text. Unlike the other interfaces it leaves the life-cycle operations to the
// implementation. Font texture ids of 1 or more are valid; the float and integer arguments are the
// script's, passed on unchanged.
class FreeTypeGLPluginInterface : public Plugin {
public:
    FreeTypeGLPluginInterface();
    ~FreeTypeGLPluginInterface() override;

    int initialize() override = 0;
    int terminate() override = 0;
    int start() override = 0;
    int stop() override = 0;

#define KSC_PLUGIN_TABLE "gpu/ksc_freetypegl_plugin.inc"
#include "base/ksc_plugin_virtuals.inc"
};

namespace freetypegl_plugin {
#include "base/ksc_plugin_slots.inc"
#undef KSC_PLUGIN_TABLE
} // namespace freetypegl_plugin

} // namespace ksc
