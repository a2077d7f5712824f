// What the start-up and shutdown road needs of the demo player proper (demo object, demo-file
// loaders, main loop, message box, benchmark result). Until those arrive these do only what the
// road needs now: a demo file is checked for existence and kind, and nothing plays.
#pragma once

class KSLAPP_Settings;

namespace ksl {
class AppEngine;
}

// The kinds of demo file the player loads, or why a path is none of them.
enum KSLAPP_DEMO_FILE_KIND {
    KSLAPP_DEMO_FILE_MISSING = 0,
    KSLAPP_DEMO_FILE_UNKNOWN,
    KSLAPP_DEMO_FILE_SCRAMBLED_ARCHIVE, // "KSLZ", an enciphered zip holding main.xml or main.bin
    KSLAPP_DEMO_FILE_ZIP_BINARY_SCENE,  // a zip holding main.bin
    KSLAPP_DEMO_FILE_BINARY_SCENE,      // "K35T"
};

// What the player loads, for messages that must tell the user.
constexpr const char* KSLAPP_DEMO_FILE_KINDS_TEXT =
    "a scrambled archive (KSLZ), a zip file holding main.bin, or a binary scene file (K35T)";

// The kind of the file at `path`, asked of the engine's probes.
KSLAPP_DEMO_FILE_KIND demo_file_kind(ksl::AppEngine& app, const char* path);

// 1 when a demo was made from the file, else 0. For now: a binary scene is loaded and played; other
// kinds the player loads answer 1 without a demo.
int load_demo_file(KSLAPP_Settings& settings, ksl::AppEngine& app, const char* path);
// Runs the demo until it ends.
void run_main_loop(KSLAPP_Settings& settings, ksl::AppEngine& app);
// Terminates and deletes the demo object in settings.demo, and clears it.
void demo_terminate_and_delete(KSLAPP_Settings& settings);
// Shows a text in the player's message box and waits until it is closed.
void message_box_show(const char* text);
// The finished benchmark's score box and score file line.
void benchmark_report_result(KSLAPP_Settings& settings, ksl::AppEngine& app);
