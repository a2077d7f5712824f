// kz_rpi over the core's Raspberry Pi services driven by boards in memory: the LED matrix opens
// once with valid options, draws with byte and float components and reports nothing once closed;
// GPIO calls reach the board unchanged and answer their failure values where there is no chip.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/utils/ksl_api_rpi.h"

#include "periphery/ksc_rpi.h"
#include "periphery/ksc_rpi_memory.h"

#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/utils/ksl_api_rpi_lua.h"

namespace {

// Puts in-memory devices behind the GPIO and LED matrix services, so that a call made from Lua or
// C can be checked by asking the device what it received. Both devices are members of the fixture,
// which makes them new for each test, and they stay installed from SetUp to TearDown unless a test
// swaps one for its own.
class RpiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        ksc::rpi::gpio::set_backend(&board);
        ksc::rpi::rgbmatrix::set_backend(&panels);
    }
    void TearDown() override {
        // The services are detached here because the devices are destroyed with the fixture after
        // TearDown, and a pointer kept beyond that would dangle.
        ksc::rpi::rgbmatrix::set_backend(nullptr);
        ksc::rpi::gpio::set_backend(nullptr);
        kstest::ApiTest::TearDown();
    }

    // Every value a snippet returns, as text (integers without a fraction).
    std::vector<std::string> texts_of(const std::string& snippet) {
        // Keeps Lua's two number subtypes apart: an integer 1 becomes "1", while a float 1 becomes
        // "1.000000", since std::to_string prints six decimals. Expected texts therefore check the
        // subtype as well as the value.
        std::vector<std::string> out;
        // A failed snippet is recorded without leaving the function, because the ASSERT macros
        // need a function that returns void.
        EXPECT_TRUE(run(snippet)) << error;
        for (const kstest::LuaValue& v : results) {
            if (v.type == LUA_TNUMBER && v.is_integer)
                out.push_back(std::to_string(v.integer));
            else if (v.type == LUA_TNUMBER)
                out.push_back(std::to_string(v.number));
            else if (v.type == LUA_TNIL)
                out.push_back("nil");
            else
                out.push_back(v.text);
        }
        return out;
    }

    ksc::rpi::MemoryGpioBackend board;
    ksc::rpi::MemoryLedMatrixBackend panels;
};

using Texts = std::vector<std::string>;

