// Numbers in the C form (a point before the fraction, no grouping) whatever locale a script sets.
// A script may call os.setlocale, which changes the process's C locale: everything the system writes
// to or reads from a file or a peer formats and reads its numbers through here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <locale.h>

namespace ksc {

namespace utils {

// The calling thread formats and reads numbers in the C form while the scope lives (for libraries
// that format with the C library themselves); other threads and the process locale are untouched.
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t _previous;
};

// snprintf and vsnprintf in the C form.
__attribute__((format(printf, 3, 4))) int c_snprintf(char* out, size_t size, const char* format, ...);
__attribute__((format(printf, 3, 0))) int c_vsnprintf(char* out, size_t size, const char* format,
                                                      va_list args);

} // namespace utils

} // namespace ksc
