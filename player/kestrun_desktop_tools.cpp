/*
 * Keeps two console buffers in g_settings, each as one string plus a list of its pieces, and
 * checks online for a newer player version. The check runs on its own thread: it downloads the
 * answer, parses it into g_settings.online_version and logs the outcome. Around these stand
 * helpers that run or open outside programs, read a one-line file and write a text as C source.
 * Appending to and clearing the first console buffer take a mutex; the second buffer has none and
 * relies on its single caller thread.
 */
#include "kestrun_desktop_tools.h"

#include "kestrun_run_state.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "base/ksc_thread.h"
#include "kernel/ksc_utils_desktop.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Handed to posix_spawnp, so a started tool inherits the player's own environment.
extern char** environ;

namespace {

// Guards the first console buffer; built before main like the settings record.
std::mutex console_lock;

// The list gets one entry per call, without the line end: "a" without newline and then "b" with it
// give "ab\n" in the text but two entries in the list. A null line adds no entry, yet can still
// end the line in the text.
int append_to(std::string& text, std::vector<std::string>& lines, const char* line, bool newline) {
    if (line) {
        text += line;
        lines.emplace_back(line);
    }
    if (newline) text += "\n";
    return 1;
}

// Runs `argv` (no shell) and hands each line of its standard output (at most 126 characters) to
// `take` until it returns true. False when the program cannot be started.
template <typename Take> bool read_program_lines(char* const argv[], Take take) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end; while it stayed open, fgets would never see the
    // end of the output after the child is gone.
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        return false;
    }
    FILE* out = fdopen(fds[0], "r");
    if (out) {
        // A longer output line is not lost: it reaches `take` in several pieces.
        char line[127] = {0};
        while (fgets(line, sizeof(line), out))
            if (take(line)) break;
        // The read end is closed before the wait. If `take` stopped early, a child that is still
        // writing then meets a broken pipe instead of blocking on a full one, and waitpid can
        // return.
        fclose(out);
    } else {
        close(fds[0]);
    }
    int status = 0;
    // Reaps the child so that no zombie stays. Its exit status is not used: true means started,
    // not succeeded.
    waitpid(pid, &status, 0);
    return true;
}

// The address with the request id as query.
std::string version_request_url(const std::string& address) {
    // An address without a query gets "?id=7" added, one that already has a query gets "&id=7".
    const char joint = address.find('?') == std::string::npos ? '?' : '&';
    return address + joint + "id=" + std::to_string(version_request_id());
}

} // namespace

// ---- Console text ----

int console_append(const char* text, bool newline) {
    std::lock_guard<std::mutex> guard(console_lock);
    return append_to(g_settings.console_text, g_settings.console_lines, text, newline);
}

int console_clear() {
    std::lock_guard<std::mutex> guard(console_lock);
    g_settings.console_text.clear();
    g_settings.console_lines.clear();
    return 1;
}

const char* console_get_text() {
    return g_settings.console_text.c_str();
}

int console2_append(const char* text, bool newline) {
    return append_to(g_settings.console_text2, g_settings.console_lines2, text, newline);
}

int console2_clear() {
    g_settings.console_text2.clear();
    g_settings.console_lines2.clear();
    return 1;
}

const char* console2_get_text() {
    return g_settings.console_text2.c_str();
}

int console_print(const char* text) {
    // Null is turned away here because the append would accept it and add a bare line end.
    if (!text) return 0;
    console_append(text, true);
    return printf("%s", text);
}

void ignore_text(const char*, int) {}

// ---- Online version check ----

int version_request_id() {
    return 7;
}

int parse_version_answer(const char* answer, KSLAPP_OnlineVersion* version) {
    if (!answer || !version) return -1;
    const char* open = strchr(answer, '[');
    if (!open || !strchr(answer, ']')) return -1;
    // The present numbers are the starting values, so "[2.5]" changes the first two and keeps the
    // last two.
    int v[4] = {version->version[0], version->version[1], version->version[2], version->version[3]};
    sscanf(open, "[%d.%d.%d.%d]", &v[0], &v[1], &v[2], &v[3]);
    for (int i = 0; i < 4; ++i)
        version->version[i] = v[i];
    const uint32_t packed = static_cast<uint32_t>(v[0]) << 24 | static_cast<uint32_t>(v[1]) << 16 |
                            static_cast<uint32_t>(v[2]) << 8 | static_cast<uint32_t>(v[3]);
    const uint32_t own = static_cast<uint32_t>(KSLAPP_VERSION_MAJOR) << 24 |
                         static_cast<uint32_t>(KSLAPP_VERSION_MINOR) << 16 |
                         static_cast<uint32_t>(KSLAPP_VERSION_PATCH) << 8 |
                         static_cast<uint32_t>(KSLAPP_VERSION_BUILD);
    return packed > own ? 1 : 0;
}

