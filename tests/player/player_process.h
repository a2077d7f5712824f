// Runs a copy of the kestrun program in a directory of the test's own: started in the background so
// a test can talk to its windows, then waited for with its exit status and output.
#pragma once

#include "kstest.h"
#include "kstest_bmp.h"
#include "kstest_command.h"
#include "kstest_files.h"
#include "kstest_wait.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <linux/capability.h>
#include <signal.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The leak check's options of the test processes (tests/common/kstest.cpp).
extern "C" const char* __lsan_default_options();

namespace kstest {

struct ProgramRun {
    int status = -1;              // exit status; -1 when the program did not exit normally
    int signal = 0;               // the signal that ended it, 0 when it exited
    bool killed_at_limit = false; // the test ended it: it ran past the limit it was given
    std::string out;
    std::string err;
};

// A run the sanitizers found nothing in: status 0 and no report on standard error.
inline void expect_clean(const ProgramRun& r) {
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("runtime error")) << r.err;
}

// A script element of a scene: its name, run mode, window layer and Lua text.
inline std::string layered_script(const std::string& name, const std::string& mode, int layer,
                                  const std::string& lua) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" layer=\"" + std::to_string(layer) +
           "\"><raw_data><![CDATA[" + lua + "]]></raw_data></script>";
}

// The one end screenshot (/screenshot_at_demo_end: img_<date>.<time>_<window>.bmp) the player saved in `dir`;
// empty when there is not exactly one.
inline std::string end_screenshot_file(const TempDir& dir) {
    glob_t found{};
    if (glob(dir.file("img_*.bmp").c_str(), 0, nullptr, &found) != 0) return std::string();
    const std::string path = found.gl_pathc == 1 ? found.gl_pathv[0] : "";
    globfree(&found);
    return path;
}

