// A small scene for mesh drawing tests: a GL 4.5 window, a camera 5 units out on +Z looking at the
// origin over a dark grey clear, and materials that tint a program's vertex colours.
// Include gtest before this header.
#pragma once

#include "gl_test_pixels.h"
#include "gl_test_window.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"

#include <GL/gl.h>

namespace kstest {

inline GLWindowOptions gl45_options(int width, int height) {
    return gl_window(4, 5, width, height);
}

// Clears to (51, 51, 51) with depth testing on; at z = 0 the view spans about +-2.89 in Y.
inline void begin_camera_frame(ksc::Renderer* r, ksc::Camera& camera, int width, int height) {
    camera.set_viewport(0, 0, width, height);
    camera.set_position(ksc::vec4(0, 0, 5, 1));
    camera.build_projection_persp(60.0f, float(width) / float(height), 0.5f, 50.0f, true);
    camera.bind(r, true, false, true, true, false);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
}

// A material drawing through `program` with the diffuse colour (r, g, b).
inline ksc::Material* material_with(ksc::GpuProgram* program, float r, float g, float b) {
    ksc::Material* m = new ksc::Material;
    m->set_gpu_program(program);
    m->gpu_program_apply_material_colors(true);
    m->set_diffuse(r, g, b, 1.0f);
    return m;
}

} // namespace kstest
