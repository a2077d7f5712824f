#include "kestrun_demo_hooks.h"

#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include <sys/stat.h>

KSLAPP_DEMO_FILE_KIND demo_file_kind(ksl::AppEngine& app, const char* path) {
    struct stat info {};
    if (!path || !*path || stat(path, &info) != 0) return KSLAPP_DEMO_FILE_MISSING;
    if (!S_ISREG(info.st_mode)) return KSLAPP_DEMO_FILE_UNKNOWN;
    if (app.core3d_is_ciphered_scene_file(path)) return KSLAPP_DEMO_FILE_SCRAMBLED_ARCHIVE;
    if (app.core3d_is_zip_scene_file(path, "main.bin", false)) return KSLAPP_DEMO_FILE_ZIP_BINARY_SCENE;
    if (app.core3d_is_binary_scene_file(path)) return KSLAPP_DEMO_FILE_BINARY_SCENE;
    return KSLAPP_DEMO_FILE_UNKNOWN;
}

int load_demo_file(KSLAPP_Settings&, ksl::AppEngine& app, const char* path) {
    const KSLAPP_DEMO_FILE_KIND kind = demo_file_kind(app, path);
    return kind != KSLAPP_DEMO_FILE_MISSING && kind != KSLAPP_DEMO_FILE_UNKNOWN ? 1 : 0;
}

void run_main_loop(KSLAPP_Settings&, ksl::AppEngine&) {}

void demo_terminate_and_delete(KSLAPP_Settings& settings) { settings.demo = nullptr; }

void message_box_show(const char*) {}

void benchmark_report_result(KSLAPP_Settings&, ksl::AppEngine&) {}
