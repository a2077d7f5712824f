/*
 * Checks the ksc::utils helpers, and the ksc functions that mirror some of them, against
 * independent sources: uname, the device-tree model, /proc/self/exe, sizeof and the steady clock.
 * The helpers keep state for the whole process: platform fields, application directory and id
 * counters survive from one test to the next. The first test therefore has to run before anything
 * else initialises the platform information, and the directory test has to read the default before
 * it sets its own value.
 */
#include "base/ksc_global_id.h"
#include "base/ksc_utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libgen.h>
#include <pthread.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string read_board_model() {
    std::ifstream in("/proc/device-tree/model", std::ios::binary);
    std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Going through c_str() cuts the text at its first NUL, because the device-tree string carries
    // its terminator as part of the file data. If the file can't be opened the iterators yield
    // nothing and the result is empty.
    return std::string(model.c_str());
}

// True when text has the shape of pattern, where '9' stands for any digit.
bool has_shape(const char* text, const char* pattern) {
    for (; *pattern; ++pattern, ++text) {
        // A text shorter than the pattern stops here, since its NUL is neither a digit nor a
        // pattern character, so nothing past the terminator is read. "2024.1" against "9999.99"
        // fails at index 6. The cast keeps bytes above 0x7F within the range isdigit accepts.
        if (*pattern == '9' ? !isdigit(static_cast<unsigned char>(*text)) : *text != *pattern) return false;
    }
    // Rejects text that goes on after the pattern has ended.
    return *text == '\0';
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    // The double representation keeps fractions, so 19.9 ms is not rounded up to a passing 20.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

TEST(UtilsPlatform, FilledOnlyByInitialisation) {
    using namespace ksc::utils;
    // These reads come before any call that initialises. get_platform_type() would fill the fields
    // too, as the next test shows.
    EXPECT_STREQ(get_platform_name(), "");
    EXPECT_STREQ(get_linux_sysname(), "");
    EXPECT_STREQ(get_linux_machine(), "");

    EXPECT_EQ(init_platform_information(), 1);
    // A repeated initialisation must report success as well.
    EXPECT_EQ(init_platform_information(), 1);

    std::string model = read_board_model();
    // Without a device-tree model the lookup gets null, for which type 3 is expected, just as for
    // an unrecognised board.
    int type = _platform_type_for_board(model.empty() ? nullptr : model.c_str());
    EXPECT_EQ(get_platform_type(), type);
    // Types 3 and 5 share one name; only type 4 has its own.
    EXPECT_STREQ(get_platform_name(), type == 4 ? "Raspbian (X11)" : "Linux (X11)");

    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_STREQ(get_linux_sysname(), u.sysname);
    EXPECT_STREQ(get_linux_release(), u.release);
    EXPECT_STREQ(get_linux_version(), u.version);
    EXPECT_STREQ(get_linux_machine(), u.machine);
    EXPECT_STREQ(get_os_name(), "Linux");
}

TEST(UtilsPlatform, GetPlatformTypeInitialisesFirst) {
    // When this test runs alone, this call is what fills the platform name checked below.
    int type = ksc::utils::get_platform_type();
    EXPECT_TRUE(type == 3 || type == 4 || type == 5) << type;
    EXPECT_STRNE(ksc::utils::get_platform_name(), "");
}

TEST(UtilsPlatform, BoardModelsGiveTheirPlatformType) {
    const struct {
        const char* model;
        int type;
    } cases[] = {
        {"Raspberry Pi 4 Model B Rev 1.4", 4},
        {"Raspberry Pi Compute Module 4 Rev 1.0", 4},
        {"Rockchip RK3288 Asus Tinker Board S", 5},
        {"Pine64 RockPro64 v2.1", 3},
        {"raspberry pi", 3}, // the model text is matched as the firmware writes it
        {"", 3},
        {nullptr, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ksc::utils::_platform_type_for_board(c.model), c.type) << (c.model ? c.model : "<null>");
    }
}

TEST(UtilsPlatform, ReportsTheRealPointerSize) {
    EXPECT_EQ(ksc::utils::is_64_bit_app(), sizeof(void*) == 8);
    EXPECT_EQ(ksc::Is64BitApp(), sizeof(void*) == 8);
    EXPECT_EQ(ksc::utils::get_platform_bitness(), int(sizeof(void*) * 8));
    // Holds only in a 64-bit build; with 4-byte pointers the line above would expect 32.
    EXPECT_EQ(ksc::utils::get_platform_bitness(), 64); // this host
}

TEST(UtilsPlatform, OtherSystemsFieldsStayEmpty) {
    using namespace ksc::utils;
    EXPECT_STREQ(get_os_codename(), "");
    EXPECT_STREQ(get_osx_codename(), "");
    EXPECT_EQ(get_os_version_major(), 0);
    EXPECT_EQ(get_os_version_minor(), 0);
    EXPECT_EQ(get_os_version_build(), 0);
    EXPECT_STREQ(get_osx_kern_osrelease(), "");
    EXPECT_EQ(_detect_windows_version(), 1);
    EXPECT_FALSE(check_d3d12_support());

    macos_set_app_bundle_directory("/Applications/Kestrun.app");
    // Null is ignored, so the bundle directory set just before must still be returned.
    macos_set_app_bundle_directory(nullptr);
    macos_set_app_exe_directory("bin");
    EXPECT_STREQ(macos_get_app_bundle_directory(), "/Applications/Kestrun.app");
    EXPECT_STREQ(macos_get_app_exe_directory(), "bin");
}

TEST(UtilsAppDirectory, IsTheExecutablesDirectoryUntilSet) {
    char exe[PATH_MAX + 1] = {0};
    // readlink adds no terminator. The zeroed buffer has one byte more than the limit passed, so
    // the path ends in a NUL even at full length.
    ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    ASSERT_GT(n, 0);
    // dirname may modify its argument, so exe isn't used afterwards. It returns no trailing slash,
    // which the helper's result has: /opt/t/run gives "/opt/t/".
    std::string expected = std::string(dirname(exe)) + "/";
    EXPECT_EQ(std::string(ksc::utils::get_app_directory()), expected);

    ksc::utils::set_app_directory("data");
    // A directory that was set comes back as given, with no slash added.
    EXPECT_STREQ(ksc::utils::get_app_directory(), "data");
    ksc::utils::set_app_directory(nullptr);
    EXPECT_STREQ(ksc::utils::get_app_directory(), "data");
}

TEST(UtilsTimeStrings, Formats) {
    const char* v1 = "99999999.999999";
    const char* dotted = "9999.99.99@99:99:99";
    char buf[32];

    ksc::utils::date_to_str_v1(buf);
    EXPECT_TRUE(has_shape(buf, v1)) << buf;
    // Format 0 has the same shape as v1: 8 digits, a dot and 6 digits.
    ksc::utils::date_to_str_v2(buf, 0);
    EXPECT_TRUE(has_shape(buf, v1)) << buf;

    // The longest form needs all 20 bytes and writes none after them.
    memset(buf, 0x7F, sizeof(buf));
    ksc::utils::date_to_str_v2(buf, 1);
    EXPECT_TRUE(has_shape(buf, dotted)) << buf;
    EXPECT_EQ(strlen(buf), 19u);
    // The 19 characters take indexes 0 to 18 and the terminator index 19, so the untouched fill
    // starts at 20.
    for (size_t i = 20; i < sizeof(buf); ++i)
        EXPECT_EQ(buf[i], 0x7F) << i;

    // Null buffers have no result to check; the calls just have to return.
    ksc::utils::date_to_str_v1(nullptr);
    ksc::utils::date_to_str_v2(nullptr, 1);
}

TEST(UtilsTimeStrings, UnknownFormatLeavesTheBufferUnchanged) {
    for (int format : {2, -1, 100}) {
        char buf[32];
        memset(buf, 'x', sizeof(buf));
        ksc::utils::date_to_str_v2(buf, format);
        // Checks the whole buffer, so even a lone terminator written at the front would be
        // noticed.
        for (char c : buf)
            ASSERT_EQ(c, 'x') << "format " << format;
    }
    char buf[8] = "keep";
    ksc::utils::temp_directory_path(buf);
    EXPECT_STREQ(buf, "keep");
}

TEST(UtilsTimeStrings, TimeToHourMinSec) {
    // Fractions are cut toward zero and hours don't wrap at 24. 3725.9 is 1*3600 + 2*60 + 5, and
    // its negative gives the same parts negated. The clamped 2147483647 is 596523*3600 + 847,
    // which leaves 14 minutes and 7 seconds.
    const struct {
        float seconds;
        int h, m, s;
    } cases[] = {
        {3725.9f, 1, 2, 5},     {59.99f, 0, 0, 59},     {0.0f, 0, 0, 0},      {60.0f, 0, 1, 0},
        {3600.0f, 1, 0, 0},     {86399.0f, 23, 59, 59}, {90000.0f, 25, 0, 0}, {-3725.9f, -1, -2, -5},
        {1e12f, 596523, 14, 7}, // clamped to the largest int instead of overflowing
        {NAN, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects -9, so an element that was never written shows up.
        int hms[3] = {-9, -9, -9};
        ksc::utils::time_to_hour_min_sec(c.seconds, hms);
        EXPECT_EQ(hms[0], c.h) << c.seconds;
        EXPECT_EQ(hms[1], c.m) << c.seconds;
        EXPECT_EQ(hms[2], c.s) << c.seconds;
    }
    ksc::utils::time_to_hour_min_sec(10.0f, nullptr);
}

TEST(UtilsVendors, NamesByPciId) {
    const struct {
        int id;
        const char* name;
    } cases[] = {
        {0x10DE, "NVIDIA"},        {0x1002, "AMD"},         {0x8086, "Intel"},
        {0x174B, "Sapphire"},      {0x1DA2, "Sapphire"},    {0x1092, "Diamond Multimedia"},
        {0x1019, "Elitegroup CS"}, {0x5333, "S3 Graphics"}, {0x3842, "EVGA"},
        {0x1000, "unknown"},       {0, "unknown"},          {-1, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ksc::utils::get_vendor_name(c.id), c.name) << std::hex << c.id;
}

TEST(UtilsSleep, SleepsAtLeastTheRequestedTime) {
    auto t = std::chrono::steady_clock::now();
    // Only lower bounds are checked here, because a busy machine may wake the thread late.
    ksc::utils::thread_sleep(20);
    EXPECT_GE(elapsed_ms(t), 20.0);

    t = std::chrono::steady_clock::now();
    ksc::utils::thread_sleep_micro(5000);
    EXPECT_GE(elapsed_ms(t), 5.0);

    t = std::chrono::steady_clock::now();
    ksc::utils::thread_sleep_nano(3000000);
    EXPECT_GE(elapsed_ms(t), 3.0);

    t = std::chrono::steady_clock::now();
    ksc::ThreadSleep(10);
    ksc::ThreadSleep_micro(1000);
    ksc::ThreadSleep_nano(1000000);
    // 10 ms, 1000 us and 1000000 ns add up to 12 ms.
    EXPECT_GE(elapsed_ms(t), 12.0);
}

TEST(UtilsSleep, NanosecondsOfASecondOrMoreStillSleep) {
    auto t = std::chrono::steady_clock::now();
    // nanosleep refuses a nanosecond field of 1000000000 or more, so this value has to be split
    // into 1 s and 100000000 ns.
    ksc::utils::thread_sleep_nano(1100000000u);
    EXPECT_GE(elapsed_ms(t), 1100.0);
}

TEST(UtilsThreadExit, ThreadExitEndsOnlyTheCallingThread) {
    // Static, because a lambda has to be captureless to convert to the function pointer
    // pthread_create takes.
    static bool reached_after_exit;
    reached_after_exit = false;
    pthread_t th;
    ASSERT_EQ(pthread_create(
                  &th, nullptr,
                  [](void*) -> void* {
                      ksc::utils::thread_exit();
                      reached_after_exit = true;
                      return reinterpret_cast<void*>(1);
                  },
                  nullptr),
              0);
    // Starts at 2 so that null can only come from the join; 1 would mean the thread function
    // returned normally.
    void* result = reinterpret_cast<void*>(2);
    ASSERT_EQ(pthread_join(th, &result), 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(reached_after_exit);
}

TEST(UtilsCpuClock, MeasuresProcessorTime) {
    float msec0 = ksc::utils::cpu_clock_get_msec();
    volatile double sink = 0;
    auto start = std::chrono::steady_clock::now();
    // Burns processor time until 30 ms are used; the 5000 ms wall-clock limit ends the loop if the
    // clock never advances.
    while (ksc::utils::cpu_clock_get_msec() - msec0 < 30.0f && elapsed_ms(start) < 5000.0)
        sink = sink + 1.0;
    float msec = ksc::utils::cpu_clock_get_msec();
    float sec = ksc::utils::cpu_clock_get_sec();
    EXPECT_GE(msec - msec0, 30.0f);
    // The two clocks are read one after the other, so a small difference is allowed.
    EXPECT_NEAR(sec * 1000.0f, msec, 5.0f);

    // Sleeping uses no processor time.
    float before = ksc::utils::cpu_clock_get_msec();
    ksc::utils::thread_sleep(100);
    // A wall clock would have advanced by at least 100 ms here.
    EXPECT_LT(ksc::utils::cpu_clock_get_msec() - before, 50.0f);
}

TEST(UtilsIds, ComeFromTheProcessWideGenerator) {
    // The three ways of asking draw from one counter, so each call must give the next number. An
    // id taken elsewhere between these lines would break the sequence.
    int a = ksc::utils::gen_id();
    EXPECT_EQ(ksc::GenId(), a + 1);
    EXPECT_EQ(ksc::GlobalId::get()->id(), a + 2);
    EXPECT_EQ(ksc::utils::gen_id(), a + 3);

    int b = ksc::utils::gen_id2();
    EXPECT_EQ(ksc::GlobalId::get()->id2(), b + 1);
    EXPECT_EQ(ksc::utils::gen_id2(), b + 2);

    int c = ksc::utils::gen_index();
    EXPECT_EQ(ksc::GlobalId::get()->get_resource_index(), c + 1);
    EXPECT_EQ(ksc::utils::gen_index(), c + 2);
}