int check_online_version() {
    const std::string address = g_settings.version_check_url;
    if (address.empty()) return -1;
    // At most 64 KiB of the answer; the transfer library verifies the TLS peer and host.
    std::vector<char> answer(65536, 0);
    unsigned size = 0;
    if (!ksc::utils::curl_get_data(version_request_url(address).c_str(), answer.data(),
                                   static_cast<unsigned>(answer.size() - 1), &size))
        return -1;
    // The download may fill at most 65535 bytes, which keeps the last byte for the terminator; a
    // larger reported size is held to that index.
    answer[size < answer.size() - 1 ? size : answer.size() - 1] = 0;
    return parse_version_answer(answer.data(), &g_settings.online_version);
}

void* version_check_thread_main(void*) {
    ksl::AppEngine app;
    app.tracef("[CHECKVERSION] Checking for new version...");
    KSLAPP_OnlineVersion& online = g_settings.online_version;
    // The status stays in the settings after the thread ends: 1 for a newer version, 0 for none,
    // -1 for a failed check.
    online.status = check_online_version();
    if (online.status == 0) {
        app.tracef("[CHECKVERSION] Your version of %s is up to date", "Kestrun");
    } else if (online.status < 0) {
        app.tracef("[CHECKVERSION] Unable to connect to %s - Check for new version failed.",
                   g_settings.version_check_url.c_str());
    } else {
        // Only told: nothing is opened or fetched on the strength of an answer from the network.
        app.tracef("[CHECKVERSION] A new version is available online: %d.%d.%d.%d", online.version[0],
                   online.version[1], online.version[2], online.version[3]);
    }
    return nullptr;
}

int version_check_start(KSLAPP_Settings& s) {
    if (!s.check_version || s.version_check_url.empty() || g_run.online_check_thread_running) return 0;
    if (const int error = ksc::thread_start(&g_run.online_check_thread, version_check_thread_main, nullptr)) {
        g_app->tracef_warning(
            "[CHECKVERSION] The check for a new version is not made: its thread cannot start: %s.",
            ksc::thread_start_failure(error));
        return 0;
    }
    // Set only once the thread exists, so a failed start may be tried again, while a successful
    // one makes further calls return 0.
    g_run.online_check_thread_running = 1;
    return 1;
}

// ---- Desktop and diagnostics ----

int open_with_desktop(const char* target) {
    if (!target || !*target) return 0;
    return ksc::utils::open_url(target) ? 1 : 0;
}

float query_gpu_temperature(size_t gpu_index) {
    if (!g_settings.nvidia_settings_first) return 0.0f;
    char query[64] = {0};
    snprintf(query, sizeof(query), "[gpu:%zu]/GPUCoreTemp", gpu_index);
    char program[] = "nvidia-settings", q[] = "-q", t[] = "-t";
    char* argv[] = {program, q, query, t, nullptr};
    int temperature = 0;
    read_program_lines(argv, [&temperature](const char* line) {
        // atoi gives 0 for a blank or non-numeric line, so reading goes on until the first line
        // with a positive number.
        temperature = atoi(line);
        return temperature > 0;
    });
    if (temperature > 0) return static_cast<float>(temperature);
    // The flag is shared by all GPU indexes: one query without a positive reading turns off the
    // later ones for every GPU.
    g_settings.nvidia_settings_first = false;
    return 0.0f;
}

int read_board_info_file(const char* path, char* buffer) {
    if (!buffer || !path) return 0;
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char line[127] = {0};
    const bool got = fgets(line, sizeof(line), f) != nullptr;
    fclose(f);
    // An empty file counts as no information, and the caller's buffer is left untouched.
    if (!got) return 0;
    snprintf(buffer, 127, "%s", line);
    // The loop steps on after a replaced character, so both bytes of "\r\n" become zero.
    for (int i = 0; i < 127 && buffer[i]; ++i)
        if (buffer[i] == '\r' || buffer[i] == '\n') buffer[i] = 0;
    return 1;
}

int read_board_info(char* buffer) {
    return read_board_info_file("/proc/board_info", buffer);
}

int write_c_array_source(const char* text, const char* path) {
    if (!text || !path) return 0;
    FILE* f = fopen(path, "w");
    if (!f) return 0;
    const size_t length = strlen(text);
    // The extra element holds the terminating zero: "ab" declares KEY[3] and then assigns KEY[0]
    // and KEY[1].
    fprintf(f, "char KEY[%lu] = { 0 };", static_cast<unsigned long>(length + 1));
    for (size_t i = 0; i < length; ++i)
        fprintf(f, "\nKEY[%lu] = '%c';", static_cast<unsigned long>(i), text[i]);
    fclose(f);
    return 1;
}

int no_op_zero() {
    return 0;
}
