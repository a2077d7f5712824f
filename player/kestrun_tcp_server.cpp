#include "kestrun_tcp_server.h"

#include "kestrun_run_state.h"
#include "kestrun_tcp_framing.h"
#include "kestrun_settings.h"

#include "api/utils/ksl_api_utils_queues.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "ksl_app_engine.h"

#include "periphery/ksc_tcp_server.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What one receive takes at most.
constexpr size_t RECEIVE_CHUNK_SIZE = 64 * 1024;
constexpr unsigned NAME_SIZE = 128;
constexpr unsigned CHECK_LOG_SIZE = 1024;

// What the server thread and its connections share; lives from start to stop.
struct TcpServerState {
    KSLAPP_Settings* settings = nullptr;
    std::string token;
    unsigned short port = 0;
    pthread_t thread{};
    bool thread_started = false;
    std::atomic<int> gl_windows{0};
};

TcpServerState* g_state = nullptr; // owned by tcp_server_start / tcp_server_stop

// The facade holds no state: a private one reaches the same engine as the player's.
ksl::AppEngine& app() {
    static ksl::AppEngine engine;
    return engine;
}

// One framed reply; a send cut short by a signal goes on where it stopped.
void send_bytes(ksc::SocketCore* core, ksc::Socket* client, const char* data, unsigned length) {
    std::string framed = kslapp_frame(data, length);
    size_t sent = 0;
    while (sent < framed.size()) {
        const int n = core->send_socket(client, reinterpret_cast<unsigned char*>(&framed[sent]),
                                        static_cast<int>(framed.size() - sent));
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void send_text(ksc::SocketCore* core, ksc::Socket* client, const char* text) {
    send_bytes(core, client, text, static_cast<unsigned>(strlen(text)));
}

// The text after `key` when the text starts with it, else null: a command's arguments are read
// only where its name begins the message.
const char* after_key(const char* text, const char* key) {
    const size_t n = strlen(key);
    return strncmp(text, key, n) == 0 ? text + n : nullptr;
}

// The number right after `key` at the text's start, else `otherwise`.
int read_number_after(const char* text, const char* key, int otherwise) {
    const char* at = after_key(text, key);
    int value = otherwise;
    if (at && sscanf(at, "%d", &value) != 1) value = otherwise;
    return value;
}

// Replies that are one formatted number or pair.
void send_number(ksc::SocketCore* core, ksc::Socket* client, const char* format, long long value) {
    char reply[64] = {0};
    snprintf(reply, sizeof(reply), format, value);
    send_text(core, client, reply);
}

// A source sent as exactly its bytes; "ERROR" when there is none. `read` copies at most `size`
// bytes and answers the whole length, which may have changed since the last call: the copy is
// made again in a larger buffer until the whole source fits.
template <typename Read> void send_source(ksc::SocketCore* core, ksc::Socket* client, Read read) {
    int length = read(nullptr, 0u);
    std::vector<char> source;
    for (int attempt = 0; attempt < 4 && length > 0 && static_cast<size_t>(length) + 2 > source.size();
         ++attempt) {
        source.assign(static_cast<size_t>(length) + 2, 0);
        length = read(source.data(), static_cast<unsigned>(source.size()));
    }
    if (length <= 0 || static_cast<size_t>(length) + 2 > source.size()) {
        send_text(core, client, "ERROR");
        return;
    }
    send_bytes(core, client, source.data(), static_cast<unsigned>(length));
}

// The six stage suffixes of the GPU-program commands, in stage order.
const char* const STAGE_SUFFIXES[] = {"vs", "ps", "gs", "tcs", "tes", "cs"};
constexpr int NO_STAGE = 8;

// The stage after `command` at the text's start and the text after its '='; NO_STAGE and null
// when the text does not start with the command, a stage and '='.
struct StageRequest {
    int stage = NO_STAGE;
    const char* argument = nullptr;
};

StageRequest find_stage(const char* text, const char* command) {
    StageRequest r;
    const char* suffix = after_key(text, command);
    if (!suffix) return r;
    for (int stage = 0; stage < 6; ++stage) {
        const size_t n = strlen(STAGE_SUFFIXES[stage]);
        if (strncmp(suffix, STAGE_SUFFIXES[stage], n) != 0 || suffix[n] != '=') continue;
        r.stage = stage;
        r.argument = suffix + n + 1;
        return r;
    }
    return r;
}

// The text after the first '&'; null when there is none or nothing follows it, so that an update
// never writes before the buffer or applies an empty source.
const char* source_after_ampersand(const char* text, unsigned length, unsigned* source_length) {
    const char* amp = static_cast<const char*>(memchr(text, '&', length));
    if (!amp) return nullptr;
    const unsigned offset = static_cast<unsigned>(amp - text) + 1;
    if (offset >= length) return nullptr;
    *source_length = length - offset;
    return amp + 1;
}

// ---- One connection ----

struct Connection {
    ksc::SocketCore* core;
    ksc::Socket* client;
    const char* text; // one whole message, its command at the start
    unsigned length;
    KSLAPP_ServerGlWindow* gl_window;
    bool stop;
};

void open_gl_window(Connection& c, int major, int minor, const char* command) {
    if (c.gl_window) return;
    app().tracef_debug("%s TCP server client callback - %s received.", KSLAPP_PLAYER_NAME, command);
    send_text(c.core, c.client, "OK");
    // Each costs a display connection and a GL context: a bounded number over all clients.
    if (!g_state || g_state->gl_windows.fetch_add(1) >= KSLAPP_TCP_MAX_SERVER_GL_WINDOWS) {
        if (g_state) g_state->gl_windows.fetch_sub(1);
        app().tracef_error("Tcp server - no server GL window: at most %d at a time.",
                           KSLAPP_TCP_MAX_SERVER_GL_WINDOWS);
        return;
    }
    c.gl_window = create_server_gl_window(major, minor);
    if (!c.gl_window) g_state->gl_windows.fetch_sub(1);
}

void close_gl_window(Connection& c) {
    if (!c.gl_window) return;
    free_server_gl_window(c.gl_window);
    c.gl_window = nullptr;
    if (g_state) g_state->gl_windows.fetch_sub(1);
}

// A message's command is its first word: the text up to the first '=' or blank. `staged` names
// take one of the six stage suffixes; `handled` marks the message as taken, `ends` ends the
// connection.
struct Command {
    const char* name;
    bool staged;
    void (*run)(Connection&);
    bool handled;
    bool ends;
};

const Command COMMANDS[] = {
    {"/MSG", false,
     [](Connection& c) {
         // Queued for the scripts, which pop it with kz_utils.network_message_pop.
         const char* message = after_key(c.text, "/MSG=");
         if (message && *message) ksl_utils_network_messages_push(message);
     },
     true, false},
    {"/init_gl2", false, [](Connection& c) { open_gl_window(c, 2, 1, "/init_gl2"); }, false, false},
    {"/init", false, [](Connection& c) { open_gl_window(c, 4, 3, "/init"); }, false, false},
    {"/stop", false, [](Connection& c) { c.stop = true; }, false, true},
    {"STOP_KSC_TCP_SERVER", false, [](Connection& c) { c.stop = true; }, false, true},
    {"/get_app_name", false, [](Connection& c) { tcp_cmd_get_app_name(c.core, c.client, c.text); }, true,
     false},
    {"/get_app_version", false, [](Connection& c) { tcp_cmd_get_app_version(c.core, c.client, c.text); },
     true, false},
    {"/gpu_programs_get_num", false,
     [](Connection& c) { tcp_cmd_gpu_programs_get_num(c.core, c.client, c.text); }, true, false},
    {"/gpu_program_get_info_by_index", false,
     [](Connection& c) { tcp_cmd_gpu_program_get_info_by_index(c.core, c.client, c.text); }, true, false},
    {"/gpu_program_get_code_", true,
     [](Connection& c) { tcp_cmd_gpu_program_get_code(c.core, c.client, c.text); }, true, false},
    {"/gpu_program_check_", true,
     [](Connection& c) { tcp_cmd_gpu_program_check(c.core, c.client, c.text, c.length, c.gl_window); }, true,
     false},
    {"/gpu_program_update_", true,
     [](Connection& c) { tcp_cmd_gpu_program_update(c.core, c.client, c.text, c.length); }, true, false},
    {"/scripts_get_num", false, [](Connection& c) { tcp_cmd_scripts_get_num(c.core, c.client, c.text); },
     true, false},
    {"/script_get_info_by_index", false,
     [](Connection& c) { tcp_cmd_script_get_info_by_index(c.core, c.client, c.text); }, true, false},
    {"/script_get_code", false, [](Connection& c) { tcp_cmd_script_get_code(c.core, c.client, c.text); },
     true, false},
    {"/script_check_lua", false,
     [](Connection& c) { tcp_cmd_script_check(c.core, c.client, c.text, c.length, false); }, true, false},
    {"/script_check_python", false,
     [](Connection& c) { tcp_cmd_script_check(c.core, c.client, c.text, c.length, true); }, true, false},
    {"/script_update", false,
     [](Connection& c) { tcp_cmd_script_update(c.core, c.client, c.text, c.length); }, true, false},
};

bool names_command(const Command& command, const char* word, size_t word_length) {
    const size_t n = strlen(command.name);
    if (word_length < n || strncmp(word, command.name, n) != 0) return false;
    if (!command.staged) return word_length == n;
    for (const char* suffix : STAGE_SUFFIXES)
        if (word_length == n + strlen(suffix) && strncmp(word + n, suffix, strlen(suffix)) == 0) return true;
    return false;
}

void run_command(Connection& c) {
    const size_t word_length = strcspn(c.text, "= ");
    for (const Command& command : COMMANDS) {
        if (!names_command(command, c.text, word_length)) continue;
        command.run(c);
        if (command.handled || command.ends) return;
        break;
    }
    // Messages carry sources: only their size is logged.
    if (c.length > 0)
        app().tracef("%s TCP server (echo mode) received %u bytes.", KSLAPP_PLAYER_NAME, c.length);
}

// The first message of a connection must be the token command: "/token=" and the token.
bool take_token(const std::string& message, const std::string& expected) {
    const size_t prefix = strlen(KSLAPP_TCP_TOKEN_COMMAND);
    if (message.size() < prefix || message.compare(0, prefix, KSLAPP_TCP_TOKEN_COMMAND) != 0) return false;
    return tcp_token_equals(message.data() + prefix, static_cast<unsigned>(message.size() - prefix),
                            expected);
}

} // namespace

// ---- Token ----

std::string tcp_server_token_path(const KSLAPP_Settings& s) {
    if (!s.tcpip_server_token_file.empty()) return s.tcpip_server_token_file;
    return s.app_dir + KSLAPP_TCP_TOKEN_FILE_NAME;
}

bool tcp_token_equals(const char* given, unsigned given_length, const std::string& expected) {
    if (!given || expected.empty() || expected.size() > KSLAPP_TCP_TOKEN_MAX) return false;
    // Every byte of the longest possible token is compared, whatever the lengths.
    unsigned diff = given_length ^ static_cast<unsigned>(expected.size());
    for (unsigned i = 0; i < KSLAPP_TCP_TOKEN_MAX; ++i) {
        const unsigned char a = i < given_length ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= static_cast<unsigned>(a ^ b);
    }
    return diff == 0;
}

namespace {

// The token: the file's first line without its line end and trailing blanks. Empty when the
// file cannot be read, holds no token or one longer than allowed; `why` says which.
std::string read_token(const std::string& path, const char** why) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        *why = "the token file cannot be read";
        return std::string();
    }
    char line[KSLAPP_TCP_TOKEN_MAX + 2] = {0};
    const bool got = fgets(line, sizeof(line), f) != nullptr;
    fclose(f);
    size_t n = got ? strlen(line) : 0;
    const bool cut = n > 0 && line[n - 1] != '\n' && n > KSLAPP_TCP_TOKEN_MAX;
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
        line[--n] = 0;
    if (cut) {
        *why = "the token is longer than 256 characters";
        return std::string();
    }
    if (n == 0) {
        *why = "the token file holds no token";
        return std::string();
    }
    return std::string(line, n);
}

} // namespace

