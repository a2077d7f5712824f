/*
 * Creates, loads, stops and destroys demo objects and closes their windows. A load runs in a fixed
 * order: create and start the object, open the scene or fall back to the error scene, then build
 * the windows. Removal runs the other way: stop the windows, join their render threads, stop the
 * demo, then terminate and delete it. g_run.demo is the current demo, while g_run.demos lists
 * those that were initialized. The reload paths in the settings are updated as scenes are opened,
 * so a later reload knows its source.
 */
#include "kestrun_demo_management.h"

#include "kestrun_demo.h"
#include "kestrun_frame_timer.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"
#include "kestrun_window.h"
#include "kestrun_x11.h"

#include "ksl_app_engine.h"

#include "base/ksc_utils.h"
#include "base/ksc_utils_zip.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace {

using S = KSLAPP_Settings;

void log_equals(int count) {
    // The count must not be negative, as it is cast to an unsigned length.
    g_app->tracef("%s", std::string(static_cast<size_t>(count), '=').c_str());
}

bool is_empty(const char* text) {
    return !text || !*text;
}

std::vector<KSLAPP_Window*>::iterator find_record(KSLAPP_Demo* demo, KSLAPP_Window* window) {
    return std::find(demo->windows.begin(), demo->windows.end(), window);
}

bool has_record(KSLAPP_Demo* demo, KSLAPP_Window* window) {
    return find_record(demo, window) != demo->windows.end();
}

// The render thread of a record is joined only when one was started.
void join_render_thread(KSLAPP_Window* window) {
    if (!window->render_thread_started) return;
    pthread_join(window->render_thread, nullptr);
    // Cleared so that a later stop of the same record does not join the thread again, which
    // pthreads does not allow.
    window->render_thread_started = false;
}

// Creates, starts, loads one scene (the error scene when the load fails) and builds the windows.
template <typename Load> int create_load_and_build(Load load) {
    // The result tells whether windows were built. When the error scene stands in it can still be
    // 1, and g_run.demo_errors is what carries the failure.
    if (!demo_create_and_start()) return 0;
    if (!load()) {
        // The error scene builds fine: the run must still count the demo's failure.
        g_run.demo_errors = true;
        demo_show_error_scene(0, 0, 0, 0, 0);
    }
    return demo_build_windows();
}

} // namespace

KSLAPP_Demo* KSLAPP_Create_Demo() {
    g_app->tracef_debug("%s", "KSLAPP_Create_Demo - START...");
    KSLAPP_Demo* demo = new KSLAPP_Demo;
    if (!demo->initialize()) {
        g_app->tracef_error("%s", "unable to initialize() the demo.");
        // Not in g_run.demos yet, so it is deleted directly; demo_destroy would not find it.
        delete demo;
        return nullptr;
    }
    g_run.demos_lock.acquire();
    g_run.demos.push_back(demo);
    g_run.demos_lock.release();
    g_app->tracef_debug("%s", "KSLAPP_Create_Demo - END OK.");
    return demo;
}

int demo_create_and_start() {
    // Overwrites the current pointer without releasing it, so callers have to remove the earlier
    // demo first, as replace_demo does.
    g_run.demo = KSLAPP_Create_Demo();
    if (!g_run.demo || !g_run.demo->initialize()) {
        g_app->tracef_error("%s", "Unable to initialize the demo.");
        return 0;
    }
    if (!g_run.demo->start()) {
        g_app->tracef_error("%s", "Unable to start the demo.");
        return 0;
    }
    return 1;
}

void reopen_trace_file_for_demo() {
    const S& s = g_settings;
    // The count covers finished loads only, so the log written before the first demo survives.
    if (!s.clear_tracefile_at_demo_loading || s.demo_load_count <= 0) return;
    g_app->close_tracefile();
    g_app->open_tracefile(s.log_path.c_str(), false);
}

int demo_open_xml_file(const char* path) {
    S& s = g_settings;
    if (!g_run.demo) return 0;
    // Cleared before the attempt, so a scene that fails to load leaves no path here.
    s.reload_demo_file.clear();
    if (!g_run.demo->load_xml_scene_file(is_empty(path) ? nullptr : path)) {
        g_app->tracef_error("%s", "Unable to load the XML demo file.");
        return 0;
    }
    if (!is_empty(path)) s.reload_demo_file = path;
    // After a successful load at most one of the two reload paths is set, so the source of a
    // reload is unambiguous.
    s.reload_demo_zip.clear();
    return 1;
}

int demo_open_xml_text(const char* text, unsigned length) {
    // Leaves both reload paths alone: text in memory has no path, and a caller that knows the zip
    // records it afterwards.
    if (!g_run.demo) return 0;
    if (!g_run.demo->load_xml_scene_from_memory(text, length)) {
        g_app->tracef_error("%s", "Unable to load the XML demo from memory.");
        return 0;
    }
    return 1;
}

