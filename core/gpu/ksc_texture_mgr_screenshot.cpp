// Screenshots of the current colour buffer, saved at once or queued for the image-saving thread.
#include "gpu/ksc_plugin_interfaces.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture_mgr_data.h"
#include "base/ksc_limits.h"
#include "base/ksc_log.h"
#include "base/ksc_thread.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"

#include <cstring>
#include <new>

namespace ksc {

// ---- immediate screenshots ----

// Makes the reused screenshot image width x height RGBA bytes; its buffer is replaced only when the
// size changes.
static bool fit_screenshot_image(Image& image, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (image.get_width() == static_cast<uint32_t>(width) &&
        image.get_height() == static_cast<uint32_t>(height) && image.get_u8_ptr())
        return true;
    return image.create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, PIXEL_FORMAT_RGBA_U8,
                        false, true) != 0;
}

// One line for a codec name that names no registered codec.
static bool codec_known(TextureMgr::TextureMgrData* d, const char* codec_name, const char* filename) {
    if (_texture_mgr_find_codec(d, codec_name)) return true;
    LogMgr::get()->tracef_error("Screenshot - %s not saved: no image codec named \"%s\".", filename,
                                codec_name);
    return false;
}

// Every registered codec of that name saves until one succeeds (each says why it did not).
static int save_with_codec_name(TextureMgr::TextureMgrData* d, const char* codec_name, const char* filename,
                                const char* image_type, const char* options) {
    for (ImageCodec* codec : d->codecs) {
        if (strncmp(codec->get_name(), codec_name, 127) != 0) continue;
        if (codec->save_image_to_file(&d->screenshot_image, filename, image_type, options)) return 1;
    }
    return 0;
}

// The current codec, else the fallback when it is another one, so a refusal is told once; one line
// when neither is registered.
static int save_current_then_fallback(TextureMgr::TextureMgrData* d, const char* filename,
                                      const char* image_type, const char* options) {
    const char* current = d->current_codec_name.c_str();
    const char* fallback = d->fallback_codec_name.c_str();
    const bool has_current = _texture_mgr_find_codec(d, current) != nullptr;
    const bool has_fallback =
        d->fallback_codec_name != d->current_codec_name && _texture_mgr_find_codec(d, fallback);
    if (!has_current && !has_fallback) {
        codec_known(d, current, filename); // says that no codec of that name is there
        return 0;
    }
    if (has_current && save_with_codec_name(d, current, filename, image_type, options)) return 1;
    return has_fallback && save_with_codec_name(d, fallback, filename, image_type, options) ? 1 : 0;
}

// The colour buffer comes bottom row first; the built-in codec writes rows as it gets them and image
// files start at the top, so its images are turned over once more than the caller asks.
static bool flip_for_codec(const char* codec_name, bool flip) {
    return strcmp(codec_name, "stb") == 0 ? !flip : flip;
}

// Every screenshot of a rectangle is held to the size of an image, whoever asks (a script, the player's
// end screenshot of a window larger than an image); a refusal is logged with the file.
static bool rect_allowed(const char* filename, int width, int height) {
    if (width > 0 && height > 0 && uint32_t(width) <= IMAGE_MAX_SIDE && uint32_t(height) <= IMAGE_MAX_SIDE &&
        uint64_t(width) * uint64_t(height) <= IMAGE_MAX_PIXELS)
        return true;
    LogMgr::get()->tracef_error("Screenshot - %s not saved: the rectangle %d x %d is refused (each side 1 to "
                                "%u pixels, at most %llu pixels).",
                                filename, width, height, unsigned(IMAGE_MAX_SIDE),
                                static_cast<unsigned long long>(IMAGE_MAX_PIXELS));
    return false;
}

// Reads the rectangle into the screenshot image; false when it has no size or no buffer could be made.
static bool read_rectangle(TextureMgr::TextureMgrData* d, Renderer* renderer, int x, int y, int width,
                           int height, bool flip) {
    if (!fit_screenshot_image(d->screenshot_image, width, height)) return false;
    renderer->get_color_buffer_v2(d->screenshot_image.get_u8_ptr(), x, y, width, height);
    if (flip) d->screenshot_image.flip_vertical();
    return true;
}

