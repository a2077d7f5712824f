#include "kstest.h"

// gtest first: Xlib defines Bool as a macro.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <ftw.h>
#include <dlfcn.h>
#include <glob.h>

// Sanitizer defaults for every test process, so plain `ctest` runs behave like the test command.
extern "C" {
const char* __lsan_default_options() {
    return "suppressions=" KSTEST_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}

namespace kstest {

namespace {

// Mesa's software driver leaks a little in every process that draws, and it (like the GLX vendor
// library) can be unloaded before the process ends: LeakSanitizer then cannot name the module and the
// suppressions miss. Pinning the driver before GLX loads it keeps it mapped (and nameable) until the process
// ends.
void prepare_gl() {
    static bool done = false;
    if (done) return;
    done = true;
    // A shader-cache hit skips the compiler and leaves no info log: tests read compile logs.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    std::string pattern = "/usr/lib/*/dri/swrast_dri.so";
    if (const char* dir = std::getenv("LIBGL_DRIVERS_PATH"); dir && *dir)
        pattern = std::string(dir) + "/swrast_dri.so";
    // The vendor library that GLX dispatches to is loaded and unloaded the same way.
    for (const std::string& library : {pattern, std::string("/usr/lib/*/libGLX_mesa.so.0")}) {
        glob_t found{};
        if (glob(library.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0)
            dlopen(found.gl_pathv[0], RTLD_LAZY | RTLD_NODELETE); // never closed on purpose
        globfree(&found);
    }
}

} // namespace

Display* open_display() {
    prepare_gl();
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
    // No hyphen before the random part: the player takes "-h" anywhere in its command line, a path
    // included, as a request for its usage text, and a directory "kestrun-test-h..." would end its runs.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kestrun_test_XXXXXX";
    if (mkdtemp(tmpl.data())) {
        path_ = tmpl;
    } else {
        ADD_FAILURE() << "cannot create a temporary directory";
    }
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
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

DisplayTurn::DisplayTurn(const std::string& name) {
    // Every process on the display names the same file: the system's temporary directory, not the
    // TMPDIR a test may set for itself.
    const char* display = std::getenv("DISPLAY");
    std::string key = display ? display : "";
    for (char& c : key)
        if (c == '/' || c == ':') c = '_';
    const std::string path = "/tmp/kestrun-test-display" + key + "-" + name + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        ADD_FAILURE() << "cannot open the lock file " << path;
        return;
    }
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

DisplayTurn::~DisplayTurn() {
    if (fd_ >= 0) close(fd_);
}

} // namespace kstest