// ---- Server ----

int tcp_server_start(KSLAPP_Settings& s, unsigned short port) {
    if (g_state) {
        app().tracef_error("Tcp server - already running.");
        return 0;
    }
    const std::string path = tcp_server_token_path(s);
    const char* why = nullptr;
    std::string token = read_token(path, &why);
    if (token.empty()) {
        app().tracef_error("Tcp server - not started: %s (%s). Write the shared token that clients present "
                           "into that file.",
                           why, path.c_str());
        return 0;
    }
    ksc::TcpServer* server = new ksc::TcpServer;
    // Until a connection has shown the token it may not stay silent: it would hold a slot.
    server->set_idle_timeout(s.tcpip_server_token_timeout_ms);
    if (!server->init() || !server->set_bind_address(s.tcpip_server_address.c_str())) {
        app().tracef_error("Tcp server - not started: cannot listen on the address %s.",
                           s.tcpip_server_address.c_str());
        delete server;
        return 0;
    }
    g_state = new TcpServerState;
    g_state->settings = &s;
    g_state->token = token;
    g_state->port = port;
    g_run.tcp_server = server;
    if (pthread_create(&g_state->thread, nullptr, tcp_server_thread_main, g_state) != 0) {
        app().tracef_error("Tcp server - not started: no thread.");
        g_run.tcp_server = nullptr;
        delete server;
        delete g_state;
        g_state = nullptr;
        return 0;
    }
    g_state->thread_started = true;
    return 1;
}

