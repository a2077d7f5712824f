// The facade's life cycle, logs and the application identity.
#include "ksl_app_engine.h"

#include "ksl_app_engine_access.h"
#include "ksl_globals.h"
#include "ksl_kernel.h"
#include "ksl_utils.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ksl {

using namespace app_engine;

namespace {

ksc::LogMgr* logmgr() {
    return ksc::LogMgr::get();
}
// Can be null as far as the callers are concerned: they test it before calling through it, whereas
// the manager itself is used untested.
ksc::Log* default_log() {
    return logmgr()->get_default_log();
}

// Copies handed out as text pointers: valid on the calling thread until its next call.
thread_local std::string t_scripting_traces_copy;

// The facade's formatted traces: a zeroed buffer of fixed size, longer output cut.
#define KSL_APP_FORMAT(buffer, format)                                                                       \
    if (!format) return;                                                                                     \
    char buffer[AppEngine::TRACE_FORMAT_BUFFER_SIZE] = {0};                                                  \
    va_list args_;                                                                                           \
    va_start(args_, format);                                                                                 \
    ksc::utils::c_vsnprintf(buffer, sizeof(buffer), format, args_);                                          \
    va_end(args_)

const char kCopyrightInfo[] =
    "Kestrun engine library - Copyright (C) the Kestrun developers.\n"
    "This software is provided as is, without any express or implied warranty.\n"
    "In no event will the authors be held liable for any damages arising from its use.\n";

} // namespace

// ---- Life cycle ----

int AppEngine::init() {
    Utils::tracef_debug("ksc::Kernel is starting up...");
    // ksc::Kernel has to be running before ksl::Kernel is initialised. Any answer but 1 ends the
    // start-up here, with ksl::Kernel left untouched.
    if (ksc::Kernel::get()->start() != 1) {
        Utils::tracef_warning("ksc::Kernel starting up failed!");
        return 0;
    }
    Utils::tracef_debug("ksc::Kernel started up ok.");
    // The codename may be null; its line is then left out, so that no null reaches %s.
    if (const char* codename = ksc::Kernel::get()->get_codename())
        Utils::tracef_debug("ksl3d codename: %s.", codename);
    Utils::tracef_debug("ksl::Kernel is initializing...");
    kernel()->init();
    Utils::tracef_debug("ksl::Kernel initialized ok.");
    Utils::tracef_debug("ksc::Kernel init done.");
    return 1;
}

int AppEngine::cleanup() {
    // The scripting log goes first, then the two kernels in the reverse order of init, so
    // ksl::Kernel cleans up before ksc::Kernel is stopped. The result of stop is not looked at,
    // and the answer is 1 in every case.
    free_scripting_traces();
    Utils::tracef_debug("ksl::Kernel cleaning up...");
    kernel()->cleanup();
    Utils::tracef_debug("ksl::Kernel cleaned up ok.");
    Utils::tracef_debug("ksc::Kernel shutting down...");
    ksc::Kernel::get()->stop();
    Utils::tracef_debug("ksc::Kernel shutdown ok.");
    return 1;
}

// ---- Logs ----

int AppEngine::init_traces(const char* file, int level, bool enabled) {
    // The manager is started before its default log is asked for, since the threshold below is set
    // on that log.
    logmgr()->start(file, enabled);
    // Passes null for both callback and user data, so a host installs its own callback after
    // init_traces, not before.
    Utils::trace_install_callback(nullptr, nullptr);
    // Levels 1, 2 and 4 are taken as given and everything else becomes 3: 4 stays 4, while 0 or 9
    // gives 3.
    const int threshold = (level == 1 || level == 2 || level == 4) ? level : 3;
    if (ksc::Log* log = default_log()) log->set_trace_level_threshold(threshold);
    return 1;
}

int AppEngine::open_tracefile(const char* file, bool append) {
    ksc::Log* log = default_log();
    // 0 stands both for a missing default log and for a file that did not open; the caller cannot
    // tell them apart.
    return log ? (log->open(file, append) ? 1 : 0) : 0;
}

