#include "api/common/ksl_api_user_library.h"

#include "api/scene/ksl_api_mesh.h"
#include "ksl_utils.h"

#include "base/ksc_utils_file.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace ksl::api {

UserLibrary::~UserLibrary() {
    if (_handle) dlclose(_handle);
}

bool UserLibrary::open(const char* who, const char* name, bool absolute_allowed) {
    if (_handle || !name) return false;
    if (!ksl_mesh_get_user_libraries_state()) {
        Utils::tracef_error("*** %s: user libraries are disabled - %s not loaded", who, name);
        return false;
    }
    const std::string path = resolve_user_library_path(name, absolute_allowed);
    if (path.empty()) {
        Utils::tracef_error("*** %s: user library %s not found in the demo directory", who, name);
        return false;
    }
    // The loader would wait on a FIFO for ever: only a regular file is handed to it (the opener logs
    // the refusal of anything else; a file it cannot open is told here).
    char why[1200] = {};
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
