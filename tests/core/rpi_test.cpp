/*
 * Checks the Raspberry Pi GPIO and LED matrix functions, mostly against in-memory backends that
 * need no board. Both sets of functions work on one installed backend shared by the whole process:
 * a fixture installs its own before each test and passes null afterwards, and the tests compare
 * what the functions answer with what the backend object recorded. The GPIO functions set the
 * backend up on first use, so the number of setups is checked along with the results. The matrix
 * functions must be opened first, and new options count only after the matrix has been closed.
 * Revision codes, the default backend and the gpiod backend are tested without a fixture.
 */
#include "periphery/ksc_rpi.h"
#include "periphery/ksc_rpi_memory.h"

#include "periph_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

namespace gpio = ksc::rpi::gpio;
namespace rgb = ksc::rpi::rgbmatrix;

class GpioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These two numbers come back in the log as "WiringPi version: 2.52" once an operation
        // sets the board up.
        board.set_version(2, 52);
        gpio::set_backend(&board);
    }
    // The functions hold a plain pointer to board, so it is taken away here, before the fixture
    // and its members are destroyed.
    void TearDown() override { gpio::set_backend(nullptr); }

    // Constructed with the fixture, before SetUp runs, so it also catches what is logged during
    // the first setup.
    kstest::LogCapture logs;
    ksc::rpi::MemoryGpioBackend board;
};

TEST_F(GpioTest, FirstOperationSetsUpInBroadcomNumberingForGood) {
    EXPECT_EQ(gpio::get_backend(), &board);
    // Installing a backend does not set it up; the count moves only with the first operation
    // below.
    EXPECT_EQ(board.setup_count(), 0);
    EXPECT_TRUE(gpio::digital_write(17, 1));
    EXPECT_EQ(board.setup_count(), 1);
    // Mode 1 is the Broadcom numbering, chosen here because no init call came before the write.
    EXPECT_EQ(board.setup_mode(), 1);
    EXPECT_EQ(board.level_of(17), 1);
    EXPECT_TRUE(logs.contains("WiringPi version: 2.52"));
    EXPECT_TRUE(logs.contains("Raspberry Pi GPIO initialized in Broadcom GPIO pins mode."));

    // A later init with another numbering answers true and changes nothing.
    EXPECT_TRUE(gpio::init(gpio::RPi_GPIO_PINS_MAPPING_WIRINGPI));
    EXPECT_EQ(board.setup_count(), 1);
    EXPECT_EQ(board.setup_mode(), 1);
    // The second init logs no further message either, so the one from the first write stays the
    // only one.
    EXPECT_EQ(logs.count("GPIO initialized"), 1);
}

