// The start-up files conf.xml and init0.xml, written and read in a directory of the test's own.
#include "kestrun_settings.h"
#include "kestrun_startup_files.h"
#include "kstest.h"
#include "kstest_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kstest::write_file;

// Collects what a start-up file reports, as the player's error log would receive it.
struct ErrorLog {
    std::vector<std::string> lines;
    // The callable keeps a pointer to this ErrorLog, so the log must stay alive, and at the same
    // address, for as long as a loader may call it. Each text is copied into a std::string, so the
    // reporter may reuse its buffer after the call.
    StartupErrorLog sink() {
        return [this](const char* text) { lines.push_back(text); };
    }
};

TEST(ConfFile, WrittenByteForByteAndReadBack) {
    kstest::TempDir dir;
    const std::string path = dir.file("conf.xml");
    KSLAPP_Settings s;
    // One offset is negative and one positive, and lts is 2^31 - 1, the largest signed 32-bit
    // value.
    s.window_offset_x = -20;
    s.window_offset_y = 35;
    s.lts = 2147483647;
    ASSERT_EQ(1, StartupFiles::save_conf(s, path.c_str()));
    // The whole text is compared, down to the tabs, the space after the root name and the line end
    // before "/>". A change of layout fails here even if the loader could still read the file.
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n<norrand_config \n\t\twindow_offset_x=\"-20\"\n\t\twindow_offset_y=\"35\""
        "\n\t\tlts=\"2147483647\"\n/>",
        kstest::read_file(path));

    // A fresh object holds -1, -1 and 0, so the values checked below can only have come from the
    // file.
    KSLAPP_Settings back;
    ErrorLog log;
    ASSERT_EQ(1, StartupFiles::load_conf(back, path.c_str(), log.sink()));
    EXPECT_EQ(-20, back.window_offset_x);
    EXPECT_EQ(35, back.window_offset_y);
    EXPECT_EQ(2147483647, back.lts);
    EXPECT_TRUE(log.lines.empty());

    // Times past 2038 survive the round trip too.
    s.lts = 4102444800;
    // 4102444800 lies above 2147483647, so a signed 32-bit step in writing or reading would lose
    // it. `back` still holds the earlier time, so the load must also overwrite a value already
    // set.
    ASSERT_EQ(1, StartupFiles::save_conf(s, path.c_str()));
    ASSERT_EQ(1, StartupFiles::load_conf(back, path.c_str(), log.sink()));
    EXPECT_EQ(4102444800, back.lts);

    // A full disk keeps the file that was there, and the reason names it.
    const std::string before = kstest::read_file(path);
    // The new time makes the refused text differ from the file on disk; saving the same settings
    // again could not show whether the old file was kept.
    s.lts = 1;
    // Forty bytes end inside the first attribute: the XML line takes 22 and "<norrand_config " 16
    // more. The lambda gives 1 only if the save returned 0 and its reason holds the path; a save
    // that succeeds, or a reason without the path, gives 2.
    EXPECT_EQ(1, kstest::run_with_file_size_limit(40, [&] {
                  std::string why;
                  const int saved = StartupFiles::save_conf(s, path.c_str(), &why);
                  return saved == 0 && why.find(path) != std::string::npos ? 1 : 2;
              }));
    EXPECT_EQ(before, kstest::read_file(path));
}

TEST(ConfFile, DefaultsWrittenOnAFirstStart) {
    kstest::TempDir dir;
    const std::string path = dir.file("conf.xml");
    KSLAPP_Settings s;
    ASSERT_EQ(1, StartupFiles::save_conf(s, path.c_str()));
    EXPECT_EQ(
        "<?xml version=\"1.0\"?>\n<norrand_config \n\t\twindow_offset_x=\"-1\"\n\t\twindow_offset_y=\"-1\""
        "\n\t\tlts=\"0\"\n/>",
        kstest::read_file(path));
    EXPECT_EQ(0, StartupFiles::save_conf(s, nullptr));
    // A save does not create the directories of its path; it fails with 0. The reason argument may
    // be left out, as here.
    EXPECT_EQ(0, StartupFiles::save_conf(s, dir.file("no/such/dir/conf.xml").c_str()));
}

