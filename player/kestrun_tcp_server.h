// The remote-control server: an editing tool lists the running demo's scripts and GPU programs,
// fetches, checks and replaces their sources. Because its commands change what the demo runs it
// starts only when asked, listens on loopback unless an address is configured, and serves a
// connection only after it has presented the shared token that the user wrote into a file.
// Messages go both ways framed as kestrun_tcp_framing.h says, one command to a message.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

typedef struct _XDisplay Display;

class KSLAPP_Settings;

namespace ksc {
class SocketCore;
struct Socket;
} // namespace ksc

constexpr unsigned short KSLAPP_TCP_SERVER_PORT = 45000;
// Read from the application directory when no token file is configured.
constexpr const char* KSLAPP_TCP_TOKEN_FILE_NAME = "tcp_server_token.txt";
// A connection's first message: this, followed by the token.
constexpr const char* KSLAPP_TCP_TOKEN_COMMAND = "/token=";
// A token longer than this is refused when read, so the comparison has a fixed cost.
constexpr unsigned KSLAPP_TCP_TOKEN_MAX = 256;
// A shorter token is refused when read: it could be guessed.
constexpr unsigned KSLAPP_TCP_TOKEN_MIN = 16;
// Connections that have not shown the token yet, in all and from one peer address. A new one is
// let in, and the one accepted first of its peer's (or of all, when all are full) is closed.
constexpr int KSLAPP_TCP_MAX_GUESTS = 16;
constexpr int KSLAPP_TCP_MAX_GUESTS_PER_PEER = 4;
// After a wrong token, a peer's next token is compared, and the wrong one answered, only after
// this delay, doubled by each further wrong token of the peer up to the limit.
constexpr unsigned KSLAPP_TCP_WRONG_TOKEN_DELAY_MS = 250;
constexpr unsigned KSLAPP_TCP_WRONG_TOKEN_DELAY_MAX_MS = 16000;
// The longest message of a connection that has shown the token (a script or shader source and its
// command); a longer one ends the connection.
constexpr size_t KSLAPP_TCP_MESSAGE_MAX = 64u << 20;
// Hidden GL windows (for GPU-program checks) open at once, over all connections.
constexpr int KSLAPP_TCP_MAX_SERVER_GL_WINDOWS = 4;

// The hidden engine window a connection checks GPU programs against.
struct KSLAPP_ServerGlWindow {
    Display* x_display = nullptr;
    unsigned int x_window = 0; // the engine reads the X window id through a pointer to this
    int window3d_id = 0;
};

// Starts the server thread on `port` (the settings' address, the token from the token file).
// 1 when started; 0, with the reason in the log, when the token file is missing, readable or
// writable by others, or holds no token of 16 to 256 characters, the address is not valid or the
// server already runs. An address beyond loopback is warned about. Call only when the user asked
// for the server.
int tcp_server_start(KSLAPP_Settings& settings, unsigned short port = KSLAPP_TCP_SERVER_PORT);
// Stops the server, ends its connections and joins its threads; nothing when none runs.
void tcp_server_stop(KSLAPP_Settings& settings);
// True once the server listens.
bool tcp_server_is_listening(const KSLAPP_Settings& settings);
// Hidden GL windows open now, over all connections.
int tcp_server_get_num_gl_windows();

// The token file's path for these settings.
std::string tcp_server_token_path(const KSLAPP_Settings& settings);
// Equal texts of at most KSLAPP_TCP_TOKEN_MAX characters, in a time that does not depend on where
// they differ.
bool tcp_token_equals(const char* given, unsigned given_length, const std::string& expected);

void* tcp_server_thread_main(void* argument);
// The command loop of one connection (the server's second client-procedure form).
void tcp_client_callback(ksc::SocketCore* core, ksc::Socket* client, void* params, void* user_data);

KSLAPP_ServerGlWindow* create_server_gl_window(int gl_major, int gl_minor);
int free_server_gl_window(KSLAPP_ServerGlWindow* window);
unsigned long create_hidden_x_window(Display* display);
void destroy_hidden_x_window(Display* display, unsigned long window);

// One reply per command; `text` is the received message, `length` its size.
void tcp_cmd_get_app_name(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_get_app_version(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_gpu_programs_get_num(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_gpu_program_get_info_by_index(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_gpu_program_get_code(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_gpu_program_check(ksc::SocketCore* core, ksc::Socket* client, const char* text,
                               KSLAPP_ServerGlWindow* window);
void tcp_cmd_gpu_program_update(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned length,
                                KSLAPP_ServerGlWindow* window);
void tcp_cmd_scripts_get_num(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_script_get_info_by_index(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_script_get_code(ksc::SocketCore* core, ksc::Socket* client, const char* text);
void tcp_cmd_script_check(ksc::SocketCore* core, ksc::Socket* client, const char* text, bool python);
void tcp_cmd_script_update(ksc::SocketCore* core, ksc::Socket* client, const char* text, unsigned length);
