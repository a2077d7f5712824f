// Downloads and the version check of the scripting API.
#include "api/utils/ksl_api_utils_download.h"

#include "ksl_engine_services.h"

#include "kernel/ksc_utils_desktop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Counts the terminator, so the longest request is 511 bytes.
constexpr int kRequestBytes = 512;
// receive_reply puts a terminator after the last byte, so its buffer needs one byte more than
// this.
constexpr int kReplyBytes = 4096;
// The engine core's kind of byte buffer released with free().
constexpr int kFreedBuffer = 4;

// ---- Version check ----

// Texts that go into the request: present and without a line break (which would add header lines).
bool header_safe(const char* text) {
    return text && !strpbrk(text, "\r\n");
}

int clamp_timeout_ms(int seconds) {
    // Negative values must not get through: poll takes a negative timeout as no limit at all.
    if (seconds <= 0) return 0;
    // The limit is 2147483 seconds, whose 2147483000 ms still fit an int; from 2147484 on the
    // product would overflow, so INT_MAX is used.
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

bool resolve(const char* host, in_addr* address) {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    // Asks for IPv4 results only, which is what makes the cast of ai_addr to sockaddr_in below
    // valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool set_blocking(int fd, bool blocking) {
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// A connected socket, or -1 when the connection is refused or does not complete in time.
int connect_to(const in_addr& address, unsigned short port, int timeout_ms) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    // A blocking connect could wait far longer than timeout_ms, so the socket is non-blocking
    // while connecting and poll limits the wait.
    bool ok = set_blocking(fd, false);
    if (ok && connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0) {
        pollfd p = {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        // EINPROGRESS means the connection is still under way. A socket also becomes writable when
        // connecting fails, so SO_ERROR has to be read to tell the two apart.
        ok = errno == EINPROGRESS && poll(&p, 1, timeout_ms) == 1 &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (ok) ok = set_blocking(fd, true);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

// "HTTP/1.x 2xx".
bool status_ok(const char* reply) {
    int major = 0, minor = 0, code = 0;
    // All three numbers must be read: "HTTP/1.1 204 No Content" passes, a 301 does not, and
    // "HTTP/2 200" fails because it has no minor number.
    return sscanf(reply, "HTTP/%d.%d %d", &major, &minor, &code) == 3 && code >= 200 && code < 300;
}

// Nothing more is worth waiting for: the announcement is complete, the answer is not a success,
// or the whole body its length announces has arrived (servers keep HTTP/1.1 connections open).
bool reply_complete(const char* reply, int received) {
    // The status is judged only once its line has ended; a first piece such as "HTTP/1.1 2" would
    // otherwise be taken for a failure.
    if (strstr(reply, "\r\n") && !status_ok(reply)) return true;
    const char* body = strstr(reply, "\r\n\r\n");
    if (!body) return false;
    const char* open = strchr(body, '[');
    if (open && strchr(open, ']')) return true;
    const char* length = strcasestr(reply, "\r\nContent-Length:");
    long expected = -1;
    // 17 is the length of the searched text, line break included. A match behind the blank line
    // belongs to the body and is ignored.
    if (length && length < body) expected = strtol(length + 17, nullptr, 10);
    // The header and its blank line are subtracted first: with 120 bytes up to the body and a
    // length of 30, the reply is complete at 150 received. Without a length, expected stays -1 and
    // reading goes on.
    return expected >= 0 && received - (body + 4 - reply) >= expected;
}

// Reads until the reply is complete, the peer closes, the buffer is full or time is up.
int receive_reply(int fd, char* reply, int timeout_ms) {
    // One deadline covers all reads, so a reply that arrives in many small pieces does not restart
    // the wait with each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int received = 0;
    while (received < kReplyBytes && !reply_complete(reply, received)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
        const ssize_t n = recv(fd, reply + received, static_cast<size_t>(kReplyBytes - received), 0);
        if (n <= 0) break;
        received += static_cast<int>(n);
        // Terminated after each piece because reply_complete searches the reply as a string.
        reply[received] = '\0';
    }
    return received;
}

// Reads the bracketed announcement of the body into `latest`; false unless it is four
// non-negative numbers closed by ']'.
bool read_announcement(const char* reply, int* latest) {
    const char* body = strstr(reply, "\r\n\r\n");
    const char* open = body ? strchr(body, '[') : nullptr;
    if (!open || !strchr(open, ']')) return false;
    int parts[4] = {latest[0], latest[1], latest[2], latest[3]};
    int end = 0;
    const int read = sscanf(open, "[%d.%d.%d.%d]%n", &parts[0], &parts[1], &parts[2], &parts[3], &end);
    // Runs before the checks, so a short announcement leaves its mark: "[2.5]" sets latest[0] to 2
    // and latest[1] to 5, and the function still returns false.
    for (int i = 0; i < read && i < 4; ++i)
        latest[i] = parts[i];
    if (read != 4 || end == 0) return false;
    for (int part : parts)
        if (part < 0) return false;
    return true;
}

// Component by component, so numbers of 256 and above compare as numbers.
bool newer(const int* latest, const int* current) {
    for (int i = 0; i < 4; ++i)
        if (latest[i] != current[i]) return latest[i] > current[i];
    return false;
}

// ---- Downloads ----

void set_lib_dir(const char* lib_dir) {
    if (lib_dir && *lib_dir) {
        ksc::utils::curl_set_dll_dir(lib_dir);
        return;
    }
    // The parts are joined without a separator, so the application directory has to end in a
    // slash: "/opt/demo/" gives "/opt/demo/dylibs/".
    const char* app = ksl::KernelServices::get()->get_app_directory();
    ksc::utils::curl_set_dll_dir((std::string(app ? app : "") + "dylibs/").c_str());
}

} // namespace

KSL_API_C int ksl_utils_check_for_new_version_func_v2(const char* host, unsigned short port, const char* path,
                                                      const char* user_agent, int* current, int* latest,
                                                      unsigned wait_ms, int timeout_s, bool) {
    if (!host || !*host || port == 0 || !header_safe(host) || !header_safe(path) ||
        !header_safe(user_agent) || !current || !latest)
        return -1;
    char request[kRequestBytes];
    const int length =
        snprintf(request, sizeof(request), "GET %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n\r\n", path,
                 host, user_agent);
    // snprintf returns the length the whole text needs, so 512 or more means the request was cut
    // and must not be sent.
    if (length < 0 || length >= kRequestBytes) return -1;
    in_addr address;
    if (!resolve(host, &address)) return -1;
    const int timeout_ms = clamp_timeout_ms(timeout_s);
    const int fd = connect_to(address, port, timeout_ms);
    if (fd < 0) return -1;
    // Without MSG_NOSIGNAL a connection closed by the peer would raise SIGPIPE, which by default
    // ends the process. A partial send counts as a failure.
    const bool sent = send(fd, request, static_cast<size_t>(length), MSG_NOSIGNAL) == length;
    // This pause is not taken from the reply's time, since receive_reply sets its deadline when it
    // is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    char reply[kReplyBytes + 1] = {};
    const int received = sent ? receive_reply(fd, reply, timeout_ms > 1000 ? timeout_ms : 1000) : 0;
    close(fd);
    if (received <= 0 || !status_ok(reply) || !read_announcement(reply, latest)) return -1;
    return newer(latest, current) ? 1 : 0;
}

KSL_API_C int ksl_utils_check_for_new_version_func(const char* host, unsigned short port, const char* path,
                                                   const char* user_agent, int* current, int* latest,
                                                   unsigned wait_ms, int timeout_s) {
    return ksl_utils_check_for_new_version_func_v2(host, port, path, user_agent, current, latest, wait_ms,
                                                   timeout_s, true);
}

KSL_API_C int ksl_utils_curl_download_file(const char* lib_dir, const char* url, const char* filename) {
    set_lib_dir(lib_dir);
    return ksc::utils::curl_download_file(url, filename) ? 1 : 0;
}

KSL_API_C int ksl_utils_curl_download_file_in_memory(const char* lib_dir, const char* url,
                                                     unsigned char** data, unsigned* size) {
    set_lib_dir(lib_dir);
    unsigned char* body = nullptr;
    unsigned bytes = 0;
    if (!ksc::utils::curl_download_file_in_memory(url, &body, &bytes)) return 0;
    ksl::CoreServices* core = ksl::api::core();
    // With a null data pointer nobody could release the buffer, so it is not filed at all.
    // Otherwise the core must accept it; without a core it goes to the caller unfiled.
    if (body && (!data || (core && !core->memory_buffer_add(body, bytes, kFreedBuffer)))) {
        ksc::utils::curl_free_memory(body);
        // A refused filing is a failure, while a caller that passed no data pointer still gets the
        // size and 1.
        if (data) return 0;
        body = nullptr;
    }
    if (size) *size = bytes;
    if (data && body) *data = body;
    return 1;
}

KSL_API_C int ksl_utils_curl_free_memory(unsigned char* data) {
    if (!data) return 0;
    ksl::CoreServices* core = ksl::api::core();
    // Matches the download, which hands out an unfiled buffer when there is no core to hold it.
    if (!core) return ksc::utils::curl_free_memory(data) ? 1 : 0;
    // Only what the engine core holds: a script's pointer may be anything.
    if (!core->memory_buffer_room(data, nullptr)) return 0;
    core->memory_buffer_del(data);
    return 1;
}

KSL_API_C int ksl_utils_curl_get_file_time_and_size(const char* lib_dir, const char* url, double* time,
                                                    char* date_text, long* size) {
    set_lib_dir(lib_dir);
    return ksc::utils::curl_get_file_time_and_size(url, time, date_text, size) ? 1 : 0;
}

KSL_API_C int ksl_utils_curl_get_data(const char* lib_dir, const char* url, char* buffer, unsigned max_len,
                                      unsigned* size) {
    set_lib_dir(lib_dir);
    return ksc::utils::curl_get_data(url, buffer, max_len, size) ? 1 : 0;
}

namespace ksl {
namespace api {

int utils_curl_free_buffer(void* data) {
    return ksl_utils_curl_free_memory(static_cast<unsigned char*>(data));
}

int utils_curl_get_file_time_and_size(const char* lib_dir, const char* url, long* size, double* time,
                                      char* date_text) {
    return ksl_utils_curl_get_file_time_and_size(lib_dir, url, time, date_text, size);
}

int utils_curl_get_data_text(const char* lib_dir, const char* url, unsigned max_len, std::string* text) {
    text->clear();
    // Nothing could be returned, so no transfer is started; the text is already empty by then.
    if (max_len == 0) return 0;
    unsigned char* body = nullptr;
    unsigned size = 0;
    set_lib_dir(lib_dir);
    // The text of whatever page answers, an error page too.
    if (!ksc::utils::curl_download_file_in_memory(url, &body, &size, true)) return 0;
    // Copied by length, so zero bytes in the body are kept. With max_len 1024, a body of 5000
    // bytes gives its first 1024.
    if (body) text->assign(reinterpret_cast<const char*>(body), size < max_len ? size : max_len);
    // This buffer was not filed with the engine core, so it is released directly and not through
    // ksl_utils_curl_free_memory.
    ksc::utils::curl_free_memory(body);
    return 1;
}

} // namespace api
} // namespace ksl
