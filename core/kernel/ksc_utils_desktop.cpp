/*
 * Gives the engine its desktop services on Linux: native file dialogs, a clipboard inside the
 * process and one shared through X11, opening a URL, and HTTP transfers. X11 helpers that take no
 * display open a connection of their own and close it before the work ends. Copied text is served
 * by a background thread, because an X11 selection lives only as long as its owner answers
 * requests. Transfers use a libcurl loaded at run time: each takes one global lock, builds a
 * short-lived handle, sets its options, performs, and copies the result out. Plug-in calls are
 * passed on to the kernel.
 */
#include "kernel/ksc_utils_desktop.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_log.h"
#include "base/ksc_thread.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_x_connection.h"

#include "ks_filedialog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so that the opener inherits this process's environment, including the
// display it should use.
extern char** environ;

namespace ksc {

namespace utils {

namespace {

LogMgr* logmgr() {
    return LogMgr::get();
}

// ---- Dialogs ----

bool finish_dialog(ksfd::Result result, char* path, char* out) {
    // Takes over the path returned by the dialog and releases it on both branches, so callers
    // never free it. On cancel or error, out keeps its former contents.
    if (result != ksfd::RESULT_OKAY || !path) {
        ksfd::free_path(path);
        return false;
    }
    // The caller's buffer must hold at least 1024 bytes; a longer path is cut to 1023 characters
    // plus the terminator.
    snprintf(out, 1024, "%s", path);
    ksfd::free_path(path);
    return true;
}

// ---- Process-local clipboard ----

std::mutex g_clipboard_data_lock;
// Text seen only inside this process; it is never offered to X11, so it is independent of the
// desktop clipboard further down.
std::string g_clipboard_data;

// ---- Desktop clipboard ----

constexpr int kPasteTimeoutMs = 3000;

// Atom numbers are assigned by the X server, so they are looked up on each connection rather than
// kept as constants.
struct ClipAtoms {
    Atom clipboard, targets, text, utf8;
};

ClipAtoms intern_atoms(Display* display) {
    ClipAtoms a;
    a.targets = XInternAtom(display, "TARGETS", False);
    a.text = XInternAtom(display, "TEXT", False);
    // With True the atom is only looked up, not created. If the server has none, XA_STRING takes
    // its place, so utf8 is never None and can be compared with a request's target directly.
    a.utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (a.utf8 == None) a.utf8 = XA_STRING;
    a.clipboard = XInternAtom(display, "CLIPBOARD", False);
    return a;
}

// Answers one request for the clipboard: 1 when the text was handed over, 0 when the request was
// refused, -1 when the answer could not be sent.
int serve_request(Display* display, const XSelectionRequestEvent& req, const ClipAtoms& atoms,
                  const char* text, unsigned int len) {
    // The reply must repeat the selection, target and time of the request, because the requestor
    // uses them to match the answer to its question.
    XSelectionEvent reply;
    memset(&reply, 0, sizeof(reply));
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.property = req.property;
    reply.time = req.time;

    // A property of None would be a protocol error, and a text longer than one request can carry
    // would be one too: both are refused.
    long max_bytes = XExtendedMaxRequestSize(display);
    // Both calls count in units of 4 bytes, and the extended one gives 0 when the server lacks big
    // requests. The 256 bytes taken off leave room for the request header: a limit of 65535 units
    // gives 65535 * 4 - 256 = 261884 bytes of text.
    if (max_bytes == 0) max_bytes = XMaxRequestSize(display);
    max_bytes = max_bytes * 4 - 256;
    bool fits = req.property != None && long(len) <= max_bytes;

    bool stored = false;
    // The data goes into the requestor's property first and the notification follows, so the text
    // is already there when the requestor reads it. The property type tells the reader which
    // encoding it got.
    if (fits && req.target == atoms.utf8) {
        XChangeProperty(display, req.requestor, req.property, atoms.utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), int(len));
        stored = true;
    } else if (fits && (req.target == XA_STRING || req.target == atoms.text)) {
        XChangeProperty(display, req.requestor, req.property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), int(len));
        stored = true;
    } else {
        // Property None is the X11 convention for a refused conversion; the requestor still gets
        // an answer and need not wait for a timeout.
        reply.property = None;
    }
    XEvent ev;
    ev.xselection = reply;
    // With an empty event mask the event goes to the client that created the requestor's window. A
    // result of 0 means the event could not be converted for sending.
    if (XSendEvent(display, req.requestor, True, 0, &ev) == 0) return -1;
    XFlush(display);
    return stored ? 1 : 0;
}

Window create_hidden_window(Display* display, int x, int y) {
    // Never mapped, so nothing appears on screen. It exists because a selection needs a window as
    // its owner, and a paste needs one to receive the property.
    return XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 1, 1, 0, 0, 0);
}

