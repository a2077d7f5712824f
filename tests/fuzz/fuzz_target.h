// Shared by the fuzz targets: the input written to a file, for readers that take file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kesfuzz {

inline std::string& input_path() {
    static std::string path;
    return path;
}

inline void remove_input_file() {
    if (!input_path().empty()) unlink(input_path().c_str());
}

// A temporary file made once per process (removed at exit) and rewritten for every input.
inline const char* input_file(const uint8_t* data, size_t size) {
    std::string& path = input_path();
    if (path.empty()) {
        const char* dir = getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/kestrun_fuzz_XXXXXX";
        const int fd = mkstemp(&p[0]);
        if (fd < 0) abort();
        close(fd);
        path = p;
        atexit(remove_input_file);
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
    return path.c_str();
}

} // namespace kesfuzz
