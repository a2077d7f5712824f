#include "kestrun_benchmark.h"

#include "kestrun_settings.h"

#include <cstdio>

namespace {

constexpr char SCORE_FILE_NAME[] = "_kestrun_scores.csv";
constexpr char SCORE_FILE_HEADER[] =
    "DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,Duration,Score,AvgFPS,MinFPS,"
    "MaxFPS\n";
constexpr char PRODUCT_NOTICE[] = "Real-time 3D demo player - benchmark result";

} // namespace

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
    std::string line = csv_quoted(s.benchmark_module) + "," + csv_quoted(s.sw_platform) + "," +
                       csv_quoted(s.benchmark_renderer) + "," + csv_quoted(s.benchmark_gl_version) + "," + numbers +
                       csv_quoted(s.fullscreen ? "YES" : "NO") + "," + csv_quoted(s.antialiasing) + ",";
    snprintf(numbers, sizeof(numbers), "%d,%d,%.3f,%.3f,%.3f\n", s.benchmark_duration_ms, s.benchmark_score,
             static_cast<double>(s.benchmark_avg_fps), static_cast<double>(s.benchmark_min_fps),
             static_cast<double>(s.benchmark_max_fps));
    return line + numbers;
}

std::string benchmark_score_box_text(const KSLAPP_Settings& s) {
    const std::string& module = s.benchmark_module;
    std::string text;
    char part[256] = {0};
    snprintf(part, sizeof(part), "%s %d.%d.%d\r\n", KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR,
             KSLAPP_VERSION_PATCH);
    text += part;
    text += std::string(PRODUCT_NOTICE) + "\r\n\r\nModule: " + module + "\r\n";
    snprintf(part, sizeof(part), "Score: %d points (FPS: %d)\r\n\r\nSettings:\r\n- %dx%d %s\r\n- duration: %d ms\r\n",
             s.benchmark_score, static_cast<int>(s.benchmark_avg_fps), s.window_width, s.window_height,
             s.fullscreen ? "fullscreen" : "windowed", s.benchmark_duration_ms);
    text += part;
    text += "\r\nRenderer:\r\n- " + s.benchmark_renderer + "\r\n- OpenGL: " + s.benchmark_gl_version;
    return text;
}

int write_benchmark_score_file(const KSLAPP_Settings& s) {
    const std::string path = s.app_dir + SCORE_FILE_NAME;
    bool exists = false;
    if (FILE* in = fopen(path.c_str(), "rb")) {
        exists = true;
        fclose(in);
    }
    FILE* out = fopen(path.c_str(), "ab");
    if (!out) return 0;
    if (!exists) fwrite(SCORE_FILE_HEADER, 1, sizeof(SCORE_FILE_HEADER) - 1, out);
    const std::string line = benchmark_score_line(s);
    fwrite(line.data(), 1, line.size(), out);
    fclose(out);
    return 1;
}
