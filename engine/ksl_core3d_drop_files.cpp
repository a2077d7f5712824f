// Dropped file names and shared script variables: small shared data of the engine core that the
// event thread, the rendering threads and script threads all reach.
#include "ksl_core3d_data.h"

#include "ksl_core3d_script_shared_variable.h"

#include <cstring>
#include <cwchar>

namespace ksl {

namespace {

// Keeps dropped file names and the script variables shared between scripts, both held in the
// core's data. Names arrive as narrow or wide text in two separate lists; notify_drop_files then
// raises a flag, a reader copies names out by index, and drop_files_cleanup empties both lists and
// lowers the flag. Access to those lists is locked inside the methods. Shared variables work
// otherwise: adding, finding and killing one by name leave the locking to the caller.
const size_t kWideNameChars = 1023;

// Copies at most length - 1 characters and always ends the copy inside the buffer; the rest of
// the buffer is zero-filled.
template <typename Char> void copy_terminated(Char* out, unsigned length, const Char* name, size_t n) {
    // Tested before length - 1 is computed: an unsigned zero would wrap to the largest value, and
    // there is no room for a terminator.
    if (length == 0) return;
    // With length 8, a name of 12 characters keeps 7 and out[7] is zero; a name of 3 leaves out[3]
    // to out[7] zero.
    const size_t kept = n < length - 1 ? n : length - 1;
    for (size_t i = 0; i < kept; ++i)
        out[i] = name[i];
    for (size_t i = kept; i < length; ++i)
        out[i] = 0;
}

} // namespace

int Core3D::drop_files_add(const char* name) {
    if (!name) return 0;
    _data->drop_files_lock.acquire();
    _data->drop_files.emplace_back(name);
    _data->drop_files_lock.release();
    return 1;
}

int Core3D::drop_files_add_w(const wchar_t* name) {
    if (!name) return 0;
    // The scan stops at kWideNameChars, so a name of 1500 characters is stored as its first 1023.
    // Copying before the lock is taken keeps the lock short.
    std::wstring kept(name, wcsnlen(name, kWideNameChars));
    _data->drop_files_lock.acquire();
    _data->drop_files_w.push_back(std::move(kept));
    _data->drop_files_lock.release();
    return 1;
}

unsigned Core3D::drop_files_get_num_files() {
    _data->drop_files_lock.acquire();
    unsigned n = static_cast<unsigned>(_data->drop_files.size());
    _data->drop_files_lock.release();
    return n;
}

unsigned Core3D::drop_files_get_num_files_w() {
    _data->drop_files_lock.acquire();
    unsigned n = static_cast<unsigned>(_data->drop_files_w.size());
    _data->drop_files_lock.release();
    return n;
}

int Core3D::drop_files_get_file_by_index(unsigned index, char* buffer, unsigned length) {
    if (!buffer) return 0;
    _data->drop_files_lock.acquire();
    const bool found = index < _data->drop_files.size();
    if (found) {
        const std::string& name = _data->drop_files[index];
        // Copied with the lock held, since a cleanup on another thread would free the string. A
        // name cut to fit still counts as found.
        copy_terminated(buffer, length, name.c_str(), name.size());
    }
    _data->drop_files_lock.release();
    return found ? 1 : 0;
}

int Core3D::drop_files_get_file_by_index_w(unsigned index, wchar_t* buffer, unsigned length) {
    if (!buffer) return 0;
    _data->drop_files_lock.acquire();
    const bool found = index < _data->drop_files_w.size();
    if (found) {
        const std::wstring& name = _data->drop_files_w[index];
        copy_terminated(buffer, length, name.c_str(), name.size());
    }
    _data->drop_files_lock.release();
    return found ? 1 : 0;
}

Core3D* Core3D::notify_drop_files() {
    _data->drop_pending = true;
    return this;
}

int Core3D::drop_files_cleanup() {
    _data->drop_files_lock.acquire();
    _data->drop_files.clear();
    _data->drop_files_w.clear();
    _data->drop_files_lock.release();
    _data->drop_pending = false;
    return 1;
}

// ---- Shared script variables ----

void Core3D::shared_variable_lock() {
    // Hold this around a lookup and for as long as the returned pointer is used:
    // shared_variable_kill deletes the object itself.
    _data->shared_variables_lock.acquire();
}
void Core3D::shared_variable_unlock() {
    _data->shared_variables_lock.release();
}

Core3D_ScriptSharedVariable* Core3D::shared_variable_add(const char* name) {
    if (!name) return nullptr;
    Core3D_ScriptSharedVariable* variable = new Core3D_ScriptSharedVariable;
    // Once the ids are spent the variable is not kept (the id source says so).
    if (variable->getid() <= 0) {
        delete variable;
        return nullptr;
    }
    _data->shared_variables.push_back(variable);
    return variable;
}

Core3D_ScriptSharedVariable* Core3D::shared_variable_get(const char* name) {
    if (!name) return nullptr;
    for (Core3D_ScriptSharedVariable* v : _data->shared_variables)
        if (strcmp(v->get_name(), name) == 0) return v;
    return nullptr;
}

Core3D_ScriptSharedVariable* Core3D::shared_variable_get_by_id(int id) {
    for (Core3D_ScriptSharedVariable* v : _data->shared_variables)
        if (v->getid() == id) return v;
    return nullptr;
}

int Core3D::shared_variable_kill(const char* name) {
    if (!name) return 0;
    auto& list = _data->shared_variables;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (strcmp((*it)->get_name(), name) != 0) continue;
        // The loop must end here because erase invalidates the iterator, so one call removes one
        // match at most.
        delete *it;
        list.erase(it);
        return 1;
    }
    return 0;
}

int Core3D::shared_variable_killall() {
    // Takes the lock itself, unlike shared_variable_kill.
    _data->shared_variables_lock.acquire();
    for (Core3D_ScriptSharedVariable* v : _data->shared_variables)
        delete v;
    _data->shared_variables.clear();
    _data->shared_variables_lock.release();
    return 1;
}

} // namespace ksl
