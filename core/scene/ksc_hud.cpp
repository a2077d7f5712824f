/*
 * Draws screen overlays with GPU objects that the overlays create for themselves: a textured quad
 * in a window rectangle and three coloured axis lines. Hud builds its camera, program and quad
 * during the first draw, while the tripod classes need init before render and draw nothing without
 * it. Shader sources are picked by the OpenGL version the renderer reports, and the geometry is
 * switched to the matching vertex and matrix path. Overlays placed in a window rectangle save the
 * viewport and restore it after drawing. Cleanup has to run with a renderer before destruction,
 * since the destructors free nothing.
 */
#include "scene/ksc_hud.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "base/ksc_log.h"
#include "meshes/ksc_mesh_plane.h"
#include "objects/ksc_polyline.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

#include <string>

namespace ksc {
namespace aux {

namespace {

// The output name Vertex_UV has to match the input of the pixel stage below, as GLSL links the two
// by name.
const char kHudVertex150[] = "#version 150\n"
                             "in vec4 ksl3d_Position;\n"
                             "in vec4 ksl3d_TexCoord0;\n"
                             "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                             "out vec4 Vertex_UV;\n"
                             "void main() {\n"
                             "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
                             "    Vertex_UV = ksl3d_TexCoord0;\n"
                             "}\n";
// Negating v flips the image vertically. With a repeating wrap mode v = 0.25 becomes -0.25, which
// reads the same row as 0.75; a clamping mode would read the edge row instead.
const char kHudPixel150[] = "#version 150\n"
                            "uniform sampler2D tex0;\n"
                            "in vec4 Vertex_UV;\n"
                            "out vec4 Out_Color;\n"
                            "void main() {\n"
                            "    vec2 uv = Vertex_UV.xy;\n"
                            "    uv.y *= -1.0;\n"
                            "    Out_Color = texture(tex0, uv);\n"
                            "}\n";
// The 1.20 pair reads the built-in attributes gl_Vertex and gl_MultiTexCoord0, so the quad has to
// be submitted through the GL 2 vertex arrays that _setup_quad turns on for the same versions.
const char kHudVertex120[] = "#version 120\n"
                             "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                             "void main() {\n"
                             "    gl_Position = ksl3d_ModelViewProjectionMatrix * gl_Vertex;\n"
                             "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                             "}\n";
const char kHudPixel120[] = "#version 120\n"
                            "uniform sampler2D tex0;\n"
                            "void main() {\n"
                            "    vec2 uv = gl_TexCoord[0].xy;\n"
                            "    uv.y *= -1.0;\n"
                            "    gl_FragColor = texture2D(tex0, uv);\n"
                            "}\n";

// Both numbers start at 0, so if the renderer writes nothing the result counts as older than 3 and
// selects the GLSL 1.20 path.
int gl_major(Renderer* renderer) {
    int major = 0, minor = 0;
    renderer->get_opengl_version(&major, &minor);
    return major;
}

// A program of the two stages, checked: an invalid one or one that cannot be activated is logged,
// given back to the manager and answered as null. The program is left inactive.
GpuProgram* create_overlay_program(Renderer* renderer, const char* vertex, const char* pixel,
                                   const char* label, const char* activation_error) {
    GpuProgramMgr* mgr = GpuProgramMgr::get();
    GpuProgram* p = mgr->create_gpu_program_from_shaders(renderer, vertex, pixel, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr);
    if (!p) return nullptr;
    if (!p->is_valid()) {
        const char* log = p->get_shaders_info_log();
        // The log may be null or empty; either way the message without details is used.
        if (log && *log)
            LogMgr::get()->tracef_error("- %s GPU program error: %s", label, log);
        else
            LogMgr::get()->tracef_error("- %s GPU program has erros", label);
        mgr->release_resource(renderer, p);
        return nullptr;
    }
    // A program can pass the validity test and still fail to activate, so it is tried once here,
    // before a caller stores the pointer.
    if (!p->activate(renderer)) {
        LogMgr::get()->trace_error(activation_error);
        mgr->release_resource(renderer, p);
        return nullptr;
    }
    p->deactivate(renderer);
    return p;
}

// The tripod's stages by GLSL version: position times the matrix, colour passed on. 1.30 and 1.50
// read the same inputs; 1.20 reads the built-in ones.
const char kTripodVertexBody[] = "in vec4 ksl3d_Position;\n"
                                 "in vec4 ksl3d_Color;\n"
                                 "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                                 "out vec4 Vertex_Color;\n"
                                 "void main() {\n"
                                 "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
                                 "    Vertex_Color = ksl3d_Color;\n"
                                 "}\n";
// Neither this body nor the vertex one has a #version line: TripodVisualizer::init puts it in
// front, because GLSL wants it ahead of all other code.
const char kTripodPixelBody[] = "in vec4 Vertex_Color;\n"
                                "out vec4 Out_Color;\n"
                                "void main() { Out_Color = Vertex_Color; }\n";
const char kTripodVertex120[] = "#version 120\n"
                                "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                                "varying vec4 Vertex_Color;\n"
                                "void main() {\n"
                                "    gl_Position = ksl3d_ModelViewProjectionMatrix * gl_Vertex;\n"
                                "    Vertex_Color = gl_Color;\n"
                                "}\n";
const char kTripodPixel120[] = "#version 120\n"
                               "varying vec4 Vertex_Color;\n"
                               "void main() { gl_FragColor = Vertex_Color; }\n";

} // namespace

Hud::Hud() : camera(nullptr), program(nullptr), quad(nullptr), texture(nullptr) {}

Hud::~Hud() = default;

// Replaces the Hud's texture. The old one is released before the new file is loaded, so a failed
// load also loses the previous image. A null renderer or path returns earlier and leaves the
// current texture in place.
int Hud::init_texture(Renderer* renderer, const char* path) {
    if (!renderer || !path) return 0;
    TextureMgr* mgr = TextureMgr::get();
    if (texture) {
        mgr->release_texture(renderer, texture, nullptr);
        texture = nullptr;
    }
    Texture* t = mgr->create_texture_2d_from_file(path, false, PIXEL_FORMAT_RGBA_U8);
    if (!t) {
        LogMgr::get()->tracef_error("- Unable to load texture (%s).", path);
        return 0;
    }
    // The new texture stays in a local until the upload succeeds, so the member never points at
    // one the renderer could not take.
    if (!t->upload(renderer, 0, false)) {
        LogMgr::get()->tracef_error("- Unable to upload texture (%s) to renderer.", path);
        mgr->release_texture(renderer, t, nullptr);
        return 0;
    }
    texture = t;
    return 1;
}

void Hud::render(Renderer* renderer, int x, int y, int width, int height, bool blending,
                 RENDERER_BLEND_FACTOR src, RENDERER_BLEND_FACTOR dst) {
    if (texture) render(renderer, texture, x, y, width, height, blending, src, dst);
}

bool Hud::_setup_program(Renderer* renderer) {
    const bool gl3 = gl_major(renderer) > 2;
    program = create_overlay_program(renderer, gl3 ? kHudVertex150 : kHudVertex120,
                                     gl3 ? kHudPixel150 : kHudPixel120, "KSC_hud_tex_ortho_proj_XXXX",
                                     "- unable to create the GPU program KSC_hud_tex_ortho_proj_XXXX.");
    if (!program) return false;
    // The sampler reads unit 0, the unit that render binds the texture to. A uniform value is kept
    // by its program, so setting it once after creation is enough, and the program is active while
    // it is set.
    program->activate(renderer);
    program->set_uniform_1i(renderer, "tex0", 0);
    program->deactivate(renderer);
    return true;
}

// The 2 x 2 quad spanning -1 to 1 on X and Y, interleaved.
bool Hud::_setup_quad(Renderer* renderer) {
    // The mesh stays in a local until it is built. On failure it is released and quad remains
    // null, so the next draw tries again.
    MeshQuad* m = new MeshQuad;
    MeshDataVertexAttribsAllocParams params = *m->get_vertex_alloc_params();
    // Turning separate arrays off selects the interleaved layout; it has to be set before build
    // creates the vertices.
    params.alloc_params.use_separate_arrays = false;
    m->set_vertex_alloc_params(params);
    // The size matches the -1 to 1 volume of the camera's orthographic projection, so the quad
    // fills the viewport exactly, whatever its size in pixels.
    m->set_build_params(2.0f, 2.0f);
    if (!m->build()) {
        m->release(renderer);
        return false;
    }
    // The same version test as in _setup_program, so that vertices and matrices arrive where the
    // chosen shaders read them: on major version 2 both states are on, from 3 upwards both are
    // off.
    const bool gl3 = gl_major(renderer) > 2;
    m->set_use_gl2_vertex_array_state(!gl3);
    m->set_use_fixed_mvp_matrices_state(!gl3);
    quad = m;
    return true;
}

void Hud::render(Renderer* renderer, Texture* t, int x, int y, int width, int height, bool blending,
                 RENDERER_BLEND_FACTOR src, RENDERER_BLEND_FACTOR dst) {
    if (!renderer || !t) return;
    // Built once and kept. Later draws only change the viewport, because the projection does not
    // depend on the window rectangle.
    if (!camera) {
        camera = new Camera;
        camera->set_viewport(x, y, width, height);
        camera->build_projection_ortho(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, true);
        camera->set_view_params(vec4(0.0f, 0.0f, 1.0f, 0.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                vec4(0.0f, 1.0f, 0.0f, 0.0f), true);
    }
    // A program that fails leaves the renderer's state untouched; the next draw tries again.
    if (!program && !_setup_program(renderer)) return;
    if (!quad && !_setup_quad(renderer)) return;

    // Read before the overlay's own viewport takes effect, so that the last line can put the
    // caller's rectangle back.
    int saved[4] = {0, 0, 0, 0};
    renderer->get_viewport(nullptr, &saved[0], &saved[1], &saved[2], &saved[3]);

    // With culling off the quad shows whichever way its winding faces, and fill mode keeps an
    // earlier wireframe setting from reducing it to lines. These rasterizer settings are not put
    // back after the draw.
    renderer->rasterizer_set_cull_state(false);
    renderer->rasterizer_set_cull_face(RENDERER_POLYGON_FACE_BACK);
    renderer->rasterizer_set_polygon_mode(RENDERER_POLYGON_FACE_FRONT_AND_BACK, RENDERER_POLYGON_MODE_FILL);
    renderer->rasterizer_apply_state();
    // Without the depth test the quad covers what is already drawn, and OpenGL then leaves the
    // depth buffer unwritten as well.
    renderer->set_depth_test_state(false);
    renderer->set_blend_state(blending);
    if (blending) renderer->set_blend_factors(src, dst);

    renderer->set_scissor_state(true);
    camera->set_viewport(x, y, width, height);
    camera->bind(renderer, true, true, true, true, false);
    program->bind(renderer);
    t->bind(renderer, 0);
    quad->render(renderer, nullptr);
    renderer->set_scissor_state(false);

    // These are fixed values, not saved ones: a caller that had blending on or the depth test off
    // has to set that again.
    renderer->set_blend_state(false);
    renderer->set_depth_test_state(true);
    renderer->set_viewport(nullptr, saved[0], saved[1], saved[2], saved[3]);
}

// With the pointers back at null, a second call releases nothing and a later draw builds camera,
// program and quad again. The Hud's own texture needs a new init_texture. A texture passed to
// render belongs to the caller and is not released here.
void Hud::cleanup(Renderer* renderer) {
    if (program) GpuProgramMgr::get()->release_resource(renderer, program);
    if (texture) TextureMgr::get()->release_texture(renderer, texture, nullptr);
    if (quad) quad->release(renderer);
    if (camera) camera->release(renderer);
    program = nullptr;
    texture = nullptr;
    quad = nullptr;
    camera = nullptr;
}

TripodVisualizer::TripodVisualizer() : program(nullptr), axes(nullptr), gl3_program(false) {}

// Releasing the program and the axes takes a renderer, which a destructor does not have.
TripodVisualizer::~TripodVisualizer() = default;

// Can be called repeatedly: what exists is kept, so a call after a failure builds only the rest,
// and a scale set earlier survives.
int TripodVisualizer::init(Renderer* renderer) {
    if (!renderer) return 0;
    if (!program) {
        int major = 0, minor = 0;
        renderer->get_opengl_version(&major, &minor);
        // Stored with the program, because render later needs to know which kind of shader was
        // built.
        gl3_program = major >= 3;
        // Version 3.1 gives "#version 130", while 3.2 and 4.0 give "#version 150". Below 3 the
        // complete 1.20 sources are used and the strings built here are ignored.
        const char* version = major > 3 || (major == 3 && minor > 1) ? "#version 150\n" : "#version 130\n";
        const std::string vertex = std::string(version) + kTripodVertexBody;
        const std::string pixel = std::string(version) + kTripodPixelBody;
        program = create_overlay_program(renderer, gl3_program ? vertex.c_str() : kTripodVertex120,
                                         gl3_program ? pixel.c_str() : kTripodPixel120, "tripod visualizer",
                                         "- unable to create the GPU program for the tripod visualizer.");
        if (!program) return 0;
    }
    if (!axes) {
        axes = new Polyline;
        axes->set_opengl_2_3_rendering_states(!gl3_program, nullptr);
        // Six vertices taken in pairs make three separate lines: 0 and 1 for X, 2 and 3 for Y, 4
        // and 5 for Z. Both ends of a pair get the same colour, so no line fades into another.
        axes->initialize(6, LINE_RENDER_MODE_LINES);
        const vec4 colors[3] = {vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1)};
        for (unsigned int k = 0; k < 3; ++k) {
            axes->set_vertex_color(2 * k, colors[k]);
            axes->set_vertex_color(2 * k + 1, colors[k]);
        }
        set_scale(1.0f);
    }
    return program && axes ? 1 : 0;
}

// Even vertices stay at the origin and odd ones move out along their axis. With s = 2 vertex 1 is
// at (2, 0, 0), vertex 3 at (0, 2, 0) and vertex 5 at (0, 0, 2). A negative s points the axes the
// other way.
void TripodVisualizer::set_scale(float s) {
    if (!axes) return;
    for (unsigned int k = 0; k < 3; ++k) {
        axes->set_vertex_position(2 * k, 0.0f, 0.0f, 0.0f);
        axes->set_vertex_position(2 * k + 1, k == 0 ? s : 0.0f, k == 1 ? s : 0.0f, k == 2 ? s : 0.0f);
    }
}

// Axes created by a later init start again at scale 1.
int TripodVisualizer::cleanup(Renderer* renderer) {
    if (program) GpuProgramMgr::get()->release_resource(renderer, program);
    if (axes) axes->release(renderer);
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
        camera->set_viewport(0, 0, 100, 100);
        // Seen from a distance of 3, a 45 degree view reaches 3 * tan(22.5 degrees), about 1.24
        // units, to each side of the origin. Axes of length 1 fit; a larger set_scale can push
        // their ends out of the picture.
        camera->build_projection_persp(45.0f, 1.0f, 1.0f, 100.0f, true);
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
    if (!renderer || !axes || !program || !view_camera || !camera) return;
    const bool fixed = !gl3_program;
    // The view's rotation only: the gizmo turns with the scene but stays in front of its camera.
    mat4 m = view_camera->get_view_matrix();
    // Elements 12 to 14 hold the translation. The matrix is a local copy, so the view camera keeps
    // its own position.
    m.m[12] = m.m[13] = m.m[14] = 0.0f;
    axes->get_tripod()->set_transform(m);

    int saved[4] = {0, 0, 0, 0};
    renderer->get_viewport(nullptr, &saved[0], &saved[1], &saved[2], &saved[3]);
    camera->set_viewport(x, y, width, height);
    // The call that binds the uniforms is given no camera, so the gizmo's camera has to be bound
    // before it for its matrices to be the current ones.
    camera->bind(renderer, true, false, true, true, fixed);
    program->bind(renderer);
    axes->bind_gpu_program_uniforms(renderer, program->get_data_ptr(), fixed);
    axes->render(renderer, nullptr);
    // Only the viewport is put back. A caller that goes on drawing the scene has to bind its own
    // camera again.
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

// Sets neither camera nor viewport: the axes are drawn with the ones the caller left in place, so
// the scene's camera has to be bound first. They use the object's transform as it is at the time
// of the call.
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
