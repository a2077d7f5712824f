// The player's command line: the option table, value forms and the usage text.
#include "kestrun_command_line.h"
#include "kestrun_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

namespace {

// The arguments a shell makes of a line whose quotes are escaped: the words between its blanks, the
// program path first.
class Args {
public:
    explicit Args(const std::string& line) {
        size_t from = 0;
        while (from < line.size()) {
            size_t blank = line.find(' ', from);
            if (blank == std::string::npos) blank = line.size();
            if (blank > from) words_.push_back(line.substr(from, blank - from));
            from = blank + 1;
        }
        for (const std::string& w : words_)
            pointers_.push_back(w.c_str());
    }
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
        for (const std::string& w : words_)
            pointers_.push_back(w.c_str());
    }
    int argc() const { return static_cast<int>(pointers_.size()); }
    const char* const* argv() const { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<const char*> pointers_;
};

void parse(KSLAPP_Settings& s, const Args& a) {
    parse_command_line(s, a.argc(), a.argv());
}
void parse(KSLAPP_Settings& s, const std::string& line) {
    parse(s, Args(line));
}
void parse_early(KSLAPP_Settings& s, const std::string& line) {
    const Args a(line);
    parse_command_line_early(s, a.argc(), a.argv());
}
int usage(const Args& a) {
    return print_usage(a.argc(), a.argv());
}

struct OptionCase {
    const char* cmdline;
    std::function<void(const KSLAPP_Settings&)> check;
};

// Each case parses its own command line (program path first, the arguments at its blanks) into a
// fresh record.
const OptionCase OPTION_CASES[] = {
    // Flags, including ones found inside longer options.
    {"kestrun /fullscreen /nogui /no_menubar ",
     [](const KSLAPP_Settings& s) {
         EXPECT_TRUE(s.fullscreen);
         EXPECT_TRUE(s.fullscreen_set);
         EXPECT_FALSE(s.gui);
         EXPECT_FALSE(s.menu_bar);
     }},
    {"kestrun /fullscreen /nofullscreen ",
     [](const KSLAPP_Settings& s) {
         EXPECT_FALSE(s.fullscreen);
         EXPECT_TRUE(s.fullscreen_set);
     }},
    {"kestrun /benchmark_log_score ",
     [](const KSLAPP_Settings& s) {
         EXPECT_TRUE(s.benchmark) << "\"/benchmark\" occurs inside the option";
         EXPECT_TRUE(s.benchmark_log_score);
     }},
    {"kestrun /benchmark /benchmark_duration_ms=0 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_FALSE(s.benchmark);
         EXPECT_EQ(0, s.benchmark_duration_ms);
     }},
    {"kestrun /benchmark_duration_ms=5000 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_TRUE(s.benchmark);
         EXPECT_EQ(5000, s.benchmark_duration_ms);
     }},
    {"kestrun /glinfo /noglinfo /no_high_performance_gpu /no_online_check /noload_plugin_python37 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_FALSE(s.glinfo);
         EXPECT_FALSE(s.amd_discrete_gpu);
         EXPECT_FALSE(s.check_version);
         EXPECT_FALSE(s.load_python3);
         EXPECT_TRUE(s.load_python2);
     }},
    // Numbers that go straight into their field.
    {"kestrun /width=1280 /height=720 /gpu_index=1 /benchmark_max_frames=300 /traces_header_type=0 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(1280, s.window_width);
         EXPECT_EQ(1280, s.requested_width);
         EXPECT_EQ(720, s.window_height);
         EXPECT_EQ(720, s.requested_height);
         EXPECT_EQ(1, s.gpu_index);
         EXPECT_EQ(300, s.benchmark_max_frames);
         EXPECT_EQ(0, s.traces_header_type);
     }},
    // A folder named width is part of the path and asks for no width.
    {"kestrun /demofile=\"/home/u/width/demo.xml\" ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(640, s.window_width);
         EXPECT_EQ(-1, s.requested_width);
         EXPECT_EQ(-1, s.requested_height);
     }},
    {"kestrun /x_offset=-20 /y_offset ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(-20, s.window_offset_x);
         EXPECT_EQ(-1, s.window_offset_y);
         EXPECT_TRUE(s.window_offsets_enabled);
     }},
    {"kestrun /polling_interval_micro_sec=250 ",
     [](const KSLAPP_Settings& s) { EXPECT_EQ(250u, s.polling_interval_us); }},
    {"kestrun /polling_interval_micro_sec=-1 ",
     [](const KSLAPP_Settings& s) { EXPECT_EQ(1000000u, s.polling_interval_us); }},
    // Numbers with a temporary: a missing value uses the temporary, rules filter what is stored.
    {"kestrun /gl_core_profile /glminor /glmajor ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(0, s.gl_core_profile);
         EXPECT_EQ(0, s.gl_minor);
         EXPECT_EQ(4, s.gl_major);
     }},
    {"kestrun /glmajor=3 /glminor=-1 /gl_debug_profile=2 /gl_forward_compatible=1 /gl_color_bits=-8 "
     "/gl_depth_bits=24 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(3, s.gl_major);
         EXPECT_EQ(3, s.gl_minor);
         EXPECT_EQ(-1, s.gl_debug_profile);
         EXPECT_EQ(1, s.gl_forward_compatible);
         EXPECT_EQ(-1, s.gl_color_bits);
         EXPECT_EQ(24, s.gl_depth_bits);
     }},
    {"kestrun /boxes_transparency=300 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(255, s.boxes_transparency[0]);
         EXPECT_EQ(255, s.boxes_transparency[1]);
         EXPECT_EQ(255, s.boxes_transparency[2]);
     }},
    {"kestrun /boxes_transparency=-5 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(0, s.boxes_transparency[0]);
         EXPECT_EQ(0, s.boxes_transparency[2]);
     }},
    {"kestrun /tess_level_outer=64 /tess_level_inner=65 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(64, s.tess_level_outer);
         EXPECT_EQ(0, s.tess_level_inner);
     }},
    {"kestrun /sw_renderer=1 ", [](const KSLAPP_Settings& s) { EXPECT_EQ(1, s.sw_renderer); }},
    {"kestrun /sw_renderer=7 ", [](const KSLAPP_Settings& s) { EXPECT_EQ(-1, s.sw_renderer); }},
    {"kestrun /clear_tracefile_at_demo_loading=0 /demofile_abs_path=1 /update_gpu_data=3 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_FALSE(s.clear_tracefile_at_demo_loading);
         EXPECT_TRUE(s.demofile_abs_path);
         EXPECT_TRUE(s.update_gpu_data);
     }},
    // "/msaa" is read after "/antialiasing": 3 samples are not a label.
    {"kestrun /antialiasing=4 /msaa=3 ", [](const KSLAPP_Settings& s) { EXPECT_EQ("Off", s.antialiasing); }},
    {"kestrun /antialiasing=8 ", [](const KSLAPP_Settings& s) { EXPECT_EQ("8X MSAA", s.antialiasing); }},
    {"kestrun /msaa=2 ", [](const KSLAPP_Settings& s) { EXPECT_EQ("2X MSAA", s.antialiasing); }},
    // Words.
    {"kestrun /x_display_name=:1 /logfile_suffix=_run2 /demo_dylib_name=mydemo ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(":1", s.x_display_name);
         EXPECT_EQ("_run2", s.logfile_suffix);
         EXPECT_EQ("mydemo", s.demo_dylib_name);
     }},
    {"kestrun /vbo_usage=GL_DYNAMIC_DRAW /ibo_usage=GL_STREAM_READ ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(4u, s.vbo_usage);
         EXPECT_EQ(8u, s.ibo_usage);
     }},
    {"kestrun /vbo_usage=GL_DYNAMIC_COPY ", [](const KSLAPP_Settings& s) { EXPECT_EQ(0u, s.vbo_usage); }},
    // Quoted values.
    {"kestrun /demofile=\"/demos/a b/main.xml\" /width=800 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ("/demos/a b/main.xml", s.demofile);
         EXPECT_EQ(800, s.window_width);
     }},
    {"kestrun /demofile=\"/demos/x.xml /width=800 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ("/demos/x.xml /width=800 ", s.demofile)
             << "without the closing quote the value runs to the end";
         EXPECT_EQ(640, s.window_width) << "the words of the value are no options";
     }},
    {"kestrun /python3_home=\"/opt/py3\" /python2_home=/opt/py2 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ("/opt/py3", s.python3_home);
         EXPECT_EQ("/opt/py2", s.python2_home) << "a value without its quotes gets them back";
     }},
    {"kestrun /benchmark_screenshots_folder=\"/tmp/shots\" /renderer_options=\"a b\" ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ("/tmp/shots", s.benchmark_screenshots_folder);
         EXPECT_EQ("a b", s.renderer_options);
     }},
    {"kestrun /vulkan_device_extensions=\"VK_KHR_swapchain VK_EXT_x\" ",
     [](const KSLAPP_Settings& s) { EXPECT_EQ("VK_KHR_swapchain VK_EXT_x", s.vulkan_device_extensions); }},
    // An option named at the very end: the skipped quote is never read past the text.
    {"kestrun /python3_path=", [](const KSLAPP_Settings& s) { EXPECT_EQ("", s.python3_path); }},
    // Only the first occurrence counts.
    {"kestrun /width=800 /width=1024 /x_display_name=:1 /x_display_name=:2 ",
     [](const KSLAPP_Settings& s) {
         EXPECT_EQ(800, s.window_width);
         EXPECT_EQ(":1", s.x_display_name);
     }},
    {"kestrun /demofile=\"first.xml\" /demofile=\"second.xml\" ",
     [](const KSLAPP_Settings& s) { EXPECT_EQ("first.xml", s.demofile); }},
};