void* tcp_server_thread_main(void* argument) {
    TcpServerState* state = static_cast<TcpServerState*>(argument);
    ksc::TcpServer* server = g_run.tcp_server;
    app().tracef_debug("Tcp server - starting server thread...");
    server->set_client_proc_v2(tcp_client_callback, state);
    server->threaded_client_callback(true);
    app().tracef("Tcp server - listening on %s port %u.", server->get_bind_address(), state->port);
    server->run_v2(state->port);
    server->cleanup_client_threads();
    server->stop();
    app().tracef_debug("Tcp server - exit from server thread.");
    return nullptr;
}

void tcp_server_stop(KSLAPP_Settings&) {
    if (!g_state) return;
    if (g_run.tcp_server) g_run.tcp_server->send_stop_message();
    if (g_state->thread_started) pthread_join(g_state->thread, nullptr);
    delete g_run.tcp_server;
    g_run.tcp_server = nullptr;
    delete g_state;
    g_state = nullptr;
}

bool tcp_server_is_listening(const KSLAPP_Settings&) {
    return g_run.tcp_server && g_run.tcp_server->is_running();
}

int tcp_server_get_num_gl_windows() {
    return g_state ? g_state->gl_windows.load() : 0;
}

void tcp_client_callback(ksc::SocketCore* core, ksc::Socket* client, void* params, void* user_data) {
    if (!core || !client || !params || !user_data) return;
    auto* thread = static_cast<ksc::TcpServerClientThreadParams*>(params);
    const TcpServerState* state = static_cast<const TcpServerState*>(user_data);
    // Until the token has come, a message longer than the token command breaks the connection.
    KSLAPP_FrameReader reader(strlen(KSLAPP_TCP_TOKEN_COMMAND) + KSLAPP_TCP_TOKEN_MAX);
    std::vector<char> received(RECEIVE_CHUNK_SIZE);
    std::string message;
    Connection c{core, client, nullptr, 0, nullptr, false};
    bool trusted = false;

    while (!thread->done && !c.stop) {
        const KSLAPP_FrameStatus status = reader.next(&message);
        if (status == KSLAPP_FrameStatus::more) {
            // Read past the socket layer, whose debug trace would copy the text (sources, the token).
            const ssize_t n = recv(client->sock, received.data(), received.size(), 0);
            if (n <= 0) break;
            app().tracef_debug("TCP server client recv: %zd bytes", n);
            reader.feed(received.data(), static_cast<size_t>(n));
            continue;
        }
        if (status == KSLAPP_FrameStatus::broken && trusted) {
            app().tracef_error("Tcp server - connection closed: %s.", reader.error().c_str());
            send_text(core, client, "ERROR");
            break;
        }
        if (!trusted) {
            if (status == KSLAPP_FrameStatus::broken || !take_token(message, state->token)) {
                app().tracef_error("Tcp server - connection refused: it did not present the token.");
                send_text(core, client, "ERROR");
                return;
            }
            trusted = true;
            reader.set_max_payload(KSLAPP_TCP_MESSAGE_MAX);
            // Its user may now take time between commands.
            const timeval no_limit{};
            setsockopt(client->sock, SOL_SOCKET, SO_RCVTIMEO, &no_limit, sizeof(no_limit));
            setsockopt(client->sock, SOL_SOCKET, SO_SNDTIMEO, &no_limit, sizeof(no_limit));
            continue;
        }
        c.text = message.c_str();
        c.length = static_cast<unsigned>(message.size());
        run_command(c);
    }
    thread->done = true;
    close_gl_window(c);
    send_text(core, client, "OK");
}

