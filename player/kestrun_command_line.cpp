// Options of the player's command line. Each option is one row of a table: its search text, how
// its value is read, and what it does to the settings record. Rows run in table order, so a later
// row wins where two write the same field. An option is read only where an argument starts, so a
// path that holds "-h" or "/width=100" is a path and nothing else.
#include "kestrun_command_line.h"

#include "kestrun_settings.h"

#include "base/ksc_nearest_name.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using S = KSLAPP_Settings;

// Selects the reader in read_value. Number alone uses the row's temporary; Word and Quoted alone
// use its limit.
enum class Form {
    Flag,     // presence alone
    Number,   // "=" and a signed decimal
    Unsigned, // "=" and an unsigned decimal
    Word,     // "=" and the run of non-blank characters
    Quoted,   // the text up to the next double quote
};

// What the option's reader found. For numbers with a temporary, a failed parse hands the
// temporary as a parsed value.
struct OptionValue {
    // True for every flag, and for a quoted value that is not too long, even an empty one. Numbers
    // and words need something readable.
    bool parsed = false;
    bool too_long = false; // a word or quoted value past its option's limit, refused whole
    // Holds both the signed and the unsigned 32-bit range, so rows may cast it after read_number's
    // range test. It stays 0 when the parse fails without a temporary, which is why those rows
    // test parsed first.
    long long number = 0;
    std::string text;
};

// Marks a row without a temporary, so INT_MIN itself cannot serve as one.
constexpr int NO_TEMPORARY = INT_MIN;
// A word is read into a 128-byte buffer in the file formats these options come from; a longer one
// is refused rather than cut, so a truncated display name or suffix is never used.
constexpr size_t WORD_MAX = 127;
// A path is taken up to the system's limit; a longer one could not be opened whole anyway.
constexpr size_t PATH_TEXT_MAX = PATH_MAX - 1;

// One row of the tables. The rows' lambdas capture nothing, so they convert to the plain function
// pointer and reach the settings through their argument alone.
struct Option {
    // Compared as a prefix, with case: "/width" matches "/width=100". An option whose name begins
    // with another row's text sets off both rows, and then their order in the table decides.
    const char* search;
    Form form;
    int temporary; // numbers: value used when the parse fails, or NO_TEMPORARY
    size_t limit;  // words and quoted values: most characters taken
    void (*apply)(S&, const OptionValue&);
};

constexpr Option flag(const char* search, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Flag, NO_TEMPORARY, 0, apply};
}
constexpr Option number(const char* search, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Number, NO_TEMPORARY, 0, apply};
}
// With a temporary, apply sees a parsed value whatever the user typed. A row picks one that means
// "off", or one outside its accepted range so that a bad value changes nothing.
constexpr Option number(const char* search, int temporary, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Number, temporary, 0, apply};
}
constexpr Option unsigned_number(const char* search, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Unsigned, NO_TEMPORARY, 0, apply};
}
constexpr Option word(const char* search, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Word, NO_TEMPORARY, WORD_MAX, apply};
}
// The limit is the longest value accepted, not a length to cut to; read_value refuses anything
// longer.
constexpr Option quoted(const char* search, size_t limit, void (*apply)(S&, const OptionValue&)) {
    return {search, Form::Quoted, NO_TEMPORARY, limit, apply};
}

// ---- Value readers: each starts at the option's first occurrence ----

bool ends_with(const char* s, char c) {
    size_t n = strlen(s);
    // The length test keeps the index from going below 0 for an empty text.
    return n > 0 && s[n - 1] == c;
}

// Start of the value after "name=": the search text may already end with the equals sign.
const char* after_equals(const char* at, const char* search) {
    const char* p = at + strlen(search);
    if (ends_with(search, '=')) return p;
    // For the search text "/width", the argument "/width=100" gives "100", while "/width" alone
    // gives null, which the readers below take as no value.
    return *p == '=' ? p + 1 : nullptr;
}

// A decimal as "%d" reads it: blanks skipped, an optional sign, at least one digit. Values outside
// the target's range do not parse.
bool read_number(const char* p, long long min, long long max, long long* out) {
    if (!p) return false;
    // The cast matters: isspace is undefined for negative values, which a plain char can have for
    // bytes above 127.
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    // For an unsigned range the sign is refused by itself, because "-0" would parse to 0 and pass
    // the range test.
    if (max > INT32_MAX && *p == '-') return false;
    char* end = nullptr;
    // strtoll sets errno on a range error but does not reset it, so an old ERANGE would make a
    // good number fail.
    errno = 0;
    long long v = strtoll(p, &end, 10);
    // Text after the digits is ignored: "800x600" gives 800. 3000000000 is above INT32_MAX, so it
    // fails for a signed option and parses for an unsigned one.
    if (end == p || errno == ERANGE || v < min || v > max) return false;
    *out = v;
    return true;
}

// The run of non-blank characters after blanks, as "%s" reads it.
bool read_word(const char* p, std::string* out) {
    if (!p) return false;
    while (isspace(static_cast<unsigned char>(*p)))
        ++p;
    size_t n = 0;
    // Stops at the blank that split_arguments puts behind every argument, so a word does not run
    // on into the next one.
    while (p[n] && !isspace(static_cast<unsigned char>(p[n])))
        ++n;
    if (n == 0) return false;
    out->assign(p, n);
    return true;
}