// The thread that owns the clipboard for clipboard_set_text: its own connection and hidden window,
// serving pastes until the selection is taken by someone else or the text is replaced.
struct ClipboardOwner {
    std::mutex lock; // one set_text at a time
    // True while there is a thread to join and a pipe to close, even if the thread has already
    // left its loop after losing the selection.
    bool running = false;
    pthread_t thread = pthread_t();
    // A pipe: the thread polls the read end beside the X connection, and stop writes one byte to
    // the other end to wake it.
    int wake[2] = {-1, -1};
    // The thread reads this without a lock. That holds because start changes it only after stop
    // has joined the former thread and before the next one is created; keep that order.
    std::string text;

    std::mutex start_lock;
    std::condition_variable started;
    int start_result = -1; // -1 pending, 0 failed, 1 owner

    // Runs at program exit for the global instance, so the offered text ends with the process
    // unless another program has taken a copy.
    ~ClipboardOwner() { stop(); }

    void report(int result) {
        std::lock_guard<std::mutex> guard(start_lock);
        start_result = result;
        started.notify_all();
    }

    static void* main(void* arg) {
        static_cast<ClipboardOwner*>(arg)->serve();
        return nullptr;
    }

    void serve() {
        // The connection is opened, used and closed on this thread alone, so no Xlib call here
        // shares a display with the rest of the program.
        Display* display = ksc::x_open_display(nullptr);
        if (!display) {
            report(0);
            return;
        }
        Window window = create_hidden_window(display, -10, -10);
        ClipAtoms atoms = intern_atoms(display);
        XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
        // Setting the owner reports no failure, so the server is asked who owns the selection. The
        // answer is reported before the loop starts, because start blocks until it arrives.
        bool owner = XGetSelectionOwner(display, atoms.clipboard) == window;
        report(owner ? 1 : 0);
        bool serving = owner;
        while (serving) {
            // Events that Xlib has already read into its queue no longer make the socket readable,
            // so the queue must be drained before poll or a request could sit unanswered. XPending
            // also flushes pending output.
            while (serving && XPending(display) > 0) {
                XEvent ev;
                XNextEvent(display, &ev);
                if (ev.type == SelectionClear) {
                    serving = false;
                } else if (ev.type == SelectionRequest && ev.xselectionrequest.selection == atoms.clipboard) {
                    serve_request(display, ev.xselectionrequest, atoms, text.data(), unsigned(text.size()));
                }
            }
            if (!serving) break;
            // Waits without a timeout for X traffic or the wake byte. After an interrupted poll
            // both revents are still 0 from this initialisation, so the loop simply goes round
            // again.
            struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
        }
        XDestroyWindow(display, window);
        ksc::x_close_display(display);
    }

    void stop() {
        if (!running) return;
        ssize_t w = write(wake[1], "x", 1);
        (void)w;
        // The join comes before the closes: the thread may still be polling the read end, and a
        // closed descriptor number could be reused by another part of the program.
        pthread_join(thread, nullptr);
        close(wake[0]);
        close(wake[1]);
        wake[0] = wake[1] = -1;
        running = false;
    }

    bool start(const char* data, unsigned int len) {
        std::lock_guard<std::mutex> guard(lock);
        // The former owner is ended first, since it reads text and uses the pipe. A call that
        // fails after this point has therefore already given up the earlier clipboard contents.
        stop();
        text.assign(data, len);
        if (pipe2(wake, O_CLOEXEC) != 0) return false;
        // Reset before the thread exists; otherwise the wait below could see the result of the
        // previous run and return at once.
        start_result = -1;
        if (const int error = thread_start(&thread, &ClipboardOwner::main, this)) {
            logmgr()->tracef_error("The clipboard is not set: its thread cannot start: %s.",
                                   thread_start_failure(error));
            close(wake[0]);
            close(wake[1]);
            return false;
        }
        running = true;
        int result;
        {
            std::unique_lock<std::mutex> wait(start_lock);
            // The condition is tested before sleeping, so a report made before this thread gets
            // here is not lost.
            started.wait(wait, [this] { return start_result != -1; });
            result = start_result;
        }
        // Even a thread that failed to become owner must be joined and its pipe closed, which stop
        // does because running is already true.
        if (result != 1) stop();
        return result == 1;
    }
};

