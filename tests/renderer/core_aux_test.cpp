// The auxiliary functions on a real Mesa context: the shadow-map texture matrix as a program sees
// it, and vertex colours lit on the CPU and then drawn.
#include <gtest/gtest.h>

#include "gl_mesh_scene.h"
#include "gl_test_programs.h"
#include "gl_test_window.h"
#include "objects/ksc_camera.h"
#include "kernel/ksc_core_aux.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_light.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"
#include "geometry/ksc_vertex.h"

#include <cstdlib>

namespace {

using kstest::GLTestWindow;

const int kWidth = 64, kHeight = 48;

// Both matrices are used, so neither uniform is optimised away.
const char kShadowProgram[] =
    "[Vertex_Shader]\n"
    "#version 130\n"
    "in vec4 ksl3d_Position;\n"
    "uniform mat4 KSC_TextureMatrix;\n"
    "uniform mat4 shadow_matrix;\n"
    "out vec4 tc;\n"
    "void main() {\n"
    "    tc = KSC_TextureMatrix * ksl3d_Position + shadow_matrix * ksl3d_Position;\n"
    "    gl_Position = ksl3d_Position;\n"
    "}\n"
    "[Pixel_Shader]\n"
    "#version 130\n"
    "in vec4 tc;\n"
    "void main() { gl_FragColor = tc; }\n";

// Taken by reference so that an array keeps its type: sizeof(kColourProgram) - 1 below then counts
// the characters of the text without the closing zero, where a pointer would give its own size.
const auto& kColourProgram = kstest::kVertexColourProgram;

// Has the shape of glGetUniformfv, whose address is looked up at run time with
// glXGetProcAddressARB.
typedef void (*GetUniformfv)(GLuint program, GLint location, GLfloat* values);

// A box whose vertices the lighting functions can reach.
class LitBox : public ksc::MeshBox {
public:
    // Hands out vertices from the same store that the test writes the lit colours into, by the
    // store's own index. Null before there is mesh data, so a caller has to check.
    ksc::Vertex* get_vertex(unsigned int index) override {
        ksc::GeometryCore* store = get_mesh_data();
        return store ? store->get_vertex(index) : nullptr;
    }
};

} // namespace

// Computes each matrix twice: first into a plain variable, then into the program's data. The
// second copy goes through the upload and is read back from GL, so a loss on the way shows as a
// difference between the two.
TEST(CoreAuxGl, ShadowMatrixReachesTheProgram) {
    GLTestWindow w(kstest::gl_window(3, 3, kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kShadowProgram, sizeof(kShadowProgram) - 1))
        << program->get_shaders_info_log();

    ksc::mat4 projection;
    projection.buildRHPerspectiveProjectionMatrix(45.0f, 1.0f, 1.0f, 30.0f, 0.0f);
    const ksc::mat4 light_view =
        ksc::mat4::lookat_rh(ksc::vec4(2, 6, 3, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 1));
    ksc::mat4 camera_view =
        ksc::mat4::lookat_rh(ksc::vec4(0, 1, 6, 1), ksc::vec4(0, 0, 0, 1), ksc::vec4(0, 1, 0, 1));
    ksc::mat4 with_camera, without_camera;
    // No program data here, so the result goes to the last argument alone. The calls further down
    // do the reverse: program data, and null for the output matrix.
    ksc::aux::shadow_mapping_compute_texture_matrix(projection, light_view, &camera_view, nullptr, nullptr,
                                                    &with_camera);
    ksc::aux::shadow_mapping_compute_texture_matrix(projection, light_view, nullptr, nullptr, nullptr,
                                                    &without_camera);

    // Recorded in the program's data, sent at the next upload.
    ksc::GpuProgramData* data = program->get_data_ptr();
    // A null uniform name picks the default one, which the table below reads back as
    // KSC_TextureMatrix. The next call names its uniform itself, so both matrices live side by
    // side in one program.
    EXPECT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, light_view, &camera_view, data,
                                                                 nullptr, nullptr));
    EXPECT_EQ(1, ksc::aux::shadow_mapping_compute_texture_matrix(projection, light_view, nullptr, data,
                                                                 "shadow_matrix", nullptr));
    // The program has to be in use before its uniforms are sent, because GL uploads to the current
    // program.
    ASSERT_EQ(1, program->bind(r));
    ASSERT_EQ(1, program->bind_uniforms(r));

    GetUniformfv get_uniform = reinterpret_cast<GetUniformfv>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetUniformfv")));
    ASSERT_NE(nullptr, get_uniform);
    struct Case {
        const char* name;
        const ksc::mat4* expected;
    };
    const Case cases[] = {{"KSC_TextureMatrix", &with_camera}, {"shadow_matrix", &without_camera}};
    for (const Case& c : cases) {
        // GL answers -1 for a uniform that is not active in the linked program. Stopping here
        // keeps the read below from asking for such a location.
        const int location = program->get_uniform_location(r, c.name);
        ASSERT_GE(location, 0) << c.name;
        float got[16] = {};
        get_uniform(static_cast<GLuint>(data->gpu_program_object), location, got);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(c.expected->m[i], got[i]) << c.name << " element " << i;
    }
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    program->unbind(r);
    // The test holds the one reference it took with add_ref, so 0 says that nothing else still
    // keeps the program.
    EXPECT_EQ(0, program->release(r));
}

