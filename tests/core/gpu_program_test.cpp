// The GPU program front without a renderer: naming, recording, refusals. What needs a GL context is
// in tests/renderer/gpu_program_gl_test.cpp.
#include "gpu/ksc_gpu_program.h"
#include "base/ksc_log.h"
#include "kstest.h"

#include <gtest/gtest.h>

#include "kstest_log.h"

#include <fstream>
#include <string>
#include <vector>

namespace {} // namespace

TEST(GpuProgram, ConstructionAndNaming) {
    ksc::GpuProgram p;
    EXPECT_TRUE(p.is_type_of(ksc::NODE_TYPE_RESOURCE));
    EXPECT_TRUE(p.is_type_of(ksc::NODE_TYPE_GPU_PROGRAM));
    EXPECT_EQ(std::string(p.get_name()), "GPU_program_" + std::to_string(p.getid()));
    // The record does not get the program's id at construction; it stays at -1 until set_name is
    // called.
    EXPECT_EQ(p.get_data_ptr()->get_gpu_program_id(), -1);
    EXPECT_FALSE(p.is_valid());
    EXPECT_EQ(p.get_renderer_id(), 0);

    // One call updates three things: the node's name, the name in the record and the id in the
    // record.
    p.set_name("sky");
    EXPECT_STREQ(p.get_name(), "sky");
    EXPECT_STREQ(p.get_data_ptr()->get_gpu_program_name(), "sky");
    EXPECT_EQ(p.get_data_ptr()->get_gpu_program_id(), p.getid());

    // A null name keeps both names but still records the id.
    ksc::GpuProgram q;
    std::string default_name = q.get_name();
    q.set_name(nullptr);
    EXPECT_EQ(std::string(q.get_name()), default_name);
    EXPECT_EQ(q.get_data_ptr()->get_gpu_program_id(), q.getid());

    // Written straight into the record to show that get_renderer_id reads from there and keeps no
    // copy of its own.
    p.get_data_ptr()->renderer_id = 7;
    EXPECT_EQ(p.get_renderer_id(), 7);
    p.set_valid_state(true);
    EXPECT_TRUE(p.get_data_ptr()->valid);
}

TEST(GpuProgram, WithoutARendererUniformsAreRecorded) {
    ksc::GpuProgram p;
    ksc::GpuProgramData* d = p.get_data_ptr();
    // With a null renderer the setters succeed by storing the value in the record, where
    // find_uniform can look it up by name.
    EXPECT_EQ(p.set_uniform_1f(nullptr, "alpha", 0.5f), 1);
    EXPECT_EQ(p.set_uniform_4f_v2(nullptr, "tint", ksc::vec4(1, 2, 3, 4)), 1);
    EXPECT_EQ(p.set_uniform_2i(nullptr, "cells", 3, 5), 1);
    ksc::vec3 pts[2] = {ksc::vec3(1, 2, 3), ksc::vec3(4, 5, 6)};
    EXPECT_EQ(p.set_uniform_3fv(nullptr, "pts", pts, 2), 1);
    ASSERT_NE(d->find_uniform("tint"), nullptr);
    EXPECT_EQ(d->find_uniform("tint")->kind, ksc::GPU_SHADER_UNIFORM_4F);
    EXPECT_EQ(d->find_uniform("tint")->float_values.z, 3.0f);
    EXPECT_EQ(d->find_uniform("cells")->int_values.y, 5);
    // The vectors are stored as one flat run of floats: element 5 is 1 * 3 + 2, the z of the
    // second vector.
    EXPECT_EQ(d->find_uniform("pts")->float_array[5], 6.0f);

    // Only the first matrix of an array is recorded.
    float three[48];
    // Each float equals its index, so a recorded value tells where it came from. The first matrix
    // covers 0 to 15 and the second would start at 16.
    for (int i = 0; i < 48; ++i)
        three[i] = static_cast<float>(i);
    EXPECT_EQ(p.set_uniform_4x4fv(nullptr, "bones", three, 3), 1);
    ksc::GpuProgramUniform* bones = d->find_uniform("bones");
    EXPECT_EQ(bones->kind, ksc::GPU_SHADER_UNIFORM_MAT4F);
    EXPECT_EQ(bones->matrix4f.m[15], 15.0f);
    // The count of 3 is not kept: the entry is stored as a single matrix.
    EXPECT_EQ(bones->array_count, 0);
    // Starting one float in makes the first element 1 instead of 0, so a copy taken from the wrong
    // place would show. Four matrices of nine floats use elements 1 to 36, inside the array.
    EXPECT_EQ(p.set_uniform_3x3fv(nullptr, "normal", three + 1, 4), 1);
    EXPECT_EQ(d->find_uniform("normal")->matrix3f[0], 1.0f);
    EXPECT_EQ(p.set_uniform_4x4fv(nullptr, "none", nullptr, 1), 0);

    EXPECT_EQ(p.set_uniform_subroutine(nullptr, 1, "shade", "red"), 1);
    // Subroutine choices are counted per stage, here for stage 1.
    EXPECT_EQ(d->subroutine_uniform_counts[1], 1);
}

