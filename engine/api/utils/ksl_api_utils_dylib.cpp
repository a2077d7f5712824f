/*
 * Loads native libraries for scripts, keeps each under an id in one process-wide list, and passes
 * script calls on to the entries they export. Loading opens the library, resolves its entries and
 * only then puts the record on the list; later calls find the record by id and go through a stored
 * pointer. The list's lock covers the search and the change of the list but not a running entry.
 * Unloading just takes the record off the list, so a script that wants the stop entry run calls it
 * first.
 */
#include "api/utils/ksl_api_utils_dylib.h"

#include "api/common/ksl_api_user_library.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_utils.h"
#include "gpu/ksc_renderer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using StartFn = int (*)(const KSL_DyLibStartData*, int, int, const char*, void*);
using StopFn = int (*)(const char*, void*);
using FrameFn = int (*)(float, const char*, void*);
using ResizeFn = int (*)(int, int, const char*, void*);
using SetMessageFn = int (*)(const char*);
using GetMessageFn = const char* (*)();

// The pointers lead into code that `library` keeps loaded, so they must not be used once the
// record is gone. A null pointer marks an entry the library does not export.
struct DyLib {
    int id = 0;
    ksl::api::UserLibrary library;
    StartFn start = nullptr;
    StopFn stop = nullptr;
    FrameFn frame = nullptr;
    ResizeFn resize = nullptr;
    SetMessageFn set_message = nullptr;
    GetMessageFn get_message = nullptr;
};

// Script threads load, call and unload at once: the list has a lock, and a caller holds its record
// while an entry runs, so an unload from another thread closes the library only after the call.
std::mutex g_dylibs_lock;
std::vector<std::shared_ptr<DyLib>> g_dylibs;

// The shared pointer is copied while the lock is held, so the record stays alive after the lock is
// released even if it leaves the list.
std::shared_ptr<DyLib> find(int id) {
    std::lock_guard<std::mutex> lock(g_dylibs_lock);
    for (const std::shared_ptr<DyLib>& lib : g_dylibs)
        if (lib->id == id) return lib;
    return nullptr;
}

// A missing symbol is logged and gives null, which is no failure. `Fn` must match the exported
// signature exactly, since the cast checks nothing.
template <typename Fn> Fn entry(const ksl::api::UserLibrary& library, const char* name) {
    Fn fn = reinterpret_cast<Fn>(library.symbol(name));
    ksl::Utils::tracef("%s() function pointer %s", name, fn ? "found" : "NOT found");
    return fn;
}

// Runs `call` on the record when it exists and writes what it gave; 0 when the id names nothing.
template <typename Call> int with_record(int id, int* ret, Call&& call) {
    // The lock is free again once find returns, so the entry may itself load or unload libraries
    // without a deadlock.
    const std::shared_ptr<DyLib> lib = find(id);
    if (!lib) return 0;
    const int result = call(*lib);
    if (ret) *ret = result;
    return 1;
}

} // namespace

int ksl_utils_dylib_load(int window_id, const char* path, int* id) {
    // The window only has to exist: the record does not remember it, so a library may later be
    // started with another window.
    if (!path || !ksl::api::core() || !ksl::api::window(window_id)) return 0;
    ksl::Utils::tracef("Loading %s...", path);
    // Once the ids are spent nothing is loaded (the id source says so).
    const int lib_id = ksc::utils::gen_id();
    if (lib_id <= 0) return 0;
    auto lib = std::make_shared<DyLib>();
    // A refused file has already used up its id; the half-made record goes away on return.
    if (!lib->library.open("dylib", path)) return 0;
    lib->id = lib_id;
    // The entries are resolved before the record joins the list, so other threads never see it
    // half filled.
    lib->start = entry<StartFn>(lib->library, "ksl_dylib_start");
    lib->stop = entry<StopFn>(lib->library, "ksl_dylib_stop");
    lib->frame = entry<FrameFn>(lib->library, "ksl_dylib_frame");
    lib->resize = entry<ResizeFn>(lib->library, "ksl_dylib_resize");
    lib->set_message = entry<SetMessageFn>(lib->library, "ksl_dylib_set_message");
    lib->get_message = entry<GetMessageFn>(lib->library, "ksl_dylib_get_message");
    // Copied here because the move below leaves `lib` null.
    const int new_id = lib->id;
    {
        std::lock_guard<std::mutex> lock(g_dylibs_lock);
        g_dylibs.push_back(std::move(lib));
    }
    if (id) *id = new_id;
    return 1;
}

int ksl_utils_dylib_unload(int window_id, int id) {
    if (!ksl::api::core() || !ksl::api::window(window_id)) return 0;
    // Declared outside the locked block so that a last reference is dropped after the lock is
    // released. Closing a library can run its own clean-up code, which would otherwise run with
    // the list locked.
    std::shared_ptr<DyLib> released;
    {
        std::lock_guard<std::mutex> lock(g_dylibs_lock);
        auto it = std::find_if(g_dylibs.begin(), g_dylibs.end(),
                               [id](const std::shared_ptr<DyLib>& lib) { return lib->id == id; });
        if (it == g_dylibs.end()) return 0;
        released = std::move(*it);
        g_dylibs.erase(it);
    }
    return 1; // the library closes with the last holder of its record
}

// Unlike the calls below, this one needs the core and the window, because the start data is taken
// from the window.
int ksl_utils_dylib_start(int window_id, int id, int a, int b, const char* message, int* ret) {
    if (!ksl::api::core()) return 0;
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!window) return 0;
    return with_record(id, ret, [&](const DyLib& lib) {
        // This 0 is the entry's result, not the call's: without a start entry the call returns 1
        // and `ret` receives 0.
        if (!lib.start) return 0;
        // The braces zero the fields, so they stay null or 0 without a render window, and the
        // context stays null without a renderer.
        KSL_DyLibStartData data{};
        ksc::RenderWindow* render_window = window->get_render_window();
        ksc::Renderer* renderer = window->get_renderer();
        if (render_window) {
            data.display = render_window->get_native_display();
            data.window = render_window->get_native_window();
            if (renderer) data.context = renderer->render_window_opengl_get_ctx(render_window);
        }
        return lib.start(&data, a, b, message, nullptr);
    });
}

// The window id is ignored here and in the calls below, so a library can still be driven or
// stopped after its window is gone.
int ksl_utils_dylib_stop(int, int id, const char* message, int* ret) {
    return with_record(id, ret, [&](const DyLib& lib) { return lib.stop ? lib.stop(message, nullptr) : 0; });
}

int ksl_utils_dylib_frame(int, int id, float value, const char* message, int* ret) {
    return with_record(id, ret,
                       [&](const DyLib& lib) { return lib.frame ? lib.frame(value, message, nullptr) : 0; });
}

int ksl_utils_dylib_resize(int, int id, int a, int b, const char* message, int* ret) {
    return with_record(id, ret,
                       [&](const DyLib& lib) { return lib.resize ? lib.resize(a, b, message, nullptr) : 0; });
}

int ksl_utils_dylib_set_message(int, int id, const char* message, int* ret) {
    return with_record(id, ret,
                       [&](const DyLib& lib) { return lib.set_message ? lib.set_message(message) : 0; });
}

// with_record carries only int results, so this call does its own lookup.
const char* ksl_utils_dylib_get_message(int, int id) {
    const std::shared_ptr<DyLib> lib = find(id);
    return lib && lib->get_message ? lib->get_message() : nullptr;
}
