// Reading and writing conf.xml and init0.xml into and from the settings record.
#include "kestrun_startup_files.h"

#include "kestrun_settings.h"
#include "base/ksc_utils_file.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <tinyxml2.h>

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Messages of one file: conf.xml and init0.xml word their problems differently.
struct FileMessages {
    const char* parse_error_prefix;
    const char* syntax_error;
    const char* no_root;
    const char* wrong_root;
};

const FileMessages CONF_MESSAGES = {
    "XML config file parser - ",
    "XML config file parser - the xml config file has some syntax errors...",
    "XML config file parser - unable to find the root element <norrand_config>. Loading aborted.",
    "XML config file parser - root element must be <norrand_config>. Loading aborted.",
};

const FileMessages INIT0_MESSAGES = {
    "XML init0 file parser ERROR - ",
    "XML init0 file parser ERROR - the xml config file has some syntax errors...",
    "XML init0 file parser - unable to find the root element <norrand_init>. Loading aborted.",
    "XML init0 file parser - root element must be <kestrun_init>. Loading aborted.",
};

// The whole file as text. An empty file reads as an empty text, so it is reported as a document
// without root element rather than as a file that cannot be opened. A file that is not a regular one
// of at most KSLAPP_STARTUP_FILE_MAX_SIZE bytes is refused before it is read; `why` tells why.
bool read_text(const char* path, std::string* out, std::string* why) {
    unsigned int size = UINT_MAX; // set to 0 for an empty file, left for a refused one
    char reason[ksc::utils::WHY_SIZE] = {0};
    unsigned char* buf = ksc::utils::file_content_read_capped(path, KSLAPP_STARTUP_FILE_MAX_SIZE, &size, true,
                                                              reason, sizeof(reason));
    if (!buf && size != 0) {
        *why = reason;
        return false;
    }
    out->assign(buf ? reinterpret_cast<const char*>(buf) : "", buf ? size : 0);
    ksc::utils::file_content_free(buf);
    return true;
}

std::string open_failure(const std::string& why) {
    return "Configuration file - " + why + " Loading aborted.";
}

// The file read whole and handed to `parse`; a file that cannot be read is told to log_error.
int load_file(KSLAPP_Settings& settings, const char* path, const StartupErrorLog& log_error,
              int (*parse)(KSLAPP_Settings&, const char*, const StartupErrorLog&)) {
    if (!path) return 0;
    std::string text, why;
    if (!read_text(path, &text, &why)) {
        if (log_error) log_error(open_failure(why).c_str());
        return 0;
    }
    return parse(settings, text.c_str(), log_error);
}

// Hands a finished text to log_error, when there is one.
std::function<void(const std::string&)> reporter(const StartupErrorLog& log_error) {
    return [&log_error](const std::string& m) {
        if (log_error) log_error(m.c_str());
    };
}

// Parses the text and finds its first element; on failure hands the reason to `report` and
// returns null. Entities are processed and whitespace is kept, as the files are written.
XMLElement* parse_root(XMLDocument& doc, const char* text, const FileMessages& msg,
                       const std::function<void(const std::string&)>& report) {
    if (doc.Parse(text, strlen(text)) != tinyxml2::XML_SUCCESS) {
        const char* why = doc.ErrorStr();
        report(why && *why ? std::string(msg.parse_error_prefix) + why : std::string(msg.syntax_error));
        return nullptr;
    }
    XMLElement* root = doc.FirstChildElement();
    if (!root) report(msg.no_root);
    return root;
}

// ---- Attribute helpers: a string is taken when present, an int only when it parses ----

void copy_string(const XMLElement* e, const char* name, std::string* field) {
    if (const char* v = e->Attribute(name)) *field = v;
}

bool query_int(const XMLElement* e, const char* name, int* out) {
    return e->QueryIntAttribute(name, out) == tinyxml2::XML_SUCCESS;
}

// 1 only for the value 1.
void read_flag(const XMLElement* e, const char* name, bool* field) {
    int v = 0;
    if (query_int(e, name, &v)) *field = v == 1;
}

} // namespace

// ---- conf.xml ----

int StartupFiles::load_conf(KSLAPP_Settings& settings, const char* path, const StartupErrorLog& log_error) {
    return load_file(settings, path, log_error, &StartupFiles::parse_conf);
}

int StartupFiles::parse_conf(KSLAPP_Settings& s, const char* text, const StartupErrorLog& log_error) {
    if (!text) return 0;
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const auto report = reporter(log_error);
    XMLElement* root = parse_root(doc, text, CONF_MESSAGES, report);
    if (!root) return 0;
    if (strcmp(root->Name(), "norrand_config") != 0) {
        report(CONF_MESSAGES.wrong_root);
        return 0;
    }
    int v = 0;
    if (query_int(root, "window_offset_x", &v)) s.window_offset_x = v;
    if (query_int(root, "window_offset_y", &v)) s.window_offset_y = v;
    int64_t lts = 0;
    if (root->QueryInt64Attribute("lts", &lts) == tinyxml2::XML_SUCCESS) s.lts = lts;
    return 1;
}