// ---- Server GL window ----

unsigned long create_hidden_x_window(Display* display) {
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    XWindowAttributes parent{};
    XGetWindowAttributes(display, root, &parent);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = StructureNotifyMask;
    attributes.colormap = parent.colormap;
    Window window = XCreateWindow(display, root, 0, 0, 10, 10, 0, parent.depth, InputOutput, parent.visual,
                                  CWBackPixel | CWBorderPixel | CWEventMask | CWColormap, &attributes);
    Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &wm_delete, 1);
    return window;
}

void destroy_hidden_x_window(Display* display, unsigned long window) {
    if (display && window) XDestroyWindow(display, window);
}

KSLAPP_ServerGlWindow* create_server_gl_window(int gl_major, int gl_minor) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        app().tracef_error("Tcp server - no server GL window: cannot open the X display.");
        return nullptr;
    }
    auto* w = new KSLAPP_ServerGlWindow;
    w->x_display = display;
    w->x_window = static_cast<unsigned int>(create_hidden_x_window(display));
    w->window3d_id = app().core3d_create_window3d(display, &w->x_window, true, -1, 4, 4, 24, 24, "Off",
                                                  gl_major, gl_minor, false, false, false);
    return w;
}

int free_server_gl_window(KSLAPP_ServerGlWindow* w) {
    if (!w) return 0;
    if (w->window3d_id > 0) app().core3d_kill_window3d(w->window3d_id);
    if (w->x_display && w->x_window) destroy_hidden_x_window(w->x_display, w->x_window);
    w->x_window = 0;
    if (w->x_display) XCloseDisplay(w->x_display);
    w->x_display = nullptr;
    delete w;
    return 1;
}

