// A window of the scene: the settings the host opens it with, and the engine window bound to it.
// The scene readers and writer and the host read and write the settings as fields.
#pragma once

#include "ksl_scene_node.h"

#include "base/ksc_vec.h"

#include <string>

namespace ksl {

class Window3D;

class SceneNodeWindow : public SceneNode {
public:
    SceneNodeWindow();
    ~SceneNodeWindow() override;

    // Sets every setting to its default; named "node_window_<id>".
    int init() override;

    // At most 255 characters; null is ignored.
    void set_caption(const char* caption);
    const char* get_caption() const { return caption; }
    // The window this node describes (Window3D::bind_scene_node links the two).
    void set_win3d(Window3D* window) { win3d = window; }
    Window3D* get_win3d() const { return win3d; }
    void set_shared_win3d_name(const char* name);
    const char* get_shared_win3d_name() const { return shared_win3d_name.c_str(); }
    void set_msaa(const char* text); // at most 127 characters
    const char* get_msaa() const { return msaa; }
    // At most 31 characters.
    void set_renderer_type(const char* text);
    const char* get_renderer_type() const { return renderer_type; }

    void set_color_bits(int bits) { color_bits = bits; }
    int get_color_bits() const { return color_bits; }
    void set_depth_bits(int bits) { depth_bits = bits; }
    int get_depth_bits() const { return depth_bits; }
    void set_build_gl_ext_list(bool state) { build_gl_ext_list = state; }
    bool get_build_gl_ext_list() const { return build_gl_ext_list; }
    void set_init_delay(int delay) { init_delay = delay; }
    int get_init_delay() const { return init_delay; }
    void set_gl_version_major(int v) { gl_version_major = v; }
    int get_gl_version_major() const { return gl_version_major; }
    void set_gl_version_minor(int v) { gl_version_minor = v; }
    int get_gl_version_minor() const { return gl_version_minor; }
    void set_fullscreen(bool state) { fullscreen = state; }
    bool get_fullscreen() const { return fullscreen; }
    void set_width(int w) { width = w; }
    int get_width() const { return width; }
    void set_height(int h) { height = h; }
    int get_height() const { return height; }
    void set_bg_color(float r, float g, float b, float a) { bg_color = ksc::vec4(r, g, b, a); }
    void set_bg_color(const float* rgba); // null is ignored
    ksc::vec4 get_bg_color() const { return bg_color; }
    void set_vsync_state(bool state) { vsync = state; }
    bool get_vsync_state() const { return vsync; }
    void set_ref_grid_state(bool state) { ref_grid = state; }
    bool get_ref_grid_state() const { return ref_grid; }
    void set_alpha(float a) { alpha = a; }
    float get_alpha() const { return alpha; }

    int width;
    int height;
    int x_offset;
    int y_offset;
    int color_bits;
    int depth_bits;
    ksc::vec4 bg_color;
    bool fullscreen;
    bool use_desktop_resolution;
    bool vsync;
    bool ref_grid;
    char caption[256];
    Window3D* win3d;
    std::string shared_win3d_name; // a name, kept whole
    char msaa[128];
    int gl_version_major;
    int gl_version_minor;
    bool gl_core_profile;
    bool gl_debug_profile;
    bool gl_forward_compatible;
    bool double_buffer;
    bool sw_renderer;
    bool build_gl_ext_list;
    int init_delay;
    bool display_progress_bar;
    bool resizable;
    int style;
    bool menubar;
    float alpha;
    int rpi_alpha_flag;
    int render_timer_interval; // milliseconds; -1 for none
    bool separate_render_thread;
    bool syphon_enabled;
    bool update_title_bar;
    unsigned gpu_index;
    int vk_present_mode;
    char renderer_type[32];
    std::string vk_instance_layers;
    std::string vk_instance_extensions;
    std::string vk_device_layers;
    std::string vk_device_extensions;
    std::string renderer_options;
};

} // namespace ksl