// Where a quoted value starts. A search text ending in "=" expects the opening quote right after
// it and skips that character whatever it is.
const char* quoted_value_start(const char* at, const char* search) {
    const char* p = at + strlen(search);
    // After /demofile=" the value starts at once; after /python2_home= one more character, the
    // quote, is skipped. The test of *p keeps the pointer from passing the end of the text.
    if (!ends_with(search, '"') && *p) ++p;
    return p;
}

// Up to the next double quote or the end of the text.
void read_quoted(const char* at, const char* search, std::string* out) {
    const char* p = quoted_value_start(at, search);
    const char* close = strchr(p, '"');
    // Without a closing quote the value runs to the end of the joined text. That matches
    // split_arguments, which then counts all following arguments as part of the value.
    out->assign(p, close ? static_cast<size_t>(close - p) : strlen(p));
}

// The one place where a row's form, temporary and limit are applied, so a row's apply function
// only has to look at the finished value.
OptionValue read_value(const Option& o, const char* at) {
    OptionValue v;
    switch (o.form) {
    case Form::Flag:
        v.parsed = true;
        break;
    case Form::Number:
        v.parsed = read_number(after_equals(at, o.search), INT32_MIN, INT32_MAX, &v.number);
        // For example, "/update_gpu_data" without a value arrives at its row as a parsed 0 and
        // turns the setting off.
        if (!v.parsed && o.temporary != NO_TEMPORARY) {
            v.number = o.temporary;
            v.parsed = true;
        }
        break;
    case Form::Unsigned:
        v.parsed = read_number(after_equals(at, o.search), 0, UINT32_MAX, &v.number);
        break;
    case Form::Word:
        v.parsed = read_word(after_equals(at, o.search), &v.text);
        break;
    case Form::Quoted:
        read_quoted(at, o.search, &v.text);
        v.parsed = true;
        break;
    }
    // A word of 127 characters passes and one of 128 is refused. The text is cleared as well, so
    // no part of a refused value can reach a setting; too_long lets command_line_mistakes tell the
    // user why.
    if (v.parsed && v.text.size() > o.limit && (o.form == Form::Word || o.form == Form::Quoted)) {
        v.parsed = false;
        v.too_long = true;
        v.text.clear();
    }
    return v;
}

