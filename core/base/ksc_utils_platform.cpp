/*
 * Answers questions about the machine and the process on Linux: board type, kernel strings, the
 * program's own folder, loadable GPU libraries, local time and processor time. The descriptive
 * text sits in file-level strings that init_platform_information fills once, and the getters hand
 * out pointers into those strings, so a pointer holds only until its string is assigned again.
 * Some getters run that setup themselves and others only read, so the setup belongs at the start.
 * The sleeps all pass through one nanosecond helper.
 */
#include "base/ksc_utils.h"

#include "base/ksc_global_id.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <libgen.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace ksc {
namespace utils {

namespace {

// Written by the kernel while it starts, before other threads read them; hence no lock.
bool _platform_info_initialized = false;
// Equals kLinuxPc, so a read before the setup already gives the plain PC type.
int _platform_type = 3;
std::string _platform_name;
std::string _linux_uname_sysname;
std::string _linux_uname_release;
std::string _linux_uname_version;
std::string _linux_uname_machine;
// Empty means not worked out yet: get_app_directory then fills it, unless set_app_directory came
// first.
std::string _app_directory;
std::string _macos_app_bundle_directory;
std::string _macos_app_exe_directory;
std::string _osx_kern_osrelease;
bool _windows_version_detected = false;

constexpr int kLinuxPc = 3;
constexpr int kRaspberryPi = 4;
constexpr int kTinkerBoard = 5;

// A machine without this device tree entry gives an empty string, which the setup treats as a
// plain PC.
std::string read_board_model() {
    std::ifstream in("/proc/device-tree/model", std::ios::binary);
    if (!in) return std::string();
    std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The device tree stores the text with its terminating NUL.
    return std::string(model.c_str());
}

// Splits long sleeps into seconds, so nanosleep never sees an invalid nanosecond count.
void sleep_ns(std::uint64_t ns) {
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
    // With no remainder asked for, a signal handler that interrupts the sleep ends it early and
    // the rest is not slept.
    nanosleep(&ts, nullptr);
}

// Tells only that the loader can open the library, not that a usable device stands behind it. The
// handle is closed at once, so the probe keeps no reference.
bool probe_library(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

bool local_now(struct tm* out) {
    time_t now = time(nullptr);
    return localtime_r(&now, out) != nullptr;
}

} // namespace

// ---- Platform description ----

int _platform_type_for_board(const char* model) {
    // Searches anywhere in the text, so "Raspberry Pi 4 Model B" gives 4. A null or unknown model
    // falls back to the PC type.
    if (!model) return kLinuxPc;
    if (strstr(model, "Raspberry Pi")) return kRaspberryPi;
    if (strstr(model, "Tinker Board")) return kTinkerBoard;
    return kLinuxPc;
}

int init_platform_information() {
    if (_platform_info_initialized) return 1;
    std::string model = read_board_model();
    _platform_type = _platform_type_for_board(model.empty() ? nullptr : model.c_str());
    _platform_name = _platform_type == kRaspberryPi ? "Raspbian (X11)" : "Linux (X11)";
    struct utsname u;
    // Copied into the strings because `u` ends with this call; if uname fails they keep their
    // former value and the setup still returns 1.
    if (uname(&u) == 0) {
        _linux_uname_sysname = u.sysname;
        _linux_uname_release = u.release;
        _linux_uname_version = u.version;
        _linux_uname_machine = u.machine;
    }
    // Called for its side effect: it fills the cached folder now, so later readers find it ready.
    get_app_directory();
    _platform_info_initialized = true;
    return 1;
}

// Runs the setup on first use, then gives the same string as get_linux_sysname.
const char* get_os_name() {
    init_platform_information();
    return _linux_uname_sysname.c_str();
}

const char* get_os_codename() {
    init_platform_information();
    return "";
}

const char* get_osx_codename() {
    init_platform_information();
    return "";
}

int get_os_version_major() {
    init_platform_information();
    return 0;
}

int get_os_version_minor() {
    init_platform_information();
    return 0;
}

int get_os_version_build() {
    init_platform_information();
    return 0;
}

// Reads the stored name without running the setup, unlike get_platform_type, so
// init_platform_information has to come first.
const char* get_platform_name() {
    return _platform_name.c_str();
}

int get_platform_type() {
    init_platform_information();
    return _platform_type;
}

// Tells the pointer size of this build, not of the machine: a 32-bit program on a 64-bit kernel
// gives false.
bool is_64_bit_app() {
    return sizeof(void*) == 8;
}

int get_platform_bitness() {
    return is_64_bit_app() ? 64 : 32;
}

// This and the other get_linux_ getters only read what uname left; they do not start the setup.
const char* get_linux_sysname() {
    return _linux_uname_sysname.c_str();
}
const char* get_linux_release() {
    return _linux_uname_release.c_str();
}
const char* get_linux_version() {
    return _linux_uname_version.c_str();
}
const char* get_linux_machine() {
    return _linux_uname_machine.c_str();
}
const char* get_osx_kern_osrelease() {
    return _osx_kern_osrelease.c_str();
}

int _detect_windows_version() {
    _windows_version_detected = true;
    return 1;
}

// ---- Application directory ----

const char* get_app_directory() {
    if (_app_directory.empty()) {
        char path[PATH_MAX + 1] = {0};
        ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
        // A link that fills the whole buffer may have been cut: never use a partial path.
        if (n <= 0 || n >= PATH_MAX) n = 0;
        // readlink writes no terminator, hence the extra byte in `path`. With n at 0 the path is
        // empty, dirname gives "." and the result is "./".
        path[n] = '\0';
        // dirname may change its argument, which is fine for this local buffer.
        // "/opt/tool/bin/app" becomes "/opt/tool/bin/".
        _app_directory = std::string(dirname(path)) + "/";
    }
    return _app_directory.c_str();
}

// Kept exactly as given, with no slash added, whereas the computed folder ends in one. Null is
// ignored; an empty string makes the next get_app_directory work it out again.
void set_app_directory(const char* dir) {
    if (dir) _app_directory = dir;
}

void macos_set_app_bundle_directory(const char* dir) {
    if (dir) _macos_app_bundle_directory = dir;
}

const char* macos_get_app_bundle_directory() {
    return _macos_app_bundle_directory.c_str();
}

void macos_set_app_exe_directory(const char* dir) {
    if (dir) _macos_app_exe_directory = dir;
}

const char* macos_get_app_exe_directory() {
    return _macos_app_exe_directory.c_str();
}

// ---- Optional GPU library probes ----

bool check_opencl_dylib() {
    return probe_library("libOpenCL.so");
}

bool check_vulkan_support() {
    return probe_library("libvulkan.so.1");
}

bool check_d3d12_support() {
    return false;
}

// ---- Graphics vendors ----

const char* get_vendor_name(int vendor_id) {
    static const struct {
        int id;
        const char* name;
    } vendors[] = {
        {0x1002, "AMD"},
        {0x1014, "IBM"},
        {0x1019, "Elitegroup CS"},
        {0x1025, "Acer"},
        {0x1028, "Dell"},
        {0x102B, "Matrox"},
        {0x103C, "HP"},
        {0x1043, "ASUS"},
        {0x105B, "Foxconn"},
        {0x107D, "Leadtek"},
        {0x1092, "Diamond Multimedia"},
        {0x10DE, "NVIDIA"},
        {0x144D, "Samsung"},
        {0x1458, "Gigabyte"},
        {0x1462, "MSI"},
        {0x148C, "PowerColor"},
        {0x1545, "VisionTek"},
        {0x1569, "Palit"},
        {0x1682, "XFX"},
        {0x16F3, "Jetway"},
        {0x174B, "Sapphire"},
        {0x17AF, "HIS"},
        {0x1849, "ASRock"},
        {0x18BC, "GeCube"},
        {0x196D, "Club3D"},
        {0x19DA, "Zotac"},
        {0x1B4C, "Galaxy"},
        {0x1DA2, "Sapphire"},
        {0x3842, "EVGA"},
        {0x5333, "S3 Graphics"},
        {0x8086, "Intel"},
    };
    // Two ids may share one name, so a name cannot be turned back into an id. An id outside the
    // table gives "unknown", never null.
    for (const auto& v : vendors) {
        if (v.id == vendor_id) return v.name;
    }
    return "unknown";
}

// ---- Sleeping and threads ----

void thread_sleep_nano(unsigned int ns) {
    // Gives other threads a turn first, so even a sleep of 0 yields the processor.
    sched_yield();
    sleep_ns(ns);
}

void thread_sleep_micro(unsigned int us) {
    sched_yield();
    // Widened before multiplying: 5,000,000 us is 5,000,000,000 ns, more than 32 bits hold.
    sleep_ns(std::uint64_t(us) * 1000u);
}

void thread_sleep(unsigned int ms) {
    sched_yield();
    sleep_ns(std::uint64_t(ms) * 1000000u);
}

void thread_exit() {
    pthread_exit(nullptr);
}

// ---- CPU clock ----

float cpu_clock_get_sec() {
    // clock() counts processor time used by the whole process, not elapsed time, so time spent
    // asleep hardly shows. POSIX fixes its unit at a millionth of a second.
    return float(clock()) / 1000000.0f;
}

float cpu_clock_get_msec() {
    return float(clock()) / 1000.0f;
}

// ---- Time strings ----

void date_to_str_v1(char* buf) {
    date_to_str_v2(buf, 0);
}

void date_to_str_v2(char* buf, int format) {
    // A null buffer or another format leaves without writing, so the caller's buffer keeps its old
    // content.
    if (!buf || (format != 0 && format != 1)) return;
    struct tm t;
    if (!local_now(&t)) return;
    const char* pattern = format == 0 ? "%.4i%.2i%.2i.%.2i%.2i%.2i" : "%.4i.%.2i.%.2i@%.2i:%.2i:%.2i";
    // The longer pattern makes 19 characters for a four-digit year, 20 with the terminator, so
    // `buf` needs 20 bytes. tm_year counts from 1900 and tm_mon from 0.
    snprintf(buf, 20, pattern, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

void time_to_hour_min_sec(float seconds, int* hms) {
    if (!hms) return;
    // Truncation of a value outside int's range is undefined: clamp it (NaN counts as 0).
    int s = 0;
    // float(INT_MAX) rounds up to 2147483648, which int cannot hold, so equality must be clamped
    // too.
    if (seconds >= float(INT_MAX)) {
        s = INT_MAX;
    } else if (seconds <= float(INT_MIN)) {
        s = INT_MIN;
    } else if (!std::isnan(seconds)) {
        s = int(seconds);
    }
    // 3661.9 is cut to 3661 and gives 1, 1, 1. For negative input the parts are negative or zero:
    // -3661 gives -1, -1, -1.
    hms[0] = s / 3600;
    hms[1] = (s % 3600) / 60;
    hms[2] = s % 60;
}

void temp_directory_path(char*) {}

// ---- Ids ----

int gen_id() {
    return GlobalId::get()->id();
}

int gen_id2() {
    return GlobalId::get()->id2();
}

int gen_index() {
    return GlobalId::get()->get_resource_index();
}

} // namespace utils

// The functions from here on offer the utils ones directly in ksc and add no behaviour.
bool Is64BitApp() {
    return utils::is_64_bit_app();
}

void ThreadSleep_nano(unsigned int ns) {
    utils::thread_sleep_nano(ns);
}

void ThreadSleep_micro(unsigned int us) {
    utils::thread_sleep_micro(us);
}

void ThreadSleep(unsigned int ms) {
    utils::thread_sleep(ms);
}

} // namespace ksc
