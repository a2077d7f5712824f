#include "kestrun_tcp_server.h"

#include "kestrun_run_state.h"
#include "kestrun_tcp_framing.h"
#include "kestrun_settings.h"

#include "api/utils/ksl_api_utils_queues.h"
#include "api/utils/ksl_api_utils_scripts.h"
#include "ksl_app_engine.h"

#include "periphery/ksc_tcp_server.h"
#include "base/ksc_thread.h"
#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace {

// What one receive takes at most.
constexpr size_t RECEIVE_CHUNK_SIZE = 64 * 1024;
constexpr unsigned NAME_SIZE = 128;
constexpr unsigned CHECK_LOG_SIZE = 1024;

using Clock = std::chrono::steady_clock;

// A connection that has not shown the token yet.
struct Guest {
    int fd = -1;
    uint32_t peer = 0;                // the peer's IPv4 address
    unsigned long long accepted = 0;  // its place in the order of acceptance
    std::atomic<bool> dropped{false}; // closed to make room for a newer guest
};

// A peer's wrong tokens: none of its tokens is compared before `next_check`.
struct PeerRecord {
    unsigned failures = 0;
    Clock::time_point next_check{};
    Clock::time_point last_failure{};
};

// Why connections were refused; counted, and reported in one line at most once a second.
enum Refusal { REFUSED_NO_TOKEN, REFUSED_WRONG_TOKEN, REFUSED_FOR_ROOM, REFUSED_NO_THREAD, REFUSAL_KINDS };

// Peers whose wrong tokens are remembered; past this the oldest are forgotten.
constexpr size_t MAX_PEER_RECORDS = 4096;
// A peer's wrong tokens are forgotten this long after its last one.
constexpr auto FORGET_FAILURES = std::chrono::minutes(10);

// What the server thread and its connections share; lives from start to stop.
struct TcpServerState {
    KSLAPP_Settings* settings = nullptr;
    std::string token;
    unsigned token_ms = 0; // the time a connection has to send the whole token; 0: no limit
    unsigned short port = 0;
    pthread_t thread{};
    bool thread_started = false;
    std::atomic<int> gl_windows{0};