int AppEngine::close_tracefile() {
    ksc::Log* log = default_log();
    return log ? (log->close() ? 1 : 0) : 0;
}

int AppEngine::traces_set_header_type(int mode) {
    // Without a default log the mode is dropped and the answer is still 1, unlike opening and
    // closing the file.
    if (ksc::Log* log = default_log()) log->set_trace_header_mode(mode);
    return 1;
}

void AppEngine::write_traces_to_file(bool on) {
    if (ksc::Log* log = default_log()) log->write_to_file(on);
}

void AppEngine::send_traces_to_terminal(bool on) {
    if (ksc::Log* log = default_log()) log->send_to_terminal(on);
}

void AppEngine::send_errors_to_stderr(bool on) {
    if (ksc::Log* log = default_log()) log->send_errors_to_stderr(on);
}

void AppEngine::trace(const char* text) {
    if (text) logmgr()->trace(text);
}

void AppEngine::simple_tracef(const char* format, ...) {
    // The macro declares buffer and returns from this function on a null format, so it fits only a
    // void function. It must also stand in the variadic function itself, because va_start needs
    // that function's last named parameter.
    KSL_APP_FORMAT(buffer, format);
    logmgr()->simple_trace(buffer);
}

void AppEngine::tracef(const char* format, ...) {
    KSL_APP_FORMAT(buffer, format);
    logmgr()->trace(buffer);
}

void AppEngine::tracef_warning(const char* format, ...) {
    KSL_APP_FORMAT(buffer, format);
    logmgr()->trace_warning(buffer);
}

void AppEngine::tracef_error(const char* format, ...) {
    KSL_APP_FORMAT(buffer, format);
    logmgr()->trace_error(buffer);
}

void AppEngine::tracef_debug(const char* format, ...) {
    KSL_APP_FORMAT(buffer, format);
    logmgr()->trace_debug(buffer);
}

void AppEngine::trace_install_callback(TraceCallback callback, void* user_data) {
    // The facade keeps no callback of its own: a call here and one made straight to Utils act on
    // the same setting.
    Utils::trace_install_callback(callback, user_data);
}

void AppEngine::trace_uninstall_callback() {
    Utils::trace_uninstall_callback();
}
const char* AppEngine::get_traces() {
    return Utils::get_traces();
}

int AppEngine::clear_traces() {
    Utils::clear_traces();
    return 1;
}

int AppEngine::cleanup_traces() {
    return clear_traces();
}

// ---- Scripting traces ----

int AppEngine::init_scripting_traces(const char* file, bool enabled) {
    // A log already in place is kept, so a second call with another file name answers 1 without
    // switching to it. To change the file, call free_scripting_traces first.
    if (G.scripting_log) return 1;
    ksc::Log* log = logmgr()->create_log(file, enabled);
    // Without a file name the manager answers its default log, which is not ours to keep.
    if (!file || log == default_log()) return 1;
    // A null log gets no settings and is stored as null: scripting_trace then drops its text, and
    // the next call to this method tries again.
    if (log) {
        log->set_trace_level_threshold(3);
        log->set_trace_header_mode(1);
    }
    G.scripting_log = log;
    return 1;
}

int AppEngine::free_scripting_traces() {
    if (G.scripting_log) {
        logmgr()->kill_log(G.scripting_log);
        // Cleared because a non-null pointer is what init_scripting_traces and scripting_trace
        // take as a usable log. It also makes a second call, such as the one from cleanup, do
        // nothing.
        G.scripting_log = nullptr;
    }
    return 1;
}

void AppEngine::scripting_trace(const char* text) {
    // The scripting log decides over both writes below: while there is none, the text does not
    // reach the manager's general trace either.
    if (!text || !G.scripting_log) return;
    // Level 3 matches the threshold that init_scripting_traces sets on this log, so the two values
    // belong together when either is changed.
    G.scripting_log->trace(3, text);
    logmgr()->trace(text);
}

