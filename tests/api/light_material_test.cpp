// kz_light and kz_material on a real window: a light's colours on the uniform path reach the GPU
// program under its indexed names (read back as pixels), a material binds its program and samples its
// texture at the unit offset, texture list indices are held to the count, and the listings.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_light.h"
#include "api/scene/ksl_api_material.h"
#include "ksl_scene_node_texture.h"

#include "gpu/ksc_texture.h"
#include "objects/ksc_light.h"
#include "objects/ksc_material.h"

#include <string>
#include <vector>

namespace {

using Rgba = std::array<unsigned char, 4>;

// A triangle over the whole viewport from the vertex index.
const char* const kShaders = R"(
VS = [[#version 130
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}]]
LIGHT2 = [[#version 130
uniform vec4 ksc_light_diffuse_2;
void main() { gl_FragColor = ksc_light_diffuse_2; }]]
SAMPLE = [[#version 130
uniform sampler2D tex;
void main() { gl_FragColor = texture2D(tex, vec2(0.5, 0.5)); }]]
function clear() kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1) end
)";

class LightMaterialApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_TRUE(run(kShaders)) << error;
    }
    template <class T> T* core_node(long long id) {
        return static_cast<T*>(window->fetch_KSC_node_from_cache(static_cast<int>(id)));
    }
    // A 2 x 2 texture of the window in one colour (texel units: 0 to 255), uploaded; its id.
    int solid_texture(float r, float g, float b) {
        ksl::SceneNode* node = core->_scene_graph_create_default_node_texture(nullptr);
        if (!node) return 0;
        window->add_scene_node(node);
        auto* texture = static_cast<ksc::Texture*>(node->get_KSC_node());
        if (texture->create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true) != 1) return 0;
        for (unsigned i = 0; i < 4; ++i)
            texture->set_texel_2d(i % 2, i / 2, ksc::vec4(r, g, b, 255));
        texture->upload(window->get_renderer(), 0, true);
        return node->getid();
    }
};

TEST_F(LightMaterialApiTest, ListingsHoldTheirEntriesInOrder) {
    EXPECT_EQ((std::vector<std::string>{"kz_light.create", "kz_light.bind", "kz_light.enable_double_side",
                                        "kz_light.set_index", "kz_light.set_ambient", "kz_light.get_ambient",
                                        "kz_light.set_diffuse", "kz_light.get_diffuse",
                                        "kz_light.set_specular", "kz_light.get_specular"}),
              kstest::module_listing(log, "light"));
    const std::vector<std::string> material = kstest::module_listing(log, "material");
    ASSERT_EQ(13u, material.size());
    EXPECT_EQ("kz_material.bind", material.front());
    EXPECT_EQ("kz_material.get_texture", material[5]);
    EXPECT_EQ("kz_material.vk_descriptorset_bind", material.back());
}

TEST_F(LightMaterialApiTest, LightStartsWithItsColoursAndKeepsWhatIsSet) {
    const long long id = integer_of("L = kz_light.create(3)\nreturn L");
    ASSERT_GT(id, 0);
    ASSERT_NE(nullptr, core_node<ksc::Light>(id));
    EXPECT_EQ(3u, core_node<ksc::Light>(id)->get_index());
    const std::vector<double> ambient = numbers_of("return kz_light.get_ambient(L)");
    EXPECT_EQ((std::vector<double>{0.2f, 0.2f, 0.2f, 1.0}), ambient);
    EXPECT_EQ((std::vector<double>{1, 1, 0.8f, 1}), numbers_of("return kz_light.get_diffuse(L)"));
    ASSERT_TRUE(run("kz_light.set_specular(L, 0.1, 0.2, 0.3, 0.4)")) << error;
    EXPECT_EQ((std::vector<double>{0.1f, 0.2f, 0.3f, 0.4f}), numbers_of("return kz_light.get_specular(L)"));
    // A camera id is no light: four zeros.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
              numbers_of("local c = kz_camera.create_persp(60, 1, 1, 10)\nreturn kz_light.get_diffuse(c)"));
    EXPECT_EQ(0, ksl_light_set_index(0, 0, 1));
}

