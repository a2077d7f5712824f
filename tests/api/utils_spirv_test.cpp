// kz_utils SPIR-V compression: SMOL-V cannot be had in this system, so both rows answer 0 with an
// error line that says so, and write no file.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_spirv.h"

#include <string>

namespace {

class UtilsSpirvTest : public kstest::ApiTest {
protected:
    kstest::TempDir dir;
};

TEST_F(UtilsSpirvTest, BothConversionsAnswerZeroWithAClearError) {
    const std::string spirv = std::string(KSTEST_API_SPIRV_DIR) + "/magenta.vert.spv";
    EXPECT_EQ(
        0, integer_of("return kz_utils.spirv_to_smolv('" + spirv + "', '" + dir.file("v.smolv") + "', 0)"));
    EXPECT_EQ(0, integer_of("return kz_utils.smolv_to_spirv('" + dir.file("v.smolv") + "', '" +
                            dir.file("v.spv") + "')"));
    EXPECT_EQ(0, integer_of("return kz_utils.smolv_to_spirv(nil)"));
    EXPECT_FALSE(kstest::file_exists(dir.file("v.smolv")));
    EXPECT_FALSE(kstest::file_exists(dir.file("v.spv")));
    EXPECT_EQ(3, log.count("SMOL-V is not available"));
}

} // namespace