ClipboardOwner g_clipboard_owner;

// ---- Opening URLs ----

void* reap_child(void* arg) {
    // The process id travels by value inside the pointer, so there is no allocation to free and
    // nothing of the caller's stack to outlive. Interrupted waits are retried.
    pid_t pid = pid_t(reinterpret_cast<intptr_t>(arg));
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// ---- Transfer library, declared here so no development headers are needed ----

typedef void CURL;
typedef int CURLcode;
// Must be 64 bits wide: the two kInfo...T queries write a value of this type through the pointer
// they are given.
typedef long long curl_off_t;
typedef size_t (*curl_write_callback)(char* ptr, size_t size, size_t nmemb, void* user);

constexpr long kCurlGlobalAll = 3;
// These numbers are part of libcurl's binary interface and encode the argument type: below 10000 a
// long, from 10000 a pointer, from 20000 a function. easy_setopt is variadic and the compiler
// cannot check it, so kOptUrl (10002) must go through set_ptr and kOptTimeout (13) through
// set_long.
constexpr int kOptWriteData = 10001;
constexpr int kOptUrl = 10002;
constexpr int kOptTimeout = 13;
constexpr int kOptUserAgent = 10018;
constexpr int kOptWriteFunction = 20011;
constexpr int kOptVerbose = 41;
constexpr int kOptHeader = 42;
constexpr int kOptNoProgress = 43;
constexpr int kOptNoBody = 44;
constexpr int kOptFollowLocation = 52;
constexpr int kOptFailOnError = 45;
constexpr int kOptPost = 47;
constexpr int kOptPostFields = 10015;
constexpr int kOptPostFieldSize = 60;
constexpr int kOptSslVerifyPeer = 64;
constexpr int kOptFileTime = 69;
constexpr int kOptHeaderFunction = 20079;
constexpr int kOptSslVerifyHost = 81;
constexpr int kOptProtocols = 181;
constexpr int kOptRedirProtocols = 182;
constexpr long kProtoHttpAndHttps = 1 | 2;
// For queries the high part names the result type: 0x200000 writes a long and 0x600000 a
// curl_off_t. The variable passed to easy_getinfo must match, or the write has the wrong size.
constexpr int kInfoResponseCode = 0x200000 + 2;
constexpr int kInfoFileTimeT = 0x600000 + 14;
constexpr int kInfoContentLengthDownloadT = 0x600000 + 15;

const char* const kUserAgent = "ks-libcurl-agent/1.0";
// Tried in this order; the first that loads is used.
const char* const kCurlNames[] = {"libcurl-gnutls.so", "libcurl-gnutls.so.4", "libcurl.so.4"};

// Held for a whole call, from open to the handle's cleanup, so transfers run one at a time and a
// second caller waits for the first. It also guards the version counter below.
std::mutex g_curl_lock; // the library's global init and cleanup are not thread-safe
std::string g_curl_dir;
int g_print_curl_version_counter = 0;

// One use of the library, from open to destruction. The setters and easy_perform may be used only
// after open returned true. Declare it after taking g_curl_lock, so that its destructor runs while
// the lock is still held.
struct Curl {
    void* lib = nullptr;
    char* (*version)() = nullptr;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, int, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, int, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    CURL* easy = nullptr;

    // The member's own type supplies the signature for the cast, so each declaration above must
    // match the library's function. A missing symbol leaves the member null, which open checks.
    template <typename F> void find(F& fn, const char* name) { fn = reinterpret_cast<F>(dlsym(lib, name)); }

    // Loads the library and makes an easy handle; false (with the message) when it cannot.
    bool open() {
        for (const char* name : kCurlNames) {
            // Stays mapped after dlclose: the library and its TLS back end keep global state that
            // a real unload would leak on every call.
            lib = dlopen(name, RTLD_LAZY | RTLD_NODELETE);
            if (lib) break;
        }
        if (!lib) {
            logmgr()->tracef_error("cURL download file - unable to load cURL library");
            return false;
        }
        find(version, "curl_version");
        find(global_init, "curl_global_init");
        find(global_cleanup, "curl_global_cleanup");
        find(easy_init, "curl_easy_init");
        find(easy_setopt, "curl_easy_setopt");
        find(easy_perform, "curl_easy_perform");
        find(easy_cleanup, "curl_easy_cleanup");
        find(easy_getinfo, "curl_easy_getinfo");
        find(easy_strerror, "curl_easy_strerror");
        // version is left out of this test because it only feeds the log line. Clearing lib on
        // failure makes the destructor return early instead of calling functions that were not
        // found.
        if (!global_init || !global_cleanup || !easy_init || !easy_setopt || !easy_perform || !easy_cleanup ||
            !easy_getinfo || !easy_strerror) {
            dlclose(lib);
            lib = nullptr;
            return false;
        }
        if (g_print_curl_version_counter == 0 && version) {
            logmgr()->tracef("cURL version: %s", version());
            ++g_print_curl_version_counter;
        }
        global_init(kCurlGlobalAll);
        easy = easy_init();
        return easy != nullptr;
    }

    void set_long(int option, long value) { easy_setopt(easy, option, value); }
    void set_ptr(int option, const void* value) { easy_setopt(easy, option, value); }
    // Serves the header callback too, as libcurl gives it the same signature as the body callback.
    void set_func(int option, curl_write_callback fn) { easy_setopt(easy, option, fn); }

    // Both TLS checks on, whatever else the call sets; http and https only, redirects included.
    void verify_tls() {
        set_long(kOptSslVerifyPeer, 1L);
        set_long(kOptSslVerifyHost, 2L);
        set_long(kOptProtocols, kProtoHttpAndHttps);
        set_long(kOptRedirProtocols, kProtoHttpAndHttps);
    }

    ~Curl() {
        if (!lib) return;
        // The reverse of open: handle, global state, library. When open stopped at easy_init there
        // is no handle, but the global part is still undone.
        if (easy) easy_cleanup(easy);
        global_cleanup();
        dlclose(lib);
    }
};

bool starts_with_nocase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Only web addresses are fetched: the library would also read local files and other schemes.
bool web_url(const char* url) {
    if (starts_with_nocase(url, "http://") || starts_with_nocase(url, "https://")) return true;
    logmgr()->tracef_error("cURL - only http and https URLs are downloaded (%s)", url);
    return false;
}

size_t write_to_file(char* ptr, size_t size, size_t nmemb, void* user) {
    // An element size of 1 makes fwrite return bytes, which is what libcurl compares with the
    // amount it passed. A short write, for example on a full disk, thus aborts the transfer with
    // an error.
    return fwrite(ptr, 1, size * nmemb, static_cast<FILE*>(user));
}

// Owns the growing body of a transfer, so every early return of the caller frees it.
struct MemoryBlock {
    unsigned char* data = nullptr;
    size_t size = 0;
    ~MemoryBlock() { free(data); }
};

size_t write_to_memory(char* ptr, size_t size, size_t nmemb, void* user) {
    MemoryBlock* block = static_cast<MemoryBlock*>(user);
    size_t chunk = size * nmemb;
    // One spare byte holds a terminating zero that size does not count: chunks of 3 and 2 bytes
    // allocate 4 and then 6, and end with size 5 and data[5] zero. If realloc fails, the old block
    // is still held and freed by its owner.
    unsigned char* grown = static_cast<unsigned char*>(realloc(block->data, block->size + chunk + 1));
    if (!grown) return 0; // aborts the transfer
    block->data = grown;
    memcpy(block->data + block->size, ptr, chunk);
    block->size += chunk;
    block->data[block->size] = 0;
    return chunk;
}

size_t write_to_string(char* ptr, size_t size, size_t nmemb, void* user) {
    static_cast<std::string*>(user)->append(ptr, size * nmemb);
    return size * nmemb;
}

// Reports the whole chunk as consumed; a smaller number would make libcurl abort.
size_t discard(char*, size_t size, size_t nmemb, void*) {
    return size * nmemb;
}

} // namespace