TEST(GpuProgram, WithoutARendererGpuWorkIsRefused) {
    ksc::GpuProgram p;
    const char src[] = "[Vertex_Shader]\nvoid main(){}\n[Pixel_Shader]\nvoid main(){}\n";
    kstest::TempDir dir;
    std::string path = dir.file("p.glsl");
    // The file really exists and is closed by the end of this statement, so the refusals below
    // cannot come from a missing file.
    std::ofstream(path) << src;

    EXPECT_EQ(p.load_from_memory(nullptr, src, sizeof(src)), 0);
    EXPECT_EQ(p.load_from_file(nullptr, path.c_str()), 0);
    EXPECT_EQ(p.shader_load_from_memory(nullptr, 0, src, sizeof(src)), 0);
    EXPECT_EQ(p.shader_load_from_file(nullptr, 0, path.c_str()), 0);
    EXPECT_EQ(p.gl_spirv_shader_load_from_file(nullptr, 0, path.c_str()), 0);
    EXPECT_EQ(p.spirv_shader_module_load_from_file(nullptr, 0, path.c_str(), "main"), 0);
    EXPECT_EQ(p.d3d_load_from_file(nullptr, 0, path.c_str(), "main"), 0);
    // The refused loads must not leave a source text in the record.
    EXPECT_EQ(p.get_shader_source_code(0), nullptr);
    EXPECT_EQ(p.bind(nullptr), 0);
    EXPECT_EQ(p.unbind(nullptr), 0);
    EXPECT_EQ(p.bind_uniforms(nullptr), 0);
    EXPECT_EQ(p.run_compute(nullptr, 1, 1, 1), 0);
    // Lookups of a location or index answer -1, because 0 is a valid location in OpenGL. The other
    // calls report failure with 0.
    EXPECT_EQ(p.get_uniform_location(nullptr, "x"), -1);
    EXPECT_EQ(p.get_vertex_attrib_location(nullptr, "x"), -1);
    EXPECT_EQ(p.get_uniform_block_size(nullptr, "b", 0xFFFFFFFFu), 0);
    int size = 0, offset = 0;
    EXPECT_EQ(p.get_uniform_size_and_offset(nullptr, "x", &size, &offset), 0);
    EXPECT_EQ(p.get_interface_block_index(nullptr, "UNIFORM", "b"), -1);
}

TEST(GpuProgram, SmolvConversionsFailWithAnError) {
    // Has to exist before the conversions run, since their messages are counted at the end.
    kstest::LogCapture log;
    const unsigned char bytes[8] = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0};
    // A value other than 0, set again before each call, so that the 0 found afterwards must have
    // been written by the call.
    uint32_t out = 99;
    EXPECT_EQ(ksc::GpuProgram::spirv_to_smolv_memory(bytes, 8, &out, 0), nullptr);
    EXPECT_EQ(out, 0u);
    out = 99;
    EXPECT_EQ(ksc::GpuProgram::smolv_to_spirv_memory(bytes, 8, &out), nullptr);
    EXPECT_EQ(out, 0u);
    out = 99;
    EXPECT_EQ(ksc::GpuProgram::smolv_file_to_spirv_memory("/nonexistent.smolv", &out), nullptr);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(ksc::GpuProgram::spirv_to_smolv("/a.spv", "/b.smolv", 0), 0);
    EXPECT_EQ(ksc::GpuProgram::smolv_to_spirv("/a.smolv", "/b.spv"), 0);
    // Five calls give five lines, one error for each. The missing input file gets the same message
    // as the rest.
    ASSERT_EQ(log.lines().size(), 5u);
    for (const std::string& l : log.lines())
        EXPECT_NE(l.find("SMOL-V is not available"), std::string::npos) << l;
}

TEST(GpuProgram, CombinedStageLogs) {
    ksc::GpuProgram p;
    // With no logs the result is an empty string, not null.
    EXPECT_STREQ(p.get_shaders_info_log(), "");
    ksc::GpuProgramData* d = p.get_data_ptr();
    // The pixel log is stored first, yet the combined text lists the vertex stage first: the order
    // follows the stage index, not the order of the calls.
    d->set_shader_info_log(1, "0:3(1): error: x", 16);
    d->set_shader_info_log(0, "warn", 4);
    EXPECT_STREQ(p.get_shaders_info_log(),
                 "\nVertex shader info log: warn\nPixel shader info log: 0:3(1): error: x");
    // Clearing a log also removes its heading, and the combined text is built afresh from the logs
    // that remain.
    d->set_shader_info_log(0, nullptr, 0);
    EXPECT_STREQ(p.get_shaders_info_log(), "\nPixel shader info log: 0:3(1): error: x");
}

TEST(GpuProgram, CleanupWithoutARendererFreesTextsButKeepsUniforms) {
    // Allocated with new because the release at the end destroys it; a local object would then be
    // destroyed twice.
    ksc::GpuProgram* p = new ksc::GpuProgram;
    p->set_uniform_1f(nullptr, "keep", 1.0f);
    p->get_data_ptr()->set_shader_info_log(0, "log", 3);
    p->_cleanup(nullptr);
    EXPECT_EQ(p->get_data_ptr()->get_shader_info_log(0), nullptr);
    // _cleanup drops the built-in uniform names along with the logs, so those getters return null
    // until the names are set again.
    EXPECT_EQ(p->get_model_matrix_uniform_name(), nullptr);
    // Recorded uniform values are not part of what is freed and can still be found by name.
    EXPECT_NE(p->get_data_ptr()->find_uniform("keep"), nullptr);
    // Takes the one reference that the release below gives back. The pointer must not be used
    // after that.
    p->add_ref();
    EXPECT_EQ(p->release(nullptr), 0); // the last reference destroys it
}
