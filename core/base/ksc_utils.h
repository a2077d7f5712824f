// System utilities of the core library: free functions over process-wide state.
#pragma once

#include <cstdint>

namespace ksc {

class vec2;
class vec3;
class vec4;

namespace utils {

// ---- Platform description: filled once by init_platform_information, never changed afterwards ----

// Runs once per process (later calls return at once): board, platform name, uname fields and the
// application directory. Always 1. Not locked: the kernel calls it before other threads start.
int init_platform_information();

// Platform code of a board model text as /proc/device-tree/model holds it (null: no board):
// 4 Raspberry Pi, 5 Tinker Board, 3 any other Linux machine.
int _platform_type_for_board(const char* model);

const char* get_os_name(); // initialises first
const char* get_os_codename();
const char* get_osx_codename();
int get_os_version_major();
int get_os_version_minor();
int get_os_version_build();
const char* get_platform_name(); // empty until init_platform_information has run
int get_platform_type();         // initialises first
bool is_64_bit_app();
int get_platform_bitness();
const char* get_linux_sysname(); // the uname getters do not initialise
const char* get_linux_release();
const char* get_linux_version();
const char* get_linux_machine();
const char* get_osx_kern_osrelease();
int _detect_windows_version();

// ---- Application directory ----

// The executable's directory with a trailing "/", or "./" when it cannot be read; a value given
// to set_app_directory is returned verbatim instead.
const char* get_app_directory();
void set_app_directory(const char* dir); // null is ignored
void macos_set_app_bundle_directory(const char* dir);
const char* macos_get_app_bundle_directory();
void macos_set_app_exe_directory(const char* dir);
const char* macos_get_app_exe_directory();

// ---- Optional GPU library probes ----

bool check_opencl_dylib();
bool check_vulkan_support();
bool check_d3d12_support();

// ---- Graphics vendors ----

// Name of a PCI vendor id; "unknown" for ids not in the table.
const char* get_vendor_name(int vendor_id);

// ---- Sleeping and threads: each sleep yields the processor first ----

void thread_sleep_nano(unsigned int ns);
void thread_sleep_micro(unsigned int us);
void thread_sleep(unsigned int ms);
[[noreturn]] void thread_exit();

// ---- CPU clock: processor time used by the process ----

float cpu_clock_get_sec();
float cpu_clock_get_msec();

// ---- Time strings (local time) ----

// Buffers must hold at least 20 bytes; nothing is written through a null buffer.
void date_to_str_v1(char* buf); // "20220527.094252"
// Format 0 as date_to_str_v1, format 1 "2022.05.27@09:42:52", any other leaves buf untouched.
void date_to_str_v2(char* buf, int format);
// Whole seconds split into hms[0] hours, hms[1] minutes, hms[2] seconds.
void time_to_hour_min_sec(float seconds, int* hms);
void temp_directory_path(char* buf); // leaves buf untouched on this platform

// ---- Ids: the process-wide generator that every object takes its id from ----

int gen_id();
int gen_id2();
int gen_index();

// ---- Aligned memory: alignments are powers of two ----

// Block of `size` bytes aligned to `align`, released with aligned_free; `zero` clears it. Null when
// the allocation fails or `align` is not a power of two.
unsigned char* aligned_alloc_u8(unsigned int size, int align, bool zero);
void aligned_free(void* block); // null is ignored
// The value rounded up or down to a multiple of the alignment; an alignment of 0 leaves it as it is.
unsigned int align_up_u32(unsigned int v, unsigned int a);
std::uint64_t align_up_u64(std::uint64_t v, std::uint64_t a);
unsigned int align_down_u32(unsigned int v, unsigned int a);
std::uint64_t align_down_u64(std::uint64_t v, std::uint64_t a);

// ---- Colours: arrays of three floats; hue in degrees, the rest in 0 to 1 ----

void hsv2rgb(float* hsv, float* rgb);
void rgb2hsv(float* rgb, float* hsv);
// Moves the colour away from (factor above 1) or toward (below 1) its perceived brightness.
void rgb_change_saturation(float* rgb, float factor);
float _min(float a, float b);
float _max(float a, float b);

} // namespace utils

// ---- Free forms of the platform functions ----

bool Is64BitApp();
void ThreadSleep_nano(unsigned int ns);
void ThreadSleep_micro(unsigned int us);
void ThreadSleep(unsigned int ms);

// ---- Typed aligned arrays ----
// AlignedNew_<type> returns `count` initialised elements aligned to `align` and the raw allocation
// through `raw`; both are needed by AlignedDelete_<type>, which clears them. Null (and *raw null)
// when the allocation fails, `align` is not a power of two or `raw` is null.

std::uint32_t* AlignedNew_u32(unsigned int count, int align, unsigned char** raw); // zeros
vec4* AlignedNew_vec4(unsigned int count, int align, unsigned char** raw);         // (0, 0, 0, 1)
vec3* AlignedNew_vec3(unsigned int count, int align, unsigned char** raw);         // zeros
vec2* AlignedNew_vec2(unsigned int count, int align, unsigned char** raw);         // zeros
void AlignedDelete_u32(std::uint32_t** array, unsigned int count, unsigned char** raw);
void AlignedDelete_vec4(vec4** array, unsigned int count, unsigned char** raw);
void AlignedDelete_vec3(vec3** array, unsigned int count, unsigned char** raw);
void AlignedDelete_vec2(vec2** array, unsigned int count, unsigned char** raw);

} // namespace ksc