// ---- Dialogs ----

bool nfd_open_dialog(const char* filter_list, const char* default_path, char* out) {
    if (!out) return false;
    char* path = nullptr;
    ksfd::Result result = ksfd::open_dialog(filter_list, default_path, &path);
    return finish_dialog(result, path, out);
}

bool nfd_save_dialog(const char* filter_list, const char* default_path, char* out) {
    if (!out) return false;
    char* path = nullptr;
    ksfd::Result result = ksfd::save_dialog(filter_list, default_path, &path);
    return finish_dialog(result, path, out);
}

bool nfd_pick_folder(const char* default_path, char* out) {
    if (!out) return false;
    char* path = nullptr;
    ksfd::Result result = ksfd::pick_folder(default_path, &path);
    return finish_dialog(result, path, out);
}

// ---- Process-local clipboard ----

void clipboard_set_data(const char* text) {
    std::lock_guard<std::mutex> guard(g_clipboard_data_lock);
    g_clipboard_data = text ? text : "";
}

const char* clipboard_get_data() {
    std::lock_guard<std::mutex> guard(g_clipboard_data_lock);
    // The pointer leads into the shared string and the lock ends with this call, so use it only
    // while no clipboard_set_data can run. clipboard_get_data_copy has no such limit.
    return g_clipboard_data.c_str();
}

