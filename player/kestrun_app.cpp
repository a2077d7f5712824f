#include "kestrun_app.h"

#include "kestrun_archive.h"
#include "kestrun_benchmark.h"
#include "kestrun_command_line.h"
#include "kestrun_demo_file.h"
#include "kestrun_demo_management.h"
#include "kestrun_desktop_tools.h"
#include "kestrun_main_loop.h"
#include "kestrun_messages.h"
#include "kestrun_plugins.h"
#include "kestrun_run_state.h"
#include "kestrun_script_watch.h"
#include "kestrun_settings.h"
#include "kestrun_startup_files.h"
#include "kestrun_tcp_server.h"
#include "kestrun_x11.h"

#include "api/utils/ksl_api_utils_clipboard.h"
#include "ksl_app_engine.h"
#include "api/scene/ksl_api_app.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_utils.h"
#include "base/ksc_thread.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_x_connection.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <malloc.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using S = KSLAPP_Settings;
using App = ksl::AppEngine;

// Memory a frame frees stays with the process for the next frame: with glibc's default threshold
// the top of the heap goes back to the system at the end of every frame (software GL frees its
// frame memory there) and is faulted in again on the next one.
constexpr int HEAP_TRIM_THRESHOLD = 256 << 20;

// ---- Start-up steps ----