// The default box is 2 units wide with 2 × 2 cells a side: the +Z face's middle vertex (0, 0, 1) faces a
// light 2 units away on the axis, radius 4: attenuation 0.5 and a full lambert term. White vertices, material
// ambient (0.2, 0.2, 0.4) and diffuse (0.6, 0.2, 0), white light: (0.2 + 0.6, 0.2 + 0.2, 0.4 + 0) × 0.5 =
// (0.4, 0.2, 0.2), so (102, 51, 51) in the middle.
TEST(CoreAuxGl, VertexColoursLitOnTheCpuAreDrawn) {
    GLTestWindow w(kstest::gl_window(3, 3, kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kColourProgram, sizeof(kColourProgram) - 1))
        << program->get_shaders_info_log();

    LitBox* box = new LitBox;
    ksc::Material* draw = new ksc::Material;
    draw->set_gpu_program(program);
    draw->gpu_program_apply_material_colors(true);
    // White, so that a program multiplying by the material's diffuse colour leaves the vertex
    // colours as they are.
    draw->set_diffuse(1, 1, 1, 1);
    box->add_material(draw);
    ASSERT_EQ(1, box->build());
    box->set_vertices_color(1, 1, 1, 1);

    // Used for the sums on the CPU and never added to the box, which is drawn with the other
    // material.
    ksc::Material lighting;
    lighting.set_ambient(0.2f, 0.2f, 0.4f, 1.0f);
    lighting.set_diffuse(0.6f, 0.2f, 0.0f, 1.0f);
    ksc::Light light;
    light.set_ambient(1, 1, 1, 1);
    light.set_diffuse(1, 1, 1, 1);
    light.set_radius(4.0f);
    light.set_position(0, 0, 3.0f);
    ksc::GeometryCore* store = box->get_mesh_data();
    ASSERT_NE(nullptr, store);
    const unsigned int count = static_cast<unsigned int>(box->get_num_vertices());
    // With no vertices the loop below would check nothing and still pass.
    ASSERT_GT(count, 0u);
    for (unsigned int i = 0; i < count; ++i) {
        ksc::vec4 c;
        ASSERT_TRUE(ksc::aux::compute_object_vertex_color(box, i, c, &lighting, &light, true)) << i;
        // Each index is computed and then overwritten once, so no vertex is lit from a colour that
        // was already lit.
        store->set_color(i, c);
    }

    ksc::Camera camera;
    kstest::begin_camera_frame(r, camera, kWidth, kHeight);
    glEnable(GL_CULL_FACE);
    box->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());

    unsigned char px[4] = {};
    // One pixel at (32, 24). Its centre is (32.5, 24.5), half a pixel off the window's middle, so
    // the colour is slightly interpolated; the tolerance of 2 covers that and the rounding.
    ASSERT_EQ(1, r->get_color_buffer_v2(px, kWidth / 2, kHeight / 2, 1, 1));
    const int expected[3] = {102, 51, 51};
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(expected[k] - px[k]), 2) << "channel " << k << ": " << int(px[k]);

    // The box goes first: the program's count can reach 0 on the next line only if the box and its
    // material no longer hold it.
    box->release(r);
    EXPECT_EQ(0, program->release(r));
}