TEST_F(LightMaterialApiTest, UniformPathSendsTheIndexedNames) {
    const long long id = integer_of("L = kz_light.create(0)\nreturn L");
    ASSERT_GT(id, 0);
    core_node<ksc::Light>(id)->enable_fixed_pipeline(false);
    ASSERT_TRUE(run("P = kz_gpu_program.create(VS, LIGHT2)\n"
                    "kz_light.set_index(L, 2)\nkz_light.set_diffuse(L, 0, 1, 0, 1)\n"
                    "clear()\nkz_gpu_program.bind(P)\nkz_light.bind(L)\nkz_renderer.draw_triangles(3, 0)"))
        << error;
    EXPECT_EQ((Rgba{0, 255, 0, 255}), center_pixel());
    // The fixed path sends no uniform: a new colour does not reach the program.
    core_node<ksc::Light>(id)->enable_fixed_pipeline(true);
    ASSERT_TRUE(run("kz_light.set_diffuse(L, 1, 0, 0, 1)\n"
                    "clear()\nkz_gpu_program.bind(P)\nkz_light.bind(L)\nkz_renderer.draw_triangles(3, 0)"))
        << error;
    EXPECT_EQ((Rgba{0, 255, 0, 255}), center_pixel());
}

TEST_F(LightMaterialApiTest, MaterialSamplesItsTextureAtTheUnitOffset) {
    const int red = solid_texture(255, 0, 0);
    const int blue = solid_texture(0, 0, 255);
    ASSERT_GT(red, 0);
    ASSERT_GT(blue, 0);
    const long long id = integer_of("M = kz_material.create()\nP = kz_gpu_program.create(VS, SAMPLE)\n"
                                    "kz_gpu_program.bind(P)\nkz_gpu_program.gpu_uniform1i(P, 'tex', 1)\n"
                                    "kz_material.set_gpu_program(M, P)\n"
                                    "kz_material.add_texture(M, " +
                                    std::to_string(red) + ")\nreturn M");
    ASSERT_GT(id, 0);
    EXPECT_GT(integer_of("return kz_material.get_gpu_program(M)"), 0);
    auto* material = core_node<ksc::Material>(id);
    ASSERT_NE(nullptr, material);
    material->set_texture_unit_offset(1);
    // Something else on unit 0, so only the offset finds the material's texture.
    core_node<ksc::Texture>(blue)->bind(window->get_renderer(), 0);
    ASSERT_TRUE(run("clear()\nkz_material.bind(M)\nkz_renderer.draw_triangles(3, 0)")) << error;
    EXPECT_EQ((Rgba{255, 0, 0, 255}), center_pixel());
}

TEST_F(LightMaterialApiTest, TextureListIsHeldToItsCount) {
    const int t = solid_texture(255, 255, 255);
    ASSERT_GT(t, 0);
    const std::string T = std::to_string(t);
    ASSERT_TRUE(run("M = kz_material.create()\nkz_material.add_texture(M, " + T +
                    ")\nkz_material.add_texture(M, " + T + ")"))
        << error;
    EXPECT_EQ(2, integer_of("return kz_material.get_num_textures(M)"));
    EXPECT_EQ(t, integer_of("return kz_material.get_texture(M, 1)"));
    for (const char* index : {"2", "-1", "4294967295"})
        EXPECT_EQ(0, integer_of(std::string("return kz_material.get_texture(M, ") + index + ")")) << index;
    ASSERT_TRUE(run("kz_material.remove_texture(M, " + T + ")")) << error;
    EXPECT_EQ(1, integer_of("return kz_material.get_num_textures(M)"));
    // A program id that names no program clears the program; a camera is no texture.
    ASSERT_TRUE(run("P = kz_gpu_program.create(VS, SAMPLE)\nkz_material.set_gpu_program(M, P)\n"
                    "kz_material.set_gpu_program(M, M)\nC = kz_camera.create_persp(60, 1, 1, 10)\n"
                    "kz_material.add_texture(M, C)"))
        << error;
    EXPECT_EQ(0, integer_of("return kz_material.get_gpu_program(M)"));
    EXPECT_EQ(1, integer_of("return kz_material.get_num_textures(M)"));
    // With the OpenGL renderer the explicit-API calls leave the material as it was.
    EXPECT_EQ(4294967295LL, integer_of("return kz_material.vk_descriptorset_add_texture(M, 1, 0, 0, 0, 0)"));
    EXPECT_EQ(1, integer_of("return kz_material.vk_descriptorset_add_all_textures(M, 1, 0, 0, 0)"));
    EXPECT_EQ(0, integer_of("return kz_material.vk_descriptorset_update_all_textures(C)"));
}

} // namespace
