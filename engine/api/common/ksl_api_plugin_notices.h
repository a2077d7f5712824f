// The families' answers to the engine's plug-in notices (ksl_plugin_notices.h), each defined by the
// family that reaches the plug-in; api/ksl_api_families.cpp installs them as the engine's hooks.
#pragma once

namespace ksc {
class Plugin;
class Renderer;
class Texture;
} // namespace ksc

namespace ksl::api {

// The image-processing family (ksl_api_imagemagick.cpp): the plug-in forgets the texture's image.
void notice_texture_release(ksc::Texture* texture);
// The artifact scanner family (ksl_api_as.cpp): the scanner cleans up for the renderer.
void notice_window_cleanup(ksc::Plugin* scanner, ksc::Renderer* renderer);
// The virtual-reality family (ksl_api_openvr.cpp): the plug-in's frame begin and end.
void notice_vr_frame_begin(ksc::Plugin* vr);
void notice_vr_frame_end(ksc::Plugin* vr);

} // namespace ksl::api