int TextureMgr::do_screenshot(Renderer* renderer, const char* filename, bool flip, const char* image_type,
                              const char* options) {
    if (!renderer || !filename) return 0;
    TextureMgrData* d = _mgr_data;
    std::lock_guard<std::mutex> hold(d->screenshot_lock);
    int bytes = 0;
    int width = 0;
    int height = 0;
    renderer->get_color_buffer_size(&bytes, &width, &height);
    if (!rect_allowed(filename, width, height) || !fit_screenshot_image(d->screenshot_image, width, height))
        return 0;
    renderer->get_color_buffer(d->screenshot_image.get_u8_ptr());
    if (flip_for_codec(d->current_codec_name.c_str(), flip)) d->screenshot_image.flip_vertical();
    return save_current_then_fallback(d, filename, image_type, options);
}

int TextureMgr::do_screenshot_v2(Renderer* renderer, const char* filename, int x, int y, int width,
                                 int height, bool flip, const char* image_type, const char* options) {
    if (!renderer || !filename) return 0;
    if (!rect_allowed(filename, width, height)) return 0;
    std::lock_guard<std::mutex> hold(_mgr_data->screenshot_lock);
    const bool flip_it = flip_for_codec(_mgr_data->current_codec_name.c_str(), flip);
    if (!read_rectangle(_mgr_data, renderer, x, y, width, height, flip_it)) return 0;
    if (!filename[0]) return 0;
    return save_current_then_fallback(_mgr_data, filename, image_type, options);
}

int TextureMgr::do_screenshot_v3(Renderer* renderer, const char* codec_name, const char* filename, int x,
                                 int y, int width, int height, bool flip, const char* image_type,
                                 const char* options) {
    if (!renderer || !codec_name || !filename || !filename[0]) return 0;
    if (!codec_known(_mgr_data, codec_name, filename) || !rect_allowed(filename, width, height)) return 0;
    std::lock_guard<std::mutex> hold(_mgr_data->screenshot_lock);
    // Only the built-in codec takes the caller's flip.
    const bool flip_it = strcmp(codec_name, "stb") == 0 && flip_for_codec(codec_name, flip);
    if (!read_rectangle(_mgr_data, renderer, x, y, width, height, flip_it)) return 0;
    return save_with_codec_name(_mgr_data, codec_name, filename, image_type, options);
}

// ---- the image-saving thread ----

// Takes the first queued item with the current settings and saves it; false when the queue is empty.
static bool save_next_image(_save_image_thread_params* params) {
    params->lock.acquire();
    if (params->queue.empty()) {
        params->lock.release();
        return false;
    }
    _save_image_data* item = params->queue.front();
    params->queue.pop_front();
    ImageCodec* codec = params->codec;
    const std::string image_type = params->image_type;
    const std::string options = params->options;
    params->lock.release();

    if (!item->image || !codec) {
        delete item;
        return true;
    }
    item->busy = true;
    if (item->flip) item->image->flip_vertical();
    // The lock is not held while encoding.
    const bool saved =
        codec->save_image_to_file(item->image, item->filename.c_str(), image_type.c_str(), options.c_str());
    delete item;
    // Only files actually written count as saved.
    if (saved) {
        params->lock.acquire();
        params->num_saved++;
        params->lock.release();
    }
    return true;
}

static void* save_image_thread_proc(void* arg) {
    _save_image_thread_params* params = static_cast<_save_image_thread_params*>(arg);
    if (!params) return nullptr;
    while (!params->stop.load()) {
        while (!params->stop.load() && save_next_image(params)) {
        }
        utils::thread_sleep(2);
    }
    // Asked to finish: the screenshots still queued are saved before the thread ends.
    if (params->finish.load())
        while (save_next_image(params)) {
        }
    return nullptr;
}

