// Video textures: a texture node of the window whose core texture carries a video stream of the video
// plug-in. kz_texture's rows name these calls; the video family defines them (media/ksl_api_av.cpp),
// which reaches the plug-in. Each answers its failure value, writing nothing, without the plug-in.
#pragma once

#include "api/ksl_api_frame.h"

// A new texture node in the window playing `path` (below the scene-graph directory unless
// `absolute`). 0 when it does not open; the node is then taken away again and no id is written.
KSL_API_C int ksl_video_stream_open(int window_id, int* node_id, const char* path, int absolute, int format);
// 1 when a new frame was put into the texture.
KSL_API_C int ksl_video_stream_grab_frame(int window_id, int node_id);
KSL_API_C int ksl_video_stream_close(int window_id, int node_id);
KSL_API_C int ksl_video_get_framerate(int window_id, int node_id, double* fps);
KSL_API_C int ksl_video_get_duration(int window_id, int node_id, int* seconds);
KSL_API_C int ksl_video_convert_frame_time_to_frame_number(int window_id, int node_id, int time, int* frame);
KSL_API_C int ksl_video_seek_frame(int window_id, int node_id, int frame);
KSL_API_C int ksl_video_seek_frame_time(int window_id, int node_id, int time);

namespace ksl::api {
// kz_texture's video_stream_open: the node id, 0 when nothing opened.
int texture_video_stream_open(const char* path, int absolute, int kind);
} // namespace ksl::api