std::string clipboard_get_data_copy() {
    std::lock_guard<std::mutex> guard(g_clipboard_data_lock);
    return g_clipboard_data;
}

// ---- Desktop clipboard ----

bool clipboard_set_text(const char* text, unsigned int len) {
    if (!text) return false;
    // A length of 0 means the text is zero-terminated; otherwise exactly len bytes are taken.
    // Empty text is refused here, before the owner is touched, so the present clipboard stays.
    if (len == 0) len = unsigned(strlen(text));
    if (len == 0) return false;
    return g_clipboard_owner.start(text, len);
}

char* clipboard_get_text(unsigned int*) {
    return nullptr;
}

char* clipboard_get_text_v2(unsigned int* len, void*, void*) {
    Display* display = ksc::x_open_display(nullptr);
    if (!display) return nullptr;
    Window window = create_hidden_window(display, 0, 0);
    // Also works when this process owns the clipboard: the owner thread answers on its own
    // connection while this one waits.
    char* text = XPaste(display, window);
    if (text && *text == '\0') {
        // Empty text is reported as null, and len is then left unwritten. Text that is returned
        // comes from malloc and goes back through clipboard_free_ptr.
        free(text);
        text = nullptr;
    }
    if (text && len) *len = unsigned(strlen(text));
    XDestroyWindow(display, window);
    ksc::x_close_display(display);
    return text;
}

void clipboard_free_ptr(unsigned char* buf) {
    free(buf);
}

// Blocks the caller until the text has been handed over once, an answer cannot be sent, or another
// owner takes the selection.
void XCopy(Display* display, Window window, const char* text, unsigned int len) {
    if (!display || !text) return;
    ClipAtoms atoms = intern_atoms(display);
    XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, atoms.clipboard) != window) return;
    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type == SelectionClear) return;
        // Events of other types are read and dropped, so a display whose window needs its events
        // should not be passed here.
        if (ev.type != SelectionRequest) continue;
        if (ev.xselectionrequest.selection != atoms.clipboard) return;
        // A refused request gives 0 and the wait goes on, so a program that first asks for a
        // target not offered and then for plain text still gets the text.
        if (serve_request(display, ev.xselectionrequest, atoms, text, len) != 0) return;
    }
}

// Asks the owner to convert the selection to target, waits for the notification, and returns the
// property's bytes as a zero-terminated malloc block, or null.
char* XPasteType(Display* display, Window window, Atom target) {
    if (!display) return nullptr;
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom property = XInternAtom(display, "XSEL_DATA", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XSync(display, False);

    // Only the answer to this request is taken: other events of the window stay queued, and an
    // owner that never answers does not block the caller for ever.
    XEvent ev;
    bool answered = false;
    // Counts tries, not clock time: up to 301 checks with a poll of at most 10 ms after each
    // failed one, about 3 seconds in all.
    for (int waited = 0; waited <= kPasteTimeoutMs;) {
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &ev)) {
            answered = true;
            break;
        }
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10);
        waited += 10;
    }
    // Property None means the owner refused the target or there is no owner; the server answers
    // the latter itself, so an empty clipboard does not cost the full wait.
    if (!answered || ev.xselection.selection != clipboard || ev.xselection.property == None) return nullptr;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    char* result = nullptr;
    // The length is in units of 4 bytes; LONG_MAX / 4 asks for the whole property in one read
    // without overflowing when turned into bytes.
    if (XGetWindowProperty(display, window, ev.xselection.property, 0, LONG_MAX / 4, False, AnyPropertyType,
                           &type, &format, &items, &after, &data) == Success) {
        // With format 8, items is a byte count, which the allocation relies on. A reply of another
        // type, such as the INCR marker for piecewise transfers, is not text and gives null.
        if (data && format == 8 && (type == XA_STRING || (utf8 != None && type == utf8))) {
            result = static_cast<char*>(malloc(items + 1));
            if (result) {
                memcpy(result, data, items);
                result[items] = '\0';
            }
        }
        if (data) XFree(data);
    }
    // In the selection protocol the requestor deletes the property once it has read it, whether or
    // not the contents were usable.
    XDeleteProperty(display, window, ev.xselection.property);
    return result;
}