    // The door: guests, peers' wrong tokens and the refusals not reported yet.
    std::mutex door;
    std::condition_variable door_changed; // a guest dropped, or the server stopping
    bool stopping = false;
    std::list<Guest*> guests; // in the order of acceptance
    std::map<uint32_t, PeerRecord> peers;
    unsigned refused[REFUSAL_KINDS] = {};
    bool reported = false;
    Clock::time_point last_report{};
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

// ---- The door ----

// The first message of a connection must be the token command: "/token=" and the token.
bool take_token(const std::string& message, const std::string& expected) {
    const size_t prefix = strlen(KSLAPP_TCP_TOKEN_COMMAND);
    if (message.size() < prefix || message.compare(0, prefix, KSLAPP_TCP_TOKEN_COMMAND) != 0) return false;
    return tcp_token_equals(message.data() + prefix, static_cast<unsigned>(message.size() - prefix),
                            expected);
}

uint32_t peer_address(int fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return 0;
    return ntohl(peer.sin_addr.s_addr);
}

// With the door locked: one line for the refusals since the last, at most once a second (and
// whatever is left when the server stops).
void report_refusals(TcpServerState& s, bool now_or_never) {
    unsigned total = 0;
    for (unsigned count : s.refused)
        total += count;
    const Clock::time_point now = Clock::now();
    if (total == 0 || (!now_or_never && s.reported && now - s.last_report < std::chrono::seconds(1))) return;
    app().tracef_error("Tcp server - connections refused: %u did not present the token, %u presented a wrong "
                       "token, %u were closed to make room for newer ones without the token, %u came while "
                       "all %d connection threads were taken.",
                       s.refused[REFUSED_NO_TOKEN], s.refused[REFUSED_WRONG_TOKEN],
                       s.refused[REFUSED_FOR_ROOM], s.refused[REFUSED_NO_THREAD],
                       ksc::TcpServer::MAX_CLIENT_THREADS);
    std::fill(std::begin(s.refused), std::end(s.refused), 0u);
    s.reported = true;
    s.last_report = now;
}

void refuse(TcpServerState& s, Refusal why) {
    std::lock_guard<std::mutex> guard(s.door);
    ++s.refused[why];
    report_refusals(s, false);
}

// With the door locked: the guest's connection ends, and whoever waits for it wakes.
void drop_guest(TcpServerState& s, std::list<Guest*>::iterator at) {
    Guest* g = *at;
    g->dropped = true;
    // Its thread closes the descriptor only after it has left the list, which takes the lock.
    shutdown(g->fd, SHUT_RDWR);
    s.guests.erase(at);
    ++s.refused[REFUSED_FOR_ROOM];
    s.door_changed.notify_all();
}

// A new connection is let in: when its peer, or all peers, have more guests than allowed, the
// one accepted first is closed, which is the new one only when its thread comes late. Silent
// connections cannot keep the user out, and one peer cannot take the room of others. False when
// the guest itself was closed.
bool admit(TcpServerState& s, Guest* guest) {
    std::lock_guard<std::mutex> guard(s.door);
    auto later = s.guests.begin();
    while (later != s.guests.end() && (*later)->accepted < guest->accepted)
        ++later;
    s.guests.insert(later, guest);
    int of_peer = 0;
    auto first_of_peer = s.guests.end();
    for (auto it = s.guests.begin(); it != s.guests.end(); ++it) {
        if ((*it)->peer != guest->peer) continue;
        if (of_peer++ == 0) first_of_peer = it;
    }
    if (of_peer > KSLAPP_TCP_MAX_GUESTS_PER_PEER)
        drop_guest(s, first_of_peer);
    else if (s.guests.size() > static_cast<size_t>(KSLAPP_TCP_MAX_GUESTS))
        drop_guest(s, s.guests.begin());
    report_refusals(s, false);
    return !guest->dropped;
}

void leave(TcpServerState& s, Guest* guest) {
    std::lock_guard<std::mutex> guard(s.door);
    s.guests.remove(guest);
}

// The delay before a peer's next token is compared, and before its wrong token is answered,
// after `failures` wrong ones: doubled by each, up to a limit.
std::chrono::milliseconds wrong_token_delay(unsigned failures) {
    const unsigned doublings = std::min(failures > 0 ? failures - 1 : 0u, 16u);
    const long long ms = static_cast<long long>(KSLAPP_TCP_WRONG_TOKEN_DELAY_MS) << doublings;
    return std::chrono::milliseconds(
        std::min(ms, static_cast<long long>(KSLAPP_TCP_WRONG_TOKEN_DELAY_MAX_MS)));
}

// With the door locked: the record of a peer, made when missing; failures long past are forgotten.
PeerRecord& peer_record(TcpServerState& s, uint32_t peer, Clock::time_point now) {
    auto found = s.peers.find(peer);
    if (found != s.peers.end()) {
        if (found->second.failures > 0 && now - found->second.last_failure > FORGET_FAILURES)
            found->second = PeerRecord();
        return found->second;
    }
    if (s.peers.size() >= MAX_PEER_RECORDS) {
        auto oldest = s.peers.begin();
        for (auto it = s.peers.begin(); it != s.peers.end(); ++it)
            if (it->second.last_failure < oldest->second.last_failure) oldest = it;
        s.peers.erase(oldest);
    }
    return s.peers[peer];
}

// Waits until `until` unless the guest is dropped or the server stops first; true when it may go on.
bool wait_at_door(TcpServerState& s, std::unique_lock<std::mutex>& lock, const Guest& guest,
                  Clock::time_point until) {
    s.door_changed.wait_until(lock, until, [&] { return s.stopping || guest.dropped; });
    return !s.stopping && !guest.dropped;
}

enum TokenCheck { TOKEN_RIGHT, TOKEN_WRONG, TOKEN_UNCHECKED };

// Compares the token once the peer's delay has passed. A wrong one makes the peer's next delay
// longer, and is answered only when that delay has passed: whether a token was right cannot be
// learnt faster than that, by waiting or by sending commands behind it. Unchecked when the guest
// was dropped or the server stops meanwhile.
TokenCheck check_token(TcpServerState& s, const Guest& guest, const std::string& message) {
    std::unique_lock<std::mutex> lock(s.door);
    if (!wait_at_door(s, lock, guest, peer_record(s, guest.peer, Clock::now()).next_check))
        return TOKEN_UNCHECKED;
    if (take_token(message, s.token)) return TOKEN_RIGHT;
    const Clock::time_point now = Clock::now();
    PeerRecord& record = peer_record(s, guest.peer, now);
    ++record.failures;
    record.last_failure = now;
    const Clock::time_point answer = now + wrong_token_delay(record.failures);
    record.next_check = std::max(record.next_check, answer);
    ++s.refused[REFUSED_WRONG_TOKEN];
    report_refusals(s, false);
    return wait_at_door(s, lock, guest, answer) ? TOKEN_WRONG : TOKEN_UNCHECKED;
}

// Waits until the socket has bytes to read (or its end, or an error); false when `until` comes first.
bool wait_for_bytes(int fd, Clock::time_point until) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, left >= INT32_MAX ? INT32_MAX : static_cast<int>(left) + 1);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true; // the receive says what went wrong
    }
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