// ---- Replies ----

void tcp_cmd_get_app_name(ksc::SocketCore* core, ksc::Socket* client, const char*) {
    if (!core || !client) return;
    char reply[256] = {0};
    snprintf(reply, sizeof(reply), "%s|OK",
             g_state ? g_state->settings->app_name.c_str() : KSLAPP_PLAYER_NAME);
    send_text(core, client, reply);
}

void tcp_cmd_get_app_version(ksc::SocketCore* core, ksc::Socket* client, const char*) {
    if (!core || !client) return;
    char reply[64] = {0};
    snprintf(reply, sizeof(reply), "%d.%d.%d|OK", KSLAPP_VERSION_MAJOR, KSLAPP_VERSION_MINOR,
             KSLAPP_VERSION_PATCH);
    send_text(core, client, reply);
}

void tcp_cmd_gpu_programs_get_num(ksc::SocketCore* core, ksc::Socket* client, const char*) {
    if (!core || !client) return;
    send_number(core, client, "%lld", app().core3d_get_num_gpu_programs());
}

void tcp_cmd_gpu_program_get_info_by_index(ksc::SocketCore* core, ksc::Socket* client, const char* text) {
    if (!core || !client || !text) return;
    const int index = read_number_after(text, "/gpu_program_get_info_by_index ", 0);
    int id = 0;
    char name[NAME_SIZE] = {0};
    if (!app().core3d_get_gpu_program_info_by_index(index, &id, name, sizeof(name))) {
        id = 0;
        name[0] = 0;
    }
    char reply[NAME_SIZE + 32] = {0};
    snprintf(reply, sizeof(reply), "%d_%s", id, name);
    send_text(core, client, reply);
}

namespace {

// The GPU-program id at the start of a stage command's argument; 0 when there is none.
int stage_request_id(const StageRequest& r) {
    int id = 0;
    if (!r.argument || sscanf(r.argument, "%d", &id) != 1) id = 0;
    return id;
}

} // namespace

void tcp_cmd_gpu_program_get_code(ksc::SocketCore* core, ksc::Socket* client, const char* text) {
    if (!core || !client || !text) return;
    const StageRequest r = find_stage(text, "/gpu_program_get_code_");
    const int id = stage_request_id(r);
    send_source(core, client, [&](char* buf, unsigned size) {
        return app().core3d_get_gpu_program_source_code(id, r.stage, buf, size);
    });
}

