/*
 * Exercises the desktop helpers in ksc::utils and the file dialogs against real counterparts: the
 * X server's clipboard selection, a stub opener found through PATH, HTTP and TLS servers on
 * loopback, and live GTK dialogs. The counterparts leave evidence that the tests read back, such
 * as a recorded argument list, known body bytes, captured log lines or the filters a dialog
 * showed. Whatever must act while a call blocks runs on another thread, in a child process or from
 * a GTK timer, and readiness is polled with a deadline. PATH and the desktop clipboard are shared
 * state, so the URL fixture restores the first and the clipboard test takes a turn on the second.
 */
#include "kernel/ksc_utils_desktop.h"

#include "../../libs/filedialog/ks_filedialog.h"
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_run.h"
#include "kstest_wait.h"
#include "periph_helpers.h"

// gtest first: Xlib defines Bool as a macro.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. The spawned openssl server gets it as its
// environment, so it runs with the same settings as the test process.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using kstest::wait_until;

// ---- Clipboard ----

std::string paste(unsigned int* len_out = nullptr) {
    // A value that matches the length of no text used here, so the check below can tell an
    // untouched length from a written one.
    unsigned int len = 12345;
    char* text = ksc::utils::clipboard_get_text_v2(&len, nullptr, nullptr);
    if (!text) {
        EXPECT_EQ(len, 12345u) << "len is left alone when there is no text";
        // A visible marker instead of a null pointer lets callers compare the result with plain
        // strings, and poll on it, without a separate null case.
        return "<none>";
    }
    std::string s(text);
    // The reported length leaves out the terminator: "abc" gives 3.
    EXPECT_EQ(len, s.size());
    if (len_out) *len_out = len;
    // The buffer belongs to the caller and goes back through clipboard_free_ptr, after its text
    // has been copied into s.
    ksc::utils::clipboard_free_ptr(reinterpret_cast<unsigned char*>(text));
    return s;
}

// One test for the whole desktop clipboard: it is shared by every process on the display.
TEST(DesktopClipboard, SetInOneThreadReadInAnother) {
    // Held by scope until the test ends. Without it, another test on the same display could
    // replace the selection between a set and the paste that checks it.
    const kstest::DisplayTurn turn("clipboard");
    Display* display = kstest::open_display();
    ASSERT_NE(display, nullptr);

    // Nobody owns the selection: no text.
    Window mine = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // X names a window as the owner of a selection, and that window need not be shown, so the 1x1
    // window that is never mapped is enough.
    ksc::utils::x11_set_selection_owner_clipboard(display, mine);
    EXPECT_EQ(XGetSelectionOwner(display, clipboard), mine);
    EXPECT_NE(ksc::utils::x11_set_selection_owner_none(display, mine), 0);
    EXPECT_EQ(XGetSelectionOwner(display, clipboard), Window(None));
    EXPECT_EQ(ksc::utils::x11_set_selection_owner_none(display, mine), 0); // not the owner
    EXPECT_EQ(paste(), "<none>");

    // Set on one thread, pasted on another, as often as asked.
    bool set_ok = false;
    // The setting thread has already ended when the first paste starts, so the text has to be
    // served by something that outlives it. Length 0 stands for the whole text: the paste gives
    // all 16 bytes, the é taking two in UTF-8.
    std::thread([&set_ok] { set_ok = ksc::utils::clipboard_set_text("héllo clipboard", 0); }).join();
    ASSERT_TRUE(set_ok);
    std::string got[2];
    std::thread([&got] {
        got[0] = paste();
        got[1] = paste();
    }).join();
    EXPECT_EQ(got[0], "héllo clipboard");
    EXPECT_EQ(got[1], "héllo clipboard");

    // A length shorter than the text offers only that much; a new text replaces the old.
    ASSERT_TRUE(ksc::utils::clipboard_set_text("abcdef", 3));
    EXPECT_EQ(paste(), "abc");
    // A refused set must leave the clipboard as it was, so the paste after these two calls still
    // gives the earlier "abc".
    EXPECT_FALSE(ksc::utils::clipboard_set_text("", 0));
    EXPECT_FALSE(ksc::utils::clipboard_set_text(nullptr, 4));
    EXPECT_EQ(paste(), "abc");
    unsigned int len = 7;
    // The clipboard holds "abc" at this point, yet this form is expected to return null; the text
    // is read through the _v2 form.
    EXPECT_EQ(ksc::utils::clipboard_get_text(&len), nullptr);

    // Another client takes the selection: its text wins, ours is no longer served.
    std::atomic<bool> copied{false};
    // XCopy blocks until somebody takes its text, so it needs a thread of its own. The thread also
    // opens its own connection, which keeps its X traffic apart from the display used by the
    // polling below.
    std::thread owner([&copied] {
        Display* d = XOpenDisplay(nullptr);
        Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        // The length 0 + 10 covers the ten characters of "from XCopy".
        ksc::utils::XCopy(d, w, "from XCopy", 0 + 10);
        copied = true;
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    });
    // At first the selection may still belong to the earlier set; paste then gives "abc" and
    // polling goes on. The first match has to end the wait, because XCopy hands its text out once
    // and then returns, so a later paste would find nothing.
    ASSERT_TRUE(wait_until(
        [&] {
            Window o = XGetSelectionOwner(display, clipboard);
            return o != None && !copied && paste() == "from XCopy";
        },
        5000));
    owner.join(); // XCopy returns once the text has been taken
    EXPECT_TRUE(copied);
    // The owner's window went away with its connection, which leaves the selection without an
    // owner. The older "abc" must not come back.
    EXPECT_EQ(paste(), "<none>");

    XDestroyWindow(display, mine);
    XCloseDisplay(display);
}

