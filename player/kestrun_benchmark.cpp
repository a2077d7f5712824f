/*
 * Turns the benchmark result in the settings record into text: a box to show and a CSV row to
 * keep. The row is built whole in memory and then written as one unit, with the file's size before
 * the write as the point to cut back to. Nothing is measured here, so the score and frame rate
 * fields must be filled in before these calls.
 */
#include "kestrun_benchmark.h"

#include "kestrun_settings.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils_c_numbers.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Why a call failed, without the thread-unsafe strerror.
std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

constexpr char SCORE_FILE_NAME[] = "_kestrun_scores.csv";
// These 13 columns must stay in the order in which benchmark_score_line joins its values; an
// existing file keeps the header it has.
constexpr char SCORE_FILE_HEADER[] =
    "DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,Duration,Score,AvgFPS,MinFPS,"
    "MaxFPS\n";
constexpr char PRODUCT_NOTICE[] = "Real-time 3D demo player - benchmark result";

} // namespace

// For example, a"b becomes "a""b". Commas and line breaks need no change inside the quotes.
std::string csv_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Texts of any length go through whole; only the numbers are formatted into a fixed buffer.
std::string benchmark_score_line(const KSLAPP_Settings& s) {
    char numbers[160] = {0};
    snprintf(numbers, sizeof(numbers), "%d,%d,", s.window_width, s.window_height);
    // Copies the width and height out of the buffer, which the next call fills again with the last
    // five columns.
    std::string line = csv_quoted(s.benchmark_module) + "," + csv_quoted(s.sw_platform) + "," +
                       csv_quoted(s.benchmark_renderer) + "," + csv_quoted(s.benchmark_gl_version) + "," +
                       numbers + csv_quoted(s.fullscreen ? "YES" : "NO") + "," + csv_quoted(s.antialiasing) +
                       ",";
    // The rates carry a decimal separator; a comma there would split one value into two columns.
    ksc::utils::c_snprintf(numbers, sizeof(numbers), "%d,%lld,%.3f,%.3f,%.3f\n", s.benchmark_duration_ms,
                           static_cast<long long>(s.benchmark_score),
                           static_cast<double>(s.benchmark_avg_fps), static_cast<double>(s.benchmark_min_fps),
                           static_cast<double>(s.benchmark_max_fps));
    return line + numbers;
}

std::string benchmark_score_box_text(const KSLAPP_Settings& s) {
    const std::string& module = s.benchmark_module;
    std::string text;
    char part[256] = {0};
    snprintf(part, sizeof(part), "%s %d.%d.%d\r\n", KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR,
             KSLAPP_VERSION_MINOR, KSLAPP_VERSION_PATCH);
    text += part;
    text += std::string(PRODUCT_NOTICE) + "\r\n\r\nModule: " + module + "\r\n";
    // Only numbers and short fixed words pass through the fixed buffer. The cast cuts the average
    // rate: 59.9 shows as 59.
    snprintf(part, sizeof(part),
             "Score: %lld points (FPS: %d)\r\n\r\nSettings:\r\n- %dx%d %s\r\n- duration: %d ms\r\n",
             static_cast<long long>(s.benchmark_score), static_cast<int>(s.benchmark_avg_fps), s.window_width,
             s.window_height, s.fullscreen ? "fullscreen" : "windowed", s.benchmark_duration_ms);
    text += part;
    text += "\r\nRenderer:\r\n- " + s.benchmark_renderer + "\r\n- OpenGL: " + s.benchmark_gl_version;
    return text;
}

int write_benchmark_score_file(const KSLAPP_Settings& s, std::string* why) {
    const std::string path = s.app_dir + SCORE_FILE_NAME;
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return 0;
    };
    char reason[ksc::utils::WHY_SIZE] = {0};
    const int fd = ksc::utils::file_open_regular_write(path.c_str(), true, reason, sizeof(reason));
    if (fd < 0) return fail(reason);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        close(fd);
        return fail("unable to read the size of the file " + path + " (" + errno_text(error) + ").");
    }
    // Header and line go in together; whatever part of them a full disk let in is cut off again.
    std::string text = st.st_size == 0 ? std::string(SCORE_FILE_HEADER) : std::string();
    text += benchmark_score_line(s);
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error would loop forever, so it counts as a full
        // disk.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Makes a late disk error show up while the row can still be cut off. EINVAL means the file
    // cannot be synced at all, which is no failure of the write.
    if (!error && fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (error) {
        // The lines before stay as they were: the part of this one that went in is cut off again.
        if (ftruncate(fd, st.st_size) != 0) {
            // Nothing more can be done; the message says the line was not written.
        }
        close(fd);
        return fail("unable to write the score line to the file " + path + " (" + errno_text(error) +
                    "): the file is left as it was.");
    }
    // The descriptor is gone after close even when it fails, so this path cannot cut the file
    // back.
    if (close(fd) != 0) {
        error = errno;
        return fail("unable to write the score line to the file " + path + " (" + errno_text(error) + ").");
    }
    return 1;
}
