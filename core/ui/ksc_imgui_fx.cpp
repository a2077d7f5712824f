// Eight small animated pictures made of draw-list primitives.
#include "ui/ksc_imgui_fx.h"

#include "ui/ksc_imgui_data.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ksc {

// Draws one of several animated pictures, picked by name, into a canvas inside a UI window. The
// entry function at the end opens the window, reserves and clips the canvas, then hands the
// picture its corners, size, mouse and time. Pictures are rebuilt from those inputs on each call;
// only the lightning time, the race distance and this disco ball record outlive a call. Later
// primitives cover earlier ones, so the order of drawing loops is part of each picture.
imd01_vars imd01;

namespace {

// UI time of the last lightning strike, in seconds.
float g_strike_time = 0.0f;
// Advances by a fixed step per call and not by time, so the speed of the race follows the frame
// rate.
float g_race_distance = 0.0f;

ImVec2 operator+(ImVec2 p, ImVec2 q) {
    return ImVec2(p.x + q.x, p.y + q.y);
}
ImVec2 operator-(ImVec2 p, ImVec2 q) {
    return ImVec2(p.x - q.x, p.y - q.y);
}
// Multiplies per axis, which turns a fraction of the canvas into pixels.
ImVec2 operator*(ImVec2 p, ImVec2 q) {
    return ImVec2(p.x * q.x, p.y * q.y);
}
ImVec2 operator*(ImVec2 p, float s) {
    return ImVec2(p.x * s, p.y * s);
}

} // namespace

// Turns the pair (a, b) by angle radians in place. Both old values are saved first because each
// result needs both: (1, 0) turned by a quarter circle becomes (0, 1).
void imd01_R002(float& a, float& b, float angle) {
    const float oa = a, ob = b;
    b = oa * sinf(angle) + ob * cosf(angle);
    a = oa * cosf(angle) - ob * sinf(angle);
}

// Turns the vector in imd01.n about the vertical axis by x of a full turn plus the current spin.
// It works in place, so n must be filled anew before each call and angle_base set before the
// first.
void imd01_T(float x) {
    imd01_R002(imd01.n[0], imd01.n[2], imd01.angle_base + x * 6.28f);
}

// A point on the ball's half-circle profile, as radius and height: row 0 is the pole (0, 1), and
// with N = 24 row 12 is about (1, 0) on the equator.
ImVec2 imd01_P(float x) {
    return ImVec2(sinf(x * 3.14f / imd01.N), cosf(x * 3.14f / imd01.N));
}

void FX_squares(ImDrawList* d, ImVec2 a, ImVec2, ImVec2 sz, ImVec4, float) {
    for (float v = 0.0f; v < 1.0f; v += 1.0f / 9.0f)
        for (float u = 0.0f; u < 1.0f; u += 1.0f / 16.0f) {
            const ImVec2 c(u + 1.0f / 32.0f, v + 1.0f / 18.0f);
            // Half sizes at 0.45 of a cell leave a tenth of it as the gap. On a 320 x 180 canvas
            // the first cell has centre (10, 10) and half size 9, so it spans 1 to 19 both ways.
            const ImVec2 h(0.45f / 16.0f, 0.45f / 9.0f);
            d->AddRectFilled(a + (c - h) * sz, a + (c + h) * sz,
                             IM_COL32(static_cast<int>(v * 200), static_cast<int>(u * 255), 100, 255));
        }
}

void FX_waves(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    d->AddRectFilledMultiColor(a, b, 0xFF1E1E1E, 0xFF1E281E, 0xFF1E1E5A, 0xFF321E78);
    d->AddRectFilledMultiColor(a, ImVec2(b.x, a.y + 0.4f * sz.y), 0x1EFFDCFF, 0x14FFFFDC, 0x001E1E5A,
                               0x00321E78);
    // A splitter of its own: the draw list's own one is unsplit here, so this is the same as a copy
    // (copying the library's empty vectors would hand null to memcpy).
    ImDrawListSplitter splitter;
    // Two channels put all pale rims beneath all coloured discs, whatever the order of the loop,
    // so overlapping circles read as one outlined shape.
    splitter.Split(d, 2);
    for (int n = 0; n < 256; ++n) {
        const float x = a.x + (n / 256.0f) * sz.x;
        // Centres stay 5 to 35 pixels below the canvas, so only the upper parts of the circles
        // show and the caller's clipping hides the rest.
        const float y = b.y + 20.0f - 10.0f * cosf(t - 0.1f * n / 2.0f) + 5.0f * cosf(t);
        // The integer division gives neighbouring pairs one radius, between 0 and 80.
        const float r = 40.0f * sinf(static_cast<float>(n / 2) + t) + 40.0f;
        splitter.SetCurrentChannel(d, 0);
        d->AddCircleFilled(ImVec2(x, y), r + 1.0f, 0x80FFFFFF);
        splitter.SetCurrentChannel(d, 1);
        d->AddCircleFilled(ImVec2(x, y), r, IM_COL32(255, n / 2, n / 8, 255));
    }
    // Must come before the frame is drawn, so that the border lies over both channels.
    splitter.Merge(d);
    splitter.ClearFreeMemory();
    d->AddRect(a, b, 0x64808080, 0.0f, 0, 1.0f);
}