// This text lives inside the process, so no display is opened. The first check needs the initial
// state, so no earlier test in the same process may set the text. Setting null brings that state
// back; the getter does not turn to a null pointer.
TEST(DesktopClipboard, ProcessLocalText) {
    EXPECT_STREQ(ksc::utils::clipboard_get_data(), "");
    ksc::utils::clipboard_set_data("local");
    EXPECT_STREQ(ksc::utils::clipboard_get_data(), "local");
    ksc::utils::clipboard_set_data(nullptr);
    EXPECT_STREQ(ksc::utils::clipboard_get_data(), "");
    ksc::utils::clipboard_free_ptr(nullptr);
}

TEST(Desktop, ResolutionIsTheDefaultScreens) {
    Display* display = kstest::open_display();
    ASSERT_NE(display, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(ksc::utils::get_desktop_resolution(&w, &h));
    EXPECT_EQ(w, DisplayWidth(display, DefaultScreen(display)));
    EXPECT_EQ(h, DisplayHeight(display, DefaultScreen(display)));
    // Guards against both sides agreeing on zero, which the comparisons above would accept.
    EXPECT_GT(w, 0);
    XCloseDisplay(display);
}

// ---- Opening URLs ----

class OpenUrlTest : public ::testing::Test {
protected:
    // Puts a directory holding a stub named xdg-open first on PATH, so that open_url starts the
    // stub and no real browser. The old PATH stays behind it because the stub itself needs mv.
    void SetUp() override {
        const char* path = getenv("PATH");
        saved_path = path ? path : "";
        bin = dir.file("bin");
        mkdir(bin.c_str(), 0700);
        // Records its arguments, one per line, and signals completion by renaming the record.
        std::ofstream stub(bin + "/xdg-open");
        // The shell's printf repeats its format for each argument, so the record starts with the
        // argument count and then has one line per argument: a single URL gives "1" and then the
        // URL. A rename within one directory is atomic, so a test that sees argv never reads half
        // a record.
        stub << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << dir.file("argv.tmp") << "\"\nmv \""
             << dir.file("argv.tmp") << "\" \"" << dir.file("argv") << "\"\n";
        // Closing flushes the script and drops the write handle. Linux refuses to execute a file
        // that is still open for writing.
        stub.close();
        // A file made by ofstream is not executable, and the PATH lookup passes over such files.
        chmod((bin + "/xdg-open").c_str(), 0700);
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    // The environment outlives the test, and later tests in the same process find commands such as
    // openssl through PATH.
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }

    kstest::TempDir dir;
    std::string bin, saved_path;
};

TEST_F(OpenUrlTest, UrlIsOneArgumentNeverAShellCommand) {
    const std::string marker = dir.file("marker");
    // Packs the ways a shell could be made to act into one URL: a separator, both forms of command
    // substitution, a pipe, unbalanced quotes and a newline. If any of the touch commands ran, the
    // marker file would appear.
    const std::string url = "http://example.invalid/a?b=1&c=2;touch " + marker + " $(touch " + marker +
                            ") `touch " + marker + "` | touch " + marker + " 'q\" \n";
    ASSERT_TRUE(ksc::utils::open_url(url.c_str()));
    ASSERT_TRUE(wait_until([&] { return kstest::file_exists(dir.file("argv")); }));
    // The count of 1 shows that spaces, quotes and the newline did not split the URL. The final
    // newline comes from printf and follows the URL's own.
    EXPECT_EQ(kstest::read_file(dir.file("argv")), "1\n" + url + "\n");
    EXPECT_FALSE(kstest::file_exists(marker));
}

TEST_F(OpenUrlTest, EmptyUrlOrMissingOpenerFails) {
    EXPECT_FALSE(ksc::utils::open_url(nullptr));
    EXPECT_FALSE(ksc::utils::open_url(""));
    // Texts that the opener would take as its options never start it.
    for (const char* option : {"-", "--help", "-x http://example.invalid/"})
        EXPECT_FALSE(ksc::utils::open_url(option)) << option;
    // PATH now names a folder that does not exist, so no opener can be found and the failure has
    // to reach the caller.
    setenv("PATH", dir.file("nothing-here").c_str(), 1);
    EXPECT_FALSE(ksc::utils::open_url("http://example.invalid/"));
    // A stub started by mistake would write its record in its own time. The pause lets it finish,
    // so that the missing file means something.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(kstest::file_exists(dir.file("argv")));
}

// ---- Downloads ----

// Serves every GET and HEAD on loopback: /big (a binary body), /empty, /to-file (a redirect to a
// local file), anything else "hello".
class TinyHttpServer {
public:
    // The same instant as the Last-Modified header that serve sends; change the two together.
    static constexpr long kModified = 1445412480; // Wed, 21 Oct 2015 07:28:00 GMT

    TinyHttpServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(sa);
        EXPECT_EQ(bind(fd_, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)), 0);
        // The cleared sin_port asks the kernel for any free port, so tests running side by side do
        // not collide. The chosen number has to be read back before url() can use it.
        getsockname(fd_, reinterpret_cast<struct sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        listen(fd_, 8);
        // The low byte of i * 7 repeats every 256 bytes, so i / 256 shifts each block by one:
        // offset 0 holds 0, and offset 256 holds (1792 + 1) & 0xff = 1. A lost, repeated or
        // swapped block therefore changes the body, and its zero bytes expose code that treats it
        // as text.
        for (size_t i = 0; i < 100000; ++i)
            big_.push_back(char((i * 7 + i / 256) & 0xff));
        // Started last, because serve reads fd_ and big_ without a lock. Neither is changed again
        // until the thread has been joined.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread is usually blocked in accept, where stop_ alone would not reach it; shutdown
    // makes accept return an error, which ends the loop. The descriptor is closed after the join,
    // so its number cannot be reused while serve still holds it.
    ~TinyHttpServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& big() const { return big_; }
    int requests() const { return requests_; }

private:
    // Handles one connection at a time and one request on each. The replies say Connection: close,
    // so a client connects anew for its next request.
    void serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) break;
            std::string req;
            char buf[1024];
            // Headers may arrive in several pieces. Searching the whole text so far, not just the
            // newest piece, also finds a blank line split between two reads.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                req.append(buf, size_t(n));
            }
            ++requests_;
            bool head = req.compare(0, 5, "HEAD ") == 0;
            size_t sp = req.find(' ');
            // Takes what lies between the first two spaces. In "HEAD /big HTTP/1.1" they are at 4
            // and 9, so this is substr(5, 4), "/big".
            std::string path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
            if (path == "/to-file") {
                periph::send_all(c, "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: "
                                    "0\r\nConnection: close\r\n\r\n");
                close(c);
                continue;
            }
            std::string body = path == "/big"     ? big_
                               : path == "/empty" ? std::string()
                                                  : std::string("hello");
            std::string out =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\nConnection: close\r\n\r\n";
            // A HEAD reply still states the full Content-Length, which is how a client can learn
            // the size without the body.
            if (!head) out += body;
            periph::send_all(c, out);
            close(c);
        }
    }

    int fd_ = -1;
    unsigned short port_ = 0;
    std::string big_;
    std::thread thread_;
    // Atomic because two threads share them: the destructor sets stop_ while serve reads it, and
    // serve counts requests_.
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
};

class DownloadTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the log capture is in place
    // before the server starts and ends after it has stopped.
    kstest::LogCapture logs;
    TinyHttpServer http;
    kstest::TempDir dir;
};

TEST_F(DownloadTest, FileAndMemoryDownloadsCopyTheBytes) {
    const std::string path = dir.file("big.bin");
    ASSERT_TRUE(ksc::utils::curl_download_file(http.url("/big").c_str(), path.c_str()));
    EXPECT_EQ(kstest::read_file(path), http.big());
    // Zero is valid as well: an earlier test in the same process may have logged the line before
    // this capture began.
    const int versions = logs.count("cURL version: ");
    EXPECT_LE(versions, 1u);

    unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_TRUE(ksc::utils::curl_download_file_in_memory(http.url("/big").c_str(), &data, &size));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, http.big().size());
    // Built from pointer and size, because the body contains zero bytes that would cut a C string
    // short.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), http.big());
    // The buffer passes to the caller and is given back here. The return value tells a release
    // from a null pointer, for which it is false.
    EXPECT_TRUE(ksc::utils::curl_free_memory(data));
    EXPECT_FALSE(ksc::utils::curl_free_memory(nullptr));
    EXPECT_EQ(logs.count("cURL version: "), versions); // logged once per process at most

    // An empty body: success, size 0, the pointer left alone.
    unsigned char sentinel = 0;
    // A local address as the start value shows whether the call stores anything, be it null or a
    // new buffer. It must not reach curl_free_memory.
    data = &sentinel;
    size = 99;
    ASSERT_TRUE(ksc::utils::curl_download_file_in_memory(http.url("/empty").c_str(), &data, &size));
    EXPECT_EQ(data, &sentinel);
    EXPECT_EQ(size, 0u);

    // Overwrites what was there.
    ASSERT_TRUE(ksc::utils::curl_download_file(http.url("/small").c_str(), path.c_str()));
    // The file held 100000 bytes before, so writing over its start without truncating would leave
    // a tail after "hello".
    EXPECT_EQ(kstest::read_file(path), "hello");
}

