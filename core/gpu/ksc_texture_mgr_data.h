// The texture manager's private record, shared by its two source files. Internal.
#pragma once

#include "gpu/ksc_image.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_thread.h"

#include <pthread.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ksc {

class ImageCodec;

// One queued screenshot; it owns its image.
struct _save_image_data {
    bool busy = false;
    bool flip = false;
    std::string filename;
    Image* image = nullptr;

    _save_image_data() = default;
    ~_save_image_data() { delete image; }
    _save_image_data(const _save_image_data&) = delete;
    _save_image_data& operator=(const _save_image_data&) = delete;
};

// Shared by the producer and the saving thread: `lock` guards the queue, the count and the
// settings; `stop` is read without it.
struct _save_image_thread_params {
    std::deque<_save_image_data*> queue; // owns its items
    int num_saved = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> finish{false}; // set before `stop`: what is queued is saved before the thread ends
    ImageCodec* codec = nullptr;
    std::string image_type;
    std::string options;
    ThreadLock lock;

    _save_image_thread_params() = default;
    ~_save_image_thread_params() {
        for (_save_image_data* item : queue)
            delete item;
    }
    _save_image_thread_params(const _save_image_thread_params&) = delete;
    _save_image_thread_params& operator=(const _save_image_thread_params&) = delete;
};

// The saving thread's record: the handle to join and whether a thread was started into it.
struct _save_image_thread {
    pthread_t handle{};
    bool started = false;
};

struct TextureMgr::TextureMgrData {
    std::vector<ImageCodec*> codecs;
    ImageCodec* last_codec = nullptr;
    std::string current_codec_name = "stb";
    std::string fallback_codec_name = "stb";
    // One image for every screenshot: windows ending on threads of their own take it one at a time,
    // or one window's picture would be saved under another's name.
    Image screenshot_image;
    std::mutex screenshot_lock;
    _save_image_thread* save_thread = nullptr;
    _save_image_thread_params* save_params = nullptr;
    unsigned int num_images_saved = 0;
    int image_queue_size = 0;
};

// The first registered codec whose name matches over at most 127 characters; null when none.
ImageCodec* _texture_mgr_find_codec(const TextureMgr::TextureMgrData* d, const char* name);

} // namespace ksc