char* XPaste(Display* display, Window window) {
    if (!display) return nullptr;
    char* text = nullptr;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    // UTF-8 is tried first because XA_STRING is limited to Latin-1. Each attempt has its own
    // timeout, so an owner that never answers can hold the caller for about 6 seconds.
    if (utf8 != None) text = XPasteType(display, window, utf8);
    if (!text) text = XPasteType(display, window, XA_STRING);
    return text;
}

int x11_set_selection_owner_clipboard(Display* display, Window window) {
    if (!display) return 0;
    return XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), window, CurrentTime);
}

int x11_set_selection_owner_none(Display* display, Window window) {
    if (!display) return 0;
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // Gives the selection up only if this window holds it; otherwise the call would clear what
    // another program has copied.
    if (XGetSelectionOwner(display, clipboard) != window) return 0;
    return XSetSelectionOwner(display, clipboard, None, CurrentTime);
}

// ---- Desktop ----

bool open_url(const char* url) {
    // A leading '-' would reach the opener as one of its options.
    if (!url || !*url || url[0] == '-') return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    // Looks the program up in PATH and starts it without a shell, so characters such as & in the
    // URL reach it unchanged. Success means the opener was started, not that a page was shown.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped in the background so the call does not wait and leaves no zombie.
    pthread_t reaper;
    if (const int error = thread_start(&reaper, &reap_child, reinterpret_cast<void*>(intptr_t(pid))))
        logmgr()->tracef_warning("The opener of %s is not waited for (it stays a zombie until the player "
                                 "ends): its thread cannot start: %s.",
                                 url, thread_start_failure(error));
    else
        pthread_detach(reaper);
    return true;
}

bool get_desktop_resolution(int* width, int* height) {
    Display* display = ksc::x_open_display(nullptr);
    if (!display) return false;
    int screen = DefaultScreen(display);
    // Pixels of the default screen as a whole. Either pointer may be null, and both values stay
    // untouched when no display opens.
    if (width) *width = DisplayWidth(display, screen);
    if (height) *height = DisplayHeight(display, screen);
    ksc::x_close_display(display);
    return true;
}

// ---- Downloads ----

bool curl_download_file(const char* url, const char* path) {
    if (!url || !*url || !path || !*path) return false;
    if (!web_url(url)) return false;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    // Into the destination's part file, renamed over it only once the transfer succeeded: a failed
    // one leaves the old file as it was. Never a FIFO, folder or device; the writer names the file
    // and the reason.
    char why[WHY_SIZE] = {};
    const int part = file_part_create(path, why, sizeof(why));
    if (part < 0) {
        logmgr()->tracef_error("cURL download file - %s", why);
        return false;
    }
    // The stream gets its own descriptor, because fclose closes the one it wraps while part must
    // stay open for the commit or discard.
    const int stream_fd = dup(part);
    FILE* file = stream_fd >= 0 ? fdopen(stream_fd, "wb") : nullptr;
    if (!file) {
        if (stream_fd >= 0) close(stream_fd);
        file_part_discard(part, path);
        logmgr()->tracef_error("cURL download file - unable to write the file %s.", path);
        return false;
    }
    bool ok = false;
    {
        // The inner block ends the handle before the stream it writes to is closed.
        Curl curl;
        if (curl.open()) {
            curl.set_ptr(kOptUrl, url);
            curl.set_long(kOptVerbose, 0L);
            curl.set_long(kOptNoProgress, 1L);
            curl.verify_tls();
            curl.set_long(kOptFollowLocation, 1L);
            curl.set_long(kOptTimeout, 5L);
            // An error page (status 400 and above) is a failed download, not the file.
            curl.set_long(kOptFailOnError, 1L);
            curl.set_func(kOptWriteFunction, &write_to_file);
            curl.set_ptr(kOptUserAgent, kUserAgent);
            curl.set_ptr(kOptWriteData, file);
            CURLcode code = curl.easy_perform(curl.easy);
            // Stays 0 when no response code is available, which the tests below treat as no HTTP
            // error; code alone then decides.
            long status = 0;
            if (curl.easy_getinfo(curl.easy, kInfoResponseCode, &status) != 0) status = 0;
            if (code != 0) {
                logmgr()->tracef_error("cURL download file - downloading file failed (%s)", url);
                logmgr()->tracef_error("cURL download file - error: %s", curl.easy_strerror(code));
            }
            if (status >= 400)
                logmgr()->tracef_error("cURL download file - the server answered with HTTP status %ld (%s)",
                                       status, url);
            ok = code == 0 && status < 400;
        }
    }
    // Buffered bytes may reach the disk only here, so a failing close counts as a failed download.
    // It must come before the commit, or an incomplete file could replace the old one.
    if (fclose(file) != 0) ok = false;
    if (!ok) {
        file_part_discard(part, path);
        return false;
    }
    if (file_part_commit(part, path, why, sizeof(why))) return true;
    logmgr()->tracef_error("cURL download file - %s", why);
    return false;
}

