// The float-format check and the helpers the plot kinds share.
#include "ksplot.h"
#include "ksplot_internal.h"

#include <cmath>
#include <cstring>

namespace ksplot {

namespace {

// Checks that a printf-style format holds exactly the expected number of floating-point
// conversions, and computes the tick steps, grid spacing and frame sizes the plot kinds share. No
// state is kept, so call order does not matter. The two step functions answer 0.0 for input they
// cannot use, which each_step and each_grid_line take as nothing to draw.
constexpr size_t kMaxFormatLength = 127;

// Skips up to two digits; false when there are more.
bool skip_digits(const char*& p) {
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        if (++n > 2) return false;
    }
    return true;
}

} // namespace

bool FloatFormatOk(const char* format, int conversions) {
    if (!format || std::strlen(format) > kMaxFormatLength) return false;
    int found = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
            ++p;
        if (!skip_digits(p)) return false;
        if (*p == '.') {
            ++p;
            if (!skip_digits(p)) return false;
        }
        // The end test must come first because strchr also finds the terminating null: "%5" would
        // pass and the loop would step past the end. A '*' or a length modifier is refused here
        // too.
        if (!*p || !std::strchr("fFeEgG", *p)) return false;
        ++found;
    }
    return found == conversions;
}

double nice_step(double range, double parts) {
    if (!(range > 0.0) || !std::isfinite(range) || !(parts > 0.0)) return 0.0;
    const double raw = range / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    // 700 in 8 parts gives raw 87.5, f 8.75 and a step of 100.
    const double nice = f < 1.5 ? 1.0 : (f < 3.0 ? 2.0 : (f < 7.0 ? 5.0 : 10.0));
    return nice * power;
}

double grid_major(double range, double size, int subticks, int max_lines) {
    if (!std::isfinite(range) || !(range >= 0.0) || !std::isfinite(size) || !(size > 0.0) || subticks < 1 ||
        max_lines < 2)
        return 0.0;
    // How many times the lines the size gives exceed the bound (the first line sits on the start).
    const double need = range / (size / subticks) / (max_lines - 1);
    // Unlike nice_step this rounds up, which keeps the line bound: range 100, size 1, subticks 1
    // and max_lines 31 need 3.33, widened to 5.
    if (!(need > 1.0)) return size;
    const double power = std::pow(10.0, std::floor(std::log10(need)));
    const double f = need / power;
    const double nice = f <= 1.0 ? 1.0 : (f <= 2.0 ? 2.0 : (f <= 5.0 ? 5.0 : 10.0));
    const double major = size * nice * power;
    return std::isfinite(major) ? major : 0.0;
}

// NaN and infinity take the fallback as well, and the fallback is clamped like any other value.
float frame_extent(float value, float fallback) {
    if (!std::isfinite(value) || value <= 0.0f) value = fallback;
    return value < 1.0f ? 1.0f : (value > 8192.0f ? 8192.0f : value);
}

} // namespace ksplot
