// Running a tool that makes a test's fixture (a clip, a packed demo, a certificate) through the
// shell, as kstest::run_command() does, except that a start the machine refused for want of processes or
// memory is tried again: that says nothing of the tool or of the product.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace kstest {

// How a run of `run_command` ended, for a failure message: "exited with 2", "ended by signal 9",
// "could not start (errno 11)".
inline std::string command_status_text(int status, int start_errno = 0) {
    if (status == -1) return "could not start (" + std::string(strerror(start_errno)) + ")";
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
    return "ended with wait status " + std::to_string(status);
}

// Runs `command` with /bin/sh -c and waits for it; its wait status as kstest::run_command() gives it, or -1
// when the shell never started (`start_errno` then tells why). A shell the system could not start (EAGAIN,
// ENOMEM) or that could not start the command (status 127, which a loaded machine gives as well as a missing
// program) is tried again after a growing pause, for about half a minute.
inline int run_command(const std::string& command, int* start_errno = nullptr) {
    int status = -1;
    int error = 0;
    int pause_ms = 250;
    for (int attempt = 0;; ++attempt) {
        pid_t pid = -1;
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        error = posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ);
        status = -1;
        if (error == 0) {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        const bool refused = error == EAGAIN || error == ENOMEM ||
                             (error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 127);
        if (!refused || attempt == 7) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        pause_ms *= 2;
    }
    if (start_errno) *start_errno = error;
    return status;
}

// Runs `command` as run_command does and gives what it wrote on standard output; its wait status,
// or -1 when the shell never started.
inline int command_output(const std::string& command, std::string* out) {
    char path[] = "/tmp/kstest_output_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    close(fd);
    const int status = run_command("{ " + command + "\n} >'" + path + "'");
    out->clear();
    if (FILE* file = fopen(path, "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
            out->append(chunk, n);
        fclose(file);
    }
    unlink(path);
    return status;
}

} // namespace kstest