void configure_identity(App& app, const S& s) {
    app.app_is_kestrun(true);
    app.setVersion(KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
    app.setBuildDate(s.build_date);
    app.set_app_name("Kestrun");
    app.set_xml_root_node_name("norrand");
    app.set_scripting_module_lib_prefix("kz_");
}

// What was wrong with each start-up file, held until the log opens.
struct StartupProblems {
    std::string conf, init0;
};

// Collects a file's problems into one text.
StartupErrorLog collect_into(std::string* problem) {
    return [problem](const char* text) {
        if (!problem->empty()) *problem += " ";
        *problem += text;
    };
}

// Start-up files, then the command line: each source overrides the earlier ones. Their problems go
// to `problems`: the log is not open yet.
void read_settings(S& s, int argc, const char* const* argv, StartupProblems* problems) {
    if (const char* dir = ksc::utils::get_app_directory()) s.app_dir = dir;
    s.conf_path = s.app_dir + "conf.xml";
    s.init0_path = s.app_dir + "init0.xml";
    // A run killed while it replaced conf.xml leaves its part file behind.
    ksc::utils::file_part_remove_stale(s.conf_path.c_str());
    StartupFiles::load_conf(s, s.conf_path.c_str(), collect_into(&problems->conf));
    StartupFiles::load_init0(s, s.init0_path.c_str(), collect_into(&problems->init0));
    parse_command_line(s, argc, argv);
}

// A start-up file that is there but cannot be read (empty, cut, garbage, or no regular file) would
// otherwise pass silently for the defaults; a missing one is no fault (at a first start there is no
// conf.xml, and init0.xml is the user's to write). `instead` says what the run goes on with.
void report_unreadable_startup_file(App& app, const char* kind, const std::string& path,
                                    const std::string& problem, const char* instead) {
    struct stat info {};
    if (problem.empty() || lstat(path.c_str(), &info) != 0) return;
    app.tracef_warning("The %s %s cannot be read, so %s: %s", kind, path.c_str(), instead, problem.c_str());
}

// The online check runs at most once an hour; lts is written back to conf.xml at exit.
void update_online_check_time(S& s) {
    if (!s.check_version) return;
    const int64_t now = static_cast<int64_t>(time(nullptr));
    if (s.lts > now) s.lts = now;
    if (now - s.lts >= 3600)
        s.lts = now;
    else
        s.check_version = false;
}

// The user's temporary folder, with its closing slash: $TMPDIR, else /tmp.
std::string user_temp_folder() {
    const char* tmpdir = getenv("TMPDIR");
    std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string log_file_path(const S& s) {
    // The log opens its file without following a link at its name, which matters most in a
    // folder that other users write to.
    const std::string dir = s.log_file_in_temp_dir ? user_temp_folder() : s.app_dir;
    std::string name = "_kestrun_log" + s.logfile_suffix;
    if (s.append_date_to_log_file) {
        char date[32] = {0};
        ksc::utils::date_to_str_v1(date);
        name += std::string(".") + date;
    }
    return dir + name + ".txt";
}

void open_log(S& s, App& app, const char* cmdline) {
    s.log_path = log_file_path(s);
    app.init_traces(s.log_path.c_str(), s.trace_level, s.traces_enabled);
    app.send_traces_to_terminal(s.console_output);
    app.send_errors_to_stderr(true);
    app.traces_set_header_type(s.traces_header_type);
    app.set_command_line(cmdline);
}

void log_banner(S& s, App& app) {
    s.app_name = KSLAPP_PLAYER_NAME;
    app.tracef("%s v%d.%d.%d.%d (%s@%s)", KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR,
               KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD, KSLAPP_BUILD_DAY, KSLAPP_BUILD_TIME);
    // The lines give the time of day only: the log says on which day it starts (and later, in a
    // line of its own, whenever the date changes).
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    app.tracef("Date: %04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    app.tracef("%s", KSLAPP_DESCRIPTION);
    app.tracef("%s is starting up...", KSLAPP_PLAYER_NAME);
    if (getuid() == 0) app.tracef("%s is launched with admin (root) rights.", KSLAPP_PLAYER_NAME);
}

// Plug-ins the player always or never wants, whatever the files and options said.
void force_plugin_flags(S& s) {
    s.load_opencl = s.load_physx3 = s.load_gpumon = s.load_fmod = s.load_fbx = false;
    s.load_python2 = s.load_ffmpeg = s.load_freeimage = s.load_anttweakbar = s.load_ftgl = true;
}

void log_platform(S& s, App& app, const char* cmdline) {
    app.tracef("%s home directory: %s", "Kestrun", ksc::utils::get_app_directory());
    const int type = ksc::utils::get_platform_type();
    s.hw_platform = type == 4 ? "Raspberry Pi" : type == 5 ? "Tinker Board" : "PC";
    app.set_hw_platform(s.hw_platform.c_str());
    app.tracef("HW platform type: %s", s.hw_platform.c_str());
    app.tracef("%s information:", ksc::utils::get_platform_name());
    app.tracef("- sysname: %s", ksc::utils::get_linux_sysname());
    app.tracef("- release: %s", ksc::utils::get_linux_release());
    app.tracef("- version: %s", ksc::utils::get_linux_version());
    app.tracef("- machine: %s", ksc::utils::get_linux_machine());
    char sw[128] = {0};
    snprintf(sw, sizeof(sw), "%s %s %d-bit", ksc::utils::get_platform_name(), ksc::utils::get_linux_release(),
             ksc::utils::get_platform_bitness());
    s.sw_platform = sw;
    app.set_platform_name(sw);
    app.tracef("SW platform type: %s", sw);
    if (cmdline && *cmdline) app.tracef("Command line: %s", cmdline);
}

void set_script_hosts_and_plugins(S& s, App& app) {
    if (!s.python2_home.empty()) {
        app.python27_set_home_dir(s.python2_home.c_str());
        app.tracef("Python 2 home directory: %s", s.python2_home.c_str());
    }
    set_python2_plugin_filename(s, app);
    if (!s.python3_home.empty()) {
        app.python37_set_home_dir(s.python3_home.c_str());
        app.tracef("Python 3 home: [%s]", s.python3_home.c_str());
    }
    if (!s.python3_path.empty()) {
        app.python3_set_path(s.python3_path.c_str());
        app.tracef("Python 3 path: [%s]", s.python3_path.c_str());
    }
    set_python3_plugin_filename(s, app);
    set_plugin_search_path(app);
    register_optional_plugins(app);
}

void set_directories(const S& s, App& app) {
    const std::string libs = s.app_dir + "libs/";
    app.set_app_directory(s.app_dir.c_str());
    app.set_scripting_libs_directory(libs.c_str());
    app.tracef("App directory: %s", s.app_dir.c_str());
    app.tracef("Scripting libs directory: %s", libs.c_str());
}

std::string demo_file_path(S& s) {
    if (s.demofile.empty() && !s.default_scene.empty()) s.demofile = s.default_scene;
    if (!s.demofile_abs_path) s.demofile = s.app_dir + s.demofile;
    return s.demofile;
}

// The user must learn which file failed and what the player would have taken instead.
void report_demo_not_loaded(App& app, const std::string& path) {
    struct stat info {};
    const bool found = !path.empty() && stat(path.c_str(), &info) == 0;
    const bool too_long = !found && errno == ENAMETOOLONG;
    std::string reason = path.empty() ? "no demo file was given"
                         : too_long   ? "the path is longer than the system allows"
                         : !found     ? "the file does not exist"
                                      : demo_file_failure_reason(app, path.c_str());
    if (reason.empty()) reason = "it is not a kind of file the player loads";
    // An absolute path was put after the player's folder.
    const S& s = g_settings;
    if (!s.demofile_abs_path && path.size() > s.app_dir.size() &&
        path.compare(0, s.app_dir.size(), s.app_dir) == 0 && path[s.app_dir.size()] == '/')
        reason += " (the path " + path.substr(s.app_dir.size()) +
                  " is read from the player's folder: add /demofile_abs_path=1 to use it as given)";
    const std::string text = "*** Cannot load the demo file " + path + ": " + reason + ". " +
                             KSLAPP_PLAYER_NAME + " loads " + KSLAPP_DEMO_FILE_KINDS_TEXT + ".";
    app.tracef_error("%s", text.c_str());
}

// The finished benchmark's score box and score file line; false when the line could not be written.
bool benchmark_report_result(const S& s, App& app) {
    if (s.benchmark_duration_ms <= 0 || !ksl_app_is_benchmark_completed()) return true;
    if (s.benchmark_display_score_box) show_info_message("%s", benchmark_score_box_text(s).c_str());
    if (!s.benchmark_log_score) return true;
    std::string why;
    if (write_benchmark_score_file(s, &why)) return true;
    app.tracef_error("*** The benchmark score was not written: %s", why.c_str());
    return false;
}

// ---- Shutdown steps, in order; each is logged once done ----

struct ShutdownStep {
    const char* done;
    void (*run)(S&, App&);
};

const ShutdownStep SHUTDOWN_STEPS[] = {
    {"scene-initialisation log closed", [](S&, App& app) { app.log_messages_free(); }},
    {"dropped files cleared", [](S&, App&) { g_run.dropped_files.clear(); }},
    {"Python plug-ins unloaded", [](S&, App& app) { app.python_plugins_unload(); }},
    {"online-check thread joined",
     [](S&, App&) {
         if (!g_run.online_check_thread_running) return;
         pthread_join(g_run.online_check_thread, nullptr);
         g_run.online_check_thread_running = 0;
     }},
    {"demo deleted", [](S&, App&) { demo_terminate_and_delete(); }},
    {"archive buffer freed", [](S& s, App&) { free_archive_buffer(s); }},
    {"X display closed",
     [](S&, App& app) {
         if (!g_run.x_display) return;
         app.tracef_debug("Closing  X display...");
         ksl_utils_x11_set_global_display(nullptr);
         ksc::x_close_display(g_run.x_display);
         app.tracef_debug("X display closed.");
         g_run.x_display = nullptr;
     }},
    {"plug-ins stopped and optional plug-ins unloaded",
     [](S& s, App& app) {
         stop_all_plugins(app);
         unload_optional_plugins(s, app);
     }},
    {"engine cleaned up", [](S&, App& app) { app.cleanup(); }},
};

// Windows drawn on the main thread run their scripts on its stack, which the account's stack limit
// (ulimit -s) sizes. Below the system's usual default the player runs on a thread whose stack is a
// script thread's, so that the script engine's own limits, not the account's, stop a deep script.
constexpr rlim_t MAIN_STACK_ENOUGH_BYTES = rlim_t(8) << 20;

// Set when the main stack was too small and no thread with a stack of its own could start: its
// size in bytes and why the thread did not start, said once the log is open.
struct SmallMainStack {
    rlim_t bytes = 0;
    int error = 0;
};
SmallMainStack g_small_main_stack;

void report_small_main_stack(App& app) {
    if (!g_small_main_stack.bytes) return;
    app.tracef_warning(
        "The account's stack limit (ulimit -s) is %llu KB and no thread with a stack of its own "
        "could start (%s): windows drawn on the main thread run their scripts on that stack, "
        "where a deep script may end the run.",
        static_cast<unsigned long long>(g_small_main_stack.bytes / 1024),
        ksc::thread_start_failure(g_small_main_stack.error));
}

int play(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, HEAP_TRIM_THRESHOLD);
    S& s = g_settings;
    const std::string cmdline = join_command_line(argc, argv);
    if (print_usage(argc, argv)) return KSLAPP_EXIT_OK;
    parse_command_line_early(s, argc, argv);
    build_archive_key();
    XInitThreads();
    install_x_error_handler(app_exit_after_lost_x_connection);

    g_app = new App;
    App& app = *g_app;
    configure_identity(app, s);
    StartupProblems problems;
    read_settings(s, argc, argv, &problems);
    update_online_check_time(s);
    open_log(s, app, cmdline.c_str());
    log_banner(s, app);
    report_small_main_stack(app);
    report_unreadable_startup_file(app, "settings file", s.conf_path, problems.conf,
                                   "its settings start from the defaults");
    report_unreadable_startup_file(app, "start-up file", s.init0_path, problems.init0,
                                   "the run goes on with the defaults, conf.xml and the command line");
    for (const std::string& mistake : command_line_mistakes(argc, argv))
        app.tracef_warning("%s", mistake.c_str());
    force_plugin_flags(s);
    app.init();
    s.scene_init_log_path = s.app_dir + "_scene_init_log" + s.logfile_suffix + ".txt";
    app.log_messages_init(s.scene_init_log_path.c_str(), s.traces_enabled);
    log_platform(s, app, cmdline.c_str());
    set_script_hosts_and_plugins(s, app);
    set_directories(s, app);
    app.set_forced_buffer_object_usage(s.vbo_usage, s.ibo_usage);
    // Before anything else opens the default display: the windowing library's own check would end
    // the process without a word in the log.
    std::string no_display;
    if (!open_player_display(&no_display)) {
        app.tracef_error("*** No window can be shown, so the demo is not played: %s.", no_display.c_str());
        app_shutdown();
        return KSLAPP_EXIT_NO_DISPLAY;
    }
    version_check_start(s);
    if (s.glinfo) {
        s.threaded_rendering = true;
        s.window_width = 512;
        s.window_height = 256;
        s.fullscreen = false;
    }
    glutInit(&argc, argv);
    app.set_lua_scripts_share_state(false);
    install_stop_signal_handlers();
    // Without it a stuck script would hold the run's end for ever.
    if (const int error = script_watch_start(wake_main_loop)) {
        app.tracef_error("*** The script watch thread cannot start, so the demo is not played: %s.",
                         ksc::thread_start_failure(error));
        app_shutdown();
        return KSLAPP_EXIT_NO_THREAD;
    }

    const std::string demo = demo_file_path(s);
    if (!load_demo_file(s, app, demo.empty() ? nullptr : demo.c_str())) {
        script_watch_stop();
        // The render thread's refusal is said already: the file is not at fault.
        if (!g_run.thread_refused) report_demo_not_loaded(app, demo);
        app_shutdown();
        return g_run.thread_refused ? KSLAPP_EXIT_NO_THREAD : KSLAPP_EXIT_DEMO_NOT_LOADED;
    }
    // Its commands change the demo's code: only on the user's request.
    if (s.tcpip_server) tcp_server_start(s);
    run_main_loop(g_run.demo);
    script_watch_run_ended();
    // Its connections edit this demo: they end before it does, and no frame answers their updates now.
    app.core3d_close_live_edits();
    tcp_server_stop(s);
    demo_terminate_and_delete();
    script_watch_stop();
    const bool score_written = benchmark_report_result(s, app);
    app_shutdown();
    if (!score_written) return KSLAPP_EXIT_SCORE_NOT_WRITTEN;
    if (g_run.thread_refused) return KSLAPP_EXIT_NO_THREAD;
    const bool benchmark = s.benchmark_duration_ms > 0 || s.benchmark_max_frames > 0;
    return benchmark && g_run.demo_errors ? KSLAPP_EXIT_DEMO_ERRORS : KSLAPP_EXIT_OK;
}

struct PlayCall {
    int argc;
    char** argv;
    int status;
};

void* play_on_thread(void* argument) {
    PlayCall* call = static_cast<PlayCall*>(argument);
    call->status = play(call->argc, call->argv);
    return nullptr;
}

} // namespace

int kestrun_main(int argc, char** argv) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= MAIN_STACK_ENOUGH_BYTES)
        return play(argc, argv);
    PlayCall call{argc, argv, KSLAPP_EXIT_OK};
    pthread_t thread{};
    const int error = ksc::thread_start(&thread, play_on_thread, &call, ksc::SCRIPT_THREAD_STACK_BYTES);
    if (error) {
        g_small_main_stack = {limit.rlim_cur, error};
        return play(argc, argv);
    }
    pthread_join(thread, nullptr);
    return call.status;
}