void FX_thunder_storm(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    // Strikes once in 500 calls on average. In the striking call itself the elapsed time is 0, so
    // the flash starts with the next one.
    if (rand() % 500 == 0) g_strike_time = t;
    const float since = t - g_strike_time;
    // White fades out over a quarter of a second: 0.1 s after the strike its alpha is 0.6. Later
    // the alpha is negative, which the colour conversion clamps to fully transparent.
    if (since > 0.0f) d->AddRectFilled(a, b, ImGui::GetColorU32(ImVec4(1, 1, 1, (0.25f - since) / 0.25f)));
    // The caller holds both sizes to at least 1, so the remainders below never divide by zero.
    const unsigned int w = static_cast<unsigned int>(sz.x), h_size = static_cast<unsigned int>(sz.y);
    for (int i = 0; i < 2000; ++i) {
        // The address is only hashed, never read, giving each drop a repeatable random number
        // without stored state. Every 4 seconds the indices shift by one, so one drop is replaced
        // and the other 1999 carry on.
        const unsigned int h = ImGui::GetID(d + static_cast<int>(t / 4) + i);
        // Each drop runs a 99 second cycle from its own offset: one second falling, 0.2 seconds
        // splashing, the rest unseen. About 20 of the 2000 fall at any moment.
        const float f = fmodf(fmodf(static_cast<float>(h) / 777.0f, 99.0f) + t, 99.0f);
        const float x = static_cast<float>(h % w);
        const float y = static_cast<float>(h % h_size);
        if (f < 1.0f) {
            // Falls 1000 pixels in the second and reaches y at f = 1; the end of the streak is cut
            // at y so that it does not pass the landing point.
            const float py = y - (1.0f - f) * 1000.0f;
            d->AddLine(ImVec2(a.x + x, a.y + py), ImVec2(a.x + x, a.y + std::min(py + 10.0f, y)), 0xFFFFFFFF,
                       1.0f);
        } else if (f < 1.2f) {
            d->AddCircle(ImVec2(a.x + x, a.y + y), (f - 1.0f) * 10.0f + static_cast<float>(h % 5),
                         ImGui::GetColorU32(ImVec4(1, 1, 1, 1.0f - (f - 1.0f) * 5.0f)), 0, 1.0f);
        }
    }
}

// Sums weight over squared distance for three blobs and fills where the sum reaches 1, so near
// blobs melt together. Alone, the blob of weight 1500 has a radius of about 39 pixels.
void FX_blobs(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float t) {
    const int rows = 25;
    const float row_h = sz.y / rows;
    const float k = 0.5f * sinf(t) + 0.5f;
    struct Blob {
        float w;
        ImVec2 c;
    } blobs[3] = {{1500.0f, ImVec2(150, 140)},
                  {200.0f * k + 1087.0f, ImVec2(sz.x * mouse.x, sz.y * mouse.y)},
                  {1650.0f, ImVec2(200.0f * k + 40.0f, 20.0f * sinf(5.0f * k) + 73.0f)}};
    for (int i = 0; i < rows; ++i) {
        const double y = a.y + row_h * (i + 0.5);
        for (int x = static_cast<int>(a.x); x <= b.x; x += 2) {
            double sum = 0.0;
            for (const Blob& bl : blobs) {
                const double dx = x - a.x - bl.c.x, dy = y - a.y - bl.c.y;
                sum += bl.w / (dx * dx + dy * dy);
            }
            float field = static_cast<float>(sum);
            if (field < 1.0f) continue;
            // Also tames the infinite sum of a sample lying exactly on a blob's centre.
            field = std::min(field, 2.5f);
            // The band just inside the edge is half transparent, which softens the outline.
            const unsigned int alpha = field < 1.15f ? 127u : 255u;
            d->AddLine(ImVec2(static_cast<float>(x), static_cast<float>(y)),
                       ImVec2(static_cast<float>(x + 2), static_cast<float>(y)), alpha << 24 | 0x1381EF,
                       static_cast<float>(field + sin(2.3 * t + 0.3 * i)));
        }
    }
}