int TextureMgr::do_screenshot_v4(Renderer* renderer, const char* codec_name, const char* filename, int x,
                                 int y, int width, int height, bool flip, const char* image_type,
                                 const char* options) {
    if (!renderer || !filename || !codec_name) return 0;
    TextureMgrData* d = _mgr_data;
    if (!codec_known(d, codec_name, filename)) return 0;
    ImageCodec* codec = _texture_mgr_find_codec(d, codec_name);
    if (!rect_allowed(filename, width, height)) return 0;
    // Checked now, so the caller hears of a file that cannot be written (a FIFO, a missing folder) and
    // the saving thread never waits on one; the codec's own writer checks again when it opens it.
    if (!utils::file_writable(filename)) return 0;

    Image* image = new Image;
    if (!image->create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, PIXEL_FORMAT_RGBA_U8,
                       false, true)) {
        delete image;
        return 0;
    }
    renderer->get_color_buffer_v2(image->get_u8_ptr(), x, y, width, height);

    if (!d->save_thread) d->save_thread = new _save_image_thread;
    if (!d->save_params) d->save_params = new _save_image_thread_params;
    _save_image_thread_params* params = d->save_params;

    _save_image_data* item = new _save_image_data;
    item->filename = filename;
    item->flip = flip_for_codec(codec_name, flip);
    item->image = image;

    params->lock.acquire();
    if (image_type) params->image_type = image_type;
    if (options) params->options = options;
    params->codec = codec;
    params->queue.push_back(item);
    params->lock.release();

    if (!d->save_thread->started) {
        if (const int error = thread_start(&d->save_thread->handle, save_image_thread_proc, params)) {
            // Nothing would ever save it: the picture is not left queued.
            params->lock.acquire();
            params->queue.pop_back();
            params->lock.release();
            delete item;
            LogMgr::get()->tracef_error("Screenshot - %s not saved: the saving thread cannot start: %s.",
                                        filename, thread_start_failure(error));
            return 0;
        }
        d->save_thread->started = true;
    }
    return 1;
}

int TextureMgr::screenshot_get_num_image_saved() {
    TextureMgrData* d = _mgr_data;
    if (d->save_params) {
        d->save_params->lock.acquire();
        d->num_images_saved = static_cast<unsigned int>(d->save_params->num_saved);
        d->save_params->lock.release();
    }
    return static_cast<int>(d->num_images_saved);
}

void TextureMgr::screenshot_reset_num_image_saved_counter() {
    TextureMgrData* d = _mgr_data;
    if (d->save_params) {
        d->save_params->lock.acquire();
        d->save_params->num_saved = 0;
        d->save_params->lock.release();
    }
    d->num_images_saved = 0;
}

int TextureMgr::screenshot_get_image_queue_size() {
    TextureMgrData* d = _mgr_data;
    if (d->save_params) {
        d->save_params->lock.acquire();
        d->image_queue_size = static_cast<int>(d->save_params->queue.size());
        d->save_params->lock.release();
    }
    return d->image_queue_size;
}

int TextureMgr::screenshot_stop_image_saving_thread() {
    stop_save_image_thread();
    return 1;
}

int TextureMgr::stop_save_image_thread(bool save_queued) {
    TextureMgrData* d = _mgr_data;
    if (d->save_params && save_queued && d->save_thread && d->save_thread->started) {
        d->save_params->finish.store(true);
        const int queued = screenshot_get_image_queue_size();
        if (queued > 0)
            LogMgr::get()->tracef("Screenshot - the image-saving thread saves its %d queued images before it "
                                  "ends.",
                                  queued);
    }
    if (d->save_params) d->save_params->stop.store(true);
    if (d->save_thread) {
        if (d->save_thread->started) pthread_join(d->save_thread->handle, nullptr);
        delete d->save_thread;
        d->save_thread = nullptr;
    }
    if (d->save_params) {
        _save_image_thread_params* params = d->save_params;
        params->lock.acquire();
        d->num_images_saved = static_cast<unsigned int>(params->num_saved);
        d->image_queue_size = static_cast<int>(params->queue.size());
        params->lock.release();
        // The items still queued are discarded with their images.
        delete params;
        d->save_params = nullptr;
    }
    return 1;
}

} // namespace ksc
