#include "api/media/ksl_api_av.h"

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugins.h"

#include "ksl_engine_services.h"
#include "ksl_plugin_table.h"
#include "ksl_scene_node_texture.h"
#include "ksl_window3d.h"

#include "base/ksc_utils_file.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "gpu/ksc_texture.h"

#include <cmath>
#include <cstring>
#include <string>

using ksl::api::core;

namespace {

// How the video families reach their plug-in (ksl_api_plugins.h): acquire loads and starts it on
// first use, peek never loads.
ksc::SimpleVideo* acquire() {
    return dynamic_cast<ksc::SimpleVideo*>(ksl_ffmpeg_get_plugin());
}

ksc::SimpleVideo* peek() {
    return dynamic_cast<ksc::SimpleVideo*>(ksl::KernelServices::get()->get_plugin_ffmpeg());
}

// A texture node of the window by id, with the window's renderer.
ksc::Texture* texture_of(int window_id, int node_id, ksc::Renderer** renderer) {
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!window) return nullptr;
    if (renderer) *renderer = window->get_renderer();
    return static_cast<ksc::Texture*>(ksl::api::find_texture_in(window, node_id));
}

// A new default texture node filed in the window; null without a window, or when the calling thread
// cannot make the GL texture (said in one line).
ksl::SceneNodeTexture* new_texture_node(int window_id, ksl::Window3D** window) {
    if (!ksl::api::gpu_can_make(ksl::api::window(window_id))) return nullptr;
    return ksl::api::create_node(
        window_id, true,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_texture(nullptr); }, window);
}

ksc::Texture* core_texture(ksl::SceneNodeTexture* node) {
    return node ? static_cast<ksc::Texture*>(node->get_KSC_node()) : nullptr;
}

} // namespace

// ---- video textures ----

int ksl_ffmpeg_load_plugin() {
    return ksl_ffmpeg_get_plugin() ? 1 : 0;
}

int ksl_video_init() {
    ksc::SimpleVideo* plugin = acquire();
    return plugin ? plugin->start() : 0;
}

int ksl_video_set_option_1i(const char* name, int value) {
    ksc::SimpleVideo* plugin = acquire();
    return plugin ? plugin->set_option_1i(name, value) : 0;
}

int ksl_video_set_option_str(const char* name, const char* value) {
    ksc::SimpleVideo* plugin = acquire();
    return plugin ? plugin->set_option_str(name, value) : 0;
}

int ksl_video_stream_open(int window_id, int* node_id, const char* path, int absolute, int format) {
    ksc::SimpleVideo* plugin = acquire();
    if (!plugin || !path || !core()) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNodeTexture* node = new_texture_node(window_id, &window);
    ksc::Texture* texture = core_texture(node);
    if (!texture || !window) return 0;
    const std::string file =
        absolute ? std::string(path) : std::string(core()->get_scenegraph_directory()) + path;
    // A stream that does not open leaves no texture node behind.
    if (!plugin->stream_open(window->get_renderer(), texture, file.c_str(), format == 2 ? 2 : 1))
        return ksl::api::undo_create(node);
    ksl::api::created(node, node_id);
    node->set_compiled(true);
    return 1;
}

int ksl_video_stream_grab_frame(int window_id, int node_id) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Renderer* renderer = nullptr;
    ksc::Texture* texture = plugin ? texture_of(window_id, node_id, &renderer) : nullptr;
    return texture ? plugin->stream_grab_frame(renderer, texture) : 0;
}

int ksl_video_stream_close(int window_id, int node_id) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin ? texture_of(window_id, node_id, nullptr) : nullptr;
    if (!texture) return 0;
    plugin->stream_close(texture);
    return 1;
}

int ksl_video_get_framerate(int window_id, int node_id, double* fps) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin && fps ? texture_of(window_id, node_id, nullptr) : nullptr;
    if (!texture) return 0;
    *fps = plugin->stream_get_framerate(texture);
    return 1;
}

int ksl_video_get_duration(int window_id, int node_id, int* seconds) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin && seconds ? texture_of(window_id, node_id, nullptr) : nullptr;
    if (!texture) return 0;
    *seconds = plugin->stream_get_duration(texture);
    return 1;
}

