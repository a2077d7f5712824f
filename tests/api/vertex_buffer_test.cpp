// kz_vb on a real window: typed writes into the mapping, bind and draw read back as pixels, the
// alpha fade through a mapping it may read, writes and fades past the buffer refused with a line,
// kill, and the listing up to its end marker.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_vertex_buffer.h"

#include "ksl_engine_services.h"

#include "objects/ksc_vertex_buffer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<unsigned char, 4>;

// Globals for the Lua chunks run later. Each source starts right after its opening brackets
// because #version must come before any other GLSL text. VS reads only location 0, as two floats
// in clip space, and GREEN is a constant, so a green pixel depends on the positions alone.
const char* const kShaders = R"(
VS = [[#version 330
layout(location = 0) in vec2 pos;
void main() { gl_Position = vec4(pos, 0.0, 1.0); }]]
GREEN = [[#version 330
out vec4 color;
void main() { color = vec4(0.0, 1.0, 0.0, 1.0); }]]
)";

class VertexBufferApiTest : public kstest::ApiTest {
protected:
    // ASSERT_TRUE here is fatal, and googletest skips a test's body after a fatal failure in
    // SetUp, so no test runs with VS or GREEN undefined.
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_TRUE(run(kShaders)) << error;
    }
    // The floats of buffer `id` read through a read-only mapping.
    std::vector<float> floats_of(int id) {
        // Starts at 0, so a mapping that fails without reporting a size gives an empty vector.
        unsigned size = 0;
        const void* p = ksl_vertex_buffer_map(0, id, "GL_READ_ONLY", &size);
        std::vector<float> out(size / sizeof(float));
        // The floats are copied out before the unmap, since a mapped pointer is no longer valid
        // after it.
        if (p) memcpy(out.data(), p, out.size() * sizeof(float));
        ksl_vertex_buffer_unmap(0, id);
        return out;
    }
};

TEST_F(VertexBufferApiTest, ListingStopsAtItsMarker) {
    const std::vector<std::string> names = kstest::module_listing(log, "vb");
    ASSERT_EQ(17u, names.size());
    EXPECT_EQ("kz_vb.create", names.front());
    EXPECT_EQ("kz_vb.set_value_1ui", names.back());
    // Asks the Lua table itself, not the listing: a missing entry is nil and gives 0.
    EXPECT_EQ(1, integer_of("return kz_vb.particles_update_color_alpha and 1 or 0"));
}

TEST_F(VertexBufferApiTest, TypedWritesBindAndDraw) {
    // 24 bytes hold three vec2: (-1, -1), (3, -1) and (-1, 3), a triangle that covers the whole
    // clip square and so the centre pixel. The write of 99 comes after the unmap and must leave
    // byte 0 alone. Slot 1 names location 5, which VS does not read, so it must not disturb the
    // draw.
    ASSERT_TRUE(
        run("B = kz_vb.create(24, 1)\nP, SIZE = kz_vb.map(B)\n"
            "kz_vb.set_value_2f(B, 0, -1, -1)\nkz_vb.set_value_2f(B, 8, 3, -1)\n"
            "kz_vb.set_value_1f(B, 16, -1)\nkz_vb.set_value_1f(B, 20, 3)\nkz_vb.unmap(B)\n"
            "kz_vb.set_value_1f(B, 0, 99)\n"
            "kz_vb.set_vertex_attrib_data(B, 0, 0, 1, 2, 8, 0)\n"
            "kz_vb.set_vertex_attrib_data(B, 1, 5, 1, 4, 0, 0)\n"
            "G = kz_gpu_program.create(VS, GREEN)\n"
            "kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
            "kz_gpu_program.bind(G)\nkz_vb.bind(B)\nkz_vb.draw_triangles(B, 3, 0, 0)\nkz_vb.unbind(B)"))
        << error;
    EXPECT_EQ(24, integer_of("return SIZE"));
    EXPECT_NE(nullptr, value_of("return P").pointer);
    EXPECT_EQ((Rgba{0, 255, 0, 255}), center_pixel());
    const int id = static_cast<int>(integer_of("return B"));
    // Float 0 is still -1, not 99. Small whole numbers are exact as floats, so plain equality will
    // do.
    EXPECT_EQ((std::vector<float>{-1, -1, 3, -1, -1, 3}), floats_of(id)) << "written only while mapped";
    // A mode that is no triangle form draws nothing.
    ASSERT_TRUE(
        run("kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
            "kz_gpu_program.bind(G)\nkz_vb.bind(B)\nkz_vb.draw_triangles(B, 3, 0, 2)\nkz_vb.unbind(B)"))
        << error;
    // The clear before this draw removes the first draw's green, so black shows that nothing was
    // drawn.
    EXPECT_EQ((Rgba{0, 0, 0, 255}), center_pixel());
}