void FX_racetrack(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2, ImVec4, float) {
    // Half a step per call; adding it to i below carries bends, hills and stripes towards the
    // viewer.
    g_race_distance += 0.5f;
    const float D = g_race_distance;
    d->AddQuadFilled(a, ImVec2(b.x, a.y), ImVec2(b.x, a.y + 30), ImVec2(a.x, a.y + 30), 0xFFFFFF00);
    d->AddQuadFilled(ImVec2(a.x, a.y + 30), ImVec2(b.x, a.y + 30), b, ImVec2(a.x, b.y), 0xFF007F00);
    ImVec2 P1(160, 90), P2(160, 90), P3(160, 90), P4(160, 90);
    // Runs from far to near, so nearer strips cover those behind them.
    for (int i = 300; i > 0; --i) {
        const float s = 500.0f * sinf((i + D) * 0.1f);
        const float c = 1000.0f * cosf((i + D) * 0.02f);
        const ImVec2 Q1 = P1, Q2 = P2;
        const ImVec2 Q3(P4.x, P4.y - 1.0f), Q4(P3.x, P3.y - 1.0f);
        const float z = 0.003f / i;
        const float cx = a.x + 160.0f + c * z * 160.0f;
        const float y = 90.0f - (2.0f * s - 2500.0f) * z * 90.0f;
        // The strip's half width is 960 / i pixels: about 3 at i = 300 and 96 at i = 10. The road
        // inside takes 1750 of the 2000, leaving the rest as kerb.
        P1 = ImVec2(cx - z * 2000.0f * 160.0f, y);
        P2 = ImVec2(cx + z * 2000.0f * 160.0f, y);
        P4 = ImVec2(cx - z * 1750.0f * 160.0f, y);
        P3 = ImVec2(cx + z * 1750.0f * 160.0f, y);
        // The farthest step has no strip behind it to join, so it only sets the corners for the
        // next.
        if (i == 300) continue;
        const bool stripe = fmodf(i + D, 10.0f) < 5.0f;
        d->AddQuadFilled(Q1, Q2, P2, P1, stripe ? 0xFFFFFFFF : 0xFF0000FF);
        d->AddQuadFilled(Q3, Q4, P3, P4, stripe ? 0xFF2F2F2F : 0xFF3F3F3F);
    }
}

void FX_googly_eyes(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4 mouse, float) {
    d->AddRectFilled(a, b, 0xFF665544);
    const ImVec2 c = (a + b) * 0.5f;
    const ImVec2 m = a + ImVec2(mouse.x * sz.x, mouse.y * sz.y);
    // Builds 36 points 10 degrees apart. Filling also clears the path, so each ellipse starts from
    // an empty one.
    auto ellipse = [d](ImVec2 e, float rx, float ry, ImU32 col) {
        for (int k = 0; k < 36; ++k)
            d->PathLineTo(e + ImVec2(rx * sinf(k * 0.17453294f), ry * cosf(k * 0.17453294f)));
        d->PathFillConvex(col);
    };
    for (float side : {-50.0f, 50.0f}) {
        const ImVec2 e = c + ImVec2(side, 0);
        ellipse(e, 40, 70, 0xFF000000);
        ellipse(e, 35, 65, 0xFFFFFFFF);
        const ImVec2 dv = m - e;
        float L = sqrtf(dv.x * dv.x + dv.y * dv.y);
        // With the mouse on the eye's centre there is no direction: the pupil stays in the middle.
        const ImVec2 dir = L > 0.0f ? dv * (1.0f / L) : ImVec2(0, 0);
        // A pupil of radius 10 moved at most 20 pixels reaches 30, inside the white's 35; a mouse
        // 5 pixels away moves it just 5.
        L = std::min(L, 20.0f);
        ellipse(e + dir * L, 10, 10, 0xFF000000);
    }
}

