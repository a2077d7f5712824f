// What the engine tells optional plug-ins when its own objects go. The engine does not know the
// plug-ins' interfaces: the scripting families that reach them (engine/api) install the hooks when
// the library loads (api/ksl_api_families.cpp); without them nothing is told.
#pragma once

namespace ksc {
class Plugin;
class Renderer;
class Texture;
} // namespace ksc

namespace ksl {

struct PluginNotices {
    void (*texture_release)(ksc::Texture* texture);
    void (*window_cleanup)(ksc::Plugin* scanner, ksc::Renderer* renderer);
    void (*vr_frame_begin)(ksc::Plugin* vr);
    void (*vr_frame_end)(ksc::Plugin* vr);
};

// Takes the hooks, which must live as long as the library; null hooks (or none) notify nothing.
void plugin_notices_install(const PluginNotices* notices);

// Before a texture node's core texture is released: the image-processing plug-in, when one is
// filed, forgets the image it attached to the texture.
void plugin_notice_texture_release(ksc::Texture* texture);
// While a window is cleaned up with an artifact scanner filed: the scanner cleans up for the window's
// renderer.
void plugin_notice_window_cleanup(ksc::Plugin* scanner, ksc::Renderer* renderer);
// When a window's frame begins and ends with the virtual-reality hooks asked for and a virtual-reality
// plug-in filed, on the thread that renders the window: the plug-in's frame begin (null) and frame end (0).
void plugin_notice_vr_frame_begin(ksc::Plugin* vr);
void plugin_notice_vr_frame_end(ksc::Plugin* vr);

} // namespace ksl
