/*
 * Turns script ids into the current window's core objects and hands the text calls to the
 * FreeTypeGL plug-in. A script loads a font texture, makes a text object with it and adds strings,
 * then renders either in one call or in the three stages of set-up, draws and finish. No state is
 * kept here between calls: the renderer, text objects and programs are looked up each time, so the
 * window that holds them has to be current.
 */
#include "api/utils/ksl_api_utils_ftgl.h"
#include "api/common/ksl_api_plugin_calls.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_plugin_interfaces.h"
#include "text/ksc_font.h"

using namespace ksl;

namespace {

// For the calls that begin some work, before which the plug-in may not have been needed yet.
ksc::FreeTypeGLPluginInterface* acquired() {
    return api::plugin_as<ksc::FreeTypeGLPluginInterface>(ksl_ftgl_get_plugin());
}

// For calls that work on what earlier ones made. Without the plug-in there is nothing to draw or
// release, so they answer 0 and do not bring it in just for that.
ksc::FreeTypeGLPluginInterface* peeked() {
    return api::plugin_as<ksc::FreeTypeGLPluginInterface>(ksl_ftgl_peek_plugin());
}

// The current window's renderer, text object and GPU program; null when it has none.
ksc::Renderer* renderer() {
    // The 0 stands for the current window, here and in the two lookups below.
    return api::renderer(0);
}

ksc::Font* text_object(int id) {
    // The cast is unchecked and relies on the font lookup giving nothing but fonts; a null stays
    // null.
    return static_cast<ksc::Font*>(api::find_font(0, id));
}

ksc::GpuProgram* program(int id) {
    return static_cast<ksc::GpuProgram*>(api::find_gpu_program(0, id));
}

} // namespace

int ksl_utils_ftgl_font_load(int* id, const char* path, float size, uint32_t a, uint32_t b, int c, float d) {
    ksc::FreeTypeGLPluginInterface* plugin = acquired();
    if (!plugin) return 0;
    const int font = plugin->font_load(renderer(), path, size, a, b, c, d);
    if (id) *id = font;
    // The return value only sums up the id: an answer of 0 or -1 still reaches `id`, but the call
    // returns 0.
    return font >= 1 ? 1 : 0;
}

int ksl_utils_ftgl_font_kill(int font_texture) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->font_kill(renderer(), font_texture) : 0;
}

int ksl_utils_ftgl_font_killall() {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->font_killall(renderer()) : 0;
}

int ksl_utils_ftgl_text2d_init(int* id, int font_texture, const char* text) {
    // Checked before the plug-in is acquired and the node made, so the 0 from a failed font load
    // can be passed straight in without leaving a stray node in the scene.
    if (font_texture == 0) {
        if (id) *id = 0;
        return 0;
    }
    ksc::FreeTypeGLPluginInterface* plugin = acquired();
    if (!plugin) return 0;
    // The node comes before the plug-in call because the plug-in fills the core font that the node
    // holds.
    SceneNodeFont* node = api::create_node(
        0, true, [](CoreServices* engine) { return engine->_scene_graph_create_default_node_font(nullptr); });
    if (!node) return 0;
    // What the plug-in answers is its own: the node stays, empty when it refused.
    plugin->text2d_init(static_cast<ksc::Font*>(node->get_KSC_node()), font_texture, text);
    return api::created(node, id);
}

int ksl_utils_ftgl_text2d_cleanup(int text) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_cleanup(renderer(), text_object(text)) : 0;
}

int ksl_utils_ftgl_text2d_add(int text, float v0, float v1, float v2, float v3, float v4, float v5,
                              const char* chars) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    if (!plugin || !chars) return 0;
    // The plug-in takes the text ahead of the numbers while scripts give it last, so the arguments
    // change places here and in text3d_add.
    return plugin->text2d_add(text_object(text), chars, v0, v1, v2, v3, v4, v5);
}

int ksl_utils_ftgl_text3d_add(int text, float v0, float v1, float v2, float v3, float v4, float v5, float v6,
                              const char* chars) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text3d_add(text_object(text), chars, v0, v1, v2, v3, v4, v5, v6) : 0;
}

// Renders in a single call and takes no GPU program from the script, unlike the staged calls
// below.
int ksl_utils_ftgl_text2d_render(int text) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_render(renderer(), text_object(text)) : 0;
}

int ksl_utils_ftgl_text2d_clear(int text) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_clear(renderer(), text_object(text)) : 0;
}

// The program is not remembered for the later stages, which is why each draw is given its id
// again.
int ksl_utils_ftgl_text2d_render_setup(int gpu_program) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_render_setup(renderer(), program(gpu_program)) : 0;
}

int ksl_utils_ftgl_text2d_render_draw(int text, int gpu_program) {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_render_draw(renderer(), text_object(text), program(gpu_program)) : 0;
}

// Only the renderer is passed, so the window that was current at set-up should still be current
// here.
int ksl_utils_ftgl_text2d_render_finish() {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->text2d_render_finish(renderer()) : 0;
}

int ksl_utils_ftgl_demo_start(const char* text) {
    // Tested first so that the plug-in is not acquired when there is no core to run the demo.
    if (!api::core()) return 0;
    ksc::FreeTypeGLPluginInterface* plugin = acquired();
    return plugin ? plugin->demo_start(renderer(), text) : 0;
}

// Only peeks: a demo cannot be running while the plug-in is absent.
int ksl_utils_ftgl_demo_stop() {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->demo_stop(renderer()) : 0;
}

int ksl_utils_ftgl_demo_render() {
    ksc::FreeTypeGLPluginInterface* plugin = peeked();
    return plugin ? plugin->demo_render(renderer()) : 0;
}
