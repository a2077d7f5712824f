/*
 * Converts colours between RGB and HSV and scales saturation in place. Both conversions copy their
 * input to locals before writing, so source and destination may be the same array. No state is
 * kept between calls, and a null array makes a call do nothing.
 */
#include "base/ksc_utils.h"

#include <cmath>

namespace ksc {
namespace utils {

void hsv2rgb(float* hsv, float* rgb) {
    if (!hsv || !rgb) return;
    const float h = hsv[0], s = hsv[1], v = hsv[2];
    const float c = v * s;
    // Hue in sixths of the circle: 210 degrees gives 3.5, so sector 3. With s 0.5 and v 0.8, c is
    // 0.4, x 0.2 and m 0.4, which yields (0.4, 0.6, 0.8).
    const float hp = std::fmod(h / 60.0f, 6.0f);
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    const float m = v - c;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // fmod keeps the hue's sign: a negative hue, like one that is not a number, fits no sector
    // and leaves only the grey m.
    const int sector = (hp >= 0.0f && hp < 6.0f) ? int(hp) : -1;
    switch (sector) {
    case 0:
        r = c;
        g = x;
        break;
    case 1:
        r = x;
        g = c;
        break;
    case 2:
        g = c;
        b = x;
        break;
    case 3:
        g = x;
        b = c;
        break;
    case 4:
        r = x;
        b = c;
        break;
    case 5:
        r = c;
        b = x;
        break;
    default:
        break;
    }
    rgb[0] = r + m;
    rgb[1] = g + m;
    rgb[2] = b + m;
}

void rgb2hsv(float* rgb, float* hsv) {
    if (!rgb || !hsv) return;
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    const float mx = _max(r, _max(g, b));
    const float mn = _min(r, _min(g, b));
    const float d = mx - mn;
    float h = 0.0f, s = 0.0f;
    if (d > 0.0f) {
        if (mx == r) {
            h = 60.0f * std::fmod((g - b) / d, 6.0f);
        } else if (mx == g) {
            h = 60.0f * ((b - r) / d + 2.0f);
        } else {
            h = 60.0f * ((r - g) / d + 4.0f);
        }
        s = mx > 0.0f ? d / mx : 0.0f;
    }
    // With red largest and blue above green the hue comes out negative: (1, 0, 0.5) gives -30,
    // stored as 330.
    if (h < 0.0f) h += 360.0f;
    hsv[0] = h;
    hsv[1] = s;
    hsv[2] = mx;
}

void rgb_change_saturation(float* rgb, float factor) {
    if (!rgb) return;
    // Taken before the loop overwrites the channels; factor 0 would set all three to this grey.
    const float p = std::sqrt(0.299f * rgb[0] * rgb[0] + 0.587f * rgb[1] * rgb[1] + 0.114f * rgb[2] * rgb[2]);
    for (int i = 0; i < 3; ++i) {
        float v = p + (rgb[i] - p) * factor;
        if (v > 1.0f) v = 1.0f;
        if (v < 0.0f) v = 0.0f;
        rgb[i] = v;
    }
}

float _min(float a, float b) {
    return a < b ? a : b;
}

float _max(float a, float b) {
    return a > b ? a : b;
}

} // namespace utils
} // namespace ksc