int demo_open_binary_file(const char* path) {
    S& s = g_settings;
    if (!g_run.demo || is_empty(path)) return 0;
    s.reload_demo_file.clear();
    if (!g_run.demo->import_binary_scene_file(path)) {
        g_app->tracef_error("Unable to import the binary scene file (%s).", path);
        return 0;
    }
    s.reload_demo_file.clear();
    // The binary road uses the other reload field, also for a bare scene file, and leaves
    // reload_demo_file empty.
    s.reload_demo_zip = path;
    return 1;
}

int demo_open_binary_buffer(unsigned char* data, unsigned size) {
    S& s = g_settings;
    if (!g_run.demo || !data || size == 0) return 0;
    s.reload_demo_file.clear();
    if (!g_run.demo->import_binary_scene_buffer(data, size)) {
        g_app->tracef_error("%s", "Unable to import the binary scene buffer.");
        return 0;
    }
    return 1;
}

int demo_show_error_scene(int flag, int major, int minor, int patch, int build) {
    KSLAPP_Demo* demo = g_run.demo;
    return demo && demo->load_error_scene(flag, major, minor, patch, build) ? 1 : 0;
}

int demo_build_windows() {
    return g_run.demo && g_run.demo->build_windows() ? 1 : 0;
}

int demo_load_xml_file(const char* path) {
    // Tried for every path, since it also clears the archive name left by an earlier demo. A 0
    // sends the path on as a plain XML file.
    if (demo_load_zip_file(path)) return 1;
    reopen_trace_file_for_demo();
    log_equals(53);
    if (path) g_app->tracef("DEMO: %s", path);
    if (!demo_create_and_start()) return 0;
    ksl::AppEngine& app = *g_app;
    // A scene that needs a newer player shows the error scene instead.
    const bool too_new =
        !is_empty(path) && app.readXmlSceneVersionRequired(path) == 1 && !app.isRequiredVersionSupported();
    // The required parts are valid only after the read above returned 1. They go to the error
    // scene with flag 1, while an ordinary load failure passes flag 0 and zeros.
    if (too_new)
        demo_show_error_scene(1, app.getRequiredVersionMajor(), app.getRequiredVersionMinor(),
                              app.getRequiredVersionPatch(), app.getRequiredVersionBuild());
    else if (!demo_open_xml_file(path))
        demo_show_error_scene(0, 0, 0, 0, 0);
    const int built = demo_build_windows();
    if (!built) {
        // Without windows the demo is of no use, so it is removed and the current pointer does not
        // stay on it.
        if (g_run.demo) demo_delete(g_run.demo);
        g_run.demo = nullptr;
    }
    return built;
}

int demo_load_zip_file(const char* path) {
    ksl::AppEngine& app = *g_app;
    app.core3d_set_main_scene_zip_filename(nullptr);
    if (is_empty(path) || !app.core3d_is_zip_scene_file(path, "main.xml", true)) return 0;
    unsigned size = 0;
    unsigned char* text = ksc::utils::zip_extract_file(path, "main.xml", &size);
    if (!text || size == 0) {
        ksc::utils::zip_free(text);
        return 0;
    }
    // Registered only after main.xml came out, and before the load that may need the demo's other
    // files.
    app.core3d_set_main_scene_zip_filename(path);
    const int result = demo_load_xml_text(reinterpret_cast<const char*>(text), size);
    ksc::utils::zip_free(text);
    return result;
}

int demo_load_zip_buffer(const unsigned char* data, unsigned size) {
    g_app->core3d_set_main_scene_zip_filename(nullptr);
    if (!data || size == 0) return 0;
    unsigned text_size = 0;
    // The extractor takes a non-const pointer, hence the cast. `size` is the length of the zip,
    // `text_size` that of the scene inside it.
    unsigned char* text = ksc::utils::zip_extract_file_from_memory(const_cast<unsigned char*>(data), size,
                                                                   "main.xml", &text_size);
    if (!text || text_size == 0) {
        ksc::utils::zip_free(text);
        return 0;
    }
    const int result = demo_load_xml_text(reinterpret_cast<const char*>(text), text_size);
    // Freed only after the load has returned, since the scene is read from this block.
    ksc::utils::zip_free(text);
    return result;
}

int demo_load_xml_text(const char* text, unsigned length) {
    reopen_trace_file_for_demo();
    log_equals(73);
    return create_load_and_build([&] { return demo_open_xml_text(text, length); });
}

int demo_load_binary_file(const char* path) {
    reopen_trace_file_for_demo();
    log_equals(73);
    if (path) {
        g_app->tracef("DEMO: %s", path);
        log_equals(73);
    }
    return create_load_and_build([&] { return demo_open_binary_file(path); });
}

