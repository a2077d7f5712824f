// Shared pieces of the engine tests: an engine core with its log captured, window records
// registered without a GL context, and a script host that records what it is asked to run.
#pragma once

#include "ksl_core3d.h"
#include "ksl_kmod_script.h"
#include "ksl_window3d.h"

#include "base/ksc_thread.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kstest {

// A started engine core, stopped and deleted with the fixture.
class EngineCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_unique<ksl::Core3D>();
        core->start();
    }
    void TearDown() override { core.reset(); }

    // A window record rendered by `thread`, registered with the core; null when the core refuses it
    // (the record is then deleted).
    ksl::Window3D* add_window(const ksc::Thread& thread = ksc::Thread(), void* native = nullptr) {
        ksl::Window3D* window = new ksl::Window3D;
        window->set_native_handles(thread, nullptr, native);
        if (!core->_file_new_window3d(window, true)) {
            delete window;
            return nullptr;
        }
        return window;
    }

    LogCapture log;
    std::unique_ptr<ksl::Core3D> core;
};

// A script host of one language that records the texts it runs instead of running them.
class RecordingHost : public ksl::KmodScript {
public:
    explicit RecordingHost(ksl::SCRIPT_LANGUAGE language) : _language(language) {}

    std::vector<std::string> executed() {
        std::lock_guard<std::mutex> guard(_mutex);
        return _executed;
    }

    int init_libs() override { return 1; }
    ksl::SCRIPT_LANGUAGE get_language() override { return _language; }
    int set_lib_prefix(const char* prefix) override { return prefix ? 1 : 0; }
    int share_scripts_states(bool) override { return 1; }
    int execute_string(const char* text, bool) override {
        std::lock_guard<std::mutex> guard(_mutex);
        _executed.push_back(text);
        return 1;
    }
    int execute_string_v2(void*, const char* text, unsigned, bool lock) override {
        return execute_string(text, lock);
    }
    int execute_script(ksl::Script*, bool) override { return 0; }
    int check_script_validity(const char*, const char*, bool) override { return 0; }
    int compile_script(ksl::Script*, bool) override { return 0; }
    int cleanup_script(ksl::Script* script) override { return script ? 1 : 0; }
    const char* get_error_message() override { return nullptr; }
    void* create_new_script_state() override { return nullptr; }
    int kill_script_state(void*) override { return 0; }
    int python_set_home_dir(const char*) override { return 0; }
    int python_set_path(const char*) override { return 0; }
    void dump_all_funcs(int) override {}
    int call_script_func(void*, const char*, bool) override { return 0; }
    int set_param_1i(const char*, int) override { return 0; }
    int py_init_get_counter() override { return 0; }

private:
    ksl::SCRIPT_LANGUAGE _language;
    std::mutex _mutex;
    std::vector<std::string> _executed;
};

} // namespace kstest
