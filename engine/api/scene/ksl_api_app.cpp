/*
 * Keeps one mutex-guarded record through which a host program and its scripts exchange settings,
 * benchmark results, flags, texts and a list of named values. The exported calls are thin: they
 * lock the record, copy values in or out and answer 1, or 0 where a call refuses a null argument
 * or finds no entry. Fixed-bound texts are copied out through one helper that cuts and terminates
 * them. The named values go through two templates that do the locking and the lookup, while each
 * exported call supplies just the step for its own kind. The mutex is not recursive, so code that
 * already holds it must use the internal lookup and not an exported call.
 */
#include "api/scene/ksl_api_app.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace ksl {

// The type of the value argument picks the constructor, and with it the entry's type tag. The name
// must not be null; the setters check that before they build an entry.
kslAppData::kslAppData(const char* n, float value) : name(n), type(TYPE_FLOAT), f(value) {}

kslAppData::kslAppData(const char* n, float x, float y, float z, float w)
    : name(n), type(TYPE_4F), f4{x, y, z, w} {}

kslAppData::kslAppData(const char* n, const char* value)
    : name(n), type(TYPE_STRING), str(value ? value : "") {}

kslAppData::kslAppData(const char* n, int value) : name(n), type(TYPE_INT), i(value) {}

namespace {

// These bounds count characters without the terminator, so the matching buffers are one byte
// larger: 31 characters need 32 bytes.
const size_t kBenchmarkTextMax = 31;
const size_t kLongTextMax = 255;
const size_t kCodenameMax = 127;

// The process-wide record. The host's render thread and the scripts of every window reach it: every
// call holds its lock.
struct kslAppParams {
    // Set by storing a score, and also set or reset by its own setter.
    bool benchmark_completed = false;
    int run_mode = 0;
    int benchmark_duration = 60000;
    int mem_test_size = 1024;
    int benchmark_width = 600;
    int benchmark_height = 800;
    std::string benchmark_text = "Off";
    std::string descriptor;
    std::string benchmark_preset;
    float tessellation_levels[2] = {0.0f, 0.0f};
    bool display_score = true;
    int benchmark_score[4] = {0, 0, 0, 0};
    bool artifact_scanner = false;
    int artifact_counters[3] = {0, 0, 0};
    bool stop_demo = false;
    std::string data_dynlib_filename;
    bool data_dynlib_absolute = false;
    std::string gpu_monitoring_codename;
    std::string title_bar;
    // Held by pointer so that an entry keeps its address when the vector grows. Pointers handed
    // out by ksl_app_data_get would otherwise break at a later append.
    std::vector<std::unique_ptr<kslAppData>> data;
    std::mutex lock;

    // The body runs before the members are destroyed, so the entries go while the rest of the
    // record still exists.
    ~kslAppParams() { data.clear(); }
};

kslAppParams g_app_params;

// Fills `size` bytes: the text, cut so a terminator always fits, then zeros. The fixed texts pass
// their bound plus one, the buffer size every caller of them provides.
void copy_bounded(char* dst, const std::string& src, size_t size) {
    // Without this test, size - 1 would wrap round to a huge value.
    if (size == 0) return;
    // One byte is kept for the terminator. With size 32, "Off" copies 3 bytes and zeros 29, while
    // a 40-character text copies 31 and zeros 1.
    const size_t n = std::min(src.size(), size - 1);
    memcpy(dst, src.data(), n);
    memset(dst + n, 0, size - n);
}

// Looks at no more than `max` bytes of the text, so a longer one is not scanned to its end. The
// text must not be null; callers test that first.
std::string cut(const char* text, size_t max) {
    return std::string(text, strnlen(text, max));
}

// Caller holds the lock.
kslAppData* find_data(const char* name) {
    // A linear search with exact, case-sensitive comparison. The name must not be null, since it
    // is compared as a C string.
    for (auto& entry : g_app_params.data)
        if (entry->name == name) return entry.get();
    return nullptr;
}

// Updates the entry of that name through `update`, or appends the one `make` builds.
template <typename Update, typename Make> int set_data(const char* name, Update update, Make make) {
    // Refused before anything else, because both the lookup and the entry's constructor need a
    // real name.
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Lookup and append happen under the same hold of the lock. Two threads setting the same new
    // name therefore cannot both append it, which keeps names unique.
    if (kslAppData* entry = find_data(name))
        update(entry);
    else
        g_app_params.data.push_back(make());
    return 1;
}

// `out` is passed here just for the null test; `read` does the writing through its own capture,
// with the lock still held. It runs only when the entry exists, so a missing name leaves the
// output untouched.
template <typename Read> int get_data(const char* name, const void* out, Read read) {
    if (!name || !out) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    const kslAppData* entry = find_data(name);
    if (!entry) return 0;
    read(*entry);
    return 1;
}

// For getters with a single required output: a null pointer makes the call answer 0.
template <typename T> int store(T* out, T value) {
    if (!out) return 0;
    *out = value;
    return 1;
}

// For getters with several optional outputs: a null pointer skips that value and does not change
// the answer.
template <typename T> void store_if(T* out, T value) {
    if (out) *out = value;
}

} // namespace