// The connection's hidden window, made when it has none; false, with the reason, when none can be.
bool ensure_gl_window(Connection& c, int major, int minor, std::string* why) {
    if (c.gl_window) return true;
    // Each costs a display connection and a GL context: a bounded number over all clients.
    if (!g_state || g_state->gl_windows.fetch_add(1) >= KSLAPP_TCP_MAX_SERVER_GL_WINDOWS) {
        if (g_state) g_state->gl_windows.fetch_sub(1);
        app().tracef_error("Tcp server - no server GL window: at most %d at a time.",
                           KSLAPP_TCP_MAX_SERVER_GL_WINDOWS);
        *why = "no GL window: at most " + std::to_string(KSLAPP_TCP_MAX_SERVER_GL_WINDOWS) +
               " at a time over all connections";
        return false;
    }
    c.gl_window = create_server_gl_window(major, minor);
    if (c.gl_window && c.gl_window->window3d_id <= 0) {
        free_server_gl_window(c.gl_window);
        c.gl_window = nullptr;
    }
    if (!c.gl_window) {
        g_state->gl_windows.fetch_sub(1);
        *why = "no GL window: the player could not make one";
        return false;
    }
    return true;
}

void open_gl_window(Connection& c, int major, int minor, const char* command) {
    app().tracef_debug("%s TCP server client callback - %s received.", KSLAPP_PLAYER_NAME, command);
    std::string why;
    send_text(c.core, c.client, ensure_gl_window(c, major, minor, &why) ? "OK" : ("ERROR " + why).c_str());
}

void close_gl_window(Connection& c) {
    if (!c.gl_window) return;
    free_server_gl_window(c.gl_window);
    c.gl_window = nullptr;
    if (g_state) g_state->gl_windows.fetch_sub(1);
}

// The stop commands' answer; the connection ends after it.
void stop_connection(Connection& c) {
    send_text(c.core, c.client, "OK");
    c.stop = true;
}

// A message's command is its first word: the text up to the first '=' or blank. `staged` names
// take one of the six stage suffixes. Every command answers once.
struct Command {
    const char* name;
    bool staged;
    void (*run)(Connection&);
};

// What /help answers: every command, its arguments and its answers.
const char* const HELP_TEXT =
    "Commands (one a message; <st> is one of vs ps gs tcs tes cs):\n"
    "/help - this text\n"
    "/get_app_name - <name>|OK\n"
    "/get_app_version - <major>.<minor>.<patch>|OK\n"
    "/MSG=<text> - queued for kz_utils.network_message_pop; OK, or ERROR when empty\n"
    "/scripts_get_num - <count>\n"
    "/script_get_info_by_index <index> - <id>_<language: 1 Lua, 2 Python>_<name>, 0_0_ when none\n"
    "/script_get_code=<id> - the running text, or ERROR\n"
    "/script_check_lua=<text> - 1_, or 0_<Lua's message>\n"
    "/script_check_python=<text> - 1_, or 0_<message>\n"
    "/script_update=<id>&<text> - 1, or 0_<reason> (the script keeps its text)\n"
    "/gpu_programs_get_num - <count>\n"
    "/gpu_program_get_info_by_index <index> - <id>_<name>, 0_ when none\n"
    "/gpu_program_get_code_<st>=<id> - the running text of the stage, or ERROR\n"
    "/init, /init_gl2 - OK once the connection's hidden GL window (4.3, 2.1) exists, or ERROR <reason>\n"
    "/gpu_program_check_<st>=<text> - 1_, or 0_<compiler's message>; ERROR before /init\n"
    "/gpu_program_update_<st>=<id>&<text> - 1, or 0_<reason> (the program keeps its stage)\n"
    "/stop - OK, and the connection ends\n";