bool starts_with(const char* text, const char* prefix) {
    // A text shorter than the prefix differs at its terminator, so it does not match.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// ---- Shared mappings ----

const char* msaa_label(long long samples) {
    // The setting is kept as this label, and the score line prints it as it stands. Any other
    // count, such as 3, and a missing number, read as 0, give "Off".
    switch (samples) {
    case 2:
        return "2X MSAA";
    case 4:
        return "4X MSAA";
    case 8:
        return "8X MSAA";
    default:
        return "Off";
    }
}

struct BufferUsage {
    const char* name;
    uint32_t code;
};

// Names are matched whole and with case; the code beside a name is what goes into the usage
// setting.
constexpr BufferUsage BUFFER_USAGES[] = {
    {"GL_STATIC_DRAW", 1},  {"GL_STATIC_READ", 2}, {"GL_DYNAMIC_DRAW", 4},
    {"GL_DYNAMIC_READ", 5}, {"GL_STREAM_DRAW", 7}, {"GL_STREAM_READ", 8},
};

// Unknown names leave the usage as it was.
void set_buffer_usage(uint32_t* usage, const OptionValue& v) {
    if (!v.parsed) return;
    for (const BufferUsage& u : BUFFER_USAGES) {
        if (v.text == u.name) *usage = u.code;
    }
}

bool in_range(long long v, long long lo, long long hi) {
    return v >= lo && v <= hi;
}

// 0 or 1 as given, -1 (not given) otherwise.
int32_t zero_one_or_unset(long long v) {
    // A 2 gives -1, the same as an option without a number, because the /sw_renderer row has -1 as
    // its temporary.
    return in_range(v, 0, 1) ? static_cast<int32_t>(v) : -1;
}

// Words and quoted values that were refused or empty leave the field alone; quoted values are
// taken also when empty, as the text between the quotes.
void take_text(std::string* field, const OptionValue& v) {
    // An option given without a usable word keeps what the field held before, and so does one
    // refused for its length.
    if (v.parsed) *field = v.text;
}

// ---- The two passes ----

const Option EARLY_OPTIONS[] = {
    number("/tl", 0,
           [](S& s, const OptionValue& v) {
               // The temporary 0 lies outside 1 to 4, so "/tl" without a number, or with 9, leaves
               // the level as it was.
               if (in_range(v.number, 1, 4)) s.trace_level = static_cast<int32_t>(v.number);
           }),
    flag("/notraces", [](S& s, const OptionValue&) { s.traces_enabled = false; }),
    flag("/console_output", [](S& s, const OptionValue&) { s.console_output = true; }),
    flag("/no_console_output", [](S& s, const OptionValue&) { s.console_output = false; }),
    flag("/single_instance", [](S& s, const OptionValue&) { s.single_instance = true; }),
};

// The order of rows is part of the behaviour. "/benchmark_duration_ms=0" matches the "/benchmark"
// row too, which turns the benchmark on; the duration row stands further down and turns it off
// again. Keep a row that refines another below it.
const Option OPTIONS[] = {
    flag("/nogui", [](S& s, const OptionValue&) { s.gui = false; }),
    number("/traces_header_type",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.traces_header_type = static_cast<int32_t>(v.number);
           }),
    number("/clear_tracefile_at_demo_loading", 0,
           [](S& s, const OptionValue& v) { s.clear_tracefile_at_demo_loading = v.number != 0; }),
    flag("/windows_log_file_in_user_temp_folder",
         [](S& s, const OptionValue&) { s.log_file_in_temp_dir = true; }),
    quoted("/renderer_options=\"", 2047,
           [](S& s, const OptionValue& v) { take_text(&s.renderer_options, v); }),
    quoted("/demofile=\"", PATH_TEXT_MAX, [](S& s, const OptionValue& v) { take_text(&s.demofile, v); }),
    number("/demofile_abs_path", 0, [](S& s, const OptionValue& v) { s.demofile_abs_path = v.number != 0; }),
    // The requested size follows the window size also when no value parsed.
    number("/width",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.window_width = static_cast<int32_t>(v.number);
               // Copied here, so the size asked for stays on record apart from the window size.
               s.requested_width = s.window_width;
           }),
    number("/height",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.window_height = static_cast<int32_t>(v.number);
               s.requested_height = s.window_height;
           }),
    flag("/osx_hdpi", [](S& s, const OptionValue&) { s.osx_hdpi = true; }),
    flag("/disable_joystick", [](S& s, const OptionValue&) { s.joystick_enabled = false; }),
    flag("/disable_dpi_awareness", [](S& s, const OptionValue&) { s.dpi_awareness = false; }),
    flag("/log_temperature", [](S& s, const OptionValue&) { s.log_temperature = true; }),
    unsigned_number("/polling_interval_micro_sec",
                    [](S& s, const OptionValue& v) {
                        if (v.parsed) s.polling_interval_us = static_cast<uint32_t>(v.number);
                    }),
    number("/update_gpu_data", 0, [](S& s, const OptionValue& v) { s.update_gpu_data = v.number != 0; }),
    flag("/allow_screen_saver", [](S& s, const OptionValue&) { s.allow_screen_saver = true; }),
    flag("/no_menubar", [](S& s, const OptionValue&) { s.menu_bar = false; }),
    flag("/fullscreen",
         [](S& s, const OptionValue&) {
             s.fullscreen = true;
             // Tells a mode chosen on the command line from the default; both rows set it, since
             // either choice is explicit.
             s.fullscreen_set = true;
         }),
    flag("/nofullscreen",
         [](S& s, const OptionValue&) {
             // This row runs after "/fullscreen", so windowed mode wins when both are given, in
             // whichever order they were typed.
             s.fullscreen = false;
             s.fullscreen_set = true;
         }),
    flag("/benchmark", [](S& s, const OptionValue&) { s.benchmark = true; }),
    flag("/scripting_error_level_high", [](S& s, const OptionValue&) { s.scripting_error_level = 1; }),
    number("/sw_renderer", -1,
           [](S& s, const OptionValue& v) { s.sw_renderer = zero_one_or_unset(v.number); }),
    // The offsets apply from the moment the option is named, also without a value.
    number("/x_offset",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.window_offset_x = static_cast<int32_t>(v.number);
               s.window_offsets_enabled = true;
           }),
    number("/y_offset",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.window_offset_y = static_cast<int32_t>(v.number);
               s.window_offsets_enabled = true;
           }),
    number("/antialiasing", 0, [](S& s, const OptionValue& v) { s.antialiasing = msaa_label(v.number); }),
    number("/msaa", 0, [](S& s, const OptionValue& v) { s.antialiasing = msaa_label(v.number); }),
    flag("/start_tcpip_server", [](S& s, const OptionValue&) { s.tcpip_server = true; }),
    flag("/threaded_rendering", [](S& s, const OptionValue&) { s.threaded_rendering = true; }),
    flag("/print_num_frames_console", [](S& s, const OptionValue&) { s.print_num_frames_console = true; }),
    flag("/amd_no_discrete_gpu", [](S& s, const OptionValue&) { s.amd_discrete_gpu = false; }),
    flag("/no_high_performance_gpu", [](S& s, const OptionValue&) { s.amd_discrete_gpu = false; }),
    flag("/glinfo", [](S& s, const OptionValue&) { s.glinfo = true; }),
    flag("/noglinfo", [](S& s, const OptionValue&) { s.glinfo = false; }),
    number("/glmajor", 0,
           [](S& s, const OptionValue& v) {
               // Zero is not accepted, so a missing number, read as 0, leaves the major version
               // alone.
               if (v.number > 0) s.gl_major = static_cast<int32_t>(v.number);
           }),
    number("/glminor", 0,
           [](S& s, const OptionValue& v) {
               // Zero is a real minor version, so here an option without a number sets 0, unlike
               // "/glmajor".
               if (v.number >= 0) s.gl_minor = static_cast<int32_t>(v.number);
           }),
    number("/gl_core_profile", 0,
           [](S& s, const OptionValue& v) {
               // A number such as 2 changes nothing, but a value that does not parse is read as 0
               // and turns the setting off. The next two rows work the same way.
               if (in_range(v.number, 0, 1)) s.gl_core_profile = static_cast<int32_t>(v.number);
           }),
    number("/gl_debug_profile", 0,
           [](S& s, const OptionValue& v) {
               if (in_range(v.number, 0, 1)) s.gl_debug_profile = static_cast<int32_t>(v.number);
           }),
    number("/gl_forward_compatible", 0,
           [](S& s, const OptionValue& v) {
               if (in_range(v.number, 0, 1)) s.gl_forward_compatible = static_cast<int32_t>(v.number);
           }),
    number("/gl_color_bits", 0,
           [](S& s, const OptionValue& v) {
               if (v.number > 0) s.gl_color_bits = static_cast<int32_t>(v.number);
           }),
    number("/gl_depth_bits", 0,
           [](S& s, const OptionValue& v) {
               if (v.number > 0) s.gl_depth_bits = static_cast<int32_t>(v.number);
           }),
    number("/boxes_transparency", 0,
           [](S& s, const OptionValue& v) {
               // Clamps instead of refusing: 300 becomes 255, and -5 becomes 0, as does a missing
               // number.
               int32_t t = static_cast<int32_t>(v.number < 0 ? 0 : v.number > 255 ? 255 : v.number);
               for (int32_t& b : s.boxes_transparency)
                   b = t;
           }),
    word("/x_display_name", [](S& s, const OptionValue& v) { take_text(&s.x_display_name, v); }),
    number("/tess_level_outer", 0,
           [](S& s, const OptionValue& v) {
               // Levels outside 1 to 64 are dropped, not clamped: 100 leaves the level as it was,
               // and so does a missing number through the temporary 0.
               if (in_range(v.number, 1, 64)) s.tess_level_outer = static_cast<int32_t>(v.number);
           }),
    number("/tess_level_inner", 0,
           [](S& s, const OptionValue& v) {
               if (in_range(v.number, 1, 64)) s.tess_level_inner = static_cast<int32_t>(v.number);
           }),
    word("/vbo_usage", [](S& s, const OptionValue& v) { set_buffer_usage(&s.vbo_usage, v); }),
    word("/ibo_usage", [](S& s, const OptionValue& v) { set_buffer_usage(&s.ibo_usage, v); }),
    // A benchmark runs exactly when it has a duration, also when the value did not parse.
    number("/benchmark_duration_ms",
           [](S& s, const OptionValue& v) {
               // With "/benchmark_duration_ms=5000" the duration is 5000 and the benchmark is on.
               // When the value does not parse, the duration already in the settings decides.
               if (v.parsed) s.benchmark_duration_ms = static_cast<int32_t>(v.number);
               s.benchmark = s.benchmark_duration_ms > 0;
           }),
    flag("/benchmark_log_score", [](S& s, const OptionValue&) { s.benchmark_log_score = true; }),
    flag("/benchmark_display_score_box",
         [](S& s, const OptionValue&) { s.benchmark_display_score_box = true; }),
    flag("/disable_opengl_support_check", [](S& s, const OptionValue&) { s.check_opengl_support = false; }),
    flag("/noload_plugin_opencl", [](S& s, const OptionValue&) { s.load_opencl = false; }),
    flag("/noload_plugin_physx3", [](S& s, const OptionValue&) { s.load_physx3 = false; }),
    flag("/noload_plugin_python27", [](S& s, const OptionValue&) { s.load_python2 = false; }),
    flag("/noload_plugin_python37", [](S& s, const OptionValue&) { s.load_python3 = false; }),
    flag("/noload_plugin_fbx", [](S& s, const OptionValue&) { s.load_fbx = false; }),
    flag("/log_framerate", [](S& s, const OptionValue&) { s.log_framerate = true; }),
    flag("/no_online_check", [](S& s, const OptionValue&) { s.check_version = false; }),
    flag("/disable_quit_button", [](S& s, const OptionValue&) { s.disable_quit_button = true; }),
    quoted("/app_icon_filename=\"", PATH_TEXT_MAX,
           [](S& s, const OptionValue& v) { take_text(&s.app_icon_filename, v); }),
    quoted("/benchmark_screenshots_folder=\"", PATH_TEXT_MAX,
           [](S& s, const OptionValue& v) { take_text(&s.benchmark_screenshots_folder, v); }),
    flag("/screenshot_at_demo_end", [](S& s, const OptionValue&) { s.screenshot_at_demo_end = true; }),
    number("/benchmark_max_frames",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.benchmark_max_frames = static_cast<int32_t>(v.number);
           }),
    quoted("/demo_dylib_filename=\"", PATH_TEXT_MAX,
           [](S& s, const OptionValue& v) { take_text(&s.demo_dylib_filename, v); }),
    word("/demo_dylib_name=", [](S& s, const OptionValue& v) { take_text(&s.demo_dylib_name, v); }),
    flag("/append_date_to_log_file", [](S& s, const OptionValue&) { s.append_date_to_log_file = true; }),
    word("/logfile_suffix=", [](S& s, const OptionValue& v) { take_text(&s.logfile_suffix, v); }),
    quoted("/python2_home=", PATH_TEXT_MAX,
           [](S& s, const OptionValue& v) { take_text(&s.python2_home, v); }),
    quoted("/python3_home=", PATH_TEXT_MAX,
           [](S& s, const OptionValue& v) { take_text(&s.python3_home, v); }),
    quoted("/python3_path=", 1023, [](S& s, const OptionValue& v) { take_text(&s.python3_path, v); }),
    quoted("/vulkan_instance_layers=", 2047,
           [](S& s, const OptionValue& v) { take_text(&s.vulkan_instance_layers, v); }),
    quoted("/vulkan_instance_extensions=", 2047,
           [](S& s, const OptionValue& v) { take_text(&s.vulkan_instance_extensions, v); }),
    quoted("/vulkan_device_layers=", 2047,
           [](S& s, const OptionValue& v) { take_text(&s.vulkan_device_layers, v); }),
    quoted("/vulkan_device_extensions=", 2047,
           [](S& s, const OptionValue& v) { take_text(&s.vulkan_device_extensions, v); }),
    number("/gpu_index",
           [](S& s, const OptionValue& v) {
               if (v.parsed) s.gpu_index = static_cast<int32_t>(v.number);
           }),
    flag("/rpi_mouse_disable_exclusive_ctrl",
         [](S& s, const OptionValue&) { s.rpi_mouse_exclusive_ctrl = false; }),
    flag("/rpi_keyboard_disable_exclusive_ctrl",
         [](S& s, const OptionValue&) { s.rpi_keyboard_exclusive_ctrl = false; }),
};

