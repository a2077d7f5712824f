// Matrices by kind word for GPU programs and GPU buffers: camera and object kinds pick their matrix,
// an unknown kind sets nothing, and the transform orders build T, R and S as the order code says.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "ksl_api_frame.h"
#include "ksl_api_gpu_buffer.h"
#include "ksl_scene_node_camera.h"

#include "ksc_camera.h"
#include "ksc_gpu_program.h"
#include "ksc_gpu_program_data.h"
#include "ksc_mat4.h"

#include <string>

namespace {

// Sets matrices by kind word and compares what arrives, in a program's recorded uniforms or in a
// buffer's mapped memory, with the matrices of the camera object behind a scene node. SetUp aims
// the camera and creates a program without sources, and the tests then name both by id. The
// uniform tests need no shader, since they look the values up in the program's data. The buffer
// test has to bind and map first.
class GpuMatrixApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ksl::SceneNode* node = core->_scene_graph_create_default_node_camera(nullptr);
        ASSERT_NE(nullptr, node);
        ksl::api::file_in_window(window, node);
        camera_id = node->getid();
        camera = static_cast<ksc::Camera*>(node->get_KSC_node());
        camera->set_position(ksc::vec4(1.0f, 2.0f, 3.0f, 1.0f));
        camera->set_lookat(ksc::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        camera->build_projection_persp(60.0f, 1.0f, 0.1f, 100.0f, true);
        // Has to follow the position and look-at calls, so that the view matrix reflects them.
        camera->update_view_matrix();
        program_id = static_cast<int>(integer_of("return kz_gpu_program.create()"));
        ASSERT_GT(program_id, 0);
    }

    // The 4x4 matrix recorded under `name`, or null.
    const ksc::mat4* recorded(const char* name) {
        // A null answer also covers a uniform never set, which is how the test below shows that an
        // unknown kind recorded nothing.
        ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>(window->fetch_KSC_gpu_program(program_id));
        ksc::GpuProgramUniform* u = program ? program->get_data_ptr()->find_uniform(name) : nullptr;
        return u ? &u->matrix4f : nullptr;
    }

    static void expect_matrix(const ksc::mat4& expected, const ksc::mat4* actual) {
        ASSERT_NE(nullptr, actual);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m[i], actual->m[i], 1e-5f) << "element " << i;
    }

    std::string program() const { return std::to_string(program_id); }
    std::string cam() const { return std::to_string(camera_id); }

    int camera_id = 0;
    int program_id = 0;
    ksc::Camera* camera = nullptr;
};

TEST_F(GpuMatrixApiTest, UniformMatrixKindsPickTheirCameraMatrix) {
    // The third kind is unknown, yet the snippet as a whole must still run without a script error.
    ASSERT_TRUE(run("kz_gpu_program.uniform_matrix(" + program() + ", " + cam() +
                    ", 'iv', 'camera_inv_view', 0)\n" + "kz_gpu_program.uniform_matrix(" + program() + ", " +
                    cam() + ", 'vp', 'camera_view_projection', 0)\n" + "kz_gpu_program.uniform_matrix(" +
                    program() + ", " + cam() + ", 'none', 'light_view', 0)"))
        << error;
    expect_matrix(camera->get_inv_view_matrix(), recorded("iv"));
    // Projection stands on the left, so a point goes through the view matrix first.
    expect_matrix(camera->get_projection_matrix() * camera->get_view_matrix(), recorded("vp"));
    EXPECT_EQ(nullptr, recorded("none"));
}

TEST_F(GpuMatrixApiTest, TransformOrdersAndTheIdentityForAnUnknownOrder) {
    // All angles are 0, so order 0 is checked by its scale and translation alone. Order 5 is
    // unknown and must record the identity, not leave the uniform unset.
    ASSERT_TRUE(run("kz_gpu_program.uniform_transform_matrix_v1(" + program() +
                    ", 't', 1, 2, 3, 0, 0, 0, 2, 2, 2, 0)\n" + "kz_gpu_program.uniform_transform_matrix_v1(" +
                    program() + ", 'i', 1, 2, 3, 0, 0, 0, 2, 2, 2, 5)"))
        << error;
    ksc::mat4 ts;
    ts.init_scale(2.0f, 2.0f, 2.0f);
    ts.set_translate(1.0f, 2.0f, 3.0f);
    expect_matrix(ts, recorded("t"));
    expect_matrix(ksc::mat4(), recorded("i"));
}

TEST_F(GpuMatrixApiTest, BufferMatrixKindsWriteIntoTheMappedMemory) {
    int buffer = 0;
    // 128 bytes hold two matrices of 64, and the one written below takes the second half.
    ASSERT_EQ(1, ksl_gpu_buffer_create(0, &buffer, "STORAGE", "GL_DYNAMIC_DRAW", 128, nullptr));
    ASSERT_EQ(1, ksl_gpu_buffer_bind(0, buffer));
    ASSERT_NE(nullptr, ksl_gpu_buffer_map(0, buffer, "GL_READ_WRITE", nullptr));
    EXPECT_EQ(1, ksl_gpu_buffer_set_matrix4x4(0, buffer, 64, camera_id, "camera_inv_view"));
    EXPECT_EQ(0, ksl_gpu_buffer_set_matrix4x4(0, buffer, 0, camera_id, "nothing_known"));
    // A node of the wrong kind (a program is no object) sets nothing.
    EXPECT_EQ(0, ksl_gpu_buffer_set_matrix4x4(0, buffer, 0, program_id, "object_global_transform"));
    float x = 0, y = 0, z = 0, w = 0;
    // Element 12 lies 12 * 4 = 48 bytes into the matrix, so this reads bytes 112 to 127, its last
    // four floats and the end of the buffer.
    ASSERT_EQ(1, ksl_gpu_buffer_get_value_4f(0, buffer, 64 + 48, &x, &y, &z, &w));
    const ksc::mat4& inv_view = camera->get_inv_view_matrix();
    EXPECT_NEAR(inv_view.m[12], x, 1e-5f);
    EXPECT_NEAR(inv_view.m[13], y, 1e-5f);
    EXPECT_NEAR(inv_view.m[14], z, 1e-5f);
    EXPECT_NEAR(inv_view.m[15], w, 1e-5f);
    EXPECT_EQ(1, ksl_gpu_buffer_unmap(0, buffer));
}

} // namespace