const Command COMMANDS[] = {
    {"/MSG", false,
     [](Connection& c) {
         // Queued for the scripts, which pop it with kz_utils.network_message_pop.
         const char* message = after_key(c.text, "/MSG=");
         if (message && *message) ksl_utils_network_messages_push(message);
         send_text(c.core, c.client, message && *message ? "OK" : "ERROR no message after '='");
     }},
    {"/help", false, [](Connection& c) { send_text(c.core, c.client, HELP_TEXT); }},
    {"/init_gl2", false, [](Connection& c) { open_gl_window(c, 2, 1, "/init_gl2"); }},
    {"/init", false, [](Connection& c) { open_gl_window(c, 4, 3, "/init"); }},
    {"/stop", false, [](Connection& c) { stop_connection(c); }},
    {"STOP_KSC_TCP_SERVER", false, [](Connection& c) { stop_connection(c); }},
    {"/get_app_name", false, [](Connection& c) { tcp_cmd_get_app_name(c.core, c.client, c.text); }},
    {"/get_app_version", false, [](Connection& c) { tcp_cmd_get_app_version(c.core, c.client, c.text); }},
    {"/gpu_programs_get_num", false,
     [](Connection& c) { tcp_cmd_gpu_programs_get_num(c.core, c.client, c.text); }},
    {"/gpu_program_get_info_by_index", false,
     [](Connection& c) { tcp_cmd_gpu_program_get_info_by_index(c.core, c.client, c.text); }},
    {"/gpu_program_get_code_", true,
     [](Connection& c) { tcp_cmd_gpu_program_get_code(c.core, c.client, c.text); }},
    {"/gpu_program_check_", true,
     [](Connection& c) { tcp_cmd_gpu_program_check(c.core, c.client, c.text, c.gl_window); }},
    {"/gpu_program_update_", true,
     [](Connection& c) {
         // Checked as a file edit is, on the connection's hidden window (made when it has none).
         unsigned source_length = 0;
         std::string why;
         if (source_after_ampersand(c.text, c.length, &source_length) && !ensure_gl_window(c, 4, 3, &why)) {
             send_text(c.core, c.client, ("0_" + why).c_str());
             return;
         }
         tcp_cmd_gpu_program_update(c.core, c.client, c.text, c.length, c.gl_window);
     }},
    {"/scripts_get_num", false, [](Connection& c) { tcp_cmd_scripts_get_num(c.core, c.client, c.text); }},
    {"/script_get_info_by_index", false,
     [](Connection& c) { tcp_cmd_script_get_info_by_index(c.core, c.client, c.text); }},
    {"/script_get_code", false, [](Connection& c) { tcp_cmd_script_get_code(c.core, c.client, c.text); }},
    {"/script_check_lua", false,
     [](Connection& c) { tcp_cmd_script_check(c.core, c.client, c.text, false); }},
    {"/script_check_python", false,
     [](Connection& c) { tcp_cmd_script_check(c.core, c.client, c.text, true); }},
    {"/script_update", false,
     [](Connection& c) { tcp_cmd_script_update(c.core, c.client, c.text, c.length); }},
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
        return;
    }
    // Messages carry sources: only their size is logged, and the answer names at most the word's start.
    app().tracef("%s TCP server received an unknown command (%u bytes).", KSLAPP_PLAYER_NAME, c.length);
    std::string word(c.text, std::min<size_t>(word_length, 64));
    for (char& ch : word)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) ch = '?';
    send_text(c.core, c.client, ("ERROR unknown command '" + word + "' (/help lists them)").c_str());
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

// Why a token file was refused, and what the user does about it.
struct TokenRefusal {
    std::string why;
    const char* remedy = "";
};

const char* const WRITE_TOKEN = "Write the shared token that clients present into that file, readable by you "
                                "alone (chmod 600).";
const char* const TOKEN_LENGTH = "Write a token of 16 to 256 characters: whoever presents it can run code as "
                                 "the player's user.";

