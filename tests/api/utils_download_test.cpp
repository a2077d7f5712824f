// kz_utils over the web against a loopback server of the test: the version check reads the
// announced version (1 newer, 0 not, -1 for every failure) and downloads fetch files, buffers, texts
// and headers of http URLs only.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_download.h"

#include "kstest.h"
#include "kstest_files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One request per connection: the head is read and recorded, then the handler's chunks are sent
// with a short pause between them and the connection is closed. No chunks (or `keep_open`): the
// server waits for `silence` before closing.
class LoopbackServer {
public:
    using Handler = std::function<std::vector<std::string>(const std::string& request)>;

    // Sets up the listening socket completely before the thread starts. A client may connect as
    // soon as the constructor returns: the connection waits in the queue until the thread accepts
    // it.
    explicit LoopbackServer(Handler handler) : _handler(std::move(handler)) {
        _fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in sa;
        // Zeroing the address leaves the port at 0, which asks the system for a free one. Several
        // servers, or several test runs, can then live side by side.
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(sa);
        EXPECT_EQ(0, bind(_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
        // The chosen port is known only after the bind, so it is read back here for port() and
        // url().
        getsockname(_fd, reinterpret_cast<sockaddr*>(&sa), &length);
        _port = ntohs(sa.sin_port);
        listen(_fd, 8);
        // The thread starts in the constructor's body, when all members exist. In the initializer
        // list it could run before _stop, _mutex and _requests, which are declared after _thread.
        _thread = std::thread([this] { serve(); });
    }
    // The order matters: the thread polls and accepts on _fd, so the socket is closed after the
    // join. The join waits for the current poll of up to 20 ms, or for a connection still being
    // served, including its pause.
    ~LoopbackServer() {
        _stop = true;
        _thread.join();
        close(_fd);
    }

    unsigned short port() const { return _port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    // Returns a copy made under the lock, because the server thread may append to the list at the
    // same time.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _requests;
    }
    std::chrono::milliseconds silence = 1500ms;
    // Atomic because a test sets it when the server thread is already running.
    std::atomic<bool> keep_open{false};

private:
    void serve() {
        while (!_stop) {
            pollfd p = {_fd, POLLIN, 0};
            // The short time-out brings the loop back to _stop about every 20 ms. A blocking
            // accept would leave the destructor waiting for a client that does not come.
            if (poll(&p, 1, 20) != 1) continue;
            const int client = accept(_fd, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[1024];
            // A request head may arrive in several pieces, so reading goes on until the blank line
            // that ends it. If the client closes or the read fails first, what came so far is
            // recorded and handled.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                // The request is recorded before the first byte of the answer goes out. A test
                // that has its answer will therefore find the request in requests() without
                // waiting. The lock ends before the handler and the pauses, so requests() is not
                // held up by them.
                std::lock_guard<std::mutex> guard(_mutex);
                _requests.push_back(request);
            }
            const std::vector<std::string> chunks = _handler(request);
            for (size_t i = 0; i < chunks.size(); ++i) {
                // The pause makes it likely that the client receives the chunks in separate reads,
                // which the version check's split announcement relies on.
                if (i) std::this_thread::sleep_for(50ms);
                // A client may hang up before the answer is complete. MSG_NOSIGNAL turns that into
                // an error result, where a plain send would raise SIGPIPE and end the test
                // process.
                send(client, chunks[i].data(), chunks[i].size(), MSG_NOSIGNAL);
            }
            // An empty list and a list with one empty chunk differ: the first holds the connection
            // silently, the second sends nothing and closes at once.
            if (chunks.empty() || keep_open) std::this_thread::sleep_for(silence);
            // Closing also marks the end of the body for the answers that carry no Content-Length.
            close(client);
        }
    }

    // Called on the server thread, so what a handler captures by reference must outlive the
    // server.
    Handler _handler;
    int _fd = -1;
    unsigned short _port = 0;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<std::string> _requests;
};

// The length is taken from the string's size, so a body with zero bytes is announced and sent
// whole.
std::string ok_reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Adds light userdata to the texts: an address differs from run to run, so it is reduced to
// "pointer" or "null".
class UtilsDownloadTest : public kstest::ApiTest {
protected:
    std::vector<std::string> texts_of(const std::string& snippet) {
        std::vector<std::string> out;
        EXPECT_TRUE(run(snippet)) << error;
        for (const kstest::LuaValue& v : results) {
            if (v.type == LUA_TNUMBER && v.is_integer)
                out.push_back(std::to_string(v.integer));
            else if (v.type == LUA_TNUMBER)
                out.push_back(std::to_string(v.number));
            else if (v.type == LUA_TLIGHTUSERDATA)
                out.push_back(v.pointer ? "pointer" : "null");
            else
                out.push_back(v.text);
        }
        return out;
    }
    kstest::TempDir dir;
};

using Texts = std::vector<std::string>;

// ---- Version check ----

TEST_F(UtilsDownloadTest, VersionCheckReadsTheAnnouncement) {
    // The reply is the list of chunks for the server, and the current version is Lua argument
    // text, spliced into the call as it stands.
    struct Case {
        const char* name;
        std::vector<std::string> reply;
        const char* current;
        Texts results; // result, latest major, minor, patch, build
    };
    const Case cases[] = {
        {"newer", {ok_reply("<p>latest: [2.0.0.0]</p>")}, "1, 9, 9, 9", {"1", "2", "0", "0", "0"}},
        {"the same", {ok_reply("[2.0.0.0]")}, "2, 0, 0, 0", {"0", "2", "0", "0", "0"}},
        {"older", {ok_reply("[1.10.0.0]")}, "2, 0, 0, 0", {"0", "1", "10", "0", "0"}},
        // Components of 256 and more compare as numbers.
        {"large parts", {ok_reply("[1.256.0.0]")}, "1, 255, 9, 9", {"1", "1", "256", "0", "0"}},
        {"in two packets",
         {"HTTP/1.1 200 OK\r\n\r\nversion [3.1", ".4.1] follows"},
         "3, 1, 4, 0",
         {"1", "3", "1", "4", "1"}},
        // Every failure is -1, never "not newer".
        {"no brackets", {ok_reply("2.0.0.0")}, "1, 0, 0, 0", {"-1", "0", "0", "0", "0"}},
        {"partial", {ok_reply("[2.1]")}, "1, 0, 0, 0", {"-1", "2", "1", "0", "0"}},
        {"not numbers", {ok_reply("[latest]")}, "9, 0, 0, 0", {"-1", "0", "0", "0", "0"}},
        {"negative", {ok_reply("[2.-1.0.0]")}, "1, 0, 0, 0", {"-1", "2", "-1", "0", "0"}},
        {"error status",
         {"HTTP/1.1 404 Not Found\r\n\r\n[9.0.0.0]"},
         "1, 0, 0, 0",
         {"-1", "0", "0", "0", "0"}},
        {"not HTTP", {"[9.0.0.0]"}, "1, 0, 0, 0", {"-1", "0", "0", "0", "0"}},
        {"closed at once", {""}, "1, 0, 0, 0", {"-1", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, whose destructor joins the thread at the end of the round.
        // The row captured by reference is therefore still there whenever the handler runs.
        LoopbackServer server([&](const std::string&) { return c.reply; });
        const std::string call = "return kz_utils.check_for_new_version_v2('127.0.0.1', " +
                                 std::to_string(server.port()) + ", '/version', 'ks-test', " + c.current +
                                 ", 0, 2)";
        EXPECT_EQ(c.results, texts_of(call));
    }
}

TEST_F(UtilsDownloadTest, VersionCheckSendsItsRequestAndFailsWithoutAnAnswer) {
    // Starts from an empty log, as the last check of this test counts lines in it.
    log.clear();
    LoopbackServer server([](const std::string&) { return std::vector<std::string>{ok_reply("[1.0.0.0]")}; });
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(Texts({"0", "1", "0", "0", "0"}),
              texts_of("return kz_utils.check_for_new_version('127.0.0.1', " + port +
                       ", '/v?x=1', 'agent/1', 1, 0, 0, 0, 0)"));
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(1u, server.requests().size());
    // Compared byte for byte: the request line, the two headers in this order, CR LF line ends and
    // the closing blank line. A change to the request the engine sends has to be made here too.
    EXPECT_EQ("GET /v?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: agent/1\r\n\r\n", server.requests()[0]);

    // Texts with line breaks, missing texts, port 0 and over-long requests never reach the server.
    const std::string refused[] = {
        "kz_utils.check_for_new_version('127.0.0.1', " + port + ", '/v\\r\\nX-Evil: 1', 'a', 1, 0, 0, 0, 0)",
        "kz_utils.check_for_new_version('127.0.0.1', " + port + ", '/v', 'a\\nb', 1, 0, 0, 0, 0)",
        "kz_utils.check_for_new_version('127.0.0.1', " + port + ", nil, 'a', 1, 0, 0, 0, 0)",
        "kz_utils.check_for_new_version('127.0.0.1', 0, '/v', 'a', 1, 0, 0, 0, 0)",
        "kz_utils.check_for_new_version('127.0.0.1', " + port +
            ", '/' .. string.rep('p', 480), 'a', 1, 0, 0, 0, 0)",
        "kz_utils.check_for_new_version()",
    };
    for (const std::string& call : refused) {
        SCOPED_TRACE(call);
        // A refused call returns the same five values as a failed one, so a script can unpack both
        // alike. The final call without arguments shows that this holds with everything missing.
        EXPECT_EQ(Texts({"-1", "0", "0", "0", "0"}), texts_of("return " + call));
    }
    // Still the one request from the first check, so none of the refused calls got as far as
    // sending.
    EXPECT_EQ(1u, server.requests().size());

    // Nobody listening, and a server that stays silent past the time-out.
    LoopbackServer silent([](const std::string&) { return std::vector<std::string>{}; });
    // The inner server has ended by the time the lambda returns, and its destructor closed the
    // socket. The port was valid a moment ago and now has no listener.
    const unsigned short closed_port = [] {
        LoopbackServer gone([](const std::string&) { return std::vector<std::string>{}; });
        return gone.port();
    }();
    EXPECT_EQ(-1, integer_of("return kz_utils.check_for_new_version_v2('127.0.0.1', " +
                             std::to_string(closed_port) + ", '/', 'a', 1, 0, 0, 0, 0, 1)"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, integer_of("return kz_utils.check_for_new_version_v2('127.0.0.1', " +
                             std::to_string(silent.port()) + ", '/', 'a', 1, 0, 0, 0, 0, 5)"));
    // The 5 s time-out once, not once for the connection and again for the answer: less than two of
    // them. A time-out of 5 s, not 1 s, leaves a busy machine 4 s of room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9000ms);

    // A whole answer without an announcement on a connection kept open fails without waiting.
    LoopbackServer kept([](const std::string&) { return std::vector<std::string>{ok_reply("no version")}; });
    // The server thread is already running here, but it reads the flag while serving a request,
    // and the request comes later.
    kept.keep_open = true;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, integer_of("return kz_utils.check_for_new_version_v2('127.0.0.1', " +
                             std::to_string(kept.port()) + ", '/', 'a', 1, 0, 0, 0, 0, 10)"));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8000ms) << "the 10 s time-out was waited for";
    // A failed check says nothing of its own; the only lines naming it are those of the missing arguments.
    EXPECT_EQ(log.count("check_for_new_version: argument"), log.count("version")) << log.text();
}

// ---- Downloads ----

std::string hundred_bytes() {
    // Ten rounds of ten digits give 100 bytes. The pattern repeats every ten, so the first ten
    // characters are exactly "0123456789", which the shortened text download expects.
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += "0123456789";
    return body;
}

// Each test matches the start of the request, method and path with the space after it, so a longer
// path with the same beginning falls through to the 404. /dated is answered for HEAD alone: a GET
// for it would get the 404.
std::vector<std::string> serve_files(const std::string& request) {
    const std::string binary("ab\0cd", 5);
    if (request.rfind("HEAD /dated ", 0) == 0)
        return {
            "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n\r\n"};
    if (request.rfind("GET /hundred ", 0) == 0) return {ok_reply(hundred_bytes())};
    if (request.rfind("GET /binary ", 0) == 0) return {ok_reply(binary)};
    // An http address whose answer points to a local file, used to check that the limit to web
    // addresses also covers redirects.
    if (request.rfind("GET /to-file ", 0) == 0)
        return {"HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"};
    return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
}

TEST_F(UtilsDownloadTest, DownloadsFetchFilesBuffersTextsAndHeaders) {
    LoopbackServer server(&serve_files);
    const std::string hundred = server.url("/hundred");
    const std::string path = dir.file("hundred.txt");

    // The first argument is nil here and '' in the next call, and both are accepted. The next call
    // fails because the target's folder does not exist.
    EXPECT_EQ(1, integer_of("return kz_utils.curl_download_file_v1(nil, '" + hundred + "', '" + path + "')"));
    EXPECT_EQ(hundred_bytes(), kstest::read_file(path));
    EXPECT_EQ(0, integer_of("return kz_utils.curl_download_file_v1('', '" + hundred + "', '" +
                            dir.file("no/such.txt") + "')"));
    EXPECT_FALSE(kstest::file_exists(dir.file("no/such.txt")));

    // The buffer serves the byte-buffer calls until it is given back.
    EXPECT_EQ(Texts({"pointer", "5", "98", "0", "100", "0"}),
              texts_of("local b, n = kz_utils.curl_download_file_in_buffer(nil, '" + server.url("/binary") +
                       "'); local c, z, d = kz_utils.buffer_read_byte(b, 1), kz_utils.buffer_read_byte(b, 2),"
                       " kz_utils.buffer_read_byte(b, 4); kz_utils.curl_free_buffer(b)"
                       " return b and 'pointer', n, c, z, d, kz_utils.buffer_read_byte(b, 0)"));

    // The limit of 10 cuts the 100-byte body, and the call still counts as a success.
    EXPECT_EQ(Texts({"0123456789", "1"}),
              texts_of("return kz_utils.curl_get_data_v1(nil, '" + hundred + "', 10)"));
    // As a text the same binary body ends at its zero byte, so two of the five bytes come back. A
    // caller who needs them all has to use the buffer call.
    EXPECT_EQ(Texts({"ab", "1"}),
              texts_of("return kz_utils.curl_get_data_v1(nil, '" + server.url("/binary") + "', 64)"));
    const size_t requests = server.requests().size();
    EXPECT_EQ(Texts({"", "0"}), texts_of("return kz_utils.curl_get_data_v1(nil, '" + hundred + "', 0)"));
    EXPECT_EQ(requests, server.requests().size()) << "a max_len of 0 makes no transfer";

    const Texts head =
        texts_of("return kz_utils.curl_get_file_time_and_size(nil, '" + server.url("/dated") + "')");
    ASSERT_EQ(3u, head.size());
    EXPECT_EQ("100", head[0]);
    // The time comes back as a float, so the expected text goes through std::to_string of a double
    // as well. 1445412480 is the Last-Modified time in seconds since 1970, UTC.
    EXPECT_EQ(std::to_string(1445412480.0), head[1]);
    // Only the year is looked for, which leaves the layout and time zone of the date text open.
    EXPECT_NE(std::string::npos, head[2].find("2015")) << head[2];
}

// A download is whole or nothing: an error answer (status 400 and above, with or without a page), a
// body cut short and a server that is not there answer 0, leave the file as it was and no part file
// beside it, and an error status is named in a line. A good answer replaces the file.
TEST_F(UtilsDownloadTest, AFailedDownloadLeavesTheFileAsItWas) {
    // Two error answers carry a page and one has an empty body, so both kinds are covered. /cut
    // announces 100 bytes and sends 10 before the connection closes. Other paths get the good
    // file.
    LoopbackServer server([](const std::string& request) -> std::vector<std::string> {
        const std::string page = "<html>not here</html>";
        if (request.rfind("GET /missing ", 0) == 0)
            return {"HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
                    page};
        if (request.rfind("GET /broken ", 0) == 0)
            return {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(page.size()) +
                    "\r\n\r\n" + page};
        if (request.rfind("GET /forbidden ", 0) == 0)
            return {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
        if (request.rfind("GET /cut ", 0) == 0)
            return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."};
        return {ok_reply("the new file")};
    });
    // A port nobody listens on: taken, then given back.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(sa);
    // The socket is bound with port 0 to obtain a number, but it does not listen. After the close,
    // a connection to that port should be refused.
    ASSERT_EQ(0, bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &length);
    close(probe);
    const std::string nobody = "http://127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) + "/file";

    const std::string path = dir.file("kept.txt");
    kstest::write_file(path, "the old file");
    // The line is null where no error status exists to be named: the cut answer began with 200,
    // and the absent server sent nothing.
    struct Case {
        std::string url;
        const char* line; // an error line that must be there, or null
    };
    const Case failures[] = {
        {server.url("/missing"), "cURL download file - the server answered with HTTP status 404"},
        {server.url("/broken"), "cURL download file - the server answered with HTTP status 500"},
        {server.url("/forbidden"), "cURL download file - the server answered with HTTP status 403"},
        {server.url("/cut"), nullptr},
        {nobody, nullptr},
    };
    for (const Case& c : failures) {
        // Cleared for each case, so that a line logged for an earlier address cannot satisfy the
        // checks below.
        log.clear();
        EXPECT_EQ(0,
                  integer_of("return kz_utils.curl_download_file_v1(nil, '" + c.url + "', '" + path + "')"))
            << c.url;
        EXPECT_EQ("the old file", kstest::read_file(path)) << c.url;
        EXPECT_TRUE(log.contains("cURL download file - downloading file failed (" + c.url + ")")) << c.url;
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.url;
        }
        // The listing must hold the one file and nothing else, so partial data written beside it
        // has to be gone after each failure.
        EXPECT_EQ((std::vector<std::string>{"kept.txt"}), kstest::folder_names(dir.path())) << c.url;
    }
    // The same target is used after five failures, which shows that they left nothing behind that
    // blocks a later download.
    EXPECT_EQ(1, integer_of("return kz_utils.curl_download_file_v1(nil, '" + server.url("/good") + "', '" +
                            path + "')"));
    EXPECT_EQ("the new file", kstest::read_file(path));
    EXPECT_EQ((std::vector<std::string>{"kept.txt"}), kstest::folder_names(dir.path()));
}

// An error answer (status 400 and above, with or without a page) is no download into a buffer
// either: a null pointer and 0, with a line naming the status. The text call still reads the page.
TEST_F(UtilsDownloadTest, AnErrorAnswerIsNoBufferDownload) {
    LoopbackServer server([](const std::string& request) -> std::vector<std::string> {
        const std::string page = "<html>not here</html>";
        if (request.rfind("GET /missing ", 0) == 0)
            return {"HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
                    page};
        if (request.rfind("GET /broken ", 0) == 0)
            return {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: " + std::to_string(page.size()) +
                    "\r\n\r\n" + page};
        if (request.rfind("GET /forbidden ", 0) == 0)
            return {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"};
        return {ok_reply("the body")};
    });
    // The status is kept as text because it is pasted into the expected log line, which ends with
    // the address in brackets.
    const struct {
        const char* path;
        const char* status;
    } failures[] = {{"/missing", "404"}, {"/broken", "500"}, {"/forbidden", "403"}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        log.clear();
        const std::string url = server.url(c.path);
        EXPECT_EQ(Texts({"null", "0"}), texts_of("local b, n = kz_utils.curl_download_file_in_buffer(nil, '" +
                                                 url + "') return b, n"));
        EXPECT_TRUE(
            log.contains(std::string("cURL download file in memory - the server answered with HTTP status ") +
                         c.status + " (" + url + ")"));
    }
    // Reads the first six characters of the 404 page, "<html>", and reports success. A script that
    // uses this call cannot tell an error page from real content by the result alone.
    EXPECT_EQ(Texts({"<html>", "1"}),
              texts_of("return kz_utils.curl_get_data_v1(nil, '" + server.url("/missing") + "', 6)"));
    // After the three failures a good answer gives a buffer again: "the body" has 8 bytes.
    EXPECT_EQ(Texts({"pointer", "8"}),
              texts_of("local b, n = kz_utils.curl_download_file_in_buffer(nil, '" + server.url("/good") +
                       "') kz_utils.curl_free_buffer(b) return b and 'pointer', n"));
}

TEST_F(UtilsDownloadTest, OnlyWebAddressesAreFetched) {
    LoopbackServer server(&serve_files);
    const std::string local = "file://" + dir.file("secret.txt");
    {
        // The file really exists and can be read, so a call that did follow the address would
        // return its text and not fail for lack of a file.
        FILE* file = fopen(dir.file("secret.txt").c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fputs("secret", file);
        fclose(file);
    }
    // The upper-case scheme checks that the comparison ignores case. The last address starts as
    // plain http and leaves the web only through its redirect.
    const std::string urls[] = {local, "FILE://" + dir.file("secret.txt"), "ftp://127.0.0.1/x",
                                server.url("/to-file")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // All three download calls are tried with each address, so that none of them is left
        // without the limit.
        EXPECT_EQ(Texts({"", "0"}), texts_of("return kz_utils.curl_get_data_v1(nil, '" + url + "', 64)"));
        EXPECT_EQ(Texts({"null", "0"}),
                  texts_of("return kz_utils.curl_download_file_in_buffer(nil, '" + url + "')"));
        EXPECT_EQ(0, integer_of("return kz_utils.curl_download_file_v1(nil, '" + url + "', '" +
                                dir.file("out") + "')"));
        EXPECT_NE("secret", kstest::read_file(dir.file("out")));
    }
    // The log is not cleared between the addresses, so this asks for at least one such line over
    // the whole loop.
    EXPECT_TRUE(log.contains("only http and https URLs are downloaded"));

    // A script's pointer is freed only when the engine holds it.
    int on_stack = 0;
    // The address of a local variable is unknown to the engine, so the call must answer 0 and
    // leave it alone. Passing it on to the allocator would break the process. Null gives the same
    // answer.
    EXPECT_EQ(0, ksl_utils_curl_free_memory(reinterpret_cast<unsigned char*>(&on_stack)));
    EXPECT_EQ(0, ksl_utils_curl_free_memory(nullptr));
}

} // namespace
