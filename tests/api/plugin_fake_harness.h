// The bench of the optional plug-in families: the scripting API's bench plus the registration of a
// recording fake (tests/fixtures) under its engine name, so that the family's first acquiring call
// loads it from the test's own directory. Include gtest first.
#pragma once

#include "api_harness.h"
#include "fake_plugin.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kstest {

struct ScriptCase;

class PluginFakeTest : public ApiTest {
protected:
    void register_fake(const char* engine_name, const char* fixture) {
        ksc::Kernel::get()->plugin_search_path_clear();
        ASSERT_EQ(1, kernel->add_dir_to_plugin_search_path(ksc::utils::get_app_directory()));
        ASSERT_EQ(1, core->register_plugin_filename(engine_name, fixture));
    }
    void TearDown() override {
        ApiTest::TearDown();
        ksc::Kernel::get()->plugin_search_path_clear();
    }

    // The values a snippet returned as texts: integers as such, other numbers as %g makes them with an
    // "f" after, strings quoted.
    std::vector<std::string> returned(const std::string& snippet) {
        std::vector<std::string> out;
        if (!run(snippet)) {
            out.push_back("error: " + error);
            return out;
        }
        for (const LuaValue& v : results) {
            if (v.type == LUA_TSTRING)
                out.push_back("\"" + v.text + "\"");
            else if (v.type == LUA_TNUMBER && v.is_integer)
                out.push_back(std::to_string(v.integer));
            else if (v.type == LUA_TNUMBER) {
                char text[64];
                std::snprintf(text, sizeof text, "%g", v.number);
                out.push_back(std::string(text) + "f");
            } else
                out.push_back(v.is_nil() ? "nil" : "?");
        }
        return out;
    }

    // Node ids are handed out in order: how far the id of a new marker node is from the last one's
    // tells whether anything else took an id in between.
    long long marker() { return integer_of("return kz_camera.create_persp(60, 1, 0.1, 10)"); }
    long long marker_step() {
        const long long first = marker();
        return marker() - first;
    }

    // Runs each case's snippet and checks what it returned and the call the fake recorded last.
    void expect_cases(FakeRecorder& fake, const std::vector<ScriptCase>& cases);
};

// One row of a table of script calls: the snippet, the values it returns, and the call the fake
// recorded last ("" when it must record nothing).
struct ScriptCase {
    std::string snippet;
    std::vector<std::string> results;
    std::string recorded;
};

inline void PluginFakeTest::expect_cases(FakeRecorder& fake, const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        fake.calls.clear();
        EXPECT_EQ(c.results, returned(c.snippet)) << c.snippet;
        EXPECT_EQ(c.recorded, fake.last()) << c.snippet;
    }
}

} // namespace kstest
