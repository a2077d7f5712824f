// What the engine tells optional plug-ins when its own objects go. The engine does not know the
// plug-ins' interfaces: the scripting families that reach them (engine/api) define these.
#pragma once

namespace ksc {
class Plugin;
class Renderer;
class Texture;
} // namespace ksc

namespace ksl {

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