// Option texts of the usage, printed as they stand.
const char* const USAGE_OPTIONS[] = {
    "\n/demofile=\"<path_to_demo.kslz>\"\n  loads the demo specified by demofile: a scrambled archive (KSLZ) "
    "made by kestrun-pack, a zip file holding main.bin, or a binary scene file (K35T); a plain XML "
    "scene is packed with kestrun-pack first. Double quotes are important.",
    "\n/demofile_abs_path=<0|1>\n  1: the demofile path is used as given; otherwise it is relative to "
    "the player's folder.",
    "\n/width=<number>\n  sets the window width in pixels",
    "\n/height=<number>\n  sets the window height in pixels",
    "\n/x_offset=<number>\n  sets offset in X of the 3D window. The 3D window is centered by default.",
    "\n/y_offset=<number>\n  sets offset in Y of the 3D window. The 3D window is centered by default.",
    "\n/fullscreen\n  sets fullscreen mode",
    "\n/nofullscreen\n  sets windowed mode (wins over /fullscreen)",
    "\n/no_menubar\n  disables the menu bar (Windows version)",
    "\n/benchmark\n  runs the demo as a benchmark",
    "\n/benchmark_duration_ms=<number>\n  runs the demo during number milliseconds and quit the demo. A "
    "score is written in the log file.",
    "\n/benchmark_max_frames=<number>\n  ends the benchmark after number frames.",
    "\n/benchmark_log_score\n  writes the benchmark score in a CSV file.",
    "\n/benchmark_display_score_box\n  shows the benchmark score in a message box at the end.",
    "\n/screenshot_at_demo_end\n  saves a screenshot of each window (img_<date>.<time>_<window name>.bmp, "
    "the date as yyyymmdd and the time as hhmmss, with -2, -3 ... before .bmp when the name is taken) when "
    "the benchmark ends or the window is closed.",
    "\n/benchmark_screenshots_folder=\"<folder/>\"\n  folder of the end screenshots (the player's "
    "folder by default).",
    "\n/log_framerate\n  writes the frame rate in the log file every second.",
    "\n/print_num_frames_console\n  prints the number of frames on the console.",
    "\n/glinfo\n  writes all OpenGL information in the log file and console.",
    "\n/noglinfo\n  does not write the OpenGL information.",
    "\n/glmajor=<number>\n  OpenGL major version of the context.",
    "\n/glminor=<number>\n  OpenGL minor version of the context.",
    "\n/gl_core_profile=<0|1>\n  1: OpenGL core profile context.",
    "\n/gl_debug_profile=<0|1>\n  1: OpenGL debug context.",
    "\n/gl_forward_compatible=<0|1>\n  1: forward-compatible OpenGL context.",
    "\n/gl_color_bits=<number>\n  colour bits of the window.",
    "\n/gl_depth_bits=<number>\n  depth bits of the window.",
    "\n/antialiasing=<2|4|8>\n  MSAA samples of the window; any other number turns it off.",
    "\n/msaa=<2|4|8>\n  the same as /antialiasing.",
    "\n/sw_renderer=<0|1>\n  1: asks for a software renderer.",
    "\n/renderer_options=\"<text>\"\n  options handed to the renderer.",
    "\n/threaded_rendering\n  renders each window on a thread of its own.",
    "\n/vbo_usage=<GL_STATIC_DRAW|GL_STATIC_READ|GL_DYNAMIC_DRAW|GL_DYNAMIC_READ|GL_STREAM_DRAW|"
    "GL_STREAM_READ>\n  forces the usage of vertex buffers.",
    "\n/ibo_usage=<the same names>\n  forces the usage of index buffers.",
    "\n/tess_level_outer=<1..64>\n  outer tessellation level handed to the demo.",
    "\n/tess_level_inner=<1..64>\n  inner tessellation level handed to the demo.",
    "\n/boxes_transparency=<0..255>\n  transparency handed to the demo.",
    "\n/x_display_name=<string>\n  sets the X display name on Linux.",
    "\n/allow_screen_saver\n  lets the screen saver start while the demo runs.",
    "\n/disable_quit_button\n  hides the quit button.",
    "\n/app_icon_filename=\"<path>\"\n  the window's icon.",
    "\n/start_tcpip_server\n  starts the TCP command server on 127.0.0.1; it starts only when a token "
    "file exists (tcp_server_token.txt next to the player, or tcpip_server_token_file in init0.xml).",
    "\n/scripting_error_level_high\n  any script error stops the demo's scripts.",
    "\n/disable_joystick\n  turns joystick input off.",
    "\n/no_online_check\n  disables the check for new version (that requires an internet connection).",
    "\n/disable_opengl_support_check\n  skips the check of the OpenGL support.",
    "\n/update_gpu_data=<0|1>\n  1: sends GPU data to the submission server.",
    "\n/log_temperature\n  writes the GPU temperature in the log file.",
    "\n/polling_interval_micro_sec=<number>\n  polling interval of the monitoring, in microseconds.",
    "\n/amd_no_discrete_gpu\n  does not ask for the discrete GPU.",
    "\n/no_high_performance_gpu\n  the same as /amd_no_discrete_gpu.",
    "\n/gpu_index=<number>\n  sets the GPU index for Vulkan demos (from 0 to numGPUs-1).",
    "\n/vulkan_instance_layers=\"<names>\"\n  Vulkan instance layers.",
    "\n/vulkan_instance_extensions=\"<names>\"\n  Vulkan instance extensions.",
    "\n/vulkan_device_layers=\"<names>\"\n  Vulkan device layers.",
    "\n/vulkan_device_extensions=\"<names>\"\n  Vulkan device extensions.",
    "\n/demo_dylib_filename=\"<path>\"\n  a dynamic library of the demo.",
    "\n/demo_dylib_name=<name>\n  the name of that library.",
    "\n/python2_home=\"<folder>\"\n  sets the path to your Python 2 home folder.",
    "\n/python3_home=\"<path_to_python3_home_folder>\"\n  sets the path to your Python 3 home folder. By "
    "default "
    "Kestrun uses the python3/ folder in Kestrun. Double quotes are important.",
    "\n/python3_path=\"<paths>\"\n  the Python 3 module path.",
    "\n/noload_plugin_python27\n  (no effect: the Python 2 plug-in is always offered).",
    "\n/noload_plugin_python37\n  does not load the Python 3 plug-in.",
    "\n/noload_plugin_opencl\n  (no effect: the plug-in is never loaded at start).",
    "\n/noload_plugin_physx3\n  (no effect: the plug-in is never loaded at start).",
    "\n/noload_plugin_fbx\n  (no effect: the plug-in is never loaded at start).",
    "\n/tl=<1..4>\n  log level: 1 errors, 2 warnings, 3 information (default), 4 debug.",
    "\n/notraces\n  writes no log file.",
    "\n/console_output\n  also writes the log on the console.",
    "\n/no_console_output\n  does not write the log on the console.",
    "\n/traces_header_type=<0|1|2|3>\n  header of the log lines.",
    "\n/clear_tracefile_at_demo_loading=<0|1>\n  1: the log file starts again with each demo.",
    "\n/append_date_to_log_file\n  appends date to the log file name.",
    "\n/logfile_suffix=<text>\n  appended to the log file name.",
    "\n/windows_log_file_in_user_temp_folder\n  writes the log file in the user's temporary folder ($TMPDIR, "
    "else /tmp).",
    "\n/single_instance\n  (no effect on Linux).",
    "\n/nogui\n  (no effect on Linux).",
    "\n/osx_hdpi\n  (no effect on Linux).",
    "\n/disable_dpi_awareness\n  (no effect on Linux).",
    "\n/rpi_mouse_disable_exclusive_ctrl\n  Raspberry Pi: the mouse is not taken exclusively.",
    "\n/rpi_keyboard_disable_exclusive_ctrl\n  Raspberry Pi: the keyboard is not taken exclusively.",
    "\n/help, -h, /?\n  prints this text.",
    "\n\nError and warning lines of the log also go to standard error. A benchmark run "
    "(/benchmark_duration_ms, "
    "/benchmark_max_frames) of a demo whose compilation or scripts failed ends with exit status 3; a "
    "benchmark whose score could not be written, with 4; a run whose X server connection was lost, with 5.",
    "\n\nA demo is a program: its scripts run with your rights (Lua's io and os libraries, sockets, "
    "libraries of the user's own), and the names in its scene may lead outside the demo's folder (../). "
    "Play only demos from authors you trust. Whoever holds the TCP server's token can run code as the "
    "user who runs the player.",
};

