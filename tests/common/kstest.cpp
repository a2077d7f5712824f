#include "kstest.h"

// gtest first: Xlib defines Bool as a macro.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <ftw.h>

// Sanitizer defaults for every test process, so plain `ctest` runs behave like the test command.
extern "C" {
const char* __lsan_default_options() { return "suppressions=" KSTEST_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}

namespace kstest {

Display* open_display() {
    const char* name = std::getenv("DISPLAY");
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        ADD_FAILURE() << "no X display (DISPLAY=" << (name ? name : "<unset>")
                      << "): run the tests through tools/test, which starts a private Xvfb";
    }
    return display;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrun-test-XXXXXX";
    if (mkdtemp(tmpl.data())) {
        path_ = tmpl;
    } else {
        ADD_FAILURE() << "cannot create a temporary directory";
    }
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
        16, FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace kstest
