// Video calls of the scripting API over the video plug-in ("FFmpeg"): media blocks by id
// (ksl_av_*, the kz_av module) and video textures by node id (ksl_video_*, called by kz_texture).
// Every call answers its failure value, writing nothing, when the plug-in cannot be had: the ones
// that open, start or set options load it on first use, the others only look at the loaded one.
#pragma once

#include "api/common/ksl_api_video_texture.h"
#include "api/ksl_api_frame.h"

// 1 when ksl_ffmpeg_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_ffmpeg_load_plugin();

// ---- video textures: a texture node of the window whose core texture carries its block ----

KSL_API_C int ksl_video_init();
KSL_API_C int ksl_video_set_option_1i(const char* name, int value);
KSL_API_C int ksl_video_set_option_str(const char* name, const char* value);

// ---- media blocks by id ----

// The first int of most calls is not used (the Lua entries leave it out). 1 whenever the plug-in is
// there, with the block id (0 when the file did not open) in *id.
KSL_API_C int ksl_av_decoder_open(int unused, const char* path, bool loop, int* id);
KSL_API_C int ksl_av_decoder_close(int unused, int id);
KSL_API_C int ksl_av_start_processing_thread(int unused, int id, bool video, bool audio);
KSL_API_C int ksl_av_stop_processing_thread(int unused, int id);
KSL_API_C int ksl_av_process_frame(int unused, int id, bool video, bool audio);
KSL_API_C int ksl_av_get_video_frame_stats(int id, int* uploaded, int* decoded);
KSL_API_C int ksl_av_video_init_texture_rgb24(int window_id, int id, int* node_id);
KSL_API_C int ksl_av_video_update_texture_rgb24(int window_id, int id, int node_id);
KSL_API_C int ksl_av_video_init_texture_yuv420(int window_id, int id, int* y_id, int* u_id, int* v_id);
KSL_API_C int ksl_av_video_update_texture_yuv420(int window_id, int id, int y_id, unsigned y_unit, int u_id,
                                                 unsigned u_unit, int v_id, unsigned v_unit);
KSL_API_C int ksl_av_video_stream_get_index(int unused, int id, int* index);
KSL_API_C int ksl_av_audio_stream_get_index(int unused, int id, int* index);
KSL_API_C int ksl_av_audio_set_volume(int unused, int id, float volume);
KSL_API_C int ksl_av_pause(int unused, int id, bool pause);
KSL_API_C int ksl_av_reset_streams(int unused, int id);
KSL_API_C int ksl_av_get_elapsed_time(int unused, int id, float* seconds);
KSL_API_C int ksl_av_get_duration(int unused, int id, int* seconds);
KSL_API_C int ksl_av_video_get_resolution(int unused, int id, int* width, int* height);
KSL_API_C int ksl_av_get_num_frames(int unused, int id, int* video, int* audio);
// Each non-null buffer of at least 128 bytes receives the codec name, cut at 127 characters.
KSL_API_C int ksl_av_get_codec_name(int unused, int id, char* video, char* audio);
KSL_API_C int ksl_av_seek_frame_time(int unused, int id, int seconds);

namespace ksl::api {
// The Lua forms whose results differ from one C call's outputs.
int av_decoder_open(
    const char* path,
    bool loop); // The new media block's id; 0 when the file did not open or the plug-in cannot be had.
void av_get_streams_index(int id, int* video, int* audio);
void av_video_get_frame_stats(int id, int* decoded, int* uploaded);
int av_video_init_texture(int id, int unused);
int av_seek_frame_time(int id, double seconds);
} // namespace ksl::api
