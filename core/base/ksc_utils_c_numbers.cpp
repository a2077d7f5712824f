#include "base/ksc_utils_c_numbers.h"

#include <cstdio>

namespace ksc {

namespace utils {

namespace {

// Made once and kept for the process's life: threads use it until they end.
locale_t c_locale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

CNumericScope::CNumericScope()
    : _previous(c_locale() ? uselocale(c_locale()) : static_cast<locale_t>(nullptr)) {}

CNumericScope::~CNumericScope() {
    if (_previous) uselocale(_previous);
}

int c_vsnprintf(char* out, size_t size, const char* format, va_list args) {
    CNumericScope c;
    return vsnprintf(out, size, format, args);
}

int c_snprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = c_vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

} // namespace utils

} // namespace ksc
