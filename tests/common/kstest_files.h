// Files the tests write whole for the code under test to read: texts and bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

} // namespace kstest