const char* const RULE = "\n==============================================================";

// The option's name as users write it ("/demofile"), without the "=" or quote of its search text.
std::string option_name(const Option& o) {
    std::string name = o.search;
    // Strips from the end, so the search text /demofile=" loses its quote and then its equals
    // sign. Names without either come back unchanged.
    while (!name.empty() && (name.back() == '"' || name.back() == '='))
        name.pop_back();
    return name;
}

// A shell turns /demofile="/a b/x.kslz" into the one argument /demofile=/a b/x.kslz: a quoted
// option's value that comes without its quotes gets them back, so it is read whole.
std::string quote_bare_value(const char* arg) {
    // The early table has no quoted options, so only this one is searched. A quoted row added to
    // the early table would need a search there too.
    for (const Option& o : OPTIONS) {
        if (o.form != Form::Quoted) continue;
        const std::string name = option_name(o) + '=';
        // Skips other options, and values that still have their opening quote; a second one would
        // make the value empty.
        if (strncmp(arg, name.c_str(), name.size()) != 0 || arg[name.size()] == '"') continue;
        // /demofile=/a b/x.kslz comes back as /demofile="/a b/x.kslz", which now starts with the
        // row's search text. Without the quotes that row would not match at all.
        return name + '"' + (arg + name.size()) + '"';
    }
    return arg;
}

