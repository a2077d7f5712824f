/*
 * Gives each plug-in family its acquire and peek functions, and offers preloading by family or by
 * name. The macro turns every row of the families list into a pair of functions: acquire returns
 * the kernel's cached pointer or loads once and reads the cache again, while peek just reads it.
 * The load functions reduce acquire to 1 or 0, and the name table picks among them.
 */
#include "api/plugins/ksl_api_plugins.h"
#include "api/plugins/ksl_api_plugin_calls.h"

#include "ksl_kernel.h"

#include "base/ksc_plugin.h"
#include "gpu/ksc_texture.h"

#include <cctype>
#include <cstring>

namespace {

// The cached pointer, else one lazy load of the registered file and the pointer it left.
template <ksc::Plugin* (ksl::Kernel::*Cached)() const, int (ksl::Kernel::*Load)(), bool StartAgain>
ksc::Plugin* acquire() {
    ksl::Kernel* kernel = ksl::Kernel::get();
    if (ksc::Plugin* plugin = (kernel->*Cached)()) return plugin;
    if ((kernel->*Load)() == 0) return nullptr;
    // The loader returns a status and no pointer, so the slot is read again; it may still be
    // empty, hence the null test below.
    ksc::Plugin* plugin = (kernel->*Cached)();
    // Reached just by the call that did the loading, because a cached plug-in has returned above.
    if (StartAgain && plugin) plugin->start();
    return plugin;
}

} // namespace

#define KSL_API_PLUGIN_FAMILY(prefix, loader, start_again)                                                   \
    ksc::Plugin* ksl_##prefix##_get_plugin() {                                                               \
        return acquire<&ksl::Kernel::get_plugin_##loader, &ksl::Kernel::load_plugin_##loader,                \
                       start_again>();                                                                       \
    }                                                                                                        \
    ksc::Plugin* ksl_##prefix##_peek_plugin() {                                                              \
        return ksl::Kernel::get()->get_plugin_##loader();                                                    \
    }
#include "api/plugins/ksl_api_plugin_families.inc"
#undef KSL_API_PLUGIN_FAMILY

int ksl_box2d_load_plugin() {
    return ksl_box2d_get_plugin() ? 1 : 0;
}
int ksl_bullet3_load_plugin() {
    return ksl_bullet3_get_plugin() ? 1 : 0;
}
int ksl_ffmpeg_load_plugin() {
    return ksl_ffmpeg_get_plugin() ? 1 : 0;
}
int ksl_imagemagick_load_plugin() {
    return ksl_imagemagick_get_plugin() ? 1 : 0;
}
int ksl_openvr_load_plugin() {
    return ksl_openvr_get_plugin() ? 1 : 0;
}
int ksl_physx3_load_plugin() {
    return ksl_physx3_get_plugin() ? 1 : 0;
}
int ksl_physx4_load_plugin() {
    return ksl_physx4_get_plugin() ? 1 : 0;
}

namespace {

struct Preload {
    const char* name;
    int (*load)();
};

// Gives the table an entry of the same signature as the other families' load functions.
int load_spout() {
    return ksl_spout_get_plugin() ? 1 : 0;
}

const Preload kPreloads[] = {
    {"imagemagick", ksl_imagemagick_load_plugin},
    {"ffmpeg", ksl_ffmpeg_load_plugin},
    {"spout", load_spout},
    {"physx3", ksl_physx3_load_plugin},
    {"physx4", ksl_physx4_load_plugin},
    {"openvr", ksl_openvr_load_plugin},
    {"bullet3", ksl_bullet3_load_plugin},
};

} // namespace

int ksl_utils_load_plugin(const char* name) {
    if (!name) return 0;
    // Zero-filled, and the loop stops after 1023 characters, so the copy stays terminated.
    // "PhysX3" becomes "physx3"; a longer name is cut and matches no entry.
    char lowered[1024] = {};
    for (size_t i = 0; i + 1 < sizeof(lowered) && name[i]; ++i)
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    for (const Preload& preload : kPreloads)
        if (strcmp(lowered, preload.name) == 0) return preload.load();
    return 0;
}

namespace ksl::api {

int plugin_target(int window_id, int id, ksc::TextureData** out) {
    ksc::Texture* texture = static_cast<ksc::Texture*>(find_texture(window_id, id));
    // `out` is untouched when the id names no texture.
    if (!texture || !out) return 0;
    *out = texture->get_data_ptr();
    return 1;
}

} // namespace ksl::api
