// The names a registered Lua module lists (format 0: "kz_<module>.<name>"), as the host's listing
// writes them to the log. Include api_harness.h first.
#pragma once

#include "ksl_lua_modules.h"

#include "kstest_log.h"

#include <string>
#include <vector>

namespace kstest {

inline std::vector<std::string> module_listing(LogCapture& log, const char* module) {
    log.clear();
    const ksl::LuaModule* found = ksl::lua_module_find(module);
    if (found) found->dump_functions("kz_", module, 0);
    std::vector<std::string> names = log.lines();
    for (std::string& name : names)
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
    return names;
}

} // namespace kstest