// The joined text and where in it each argument that can name an option starts: every argument
// after the program's path, save the words of a quoted value the shell split
// (/demofile="my demo.kslz" with its quotes escaped), which belong to that value.
struct Arguments {
    struct Start {
        // An offset and not a pointer, because the text moves in memory while it grows.
        size_t at;
        // Lets command_line_mistakes show the argument as it was typed, without the quotes added
        // here.
        int index; // in argv
    };
    std::string text;
    std::vector<Start> starts;
};

// Tests the search text with its quote, so it expects an argument that has been through
// quote_bare_value.
const Option* quoted_option(const char* arg) {
    for (const Option& o : OPTIONS)
        if (o.form == Form::Quoted && starts_with(arg, o.search)) return &o;
    return nullptr;
}

// For the two arguments /demofile="my and demo.kslz" the first opens a value without closing it,
// so the second is joined on and gets no start. The text then holds /demofile="my demo.kslz" with
// one start, at the slash.
Arguments split_arguments(int argc, const char* const* argv) {
    Arguments a;
    bool in_value = false;
    for (int i = 0; argv && i < argc; ++i) {
        // A null entry counts as an empty argument, which matches no option.
        const std::string arg = argv[i] ? quote_bare_value(argv[i]) : std::string();
        if (in_value) {
            // The word that brings the closing quote still belongs to the value; the argument
            // after it can name an option again.
            in_value = arg.find('"') == std::string::npos;
        } else if (i > 0) {
            // The position is noted before the argument is appended, so it is that of its first
            // character. The program's path, at index 0, goes into the text but gets no start.
            a.starts.push_back({a.text.size(), i});
            const Option* o = quoted_option(arg.c_str());
            // Searches from the start of the value, since the opening quote would otherwise pass
            // for the closing one.
            in_value = o && !strchr(quoted_value_start(arg.c_str(), o->search), '"');
        }
        a.text += arg;
        // Ends the argument for read_word and puts back the blank between the parts of a split
        // value.
        a.text += ' ';
    }
    return a;
}