int ksl_video_convert_frame_time_to_frame_number(int window_id, int node_id, int time, int* frame) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin && frame ? texture_of(window_id, node_id, nullptr) : nullptr;
    if (!texture) return 0;
    *frame = plugin->stream_convert_frame_time_to_frame_number(texture, time);
    return 1;
}

int ksl_video_seek_frame(int window_id, int node_id, int frame) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin ? texture_of(window_id, node_id, nullptr) : nullptr;
    return texture ? plugin->stream_seek_frame(texture, frame) : 0;
}

int ksl_video_seek_frame_time(int window_id, int node_id, int time) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Texture* texture = plugin ? texture_of(window_id, node_id, nullptr) : nullptr;
    return texture ? plugin->stream_seek_frame_time(texture, time) : 0;
}

// ---- media blocks ----

int ksl_av_decoder_open(int, const char* path, bool loop, int* id) {
    ksc::SimpleVideo* plugin = acquire();
    if (!plugin) return 0;
    // The decoder opens the file (or address) itself: never a FIFO, folder or device.
    if (path && !ksc::utils::file_regular_or_absent(path)) return 0;
    if (ksl::CoreServices* c = core())
        if (ksc::Audio* audio = dynamic_cast<ksc::Audio*>(c->_get_plugin_slot(ksl::PLUGIN_SLOT_FMOD)))
            plugin->set_fmod_plugin(audio);
    const int block = plugin->audio_video_open(path, loop);
    if (id) *id = block;
    return 1;
}

int ksl_av_decoder_close(int, int id) {
    ksc::SimpleVideo* plugin = peek();
    return plugin ? plugin->audio_video_close(id) : 0;
}

int ksl_av_start_processing_thread(int, int id, bool video, bool audio) {
    ksc::SimpleVideo* plugin = peek();
    return plugin ? plugin->audio_video_start_processing_thread(id, video, audio) : 0;
}

int ksl_av_stop_processing_thread(int, int id) {
    ksc::SimpleVideo* plugin = peek();
    return plugin ? plugin->audio_video_stop_processing_thread(id) : 0;
}

int ksl_av_process_frame(int, int id, bool video, bool audio) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    plugin->audio_video_process_frame_states(id, video, audio);
    return plugin->audio_video_process_frame(id);
}

int ksl_av_get_video_frame_stats(int id, int* uploaded, int* decoded) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !uploaded || !decoded) return 0;
    *decoded = plugin->get_num_video_frames_decoded(id);
    *uploaded = plugin->get_num_video_frames_uploaded(id);
    return 1;
}

int ksl_av_video_init_texture_rgb24(int window_id, int id, int* node_id) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !core()) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNodeTexture* node = new_texture_node(window_id, &window);
    if (!core_texture(node) || !window) return node ? ksl::api::undo_create(node) : 0;
    // A block without a picture gets no texture node.
    if (!plugin->video_init_texture_rgb24(id, window->get_renderer(), core_texture(node)))
        return ksl::api::undo_create(node);
    return ksl::api::created(node, node_id);
}

int ksl_av_video_update_texture_rgb24(int window_id, int id, int node_id) {
    ksc::SimpleVideo* plugin = peek();
    ksc::Renderer* renderer = nullptr;
    ksc::Texture* texture = plugin ? texture_of(window_id, node_id, &renderer) : nullptr;
    return texture ? plugin->video_update_texture_rgb24(id, renderer, texture) : 0;
}

int ksl_av_video_init_texture_yuv420(int window_id, int id, int* y_id, int* u_id, int* v_id) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !core()) return 0;
    ksl::Window3D* window = nullptr;
    ksl::SceneNodeTexture* nodes[3] = {};
    ksc::Texture* planes[3] = {};
    auto undo = [&] {
        for (ksl::SceneNodeTexture* node : nodes)
            if (node) ksl::api::undo_create(node);
        return 0;
    };
    for (int i = 0; i < 3; ++i) {
        nodes[i] = new_texture_node(window_id, &window);
        planes[i] = core_texture(nodes[i]);
        if (!planes[i] || !window) return undo();
    }
    if (!plugin->video_init_texture_yuv420(id, window->get_renderer(), planes)) return undo();
    int* ids[3] = {y_id, u_id, v_id};
    for (int i = 0; i < 3; ++i)
        ksl::api::created(nodes[i], ids[i]);
    return 1;
}