std::string app_title_bar_copy() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // The returned string is built before the guard is released, so the copy itself is covered by
    // the lock.
    return g_app_params.title_bar;
}

std::string app_data_dynlib_filename_copy() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.data_dynlib_filename;
}

} // namespace ksl

using ksl::g_app_params;
using ksl::kslAppData;

// Takes the lock itself, so it must not be called by code that holds it.
kslAppData* ksl_app_data_get(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return ksl::find_data(name);
}

extern "C" {

int ksl_app_set_title_bar(const char* text) {
    if (!text) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // An empty text is accepted, and makes the getter answer null.
    g_app_params.title_bar = text;
    return 1;
}

const char* ksl_app_get_title_bar() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // The pointer refers to the record's own string and does not outlast a change of the title.
    // Use app_title_bar_copy where another thread may set it.
    return g_app_params.title_bar.empty() ? nullptr : g_app_params.title_bar.c_str();
}

int ksl_app_get_run_mode(int* mode) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return ksl::store(mode, g_app_params.run_mode);
}
int ksl_app_set_run_mode(int mode) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.run_mode = mode;
    return 1;
}
int ksl_app_get_benchmark_duration(int* ms) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return ksl::store(ms, g_app_params.benchmark_duration);
}
int ksl_app_set_benchmark_duration(int ms) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.benchmark_duration = ms;
    return 1;
}
int ksl_app_get_mem_test_size(int* size) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return ksl::store(size, g_app_params.mem_test_size);
}
int ksl_app_set_mem_test_size(int size) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.mem_test_size = size;
    return 1;
}

// Each output is optional, and the answer is 1 even when all three are null. A non-null text
// buffer must hold 32 bytes, as the unused rest is filled with zeros.
int ksl_app_get_benchmark_params(int* width, int* height, char* text) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    ksl::store_if(width, g_app_params.benchmark_width);
    ksl::store_if(height, g_app_params.benchmark_height);
    if (text) ksl::copy_bounded(text, g_app_params.benchmark_text, ksl::kBenchmarkTextMax + 1);
    return 1;
}

int ksl_app_set_benchmark_params(int width, int height, const char* text) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.benchmark_width = width;
    g_app_params.benchmark_height = height;
    // A null text keeps the stored one, although width and height have already been replaced.
    if (text) g_app_params.benchmark_text = ksl::cut(text, ksl::kBenchmarkTextMax);
    return 1;
}

int ksl_app_get_descriptor(char* dst) {
    if (dst) {
        std::lock_guard<std::mutex> guard(g_app_params.lock);
        ksl::copy_bounded(dst, g_app_params.descriptor, ksl::kLongTextMax + 1);
    }
    return 1;
}

// Null keeps the old descriptor and still answers 1; an empty text clears it.
int ksl_app_set_descriptor(const char* text) {
    if (text) {
        std::lock_guard<std::mutex> guard(g_app_params.lock);
        g_app_params.descriptor = ksl::cut(text, ksl::kLongTextMax);
    }
    return 1;
}

int ksl_app_set_benchmark_preset(const char* text) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Null and an empty text have the same effect here, unlike in the descriptor's setter, where
    // null changes nothing.
    g_app_params.benchmark_preset = text ? ksl::cut(text, ksl::kLongTextMax) : std::string();
    return 1;
}