// Each row takes the first argument that starts with its search text.
void run_table(S& s, int argc, const char* const* argv, const Option* table, size_t count) {
    // Builds the joined text anew for each pass and changes nothing in argv, so the passes do not
    // depend on each other.
    const Arguments a = split_arguments(argc, argv);
    for (size_t i = 0; i < count; ++i) {
        for (const Arguments::Start& start : a.starts) {
            // Points into the joined text, not at one argument, so a reader can follow a quoted
            // value across the arguments it was split into.
            const char* at = a.text.c_str() + start.at;
            if (!starts_with(at, table[i].search)) continue;
            table[i].apply(s, read_value(table[i], at));
            // The first match wins: "/width=800 /width=1024" gives 800, and the second is passed
            // over without a message.
            break;
        }
    }
}

} // namespace

// The text the options are matched against, not an exact copy of the command line: it starts with
// the program's path, bare values of quoted options have their quotes back, and a blank follows
// every argument, the last included.
std::string join_command_line(int argc, const char* const* argv) {
    return split_arguments(argc, argv).text;
}

namespace {

// The option of a number by its name ("/width"); null for any other.
const Option* number_option(const std::string& name) {
    for (const Option* table : {EARLY_OPTIONS, OPTIONS}) {
        // In the loop each table is just a pointer, so its length has to be picked by comparing
        // addresses.
        const size_t count = table == OPTIONS ? sizeof(OPTIONS) / sizeof(OPTIONS[0])
                                              : sizeof(EARLY_OPTIONS) / sizeof(EARLY_OPTIONS[0]);
        for (size_t i = 0; i < count; ++i) {
            const std::string search = table[i].search;
            // Early rows count too, so "/tl" is found here as "/width" is. Flags, words and quoted
            // options are passed over even when the name fits.
            if ((table[i].form == Form::Number || table[i].form == Form::Unsigned) &&
                (search == name || search == name + "="))
                return &table[i];
        }
    }
    return nullptr;
}

// The line for a word or quoted value refused as too long at this argument; empty otherwise.
std::string too_long_value(const char* at) {
    for (const Option& o : OPTIONS) {
        if ((o.form != Form::Word && o.form != Form::Quoted) || !starts_with(at, o.search)) continue;
        // Reads the value with the same function as the real pass, so the message and the refusal
        // cannot disagree about the limit.
        if (!read_value(o, at).too_long) continue;
        return "The value of " + option_name(o) + " is longer than the " + std::to_string(o.limit) +
               " characters it takes, so the option is left as if not given.";
    }
    return "";
}

} // namespace

