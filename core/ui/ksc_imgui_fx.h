// Small animated pictures drawn into a canvas of a UI window, chosen by name.
#pragma once

struct ImDrawList;
struct ImVec2;
struct ImVec4;

namespace ksc {

// The working record of the disco ball.
struct imd01_vars {
    float angle_base = 0.0f;
    float v[3] = {};
    float length = 0.0f;
    float dot2 = 0.0f;
    float n[3] = {};
    int corner = 0, column = 0, row = 0, corner_column = 0, corner_row = 0;
    int N = 24;
    int M = 48;
};
extern imd01_vars imd01;

void imd01_R002(float& a, float& b, float angle);
void imd01_T(float x);
ImVec2 imd01_P(float x);

// Effect signature: draw list, canvas corners a and b, its size, mouse (canvas units and held
// durations), time in seconds.
typedef void (*FX_func)(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_squares(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_waves(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_thunder_storm(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_blobs(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_racetrack(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_googly_eyes(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_disco_ball(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);
void FX_particles(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t);

namespace imgui {

// Draws the named picture in a canvas of width x height inside the window of that title; reserved is
// not used. Sizes are held to 1..4096 pixels.
void fx_drawlist_coding_party(const char* name, const char* window_title, int reserved, int width,
                              int height);

} // namespace imgui
} // namespace ksc