TEST(CommandLine, OptionTable) {
    for (const OptionCase& c : OPTION_CASES) {
        SCOPED_TRACE(c.cmdline);
        KSLAPP_Settings s;
        parse(s, c.cmdline);
        c.check(s);
    }
}

// Options are read where an argument starts: an option's text inside the program's path, a demo's
// path or the words of a quoted value the shell split names nothing; options as written, one search
// text the start of a longer one included, keep their meaning.
TEST(CommandLine, OptionsAreReadOnlyWhereAnArgumentStarts) {
    const struct {
        std::vector<std::string> args;
        std::function<void(const KSLAPP_Settings&)> check;
    } cases[] = {
        {{"/opt/width=100/benchmark/tl=4/kestrun", "/fullscreen"},
         [](const KSLAPP_Settings& s) {
             EXPECT_EQ(640, s.window_width);
             EXPECT_EQ(-1, s.requested_width);
             EXPECT_FALSE(s.benchmark);
             EXPECT_EQ(3, s.trace_level);
             EXPECT_TRUE(s.fullscreen);
         }},
        {{"kestrun", "/demofile=/home/u/width=100/my-house/benchmark_max_frames=7/demo.kslz", "/height=200"},
         [](const KSLAPP_Settings& s) {
             EXPECT_EQ("/home/u/width=100/my-house/benchmark_max_frames=7/demo.kslz", s.demofile);
             EXPECT_EQ(640, s.window_width);
             EXPECT_EQ(-1, s.requested_width);
             EXPECT_EQ(200, s.requested_height);
             EXPECT_FALSE(s.benchmark);
             EXPECT_EQ(0, s.benchmark_max_frames);
         }},
        {{"kestrun", "/demofile=\"/home/u/a", "/width=100/tl=4/demo.kslz\"", "/x_offset=5"},
         [](const KSLAPP_Settings& s) {
             EXPECT_EQ("/home/u/a /width=100/tl=4/demo.kslz", s.demofile);
             EXPECT_EQ(-1, s.requested_width);
             EXPECT_EQ(3, s.trace_level);
             EXPECT_EQ(5, s.window_offset_x) << "the value closed, the next argument is read";
         }},
        {{"kestrun", "/benchmark_duration_ms=300", "/tl=4", "/msaa=4", "/width", "/nofullscreen"},
         [](const KSLAPP_Settings& s) {
             EXPECT_TRUE(s.benchmark) << "\"/benchmark\" starts \"/benchmark_duration_ms\"";
             EXPECT_EQ(300, s.benchmark_duration_ms);
             EXPECT_EQ(4, s.trace_level);
             EXPECT_EQ("4X MSAA", s.antialiasing);
             EXPECT_EQ(640, s.requested_width);
             EXPECT_FALSE(s.fullscreen);
             EXPECT_TRUE(s.fullscreen_set);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Args a(c.args);
        KSLAPP_Settings s;
        parse_command_line_early(s, a.argc(), a.argv());
        parse_command_line(s, a.argc(), a.argv());
        c.check(s);
    }
}

TEST(CommandLine, EarlyPassReadsTheLogOptionsOnly) {
    KSLAPP_Settings s;
    parse_early(s, "kestrun /tl=4 /notraces /console_output /single_instance /fullscreen ");
    EXPECT_EQ(4, s.trace_level);
    EXPECT_FALSE(s.traces_enabled);
    EXPECT_TRUE(s.console_output);
    EXPECT_TRUE(s.single_instance);
    EXPECT_FALSE(s.fullscreen) << "the early pass leaves the other options to the full pass";

    KSLAPP_Settings out_of_range;
    parse_early(out_of_range, "kestrun /tl=9 /console_output /no_console_output ");
    EXPECT_EQ(3, out_of_range.trace_level);
    EXPECT_FALSE(out_of_range.console_output);
}

TEST(CommandLine, NoArgumentsChangeNothing) {
    KSLAPP_Settings s;
    parse_command_line_early(s, 0, nullptr);
    parse_command_line(s, 0, nullptr);
    EXPECT_EQ(0, print_usage(0, nullptr));
    EXPECT_EQ(640, s.window_width);
    EXPECT_EQ(3, s.trace_level);
}

// Over-long values are refused whole, each with a line that says so: the field keeps its value,
// nothing is overrun.
TEST(CommandLine, OverlongValuesAreRefused) {
    const std::string huge(10000, 'x');
    KSLAPP_Settings s;
    std::string cmd = "kestrun /x_display_name=" + huge + " /logfile_suffix=" + huge + " /python3_home=\"" +
                      huge + "\" /demofile=\"" + huge + "\" /vbo_usage=" + huge + " /width=800 ";
    parse(s, cmd);
    EXPECT_EQ("", s.x_display_name);
    EXPECT_EQ("", s.logfile_suffix);
    EXPECT_EQ("", s.python3_home);
    EXPECT_EQ("", s.demofile);
    EXPECT_EQ(0u, s.vbo_usage);
    EXPECT_EQ(800, s.window_width);

    const Args said(cmd);
    const std::vector<std::string> lines = command_line_mistakes(said.argc(), said.argv());
    for (const char* name :
         {"/x_display_name", "/logfile_suffix", "/python3_home", "/demofile", "/vbo_usage"})
        EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(),
                                            [&](const std::string& line) {
                                                return line.rfind(std::string("The value of ") + name +
                                                                      " is longer than the ",
                                                                  0) == 0;
                                            }))
            << name;
    EXPECT_NE(
        lines.end(),
        std::find(lines.begin(), lines.end(),
                  "The value of /demofile is longer than the 4095 characters it takes, so the option is "
                  "left as if not given."));

    // At their limits the values are taken whole: a path as long as the system allows.
    KSLAPP_Settings at_limit;
    cmd = "kestrun /x_display_name=" + std::string(127, 'd') + " /python3_home=\"" + std::string(4095, 'p') +
          "\" /demofile=\"" + std::string(4095, 'f') + "\" ";
    parse(at_limit, cmd);
    EXPECT_EQ(std::string(127, 'd'), at_limit.x_display_name);
    EXPECT_EQ(std::string(4095, 'p'), at_limit.python3_home);
    EXPECT_EQ(std::string(4095, 'f'), at_limit.demofile);
    const Args at_limit_args(cmd);
    EXPECT_EQ(std::vector<std::string>{}, command_line_mistakes(at_limit_args.argc(), at_limit_args.argv()));
}

