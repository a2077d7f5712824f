// A shared object that a script names (texture and mesh data libraries, the demo's own native code):
// opened only while user libraries are allowed and only from inside the demo directory.
#pragma once

#include <string>

namespace ksl::api {

// Whether user libraries may be opened at all (on by default): kz_mesh's setting, which covers them all.
bool user_libraries_allowed();
void set_user_libraries_allowed(bool allowed);

class UserLibrary {
public:
    UserLibrary() = default;
    ~UserLibrary();
    UserLibrary(const UserLibrary&) = delete;
    UserLibrary& operator=(const UserLibrary&) = delete;

    // Opens the library at `name`'s canonical path (lazy binding, symbols kept local) and logs that
    // path. False, with a line prefixed by `who`, while user libraries are off (the mesh module's
    // setting covers them all), when the name leads out of the demo directory or to no file (a bare
    // name is read in the demo directory, never on the loader's search path), or when the loader
    // refuses the file. With `absolute_allowed` an absolute name stands wherever it leads.
    bool open(const char* who, const char* name, bool absolute_allowed = false);
    // The entry's address, or null (also when nothing is open).
    void* symbol(const char* entry) const;
    bool is_open() const { return _handle != nullptr; }
    const std::string& path() const { return _path; }

private:
    void* _handle = nullptr;
    std::string _path;
};

} // namespace ksl::api
