#include "api/common/ksl_api_user_library.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_utils.h"

#include "base/ksc_utils_file.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ksl::api {

namespace {

std::atomic<bool> g_user_libraries_allowed{true};

// The canonical path of the library. An absolute name, where one is allowed, stands as it is; any
// other name must not leave the demo directory ("..", links included): a relative name is read
// inside it, an absolute one must lead into it. Empty without an engine core, when the file does not
// exist or when it lies outside.
std::string resolve_library_path(const char* name, bool absolute_allowed) {
    namespace fs = std::filesystem;
    CoreServices* engine = core();
    if (!engine) return std::string();
    std::error_code ec;
    const bool absolute = fs::path(name).is_absolute();
    if (absolute_allowed && absolute) {
        fs::path canonical = fs::canonical(fs::path(name), ec);
        return ec ? std::string() : canonical.string();
    }
    const char* dir = engine->get_scenegraph_directory();
    fs::path base = dir && *dir ? fs::path(dir) : fs::current_path(ec);
    if (ec) return std::string();
    base = fs::canonical(base, ec);
    if (ec) return std::string();
    fs::path canonical = fs::canonical(absolute ? fs::path(name) : fs::path(base.string() + "/" + name), ec);
    if (ec) return std::string();
    // Inside when the base is a prefix of the result, component by component.
    auto c = canonical.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++c)
        if (c == canonical.end() || *b != *c) return std::string();
    return canonical.string();
}

} // namespace

bool user_libraries_allowed() {
    return g_user_libraries_allowed.load();
}

void set_user_libraries_allowed(bool allowed) {
    g_user_libraries_allowed.store(allowed);
}

UserLibrary::~UserLibrary() {
    if (_handle) dlclose(_handle);
}

bool UserLibrary::open(const char* who, const char* name, bool absolute_allowed) {
    if (_handle || !name) return false;
    if (!user_libraries_allowed()) {
        Utils::tracef_error("*** %s: user libraries are disabled - %s not loaded", who, name);
        return false;
    }
    const std::string path = resolve_library_path(name, absolute_allowed);
    if (path.empty()) {
        Utils::tracef_error("*** %s: user library %s not found in the demo directory", who, name);
        return false;
    }
    // The loader would wait on a FIFO for ever: only a regular file is handed to it (the opener logs
    // the refusal of anything else; a file it cannot open is told here).
    char why[ksc::utils::WHY_SIZE] = {};
    const int fd = ksc::utils::file_open_regular(path.c_str(), ~0ull, nullptr, why, sizeof(why));
    if (fd < 0) {
        if (strncmp(why, "unable", 6) == 0) Utils::tracef_error("*** %s: %s", who, why);
        return false;
    }
    close(fd);
    _handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!_handle) {
        const char* error = dlerror();
        Utils::tracef_error("Unable to load %s - Error: %s", path.c_str(), error ? error : "");
        return false;
    }
    _path = path;
    Utils::tracef("%s: user library opened: %s", who, path.c_str());
    return true;
}

void* UserLibrary::symbol(const char* entry) const {
    return _handle && entry ? dlsym(_handle, entry) : nullptr;
}

} // namespace ksl::api