TEST_F(RpiTest, MatrixOpensOnceWithValidOptions) {
    // Each call breaks one rule: 64 rows, a chain of 0 and 8 rows are all refused, and no matrix
    // may be left behind.
    EXPECT_EQ(Texts({"0", "0", "0"}),
              texts_of("return kz_rpi.rgbmatrix_init(64, 1), kz_rpi.rgbmatrix_init(32, 0),"
                       " kz_rpi.rgbmatrix_init_v2(8, 1, 11, 'regular')"));
    EXPECT_EQ(nullptr, panels.current());

    // The width is 32 columns times the chain length, so a chain of 2 gives 64, and the height is
    // the row count. The short form of the call also settles on 11 PWM bits by itself.
    EXPECT_EQ(
        Texts({"1", "64", "32", "11"}),
        texts_of("local ok = kz_rpi.rgbmatrix_init(32, 2); local w, h = kz_rpi.rgbmatrix_get_num_pixels();"
                 " return ok, w, h, kz_rpi.rgbmatrix_get_pwmbits()"));
    // rgbmatrix_init takes no wiring name, so this is the default it passes on. The v2 form
    // further down passes its own.
    EXPECT_STREQ("adafruit-hat", panels.last_wiring());
    EXPECT_EQ(1, panels.last_runtime().drop_privileges);
    EXPECT_EQ(1, panels.last_options().parallel);

    // A second opening with other options answers 1 and keeps the first matrix.
    EXPECT_EQ(
        Texts({"1", "1", "64", "32", "11"}),
        texts_of(
            "local a = kz_rpi.rgbmatrix_init_v2(16, 1, 3, 'regular'); local b = kz_rpi.rgbmatrix_init(16, 4)"
            " local w, h = kz_rpi.rgbmatrix_get_num_pixels(); return a, b, w, h, "
            "kz_rpi.rgbmatrix_get_pwmbits()"));
    // The two later calls answered 1 as well, so only this counter proves that they did not build
    // another matrix.
    EXPECT_EQ(1, panels.created_count());

    // Closed: the getters report 0, drawing does nothing.
    EXPECT_EQ(
        Texts({"0", "0", "0", "0"}),
        texts_of("kz_rpi.rgbmatrix_terminate(); kz_rpi.rgbmatrix_fill_u8(1, 2, 3)"
                 " local w, h = kz_rpi.rgbmatrix_get_num_pixels()"
                 " return w, h, kz_rpi.rgbmatrix_get_pwmbits(), kz_rpi.rgbmatrix_get_luminance_correct()"));
    EXPECT_EQ(nullptr, panels.current());
    // Called from C, drawing and setting on a closed matrix answer 0, which the Lua snippet above
    // cannot show because it ignores those results.
    EXPECT_EQ(0, ksl_rpi_rgbmatrix_fill_u8(1, 2, 3));
    EXPECT_EQ(0, ksl_rpi_rgbmatrix_set_pixel_f32(0, 0, 1, 1, 1));
    EXPECT_EQ(0, ksl_rpi_rgbmatrix_set_luminance_correct(1));
    EXPECT_EQ(0, ksl_rpi_rgbmatrix_set_pwmbits(4));
    // Closing twice is allowed: the matrix is already gone, yet the answer is still 1.
    EXPECT_EQ(1, ksl_rpi_rgbmatrix_terminate());

    // Zero PWM bits open with 1; the wiring name is kept.
    EXPECT_EQ(Texts({"1", "1"}), texts_of("return kz_rpi.rgbmatrix_init_v2(32, 1, 0, 'regular'),"
                                          " kz_rpi.rgbmatrix_get_pwmbits()"));
    EXPECT_STREQ("regular", panels.last_wiring());
    EXPECT_EQ(32, panels.last_options().rows);
}

TEST_F(RpiTest, MatrixDrawsBytesAndFloats) {
    ASSERT_EQ(1, integer_of("return kz_rpi.rgbmatrix_init(16, 1)"));
    // The pointer is used only while the matrix is open; after the terminate call at the end, the
    // backend has no current matrix.
    ksc::rpi::MemoryLedMatrix* m = panels.current();
    ASSERT_NE(nullptr, m);

    ASSERT_TRUE(run("kz_rpi.rgbmatrix_fill_f32(1, .5, 0)")) << error;
    // Components are scaled by 255 and truncated: 1 gives 0xFF, and .5 gives 127.5, which becomes
    // 127 or 0x7F. The two corners checked are the first and last pixels of a 32 x 16 panel.
    EXPECT_EQ(0xFF7F00, m->pixel(0, 0));
    EXPECT_EQ(0xFF7F00, m->pixel(31, 15));

    struct Case {
        const char* call;
        int x, y;
        int rgb;
    };
    // In the second case 257.9 becomes 257, whose low byte is 0x01, -4 becomes 0, and 300 is
    // 0x12C, which leaves 0x2C. In the float case 0.25 gives 63.75 and so 0x3F, while 0.999 gives
    // 254.745 and so 0xFE.
    const Case cases[] = {
        {"kz_rpi.rgbmatrix_set_pixel_u8(3, 4, 255, 128, 7)", 3, 4, 0xFF8007},
        // Numbers are truncated, negative values give 0 and only the low 8 bits stay.
        {"kz_rpi.rgbmatrix_set_pixel_u8(5, 6, 257.9, -4, 300)", 5, 6, 0x01002C},
        {"kz_rpi.rgbmatrix_set_pixel_f32(7, 8, 0.25, -1, 0.999)", 7, 8, 0x3F00FE},
        {"kz_rpi.rgbmatrix_fill_u8(10, 20, 30)", 0, 15, 0x0A141E},
    };
    // The cases share one matrix and run in order, so the fill comes last and each pixel is read
    // before a later case can paint over it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(run(c.call)) << error;
        EXPECT_EQ(c.rgb, m->pixel(c.x, c.y));
    }

    EXPECT_EQ(Texts({"5", "1"}),
              texts_of("kz_rpi.rgbmatrix_set_pwmbits(5); kz_rpi.rgbmatrix_set_luminance_correct(1)"
                       " return kz_rpi.rgbmatrix_get_pwmbits(), kz_rpi.rgbmatrix_get_luminance_correct()"));
    EXPECT_EQ(0, ksl_rpi_rgbmatrix_set_pwmbits(12)); // the panels take 1 to 11
    // The refused 12 is neither stored nor clamped to 11; the earlier 5 stays in force.
    EXPECT_EQ(5, m->pwmbits());

    ASSERT_TRUE(run("kz_rpi.rgbmatrix_terminate()")) << error;
    EXPECT_EQ(nullptr, panels.current());
}

