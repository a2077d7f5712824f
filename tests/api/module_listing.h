// The names a registered Lua module lists under prefix "kz_" (format 0: "kz_<module>.<name>"), as
// the host's listing writes them to the log, without line ends. Include api_harness.h first.
#pragma once

#include "ksl_lua_modules.h"

#include "kstest_log.h"

#include <string>
#include <vector>

namespace kstest {

// The listing of module `module` in `format`, one line each; `log` is cleared first. Empty when
// no module has that name.
inline std::vector<std::string> module_listing(LogCapture& log, const char* module, int format = 0) {
    log.clear();
    const ksl::LuaModule* found = ksl::lua_module_find(module);
    if (found) found->dump_functions("kz_", module, format);
    std::vector<std::string> names = log.lines();
    for (std::string& name : names)
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
    return names;
}

} // namespace kstest
