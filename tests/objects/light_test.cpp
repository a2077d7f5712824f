/*
 * Checks what a light hands to a renderer when it is bound. Binding takes one of two routes: the
 * fixed-function light call, which is on by default, or uniforms on the active GPU program. The
 * tests bind to a recording renderer and compare its calls as strings, so the order of the calls
 * matters as well as their values. A uniform name is made of the light's base name, an underscore
 * and the light index.
 */
#include <gtest/gtest.h>

#include "objects/ksc_light.h"
#include "recording_renderer.h"

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

TEST(Light, TypeAndDefaults) {
    ksc::Light light;
    EXPECT_EQ(ksc::NODE_TYPE_LIGHT, light.get_type());
    EXPECT_TRUE(light.is_type_of(ksc::NODE_TYPE_NODE));
    EXPECT_TRUE(light.is_type_of(ksc::NODE_TYPE_OBJECT));
    EXPECT_FALSE(light.is_type_of(ksc::NODE_TYPE_MESH));
    EXPECT_EQ(0u, light.get_index());
    EXPECT_EQ(10000.0f, light.get_radius());
    EXPECT_TRUE(light.is_fixed_pipeline_enabled());
    EXPECT_STREQ("ksc_light_position", light.get_position_uniform_name());
    EXPECT_STREQ("ksc_light_radius", light.get_radius_uniform_name());
    EXPECT_STREQ("ksc_light_ambient", light.get_ambient_uniform_name());
    EXPECT_STREQ("ksc_light_diffuse", light.get_diffuse_uniform_name());
    EXPECT_STREQ("ksc_light_specular", light.get_specular_uniform_name());
    EXPECT_NE(nullptr, light.get_light_data());
    light.bind(nullptr); // nothing to do, nothing to crash
}

TEST(Light, FixedPipelineGetsTheColours) {
    kstest::RecordingRenderer r;
    ksc::GpuProgramData program;
    // A program is active on purpose: while the fixed pipeline is enabled, bind must leave its
    // uniforms alone.
    r.active = &program;
    ksc::Light light;
    light.bind(&r);
    EXPECT_EQ((Calls{"light 0 0.2 0.2 0.2 1 / 1 1 0.8 1 / 0.6 0.6 0.6 1"}), r.calls);
    EXPECT_TRUE(kstest::recorded_uniforms(program).empty());
}

TEST(Light, UniformsOnTheActiveProgram) {
    kstest::RecordingRenderer r;
    ksc::GpuProgramData program;
    ksc::Light light;
    light.enable_fixed_pipeline(false);
    light.set_index(3);
    light.set_position(1, 2, 3);
    light.set_radius(50);
    light.set_ambient(0.1f, 0.2f, 0.3f, 1);
    light.set_diffuse(ksc::vec4(0.4f, 0.5f, 0.6f, 1));
    light.set_specular(0.7f, 0.8f, 0.9f, 1);

    // The uniform route depends on the active program, so without one the light is skipped and
    // does not fall back to the fixed pipeline.
    light.bind(&r); // no active program: nothing
    EXPECT_TRUE(r.calls.empty());

    r.active = &program;
    light.bind(&r);
    EXPECT_EQ(
        (Calls{"uniform4f ksc_light_position_3 1 2 3 1", "uniform1f ksc_light_radius_3 50",
               "uniform4f ksc_light_ambient_3 0.1 0.2 0.3 1", "uniform4f ksc_light_diffuse_3 0.4 0.5 0.6 1",
               "uniform4f ksc_light_specular_3 0.7 0.8 0.9 1"}),
        r.calls);
    EXPECT_EQ((std::vector<std::string>{"ksc_light_position_3", "ksc_light_radius_3", "ksc_light_ambient_3",
                                        "ksc_light_diffuse_3", "ksc_light_specular_3"}),
              kstest::recorded_uniforms(program));
}

TEST(Light, NamesAndPosition) {
    kstest::RecordingRenderer r;
    ksc::GpuProgramData program;
    r.active = &program;

    ksc::Object parent;
    ksc::Light light;
    parent.add_child(&light);
    parent.set_position(100, 0, 0);
    light.set_position(1, 0, 0);
    light.enable_fixed_pipeline(false);
    // A null base name switches that uniform off, which is why four calls are expected below, not
    // five.
    light.set_radius_uniform_name(nullptr);
    light.set_ambient_uniform_name("amb");
    // With "_0" added the name would have 202 characters. Cutting it to 127 loses the index, so
    // lights with such a base name would share one uniform name.
    const std::string long_base(200, 'x');
    light.set_specular_uniform_name(long_base.c_str());
    EXPECT_EQ(nullptr, light.get_radius_uniform_name());
    EXPECT_STREQ("amb", light.get_ambient_uniform_name());

    light.bind(&r);
    ASSERT_EQ(4u, r.calls.size());
    EXPECT_EQ("uniform4f ksc_light_position_0 1 0 0 1", r.calls[0]); // its local position
    EXPECT_EQ("uniform4f amb_0 0.2 0.2 0.2 1", r.calls[1]);
    EXPECT_EQ("uniform4f ksc_light_diffuse_0 1 1 0.8 1", r.calls[2]);
    // A composed name longer than 127 characters is cut.
    EXPECT_EQ("uniform4f " + long_base.substr(0, 127) + " 0.6 0.6 0.6 1", r.calls[3]);
    // The light is declared after its parent and so is destroyed first. Emptying the list keeps
    // the parent from holding a pointer to a dead child.
    parent.clear_children_list();
}