// An attribute is read as 32-bit floats (type 1) or 32-bit unsigned integers (type 2); a slot of any
// other type would be enabled with nothing behind it, so it is refused with a line and kept.
TEST_F(VertexBufferApiTest, AnAttributeTypeOtherThanOneOrTwoIsRefusedWithALine) {
    int id = 0;
    ASSERT_EQ(1, ksl_vertex_buffer_create(0, &id, 64, 1));
    ksc::VertexBuffer* vb = ksl::api::core()->vertex_buffer_get(id);
    ASSERT_NE(nullptr, vb);
    // Type 2 is accepted first, then type 1 with location 0 and 2 components becomes the state
    // that the refused calls must leave alone.
    ASSERT_EQ(1, ksl_vertex_buffer_set_vertex_attrib_data(0, id, 0, 0, 2, 4, 16, 0));
    EXPECT_EQ(2, vb->get_attrib(0)->value_type);
    ASSERT_EQ(1, ksl_vertex_buffer_set_vertex_attrib_data(0, id, 0, 0, 1, 2, 8, 0));
    // 0 and 3 lie just outside the accepted range, and 0x1406 is the GL enum a caller might pass
    // by habit.
    for (const int type : {0, 3, -1, 0x1406 /* GL_FLOAT */}) {
        SCOPED_TRACE(type);
        log.clear();
        // Location 3 and 4 components differ from the slot's 0 and 2, so a partly applied call
        // would show below.
        EXPECT_EQ(0, ksl_vertex_buffer_set_vertex_attrib_data(0, id, 0, 3, type, 4, 16, 4));
        EXPECT_TRUE(log.contains("vb set_vertex_attrib_data: type " + std::to_string(type) +
                                 " is neither 1 (32-bit floats) nor 2 (32-bit unsigned integers)"));
        const ksc::VertexAttrib* a = vb->get_attrib(0);
        EXPECT_EQ(1, a->value_type);
        EXPECT_EQ(0, a->location);
        EXPECT_EQ(2, a->num_components);
    }
    // Through the module the same call answers nothing and leaves the slot as it was.
    ASSERT_TRUE(run("kz_vb.set_vertex_attrib_data(" + std::to_string(id) + ", 0, 5, 5126, 4, 0, 0)"))
        << error;
    // 5126 is 0x1406 in decimal. The chunk itself succeeds, so the refusal is no Lua error.
    EXPECT_EQ(1, vb->get_attrib(0)->value_type);
    EXPECT_EQ(0, vb->get_attrib(0)->location);
}