void tcp_cmd_gpu_program_check(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned,
                               KSLAPP_ServerGlWindow* window) {
    if (!core || !client || !text) return;
    if (!window || window->window3d_id <= 0) return;
    // The source follows the command name and its '='.
    const StageRequest r = find_stage(text, "/gpu_program_check_");
    const char* source = r.argument ? r.argument : "";
    char log[CHECK_LOG_SIZE] = {0};
    const int valid = app().core3d_is_gpu_program_shader_valid(window->window3d_id, r.stage, source, log,
                                                               CHECK_LOG_SIZE - 1);
    send_text(core, client, valid == 1 ? "1_" : "0_");
}

void tcp_cmd_gpu_program_update(ksc::SocketCore* core, ksc::Socket* client, const char* text,
                                unsigned length) {
    if (!core || !client || !text) return;
    unsigned source_length = 0;
    const char* source = source_after_ampersand(text, length, &source_length);
    const StageRequest r = find_stage(text, "/gpu_program_update_");
    const int ok = source ? app().core3d_update_gpu_program_shader(stage_request_id(r), nullptr, r.stage,
                                                                   source, source_length)
                          : 0;
    send_number(core, client, "%lld", ok == 1 ? 1 : 0);
}

void tcp_cmd_scripts_get_num(ksc::SocketCore* core, ksc::Socket* client, const char*) {
    if (!core || !client) return;
    unsigned count = 0;
    KSL_C_Script_GetNumOf(&count);
    send_number(core, client, "%lld", static_cast<long long>(count));
}

void tcp_cmd_script_get_info_by_index(ksc::SocketCore* core, ksc::Socket* client, const char* text) {
    if (!core || !client || !text) return;
    // A negative index wraps to one past every script.
    const unsigned index = static_cast<unsigned>(read_number_after(text, "/script_get_info_by_index ", 0));
    int id = 0;
    ksl::SCRIPT_LANGUAGE language = ksl::SCRIPT_LANGUAGE_LUA;
    char name[NAME_SIZE] = {0};
    int code = 0;
    if (KSL_C_Script_GetId_ByIndex(index, &id) && KSL_C_Script_GetName_ByIndex(index, name) &&
        KSL_C_Script_GetProperties(id, nullptr, &language)) {
        code = language == ksl::SCRIPT_LANGUAGE_LUA ? 1 : language == ksl::SCRIPT_LANGUAGE_PYTHON_2 ? 2 : 0;
    } else {
        id = 0;
        name[0] = 0;
    }
    char reply[NAME_SIZE + 48] = {0};
    snprintf(reply, sizeof(reply), "%d_%d_%s", id, code, name);
    send_text(core, client, reply);
}

void tcp_cmd_script_get_code(ksc::SocketCore* core, ksc::Socket* client, const char* text) {
    if (!core || !client || !text) return;
    const int id = read_number_after(text, "/script_get_code=", 0);
    send_source(core, client, [&](char* buf, unsigned size) {
        unsigned length = size;
        return KSL_C_Script_GetSourceCode(id, buf, &length) ? static_cast<int>(length) : 0;
    });
}

void tcp_cmd_script_check(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned,
                          bool python) {
    if (!core || !client || !text) return;
    // The source follows the command name and its '='; a text without them has none.
    const char* source = after_key(text, python ? "/script_check_python=" : "/script_check_lua=");
    const int valid = KSL_C_Script_IsValid(python ? ksl::SCRIPT_LANGUAGE_PYTHON_2 : ksl::SCRIPT_LANGUAGE_LUA,
                                           source ? source : "");
    send_text(core, client, valid == 1 ? "1_" : "0_");
}

void tcp_cmd_script_update(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned length) {
    if (!core || !client || !text) return;
    unsigned source_length = 0;
    const char* source = source_after_ampersand(text, length, &source_length);
    int ok = 0;
    if (source) {
        // The client ends the source with one character of its own: it becomes the line end.
        std::string code(source, source_length);
        code.back() = '\n';
        const int id = read_number_after(text, "/script_update=", 0);
        ok = KSL_C_Script_Update(id, code.c_str(), static_cast<ksl::SCRIPT_LANGUAGE>(0),
                                 static_cast<ksl::SCRIPT_RUN_MODE>(0));
    }
    send_number(core, client, "%lld", ok == 1 ? 1 : 0);
}