int ksl_av_video_update_texture_yuv420(int window_id, int id, int y_id, unsigned y_unit, int u_id,
                                       unsigned u_unit, int v_id, unsigned v_unit) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    ksc::Renderer* renderer = nullptr;
    ksc::Texture* planes[3] = {texture_of(window_id, y_id, &renderer), texture_of(window_id, u_id, nullptr),
                               texture_of(window_id, v_id, nullptr)};
    if (!planes[0] || !planes[1] || !planes[2]) return 0;
    unsigned units[3] = {y_unit, u_unit, v_unit};
    return plugin->video_update_texture_yuv420(id, renderer, planes, units);
}

int ksl_av_video_stream_get_index(int, int id, int* index) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !index) return 0;
    *index = plugin->video_stream_get_index(id);
    return 1;
}

int ksl_av_audio_stream_get_index(int, int id, int* index) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !index) return 0;
    *index = plugin->audio_stream_get_index(id);
    return 1;
}

int ksl_av_audio_set_volume(int, int id, float volume) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    plugin->audio_set_volume(id, volume);
    return 1;
}

int ksl_av_pause(int, int id, bool pause) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    plugin->audio_video_pause(id, pause);
    return 1;
}

int ksl_av_reset_streams(int, int id) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    plugin->audio_video_reset_streams(id);
    return 1;
}

int ksl_av_get_elapsed_time(int, int id, float* seconds) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin || !seconds) return 0;
    *seconds = plugin->audio_video_get_elapsed_time(id);
    return 1;
}

int ksl_av_get_duration(int, int id, int* seconds) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    if (seconds) *seconds = plugin->audio_video_get_duration(id);
    return 1;
}

int ksl_av_video_get_resolution(int, int id, int* width, int* height) {
    ksc::SimpleVideo* plugin = peek();
    return plugin ? plugin->video_get_resolution(id, width, height) : 0;
}

int ksl_av_get_num_frames(int, int id, int* video, int* audio) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    if (video) *video = plugin->video_get_num_frames(id);
    if (audio) *audio = plugin->audio_get_num_frames(id);
    return 1;
}

// Each copy is cut to fit a 128-byte buffer and always terminated.
int ksl_av_get_codec_name(int, int id, char* video, char* audio) {
    ksc::SimpleVideo* plugin = peek();
    if (!plugin) return 0;
    if (video)
        if (const char* name = plugin->video_get_codec_name(id)) ksl::api::copy_name(video, name);
    if (audio)
        if (const char* name = plugin->audio_get_codec_name(id)) ksl::api::copy_name(audio, name);
    return 1;
}

int ksl_av_seek_frame_time(int, int id, int seconds) {
    ksc::SimpleVideo* plugin = peek();
    return plugin ? plugin->audio_video_stream_seek_frame_time(id, seconds) : 0;
}

// ---- the Lua forms ----

namespace ksl::api {

int av_decoder_open(const char* path, bool loop) {
    int id = 0;
    ksl_av_decoder_open(0, path, loop, &id);
    return id;
}

// -1 for both when the plug-in is absent.
void av_get_streams_index(int id, int* video, int* audio) {
    *video = *audio = -1;
    ksl_av_video_stream_get_index(0, id, video);
    ksl_av_audio_stream_get_index(0, id, audio);
}

void av_video_get_frame_stats(int id, int* decoded, int* uploaded) {
    ksl_av_get_video_frame_stats(id, uploaded, decoded);
}

int av_video_init_texture(int id, int) {
    int node_id = 0;
    ksl_av_video_init_texture_rgb24(0, id, &node_id);
    return node_id;
}

// Seconds truncated toward zero; NaN and values beyond the int range are refused with 0.
int av_seek_frame_time(int id, double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 2147483647.0) return 0;
    return ksl_av_seek_frame_time(0, id, static_cast<int>(seconds));
}

int texture_video_stream_open(const char* path, int absolute, int kind) {
    int node_id = 0;
    ksl_video_stream_open(0, &node_id, path, absolute, kind);
    return node_id;
}

} // namespace ksl::api