TEST_F(GpioTest, SetUpModesAndTheirNames) {
    struct Case {
        int mode;
        int setup;
        const char* name;
    };
    // Modes 0 to 3 are passed on as they are. 7 is outside that range and falls back to 1, the
    // Broadcom numbering.
    const Case cases[] = {
        {0, 0, "WiringPi"}, {1, 1, "Broadcom GPIO"}, {2, 2, "system"},
        {3, 3, "physical"}, {7, 1, "Broadcom GPIO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A backend is set up once, so each mode needs a new one: on a reused backend the second
        // init would change nothing.
        ksc::rpi::MemoryGpioBackend fresh;
        gpio::set_backend(&fresh);
        EXPECT_TRUE(gpio::init(gpio::RPi_GPIO_PINS_MAPPING_MODE(c.mode)));
        EXPECT_EQ(fresh.setup_mode(), c.setup);
        EXPECT_TRUE(logs.contains(std::string("Raspberry Pi GPIO initialized in ") + c.name + " pins mode."));
        // Put back before fresh goes out of scope, or the functions would keep a pointer to a
        // destroyed object.
        gpio::set_backend(&board);
    }
}

TEST_F(GpioTest, BoardDetection) {
    struct Case {
        int model, revision, memory, maker;
        const char* model_name;
        const char* revision_name;
        int megabytes;
        const char* maker_name;
    };
    // The memory code doubles 256 MB at each step: 0 gives 256, 1 gives 512, 2 gives 1024 and 4
    // gives 4096. The last two rows hold codes outside the tables, above and below, which must
    // give the unknown names and a size of 0 rather than read past an end.
    const Case cases[] = {
        {13, 3, 2, 2, "3B+", "2", 1024, "EMBest"},
        {17, 1, 4, 0, "4B", "1.1", 4096, "Sony"},
        {6, 0, 0, 1, "Compute Module", "1", 256, "Egoman"},
        {9, 2, 1, 2, "zero", "1.2", 512, "EMBest"},
        {5, 4, 5, 3, "UNKNOWN", "UNKNOWN", 0, "UNKNOWN"},
        {-1, -1, -1, -1, "UNKNOWN", "UNKNOWN", 0, "UNKNOWN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ksc::rpi::MemoryGpioBackend fresh;
        fresh.set_board_codes(c.model, c.revision, c.memory, c.maker);
        gpio::set_backend(&fresh);
        EXPECT_STREQ(gpio::board_get_model(), c.model_name); // sets up on its own
        EXPECT_EQ(fresh.setup_count(), 1);
        EXPECT_STREQ(gpio::board_get_revision(), c.revision_name);
        EXPECT_EQ(gpio::board_get_mem_size(), c.megabytes);
        EXPECT_STREQ(gpio::board_get_maker(), c.maker_name);
        EXPECT_TRUE(logs.contains("RPi detection"));
        gpio::set_backend(&board);
    }
}

TEST_F(GpioTest, AvailabilityIsTheSetUpsAnswer) {
    // The question alone triggers the setup, as the count below shows.
    EXPECT_TRUE(gpio::is_available());
    EXPECT_EQ(board.setup_count(), 1);

    ksc::rpi::MemoryGpioBackend chipless;
    chipless.set_chip_present(false);
    gpio::set_backend(&chipless);
    EXPECT_FALSE(gpio::is_available());
    // Asked twice on purpose: the failed setup is remembered and not tried again.
    EXPECT_FALSE(gpio::is_available());
    EXPECT_EQ(chipless.setup_count(), 1) << "set up once, even when the driver finds no chip";
    gpio::set_backend(&board);
    // The refusal belonged to the chipless backend and does not stick to the functions once
    // another one is installed.
    EXPECT_TRUE(gpio::is_available());
}

TEST_F(GpioTest, OperationsReachTheBoardUnchanged) {
    EXPECT_TRUE(gpio::set_pin_mode(4, gpio::RPi_GPIO_PIN_MODE_OUTPUT));
    EXPECT_EQ(board.mode_of(4), 1);
    // get_alt also reports a mode set the plain way: pin 4 as an output answers 1, while pin 5
    // below answers the 4 given to set_pin_mode_alt.
    EXPECT_EQ(gpio::get_alt(4), 1);
    EXPECT_TRUE(gpio::set_pin_mode_alt(5, 4));
    EXPECT_EQ(gpio::get_alt(5), 4);
    EXPECT_TRUE(gpio::set_pull_up_down_control(6, 2));
    EXPECT_EQ(board.pull_of(6), 2);

    // Both levels are tried, so a read that gives a constant cannot pass.
    board.set_input(22, 1);
    EXPECT_EQ(gpio::digital_read(22), 1);
    board.set_input(22, 0);
    EXPECT_EQ(gpio::digital_read(22), 0);
    board.set_analog_input(100, 512);
    EXPECT_EQ(gpio::analog_read(100), 512);
    EXPECT_TRUE(gpio::analog_write(101, 77));
    EXPECT_EQ(board.analog_of(101), 77);

    EXPECT_TRUE(gpio::pwm_write(18, 300));
    EXPECT_EQ(board.pwm_of(18), 300);
    EXPECT_TRUE(gpio::pwm_tone_write(18, 440));
    EXPECT_EQ(board.tone_of(18), 440);
    EXPECT_TRUE(gpio::set_gpio_clock(4, 100000));
    EXPECT_EQ(board.clock_of(4), 100000);
    EXPECT_TRUE(gpio::set_pmw_clock(192));
    EXPECT_EQ(board.pwm_clock(), 192);
    EXPECT_TRUE(gpio::set_pwm_range(2000u));
    EXPECT_EQ(board.pwm_range(), 2000u);
    EXPECT_TRUE(gpio::set_pwm_mode(0));
    EXPECT_EQ(board.pwm_mode(), 0);
    EXPECT_TRUE(gpio::set_pad_drive(0, 7));
    EXPECT_EQ(board.pad_drive(0), 7);
    EXPECT_TRUE(gpio::digital_write_byte(0xA5));
    EXPECT_EQ(board.byte_written(), 0xA5);
    // 0xA5 is 10100101 in binary. The lowest bit goes to pin 0 and the next to pin 1, hence 1 and
    // 0.
    EXPECT_EQ(board.level_of(0), 1);
    EXPECT_EQ(board.level_of(1), 0);
    // The whole series of operations above shared a single setup.
    EXPECT_EQ(board.setup_count(), 1);
}

TEST_F(GpioTest, PinConversionsNeedNoSetUp) {
    struct Case {
        int pin, from_wpi, from_phys;
    };
    // -1 means no GPIO. The rows sit at the edges of the tables: the first conversion answers for
    // 31 but not 32, the second for 40 but not 41, and again for 51 and 54. One number can mean
    // two pins: 8 is GPIO 2 in the first and GPIO 14 in the second. Physical pins 1 and 30 carry
    // power and ground, so they have none.
    const Case cases[] = {
        {-1, -1, -1}, {0, 17, -1},  {1, 18, -1},  {3, 22, 2},   {7, 4, 4},    {8, 2, 14},
        {11, 7, 17},  {12, 10, 18}, {30, 0, -1},  {31, 1, 6},   {32, -1, 12}, {40, -1, 21},
        {41, -1, -1}, {51, -1, 28}, {54, -1, 31}, {64, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(gpio::wpi_pin_to_gpio(c.pin), c.from_wpi);
        EXPECT_EQ(gpio::phys_pin_to_gpio(c.pin), c.from_phys);
    }
    EXPECT_EQ(board.setup_count(), 0);
}

TEST_F(GpioTest, VideoCoreHostStartsOnce) {
    ksc::rpi::broadcom_hw_initialize();
    ksc::rpi::broadcom_hw_initialize();
    EXPECT_EQ(board.host_init_count(), 1);
    ksc::rpi::broadcom_hw_terminate();
    ksc::rpi::broadcom_hw_terminate();
    // The second terminate is not passed on, otherwise the count would fall below 0.
    EXPECT_EQ(board.host_init_count(), 0);
}

TEST(GpioRevision, CodesOfTheCurrentFormat) {
    struct Case {
        unsigned int code;
        int model, revision, memory, maker;
    };
    // In 0xa020d3 the lowest digit, 3, is the revision and the next two, 0d, are model 13. The
    // digit 2 is the processor, which is not returned, and 0 is the maker. The top digit, a, is
    // binary 1010: its high bit marks the current format and the other three give memory code 2.
    // In 0x000e that bit is clear, so the four checked fields become -1, the codes BoardDetection
    // expects to be unknown.
    const Case cases[] = {
        {0xa020d3, 13, 3, 2, 0},  // 3B+, 1 GB, Sony
        {0xc03111, 17, 1, 4, 0},  // 4B, 4 GB
        {0xa22042, 4, 2, 2, 2},   // 2B, Embest
        {0x9000c1, 12, 1, 1, 0},  // Zero W
        {0x000e, -1, -1, -1, -1}, // first boards: the old format
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Starting from 0 shows that the -1 values of the old format are really written, not just
        // left in place.
        int model = 0, revision = 0, memory = 0, maker = 0, overvolted = 0;
        gpio::decode_revision_code(c.code, &model, &revision, &memory, &maker, &overvolted);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(revision, c.revision);
        EXPECT_EQ(memory, c.memory);
        EXPECT_EQ(maker, c.maker);
    }
}

// The default backend drives the machine's GPIO driver where there is one; anywhere it answers.
TEST(GpioDefault, WorksWithWhateverThisMachineHas) {
    gpio::set_backend(nullptr);
    ASSERT_NE(gpio::get_backend(), nullptr);
    EXPECT_TRUE(gpio::init(gpio::RPi_GPIO_PINS_MAPPING_BCM));
    EXPECT_NE(gpio::board_get_model(), nullptr);
    int level = gpio::digital_read(4);
    // The level depends on what is wired to the machine, so either one is accepted.
    EXPECT_TRUE(level == 0 || level == 1);
    // Without a driver nothing happens and nothing fails; the gpiod backend cannot do PWM.
    const bool gpiod = gpio::get_backend() == gpio::gpiod_backend();
    // Built without libgpiod, gpiod_backend() is null while the installed backend is not, so true
    // is expected.
    EXPECT_EQ(gpio::set_pwm_range(1024), !gpiod);
}

TEST(GpioGpiod, WhatTheCharacterDeviceCannotDoFailsWithAReason) {
    // Called directly, not through the gpio functions, so nothing has to be installed or put back.
    ksc::rpi::GpioBackend* hw = gpio::gpiod_backend();
    if (!hw) GTEST_SKIP() << "built without libgpiod";
    kstest::LogCapture logs;
    // The text serves twice, as the start of the expected log message and as the label of a
    // failure. The lambdas capture nothing, which lets them convert to plain function pointers.
    // analog_read returns a number, so its row counts 0 as the failure.
    const struct {
        const char* what;
        bool (*call)(ksc::rpi::GpioBackend*);
    } cases[] = {
        {"a pin mode other than input and output",
         [](ksc::rpi::GpioBackend* b) { return b->pin_mode(4, gpio::RPi_GPIO_PIN_MODE_PWM_OUTPUT); }},
        {"an alternate pin function", [](ksc::rpi::GpioBackend* b) { return b->pin_mode_alt(4, 2); }},
        {"analog output", [](ksc::rpi::GpioBackend* b) { return b->analog_write(4, 100); }},
        {"analog input", [](ksc::rpi::GpioBackend* b) { return b->analog_read(4) != 0; }},
        {"PWM", [](ksc::rpi::GpioBackend* b) { return b->pwm_write(18, 512); }},
        {"a PWM tone", [](ksc::rpi::GpioBackend* b) { return b->pwm_tone_write(18, 440); }},
        {"a GPIO clock", [](ksc::rpi::GpioBackend* b) { return b->gpio_clock_set(4, 1000); }},
        {"the PWM clock", [](ksc::rpi::GpioBackend* b) { return b->pwm_set_clock(32); }},
        {"the PWM range", [](ksc::rpi::GpioBackend* b) { return b->pwm_set_range(1024); }},
        {"the PWM mode", [](ksc::rpi::GpioBackend* b) { return b->pwm_set_mode(0); }},
        {"the pad drive", [](ksc::rpi::GpioBackend* b) { return b->set_pad_drive(0, 7); }},
    };
    for (const auto& c : cases) {
        // Cleared for each call, so the count of exactly 1 speaks for that call alone.
        logs.clear();
        EXPECT_FALSE(c.call(hw)) << c.what;
        EXPECT_EQ(
            logs.count(std::string("KSC::rpi::gpio - ") + c.what + " is not supported by the gpiod backend."),
            1)
            << c.what;
    }
}

// ---- LED matrix ----

class MatrixTest : public ::testing::Test {
protected:
    void SetUp() override { rgb::set_backend(&panels); }
    void TearDown() override { rgb::set_backend(nullptr); }

    ksc::rpi::MemoryLedMatrixBackend panels;
};

TEST_F(MatrixTest, OpensOnlyValidChainsAndOnce) {
    // A height of 8 or 64 rows and a chain of 0 are refused without a matrix being made.
    EXPECT_FALSE(rgb::init_v2(8, 1, 11, nullptr));
    EXPECT_FALSE(rgb::init_v2(32, 0, 11, nullptr));
    EXPECT_FALSE(rgb::init(64, 1));
    EXPECT_EQ(panels.created_count(), 0);
    EXPECT_EQ(rgb::get_num_pixels_width(), 0);

    ASSERT_TRUE(rgb::init_v2(32, 2, 11, nullptr));
    // Each panel is 32 pixels wide whatever its number of rows, so a chain of 2 gives 64.
    EXPECT_EQ(rgb::get_num_pixels_width(), 64);
    EXPECT_EQ(rgb::get_num_pixels_height(), 32);
    EXPECT_STREQ(panels.last_wiring(), "adafruit-hat");
    EXPECT_EQ(panels.last_options().parallel, 1);
    EXPECT_EQ(panels.last_runtime().drop_privileges, 1);
    EXPECT_EQ(rgb::get_pwmbits(), 11);

    EXPECT_TRUE(rgb::init_v2(16, 1, 3, "regular")); // already open: nothing changes
    EXPECT_TRUE(rgb::init(16, 1));
    EXPECT_EQ(panels.created_count(), 1);
    EXPECT_EQ(rgb::get_num_pixels_width(), 64);
}

TEST_F(MatrixTest, WiringNamesAndPwmBits) {
    struct Case {
        const char* wiring;
        int pwm_bits;
        const char* expected_wiring;
        int expected_bits;
    };
    // Null and the empty string both mean the default wiring. Other names must match exactly, case
    // included: "Regular" is unknown and reaches the driver as an empty name. Bits below 1 are
    // raised to 1, so 0 and -3 both open with 1.
    const Case cases[] = {
        {nullptr, 11, "adafruit-hat", 11}, {"", 5, "adafruit-hat", 5}, {"adafruit-hat", 0, "adafruit-hat", 1},
        {"regular", -3, "regular", 1},     {"Regular", 8, "", 8},      {"something-else", 2, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wiring ? c.wiring : "<null>");
        ASSERT_TRUE(rgb::init_v2(32, 1, c.pwm_bits, c.wiring));
        EXPECT_STREQ(panels.last_wiring(), c.expected_wiring);
        EXPECT_EQ(rgb::get_pwmbits(), c.expected_bits);
        // Without closing, the next init_v2 would answer true and keep the options of this case.
        EXPECT_TRUE(rgb::terminate());
    }
    // The driver refuses more than 11 bits: the matrix stays closed.
    EXPECT_FALSE(rgb::init_v2(32, 1, 12, nullptr));
    EXPECT_EQ(panels.current(), nullptr);
    EXPECT_EQ(rgb::get_num_pixels_width(), 0);
}

TEST_F(MatrixTest, FirstFormKeepsWhatTheSecondLeftButNotItsWiring) {
    ASSERT_TRUE(rgb::init_v2(16, 1, 7, "regular"));
    // Closing clears the wiring name but keeps the other options, which is why the 7 bits are
    // still there below.
    EXPECT_TRUE(rgb::terminate());
    ASSERT_TRUE(rgb::init(32, 3));
    EXPECT_STREQ(panels.last_wiring(), ""); // cleared by terminate: the driver's default
    EXPECT_EQ(panels.last_options().pwm_bits, 7);
    EXPECT_TRUE(panels.last_options().show_refresh_rate);
    EXPECT_EQ(rgb::get_num_pixels_width(), 96);
    EXPECT_EQ(rgb::get_num_pixels_height(), 32);
}

TEST_F(MatrixTest, DrawingAndFloatComponents) {
    ASSERT_TRUE(rgb::init_v2(16, 1, 11, nullptr));
    // Owned by the open matrix: the pointer is valid only until terminate deletes it.
    ksc::rpi::MemoryLedMatrix* m = panels.current();
    ASSERT_NE(m, nullptr);

    struct Case {
        float r, g, b;
        int packed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Components are limited to 0..1, multiplied by 255 and cut to whole numbers, then packed as
    // red, green, blue. 0.5 gives 127.5 and so 0x7F, 0.2 gives 51, and 0.999 gives 254.7 and so
    // 0xFE. Negative values and NaN become 0, infinity becomes 255.
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0xFF7F00},
        {1.5f, 0.0f, 0.0f, 255 << 16}, // above 1.0 stays at full, not 382's low 8 bits
        {-1.0f, nan, 0.2f, 51},
        {1e30f, std::numeric_limits<float>::infinity(), 0.999f, 0xFFFFFE}, // huge values: no overflow
    };
    for (const Case& c : cases) {
        rgb::fill_f32(c.r, c.g, c.b);
        EXPECT_EQ(m->pixel(0, 0), c.packed);
        // The far corner of a 32 by 16 matrix, to see that the fill reaches the end.
        EXPECT_EQ(m->pixel(31, 15), c.packed);
        rgb::set_pixel_f32(3, 4, c.r, c.g, c.b);
        EXPECT_EQ(m->pixel(3, 4), c.packed);
    }
    rgb::fill_u8(1, 2, 3);
    rgb::set_pixel_u8(31, 15, 9, 8, 7);
    rgb::set_pixel_u8(32, 0, 9, 9, 9); // outside: ignored
    EXPECT_EQ(m->pixel(0, 0), 0x010203);
    EXPECT_EQ(m->pixel(31, 15), 0x090807);

    EXPECT_TRUE(rgb::set_pwmbits(5));
    EXPECT_EQ(rgb::get_pwmbits(), 5);
    EXPECT_FALSE(rgb::set_pwmbits(12));
    // Unlike init_v2, which raises 0 to 1, a change on the open matrix refuses it and keeps the 5.
    EXPECT_FALSE(rgb::set_pwmbits(0));
    EXPECT_EQ(rgb::get_pwmbits(), 5);
    EXPECT_TRUE(rgb::get_luminance_correct());
    EXPECT_TRUE(rgb::set_luminance_correct(false));
    EXPECT_FALSE(rgb::get_luminance_correct());
}

TEST_F(MatrixTest, ClosedMatrixDoesNothing) {
    ASSERT_TRUE(rgb::init(32, 1));
    rgb::fill_u8(255, 255, 255);
    EXPECT_TRUE(rgb::terminate());
    EXPECT_EQ(panels.current(), nullptr); // deleted
    EXPECT_TRUE(rgb::terminate());

    // With the matrix deleted, drawing has to return without touching it.
    rgb::fill_u8(1, 1, 1);
    rgb::set_pixel_f32(0, 0, 1, 1, 1);
    EXPECT_EQ(rgb::get_num_pixels_width(), 0);
    EXPECT_EQ(rgb::get_num_pixels_height(), 0);
    // While closed, the setters answer false and the getters 0 or false.
    EXPECT_FALSE(rgb::set_pwmbits(4));
    EXPECT_EQ(rgb::get_pwmbits(), 0);
    EXPECT_FALSE(rgb::set_luminance_correct(true));
    EXPECT_FALSE(rgb::get_luminance_correct());

    // It opens again, also with other options.
    ASSERT_TRUE(rgb::init_v2(16, 2, 4, "regular"));
    EXPECT_EQ(rgb::get_num_pixels_width(), 64);
    // One matrix for each successful opening; the calls made while closed created none.
    EXPECT_EQ(panels.created_count(), 2);
}

TEST_F(MatrixTest, RefusedOrMissingDriverLeavesItClosed) {
    kstest::LogCapture logs;
    // A driver is present here but hands out no matrix; further down there is no driver at all,
    // and that case is logged.
    panels.set_refuse_all(true);
    EXPECT_FALSE(rgb::init(32, 1));
    EXPECT_EQ(rgb::get_num_pixels_width(), 0);
    rgb::set_backend(nullptr);
    EXPECT_FALSE(rgb::init_v2(32, 1, 11, nullptr));
    EXPECT_TRUE(logs.contains("no LED matrix driver"));
}

} // namespace
