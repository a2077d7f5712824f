// Application state shared by the host program and its scripts: run mode, benchmark settings and
// score, the stop request, the title-bar text, values other hosts pass to their demos, and a list of
// named, typed values. One record per process; the host binds these calls by their plain names.
#pragma once

#include "api/common/ksl_api_app_calls.h"
#include "api/ksl_api_export.h"

#include <string>

namespace ksl {

// One named value of the shared data list. Each constructor sets the name, the type and the field
// of its kind only.
struct kslAppData {
    enum { TYPE_FLOAT = 1, TYPE_STRING = 2, TYPE_INT = 3, TYPE_4F = 4 };

    kslAppData(const char* name, float value);
    kslAppData(const char* name, float x, float y, float z, float w);
    kslAppData(const char* name, const char* value); // null is stored as empty
    kslAppData(const char* name, int value);

    std::string name;
    int type = 0;
    float f = 0.0f;
    int i = 0;
    float f4[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::string str;
};

// Copies of the texts taken under the record's lock: a set on another thread cannot free them under
// the reader, as it can the exported getters' pointers.
std::string app_title_bar_copy();
std::string app_data_dynlib_filename_copy();

} // namespace ksl

// The first entry with that name, or null (also for a null name). The entry lives until the list is
// cleared.
KSL_API_C ksl::kslAppData* ksl_app_data_get(const char* name);

extern "C" {

// The run mode the host set (0 unless it set one).
KSL_API_C int ksl_app_get_run_mode(int* mode);
KSL_API_C int ksl_app_set_run_mode(int mode);
// The benchmark's duration in milliseconds as the host set it (60000 unless it set one).
KSL_API_C int ksl_app_get_benchmark_duration(int* ms);
KSL_API_C int ksl_app_set_benchmark_duration(int ms);
// The memory-test size the host set (1024 unless it set one).
KSL_API_C int ksl_app_get_mem_test_size(int* size);
KSL_API_C int ksl_app_set_mem_test_size(int size);

// The text copies (into caller buffers one byte longer than the bound given) take at most their
// bound of characters and are always terminated.

// The benchmark's width, height and text (at most 31 characters) as the host set them (600, 800 and
// "Off" unless it set them).
KSL_API_C int ksl_app_get_benchmark_params(int* width, int* height, char* text);
KSL_API_C int ksl_app_set_benchmark_params(int width, int height, const char* text);
// The descriptor text the host set, at most 255 characters.
KSL_API_C int ksl_app_get_descriptor(char* dst);
KSL_API_C int ksl_app_set_descriptor(const char* text);
// Null clears the preset.
KSL_API_C int ksl_app_set_benchmark_preset(const char* text);
// The preset text, at most 255 characters.
KSL_API_C int ksl_app_get_benchmark_preset_str(char* dst);
// The resolution the host's benchmark preset names: 1 for 1280x720, 2 for 1920x1080, 3 for 2560x1440,
// 4 for 3840x2160 (the first found in that order), else 0.
KSL_API_C int ksl_app_get_benchmark_preset_int(int* code);

KSL_API_C int ksl_app_set_tessellation_levels(float outer, float inner);
// The outer and inner tessellation levels the host set (0, 0 unless it set them).
KSL_API_C int ksl_app_get_tessellation_levels(float* outer, float* inner);

// Hands the benchmark's score and average, lowest and highest fps to the host, and marks the benchmark
// completed.
KSL_API_C int ksl_app_set_benchmark_score(int score, int fps_avg, int fps_min, int fps_max);
KSL_API_C int ksl_app_get_benchmark_score(int* score, int* fps_avg, int* fps_min, int* fps_max);
KSL_API_C int ksl_app_set_benchmark_completed_state(bool state);
KSL_API_C bool ksl_app_is_benchmark_completed();
KSL_API_C bool ksl_app_get_stop_demo_state();
KSL_API_C int ksl_app_set_benchmark_display_score_state(bool state);
// 1 when the host wants the benchmark score shown (the player: its score box is on), else 0; 1 until
// a host says.
KSL_API_C bool ksl_app_get_benchmark_display_score_state();

KSL_API_C int ksl_app_set_data_dynlib_filename(const char* name, bool absolute);
// Never null; valid only until the next set.
KSL_API_C const char* ksl_app_get_data_dynlib_filename();
KSL_API_C bool ksl_app_is_data_dynlib_filename_absolute_path();

KSL_API_C int ksl_app_set_artifact_counters(int c0, int c1, int c2);
// Sets the first of the three artifact counters.
KSL_API_C int ksl_app_set_current_artifact_counter(int c0);
// The three artifact counters.
KSL_API_C int ksl_app_get_artifact_counters(int* c0, int* c1, int* c2);
KSL_API_C void ksl_app_set_artifact_scanner_state(int state);
// 1 when the host turned the artifact scanner on, else 0.
KSL_API_C int ksl_app_get_artifact_scanner_state();

KSL_API_C int ksl_app_set_gpu_monitoring_app_codename(const char* name);
// The codename the host gave for GPU monitoring, at most 127 characters.
KSL_API_C int ksl_app_get_gpu_monitoring_app_codename(char* dst);

// ---- The data list: names are unique, compared case-sensitively ----
// The number of named values in the data list.
KSL_API_C int ksl_app_get_data_list_size(int* count);
// Empties the data list.
KSL_API_C int ksl_app_clear_data_list();
// A setter updates the entry of its name (its kind's field and its type) or appends a new one.
KSL_API_C int ksl_app_set_data_float(const char* name, float value);
KSL_API_C int ksl_app_set_data_4f(const char* name, float x, float y, float z, float w);
KSL_API_C int ksl_app_set_data_int(const char* name, int value);
KSL_API_C int ksl_app_set_data_str(const char* name, const char* value);
KSL_API_C int ksl_app_is_data_available(const char* name);
// A getter reads its kind's field whatever the entry's type; 0 with the output untouched when there
// is no entry of that name.
KSL_API_C int ksl_app_get_data_float(const char* name, float* out);
KSL_API_C int ksl_app_get_data_4f(const char* name, float* out4);
KSL_API_C int ksl_app_get_data_int(const char* name, int* out);
// `size`: the buffer's bytes, terminator included.
KSL_API_C int ksl_app_get_data_str(const char* name, char* dst, int size);

} // extern "C"