// A broken start-up file and what it reports.
struct BrokenFile {
    const char* text;
    const char* message; // exact text, or the start of it when the parser adds its own reason
    // True where the message ends in the XML parser's own words, which these tests do not pin
    // down.
    bool prefix_only;
};

void expect_report(const BrokenFile& c, const std::string& reported) {
    if (c.prefix_only) {
        // Position 0 means the report starts with the message. Finding it further in, or not at
        // all (npos), fails.
        EXPECT_EQ(0u, reported.find(c.message)) << reported;
        EXPECT_GT(reported.size(), strlen(c.message)) << "the parser's reason follows";
    } else {
        EXPECT_EQ(c.message, reported);
    }
}

using Loader = int (*)(KSLAPP_Settings&, const char*, const StartupErrorLog&);

// A missing file is told as a file that cannot be opened, with the system's reason; a null path or
// text is refused without a word.
void expect_missing_told_and_null_refused(Loader load, Loader parse) {
    kstest::TempDir dir;
    const std::string missing = dir.file("missing.xml");
    KSLAPP_Settings s;
    ErrorLog log;
    EXPECT_EQ(0, load(s, missing.c_str(), log.sink()));
    // The check must stop here on a wrong count, since lines[0] is read next. ASSERT leaves only
    // this helper, and the calling test goes on.
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("Configuration file - unable to open the file " + missing +
                  " (No such file or directory). Loading aborted.",
              log.lines[0]);
    EXPECT_EQ(0, load(s, nullptr, log.sink()));
    // A parse function has the same signature as a load function, but its second argument is the
    // XML text itself and not a path. That is why one Loader type serves both.
    EXPECT_EQ(0, parse(s, nullptr, log.sink()));
    // Still the one line of the missing file, so neither null call reported anything.
    EXPECT_EQ(1u, log.lines.size());
    EXPECT_EQ("", s.demofile);
}

// Every broken file keeps the defaults and says why.
TEST(ConfFile, BrokenFilesKeepTheDefaultsAndSayWhy) {
    const BrokenFile cases[] = {
        {"<norrand_config window_offset_x=\"5\"", "XML config file parser - ", true},
        {"", "XML config file parser - ", true},
        {"<?xml version=\"1.0\"?><!-- nothing -->",
         "XML config file parser - unable to find the root element <norrand_config>. Loading aborted.",
         false},
        {"<kestrun_config window_offset_x=\"5\"/>",
         "XML config file parser - root element must be <norrand_config>. Loading aborted.", false},
    };
    kstest::TempDir dir;
    const std::string path = dir.file("conf.xml");
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(path, c.text);
        // Settings and log are new for each case, so a value or message left by one broken file
        // cannot pass for the result of the next.
        KSLAPP_Settings s;
        ErrorLog log;
        EXPECT_EQ(0, StartupFiles::load_conf(s, path.c_str(), log.sink()));
        ASSERT_EQ(1u, log.lines.size());
        expect_report(c, log.lines[0]);
        // The first case gives window_offset_x="5" before its text breaks off. A loader that
        // applied attributes while still parsing would leave 5 here instead of -1.
        EXPECT_EQ(-1, s.window_offset_x);
        EXPECT_EQ(0, s.lts);
    }

    expect_missing_told_and_null_refused(&StartupFiles::load_conf, &StartupFiles::parse_conf);
    KSLAPP_Settings s;
    // A file with a path that is also a format is reported as it stands; no sink drops messages.
    EXPECT_EQ(0, StartupFiles::load_conf(s, dir.file("%s%n.xml").c_str(), nullptr));
}