bool curl_download_file_in_memory(const char* url, unsigned char** data, unsigned int* size,
                                  bool error_pages) {
    if (!url || !*url || !data || !size) return false;
    if (!web_url(url)) return false;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    Curl curl;
    if (!curl.open()) return false;
    MemoryBlock block;
    curl.set_ptr(kOptUrl, url);
    curl.set_func(kOptWriteFunction, &write_to_memory);
    curl.set_ptr(kOptWriteData, &block);
    curl.verify_tls();
    curl.set_long(kOptFollowLocation, 1L);
    curl.set_long(kOptTimeout, 5L);
    curl.set_ptr(kOptUserAgent, kUserAgent);
    CURLcode code = curl.easy_perform(curl.easy);
    if (code != 0) {
        logmgr()->tracef_error("cURL download file in memory failed (%s)", url);
        logmgr()->tracef_error("cURL error: %s", curl.easy_strerror(code));
        return false;
    }
    long status = 0;
    if (curl.easy_getinfo(curl.easy, kInfoResponseCode, &status) != 0) status = 0;
    // kOptFailOnError is not set here, so an error page arrives as a normal body with code 0 and
    // the status must be tested. With error_pages true the caller gets that page and true.
    if (status >= 400 && !error_pages) {
        logmgr()->tracef_error("cURL download file in memory - the server answered with HTTP status %ld (%s)",
                               status, url);
        return false;
    }
    // The size is reported as an unsigned int, so a body that would not fit is refused rather than
    // cut.
    if (block.size > UINT_MAX) return false;
    // An empty body is a success with size 0 and leaves *data as the caller set it. Otherwise the
    // copy is exactly size bytes, without the block's extra zero, and is released with
    // curl_free_memory.
    if (block.size > 0) {
        unsigned char* copy = static_cast<unsigned char*>(malloc(block.size));
        if (!copy) return false;
        memcpy(copy, block.data, block.size);
        *data = copy;
    }
    *size = unsigned(block.size);
    return true;
}

bool curl_free_memory(unsigned char* data) {
    if (!data) return false;
    free(data);
    return true;
}

// A quiet, verified request to `url` whose reply body is gathered into `body`, giving up after 5 s.
static void collect_reply(Curl& curl, const char* url, const char* user_agent, std::string* body) {
    curl.set_ptr(kOptUrl, url);
    curl.set_long(kOptVerbose, 0L);
    curl.set_long(kOptNoProgress, 1L);
    curl.verify_tls();
    curl.set_long(kOptTimeout, 5L);
    curl.set_func(kOptWriteFunction, &write_to_string);
    // libcurl keeps this pointer, so the string must live until easy_perform has returned.
    curl.set_ptr(kOptWriteData, body);
    curl.set_ptr(kOptUserAgent, user_agent);
}

bool curl_get_data(const char* url, char* buf, unsigned int max, unsigned int* size) {
    if (!url || !*url || !buf) return false;
    if (!web_url(url)) return false;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    Curl curl;
    if (!curl.open()) return false;
    std::string body;
    collect_reply(curl, url, kUserAgent, &body);
    // Redirects are followed here, unlike in curl_post_form. The HTTP status is not examined, so
    // the body of an error page is returned as data.
    curl.set_long(kOptFollowLocation, 1L);
    CURLcode code = curl.easy_perform(curl.easy);
    if (code != 0) {
        logmgr()->tracef_error("cURL get data - downloading file failed (%s)", url);
        logmgr()->tracef_error("cURL get data - error: %s", curl.easy_strerror(code));
        return false;
    }
    // No terminator is added, and size gets the full length so that the caller can notice a cut: a
    // 5000-byte body with max 4096 copies 4096 bytes and reports 5000.
    size_t n = body.size() < max ? body.size() : max;
    if (n) memcpy(buf, body.data(), n);
    if (size) *size = body.size() > UINT_MAX ? UINT_MAX : unsigned(body.size());
    return true;
}

