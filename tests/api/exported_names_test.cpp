// The engine library's exported C calls under their plain names: a host that links the library or
// looks a call up with dlsym finds every call of the scripting API's C tables by the name it is
// documented under, and no ksl_* or KSL_C_* call is exported only in its C++ mangled form.
#include <gtest/gtest.h>

#include "kstest_command.h"

#include <dlfcn.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kCalls[] = {
#include "exported_c_calls.inc"
};

// The dynamic symbols the library defines, as nm lists them.
std::vector<std::string> defined_dynamic_symbols(const std::string& library) {
    std::vector<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::string listing;
    const int status = kstest::command_output(command, &listing);
    EXPECT_EQ(0, status) << command;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        const size_t space = text.rfind(' ');
        if (space != std::string::npos) names.push_back(text.substr(space + 1));
    }
    return names;
}

TEST(ExportedNames, EveryCallOfTheCTablesHasItsPlainName) {
    void* library = dlopen(KSTEST_ENGINE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library) << dlerror();
    std::vector<std::string> missing;
    for (const char* name : kCalls)
        if (!dlsym(library, name)) missing.push_back(name);
    dlclose(library);
    std::string list;
    for (const std::string& name : missing)
        list += name + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " calls without their plain name:\n" << list;
}

TEST(ExportedNames, NoCallIsExportedOnlyMangled) {
    const std::vector<std::string> symbols = defined_dynamic_symbols(KSTEST_ENGINE_LIBRARY);
    ASSERT_GT(symbols.size(), 1000u);
    const std::regex mangled_call("^_Z[0-9]+(ksl_|KSL_C_)[A-Za-z0-9_]*");
    std::string list;
    for (const std::string& symbol : symbols)
        if (std::regex_search(symbol, mangled_call)) list += symbol + "\n";
    EXPECT_TRUE(list.empty()) << "mangled calls:\n" << list;
}

} // namespace
