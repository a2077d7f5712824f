// A renderer that draws nothing and writes down the calls the object model makes on it. It answers
// as an OpenGL renderer would, so the object model takes its OpenGL paths.
#pragma once

#include "gpu/ksc_gpu_program_data.h"
#include "kstest_null_renderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kstest {

// One render_line call, with the line width in force when it was made, so a later width change
// does not alter earlier entries.
struct RecordedLine {
    ksc::vec4 p0, c0, p1, c1;
    float width;
};

class RecordingRenderer : public NullRenderer {
public:
    RecordingRenderer() {
        set_type(ksc::PLUGIN_TYPE_RENDERER);
        set_api_name("OpenGL");
        set_api_type(ksc::KSC_API3D_OPENGL);
    }

    // Text entries in call order. Lines, line widths and matrix reads leave no entry here.
    std::vector<std::string> calls;
    std::vector<RecordedLine> lines;
    // Handed out by reference, so a test can set them beforehand and the object model reads those
    // very matrices.
    ksc::mat4 projection, view;
    int viewport[4] = {0, 0, 0, 0};
    // Follows activate and deactivate; a borrowed pointer that this class never deletes.
    ksc::GpuProgramData* active = nullptr;
    float line_width = 1.0f;
    // Copies of the last matrices given to gl2_matrix_load, kept apart from the pair above.
    ksc::mat4 fixed_projection, fixed_view;

    ksc::mat4& get_projection_matrix() override { return projection; }
    ksc::mat4& get_view_matrix() override { return view; }
    int* get_viewport_ptr(ksc::RendererGpu*) override { return viewport; }

    // Any pointer may be null. The text tells which of model and texture were passed, but their
    // values are not kept. A null p or v leaves the earlier copy in place.
    void gl2_matrix_load(float* p, float* v, float* m, float* t) override {
        calls.push_back(std::string("gl2_matrix_load") + (m ? " model" : "") + (t ? " texture" : ""));
        if (p) fixed_projection = ksc::mat4(p);
        if (v) fixed_view = ksc::mat4(v);
    }
    // Reports failure for a null program, whereas activating null is recorded, clears the active
    // program and still returns 1.
    int gpu_program_bind_uniforms(ksc::GpuProgramData* p) override {
        calls.push_back(p ? "bind_uniforms" : "bind_uniforms null");
        return p ? 1 : 0;
    }
    ksc::GpuProgramData* gpu_program_get_active_program() override { return active; }
    int gpu_program_activate(ksc::GpuProgramData* p) override {
        calls.push_back(p ? "activate" : "activate null");
        active = p;
        return 1;
    }
    // Clears the active program whichever one is passed in.
    int gpu_program_deactivate(ksc::GpuProgramData*) override {
        calls.push_back("deactivate");
        active = nullptr;
        return 1;
    }
    void set_line_width(float w) override { line_width = w; }
    void render_line(const ksc::vec4& p0, const ksc::vec4& c0, const ksc::vec4& p1,
                     const ksc::vec4& c1) override {
        lines.push_back({p0, c0, p1, c1, line_width});
    }
    int gpu_program_set_uniform_4f(ksc::GpuProgramData* p, const char* name, float x, float y, float z,
                                   float w) override {
        // %g drops trailing zeros, so 1.0f is written as "1" and 0.5f as "0.5"; expected strings
        // must use that form. Text beyond the buffer is cut off.
        char text[160];
        snprintf(text, sizeof(text), "uniform4f %s %g %g %g %g", name, x, y, z, w);
        calls.push_back(text);
        // Also stores the value in the program's own data, where recorded_uniforms can find it.
        // With a null program only the text entry remains.
        if (p) p->set_uniform_4f(name, x, y, z, w);
        return 1;
    }
    int gpu_program_set_uniform_1f(ksc::GpuProgramData* p, const char* name, float x) override {
        char text[160];
        snprintf(text, sizeof(text), "uniform1f %s %g", name, x);
        calls.push_back(text);
        if (p) p->set_uniform_1f(name, x);
        return 1;
    }
    void light_set_colors(unsigned int light, const ksc::vec4& a, const ksc::vec4& d,
                          const ksc::vec4& s) override {
        char text[200];
        snprintf(text, sizeof(text), "light %u %g %g %g %g / %g %g %g %g / %g %g %g %g", light, a.x, a.y, a.z,
                 a.w, d.x, d.y, d.z, d.w, s.x, s.y, s.z, s.w);
        calls.push_back(text);
    }
    void material_set_colors(const ksc::vec4& a, const ksc::vec4& d, const ksc::vec4& s,
                             float shininess) override {
        // The fourth components are left out here, while the light entry includes them.
        char text[200];
        snprintf(text, sizeof(text), "material %g %g %g / %g %g %g / %g %g %g / %g", a.x, a.y, a.z, d.x, d.y,
                 d.z, s.x, s.y, s.z, shininess);
        calls.push_back(text);
    }
};

// Names of the uniforms recorded in a program's data, in the order they were first recorded.
inline std::vector<std::string> recorded_uniforms(const ksc::GpuProgramData& data) {
    std::vector<std::string> out;
    ksc::GpuProgramUniform** list = data.get_uniforms_list();
    // Stops at a missing list, at the count or at the first empty slot, whichever comes first.
    for (uint32_t i = 0; list && i < data.get_num_uniforms() && list[i]; ++i)
        out.push_back(list[i]->name);
    return out;
}

inline const ksc::GpuProgramUniform* recorded_uniform(const ksc::GpuProgramData& data, const char* name) {
    return data.find_uniform(name);
}

} // namespace kstest