int ksl_app_get_benchmark_preset_str(char* dst) {
    if (dst) {
        std::lock_guard<std::mutex> guard(g_app_params.lock);
        ksl::copy_bounded(dst, g_app_params.benchmark_preset, ksl::kLongTextMax + 1);
    }
    return 1;
}

int ksl_app_get_benchmark_preset_int(int* code) {
    // Searched in this order: the first resolution found in the text gives the code.
    static const char* const kResolutions[] = {"1280x720", "1920x1080", "2560x1440", "3840x2160"};
    // A null output still answers 1, so the result says nothing about whether a code was written.
    if (!code) return 1;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    *code = 0;
    // Table order decides, not the position in the text: a preset holding "3840x2160" and then
    // "1280x720" gives 1. A text with just "2560x1440" matches at i = 2 and gives 3.
    for (int i = 0; i < 4; ++i) {
        if (g_app_params.benchmark_preset.find(kResolutions[i]) != std::string::npos) {
            *code = i + 1;
            break;
        }
    }
    return 1;
}

int ksl_app_set_tessellation_levels(float outer, float inner) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.tessellation_levels[0] = outer;
    g_app_params.tessellation_levels[1] = inner;
    return 1;
}

int ksl_app_get_tessellation_levels(float* outer, float* inner) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    ksl::store_if(outer, g_app_params.tessellation_levels[0]);
    ksl::store_if(inner, g_app_params.tessellation_levels[1]);
    return 1;
}

int ksl_app_set_benchmark_score(int score, int fps_avg, int fps_min, int fps_max) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    int* s = g_app_params.benchmark_score;
    s[0] = score;
    s[1] = fps_avg;
    s[2] = fps_min;
    s[3] = fps_max;
    // Set under the same lock as the four numbers, so a thread that sees the flag raised by this
    // call finds the score already stored.
    g_app_params.benchmark_completed = true;
    return 1;
}

int ksl_app_get_benchmark_score(int* score, int* fps_avg, int* fps_min, int* fps_max) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    const int* s = g_app_params.benchmark_score;
    ksl::store_if(score, s[0]);
    ksl::store_if(fps_avg, s[1]);
    ksl::store_if(fps_min, s[2]);
    ksl::store_if(fps_max, s[3]);
    return 1;
}

int ksl_app_set_benchmark_completed_state(bool state) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Changes the flag alone; resetting it leaves the last score readable.
    g_app_params.benchmark_completed = state;
    return 1;
}
bool ksl_app_is_benchmark_completed() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.benchmark_completed;
}

int ksl_app_set_stop_demo_state(bool state) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Records the request and nothing more. Whoever runs the demo has to poll the getter and act
    // on it.
    g_app_params.stop_demo = state;
    return 1;
}
bool ksl_app_get_stop_demo_state() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.stop_demo;
}

int ksl_app_set_benchmark_display_score_state(bool state) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.display_score = state;
    return 1;
}
bool ksl_app_get_benchmark_display_score_state() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.display_score;
}

int ksl_app_set_data_dynlib_filename(const char* name, bool absolute) {
    // A null name leaves both the stored name and the absolute flag as they were.
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    g_app_params.data_dynlib_filename = name;
    g_app_params.data_dynlib_absolute = absolute;
    return 1;
}

const char* ksl_app_get_data_dynlib_filename() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Gives an empty string when no name is set, whereas the title bar's getter gives null.
    return g_app_params.data_dynlib_filename.c_str();
}

bool ksl_app_is_data_dynlib_filename_absolute_path() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.data_dynlib_absolute;
}

int ksl_app_set_artifact_counters(int c0, int c1, int c2) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    int* c = g_app_params.artifact_counters;
    c[0] = c0;
    c[1] = c1;
    c[2] = c2;
    return 1;
}

int ksl_app_set_current_artifact_counter(int c0) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // The other two counters keep their values.
    g_app_params.artifact_counters[0] = c0;
    return 1;
}

int ksl_app_get_artifact_counters(int* c0, int* c1, int* c2) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    const int* c = g_app_params.artifact_counters;
    ksl::store_if(c0, c[0]);
    ksl::store_if(c1, c[1]);
    ksl::store_if(c2, c[2]);
    return 1;
}

