/*
 * Gives a window node its default settings and copies caller texts into it. Some texts live in
 * fixed char arrays filled through set_text, which cuts what does not fit, while others are
 * strings of any length. No window is opened or closed here.
 */
#include "ksl_scene_node_window.h"

#include <cstdio>
#include <cstring>

namespace ksl {

namespace {

// N is deduced from the array, so the limit follows the field's declaration: a 40-character
// renderer type in char[32] keeps its first 31 characters and a NUL. The field is cleared before
// the copy, so text must not point into it.
template <size_t N> void set_text(char (&field)[N], const char* text) {
    if (!text) return;
    memset(field, 0, N);
    snprintf(field, N, "%s", text);
}

} // namespace

SceneNodeWindow::SceneNodeWindow() : SceneNode(SCENE_NODE_TYPE_WINDOW) {
    // The plain fields have no initialisers in the class, so this call gives them their first
    // values.
    SceneNodeWindow::init();
}

SceneNodeWindow::~SceneNodeWindow() = default;

int SceneNodeWindow::init() {
    width = 800;
    height = 600;
    x_offset = -1;
    y_offset = -1;
    color_bits = 32;
    depth_bits = 24;
    bg_color = ksc::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    fullscreen = false;
    use_desktop_resolution = false;
    vsync = true;
    ref_grid = true;
    set_text(caption, "Kestrun demo");
    // Only forgets the window; the node does not delete it.
    win3d = nullptr;
    shared_win3d_name.clear();
    set_text(msaa, "Off");
    gl_version_major = 2;
    gl_version_minor = 1;
    gl_core_profile = false;
    gl_debug_profile = false;
    gl_forward_compatible = false;
    double_buffer = true;
    sw_renderer = false;
    build_gl_ext_list = true;
    init_delay = 0;
    display_progress_bar = false;
    resizable = true;
    style = 1;
    menubar = true;
    alpha = 1.0f;
    rpi_alpha_flag = 1;
    render_timer_interval = -1;
    separate_render_thread = true;
    syphon_enabled = true;
    update_title_bar = true;
    gpu_index = 0;
    vk_present_mode = 0;
    set_text(renderer_type, "OpenGL");
    vk_instance_layers.clear();
    vk_instance_extensions.clear();
    vk_device_layers.clear();
    vk_device_extensions.clear();
    renderer_options.clear();
    make_default_name("node_window");
    return SceneNode::init();
}

void SceneNodeWindow::set_caption(const char* text) {
    set_text(caption, text);
}
void SceneNodeWindow::set_shared_win3d_name(const char* name) {
    if (name) shared_win3d_name = name;
}
void SceneNodeWindow::set_msaa(const char* text) {
    set_text(msaa, text);
}
void SceneNodeWindow::set_renderer_type(const char* text) {
    set_text(renderer_type, text);
}

// Reads four consecutive floats.
void SceneNodeWindow::set_bg_color(const float* rgba) {
    if (rgba) bg_color = ksc::vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

} // namespace ksl