// The token: the file's first line without its line end and trailing blanks. Empty when the
// file cannot be read, others may read or change it, or it holds no token, one too short or one
// too long; `refusal` says which.
std::string read_token(const std::string& path, TokenRefusal* refusal) {
    // Not blocked by a FIFO at that path: its opening would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    FILE* f = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        *refusal = {"the token file cannot be read", WRITE_TOKEN};
        return std::string();
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        *refusal = {S_ISDIR(st.st_mode) ? "the token file is a directory, not a regular file"
                                        : "the token file is not a regular file",
                    WRITE_TOKEN};
        return std::string();
    }
    // A token others can read lets them run code as this user; one they can change lets them
    // choose it.
    if ((st.st_mode & 077) != 0) {
        fclose(f);
        char why[128] = {0};
        snprintf(why, sizeof(why), "other users can read or change the token file (mode %04o): chmod 600 it",
                 static_cast<unsigned>(st.st_mode & 07777));
        *refusal = {why, "Only its owner may read or write it."};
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
        *refusal = {"the token is longer than 256 characters", TOKEN_LENGTH};
        return std::string();
    }
    if (n == 0) {
        *refusal = {"the token file holds no token", WRITE_TOKEN};
        return std::string();
    }
    if (n < KSLAPP_TCP_TOKEN_MIN) {
        *refusal = {"the token is shorter than 16 characters", TOKEN_LENGTH};
        return std::string();
    }
    return std::string(line, n);
}

bool is_loopback(const std::string& address) {
    in_addr parsed{};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

} // namespace

// ---- Server ----

