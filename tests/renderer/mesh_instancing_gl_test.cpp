// Instanced meshes and vertex transfers on a real Mesa context: per-instance positions placing
// copies of a box, and vertex values moved between a mesh and GPU buffers.
#include <gtest/gtest.h>

#include "gl_mesh_scene.h"
#include "gl_test_pixels.h"
#include "gl_test_programs.h"
#include "gl_test_window.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"

#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;
using kstest::pixel_rgb;
using kstest::Rgb;

const int kWidth = 64, kHeight = 48;

GLWindowOptions gl45() {
    return kstest::gl45_options(kWidth, kHeight);
}

const Rgb kClear{51, 51, 51};

// At z = 0 the view spans about +-3.85 in X and +-2.89 in Y.
void begin_frame(ksc::Renderer* r, ksc::Camera& camera) {
    kstest::begin_camera_frame(r, camera, kWidth, kHeight);
}

// The size must leave out the literal's closing NUL, which is why callers pass sizeof - 1. A
// failed load is recorded with EXPECT, since ASSERT needs a void function, so the program is
// returned in that case too.
ksc::GpuProgram* load_program(ksc::Renderer* r, const char* text, size_t size) {
    // The test holds one reference: the materials give theirs back without a renderer.
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    EXPECT_EQ(1, program->load_from_memory(r, text, static_cast<unsigned int>(size)));
    return program;
}

// White in all three channels, so the expected pixels follow from the vertex colours alone.
ksc::Material* material_with(ksc::GpuProgram* program) {
    return kstest::material_with(program, 1.0f, 1.0f, 1.0f);
}

// Layout and size go in before build(), which each caller runs itself.
ksc::MeshBox* small_box(bool separate) {
    ksc::MeshBox* box = new ksc::MeshBox;
    ksc::MeshDataVertexAttribsAllocParams p;
    p.alloc_params.use_separate_arrays = separate;
    box->set_vertex_alloc_params(p);
    box->set_build_params(0.8f, 0.8f, 0.8f, 1, 1, 1);
    return box;
}

// World x at z = 0 to a pixel column: x = -2.5 gives 32 - 20.8, column 11, and x = 1.25 gives 32 +
// 10.4, column 42.
int to_px(float x) {
    return int(kWidth / 2 + x / 3.85f * kWidth / 2);
}
// World y to a row counted from the bottom, as GL reads pixels: y = 2.2 gives 24 + 18.3, row 42.
int to_py(float y) {
    return int(kHeight / 2 + y / 2.887f * kHeight / 2);
}

} // namespace

TEST(MeshInstancingGl, ThousandInstancesThreeDrawn) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program =
        load_program(r, kstest::kInstancedProgram, sizeof(kstest::kInstancedProgram) - 1);

    ksc::MeshBox* box = small_box(true);
    box->add_material(material_with(program));
    ASSERT_EQ(1, box->build());
    box->set_vertices_color(1.0f, 1.0f, 0.0f, 1.0f);
    ksc::InstancingInitParams params;
    // set_instance_positions() takes a bare pointer with no count, so the positions vector has to
    // hold as many entries as are asked for here.
    ASSERT_EQ(1, box->instancing_init(1000, params));
    // The first three instances stand in a row; every other one waits at the top of the view.
    std::vector<ksc::vec4> positions(1000, ksc::vec4(0.0f, 2.2f, 0.0f, 1.0f));
    positions[0] = ksc::vec4(-2.5f, 0, 0, 1);
    positions[1] = ksc::vec4(0, 0, 0, 1);
    positions[2] = ksc::vec4(2.5f, 0, 0, 1);
    ASSERT_EQ(1, box->set_instance_positions(positions.data()));
    box->instancing_set_num_instances_to_render(3);

    ksc::Camera camera;
    begin_frame(r, camera);
    box->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    const Rgb yellow{255, 255, 0};
    for (float x : {-2.5f, 0.0f, 2.5f})
        EXPECT_EQ(yellow, pixel_rgb(r, to_px(x), to_py(0))) << x;
    // Halfway between neighbours: the boxes are 0.8 wide, so the nearest sides are at about 2.1
    // and 0.4 and 1.25 falls on background.
    for (float x : {-1.25f, 1.25f})
        EXPECT_EQ(kClear, pixel_rgb(r, to_px(x), to_py(0))) << x;
    // The other 997 instances share this spot, so background here shows that the render count, not
    // the allocated count, limits the draw.
    EXPECT_EQ(kClear, pixel_rgb(r, to_px(0), to_py(2.2f)));

    // All thousand: the top spot fills.
    box->instancing_set_num_instances_to_render(1000);
    begin_frame(r, camera);
    box->render(r);
    EXPECT_EQ(yellow, pixel_rgb(r, to_px(0), to_py(2.2f)));

    // The box goes first: its material holds a reference to the program, and the test's own
    // release can return 0 only once that one is gone.
    box->release(r);
    EXPECT_EQ(0, program->release(r));
}

