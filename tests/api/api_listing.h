// The lines a module's name listing writes, read through a log capture.
#pragma once

#include "ksl_lua_modules.h"

#include "kstest_log.h"

#include <string>
#include <vector>

namespace kstest {

// The listing of module `short_name` under prefix "kz_" in `format`, one name line each, without
// line ends. `log` is cleared first.
inline std::vector<std::string> module_listing(LogCapture& log, const char* short_name, int format = 0) {
    log.clear();
    ksl::lua_module_find(short_name)->dump_functions("kz_", short_name, format);
    std::vector<std::string> lines = log.lines();
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\n') line.pop_back();
    return lines;
}

} // namespace kstest