void ksl_app_set_artifact_scanner_state(int state) {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Any non-zero state counts as on, so after -1 the getter answers 1.
    g_app_params.artifact_scanner = state != 0;
}
int ksl_app_get_artifact_scanner_state() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    return g_app_params.artifact_scanner ? 1 : 0;
}

int ksl_app_set_gpu_monitoring_app_codename(const char* name) {
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Stored at full length; the limit of 127 characters is applied when the getter copies it out.
    g_app_params.gpu_monitoring_codename = name;
    return 1;
}

int ksl_app_get_gpu_monitoring_app_codename(char* dst) {
    if (!dst) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // The caller's buffer must hold 128 bytes, because the space after the text is zeroed up to
    // that size.
    ksl::copy_bounded(dst, g_app_params.gpu_monitoring_codename, ksl::kCodenameMax + 1);
    return 1;
}

int ksl_app_get_data_list_size(int* count) {
    if (!count) return 0;
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    *count = static_cast<int>(g_app_params.data.size());
    return 1;
}

int ksl_app_clear_data_list() {
    std::lock_guard<std::mutex> guard(g_app_params.lock);
    // Destroys the entries, so pointers obtained from ksl_app_data_get must not be used after
    // this.
    g_app_params.data.clear();
    return 1;
}

// The first lambda changes an existing entry in place, the second builds a new one; set_data runs
// one of them with the lock held.
int ksl_app_set_data_float(const char* name, float value) {
    return ksl::set_data(
        name,
        [&](kslAppData* e) {
            e->f = value;
            // The type follows the latest set, but the fields of other kinds keep their values.
            // After an int 5 and then a float 2.0 under one name, the type is TYPE_FLOAT and the
            // int getter still gives 5.
            e->type = kslAppData::TYPE_FLOAT;
        },
        [&] { return std::make_unique<kslAppData>(name, value); });
}

int ksl_app_set_data_4f(const char* name, float x, float y, float z, float w) {
    return ksl::set_data(
        name,
        [&](kslAppData* e) {
            e->f4[0] = x;
            e->f4[1] = y;
            e->f4[2] = z;
            e->f4[3] = w;
            e->type = kslAppData::TYPE_4F;
        },
        [&] { return std::make_unique<kslAppData>(name, x, y, z, w); });
}

int ksl_app_set_data_int(const char* name, int value) {
    return ksl::set_data(
        name,
        [&](kslAppData* e) {
            e->i = value;
            e->type = kslAppData::TYPE_INT;
        },
        [&] { return std::make_unique<kslAppData>(name, value); });
}

int ksl_app_set_data_str(const char* name, const char* value) {
    return ksl::set_data(
        name,
        [&](kslAppData* e) {
            // Null becomes an empty text, matching what the constructor does for a new entry.
            e->str = value ? value : "";
            e->type = kslAppData::TYPE_STRING;
        },
        [&] { return std::make_unique<kslAppData>(name, value); });
}

int ksl_app_is_data_available(const char* name) {
    // Takes no lock here because ksl_app_data_get does, and locking the mutex twice on one thread
    // is not allowed. The answer holds for the moment of the call; another thread may clear the
    // list afterwards.
    return ksl_app_data_get(name) ? 1 : 0;
}

int ksl_app_get_data_float(const char* name, float* out) {
    return ksl::get_data(name, out, [&](const kslAppData& e) { *out = e.f; });
}

int ksl_app_get_data_4f(const char* name, float* out4) {
    // Writes four floats, so out4 must have room for 16 bytes. An entry never set as 4f gives the
    // defaults 0, 0, 0, 1.
    return ksl::get_data(name, out4, [&](const kslAppData& e) { memcpy(out4, e.f4, sizeof(e.f4)); });
}

int ksl_app_get_data_int(const char* name, int* out) {
    return ksl::get_data(name, out, [&](const kslAppData& e) { *out = e.i; });
}

int ksl_app_get_data_str(const char* name, char* dst, int size) {
    return ksl::get_data(name, dst, [&](const kslAppData& e) {
        // With a size of zero or less nothing is written, yet the call answers 1 if the entry
        // exists. The test also keeps a negative size from turning into a huge one in the cast.
        // With size 4, "hello" comes out as "hel" and a terminator.
        if (size > 0) ksl::copy_bounded(dst, e.str, static_cast<size_t>(size));
    });
}

} // extern "C"