TEST(CommandLine, NumbersOutsideTheirRangeDoNotParse) {
    KSLAPP_Settings s;
    parse(s, "kestrun /width=99999999999 /height=abc /gl_depth_bits=99999999999 ");
    EXPECT_EQ(640, s.window_width);
    EXPECT_EQ(640, s.requested_width);
    EXPECT_EQ(480, s.window_height);
    EXPECT_EQ(-1, s.gl_depth_bits);
}

TEST(CommandLine, JoinedTextHoldsEveryArgumentWithATrailingBlank) {
    const char* argv[] = {"/usr/bin/kestrun", "/fullscreen"};
    EXPECT_EQ("/usr/bin/kestrun /fullscreen ", join_command_line(2, argv));

    // Far beyond the 2047 characters a fixed buffer would hold: nothing is cut or overrun.
    const std::string path = "/demofile=\"" + std::string(5000, 'd') + "\"";
    const char* long_argv[] = {"kestrun", path.c_str(), "/width=800"};
    std::string joined = join_command_line(3, long_argv);
    EXPECT_EQ("kestrun " + path + " /width=800 ", joined);
    KSLAPP_Settings s;
    parse_command_line(s, 3, long_argv);
    EXPECT_EQ(800, s.window_width);

    EXPECT_EQ("", join_command_line(0, nullptr));
}

