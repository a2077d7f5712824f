// Files the tests write whole for the code under test to read: texts and bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kstest {

// The bytes of a text.
inline std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Writes the file at `path` with these bytes; a file that cannot be written fails the test.
inline void write_file(const std::string& path, const void* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    const size_t written = fwrite(data, 1, size, file);
    EXPECT_EQ(0, fclose(file)) << path;
    EXPECT_EQ(size, written) << path;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    write_file(path, bytes.data(), bytes.size());
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    write_file(path, bytes.data(), bytes.size());
}

// The names in a folder, sorted, without . and ..
inline std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk that always comes: files of this process (and of the programs it starts) stop growing
// at `bytes`, and a write beyond fails with EFBIG (SIGXFSZ, which would end the process, is ignored).
// For a child process only.
inline void limit_file_size(unsigned long long bytes) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// `work` run in a child process whose files stop growing at `bytes`: its result (0 to 255), or -1
// when the child did not exit.
inline int run_with_file_size_limit(unsigned long long bytes, const std::function<int()>& work) {
    // A fork the machine refused for want of processes or memory says nothing of `work`: it is tried
    // again after a growing pause.
    pid_t pid = fork();
    for (int pause_ms = 250; pid < 0 && (errno == EAGAIN || errno == ENOMEM) && pause_ms <= 16000;
         pause_ms *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        pid = fork();
    }
    if (pid == 0) {
        limit_file_size(bytes);
        _exit(work() & 0xFF);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace kstest