TEST_F(VertexBufferApiTest, WritesPastTheBufferAreRefusedWithALine) {
    int id = 0;
    ASSERT_EQ(1, ksl_vertex_buffer_create(0, &id, 32, 1));
    unsigned size = 0;
    ASSERT_NE(nullptr, ksl_vertex_buffer_map(0, id, nullptr, &size));
    EXPECT_EQ(32u, size);
    // 16 floats are 64 bytes, twice the buffer, so this write fails even at offset 0.
    float m[16] = {};
    struct Case {
        const char* what;
        int result;
    } cases[] = {
        {"4f at 16", ksl_vertex_buffer_set_value_4f(0, id, 16, 1, 2, 3, 4)},
        {"4f at 20", ksl_vertex_buffer_set_value_4f(0, id, 20, 1, 2, 3, 4)},
        {"1ui at 4294967294", ksl_vertex_buffer_set_value_1ui(0, id, 4294967294u, 7)},
        {"4x4f at 0", ksl_vertex_buffer_set_value_4x4f(0, id, 0, m)},
        {"1f at 28", ksl_vertex_buffer_set_value_1f(0, id, 28, 1)},
    };
    // A write fits when offset plus size is at most 32: 16 + 16 and 28 + 4 end exactly there,
    // while 20 + 16 is 36. 4294967294 + 4 wraps to 2 in 32 bits, so a check on the wrapped sum
    // would let it through.
    const int expected[] = {1, 0, 0, 0, 1};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(expected[i], cases[i].result) << cases[i].what;
    EXPECT_TRUE(log.contains("set_value_4x4f refused"));
    ksl_vertex_buffer_unmap(0, id);
    EXPECT_EQ(1, ksl_vertex_buffer_set_value_1f(0, id, 1000, 1)) << "unmapped: nothing written, no fault";
    EXPECT_EQ(1, ksl_vertex_buffer_kill(0, id));
    // The id is dead after the first kill, so a second one answers 0.
    EXPECT_EQ(0, ksl_vertex_buffer_kill(0, id));
    EXPECT_EQ(0, integer_of("return kz_vb.create(-1, 1)"));
    EXPECT_EQ(0, integer_of("return kz_vb.create(16, 1e6)"));
}

TEST_F(VertexBufferApiTest, AlphaFadeKeepsToTheBufferAndStopsAtZero) {
    int id = 0;
    ASSERT_EQ(1, ksl_vertex_buffer_create(0, &id, 48, 0));
    ASSERT_NE(nullptr, ksl_vertex_buffer_map(0, id, nullptr, nullptr));
    // Less 0.25 these give 0.75, -0.05 held at 0, and exactly 0.
    const float alphas[] = {1.0f, 0.2f, 0.25f};
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(1, ksl_vertex_buffer_set_value_4f(0, id, 16 * k, 0.5f, 0.5f, 0.5f, alphas[k]));
    ksl_vertex_buffer_unmap(0, id);
    ASSERT_TRUE(run("kz_vb.particles_update_color_alpha(" + std::to_string(id) + ", 3, 0, 16, 0.25)"))
        << error;
    const std::vector<float> got = floats_of(id);
    ASSERT_EQ(12u, got.size());
    // A colour is four floats, so the alphas sit at 3, 7 and 11. Float 8 is the third colour's
    // red, which the fade must not touch.
    EXPECT_FLOAT_EQ(0.75f, got[3]);
    EXPECT_FLOAT_EQ(0.0f, got[7]);
    EXPECT_FLOAT_EQ(0.0f, got[11]);
    EXPECT_FLOAT_EQ(0.5f, got[8]);
    // Colours past the end, a negative offset, overlapping colours: refused with a line.
    struct Fade {
        // In the 48 bytes, 4 colours end at 64 and 3 from offset 4 end at 52. A stride of -16 puts
        // the second colour before the start, and a stride of 8 puts it inside the first one's 16
        // bytes.
        int count, offset, stride;
    } refused[] = {{4, 0, 16}, {3, 4, 16}, {1, -4, 16}, {1000000, 0, 0}, {2, 0, -16}, {2, 0, 8}};
    for (const Fade& f : refused) {
        log.clear();
        EXPECT_EQ(0, ksl_vertex_buffer_particles_update_color_alpha(id, f.count, f.offset, f.stride, 0.25f))
            << f.count << " " << f.offset << " " << f.stride;
        EXPECT_TRUE(log.contains("lie outside")) << f.count << " " << f.offset << " " << f.stride;
    }
    // Four of the refused fades start at the first colour, so applying even their first step would
    // have made this 0.5.
    EXPECT_FLOAT_EQ(0.75f, floats_of(id)[3]) << "a refused fade changes nothing";
}

} // namespace
