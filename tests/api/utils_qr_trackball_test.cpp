// kz_utils QR codes and trackball: a code generated into a new texture of window 0 scans back to its
// text, a texture without a code answers the empty payload, and the trackball rows drive the engine
// core's trackball.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_math.h"
#include "api/utils/ksl_api_utils_qrcode.h"

#include "base/ksc_trackball.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Runs QR codes through a full round trip, from text to texture and back to text, and compares the
// script trackball with one built directly from the engine's class. Generating returns a texture
// id, which the scan takes together with a threshold argument; failures come back as fixed values
// and not as script errors. The trackball must be set up by its init call before an orientation
// means anything, and that state is shared by scripts on all threads.
class UtilsQrTrackballTest : public kstest::ApiTest {};

TEST_F(UtilsQrTrackballTest, GeneratedCodeScansBack) {
    struct Case {
        const char* text;
        int ecc;
        int side; // 0: any, square and above version 1
    };
    const Case cases[] = {
        {"hello kestrun", 1, 33}, // version 1: 21 modules and the quiet zone
        {"", 0, 33},
        {"https://example.invalid/a/rather/longer/address?with=a&query=string", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes into a single-quoted Lua string, so a new case must not contain a quote or
        // backslash.
        const std::string gen = "local id = kz_utils.qr_code_gen('" + std::string(c.text) + "', " +
                                std::to_string(c.ecc) +
                                "); local w, h = kz_texture.get_size(id); return id, w, h";
        ASSERT_TRUE(run(gen)) << error;
        ASSERT_EQ(3u, results.size());
        const long long id = results[0].integer;
        ASSERT_NE(0, id);
        const long long side = results[1].integer;
        EXPECT_EQ(side, results[2].integer);
        // A version 1 code has 21 modules, so a side of 33 leaves 12 for the quiet zone, both
        // sides together. The long address needs a larger version, hence only a lower bound.
        if (c.side)
            EXPECT_EQ(c.side, side);
        else
            EXPECT_GT(side, 33);
        if (!*c.text) continue; // the decoder reports no empty codes

        ASSERT_TRUE(run("return kz_utils.qr_code_scan(" + std::to_string(id) + ", 128)")) << error;
        // The ten values are the text, its length and eight corner values. For a side of 33 the
        // corners must lie between 5 and 28, inside the texture's border.
        ASSERT_EQ(10u, results.size());
        EXPECT_EQ(c.text, results[0].text);
        EXPECT_EQ(static_cast<long long>(std::string(c.text).size()), results[1].integer);
        for (size_t i = 2; i < 10; ++i) {
            EXPECT_GE(results[i].integer, 5) << "corner value " << i;
            EXPECT_LE(results[i].integer, side - 5) << "corner value " << i;
        }
    }
}

TEST_F(UtilsQrTrackballTest, NothingToScanOrEncodeAnswersFailure) {
    // After a failed scan the second value is 10240 and not 0, so a script has to test the text
    // rather than the length.
    const std::vector<std::string> none = {"", "10240", "0", "0", "0", "0", "0", "0", "0", "0"};
    const std::string snippets[] = {
        "return kz_utils.qr_code_scan(kz_texture.create_2d(48, 48, 3), 128)", // black: no code
        "return kz_utils.qr_code_scan(0, 128)",
        "return kz_utils.qr_code_scan(kz_camera.create_persp(60, 1, 1, 10), 128)",
    };
    for (const std::string& snippet : snippets) {
        SCOPED_TRACE(snippet);
        ASSERT_TRUE(run(snippet)) << error;
        std::vector<std::string> got;
        // Texts and integers are brought into one list of strings, so that a single comparison
        // covers all ten values and their order.
        for (const kstest::LuaValue& v : results)
            got.push_back(v.type == LUA_TSTRING ? v.text : std::to_string(v.integer));
        EXPECT_EQ(none, got);
    }
    // Error correction levels run from 0 to 3, so 4 here and -1 below fall just outside on either
    // side.
    EXPECT_EQ(0, integer_of("return kz_utils.qr_code_gen('x', 4)"));
    // Even the largest QR code holds only 2953 bytes at the lowest correction level, so 3000
    // characters can't fit.
    EXPECT_EQ(0, integer_of("return kz_utils.qr_code_gen(string.rep('x', 3000), 0)"));
    EXPECT_EQ(0, integer_of("return kz_utils.qr_code_gen(nil, 0)"));
    int id = 0;
    EXPECT_EQ(0, ksl_utils_qr_code_gen("x", &id, -1));
    EXPECT_EQ(0, id);
}

TEST_F(UtilsQrTrackballTest, TrackballRowsDriveTheEngineCoresTrackball) {
    // Built with the same radius and size as the script's init call and given the same drag; if
    // either set of numbers changes, the other must follow.
    ksc::Trackball reference(100.0f, 200, 160);
    const ksc::quat expected = reference.getRotationQuaternion(150, 80, 100, 80);
    ASSERT_TRUE(run("kz_utils.trackball_init(100, 200, 160); return kz_utils.trackball_get_orientation(150, "
                    "80, 100, 80)"))
        << error;
    ASSERT_EQ(4u, results.size());
    EXPECT_FLOAT_EQ(expected.x, static_cast<float>(results[0].number));
    EXPECT_FLOAT_EQ(expected.y, static_cast<float>(results[1].number));
    EXPECT_FLOAT_EQ(expected.z, static_cast<float>(results[2].number));
    EXPECT_FLOAT_EQ(expected.w, static_cast<float>(results[3].number));
    // Guards the comparison itself: two trackballs that both ignored the drag would agree as well.
    EXPECT_GT(std::abs(expected.y), 0.1f) << "a horizontal drag turns about the vertical axis";

    // The same trackball serves every thread's scripts.
    ASSERT_TRUE(run_on_other_thread("return kz_utils.trackball_get_orientation(150, 80, 100, 80)")) << error;
    EXPECT_FLOAT_EQ(expected.y, static_cast<float>(results[1].number));

    float quat[4] = {};
    EXPECT_EQ(0, ksl_utils_trackball_get_orientation(0, 0, 1, 1, nullptr));
    // A drag that ends where it began is no rotation, which gives the identity quaternion with w =
    // 1.
    EXPECT_EQ(1, ksl_utils_trackball_get_orientation(100, 80, 100, 80, quat));
    EXPECT_FLOAT_EQ(1.0f, quat[3]);
}

} // namespace