class PlayerProcess {
public:
    // Copies the program into `dir`, with the start-up settings file the build places beside it; the
    // libraries it finds beside itself are links to the build's.
    explicit PlayerProcess(const TempDir& dir) : dir_(dir) {
        program_ = dir.file("kestrun");
        std::ifstream in(KESTRUN_PLAYER_PROGRAM, std::ios::binary);
        std::ofstream(program_, std::ios::binary) << in.rdbuf();
        chmod(program_.c_str(), 0755);
        const std::string bin =
            std::string(KESTRUN_PLAYER_PROGRAM).substr(0, std::string(KESTRUN_PLAYER_PROGRAM).rfind('/') + 1);
        for (const char* library : {"libksc_arm_x32.so", "libksl_arm_x32.so"})
            if (symlink((bin + library).c_str(), dir.file(library).c_str()) != 0 && errno != EEXIST)
                ADD_FAILURE() << "cannot link " << library << " beside the program";
        std::ifstream init0(KESTRUN_INIT0_FILE, std::ios::binary);
        if (init0) std::ofstream(dir.file("init0.xml"), std::ios::binary) << init0.rdbuf();
    }
    ~PlayerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    // Starts the copy with these arguments in the directory; output goes to files there. A start the
    // system refused for want of processes or memory (the fork, or the exec in the child) is tried
    // again after a pause: that says nothing of the program.
    bool start(const std::vector<std::string>& args) {
        int pause_ms = 250;
        for (int attempt = 0;; ++attempt) {
            const int error = start_once(args);
            if (error == 0) return true;
            if ((error != EAGAIN && error != ENOMEM) || attempt == 7) {
                ADD_FAILURE() << "the program could not be started: " << strerror(error);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            pause_ms *= 2;
        }
    }

    // Waits for the program's end and reads its output. It is killed once it runs past `timeout_ms`,
    // counted from the start of the wait or from the last growth of the progress file when one is
    // set; its standard error then ends with the end of its log.
    ProgramRun finish(int timeout_ms = 60000) {
        ProgramRun r;
        int wstatus = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        off_t progress = -1;
        while (pid_ > 0) {
            const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
            if (done == pid_) {
                if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
                if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
                pid_ = -1;
                break;
            }
            struct stat grown {};
            if (!progress_file_.empty() && stat(progress_file_.c_str(), &grown) == 0 &&
                grown.st_size != progress) {
                progress = grown.st_size;
                end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
            }
            if (done < 0 || std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                r.killed_at_limit = done >= 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.out = read_file(dir_.file("stdout.txt"));
        r.err = read_file(dir_.file("stderr.txt"));
        if (r.killed_at_limit) {
            const std::string log = log_text();
            r.err += "\n[killed by the test: no end within " + std::to_string(timeout_ms / 1000.0) + " s" +
                     (progress_file_.empty() ? std::string() : " of the last growth of " + progress_file_) +
                     "; the end of its log:]\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        }
        return r;
    }

    // Later waits for the program's end count their limit from the last growth of this file, which
    // the run writes as it goes (empty: from the start of the wait).
    void set_progress_file(const std::string& path) { progress_file_ = path; }

private:
    // One start: 0, or the errno of the fork or of the exec in the child.
    int start_once(const std::vector<std::string>& args) {
        const std::string out_path = dir_.file("stdout.txt");
        const std::string err_path = dir_.file("stderr.txt");
        // The child writes the exec's errno here when it fails; a close on exec says it started.
        int told[2];
        if (pipe2(told, O_CLOEXEC) != 0) return errno;
        pid_ = fork();
        if (pid_ < 0) {
            const int error = errno;
            close(told[0]);
            close(told[1]);
            return error;
        }
        if (pid_ == 0) {
            close(told[0]);
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            if (file_size_limit_) limit_file_size(file_size_limit_);
            // Dropped from the bounding set, the overrides are gone from the program's privileges
            // even when it runs as root (a user without the right to drop them has none to drop).
            if (obey_file_modes_)
                for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                    prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
            if (!preload_.empty()) setenv("LD_PRELOAD", preload_.c_str(), 1);
            for (const auto& variable : environment_)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            for (const std::string& name : unset_environment_)
                unsetenv(name.c_str());
            for (const auto& limit : limits_) {
                const rlimit value{limit.second, limit.second};
                if (setrlimit(static_cast<__rlimit_resource_t>(limit.first), &value) != 0) _exit(126);
            }
            // Leaves root behind, and every capability with it, before the program starts.
            if (user_ > 0 && (setgroups(0, nullptr) != 0 || setresgid(user_, user_, user_) != 0 ||
                              setresuid(user_, user_, user_) != 0))
                _exit(126);
            // The leak check at the program's exit only where a test asks for it; the player's code
            // runs under the leak check in the in-process player tests as well.
            if (leak_check_) {
                setenv("ASAN_OPTIONS", ("intercept_tls_get_addr=0" + asan_options_).c_str(), 1);
                setenv("LSAN_OPTIONS", __lsan_default_options(), 1);
            } else {
                setenv("ASAN_OPTIONS", ("detect_leaks=0" + asan_options_).c_str(), 1);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("./kestrun"));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program_.c_str(), argv.data());
            const int error = errno;
            if (write(told[1], &error, sizeof error) != sizeof error) _exit(127);
            _exit(127);
        }
        close(told[1]);
        int error = 0;
        ssize_t got;
        while ((got = read(told[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        close(told[0]);
        if (got != sizeof error) return 0;
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return error;
    }

public:
    // Later runs end with the leak check and its suppressions, as the test processes do. False in a
    // build without the sanitizers.
    bool check_leaks_at_exit() {
        Dl_info runtime{};
        leak_check_ = dladdr(reinterpret_cast<void*>(&malloc), &runtime) && runtime.dli_fname &&
                      strstr(runtime.dli_fname, "asan");
        return leak_check_;
    }

    // Later runs free memory without the address sanitizer's quarantine, in a sanitizer build: code
    // built without it (the GL driver) that reads freed memory then meets it reused, and fails at
    // once instead of when the quarantine happens to give that memory out again.
    void reuse_freed_memory_at_once() { asan_options_ = ":quarantine_size_mb=0"; }

    // Later runs find the disk full once a file of theirs reaches `bytes` (0: no limit).
    void set_file_size_limit(unsigned long long bytes) { file_size_limit_ = bytes; }

    // Later runs are held to the files' modes as any user is, also when the tests run as root: a
    // file without read permission cannot be read, a folder without write permission takes no file.
    void obey_file_modes() { obey_file_modes_ = true; }

    // Later runs load this library before the program's own (empty: none). The sanitizers' runtime,
    // which must come first, is put before it in a sanitizer build.
    void preload(const std::string& library) {
        preload_.clear();
        if (library.empty()) return;
        Dl_info runtime{};
        if (dladdr(reinterpret_cast<void*>(&malloc), &runtime) && runtime.dli_fname &&
            strstr(runtime.dli_fname, "asan"))
            preload_ = std::string(runtime.dli_fname) + " ";
        preload_ += library;
    }

    // Later runs get this environment variable.
    void set_environment(const std::string& name, const std::string& value) {
        environment_.emplace_back(name, value);
    }

    // Later runs go without this environment variable.
    void unset_environment(const std::string& name) { unset_environment_.push_back(name); }

    // Later runs start with this limit (soft and hard) of the system's resources (RLIMIT_*).
    void set_limit(int resource, rlim_t value) { limits_.emplace_back(resource, value); }

    // Later runs run as this user and group id, without root's rights: a limit of processes holds
    // for any user but root. The test's directory becomes that user's.
    void run_as_user(uid_t id) {
        user_ = id;
        if (chown(dir_.path().c_str(), id, id) != 0)
            ADD_FAILURE() << "cannot give the directory to user " << id;
    }

    // Later runs' command server listens on a port the system picks when it binds instead of its
    // fixed one, which another program on the machine may hold; `command_server_port` tells which.
    // Takes the preload.
    void move_command_server() {
        preload(KSTEST_LISTEN_PORT_MOVED);
        unlink(dir_.file("command_server_port").c_str());
        set_environment("KSTEST_LISTEN_PORT_FILE", dir_.file("command_server_port"));
    }

    // The port the moved command server of the running program bound, once it has; 0 when it has not
    // within `timeout_ms` or no program was started.
    unsigned short command_server_port(int timeout_ms) {
        if (pid_ <= 0) return 0;
        unsigned port = 0;
        const auto told = [&] {
            port = unsigned(atoi(read_file(dir_.file("command_server_port")).c_str()));
            return port > 0 && port < 65536;
        };
        return wait_until(told, timeout_ms, 20) ? static_cast<unsigned short>(port) : 0;
    }

    // The running program's process id; -1 when none runs.
    pid_t pid() const { return pid_; }

    // Sends the running program a signal; false when none runs.
    bool send_signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }

    // Whether the program has ended, leaving its status to finish(): a wait for a line it will never
    // write stops at its crash rather than at the wait's limit.
    bool has_ended() {
        siginfo_t info{};
        return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // The one end screenshot in the directory, read; empty when there is not exactly one.
    Picture end_screenshot() const {
        const std::string path = end_screenshot_file(dir_);
        return path.empty() ? Picture{} : Picture::from_bmp(read_file(path));
    }

    // The log the program writes in the directory.
    std::string log_text() const { return read_file(dir_.file("_kestrun_log.txt")); }

    ProgramRun run(const std::vector<std::string>& args) {
        if (!start(args)) return ProgramRun{};
        return finish();
    }

private:
    const TempDir& dir_;
    std::string program_;
    bool leak_check_ = false;
    std::string asan_options_; // added to the sanitizer's options, each after a ':'
    unsigned long long file_size_limit_ = 0;
    bool obey_file_modes_ = false;
    std::string preload_;
    std::vector<std::pair<std::string, std::string>> environment_;
    std::vector<std::string> unset_environment_;
    std::vector<std::pair<int, rlim_t>> limits_;
    uid_t user_ = 0; // 0: the test's own user
    std::string progress_file_;
    pid_t pid_ = -1;
};

// A demo folder packed by the real packer into the test's directory; the archive's path.
inline std::string pack_demo_folder(const TempDir& dir, const std::string& name,
                                    const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string folder = dir.file(name);
    mkdir(folder.c_str(), 0755);
    for (const auto& f : files) {
        const size_t slash = f.first.rfind('/');
        if (slash != std::string::npos) mkdir((folder + "/" + f.first.substr(0, slash)).c_str(), 0755);
        std::ofstream(folder + "/" + f.first, std::ios::binary) << f.second;
    }
    const std::string archive = dir.file(name + ".kslz");
    const std::string command = std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + archive;
    EXPECT_EQ(0, kstest::run_command(command)) << command;
    return archive;
}

// A test that runs the program in a directory of its own and reads the log it writes there.
class PlayerProgramTest : public ::testing::Test {
protected:
    std::string log_text() const { return player.log_text(); }

    // Waits until `seen` holds; false at the limit or once the player has ended first (a crash), so
    // that a failing run ends at its fault rather than at the limit.
    bool wait_while_playing(const std::function<bool()>& seen, int timeout_ms) {
        return wait_until([&] { return seen() || player.has_ended(); }, timeout_ms) && seen();
    }

    TempDir dir;
    PlayerProcess player{dir};
};

} // namespace kstest