void FX_particles(ImDrawList* d, ImVec2 a, ImVec2, ImVec2 sz, ImVec4, float t) {
    static const unsigned int mask[7] = {0xD9000080, 0x750A2B18, 0xDC2A2A17, 0x0200025D,
                                         0x5AB1E800, 0x26EAB555, 0x01800100};
    struct Dot {
        float x, y, z;
        int p;
    } dots[221];
    const float S = 11.0f;
    // Restarts every 6 seconds and counts tenths, so T runs from 0 to 60.
    const float T = static_cast<float>(fmod(static_cast<double>(t), 6.0) * 10.0);
    auto sigmoid = [](float u) { return 1.0f / (1.0f + expf(-u)); };
    auto rot = [](float& x, float& y, float ang) {
        const float nx = x * cosf(ang) - y * sinf(ang), ny = x * sinf(ang) + y * cosf(ang);
        x = nx;
        y = ny;
    };
    for (int p = 0; p < 221; ++p) {
        float x = S * (p % 17) - 8.5f * S, y = S * static_cast<float>(p / 17) - 6.5f * S, z = 0.0f;
        // Distance from the middle serves as a delay, so each movement spreads outwards through
        // the grid.
        const float dd = sqrtf(x * x + y * y) / 32.0f;
        // The sigmoid eases through one full turn around T = 4 + dd, and the next two follow 8
        // units apart. A whole turn brings the dot home, apart from a slow sway of at most a
        // quarter radian.
        const float A = 6.2831853f * sigmoid(T - 4.0f - dd) + cosf(t / 3.0f) / 4.0f;
        const float B = 6.2831853f * sigmoid(T - 12.0f - dd) + cosf(t / 7.0f) / 4.0f;
        const float C = 6.2831853f * sigmoid(T - 20.0f - dd) + cosf(t / 2.0f) / 4.0f;
        rot(x, y, C);
        rot(y, z, A);
        rot(x, z, B);
        // After the turns the dots spring in depth, a sine wave that dies away exponentially.
        if (T - dd > 28.0f) {
            const float u = (T - 28.0f - dd) / 2.0f;
            z -= sinf(u * 3.0f) * expf(-u) * 50.0f;
        }
        const int bit = p + 3;
        // The bit decides whether the dot exists. A depth of exactly 0 marks an absent dot, and
        // the tests on it keep the projection from dividing by zero.
        z = (mask[bit / 32] >> (bit % 32)) & 1u ? z / 100.0f + 1.0f : 0.0f;
        dots[p] = {z != 0.0f ? a.x + sz.x / 2 + x / z : 0.0f, z != 0.0f ? a.y + sz.y / 2 + y / z : 0.0f, z,
                   p};
    }
    // Larger depths first, so that near dots cover far ones; the stable sort keeps grid order
    // among equals.
    std::stable_sort(dots, dots + 221, [](const Dot& l, const Dot& r) { return l.z > r.z; });
    for (const Dot& dot : dots) {
        if (dot.z == 0.0f) continue;
        d->AddCircleFilled(ImVec2(dot.x, dot.y), S * 0.8f / dot.z,
                           ImGui::GetColorU32(ImVec4(dot.p <= 102 ? 1.0f : 0.0f, dot.p >= 102 ? 1.0f : 0.0f,
                                                     3.0f - 2.5f * dot.z, 1.0f)));
    }
}