bool curl_post_form(const char* url, const char* user_agent, const char* form, char* reply, unsigned int max,
                    unsigned int* size) {
    if (!url || !*url || !form || !reply) return false;
    if (!web_url(url)) return false;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    Curl curl;
    if (!curl.open()) return false;
    std::string body;
    collect_reply(curl, url, user_agent ? user_agent : kUserAgent, &body);
    curl.set_long(kOptFailOnError, 1L);
    curl.set_long(kOptPost, 1L);
    // libcurl does not copy this block, so form must stay unchanged until easy_perform returns. It
    // is sent as it stands, so the caller encodes the fields beforehand.
    curl.set_ptr(kOptPostFields, form);
    curl.set_long(kOptPostFieldSize, static_cast<long>(strlen(form)));
    CURLcode code = curl.easy_perform(curl.easy);
    if (code != 0) {
        logmgr()->tracef_error("cURL post form failed (%s)", url);
        logmgr()->tracef_error("cURL error: %s", curl.easy_strerror(code));
        return false;
    }
    size_t n = body.size() < max ? body.size() : max;
    if (n) memcpy(reply, body.data(), n);
    // The number of bytes copied, not the length of the reply as in curl_get_data: 5000 bytes with
    // max 4096 report 4096.
    if (size) *size = unsigned(n);
    return true;
}

bool curl_get_file_time_and_size(const char* url, double* time, char* text, long* size) {
    if (!url || !*url) return false;
    if (!web_url(url)) return false;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    Curl curl;
    if (!curl.open()) return false;
    curl.set_ptr(kOptUrl, url);
    // Asks for the headers only, so nothing of the file itself is transferred.
    curl.set_long(kOptNoBody, 1L);
    curl.set_long(kOptFileTime, 1L);
    curl.set_func(kOptHeaderFunction, &discard);
    curl.set_long(kOptHeader, 0L);
    curl.set_long(kOptVerbose, 0L);
    curl.verify_tls();
    curl.set_long(kOptTimeout, 5L);
    curl.set_ptr(kOptUserAgent, kUserAgent);
    CURLcode code = curl.easy_perform(curl.easy);
    if (code != 0) {
        logmgr()->tracef_error("cURL get file time and size failed (%s)", url);
        logmgr()->tracef_error("cURL error: %s", curl.easy_strerror(code));
        return false;
    }
    bool ok = true;
    curl_off_t filetime = -1;
    // The server need not send a modification time; libcurl then gives -1. The size is still
    // queried, so a false result can come with one valid output: a length of 1000 without a date
    // sets size to 1000 and returns false.
    if (curl.easy_getinfo(curl.easy, kInfoFileTimeT, &filetime) != 0 || filetime < 0) {
        ok = false;
    } else {
        // Seconds since the start of 1970, UTC; the text form below is in local time and keeps the
        // newline that ctime_r appends. text must have room for 128 bytes.
        if (time) *time = double(filetime);
        if (text) {
            time_t t = time_t(filetime);
            char when[64] = {};
            if (!ctime_r(&t, when)) when[0] = '\0';
            snprintf(text, 128, "%s", when);
        }
    }
    curl_off_t length = -1;
    // A negative length means the server did not state one, for example for a page generated on
    // the fly.
    if (curl.easy_getinfo(curl.easy, kInfoContentLengthDownloadT, &length) != 0 || length < 0) {
        ok = false;
    } else if (size) {
        *size = long(length);
    }
    return ok;
}

void curl_set_dll_dir(const char* dir) {
    if (!dir) return;
    std::lock_guard<std::mutex> guard(g_curl_lock);
    g_curl_dir = dir;
}

// ---- Plug-ins by base name ----

Plugin* load_plugin(const char* base_name) {
    if (!base_name) return nullptr;
    // The kernel adds no ending itself, so the full name is built here: "foo" becomes
    // "foo_x32.so", and with a search path entry "plugins/" the file tried is
    // "plugins/foo_x32.so".
    const std::string filename = std::string(base_name) + "_x32" + ".so";
    return Kernel::get()->load_plugin(filename.c_str(), true, true);
}

int unload_plugin(void* plugin) {
    // The cast from void* adjusts nothing, so the pointer must have been a Plugin* when it was
    // converted, such as the one load_plugin returned.
    return Kernel::get()->unload_plugin(static_cast<Plugin*>(plugin));
}

} // namespace utils

} // namespace ksc