TEST(CommandLine, UsageOnHelpWhereAnArgumentStarts) {
    const char* asks[] = {"kestrun /help ", "kestrun -h ", "kestrun /? ", "kestrun /fullscreen -help "};
    for (const char* cmd : asks) {
        SCOPED_TRACE(cmd);
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, usage(Args(cmd)));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, out.find("\n==============================================================\nKestrun "
                               "Player 0.46.0.0\n"));
        EXPECT_NE(
            std::string::npos,
            out.find("\nUsage: Kestrun Player [options]\n\nOptions:\n\n/demofile=\"<path_to_demo.kslz>\"\n"));
        EXPECT_NE(std::string::npos,
                  out.find("\n/append_date_to_log_file\n  appends date to the log file name.\n"));
        EXPECT_EQ('\n', out.back());
    }
    // A hyphen and an h inside the program's path, a demo's path or the words of a quoted value
    // are no request for help.
    const std::vector<std::string> no_asks[] = {
        {"kestrun", "/fullscreen"},
        {"/opt/my-hplayer/kestrun", "/benchmark"},
        {"kestrun", "/demofile=\"/x/my-hdemo/a.kslz\""},
        {"kestrun", "/demofile=/x/path-hello/hello.kslz"},
        {"kestrun", "/demofile=\"/x/my", "-hdemo/a.kslz\""},
    };
    for (const std::vector<std::string>& args : no_asks) {
        SCOPED_TRACE(args.back());
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, usage(Args(args)));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
}

