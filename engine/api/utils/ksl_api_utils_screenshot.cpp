/*
 * Entry points for screenshots that check their arguments here and leave reading and saving the
 * image to the texture manager. Each saving call first gets the window's renderer from one shared
 * helper, which also vets the file name, and answers 0 when that gives null. The forms that name a
 * codec check it next. The thread and counter calls use no window, since they act on the one
 * texture manager.
 */
#include "api/utils/ksl_api_utils_screenshot.h"

#include "ksl_engine_services.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture_mgr.h"

#include <string>

using namespace ksl;

namespace {

// The renderer of the window a screenshot reads, with its context current on this thread; a missing
// or empty file name is refused with a line.
ksc::Renderer* screenshot_renderer(int window_id, const char* filename) {
    // Tested first, so without a core the call ends quietly, even for a bad file name.
    if (!api::core()) return nullptr;
    if (!filename || !*filename) {
        Utils::tracef_error("Screenshot - no file name given: nothing saved.");
        return nullptr;
    }
    return api::renderer(window_id);
}

// A codec name a script gives; a missing one is refused with a line.
bool codec_given(const char* filename, const char* codec) {
    if (codec && *codec) return true;
    // The name can go into %s because both callers run screenshot_renderer first, which has
    // already refused a null one.
    Utils::tracef_error("Screenshot - %s not saved: no image codec named.", filename);
    return false;
}

} // namespace

int ksl_do_screenshot(int window_id, const char* filename, bool absolute) {
    ksc::Renderer* r = screenshot_renderer(window_id, filename);
    if (!r) return 0;
    std::string path = filename;
    if (!absolute) {
        const char* dir = api::core()->get_scenegraph_directory();
        // Joined without adding a separator, so the directory has to end in one: "shots/" and
        // "a.jpg" give "shots/a.jpg". A null directory leaves the name as given.
        path = std::string(dir ? dir : "") + filename;
    }
    return ksc::TextureMgr::get()->do_screenshot(r, path.c_str(), false, "jpg", "quality_80");
}

int ksl_do_screenshot_v2(int window_id, const char* filename, bool flip) {
    ksc::Renderer* r = screenshot_renderer(window_id, filename);
    if (!r) return 0;
    return ksc::TextureMgr::get()->do_screenshot(r, filename, flip, "jpg", "quality_80");
}

int ksl_do_screenshot_v3(int window_id, const char* filename, int x, int y, int width, int height,
                         bool flip) {
    return ksl_do_screenshot_v4(window_id, filename, x, y, width, height, flip, "jpg", "quality_80");
}

int ksl_do_screenshot_v4(int window_id, const char* filename, int x, int y, int width, int height, bool flip,
                         const char* format, const char* options) {
    ksc::Renderer* r = screenshot_renderer(window_id, filename);
    if (!r) return 0;
    return ksc::TextureMgr::get()->do_screenshot_v2(r, filename, x, y, width, height, flip, format, options);
}

int ksl_do_screenshot_v5(int window_id, const char* codec, const char* filename, int x, int y, int width,
                         int height, bool flip, const char* format, const char* options) {
    ksc::Renderer* r = screenshot_renderer(window_id, filename);
    // The order matters: a null renderer may mean a null file name, and || then skips codec_given,
    // which would print it.
    if (!r || !codec_given(filename, codec)) return 0;
    return ksc::TextureMgr::get()->do_screenshot_v3(r, codec, filename, x, y, width, height, flip, format,
                                                    options);
}

int ksl_do_screenshot_v6(int window_id, const char* codec, const char* filename, int x, int y, int width,
                         int height, bool flip, const char* format, const char* options) {
    ksc::Renderer* r = screenshot_renderer(window_id, filename);
    if (!r || !codec_given(filename, codec)) return 0;
    return ksc::TextureMgr::get()->do_screenshot_v4(r, codec, filename, x, y, width, height, flip, format,
                                                    options);
}

int ksl_screenshot_stop_image_saving_thread(int) {
    return ksc::TextureMgr::get()->screenshot_stop_image_saving_thread();
}

int ksl_screenshot_threaded_get_stats(unsigned* saved, unsigned* queued) {
    ksc::TextureMgr* mgr = ksc::TextureMgr::get();
    // The two numbers come from separate calls, so they are not one snapshot while images are
    // still being saved.
    if (saved) *saved = unsigned(mgr->screenshot_get_num_image_saved());
    if (queued) *queued = unsigned(mgr->screenshot_get_image_queue_size());
    return 1;
}

int ksl_screenshot_reset_num_image_saved_counter() {
    ksc::TextureMgr::get()->screenshot_reset_num_image_saved_counter();
    return 1;
}
