/*
 * Draws three coloured axis lines with a small shader program chosen by OpenGL version. The base
 * class builds and owns the program and the line set, and the two derived classes differ in the
 * transform they give the lines before drawing. init() must succeed before render() draws
 * anything, and cleanup() must run while the renderer still exists. The flag gl3_program, set
 * during init(), keeps the shaders, the line set and the later bind calls on the same attribute
 * path.
 */
#include "ksc_tripod_visualizer.h"

#include "ksc_camera.h"
#include "ksc_gpu_program.h"
#include "ksc_gpu_program_mgr.h"
#include "ksc_log.h"
#include "ksc_polyline.h"
#include "ksc_renderer.h"

namespace ksc {
namespace aux {

namespace {

// One vertex stage per GLSL version: position times the matrix, colour passed on.
const char kVertex150[] = "#version 150\n"
                          "in vec4 ksl3d_Position;\n"
                          "in vec4 ksl3d_Color;\n"
                          "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                          "out vec4 Vertex_Color;\n"
                          "void main() {\n"
                          "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
                          "    Vertex_Color = ksl3d_Color;\n"
                          "}\n";
// The input name has to match the output of the vertex stage, or the program does not link.
const char kPixel150[] = "#version 150\n"
                         "in vec4 Vertex_Color;\n"
                         "out vec4 Out_Color;\n"
                         "void main() { Out_Color = Vertex_Color; }\n";
const char kVertex130[] = "#version 130\n"
                          "in vec4 ksl3d_Position;\n"
                          "in vec4 ksl3d_Color;\n"
                          "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                          "out vec4 Vertex_Color;\n"
                          "void main() {\n"
                          "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
                          "    Vertex_Color = ksl3d_Color;\n"
                          "}\n";
const char kPixel130[] = "#version 130\n"
                         "in vec4 Vertex_Color;\n"
                         "out vec4 Out_Color;\n"
                         "void main() { Out_Color = Vertex_Color; }\n";
// Reads the built-in gl_Vertex and gl_Color instead of named attributes, which is why this version
// goes with gl3_program being false.
const char kVertex120[] = "#version 120\n"
                          "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                          "varying vec4 Vertex_Color;\n"
                          "void main() {\n"
                          "    gl_Position = ksl3d_ModelViewProjectionMatrix * gl_Vertex;\n"
                          "    Vertex_Color = gl_Color;\n"
                          "}\n";
const char kPixel120[] = "#version 120\n"
                         "varying vec4 Vertex_Color;\n"
                         "void main() { gl_FragColor = Vertex_Color; }\n";

} // namespace

// Null pointers mean "not created yet"; init() tests them to decide what to build.
TripodVisualizer::TripodVisualizer() : program(nullptr), axes(nullptr), gl3_program(false) {}

// Releases nothing, because that takes a renderer: call cleanup() before destroying the object.
TripodVisualizer::~TripodVisualizer() = default;

// May be called again: parts that exist are kept, and a failed program leaves the member null so
// that the next call retries.
int TripodVisualizer::init(Renderer* renderer) {
    if (!renderer) return 0;
    if (!program) {
        int major = 0, minor = 0;
        renderer->get_opengl_version(&major, &minor);
        const char* vertex = kVertex120;
        const char* pixel = kPixel120;
        gl3_program = true;
        // Versions 3.2 and up, such as 4.0, take the 150 shaders; 3.0 and 3.1 take 130; anything
        // below 3.0, such as 2.1, takes 120.
        if (major > 3 || (major == 3 && minor > 1)) {
            vertex = kVertex150;
            pixel = kPixel150;
        } else if (major == 3) {
            vertex = kVertex130;
            pixel = kPixel130;
        } else {
            gl3_program = false;
        }
        GpuProgramMgr* mgr = GpuProgramMgr::get();
        GpuProgram* p = mgr->create_gpu_program_from_shaders(renderer, vertex, pixel, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr);
        if (!p) return 0;
        if (!p->is_valid()) {
            // The log is read before the program it came from is released.
            const char* log = p->get_shaders_info_log();
            if (log && *log)
                LogMgr::get()->tracef_error("- tripod visualizer GPU program error: %s", log);
            else
                LogMgr::get()->trace_error("- tripod visualizer GPU program has erros");
            mgr->release_resource(renderer, p);
            return 0;
        }
        // A trial activation: the member is set only after it succeeds, so a non-null program has
        // passed each check.
        if (!p->activate(renderer)) {
            LogMgr::get()->trace_error("- unable to create the GPU program for the tripod visualizer.");
            mgr->release_resource(renderer, p);
            return 0;
        }
        p->deactivate(renderer);
        program = p;
    }
    if (!axes) {
        axes = new Polyline;
        // Relies on gl3_program, so the program has to be created before the axes.
        axes->set_opengl_2_3_rendering_states(!gl3_program, nullptr);
        // Six vertices make three separate segments; axis k owns vertices 2k and 2k + 1. The green
        // axis, k = 1, uses 2 and 3.
        axes->initialize(6, LINE_RENDER_MODE_LINES);
        const vec4 colors[3] = {vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1)};
        for (unsigned int k = 0; k < 3; ++k) {
            axes->set_vertex_color(2 * k, colors[k]);
            axes->set_vertex_color(2 * k + 1, colors[k]);
        }
        // Fills in the positions. It has to follow the creation of the axes, since set_scale()
        // does nothing without them.
        set_scale(1.0f);
    }
    return program && axes ? 1 : 0;
}

// Rewrites both ends of each axis. With s = 5 and k = 2, vertex 4 is the origin and vertex 5 is
// (0, 0, 5). A scale set before init() is lost, while a repeated init() keeps the current one.
void TripodVisualizer::set_scale(float s) {
    if (!axes) return;
    for (unsigned int k = 0; k < 3; ++k) {
        axes->set_vertex_position(2 * k, 0.0f, 0.0f, 0.0f);
        axes->set_vertex_position(2 * k + 1, k == 0 ? s : 0.0f, k == 1 ? s : 0.0f, k == 2 ? s : 0.0f);
    }
}

int TripodVisualizer::cleanup(Renderer* renderer) {
    if (program) GpuProgramMgr::get()->release_resource(renderer, program);
    if (axes) axes->release(renderer);
    // Cleared so that a second cleanup() does nothing and init() can build everything again.
    program = nullptr;
    axes = nullptr;
    return 1;
}

TripodVisualizerCamera::TripodVisualizerCamera() : camera(nullptr) {}

TripodVisualizerCamera::~TripodVisualizerCamera() = default;

int TripodVisualizerCamera::init(Renderer* renderer) {
    if (!TripodVisualizer::init(renderer)) return 0;
    if (!camera) {
        camera = new Camera;
        // Only a starting value: render() sets the real rectangle on each call.
        camera->set_viewport(0, 0, 100, 100);
        camera->build_projection_persp(45.0f, 1.0f, 1.0f, 100.0f, true);
        // The eye is 3 units from the origin on the z axis. At scale 1 an axis tip comes no closer
        // than 2 units, beyond the near distance of 1; a scale above 2 could bring a tip in front
        // of that plane.
        camera->set_view_params(vec4(0, 0, 3, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), true);
    }
    return 1;
}

int TripodVisualizerCamera::cleanup(Renderer* renderer) {
    if (camera) camera->release(renderer);
    camera = nullptr;
    return TripodVisualizer::cleanup(renderer);
}

void TripodVisualizerCamera::render(Renderer* renderer, Camera* view_camera, int x, int y, int width,
                                    int height) {
    // Covers calls before init() or after cleanup(), when the members are null.
    if (!renderer || !axes || !program || !view_camera || !camera) return;
    const bool fixed = !gl3_program;
    // The view's rotation only: the gizmo turns with the scene but stays in front of its camera.
    mat4 m = view_camera->get_view_matrix();
    // Elements 12 to 14 hold the translation: a view offset of (5, -2, -40) becomes zero, while
    // the rotation part stays.
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    axes->get_tripod()->set_transform(m);

    int saved[4] = {0, 0, 0, 0};
    // Saved because the small viewport replaces the caller's; it is put back after drawing, so
    // that later drawing is not confined to the gizmo's corner.
    renderer->get_viewport(nullptr, &saved[0], &saved[1], &saved[2], &saved[3]);
    camera->set_viewport(x, y, width, height);
    camera->bind(renderer, true, false, true, true, fixed);
    // The program is bound before its uniforms are set, and the axes already carry their new
    // transform by then.
    program->bind(renderer);
    axes->bind_gpu_program_uniforms(renderer, program->get_data_ptr(), fixed);
    axes->render(renderer, nullptr);
    renderer->set_viewport(nullptr, saved[0], saved[1], saved[2], saved[3]);
}

TripodVisualizerObject::TripodVisualizerObject() = default;

TripodVisualizerObject::~TripodVisualizerObject() = default;

int TripodVisualizerObject::init(Renderer* renderer) {
    return TripodVisualizer::init(renderer) == 1 ? 1 : 0;
}

int TripodVisualizerObject::cleanup(Renderer* renderer) {
    return TripodVisualizer::cleanup(renderer);
}

// Binds no camera and sets no viewport, so the caller must have its scene camera bound already.
// The lines take the object's full matrix, so any scale in it also stretches the axes.
void TripodVisualizerObject::render(Renderer* renderer, Object* object) {
    if (!renderer || !axes || !program || !object) return;
    const bool fixed = !gl3_program;
    axes->get_tripod()->set_transform(object->get_absolute_transform());
    program->bind(renderer);
    axes->bind_gpu_program_uniforms(renderer, program->get_data_ptr(), fixed);
    axes->render(renderer, nullptr);
}

} // namespace aux
} // namespace ksc