void AppEngine::scripting_tracef(const char* format, ...) {
    KSL_APP_FORMAT(buffer, format);
    scripting_trace(buffer);
}

int AppEngine::add_scripting_trace(const char* text, bool crlf) {
    // Adds to the text that G gathers and get_scripting_traces reads back, which is separate from
    // the log file scripting_trace writes to.
    return G.add_scripting_trace(text, crlf);
}
int AppEngine::clear_scripting_traces() {
    return G.clear_scripting_traces();
}

const char* AppEngine::get_scripting_traces() {
    // The pointer handed out leads into this thread's copy, not into G, so a later add or clear on
    // G leaves the text already given to the caller as it was.
    t_scripting_traces_copy = G.get_scripting_traces();
    return t_scripting_traces_copy.c_str();
}

// ---- Identity ----

void AppEngine::setVersion(int major, int minor, int patch, int build) {
    // This is the application's version, kept by the kernel. The getVersion calls below ask G for
    // the ksl version instead, so they are not the getters of what is set here.
    kernel()->set_app_version(major, minor, patch, build);
}

// The index given to get_ksl_version picks the part: 0 major, 1 minor, 2 patch, 3 build.
int AppEngine::getVersionMajor() {
    return G.get_ksl_version(0);
}
int AppEngine::getVersionMinor() {
    return G.get_ksl_version(1);
}
int AppEngine::getVersionPatch() {
    return G.get_ksl_version(2);
}
int AppEngine::getVersionBuild() {
    return G.get_ksl_version(3);
}
void AppEngine::setBuildDate(const char* text) {
    kernel()->set_app_buld_date(text);
}
const char* AppEngine::getBuildDate() {
    return kernel()->get_app_buld_date();
}
void AppEngine::app_is_kestrun(bool flag) {
    // Kept as a flag in G, unlike the neighbouring setters, which store their value in the kernel.
    G.main_player = flag;
}
void AppEngine::set_hw_platform(const char* text) {
    kernel()->set_hw_platform(text);
}
const char* AppEngine::get_hw_platform() {
    return kernel()->get_hw_platform();
}
void AppEngine::set_platform_name(const char* text) {
    kernel()->set_platform_name(text);
}
const char* AppEngine::get_platform_name() {
    return kernel()->get_platform_name();
}
void AppEngine::set_command_line(const char* text) {
    kernel()->set_command_line(text);
}
void AppEngine::set_app_directory(const char* path) {
    kernel()->set_app_directory(path);
}
const char* AppEngine::get_app_directory() {
    return kernel()->get_app_directory();
}
void AppEngine::set_scripting_libs_directory(const char* path) {
    kernel()->set_scripting_libs_directory(path);
}
const char* AppEngine::get_scripting_libs_directory() {
    return kernel()->get_scripting_libs_directory();
}
void AppEngine::set_xml_root_node_name(const char* text) {
    kernel()->set_xml_root_node_name(text);
}
const char* AppEngine::get_xml_root_node_name() {
    return kernel()->get_xml_root_node_name();
}
void AppEngine::set_app_name(const char* text) {
    kernel()->set_app_name(text);
}
const char* AppEngine::get_app_name() {
    return kernel()->get_app_name();
}

int AppEngine::set_scripting_module_lib_prefix(const char* text) {
    kernel()->set_kmod_scripting_module_lib_prefix(text);
    return 1;
}

int AppEngine::set_demo_dir(const char* path) {
    // The directory is set on the Core3D that on_core supplies, not on the kernel as the
    // application directory is. The comma makes the lambda yield 1 after the setter has run.
    return on_core([&](Core3D* c) { return c->_set_scenegraph_directory(path), 1; });
}

const char* AppEngine::get_copyright_info() {
    // A constant of the library: the pointer stays valid between calls and on every thread, and
    // the caller must not free it.
    return kCopyrightInfo;
}

} // namespace ksl