void app_shutdown() {
    if (!g_app) return;
    S& s = g_settings;
    App& app = *g_app;
    app.tracef("Stopping %s...", KSLAPP_PLAYER_NAME);
    for (const ShutdownStep& step : SHUTDOWN_STEPS) {
        step.run(s, app);
        app.tracef("Shutdown: %s.", step.done);
    }
    app.tracef("Exit from %s.", KSLAPP_PLAYER_NAME);
    app.cleanup_traces();
    // The collected text is cleared above; the file itself must be closed too, or its last lines
    // wait on the process's exit.
    app.close_tracefile();
    delete g_app;
    g_app = nullptr;
    // The log is closed by now: a settings file that could not be written is told on standard error.
    std::string why;
    if (!StartupFiles::save_conf(s, s.conf_path.c_str(), &why))
        fprintf(stderr, "*** The settings file was not written: %s\n", why.c_str());
    printf("\n");
}

void app_exit_after_lost_x_connection(const char* display_name) {
    S& s = g_settings;
    if (ksl::AppEngine* app = g_app) {
        app->tracef_error("*** The connection to the X server %s was lost (the server ended or the player "
                          "was killed from it): the run ends at once, without its TERMINATE scripts.",
                          display_name ? display_name : "");
        app->tracef("Exit from %s.", KSLAPP_PLAYER_NAME);
        // Not closed: a render thread's next line would open it again, emptied. Each line is on disk
        // already; the lines of other threads now stay out of it, so the closing line stays last.
        app->write_traces_to_file(false);
    }
    std::string why;
    if (!StartupFiles::save_conf(s, s.conf_path.c_str(), &why))
        fprintf(stderr, "*** The settings file was not written: %s\n", why.c_str());
    _exit(KSLAPP_EXIT_X_CONNECTION_LOST);
}