int StartupFiles::save_conf(const KSLAPP_Settings& s, const char* path, std::string* why) {
    if (!path) return 0;
    // Each piece of the file is formatted on its own, as it was always written.
    char line[256];
    std::string out = "<?xml version=\"1.0\"?>";
    out += "\n<norrand_config ";
    snprintf(line, sizeof(line), "\n\t\twindow_offset_x=\"%d\"", s.window_offset_x);
    out += line;
    snprintf(line, sizeof(line), "\n\t\twindow_offset_y=\"%d\"", s.window_offset_y);
    out += line;
    snprintf(line, sizeof(line), "\n\t\tlts=\"%" PRId64 "\"", s.lts);
    out += line;
    out += "\n/>";
    // Replaced whole: a run killed or a disk full during the write leaves the old file.
    char reason[ksc::utils::WHY_SIZE] = {0};
    if (ksc::utils::file_content_replace(path, reinterpret_cast<const unsigned char*>(out.data()),
                                         static_cast<unsigned int>(out.size()), reason, sizeof(reason)))
        return 1;
    if (why) *why = reason;
    return 0;
}

// ---- init0.xml ----

int StartupFiles::load_init0(KSLAPP_Settings& settings, const char* path, const StartupErrorLog& log_error) {
    return load_file(settings, path, log_error, &StartupFiles::parse_init0);
}

int StartupFiles::parse_init0(KSLAPP_Settings& s, const char* text, const StartupErrorLog& log_error) {
    if (!text) return 0;
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    const auto report = reporter(log_error);
    XMLElement* e = parse_root(doc, text, INIT0_MESSAGES, report);
    if (!e) return 0;
    if (strcmp(e->Name(), "kestrun_init") != 0 && strcmp(e->Name(), "norrand_init") != 0) {
        report(INIT0_MESSAGES.wrong_root);
        return 0;
    }

    // In this order: where two attributes write one field, the later wins.
    copy_string(e, "default_scene", &s.default_scene);
    copy_string(e, "error_scene", &s.error_scene);
    copy_string(e, "demofile", &s.demofile);
    read_flag(e, "demofile_abs_path", &s.demofile_abs_path);
    copy_string(e, "demo_dylib_filename", &s.demo_dylib_filename);
    copy_string(e, "demo_dylib_name", &s.demo_dylib_name);
    copy_string(e, "app_icon", &s.app_icon_filename);
    copy_string(e, "rpi_ts_ev_name", &s.rpi_ts_ev_name);
    copy_string(e, "x_display_name", &s.x_display_name);
    copy_string(e, "logfile_suffix", &s.logfile_suffix);
    read_flag(e, "windows_log_file_in_user_temp_folder", &s.log_file_in_temp_dir);
    copy_string(e, "python_home", &s.python2_home);
    copy_string(e, "python2_home", &s.python2_home);
    copy_string(e, "python3_home", &s.python3_home);
    read_flag(e, "enable_traces", &s.traces_enabled);
    read_flag(e, "menu_bar", &s.menu_bar);
    read_flag(e, "tcpip_server", &s.tcpip_server);
    copy_string(e, "tcpip_server_address", &s.tcpip_server_address);
    copy_string(e, "tcpip_server_token_file", &s.tcpip_server_token_file);
    copy_string(e, "version_check_url", &s.version_check_url);
    int v = 0;
    if (query_int(e, "enable_window_offsets", &v)) s.window_offsets_enabled = v != 0;
    // conf.xml may hold negative offsets; here only positions on the screen count.
    if (query_int(e, "window_offset_x", &v) && v >= 0) s.window_offset_x = v;
    if (query_int(e, "window_offset_y", &v) && v >= 0) s.window_offset_y = v;
    if (query_int(e, "width", &v)) s.requested_width = v;
    if (query_int(e, "height", &v)) s.requested_height = v;
    read_flag(e, "menubar", &s.menu_bar);
    // Windowed or not, the file's choice overrides the scene's.
    if (query_int(e, "fullscreen", &v)) {
        s.fullscreen = v == 1;
        s.fullscreen_set = true;
    }
    if (query_int(e, "sw_renderer", &v)) s.sw_renderer = (v == 0 || v == 1) ? v : -1;
    read_flag(e, "amd_discrete_gpu", &s.amd_discrete_gpu);
    read_flag(e, "glinfo", &s.glinfo);
    if (query_int(e, "benchmark_duration_ms", &v)) {
        s.benchmark_duration_ms = v;
        s.benchmark = v > 0;
    }
    read_flag(e, "benchmark_log_score", &s.benchmark_log_score);
    read_flag(e, "log_framerate", &s.log_framerate);
    read_flag(e, "check_version", &s.check_version);
    read_flag(e, "check_opengl_support", &s.check_opengl_support);
    read_flag(e, "disable_quit_button", &s.disable_quit_button);
    read_flag(e, "append_date_to_log_file", &s.append_date_to_log_file);
    return 1;
}