TEST_F(RpiTest, GpioReachesTheBoardInBroadcomNumbering) {
    // The board holds plain numeric codes, and the board query turns them into readable values
    // such as 3B+ and EMBest.
    board.set_board_codes(13, 3, 2, 2);
    board.set_input(22, 1);
    board.set_analog_input(5, 812);

    // The first call sets GPIO up in Broadcom numbering; a later init keeps it.
    EXPECT_EQ(Texts({"3B+", "2", "EMBest", "1024"}), texts_of("return kz_rpi.gpio_get_board_info()"));
    EXPECT_EQ(1, board.setup_count());
    EXPECT_EQ(1, board.setup_mode());
    ASSERT_TRUE(run("kz_rpi.gpio_init(0)")) << error;
    EXPECT_EQ(1, board.setup_count());
    EXPECT_EQ(1, board.setup_mode());

    ASSERT_TRUE(run(R"(
        kz_rpi.gpio_set_pin_mode(17, 1); kz_rpi.gpio_digital_write(17, 1)
        kz_rpi.gpio_set_pull_up_down_control(4, 2); kz_rpi.gpio_pwm_write(18, 512)
        kz_rpi.gpio_set_pwm_range(1024.9); kz_rpi.gpio_set_pmw_clock(32); kz_rpi.gpio_digital_write_byte(165)
    )")) << error;
    // Results are read from the board and not through Lua, so a pin and value passed in the wrong
    // order would show, as with 18 and 512.
    EXPECT_EQ(1, board.mode_of(17));
    EXPECT_EQ(1, board.level_of(17));
    EXPECT_EQ(2, board.pull_of(4));
    EXPECT_EQ(512, board.pwm_of(18));
    EXPECT_EQ(1024u, board.pwm_range()); // the number is truncated
    EXPECT_EQ(32, board.pwm_clock());
    EXPECT_EQ(165, board.byte_written());

    // Levels come back as Lua numbers, the other getters as integers.
    EXPECT_EQ(Texts({"float", "1.000000", "float", "812.000000", "integer"}),
              texts_of("local d, a = kz_rpi.gpio_digital_read(22), kz_rpi.gpio_analog_read(5)"
                       " return math.type(d), d, math.type(a), a, math.type(kz_rpi.gpio_get_alt(17))"));

    // Pin conversions: -1 for a pin without a Broadcom number.
    EXPECT_EQ(Texts({"17", "2", "-1", "-1"}),
              texts_of("return kz_rpi.gpio_wpi_pin_to_gpio(0), kz_rpi.gpio_phys_pin_to_gpio(3),"
                       " kz_rpi.gpio_phys_pin_to_gpio(1), kz_rpi.gpio_wpi_pin_to_gpio(99)"));
    // Starting from 7 shows that a failed conversion still writes its output, setting it to -1.
    // The failed reads in the next test leave theirs alone.
    int gpio_number = 7;
    EXPECT_EQ(0, ksl_rpi_gpio_phys_pin_to_gpio(2, &gpio_number));
    EXPECT_EQ(-1, gpio_number);
    // Pin 0 does have a number, 17, so the failure comes from the missing output pointer.
    EXPECT_EQ(0, ksl_rpi_gpio_wpi_pin_to_gpio(0, nullptr));
    EXPECT_EQ(0, ksl_rpi_gpio_digital_read(4, nullptr));
}

TEST_F(RpiTest, GpioWithoutAChipAnswersFailure) {
    ksc::rpi::MemoryGpioBackend chipless;
    chipless.set_chip_present(false);
    // The input is set to 1 so that a read which reached this board in spite of the missing chip
    // would be noticed.
    chipless.set_input(4, 1);
    ksc::rpi::gpio::set_backend(&chipless);

    EXPECT_EQ(0, ksl_rpi_gpio_init(1));
    // The setters run while this array is being initialised, in the order listed. The loop
    // afterwards only compares the stored answers and names the setter that differs.
    const struct {
        const char* name;
        int result;
    } setters[] = {
        {"set_pin_mode", ksl_rpi_gpio_set_pin_mode(17, 1)},
        {"digital_write", ksl_rpi_gpio_digital_write(17, 1)},
        {"set_pull_up_down_control", ksl_rpi_gpio_set_pull_up_down_control(4, 2)},
        {"set_pin_mode_alt", ksl_rpi_gpio_set_pin_mode_alt(4, 2)},
        {"analog_write", ksl_rpi_gpio_analog_write(5, 3)},
        {"pwm_write", ksl_rpi_gpio_pwm_write(18, 3)},
        {"pwm_tone_write", ksl_rpi_gpio_pwm_tone_write(18, 440)},
        {"digital_write_byte", ksl_rpi_gpio_digital_write_byte(255)},
        {"set_gpio_clock", ksl_rpi_gpio_set_gpio_clock(4, 1000)},
        {"set_pmw_clock", ksl_rpi_gpio_set_pmw_clock(32)},
        {"set_pwm_range", ksl_rpi_gpio_set_pwm_range(1024)},
        {"set_pwm_mode", ksl_rpi_gpio_set_pwm_mode(0)},
        {"set_pad_drive", ksl_rpi_gpio_set_pad_drive(0, 7)},
    };
    for (const auto& s : setters)
        EXPECT_EQ(0, s.result) << s.name;
    EXPECT_EQ(-1, chipless.level_of(17)) << "nothing reaches a board without a chip";
    EXPECT_EQ(-1, chipless.byte_written());

    // From C, a failed read answers 0 and keeps the caller's variable, so 5 survives all three
    // calls.
    int value = 5;
    EXPECT_EQ(0, ksl_rpi_gpio_digital_read(4, &value));
    EXPECT_EQ(0, ksl_rpi_gpio_analog_read(4, &value));
    EXPECT_EQ(0, ksl_rpi_gpio_get_alt(4, &value));
    EXPECT_EQ(5, value);
    // A script has no variable to keep, so it gets zeros: floats for the two reads and an integer
    // for the alt query.
    EXPECT_EQ(
        Texts({"0.000000", "0.000000", "0"}),
        texts_of("return kz_rpi.gpio_digital_read(4), kz_rpi.gpio_analog_read(4), kz_rpi.gpio_get_alt(4)"));
    // The pin tables need no chip.
    EXPECT_EQ(17, integer_of("return kz_rpi.gpio_wpi_pin_to_gpio(0)"));
}

TEST_F(RpiTest, ModuleListsAllItsFunctions) {
    // Counts the entries of the Lua table itself, and the listing below must come to the same
    // number. A function added to the module changes both figures.
    EXPECT_EQ(32, integer_of("local n = 0; for _ in pairs(kz_rpi) do n = n + 1 end; return n"));
    // The log is emptied first because each captured line is taken as one listed function.
    log.clear();
    ksl::LuaLibKslRPi::dump_functions("kz_", "rpi", 1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(32u, lines.size());
    EXPECT_EQ("kz_rpi.gpio_analog_read()\n", lines.front());
    EXPECT_EQ("kz_rpi.rgbmatrix_terminate()\n", lines.back());
}

} // namespace