TEST_F(DownloadTest, GetDataCopiesAtMostMaxAndReportsTheWholeSize) {
    std::string buf(2000, '#');
    unsigned int size = 0;
    ASSERT_TRUE(ksc::utils::curl_get_data(http.url("/big").c_str(), &buf[0], 1000, &size));
    // The size is that of the whole body, 100000, although 1000 bytes were copied. A caller sees
    // that the data was cut by comparing it with the maximum it passed.
    EXPECT_EQ(size, http.big().size());
    EXPECT_EQ(buf.substr(0, 1000), http.big().substr(0, 1000));
    EXPECT_EQ(buf.substr(1000), std::string(1000, '#'));

    std::string small(16, '#');
    ASSERT_TRUE(ksc::utils::curl_get_data(http.url("/small").c_str(), &small[0], 16, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(small, "hello" + std::string(11, '#')); // no terminator added
    ASSERT_TRUE(ksc::utils::curl_get_data(http.url("/empty").c_str(), &small[0], 16, &size));
    EXPECT_EQ(size, 0u);
}

TEST_F(DownloadTest, FileTimeAndSizeWithoutTheBody) {
    double when = 0;
    char text[128];
    // With no zero byte in the buffer beforehand, the comparison at the end also proves that the
    // call writes a terminator.
    memset(text, 'Z', sizeof(text));
    long size = 0;
    ASSERT_TRUE(ksc::utils::curl_get_file_time_and_size(http.url("/big").c_str(), &when, text, &size));
    // Exact comparison is fine here, since a double holds whole numbers of this size without
    // rounding.
    EXPECT_EQ(when, double(TinyHttpServer::kModified));
    EXPECT_EQ(size, long(http.big().size()));
    time_t t = TinyHttpServer::kModified;
    char expected[64] = {};
    // The text is in local time, so the expected value is computed under the same time zone
    // settings instead of being written out. It includes the newline that ctime_r appends.
    ctime_r(&t, expected);
    EXPECT_STREQ(text, expected);
}

TEST_F(DownloadTest, FailuresAreReportedAndLogged) {
    EXPECT_FALSE(ksc::utils::curl_download_file(nullptr, dir.file("x").c_str()));
    EXPECT_FALSE(ksc::utils::curl_download_file("", dir.file("x").c_str()));
    EXPECT_FALSE(ksc::utils::curl_download_file(http.url("/").c_str(), ""));
    EXPECT_FALSE(ksc::utils::curl_get_data(http.url("/").c_str(), nullptr, 4, nullptr));
    EXPECT_FALSE(kstest::file_exists(dir.file("x")));

    // The parent folder does not exist, so creating the output fails with ENOENT, whose message
    // ends the log line.
    const std::string unwritable = dir.file("no-such-dir/file");
    EXPECT_FALSE(ksc::utils::curl_download_file(http.url("/").c_str(), unwritable.c_str()));
    // The line names the file asked for, not the part file written beside it.
    EXPECT_TRUE(logs.contains("cURL download file - unable to create the file " + unwritable +
                              " (No such file or directory)."))
        << logs.text();

    // Nobody listens: every form fails with its two messages; no output file is made.
    const std::string dead = "http://127.0.0.1:" + std::to_string(periph::free_port()) + "/";
    const std::string path = dir.file("dead.bin");
    EXPECT_FALSE(ksc::utils::curl_download_file(dead.c_str(), path.c_str()));
    EXPECT_FALSE(kstest::file_exists(path));
    // The part file's name carries the process id, for example dead.bin.1234.part. A failed
    // download must not leave it behind.
    EXPECT_FALSE(kstest::file_exists(path + "." + std::to_string(getpid()) + ".part"));
    EXPECT_TRUE(logs.contains("cURL download file - downloading file failed (" + dead + ")"));
    EXPECT_TRUE(logs.contains("cURL download file - error: "));
    unsigned char* data = nullptr;
    unsigned int size = 0;
    EXPECT_FALSE(ksc::utils::curl_download_file_in_memory(dead.c_str(), &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(logs.contains("cURL download file in memory failed (" + dead + ")"));
    char buf[8];
    EXPECT_FALSE(ksc::utils::curl_get_data(dead.c_str(), buf, 8, &size));
    EXPECT_TRUE(logs.contains("cURL get data - downloading file failed (" + dead + ")"));
    EXPECT_TRUE(logs.contains("cURL get data - error: "));
    EXPECT_FALSE(ksc::utils::curl_get_file_time_and_size(dead.c_str(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(logs.contains("cURL get file time and size failed (" + dead + ")"));
    EXPECT_TRUE(logs.contains("cURL error: "));
}

// A TLS server whose certificate nobody vouches for must be refused.
// Other schemes are refused before the library is asked, and a redirect cannot lead to them.
TEST_F(DownloadTest, OnlyWebUrlsAreFetched) {
    // A file that exists and can be read, so a failed fetch cannot be put down to a missing
    // target.
    const std::string secret = dir.file("secret");
    {
        std::ofstream out(secret);
        out << "secret";
    }
    // The second entry shows that the scheme check ignores case. The last one starts as plain http
    // and turns to file: in the server's redirect, so checking the given URL alone would not stop
    // it.
    const std::string urls[] = {"file://" + secret, "FILE://" + secret, "ftp://127.0.0.1/x",
                                "dict://127.0.0.1/x", http.url("/to-file")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        char buf[16] = {};
        unsigned int size = 0;
        EXPECT_FALSE(ksc::utils::curl_get_data(url.c_str(), buf, sizeof(buf), &size));
        EXPECT_STRNE(buf, "secret");
        unsigned char* data = nullptr;
        EXPECT_FALSE(ksc::utils::curl_download_file_in_memory(url.c_str(), &data, &size));
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(ksc::utils::curl_get_file_time_and_size(url.c_str(), nullptr, nullptr, nullptr));
        const std::string path = dir.file("out");
        EXPECT_FALSE(ksc::utils::curl_download_file(url.c_str(), path.c_str()));
        EXPECT_NE(kstest::read_file(path), "secret");
    }
    EXPECT_EQ(logs.count("cURL - only http and https URLs are downloaded (file://"), 4);
    char hello[8] = {};
    // Ordinary URLs still work after the refusals. A maximum of 5 in a zeroed array of 8 leaves
    // zeros after "hello", which end the string.
    EXPECT_TRUE(ksc::utils::curl_get_data(http.url("/small").c_str(), hello, 5, nullptr));
    EXPECT_EQ(std::string(hello), "hello");
}

TEST_F(DownloadTest, SelfSignedCertificateIsRefused) {
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    // The certificate names localhost, the host asked for below, and is signed with its own key,
    // so its issuer is what remains to object to. Without -nodes openssl would ask for a
    // passphrase.
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + key + "' -out '" +
        cert + "' >/dev/null 2>&1";
    ASSERT_EQ(kstest::run_command(make), 0) << "the openssl command is needed to make the test certificate";

    // The server takes a port of its own and names it: a port picked here and bound later by a
    // process still starting could be taken meanwhile by another test's server, which would then
    // answer the download instead.
    const std::string said = dir.file("s_server.out");
    std::vector<std::string> args = {"openssl", "s_server", "-www", "-accept", "0",
                                     "-cert",   cert,       "-key", key};
    // posix_spawnp wants writable pointers ended by a null. They point into the strings of args,
    // so args must stay unchanged until the spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file because the server announces its port there, and the poll
    // below reads it again and again.
    posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t server = 0;
    ASSERT_EQ(posix_spawnp(&server, "openssl", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // "ACCEPT [::]:PORT" once it listens.
    unsigned short port = 0;
    bool up = wait_until(
        [&] {
            const std::string text = kstest::read_file(said);
            // From "ACCEPT [::]:40123" the last colon on the line is taken, since the address has
            // colons of its own, and atoi reads 40123 up to the newline. Demanding the newline
            // first keeps a half-written port number from being used.
            const size_t accept = text.find("ACCEPT ");
            const size_t end = text.find('\n', accept);
            if (accept == std::string::npos || end == std::string::npos) return false;
            const size_t colon = text.rfind(':', end);
            if (colon == std::string::npos || colon < accept) return false;
            port = static_cast<unsigned short>(atoi(text.c_str() + colon + 1));
            // The printed line alone is not trusted: a connection has to succeed as well. It is
            // closed at once, as it serves as a probe.
            const int fd = port ? periph::connect_loopback(port) : -1;
            if (fd < 0) return false;
            close(fd);
            return true;
        },
        30000);
    const std::string port_text = std::to_string(port);

    unsigned char* data = nullptr;
    unsigned int size = 0;
    const std::string url = "https://localhost:" + port_text + "/";
    // The download gives up after 5 s; a handshake the busy machine kept the server from answering
    // in that time says nothing of the certificate, and is asked again.
    bool fetched = false;
    // Another attempt follows just when the last one added a timeout line to the log; success or
    // any other failure ends the loop. If the server never came up, the loop is skipped and
    // fetched stays false.
    for (int attempt = 0; up && attempt < 5; ++attempt) {
        const int timeouts = logs.count("Timeout was reached");
        fetched = ksc::utils::curl_download_file_in_memory(url.c_str(), &data, &size);
        if (fetched || logs.count("Timeout was reached") == timeouts) break;
    }
    // The server is stopped and reaped before the checks, because a failing ASSERT leaves the test
    // at once and would leave the process running.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    ASSERT_TRUE(up) << "openssl s_server did not start: " << kstest::read_file(said);
    EXPECT_FALSE(fetched);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(logs.contains("cURL download file in memory failed (" + url + ")")) << logs.text();
    EXPECT_TRUE(logs.contains("certificate")) << "refused for its certificate, not for anything else:\n"
                                              << logs.text();
}

// ---- File dialogs ----

// GTK is reached through the process's own symbols, as the dialogs loaded it.
struct Gtk {
    // Laid out like GLib's GList. A GSList has just data and next, in the same places, so this
    // type also serves for the filter list as long as prev is not read there.
    struct List {
        void* data;
        List* next;
        List* prev;
    };
    template <typename F> static F sym(const char* name) {
        return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
    }

    // These initialisers look the functions up whenever a Gtk is created. A name that is not
    // loaded gives null, so complete() has to be checked before the first call.
    unsigned (*timeout_add)(unsigned, int (*)(void*), void*) = sym<decltype(timeout_add)>("g_timeout_add");
    List* (*list_toplevels)() = sym<decltype(list_toplevels)>("gtk_window_list_toplevels");
    void (*list_free)(List*) = sym<decltype(list_free)>("g_list_free");
    size_t (*chooser_dialog_type)() = sym<decltype(chooser_dialog_type)>("gtk_file_chooser_dialog_get_type");
    int (*instance_is_a)(void*, size_t) = sym<decltype(instance_is_a)>("g_type_check_instance_is_a");
    int (*get_visible)(void*) = sym<decltype(get_visible)>("gtk_widget_get_visible");
    void (*set_current_name)(void*, const char*) =
        sym<decltype(set_current_name)>("gtk_file_chooser_set_current_name");
    void (*respond)(void*, int) = sym<decltype(respond)>("gtk_dialog_response");
    List* (*list_filters)(void*) = sym<decltype(list_filters)>("gtk_file_chooser_list_filters");
    const char* (*filter_name)(void*) = sym<decltype(filter_name)>("gtk_file_filter_get_name");
    void (*slist_free)(List*) = sym<decltype(slist_free)>("g_slist_free");

    bool complete() const {
        return timeout_add && list_toplevels && list_free && chooser_dialog_type && instance_is_a &&
               get_visible && set_current_name && respond && list_filters && filter_name && slist_free;
    }
};

// Plays the user: once the dialog shows, optionally types a name, and answers on the next tick
// (an answer in the same tick as the typing would come before the dialog has seen the name).
struct User {
    Gtk* gtk;
    int response;
    // Null leaves the dialog as it was shown.
    const char* name;
    std::vector<std::string> filters;
    // Null until a tick finds the dialog. Once set, it makes the following tick answer instead of
    // searching.
    void* dialog = nullptr;
    bool answered = false;

    // A g_timeout_add callback, run by the main loop of the open dialog while the nfd call blocks
    // the test. Returning 1 keeps the timer and 0 removes it. With a period of 100 ms, one tick
    // finds the dialog and types the name, and the next sends the response.
    static int step(void* self) {
        User* u = static_cast<User*>(self);
        Gtk* g = u->gtk;
        if (u->dialog) {
            g->respond(u->dialog, u->response);
            u->answered = true;
            return 0;
        }
        Gtk::List* windows = g->list_toplevels();
        for (Gtk::List* w = windows; w && !u->dialog; w = w->next) {
            // Other windows, and a chooser not yet visible, are passed over; the timer simply
            // tries again on its next tick.
            if (!g->instance_is_a(w->data, g->chooser_dialog_type()) || !g->get_visible(w->data)) continue;
            u->dialog = w->data;
            Gtk::List* filters = g->list_filters(w->data);
            for (Gtk::List* f = filters; f; f = f->next)
                u->filters.push_back(g->filter_name(f->data));
            // The caller owns the list cells but not what they point to, so this frees the list
            // and leaves the filters with the dialog. The window list below is treated the same
            // way.
            g->slist_free(filters);
            if (u->name) g->set_current_name(w->data, u->name);
        }
        g->list_free(windows);
        return 1;
    }
};

// GTK's own values for GTK_RESPONSE_ACCEPT and GTK_RESPONSE_CANCEL, written out because its
// headers are not included here.
constexpr int kAccept = -3, kCancel = -6;

// Semicolons separate groups and commas separate the extensions within one. Blank items and groups
// vanish, so ";;png,,jpg;" is one group of png and jpg.
TEST(FileDialog, FilterListsParse) {
    using Groups = std::vector<std::vector<std::string>>;
    struct Case {
        const char* text;
        Groups groups;
    };
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"png", {{"png"}}},
        {"png,jpg;pdf", {{"png", "jpg"}, {"pdf"}}},
        {";;png,,jpg;", {{"png", "jpg"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "<null>");
        EXPECT_EQ(ksfd::parse_filter_list(c.text), c.groups);
    }
}

TEST(FileDialog, DialogsAnswerWhatTheUserChose) {
    Display* display = kstest::open_display();
    ASSERT_NE(display, nullptr);
    // The connection was opened just to make sure there is a display; the dialogs make their own.
    XCloseDisplay(display);
    // No accessibility bus and no settings daemon on a test display.
    setenv("NO_AT_BRIDGE", "1", 1);
    // Both variables are read while GTK starts up, so they have to be set before the first dialog.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    Gtk gtk;
    ASSERT_TRUE(gtk.complete()) << "GTK is linked into the core library";
    kstest::TempDir dir;
    char out[1024];

    // Save: the typed name in the start folder; the filters given, then "All files".
    User save{&gtk, kAccept, "result.txt", {}};
    // The timer has to be registered before the dialog call, which does not return until somebody
    // answers. GTK keeps the address of save, so the object must live until step returns 0.
    gtk.timeout_add(100, &User::step, &save);
    ASSERT_TRUE(ksc::utils::nfd_save_dialog("txt;png,jpg", dir.path().c_str(), out));
    EXPECT_TRUE(save.answered);
    EXPECT_EQ(std::string(out), dir.file("result.txt"));
    // A group becomes one filter named after its extensions: "png,jpg" is shown as "png, jpg".
    EXPECT_EQ(save.filters, (std::vector<std::string>{"txt", "png, jpg", "All files"}));

    // Cancel: false, and nothing written.
    User cancel{&gtk, kCancel, nullptr, {}};
    gtk.timeout_add(100, &User::step, &cancel);
    memset(out, 'Q', sizeof(out));
    EXPECT_FALSE(ksc::utils::nfd_open_dialog(nullptr, dir.path().c_str(), out));
    EXPECT_TRUE(cancel.answered);
    EXPECT_EQ(cancel.filters, (std::vector<std::string>{"All files"}));
    EXPECT_EQ(out[0], 'Q');

    // The folder picker accepted as shown gives its start folder.
    User pick{&gtk, kAccept, nullptr, {}};
    gtk.timeout_add(100, &User::step, &pick);
    ASSERT_TRUE(ksc::utils::nfd_pick_folder(dir.path().c_str(), out));
    EXPECT_EQ(std::string(out), dir.path());

    // No timer is waiting to answer here, so these calls have to be refused before any dialog
    // opens, or the test would hang.
    EXPECT_FALSE(ksc::utils::nfd_open_dialog(nullptr, nullptr, nullptr));
    EXPECT_FALSE(ksc::utils::nfd_pick_folder(nullptr, nullptr));
}

// Runs itself again without a display: no dialog may open, every call answers false at once.
TEST(FileDialog, WithoutDisplayEveryDialogFails) {
    // The same test body plays both parts: the child started further down takes this branch and
    // returns before it could start a child of its own.
    if (kstest::is_child_without_display()) {
        char out[1024] = "untouched";
        EXPECT_FALSE(ksc::utils::nfd_open_dialog("txt", "/", out));
        EXPECT_FALSE(ksc::utils::nfd_save_dialog("txt", "/", out));
        EXPECT_FALSE(ksc::utils::nfd_pick_folder("/", out));
        EXPECT_STREQ(out, "untouched");
        EXPECT_STRNE(ksfd::get_error(), "");
        int w = 0, h = 0;
        EXPECT_FALSE(ksc::utils::get_desktop_resolution(&w, &h));
        EXPECT_FALSE(ksc::utils::clipboard_set_text("text", 0));
        EXPECT_EQ(ksc::utils::clipboard_get_text_v2(nullptr, nullptr, nullptr), nullptr);
        return;
    }
    // The child selects its test by this text, so it has to change together with the suite or test
    // name.
    const int status = kstest::run_self_without_display("FileDialog.WithoutDisplayEveryDialogFails");
    ASSERT_NE(-1, status) << "a dialog opened without a display";
    // The status is in the form waitpid gives, so a child killed by a signal is told apart first.
    // Failed expectations in the child make its exit code nonzero, which is how they show up here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