int demo_load_binary_buffer(unsigned char* data, unsigned size) {
    reopen_trace_file_for_demo();
    return create_load_and_build([&] { return demo_open_binary_buffer(data, size); });
}

int demo_start_with_error_scene() {
    // A load step that reports failure at once takes the error road on purpose, so this run also
    // counts as one with demo errors.
    return create_load_and_build([] { return 0; });
}

int demo_stop_window_thread(KSLAPP_Demo* demo, KSLAPP_Window* window) {
    if (!demo || !window) return 0;
    // Set before the membership test, so even a record this demo does not list is told to stop,
    // although the result is then 0.
    window->stop = true;
    if (!has_record(demo, window)) return 0;
    window->stop = true;
    // A record that never had a render thread has nothing to wait for.
    if (!window->render_thread_started) return 1;
    // Waits in steps of 20 ms until the thread reports the end of its rendering; the join then
    // collects it.
    while (!window->render_end)
        ksc::utils::thread_sleep(20);
    join_render_thread(window);
    return 1;
}

int demo_remove_window(KSLAPP_Demo* demo, KSLAPP_Window* window) {
    if (!demo || !window) return 0;
    auto it = find_record(demo, window);
    if (it == demo->windows.end()) return 0;
    // Taken off the list before it is freed, so the list never holds a dead record. Its render
    // thread must have ended already, as nothing is joined here.
    demo->windows.erase(it);
    free_window_record(window);
    return 1;
}

int demo_stop(KSLAPP_Demo* demo) {
    if (!demo) return 0;
    // All windows are told to stop before the first join, so their threads wind down side by side
    // instead of one after another.
    demo->request_stop_all_windows();
    for (auto it = demo->windows.rbegin(); it != demo->windows.rend(); ++it) {
        // The main loop's windows have no thread to join.
        if (!(*it)->render_thread_started) continue;
        join_render_thread(*it);
        g_app->tracef_debug("demo_stop - window %s - render thread joined.", (*it)->get_name());
    }
    // Comes after the joins, when no render thread of this demo can still be drawing.
    demo->stop();
    return 1;
}

int demo_delete(KSLAPP_Demo* demo) {
    if (!demo) return 0;
    // Done while the object still exists, because the timer call is given the demo.
    disarm_frame_timer(demo);
    if (demo_stop(demo) != 1) return 0;
    return demo_destroy(demo);
}

int demo_destroy(KSLAPP_Demo* demo) {
    if (!demo) return 0;
    g_run.demos_lock.acquire();
    auto it = std::find(g_run.demos.begin(), g_run.demos.end(), demo);
    // Only a listed demo is touched. A pointer that was destroyed before is merely compared, not
    // followed, and gives 0.
    const bool found = it != g_run.demos.end();
    if (found) {
        demo->terminate();
        delete demo;
        // Deleting and erasing happen under one hold of the lock, so another holder never meets a
        // deleted demo in the list.
        g_run.demos.erase(it);
    }
    g_run.demos_lock.release();
    if (found && g_run.demo == demo) g_run.demo = nullptr;
    return found ? 1 : 0;
}

void demo_terminate_and_delete() {
    if (g_run.demo) demo_delete(g_run.demo);
    g_run.demo = nullptr;
}

int destroy_all_demos() {
    // Does not go through demo_destroy, whose erase would invalidate this loop; the list is
    // emptied in one step afterwards.
    for (KSLAPP_Demo* demo : g_run.demos) {
        demo->terminate();
        delete demo;
    }
    g_run.demos_lock.acquire();
    g_run.demos.clear();
    g_run.demos_lock.release();
    g_run.demo = nullptr;
    return 1;
}

KSLAPP_Window* find_window_by_xwindow(unsigned long x_window) {
    KSLAPP_Demo* demo = g_run.demo;
    // Only the current demo is searched, so a window of another listed demo gives null.
    if (!demo) return nullptr;
    for (KSLAPP_Window* w : demo->windows)
        if (w->x_window == x_window) return w;
    return nullptr;
}

int close_window_by_xwindow(unsigned long x_window) {
    KSLAPP_Window* w = find_window_by_xwindow(x_window);
    if (!w) return 0;
    // Sets stop and, for a window with its own thread, returns after the join. The main-thread
    // case below relies on stop being set already.
    demo_stop_window_thread(g_run.demo, w);
    // A window of the main loop ends its rendering here, on the thread that holds its context.
    if (w->main_thread && w->render_ready) RenderThread(w);
    // Frees the record, so `w` must not be used from here on.
    demo_remove_window(g_run.demo, w);
    // The last window closing ends the run.
    if (g_run.demo && g_run.demo->windows.empty()) request_quit(nullptr);
    return 1;
}