int tcp_server_start(KSLAPP_Settings& s, unsigned short port) {
    if (g_state) {
        app().tracef_error("Tcp server - already running.");
        return 0;
    }
    const std::string path = tcp_server_token_path(s);
    TokenRefusal refusal;
    std::string token = read_token(path, &refusal);
    if (token.empty()) {
        app().tracef_error("Tcp server - not started: %s (%s). %s", refusal.why.c_str(), path.c_str(),
                           refusal.remedy);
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
    // Made here, so a port another program holds is reported as a server that did not start.
    if (!server->listen(port)) {
        app().tracef_error(
            "Tcp server - not started: cannot listen on %s port %u (is another program using it?).",
            server->get_bind_address(), unsigned(port));
        server->stop();
        delete server;
        return 0;
    }
    if (!is_loopback(server->get_bind_address()))
        app().tracef_warning(
            "Tcp server - the address %s can be reached from other hosts, and the protocol is "
            "unencrypted: the token and every source cross the network as clear text.",
            server->get_bind_address());
    g_state = new TcpServerState;
    g_state->settings = &s;
    g_state->token = token;
    g_state->token_ms = s.tcpip_server_token_timeout_ms;
    g_state->port = port;
    g_run.tcp_server = server;
    if (const int error = ksc::thread_start(&g_state->thread, tcp_server_thread_main, g_state)) {
        app().tracef_error("Tcp server - not started: its thread cannot start: %s.",
                           ksc::thread_start_failure(error));
        g_run.tcp_server = nullptr;
        server->stop();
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
    // A flood past the thread limit is counted with the other refusals, not logged a line each.
    server->set_refused_proc(
        [](void* user) { refuse(*static_cast<TcpServerState*>(user), REFUSED_NO_THREAD); }, state);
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
    {
        // Guests waiting out a delay go at once.
        std::lock_guard<std::mutex> guard(g_state->door);
        g_state->stopping = true;
        g_state->door_changed.notify_all();
    }
    if (g_run.tcp_server) g_run.tcp_server->send_stop_message();
    if (g_state->thread_started) pthread_join(g_state->thread, nullptr);
    {
        std::lock_guard<std::mutex> guard(g_state->door);
        report_refusals(*g_state, true);
    }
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
    TcpServerState* state = static_cast<TcpServerState*>(user_data);
    // The token time holds for the whole token message, however slowly its bytes come.
    const unsigned token_ms = state->token_ms;
    const Clock::time_point token_deadline = Clock::now() + std::chrono::milliseconds(token_ms);
    // Until the token has come, a message longer than the token command breaks the connection.
    KSLAPP_FrameReader reader(strlen(KSLAPP_TCP_TOKEN_COMMAND) + KSLAPP_TCP_TOKEN_MAX);
    std::vector<char> received(RECEIVE_CHUNK_SIZE);
    std::string message;
    Connection c{core, client, nullptr, 0, nullptr, false};
    Guest guest;
    guest.fd = client->sock;
    guest.peer = peer_address(client->sock);
    guest.accepted = thread->accepted;
    if (!admit(*state, &guest)) return;
    bool trusted = false;

    // Every message gets its one answer from its command; a connection that ends, for silence, a
    // broken frame or its peer's leaving, gets nothing more.
    while (!thread->done && !c.stop) {
        const KSLAPP_FrameStatus status = reader.next(&message);
        if (status == KSLAPP_FrameStatus::more) {
            if (!trusted && token_ms > 0 && !wait_for_bytes(client->sock, token_deadline)) {
                if (!guest.dropped) refuse(*state, REFUSED_NO_TOKEN);
                break;
            }
            // Read past the socket layer, whose debug trace would copy the text (sources, the token).
            const ssize_t n = recv(client->sock, received.data(), received.size(), 0);
            if (n <= 0) {
                // Silent for the token time.
                if (!trusted && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !guest.dropped)
                    refuse(*state, REFUSED_NO_TOKEN);
                break;
            }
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
            const size_t prefix = strlen(KSLAPP_TCP_TOKEN_COMMAND);
            if (status == KSLAPP_FrameStatus::broken ||
                message.compare(0, prefix, KSLAPP_TCP_TOKEN_COMMAND) != 0) {
                refuse(*state, REFUSED_NO_TOKEN);
                send_text(core, client, "ERROR");
                leave(*state, &guest);
                return;
            }
            const TokenCheck check = check_token(*state, guest, message);
            leave(*state, &guest);
            if (check != TOKEN_RIGHT) {
                if (check == TOKEN_WRONG) send_text(core, client, "ERROR");
                return;
            }
            trusted = true;
            send_text(core, client, "OK");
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
    if (!trusted) leave(*state, &guest);
    thread->done = true;
    close_gl_window(c);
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
    Display* display = ksc::x_open_display(nullptr);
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
    if (w->x_display) ksc::x_close_display(w->x_display);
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

void tcp_cmd_gpu_program_check(ksc::SocketCore* core, ksc::Socket* client, const char* text,
                               KSLAPP_ServerGlWindow* window) {
    if (!core || !client || !text) return;
    if (!window || window->window3d_id <= 0) {
        send_text(core, client, "ERROR no GL window to compile on: send /init first");
        return;
    }
    // The source follows the command name and its '='.
    const StageRequest r = find_stage(text, "/gpu_program_check_");
    const char* source = r.argument ? r.argument : "";
    char log[CHECK_LOG_SIZE] = {0};
    const int valid = app().core3d_is_gpu_program_shader_valid(window->window3d_id, r.stage, source, log,
                                                               CHECK_LOG_SIZE - 1);
    send_text(core, client, valid == 1 ? "1_" : (std::string("0_") + log).c_str());
}

void tcp_cmd_gpu_program_update(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned length,
                                KSLAPP_ServerGlWindow* window) {
    if (!core || !client || !text) return;
    unsigned source_length = 0;
    const char* source = source_after_ampersand(text, length, &source_length);
    const StageRequest r = find_stage(text, "/gpu_program_update_");
    std::string why = "no source after '&'";
    int ok = 0;
    if (source && (!window || window->window3d_id <= 0))
        why = "no GL window to compile on";
    else if (source)
        ok = app().core3d_update_gpu_program_shader_checked(stage_request_id(r), r.stage, source,
                                                            source_length, window->window3d_id, &why);
    send_text(core, client, ok == 1 ? "1" : ("0_" + why).c_str());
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

void tcp_cmd_script_check(ksc::SocketCore* core, ksc::Socket* client, const char* text, bool python) {
    if (!core || !client || !text) return;
    // The source follows the command name and its '='; a text without them has none.
    const char* source = after_key(text, python ? "/script_check_python=" : "/script_check_lua=");
    // A check is a question: its answer carries Lua's message, the log gets none.
    std::string why;
    const int valid = app().core3d_check_script_quiet(
        python ? ksl::SCRIPT_LANGUAGE_PYTHON_2 : ksl::SCRIPT_LANGUAGE_LUA, source ? source : "", &why);
    if (valid != 1 && why.empty() && python) why = "no Python host";
    send_text(core, client, valid == 1 ? "1_" : ("0_" + why).c_str());
}

void tcp_cmd_script_update(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned length) {
    if (!core || !client || !text) return;
    unsigned source_length = 0;
    const char* source = source_after_ampersand(text, length, &source_length);
    int ok = 0;
    std::string why = "no source after '&'";
    if (source) {
        // The text is kept whole; a line end is added after it.
        const std::string code = std::string(source, source_length) + "\n";
        const int id = read_number_after(text, "/script_update=", 0);
        ok = app().core3d_update_script_checked(id, code, &why);
    }
    send_text(core, client, ok == 1 ? "1" : ("0_" + why).c_str());
}