TEST(MeshTransferGl, PositionsRoundTripThroughAGpuBuffer) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();

    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate arrays" : "interleaved");
        ksc::MeshBox* a = small_box(separate);
        ksc::MeshBox* b = small_box(separate);
        ASSERT_EQ(1, a->build());
        ASSERT_EQ(1, b->build());
        const unsigned n = unsigned(a->get_num_vertices());
        // Moves b away from a, so the equality below can come only from the transfer and not from
        // two boxes built alike.
        b->translate_vertices_position(ksc::vec4(5, 5, 5, 0));

        ksc::GpuBuffer buffer;
        // A position travels as four floats, hence 16 bytes per vertex, packed from offset 0.
        ASSERT_EQ(1, buffer.alloc(r, ksc::GPU_BUFFER_SHADER_STORAGE, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_COPY,
                                  n * 16, nullptr));
        ASSERT_EQ(1, a->vertices_position_to_gpu_buffer(r, &buffer, 0, 16));
        EXPECT_EQ(nullptr, buffer.get_data()->mapped);
        // The last two flags choose the destination: true, false fills the CPU copy that
        // get_vertex_position() reads, while false, true in the colour test below writes the GPU
        // buffer.
        ASSERT_EQ(1, b->vertices_position_from_gpu_buffer(r, &buffer, 0, 16, n * 16, true, false));
        for (unsigned i = 0; i < n; ++i) {
            const ksc::vec4 pa = a->get_vertex_position(i), pb = b->get_vertex_position(i);
            EXPECT_EQ(pa.x, pb.x);
            EXPECT_EQ(pa.y, pb.y);
            EXPECT_EQ(pa.z, pb.z);
        }

        // A mapped buffer is used where it is and stays mapped.
        ASSERT_NE(nullptr, buffer.map(r, "GL_READ_WRITE"));
        EXPECT_EQ(1, a->vertices_normal_to_gpu_buffer(r, &buffer, 0, 16));
        EXPECT_NE(nullptr, buffer.get_data()->mapped);
        buffer.unmap(r);

        // Ranges past either end are cut: an offset outside the buffer moves nothing, a stride that
        // runs off the end writes only what fits, and a length beyond the store is cut to it.
        EXPECT_EQ(0, a->vertices_position_to_gpu_buffer(r, &buffer, int(n * 16), 16));
        EXPECT_EQ(0, a->vertices_position_to_gpu_buffer(r, &buffer, -16, 16));
        // With 64 bytes between positions, a store of n * 16 bytes has room for about a quarter of
        // the vertices; a partial transfer still returns 1.
        EXPECT_EQ(1, a->vertices_position_to_gpu_buffer(r, &buffer, 0, 64));
        // Only eight bytes remain after this offset, half a position, and the call still returns
        // 1.
        EXPECT_EQ(1, a->vertices_position_to_gpu_buffer(r, &buffer, int(n * 16 - 8), 0));
        EXPECT_EQ(1, b->vertices_position_from_gpu_buffer(r, &buffer, 0, 48, 0xFFFFFFFFu, true, false));
        // Whole-vertex copies are tried only with the interleaved layout, where the attributes of
        // a vertex lie together.
        if (!separate) {
            EXPECT_EQ(1, b->vertices_from_gpu_buffer(r, &buffer, 0, 0xFFFFFFFFu, true, false));
            EXPECT_EQ(1, a->vertices_to_gpu_buffer(r, &buffer, 0, 0));
        }

        buffer.free(r);
        a->release(r);
        b->release(r);
    }
}

TEST(MeshTransferGl, ColoursWrittenStraightIntoTheDrawnBuffer) {
    GLTestWindow w(gl45());
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    ksc::GpuProgram* program =
        load_program(r, kstest::kVertexColourProgram, sizeof(kstest::kVertexColourProgram) - 1);

    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate arrays" : "interleaved");
        ksc::MeshBox* box = small_box(separate);
        box->add_material(material_with(program));
        ASSERT_EQ(1, box->build());
        box->set_vertices_color(0.0f, 1.0f, 0.0f, 1.0f);
        ksc::Camera camera;
        begin_frame(r, camera);
        // Drawn green first, so that red in the second frame can come only from the direct write
        // into the GPU buffer.
        box->render(r);
        EXPECT_EQ((Rgb{0, 255, 0}), pixel_rgb(r, kWidth / 2, kHeight / 2));

        const unsigned n = unsigned(box->get_num_vertices());
        // Ten colours more than the box has vertices, and the count passed below says so, so the
        // call has to cope with a surplus. Green and blue stay 0 from the vector's own
        // initialisation.
        std::vector<float> red(size_t(n + 10) * 4);
        for (size_t i = 0; i < red.size(); i += 4) {
            red[i] = 1.0f;
            red[i + 3] = 1.0f;
        }
        ASSERT_EQ(1, box->vertices_color_from_vec4_buffer(r, red.data(), int(n + 10), false, true));
        begin_frame(r, camera);
        box->render(r);
        EXPECT_EQ((Rgb{255, 0, 0}), pixel_rgb(r, kWidth / 2, kHeight / 2));
        // The CPU copy kept its colour.
        EXPECT_EQ(1.0f, box->get_vertex_color(0).y);
        box->release(r);
    }
    // Both boxes are released by now, so the test's reference is the last one and the count
    // reaches 0.
    EXPECT_EQ(0, program->release(r));
}
