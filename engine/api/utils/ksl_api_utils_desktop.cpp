/*
 * Looks up a window by its number, or the engine core, on each call, checks the arguments and
 * hands the work on, so no state is kept here. The two progress_bar calls act on window 0, the
 * other two on the window they are given, and a new percentage passes through clamp_percent before
 * it reaches a window. Dropped-file calls go to the engine core, program and URL launches to
 * ksl::Utils.
 */
#include "api/utils/ksl_api_utils_desktop.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include <cmath>

namespace {

// Stored first, then held within 0 to 100; a value that is no number counts as 0.
float clamp_percent(float percent) {
    // Tested first because every comparison with NaN is false: it would pass both limits below and
    // be returned as it is.
    if (std::isnan(percent)) return 0.0f;
    if (percent > 100.0f) return 100.0f;
    if (percent < 0.0f) return 0.0f;
    return percent;
}

} // namespace

extern "C" {

void ksl_utils_progress_bar_set_params(float percent, const char* caption) {
    if (ksl::Window3D* window = ksl::api::window(0))
        window->set_progress_bar(clamp_percent(percent), caption);
}

void ksl_utils_progress_bar_inc(float delta, const char* caption) {
    // A delta that is no number adds nothing (it would take the bar to 0).
    if (std::isnan(delta)) delta = 0.0f;
    // The sum is clamped, not the delta: from 90 a delta of 25 ends at 100, and from 10 a delta of
    // -30 ends at 0.
    if (ksl::Window3D* window = ksl::api::window(0))
        window->set_progress_bar(clamp_percent(window->get_progress_bar_percent() + delta), caption);
}

int ksl_utils_set_progress_bar_percent(int window_id, float percent) {
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!window) return 0;
    window->set_progress_bar(clamp_percent(percent), nullptr);
    return 1;
}

int ksl_utils_set_progress_bar_caption(int window_id, const char* caption) {
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!window || !caption) return 0;
    // The window takes percent and caption in one call, so the current percent is read back and
    // passed again to keep the bar where it is.
    window->set_progress_bar(window->get_progress_bar_percent(), caption);
    return 1;
}

int ksl_utils_drop_files_get_num_files(unsigned* count) {
    ksl::CoreServices* core = ksl::api::core();
    if (!count || !core) return 0;
    unsigned n = core->drop_files_get_num_files();
    // The wide list is asked only when the narrow one is empty; the count does not tell the caller
    // which list it belongs to.
    if (n == 0) n = core->drop_files_get_num_files_w();
    if (n == 0) return 0;
    *count = n;
    return 1;
}

int ksl_utils_drop_files_get_file_by_index(unsigned index, char* buffer, unsigned length) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !buffer) return 0;
    return core->drop_files_get_file_by_index(index, buffer, length);
}

int ksl_utils_drop_files_get_file_by_index_w(unsigned index, wchar_t* buffer, unsigned length) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !buffer) return 0;
    return core->drop_files_get_file_by_index_w(index, buffer, length);
}

int ksl_utils_messagebox_info(const char* text) {
    return text ? 1 : 0;
}
int ksl_utils_messagebox_warning(const char* text) {
    return text ? 1 : 0;
}
int ksl_utils_messagebox_error(const char* text) {
    return text ? 1 : 0;
}
int ksl_utils_messagebox_question(const char* text, int*) {
    return text ? 1 : 0;
}

int ksl_utils_sys_exec(const char* program, const char* arguments, const char* directory) {
    return ksl::Utils::sys_exec(program, arguments, directory);
}

int ksl_utils_shell_exe(const char* program, const char* arguments, const char* directory, int show,
                        int wait) {
    return ksl::Utils::shellexe(program, arguments, directory, show, wait);
}

int ksl_utils_open_url(const char* url) {
    if (!url || !*url) return 0;
    return ksl::Utils::open_url(url);
}

} // extern "C"