// Every option the player reads has its entry, and the demo file entry names the kinds the player
// loads, not a plain XML scene, which it refuses.
TEST(CommandLine, UsageListsEveryOptionAndTheDemoFileKinds) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, usage(Args("kestrun /help")));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> names = command_line_option_names();
    EXPECT_GT(names.size(), 80u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(out.find("\n" + name + "\n") != std::string::npos ||
                    out.find("\n" + name + "=") != std::string::npos);
    }
    EXPECT_EQ(std::string::npos, out.find("demo.xml"));
    for (const char* kind : {"KSLZ", "kestrun-pack", "main.bin", "K35T"})
        EXPECT_NE(std::string::npos, out.find(kind)) << kind;
    EXPECT_NE(std::string::npos, out.find("when the benchmark ends or the window is closed"));
    // The end screenshot's name as the player writes it.
    EXPECT_NE(std::string::npos,
              out.find("(img_<date>.<time>_<window name>.bmp, the date as yyyymmdd and the "
                       "time as hhmmss"));
    // The failure status of a benchmark whose demo did not build is documented.
    EXPECT_NE(std::string::npos, out.find("ends with exit status 3"));
    EXPECT_NE(std::string::npos, out.find("score could not be written, with 4"));
    EXPECT_NE(std::string::npos, out.find("X server connection was lost, with 5"));
}

