// Runs a copy of the kestrun program in a directory of the test's own: started in the background so
// a test can talk to its windows, then waited for with its exit status and output.
#pragma once

#include "kstest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// The leak check's options of the test processes (tests/common/kstest.cpp).
extern "C" const char* __lsan_default_options();

namespace kstest {

struct ProgramRun {
    int status = -1; // exit status; -1 when the program did not exit normally
    int signal = 0;  // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// A picture the player saved, read by the BMP rules (rows bottom-up when the height is positive).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top-down, three bytes a pixel

    struct Rgb {
        int r, g, b;
    };
    // (x, y) counted from the top-left corner, as a viewer shows the picture.
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    // Empty when the bytes are no uncompressed 24- or 32-bit BMP (a 32-bit one may give its channel
    // masks, when they are the usual ones).
    static Picture from_bmp(const std::string& bmp) {
        Picture p;
        if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return p;
        auto i32 = [&bmp](size_t at) {
            int32_t v = 0;
            memcpy(&v, bmp.data() + at, 4);
            return v;
        };
        const int32_t offset = i32(10), width = i32(18), height = i32(22), bits = i32(28) & 0xFFFF;
        if (offset < 54 || width <= 0 || width > 16384 || height == 0 || std::abs(height) > 16384 ||
            (bits != 24 && bits != 32))
            return p;
        const bool masks =
            bits == 32 && i32(30) == 3 && i32(54) == 0xFF0000 && i32(58) == 0xFF00 && i32(62) == 0xFF;
        if (i32(30) != 0 && !masks) return p;
        const int rows = std::abs(height);
        const size_t row = (static_cast<size_t>(width) * static_cast<size_t>(bits / 8) + 3) / 4 * 4;
        if (bmp.size() < static_cast<size_t>(offset) + row * static_cast<size_t>(rows)) return p;
        p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
        for (int y = 0; y < rows; ++y) {
            const int stored = height > 0 ? rows - 1 - y : y;
            const uint8_t* in =
                reinterpret_cast<const uint8_t*>(bmp.data()) + offset + static_cast<size_t>(stored) * row;
            uint8_t* out = &p.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
            for (int x = 0; x < width; ++x, in += bits / 8, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        p.width = width;
        p.height = rows;
        return p;
    }
};

class PlayerProcess {
public:
    // Copies the program into `dir`, with the start-up settings file the build places beside it.
    explicit PlayerProcess(const TempDir& dir) : dir_(dir) {
        program_ = dir.file("kestrun");
        std::ifstream in(KESTRUN_PLAYER_PROGRAM, std::ios::binary);
        std::ofstream(program_, std::ios::binary) << in.rdbuf();
        chmod(program_.c_str(), 0755);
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

    // Starts the copy with these arguments in the directory; output goes to files there.
    bool start(const std::vector<std::string>& args) {
        const std::string out_path = dir_.file("stdout.txt");
        const std::string err_path = dir_.file("stderr.txt");
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0) _exit(126);
            dup2(out, 1);
            dup2(err, 2);
            // The leak check at the program's exit only where a test asks for it; the player's code
            // runs under the leak check in the in-process player tests as well.
            if (leak_check_) {
                setenv("ASAN_OPTIONS", "intercept_tls_get_addr=0", 1);
                setenv("LSAN_OPTIONS", __lsan_default_options(), 1);
            } else {
                setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("./kestrun"));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program_.c_str(), argv.data());
            _exit(127);
        }
        return pid_ > 0;
    }

    // Waits for the program's end (killed after the timeout) and reads its output.
    ProgramRun finish(int timeout_ms = 60000) {
        ProgramRun r;
        int wstatus = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (pid_ > 0) {
            const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
            if (done == pid_) {
                if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
                if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
                pid_ = -1;
                break;
            }
            if (done < 0 || std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.out = read_file(dir_.file("stdout.txt"));
        r.err = read_file(dir_.file("stderr.txt"));
        return r;
    }

    // Later runs end with the leak check and its suppressions, as the test processes do. False in a
    // build without the sanitizers.
    bool check_leaks_at_exit() {
        Dl_info runtime{};
        leak_check_ = dladdr(reinterpret_cast<void*>(&malloc), &runtime) && runtime.dli_fname &&
                      strstr(runtime.dli_fname, "asan");
        return leak_check_;
    }

    // Sends the running program a signal; false when none runs.
    bool send_signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }

    // The one end screenshot (/screenshot_at_demo_end) in the directory; empty when there is not
    // exactly one.
    Picture end_screenshot() const {
        glob_t found{};
        if (glob(dir_.file("img_*.bmp").c_str(), 0, nullptr, &found) != 0) return Picture{};
        const std::string path = found.gl_pathc == 1 ? found.gl_pathv[0] : "";
        globfree(&found);
        return path.empty() ? Picture{} : Picture::from_bmp(read_file(path));
    }

    ProgramRun run(const std::vector<std::string>& args) {
        if (!start(args)) return ProgramRun{};
        return finish();
    }

private:
    const TempDir& dir_;
    std::string program_;
    bool leak_check_ = false;
    pid_t pid_ = -1;
};

} // namespace kstest