// Checks without changing any setting, and adds at most one line for each argument. Since it walks
// the same starts as run_table, words inside a split quoted value are not taken for unknown
// options.
std::vector<std::string> command_line_mistakes(int argc, const char* const* argv) {
    std::vector<std::string> known = command_line_option_names();
    // The ways to ask for help are in no table, so they are added here; otherwise they would be
    // reported as unknown.
    known.insert(known.end(), {"/help", "-h", "/?"});
    std::vector<std::string> mistakes;
    const Arguments a = split_arguments(argc, argv);
    for (const Arguments::Start& start : a.starts) {
        // An empty argument has no name to report and no first character worth testing below.
        if (!argv[start.index] || !*argv[start.index]) continue;
        const std::string arg = argv[start.index];
        const std::string too_long = too_long_value(a.text.c_str() + start.at);
        if (!too_long.empty()) {
            mistakes.push_back(too_long);
            continue;
        }
        // Cuts at the first equals sign: "/width=800" gives "/width". Without one, find returns
        // npos and the whole argument is the name.
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) {
            // Null for flags, words and quoted options, whose values are not checked as numbers.
            const Option* option = number_option(name);
            long long value = 0;
            if (option && arg.find('=') != std::string::npos &&
                !read_number(arg.c_str() + arg.find('=') + 1, INT32_MIN, UINT32_MAX, &value))
                mistakes.push_back("The value of " + arg + " is not a whole number, so the option is " +
                                   (option->temporary != NO_TEMPORARY
                                        ? "read as " + std::to_string(option->temporary)
                                        : std::string("left as if not given")) +
                                   ".");
            // A known name ends the checks, so the search for a similar name runs for unknown ones
            // alone.
            continue;
        }
        // An empty result means that no name is close enough to suggest. An argument that begins
        // with / then gets no line at all, while something like demo.kslz is told how a demo file
        // is given.
        const std::string near = ksc::nearest_name(name, known);
        if (!near.empty())
            mistakes.push_back("The argument " + arg + " is no option of the player: did you mean " + near +
                               "?");
        else if (arg[0] != '/')
            mistakes.push_back("The argument " + arg +
                               " is no option of the player: options start with / (a demo file is given as "
                               "/demofile=\"<path>\").");
    }
    return mistakes;
}

int print_usage(int argc, const char* const* argv) {
    // Asks only where an argument starts, so a demo path with "-h" in it prints nothing. The test
    // is by prefix, as for the options.
    const Arguments a = split_arguments(argc, argv);
    const auto asks = [&](const Arguments::Start& start) {
        const char* at = a.text.c_str() + start.at;
        return starts_with(at, "/help") || starts_with(at, "-h") || starts_with(at, "/?");
    };
    // Also true when the player was started without arguments. The result 0 tells the caller that
    // nothing was printed, 1 that the usage was.
    if (std::none_of(a.starts.begin(), a.starts.end(), asks)) return 0;
    fputs(RULE, stdout);
    printf("\n%s %d.%d.%d.%d", KSLAPP_PLAYER_NAME, KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR,
           KSLAPP_VERSION_PATCH, KSLAPP_VERSION_BUILD);
    printf("\n%s", KSLAPP_DESCRIPTION);
    printf("%s\n", RULE);
    printf("\nUsage: %s [options]\n", KSLAPP_PLAYER_NAME);
    fputs("\nOptions:\n", stdout);
    // Written with fputs, not as printf formats, so a percent sign in an option's text would need
    // no escape.
    for (const char* text : USAGE_OPTIONS)
        fputs(text, stdout);
    fputs("\n", stdout);
    // Hands the text over now, so it is not lost if the process ends without the usual closing of
    // its streams.
    fflush(stdout);
    return 1;
}

// Sets the log level, the trace and console switches and the single-instance flag. No row of the
// main table writes these fields, so the later pass does not undo them.
void parse_command_line_early(KSLAPP_Settings& settings, int argc, const char* const* argv) {
    run_table(settings, argc, argv, EARLY_OPTIONS, sizeof(EARLY_OPTIONS) / sizeof(EARLY_OPTIONS[0]));
}

// Resets nothing first: a field whose option is not given keeps the value it had. Whatever should
// yield to the command line must therefore be stored in the settings before this call.
void parse_command_line(KSLAPP_Settings& settings, int argc, const char* const* argv) {
    run_table(settings, argc, argv, OPTIONS, sizeof(OPTIONS) / sizeof(OPTIONS[0]));
}

// Names come back in table order, the early table first, and without the help forms.
// command_line_mistakes compares arguments with them and picks its suggestions from them, so a new
// row is known there without further work.
std::vector<std::string> command_line_option_names() {
    std::vector<std::string> names;
    for (const Option* table : {EARLY_OPTIONS, OPTIONS}) {
        const size_t count = table == OPTIONS ? sizeof(OPTIONS) / sizeof(OPTIONS[0])
                                              : sizeof(EARLY_OPTIONS) / sizeof(EARLY_OPTIONS[0]);
        for (size_t i = 0; i < count; ++i)
            names.push_back(option_name(table[i]));
    }
    return names;
}