TEST(ConfFile, ValuesThatDoNotParseAreSkipped) {
    KSLAPP_Settings s;
    ErrorLog log;
    // A bad value does not fail the load. Each attribute is judged alone: "left" and "soon" leave
    // -1 and 0, while the 7 between them is taken.
    EXPECT_EQ(1, StartupFiles::parse_conf(
                     s, "<norrand_config window_offset_x=\"left\" window_offset_y=\"7\" lts=\"soon\"/>",
                     log.sink()));
    EXPECT_EQ(-1, s.window_offset_x);
    EXPECT_EQ(7, s.window_offset_y);
    EXPECT_EQ(0, s.lts);
}

TEST(Init0File, EveryAttributeIsRead) {
    kstest::TempDir dir;
    const std::string path = dir.file("init0.xml");
    // The unknown attribute and the child element are passed over without a report. The child's
    // width="1" must not reach the settings: requested_width ends as the root's 1024.
    write_file(
        path,
        "<?xml version=\"1.0\"?>\n<kestrun_init default_scene=\"demos/default.xml\" error_scene=\"err.xml\""
        " demofile=\"demos/d.xml\" demofile_abs_path=\"1\" demo_dylib_filename=\"libd.so\""
        " demo_dylib_name=\"d\" app_icon=\"icon.png\" rpi_ts_ev_name=\"event5\" x_display_name=\":2\""
        " logfile_suffix=\"_b\" windows_log_file_in_user_temp_folder=\"1\" python_home=\"/py\""
        " python3_home=\"/py3\" enable_traces=\"0\" menu_bar=\"0\" tcpip_server=\"1\""
        " enable_window_offsets=\"2\" window_offset_x=\"10\" window_offset_y=\"20\" width=\"1024\""
        " height=\"768\" fullscreen=\"1\" sw_renderer=\"1\" amd_discrete_gpu=\"0\" glinfo=\"1\""
        " benchmark_duration_ms=\"3000\" benchmark_log_score=\"1\" log_framerate=\"1\" check_version=\"0\""
        " check_opengl_support=\"0\" disable_quit_button=\"1\" append_date_to_log_file=\"1\" unknown=\"x\">"
        "<child width=\"1\"/></kestrun_init>");
    KSLAPP_Settings s;
    ErrorLog log;
    ASSERT_EQ(1, StartupFiles::load_init0(s, path.c_str(), log.sink()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ("demos/default.xml", s.default_scene);
    EXPECT_EQ("err.xml", s.error_scene);
    EXPECT_EQ("demos/d.xml", s.demofile);
    EXPECT_TRUE(s.demofile_abs_path);
    EXPECT_EQ("libd.so", s.demo_dylib_filename);
    EXPECT_EQ("d", s.demo_dylib_name);
    EXPECT_EQ("icon.png", s.app_icon_filename);
    EXPECT_EQ("event5", s.rpi_ts_ev_name);
    EXPECT_EQ(":2", s.x_display_name);
    EXPECT_EQ("_b", s.logfile_suffix);
    EXPECT_TRUE(s.log_file_in_temp_dir);
    EXPECT_EQ("/py", s.python2_home);
    EXPECT_EQ("/py3", s.python3_home);
    EXPECT_FALSE(s.traces_enabled);
    EXPECT_FALSE(s.menu_bar);
    EXPECT_TRUE(s.tcpip_server);
    // The file gives 2 here and it counts as on, unlike enable_traces, where the filter test below
    // expects 2 to mean off.
    EXPECT_TRUE(s.window_offsets_enabled);
    EXPECT_EQ(10, s.window_offset_x);
    EXPECT_EQ(20, s.window_offset_y);
    EXPECT_EQ(1024, s.requested_width);
    EXPECT_EQ(768, s.requested_height);
    EXPECT_EQ(640, s.window_width) << "the file asks for a size; the window size stays";
    EXPECT_TRUE(s.fullscreen);
    // This records that the file made a choice, whichever it was: the filter test below gives
    // fullscreen="0" and still expects it set.
    EXPECT_TRUE(s.fullscreen_set);
    EXPECT_EQ(1, s.sw_renderer);
    EXPECT_FALSE(s.amd_discrete_gpu);
    EXPECT_TRUE(s.glinfo);
    EXPECT_EQ(3000, s.benchmark_duration_ms);
    // No attribute sets this directly; it follows from the duration. 3000 ms turns it on, and 0
    // turns it off in the filter test below.
    EXPECT_TRUE(s.benchmark);
    EXPECT_TRUE(s.benchmark_log_score);
    EXPECT_TRUE(s.log_framerate);
    EXPECT_FALSE(s.check_version);
    EXPECT_FALSE(s.check_opengl_support);
    EXPECT_TRUE(s.disable_quit_button);
    EXPECT_TRUE(s.append_date_to_log_file);
}

// Every field init0.xml can set, as one text.
std::string init0_fields(const KSLAPP_Settings& s) {
    // The bars keep neighbouring values apart, so text moving from one field to the next still
    // changes the result. A setting that init0.xml gains must be added here too, or the comparison
    // with the defaults cannot see it change.
    std::ostringstream o;
    o << s.default_scene << '|' << s.error_scene << '|' << s.demofile << '|' << s.demofile_abs_path << '|'
      << s.demo_dylib_filename << '|' << s.demo_dylib_name << '|' << s.app_icon_filename << '|'
      << s.rpi_ts_ev_name << '|' << s.x_display_name << '|' << s.logfile_suffix << '|'
      << s.log_file_in_temp_dir << '|' << s.python2_home << '|' << s.python3_home << '|' << s.traces_enabled
      << '|' << s.menu_bar << '|' << s.tcpip_server << '|' << s.tcpip_server_address << '|'
      << s.tcpip_server_token_file << '|' << s.version_check_url << '|' << s.window_offsets_enabled << '|'
      << s.window_offset_x << '|' << s.window_offset_y << '|' << s.requested_width << '|'
      << s.requested_height << '|' << s.fullscreen << '|' << s.fullscreen_set << '|' << s.sw_renderer << '|'
      << s.amd_discrete_gpu << '|' << s.glinfo << '|' << s.benchmark_duration_ms << '|' << s.benchmark << '|'
      << s.benchmark_log_score << '|' << s.log_framerate << '|' << s.check_version << '|'
      << s.check_opengl_support << '|' << s.disable_quit_button << '|' << s.append_date_to_log_file;
    return o.str();
}

// The build places this file beside the player: read on every start, it must change nothing, not
// even the offsets conf.xml gave, and leave the scenes' own fullscreen choice alone.
TEST(Init0File, TheOneBesideThePlayerKeepsEverySettingAtItsDefault) {
    const std::string text = kstest::read_file(KESTRUN_INIT0_FILE);
    ASSERT_FALSE(text.empty()) << KESTRUN_INIT0_FILE;
    KSLAPP_Settings s, defaults;
    // Both objects start from the same offsets, and 30 and -12 differ from the built-in -1, so a
    // file that put either one back to its default would show up in the comparison.
    s.window_offset_x = defaults.window_offset_x = 30; // from conf.xml
    s.window_offset_y = defaults.window_offset_y = -12;
    ErrorLog log;
    ASSERT_EQ(1, StartupFiles::parse_init0(s, text.c_str(), log.sink()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(init0_fields(defaults), init0_fields(s));
}

TEST(Init0File, LaterAttributesWinAndRulesFilter) {
    KSLAPP_Settings s;
    // Starting at -20 tells the outcomes apart: -5 would mean the attribute was applied, -1 that
    // the field was reset, and -20 that it was ignored.
    s.window_offset_x = -20; // from conf.xml
    // Set beforehand so that the zero duration has to switch it off.
    s.benchmark = true;
    // python2_home and python_home set one field, as do menubar and menu_bar. The values expected
    // below are those of python2_home and menubar, which stand first in the text.
    ASSERT_EQ(1, StartupFiles::parse_init0(
                     s,
                     "<norrand_init python2_home=\"/py2\" python_home=\"/py\" menubar=\"1\" menu_bar=\"0\""
                     " window_offset_x=\"-5\" fullscreen=\"0\" benchmark_duration_ms=\"0\" "
                     "sw_renderer=\"3\" width=\"wide\" enable_traces=\"2\" demofile_abs_path=\"yes\"/>",
                     nullptr));
    EXPECT_EQ("/py2", s.python2_home);
    EXPECT_TRUE(s.menu_bar);
    EXPECT_EQ(-20, s.window_offset_x) << "negative offsets are ignored here";
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.fullscreen_set);
    EXPECT_FALSE(s.benchmark);
    // 3 is not accepted and leaves the field at -1, while the test above has 1 taken.
    EXPECT_EQ(-1, s.sw_renderer);
    EXPECT_EQ(-1, s.requested_width) << "a value that is no number is ignored";
    EXPECT_FALSE(s.traces_enabled) << "only 1 turns a flag on";
    EXPECT_FALSE(s.demofile_abs_path);
}

TEST(Init0File, BrokenFilesKeepTheDefaultsAndSayWhy) {
    // A parser failure is reported with "ERROR" in its prefix, the two root element messages
    // without it. The last case has the root that conf.xml uses, so one start-up file given in
    // place of the other is refused.
    const BrokenFile cases[] = {
        {"<kestrun_init width=\"800\"", "XML init0 file parser ERROR - ", true},
        {"<!-- empty -->",
         "XML init0 file parser - unable to find the root element <norrand_init>. Loading aborted.", false},
        {"<norrand_config width=\"800\"/>",
         "XML init0 file parser - root element must be <kestrun_init>. Loading aborted.", false},
    };
    kstest::TempDir dir;
    const std::string path = dir.file("init0.xml");
    for (const BrokenFile& c : cases) {
        SCOPED_TRACE(c.text);
        write_file(path, c.text);
        KSLAPP_Settings s;
        ErrorLog log;
        EXPECT_EQ(0, StartupFiles::load_init0(s, path.c_str(), log.sink()));
        ASSERT_EQ(1u, log.lines.size());
        expect_report(c, log.lines[0]);
        // Two of the cases ask for a width of 800, one before its text breaks off and one under
        // the wrong root; neither may be applied.
        EXPECT_EQ(-1, s.requested_width);
    }

    expect_missing_told_and_null_refused(&StartupFiles::load_init0, &StartupFiles::parse_init0);
}

// Defaults, then conf.xml, then init0.xml: later files override earlier ones.
TEST(StartupFiles, InitFileOverridesConf) {
    kstest::TempDir dir;
    write_file(dir.file("conf.xml"),
               "<norrand_config window_offset_x=\"5\" window_offset_y=\"6\" lts=\"100\"/>");
    write_file(dir.file("init0.xml"), "<kestrun_init window_offset_y=\"60\"/>");
    KSLAPP_Settings s;
    // Both loads fill the same object, and their order decides: window_offset_y goes from -1 to 6
    // to 60, and would end at 6 the other way round. The x offset and lts stand only in conf.xml,
    // so the second load must leave 5 and 100 alone.
    ASSERT_EQ(1, StartupFiles::load_conf(s, dir.file("conf.xml").c_str(), nullptr));
    ASSERT_EQ(1, StartupFiles::load_init0(s, dir.file("init0.xml").c_str(), nullptr));
    EXPECT_EQ(5, s.window_offset_x);
    EXPECT_EQ(60, s.window_offset_y);
    EXPECT_EQ(100, s.lts);
}

} // namespace
