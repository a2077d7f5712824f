/*
 * Draws a cube map as the surroundings of the view, using one quad whose vertices serve directly
 * as clip-space positions. The built-in shaders undo the projection and the camera's rotation to
 * get the direction to sample. A load call stores the cube map, and the first render after that
 * creates a program if none was set. The skybox holds one reference each on quad, texture and
 * program, and _cleanup gives them back. Until a load succeeds, only the base object's render
 * runs.
 */
#include "scene/ksc_skybox.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "meshes/ksc_mesh_plane.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"

namespace ksc {

namespace {

// The built-in programs read the matrices under the names every object sends for its program,
// so the view's model-view and projection reach them without extra uniforms.
const char* const KSC_skybox_vs_gl2 =
    "#version 120\n"
    "uniform mat4 ksl3d_ModelViewMatrix;\n"
    "uniform mat4 ksl3d_ProjectionMatrix;\n"
    "mat4 invert(mat4 m) {\n"
    "    float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2], a03 = m[0][3];\n"
    "    float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2], a13 = m[1][3];\n"
    "    float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2], a23 = m[2][3];\n"
    "    float a30 = m[3][0], a31 = m[3][1], a32 = m[3][2], a33 = m[3][3];\n"
    "    float b00 = a00 * a11 - a01 * a10, b01 = a00 * a12 - a02 * a10;\n"
    "    float b02 = a00 * a13 - a03 * a10, b03 = a01 * a12 - a02 * a11;\n"
    "    float b04 = a01 * a13 - a03 * a11, b05 = a02 * a13 - a03 * a12;\n"
    "    float b06 = a20 * a31 - a21 * a30, b07 = a20 * a32 - a22 * a30;\n"
    "    float b08 = a20 * a33 - a23 * a30, b09 = a21 * a32 - a22 * a31;\n"
    "    float b10 = a21 * a33 - a23 * a31, b11 = a22 * a33 - a23 * a32;\n"
    "    float det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;\n"
    "    return mat4(a11 * b11 - a12 * b10 + a13 * b09, a02 * b10 - a01 * b11 - a03 * b09,\n"
    "                a31 * b05 - a32 * b04 + a33 * b03, a22 * b04 - a21 * b05 - a23 * b03,\n"
    "                a12 * b08 - a10 * b11 - a13 * b07, a00 * b11 - a02 * b08 + a03 * b07,\n"
    "                a32 * b02 - a30 * b05 - a33 * b01, a20 * b05 - a22 * b02 + a23 * b01,\n"
    "                a10 * b10 - a11 * b08 + a13 * b06, a01 * b08 - a00 * b10 - a03 * b06,\n"
    "                a30 * b04 - a31 * b02 + a33 * b00, a21 * b02 - a20 * b04 - a23 * b00,\n"
    "                a11 * b07 - a10 * b09 - a12 * b06, a00 * b09 - a01 * b07 + a02 * b06,\n"
    "                a31 * b01 - a30 * b03 - a32 * b00, a20 * b03 - a21 * b01 + a22 * b00) / det;\n"
    "}\n"
    "void main() {\n"
    "    mat4 r = ksl3d_ModelViewMatrix;\n"
    "    r[3][0] = 0.0;\n"
    "    r[3][1] = 0.0;\n"
    "    r[3][2] = 0.0;\n"
    "    gl_TexCoord[0] = invert(r) * invert(ksl3d_ProjectionMatrix) * gl_Vertex;\n"
    "    gl_Position = gl_Vertex;\n"
    "}\n";

// The direction is normalized per pixel, because interpolation between the vertices changes its
// length. The sign of x is turned because cube maps are sampled with left-handed axes.
const char* const KSC_skybox_ps_gl2 = "#version 120\n"
                                      "uniform samplerCube cubemap;\n"
                                      "void main() {\n"
                                      "    vec3 uv = gl_TexCoord[0].xyz;\n"
                                      "    uv.x *= -1.0;\n"
                                      "    gl_FragColor = textureCube(cubemap, normalize(uv));\n"
                                      "}\n";

// Zeroing the translation column drops the camera's position, so moving the camera does not shift
// the sky. The inverse projection takes the clip position to view space, and the inverse of the
// remaining matrix takes that to a world direction; there is no division by w, since only the
// direction of xyz is used. GLSL 1.50 has inverse() built in, which the 1.20 shader above spells
// out.
const char* const KSC_skybox_vs_gl3 =
    "#version 150\n"
    "in vec4 ksl3d_Position;\n"
    "uniform mat4 ksl3d_ModelViewMatrix;\n"
    "uniform mat4 ksl3d_ProjectionMatrix;\n"
    "out vec4 Vertex_UV;\n"
    "void main() {\n"
    "    mat4 r = ksl3d_ModelViewMatrix;\n"
    "    r[3][0] = 0.0;\n"
    "    r[3][1] = 0.0;\n"
    "    r[3][2] = 0.0;\n"
    "    Vertex_UV = inverse(r) * inverse(ksl3d_ProjectionMatrix) * ksl3d_Position;\n"
    "    gl_Position = ksl3d_Position;\n"
    "}\n";

const char* const KSC_skybox_ps_gl3 = "#version 150\n"
                                      "uniform samplerCube cubemap;\n"
                                      "in vec4 Vertex_UV;\n"
                                      "out vec4 Out_Color;\n"
                                      "void main() {\n"
                                      "    vec3 uv = Vertex_UV.xyz;\n"
                                      "    uv.x *= -1.0;\n"
                                      "    Out_Color = texture(cubemap, normalize(uv));\n"
                                      "}\n";

} // namespace

// Each pointer that is not null stands for one reference held by the skybox: code that stores one
// adds the reference, and code that clears it releases it.
struct Skybox::SkyboxData {
    MeshQuad* quad = nullptr;
    Texture* cubemap = nullptr;
    GpuProgram* cubemap_gpu_program = nullptr;
};

Skybox::Skybox() : _sky(new SkyboxData) {
    set_type(NODE_TYPE_SKYBOX);
    MeshQuad* quad = new MeshQuad;
    // The built-in shaders take these positions as clip coordinates, not pixels, so the quad fills
    // the view as long as it spans -1 to 1 on both axes. The same holds for sizes given to resize.
    quad->set_build_params(800.0f, 600.0f);
    quad->build(nullptr);
    quad->add_ref();
    _sky->quad = quad;
}

// After a regular cleanup all three pointers are null, so Object::_cleanup is not run a second
// time from here.
Skybox::~Skybox() {
    // Deleted outside the node life cycle: give back what cleanup would have, without a renderer.
    if (_sky->quad || _sky->cubemap || _sky->cubemap_gpu_program) Skybox::_cleanup(nullptr);
    delete _sky;
}

void Skybox::_release_cubemap(Renderer* renderer) {
    Texture* cubemap = _sky->cubemap;
    _sky->cubemap = nullptr;
    // A result above 0 means others still hold the texture. With the manager and the skybox as
    // holders, 2 falls to 1, and the manager is then asked to let go as well. At 0 the texture is
    // gone and must not be passed on.
    if (cubemap && cubemap->release(renderer, nullptr) > 0)
        TextureMgr::get()->release_texture(renderer, cubemap, nullptr);
}

void Skybox::_release_program(Renderer* renderer) {
    GpuProgram* program = _sky->cubemap_gpu_program;
    _sky->cubemap_gpu_program = nullptr;
    if (program && program->release(renderer, nullptr) > 0)
        GpuProgramMgr::get()->release_resource(renderer, program, nullptr);
}

int Skybox::load_all_faces_from_files(Renderer* renderer, const char** files, PIXEL_FORMAT format) {
    // The old cube map goes before the arguments are looked at, so after a failed load the skybox
    // has none and draws no sky.
    _release_cubemap(renderer);
    if (!files) return 0;
    return _keep_cubemap(renderer, TextureMgr::get()->create_texture_cube_from_files(files, false), format);
}

int Skybox::load_all_faces_from_memory(Renderer* renderer, unsigned char* const* data,
                                       const unsigned int* sizes, PIXEL_FORMAT format) {
    _release_cubemap(renderer);
    if (!data || !sizes) return 0;
    return _keep_cubemap(renderer, TextureMgr::get()->create_texture_cube_from_memory(data, sizes, false),
                         format);
}

int Skybox::_keep_cubemap(Renderer* renderer, Texture* cubemap, PIXEL_FORMAT format) {
    if (!cubemap) return 0;
    cubemap->gen_mipmaps(false);
    cubemap->update_pixel_format(format);
    if (cubemap->upload(renderer, 0, false) != 1) {
        // Nobody but the manager holds it: hand it back rather than keep a texture the GPU lacks.
        TextureMgr::get()->release_texture(renderer, cubemap, nullptr);
        return 0;
    }
    // Taken only after a successful upload: the failure path above counts on the manager being the
    // only holder.
    cubemap->add_ref();
    _sky->cubemap = cubemap;
    return 1;
}

int Skybox::load_all_faces_from_files(Renderer* renderer, const char* f0, const char* f1, const char* f2,
                                      const char* f3, const char* f4, const char* f5, PIXEL_FORMAT format) {
    const char* files[6] = {f0, f1, f2, f3, f4, f5};
    return load_all_faces_from_files(renderer, files, format);
}

void Skybox::set_cubemap_gpu_program(GpuProgram* program) {
    if (_sky->cubemap_gpu_program) _sky->cubemap_gpu_program->release(nullptr, nullptr);
    // Null brings back the built-in program at the next _render that has a cube map. A program
    // given here must read the cube map from texture unit 0, as only the built-in one has its
    // sampler set by this class.
    _sky->cubemap_gpu_program = program;
    if (program) program->add_ref();
}

GpuProgram* Skybox::get_cubemap_gpu_program() const {
    return _sky->cubemap_gpu_program;
}

Texture* Skybox::get_cubemap() const {
    return _sky->cubemap;
}

void Skybox::resize(float width, float height) {
    if (_sky->quad) _sky->quad->update_params(width, height);
}

int Skybox::_render(Renderer* renderer) {
    SkyboxData& s = *_sky;
    if (s.cubemap && s.quad) {
        // Created at render time, when the vertex array state tells which shader pair fits. If
        // creation fails the pointer stays null: the sky is skipped this time and the next render
        // tries again.
        if (!s.cubemap_gpu_program) {
            const bool gl2 = get_use_gl2_vertex_array_state();
            GpuProgram* program = GpuProgramMgr::get()->create_gpu_program_from_shaders(
                renderer, gl2 ? KSC_skybox_vs_gl2 : KSC_skybox_vs_gl3,
                gl2 ? KSC_skybox_ps_gl2 : KSC_skybox_ps_gl3, nullptr, nullptr, nullptr, nullptr,
                gl2 ? "KSC_skybox_gl2_prog" : "KSC_skybox_gl3_prog");
            if (program) {
                program->add_ref();
                s.cubemap_gpu_program = program;
                // A uniform is set on the program in use, so the bind comes first. The value stays
                // with the program, so setting it once is enough.
                program->bind(renderer);
                program->set_uniform_1i(renderer, "cubemap", 0);
            }
        } else {
            s.cubemap_gpu_program->bind(renderer);
        }
        if (s.cubemap_gpu_program) {
            GpuProgramData* active = renderer ? renderer->gpu_program_get_active_program() : nullptr;
            // Stays true when no active program is known; otherwise a program with generic vertex
            // attributes turns it off.
            bool builtin = true;
            if (active) {
                const bool generic = active->get_use_generic_vertex_attribs_state();
                set_opengl_2_3_rendering_states(!generic, nullptr);
                builtin = !generic;
            }
            bind_gpu_program_uniforms(renderer, active, builtin);
            s.cubemap->bind(renderer, 0);
            s.quad->render(renderer, nullptr);
        }
    }
    return Object::_render(renderer);
}

// Draws bare geometry: no program, uniforms or cube map are bound here, so the caller must have
// done that. Like the three calls below, it does nothing once _cleanup has dropped the quad.
void Skybox::render_geometry(Renderer* renderer) {
    if (_sky->quad) _sky->quad->render_geometry(renderer);
}
void Skybox::render_geometry_prepare(Renderer* renderer) {
    if (_sky->quad) _sky->quad->render_geometry_prepare(renderer);
}
void Skybox::render_geometry_draw(Renderer* renderer) {
    if (_sky->quad) _sky->quad->render_geometry_draw(renderer);
}
void Skybox::render_geometry_finish(Renderer* renderer) {
    if (_sky->quad) _sky->quad->render_geometry_finish(renderer);
}

int Skybox::_cleanup(Renderer* renderer) {
    if (_sky->quad) {
        // The quad is built only in the constructor, so a skybox that has been cleaned up can
        // still load a cube map but no longer draws it.
        _sky->quad->release(renderer, nullptr);
        _sky->quad = nullptr;
    }
    _release_cubemap(renderer);
    _release_program(renderer);
    return Object::_cleanup(renderer);
}

} // namespace ksc