// The text with every run of blanks and line breaks made one space, so that a sentence is found
// however a text wraps it.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// The README says which window's end ends the run: the main window's, not the last one's.
TEST(CommandLine, TheReadmeSaysTheMainWindowsEndEndsTheRun) {
    std::ifstream file(KESTRUN_README_FILE);
    ASSERT_TRUE(file.good());
    const std::string readme = one_line(std::string(std::istreambuf_iterator<char>(file), {}));
    EXPECT_NE(
        std::string::npos,
        readme.find("The main window's end (the scene's first window), however it comes, ends the run and "
                    "every window with it; so does closing or destroying any window, unless the player "
                    "runs with `/threaded_rendering`, where a window other than the main window ends alone "
                    "and the others play on."));
    EXPECT_EQ(std::string::npos, readme.find("the last window ending ends the run"));
}

// Whoever plays a demo learns from the usage and from the README what it is: a program that runs
// with the user's rights and whose scene may name files outside its folder; and that the TCP token
// lets its holder run code as the user. The usage says where the temporary folder's log goes.
TEST(CommandLine, TheUsageAndTheReadmeSayThatADemoIsAProgram) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, usage(Args("kestrun /help")));
    const std::string usage = one_line(testing::internal::GetCapturedStdout());
    std::ifstream file(KESTRUN_README_FILE);
    ASSERT_TRUE(file.good());
    const std::string readme = one_line(std::string(std::istreambuf_iterator<char>(file), {}));
    const char* const statements[] = {
        "A demo is a program: its scripts run with",
        "(Lua's io and os libraries, sockets, libraries of the user's own)",
        "the names in its scene may lead outside the demo's folder",
        "../",
        "Play only demos from authors you trust.",
        "Whoever holds the TCP server's token can run code as the user who runs the player.",
    };
    for (const char* statement : statements) {
        EXPECT_NE(std::string::npos, usage.find(statement)) << "usage: " << statement;
        EXPECT_NE(std::string::npos, readme.find(statement)) << "README: " << statement;
    }
    EXPECT_NE(std::string::npos,
              usage.find("/windows_log_file_in_user_temp_folder writes the log file in the user's temporary "
                         "folder ($TMPDIR, else /tmp)."));
}

} // namespace

namespace {

// A shell leaves /demofile=/abs/x.kslz of an unquoted /demofile="/abs/x.kslz", spaces and all, as one
// argument: its value is read as the path.
TEST(CommandLine, AQuotedOptionsValueWithoutItsQuotesIsReadWhole) {
    const char* argv[] = {"kestrun", "/demofile=/abs/my demo.kslz", "/python3_home=/opt/py3", "/width=800",
                          "/demofile_abs_path=1"};
    const std::string joined = join_command_line(5, argv);
    EXPECT_EQ(
        "kestrun /demofile=\"/abs/my demo.kslz\" /python3_home=\"/opt/py3\" /width=800 /demofile_abs_path=1 ",
        joined);
    KSLAPP_Settings s;
    parse_command_line(s, 5, argv);
    EXPECT_EQ("/abs/my demo.kslz", s.demofile);
    EXPECT_EQ("/opt/py3", s.python3_home);
    EXPECT_EQ(800, s.window_width);
    EXPECT_TRUE(s.demofile_abs_path);
}

TEST(CommandLine, ArgumentsThatAreNoOptionAreNamedWithTheNearestOption) {
    const struct {
        std::vector<const char*> args;
        std::vector<std::string> said;
    } cases[] = {
        {{"/benchmark_max_frame=50"},
         {"The argument /benchmark_max_frame=50 is no option of the player: did you mean "
          "/benchmark_max_frames?"}},
        {{"/widht=800", "/fulscreen"},
         {"The argument /widht=800 is no option of the player: did you mean /width?",
          "The argument /fulscreen is no option of the player: did you mean /fullscreen?"}},
        {{"demo.kslz"},
         {"The argument demo.kslz is no option of the player: options start with / (a demo file is given as "
          "/demofile=\"<path>\")."}},
        // Options, help, a demo's own option and the words of a quoted value the shell split say nothing.
        {{"/width=800", "/benchmark", "/demofile=\"my", "demo.kslz\"", "/boxes_count=1000", "/help", "-h"},
         {}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"kestrun"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(c.said, command_line_mistakes(static_cast<int>(argv.size()), argv.data())) << c.args[0];
    }
}

} // namespace