void FX_disco_ball(ImDrawList* d, ImVec2 a, ImVec2 b, ImVec2 sz, ImVec4, float t) {
    imd01_vars& r = imd01;
    const ImVec2 c = (a + b) * 0.5f;
    // Must be set before any imd01_T call below, which adds it to each angle.
    r.angle_base = t / 2.0f;
    const int q = static_cast<int>(24.0f * sinf(13.0f * t) + 24.0f);
    // Multiplying by 257 adds q, 0 to 48, to the red and green bytes alike. At 48 red goes from
    // 0x50 to 0x80 and green from 0x10 to 0x40, so neither carries into the next byte.
    const ImU32 base = 0xFF501050u + 257u * static_cast<unsigned int>(q);
    d->AddRectFilledMultiColor(a, b, base, base + 0x503010, base + 0x4050, base + 0x7040);
    for (int i = r.N - 1; i > 0; --i)
        for (int j = r.M - 1; j >= 0; --j) {
            ImVec2 corners[4];
            // Visits (j, i-1), (j+1, i-1), (j+1, i), (j, i), a path round the facet. Counting down
            // leaves corner 0 in r.v, which the reflection below uses as the line of sight.
            for (int k = 3; k >= 0; --k) {
                const int column = j + (k % 3 > 0 ? 1 : 0);
                const int row = i - k / 2;
                const ImVec2 P = imd01_P(static_cast<float>(row));
                r.n[0] = P.x;
                r.n[1] = P.y;
                r.n[2] = 0.0f;
                imd01_T(static_cast<float>(column) / r.M);
                r.v[0] = r.n[0];
                r.v[1] = r.n[1];
                // Puts the unit ball 2.5 in front of the eye, so depth stays within about 1.5 to
                // 3.5 and the division is never by zero.
                r.v[2] = r.n[2] + 2.5f;
                const float scale = sz.y / r.v[2];
                corners[k] = c + ImVec2(r.n[0], r.n[1]) * scale;
            }
            const ImVec2 A = imd01_P(static_cast<float>(i)), B = imd01_P(static_cast<float>(i - 1));
            // Perpendicular to the profile's edge and pointing into the ball, which is why a
            // positive dot product means a facet turned to the viewer.
            r.n[0] = A.y - B.y;
            r.n[1] = B.x - A.x;
            r.n[2] = 0.0f;
            r.length = sqrtf(r.n[0] * r.n[0] + r.n[1] * r.n[1]);
            r.n[0] /= r.length;
            r.n[1] /= r.length;
            // Half a column on, so the normal is that of the facet's middle.
            imd01_T(static_cast<float>((j + 0.5) / r.M));
            r.dot2 = 2.0f * (r.n[0] * r.v[0] + r.n[1] * r.v[1] + r.n[2] * r.v[2]);
            // Mirrors the line of sight in the facet, v - 2(n.v)n, which holds only because n was
            // brought to length 1.
            for (int e = 0; e < 3; ++e)
                r.v[e] -= r.dot2 * r.n[e];
            const float yaw = atan2f(r.v[0], r.v[2]);
            const float pitch = atan2f(sqrtf(r.v[0] * r.v[0] + r.v[2] * r.v[2]), r.v[1]);
            // The mirrored direction looks up a moving light pattern. L lies within -3 to 3, so l
            // can leave 0 to 1 and relies on the clamping of the colour conversion.
            const float L = sinf(5 * yaw + sinf(3 * pitch + t)) + sinf(9 * yaw + sinf(5 * pitch + t)) +
                            cosf(4 * pitch + sinf(5 * yaw + t));
            const float l = L / 4.0f + 0.5f;
            // Facets turned away are skipped; those left on a convex ball do not hide each other,
            // so no depth sort is needed.
            if (r.dot2 > 0.0f) {
                const ImU32 col =
                    ImGui::GetColorU32(ImVec4(l, static_cast<float>(0.9 * l * (r.v[0] / 4.0 + 0.8)),
                                              static_cast<float>((0.5 - r.v[1] / 2.0) * l / 2.0), 1.0f));
                d->AddConvexPolyFilled(corners, 4, col);
                d->AddPolyline(corners, 4, 0xFF000000, ImDrawFlags_Closed, 1.0f);
            }
        }
}

namespace imgui {

void fx_drawlist_coding_party(const char* name, const char* window_title, int, int width, int height) {
    if (!name || !window_title || !window_title[0] || !_imgui_window_title_ok(window_title)) return;
    // The canvas needs an area, and the pictures walk its pixels: held to a screen's worth.
    width = std::min(std::max(width, 1), 4096);
    height = std::min(std::max(height, 1), 4096);
    ImGui::Begin(window_title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    const std::string id = std::string("fx_canvas_") + name;
    const ImVec2 sz(static_cast<float>(width), static_cast<float>(height));
    // Reserves the canvas as an item, so the window sizes itself to it and a drag on the picture
    // does not move the window. The rectangle read next is that of this last item.
    ImGui::InvisibleButton(id.c_str(), sz);
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* d = ImGui::GetWindowDrawList();
    // Pictures draw past their edges, as the waves and rain do, and rely on this. False replaces
    // the window's clip rectangle instead of intersecting with it.
    d->PushClipRect(a, b, false);
    const ImGuiIO& io = ImGui::GetIO();
    // The pointer as a fraction of the canvas: 160 pixels into a width of 320 is 0.5, and outside
    // the canvas it leaves 0 to 1.
    const ImVec4 mouse((io.MousePos.x - a.x) / sz.x, (io.MousePos.y - a.y) / sz.y, io.MouseDownDuration[0],
                       io.MouseDownDuration[1]);
    const float t = static_cast<float>(ImGui::GetTime());
    struct Entry {
        const char* key;
        FX_func fx;
    };
    static const Entry effects[] = {
        {"squares", FX_squares},       {"waves", FX_waves},         {"thunder_storm", FX_thunder_storm},
        {"blobs", FX_blobs},           {"racetrack", FX_racetrack}, {"googly_eyes", FX_googly_eyes},
        {"disco_ball", FX_disco_ball}, {"particles", FX_particles},
    };
    // An unknown name matches nothing and leaves the window with an empty canvas.
    for (const Entry& e : effects)
        if (!strcmp(name, e.key)) {
            e.fx(d, a, b, sz, mouse, t);
            break;
        }
    d->PopClipRect();
    // Begin needs its End whatever Begin returned, so no path may leave between them.
    ImGui::End();
}

} // namespace imgui
} // namespace ksc
