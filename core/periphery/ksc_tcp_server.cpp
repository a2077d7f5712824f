#include "periphery/ksc_tcp_server.h"

#include "base/ksc_global_id.h"
#include "base/ksc_log.h"
#include "base/ksc_thread.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ksc {

namespace {

LogMgr* logmgr() {
    return LogMgr::get();
}

const char* const kDefaultStopMessage = "STOP_KSC_TCP_SERVER";
constexpr size_t kStopMessageMax = 127;
constexpr unsigned kDefaultIdleTimeoutMs = 30000;

using Clock = std::chrono::steady_clock;

bool peer_is_loopback(const Socket* s) {
    struct sockaddr_in peer;
    memset(&peer, 0, sizeof(peer));
    socklen_t len = sizeof(peer);
    if (getpeername(s->sock, reinterpret_cast<struct sockaddr*>(&peer), &len) != 0) return false;
    if (peer.sin_family != AF_INET) return false;
    return (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

class LockScope {
public:
    explicit LockScope(ThreadLock& lock) : _lock(lock) { _lock.acquire(); }
    ~LockScope() { _lock.release(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    ThreadLock& _lock;
};

} // namespace

struct TcpServer::TcpServerData {
    // One served connection. The procedure sees `params`; `socket` is the server's own pointer to
    // the connection, so it stays valid whatever the procedure does with its copy, and is freed
    // only after the thread has been joined.
    struct Client {
        TcpServerData* owner = nullptr;
        TcpServerClientThreadParams params;
        Socket* socket = nullptr;
        bool finished = false; // the procedure returned and the descriptor is closed
    };
    // A connection of `run` whose first message has not come yet; owned by the loop.
    struct Pending {
        Socket* socket = nullptr;
        Clock::time_point deadline;
    };

    int id = 0;
    SocketCore* socket_core = nullptr;
    Socket* listen_socket = nullptr;
    unsigned short listen_port = 0;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
    char stop_message[kStopMessageMax + 1] = {};
    unsigned int stop_message_len = 0;
    TcpServerClientProc client_proc = nullptr;
    TcpServerClientProcV2 client_proc_v2 = nullptr;
    void* user_data = nullptr;
    TcpServerRefusedProc refused_proc = nullptr;
    void* refused_user_data = nullptr;
    bool threaded = false;
    std::string bind_address = "127.0.0.1";
    std::atomic<unsigned> idle_timeout_ms{kDefaultIdleTimeoutMs};
    unsigned long long accepted = 0; // connections run_v2 has accepted; its loop's own
    bool listening_ahead = false;    // listen made the socket; the next run on its port takes it

    // Guards the slots, the run clients, the inline client, the listening socket pointer and every
    // client descriptor: a descriptor is shut down by other threads and closed by its own thread
    // only under this lock, so a closed descriptor number is never shut down after reuse.
    ThreadLock lock;
    Client* slots[MAX_CLIENT_THREADS] = {};
    std::vector<Client*> run_clients; // threads of the first run form
    Socket* inline_client = nullptr;  // connection served on the accepting thread
    // The loop waits on this pipe besides its sockets: a stop request writes to it. Open while
    // the listening socket is.
    int wake_read = -1, wake_write = -1;

    bool ensure_core();
    Socket* open_listen_socket(unsigned short port);
    Socket* take_listen_socket(unsigned short port);
    bool drop_unrun_listen_socket();
    bool close_listen_socket();
    void limit_silence(Socket* client) const;
    bool wait(Socket* ls, bool accepting, const std::vector<Pending>& pending, std::vector<short>* ready);
    int serve_first_message(Socket* ls, Socket* client);
    bool start_client(Client* c, bool v2);
    void reap_finished();
    void join_and_free(Client* c);
    static void* client_thread(void* arg);
    static void* client_thread_v2(void* arg);
    void finish_client(Client* c);
};

bool TcpServer::TcpServerData::ensure_core() {
    if (!socket_core) {
        SocketCore* made = new SocketCore();
        if (!made->start()) {
            logmgr()->tracef_error("KSC::TcpServer::run() - unable to start the socket core.");
            delete made;
            return false;
        }
        // A stop request on another thread reads it under the lock.
        LockScope guard(lock);
        socket_core = made;
    }
    socket_core->set_bind_address(bind_address.c_str());
    return true;
}

Socket* TcpServer::TcpServerData::open_listen_socket(unsigned short port) {
    running = false;
    if (!ensure_core()) return nullptr;
    Socket* ls = socket_core->create_tcp_server_socket(port);
    int wake[2] = {-1, -1};
    if (!ls || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        logmgr()->tracef_error("KSC::TcpServer::run() - unable to create a TCP socket.");
        if (ls) socket_core->kill_socket(ls);
        return nullptr;
    }
    // Accepts only when the loop has seen a connection: one that went away meanwhile must not
    // leave it blocked where no stop request can reach it.
    fcntl(ls->sock, F_SETFL, fcntl(ls->sock, F_GETFL) | O_NONBLOCK);
    // Room for bursts of connections: past a full queue, a connecting client waits a second or more
    // before it tries again.
    ::listen(ls->sock, SOMAXCONN);
    // Cleared before a stop request can find the run, so none is lost.
    quit = false;
    {
        LockScope guard(lock);
        listen_socket = ls;
        listen_port = port;
        wake_read = wake[0];
        wake_write = wake[1];
    }
    running = true;
    return ls;
}

// The socket listen made, when it is for this port; otherwise a new one.
Socket* TcpServer::TcpServerData::take_listen_socket(unsigned short port) {
    if (listening_ahead && listen_port == port) {
        listening_ahead = false;
        return listen_socket;
    }
    // A stop request the socket took still ends this run.
    const bool stopped = drop_unrun_listen_socket();
    Socket* ls = open_listen_socket(port);
    if (ls && stopped) quit = true;
    return ls;
}

// A socket listen made that no run took; true when a stop request had reached it.
bool TcpServer::TcpServerData::drop_unrun_listen_socket() {
    if (!listening_ahead) return false;
    listening_ahead = false;
    const bool stopped = close_listen_socket();
    running = false;
    return stopped;
}

// True when a stop request had reached the socket: a request finds the socket and sets the flag
// under the lock, or finds no socket and says so.
bool TcpServer::TcpServerData::close_listen_socket() {
    Socket* ls;
    bool stopped;
    {
        LockScope guard(lock);
        stopped = quit;
        ls = listen_socket;
        listen_socket = nullptr;
        if (wake_read >= 0) close(wake_read);
        if (wake_write >= 0) close(wake_write);
        wake_read = wake_write = -1;
    }
    if (ls) socket_core->kill_socket(ls);
    return stopped;
}

// A peer that neither sends nor reads for the idle time makes the connection's receives and sends
// give up, so the procedure serving it returns.
void TcpServer::TcpServerData::limit_silence(Socket* client) const {
    const unsigned ms = idle_timeout_ms;
    if (ms == 0) return;
    struct timeval tv;
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t(ms % 1000) * 1000;
    setsockopt(client->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(client->sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Waits for a stop request, a connection to accept (when `accepting`), data or a hang-up on a
// pending connection, or the first pending deadline. `ready` gets the events of each pending
// connection; true when a connection can be accepted.
bool TcpServer::TcpServerData::wait(Socket* ls, bool accepting, const std::vector<Pending>& pending,
                                    std::vector<short>* ready) {
    std::vector<struct pollfd> fds(2 + pending.size());
    fds[0] = {wake_read, POLLIN, 0};
    fds[1] = {accepting ? ls->sock : -1, POLLIN, 0};
    int timeout = -1;
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < pending.size(); ++i) {
        fds[2 + i] = {pending[i].socket->sock, POLLIN, 0};
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(pending[i].deadline - now).count();
        const int ms = left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : int(left) + 1;
        if (timeout < 0 || ms < timeout) timeout = ms;
    }
    ready->assign(pending.size(), 0);
    if (poll(fds.data(), fds.size(), timeout) <= 0) return false;
    if (fds[0].revents) {
        char drain[64];
        while (read(wake_read, drain, sizeof(drain)) > 0) {
        }
    }
    for (size_t i = 0; i < pending.size(); ++i)
        (*ready)[i] = fds[2 + i].revents;
    return fds[1].revents != 0;
}

void TcpServer::TcpServerData::finish_client(Client* c) {
    LockScope guard(lock);
    socket_core->shutdown_socket(c->socket);
    socket_core->close_socket(c->socket);
    c->finished = true;
}

void* TcpServer::TcpServerData::client_thread(void* arg) {
    Client* c = static_cast<Client*>(arg);
    TcpServerClientThreadParams& p = c->params;
    if (p.client_proc) p.client_proc(p.socket_core, c->socket, p.message, p.message_size, p.user_data);
    free(p.message);
    p.message = nullptr;
    c->owner->finish_client(c);
    return nullptr;
}

void* TcpServer::TcpServerData::client_thread_v2(void* arg) {
    Client* c = static_cast<Client*>(arg);
    TcpServerClientThreadParams& p = c->params;
    if (p.client_proc_v2) p.client_proc_v2(p.socket_core, c->socket, &p, p.user_data);
    c->owner->finish_client(c);
    return nullptr;
}

// Called with the lock held, so no cleanup or stop request can see a slot whose thread is not
// there yet.
bool TcpServer::TcpServerData::start_client(Client* c, bool v2) {
    pthread_t th;
    if (const int error = thread_start(&th, v2 ? &client_thread_v2 : &client_thread, c)) {
        logmgr()->tracef_error(
            "KSC::TcpServer::run() - a TCP connection is closed unserved: its thread cannot "
            "start: %s.",
            thread_start_failure(error));
        return false;
    }
    c->params.thread = th;
    return true;
}

void TcpServer::TcpServerData::join_and_free(Client* c) {
    pthread_join(c->params.thread, nullptr);
    socket_core->kill_socket(c->socket);
    c->params.client_socket = nullptr;
    free(c->params.message);
    delete c;
}

// Joins the client threads whose procedure has returned and frees their slots.
void TcpServer::TcpServerData::reap_finished() {
    std::vector<Client*> done;
    {
        LockScope guard(lock);
        for (Client*& slot : slots) {
            if (slot && slot->finished) {
                done.push_back(slot);
                slot = nullptr;
            }
        }
        for (size_t i = 0; i < run_clients.size();) {
            if (run_clients[i]->finished) {
                done.push_back(run_clients[i]);
                run_clients.erase(run_clients.begin() + long(i));
            } else {
                ++i;
            }
        }
    }
    for (Client* c : done)
        join_and_free(c);
}

TcpServer::TcpServer() : _data(new TcpServerData) {
    _data->id = GenId();
    snprintf(_data->stop_message, sizeof(_data->stop_message), "%s", kDefaultStopMessage);
    _data->stop_message_len = unsigned(strlen(_data->stop_message));
}

TcpServer::~TcpServer() {
    // Client threads still running would use the layer after it is gone: end them first.
    if (_data->socket_core) cleanup_client_threads();
    _data->drop_unrun_listen_socket();
    delete _data->socket_core;
    delete _data;
}

int TcpServer::getid() const {
    return _data->id;
}

bool TcpServer::init() {
    if (_data->socket_core) return true;
    return _data->ensure_core();
}

bool TcpServer::is_running() const {
    return _data->running;
}

void TcpServer::set_client_proc(TcpServerClientProc proc, void* user_data) {
    _data->client_proc = proc;
    _data->user_data = user_data;
}

void TcpServer::set_client_proc_v2(TcpServerClientProcV2 proc, void* user_data) {
    _data->client_proc_v2 = proc;
    _data->user_data = user_data;
}

void TcpServer::set_refused_proc(TcpServerRefusedProc proc, void* user_data) {
    _data->refused_proc = proc;
    _data->refused_user_data = user_data;
}

void TcpServer::threaded_client_callback(bool on) {
    _data->threaded = on;
}

void TcpServer::set_stop_message(const char* text) {
    if (!text) return;
    memset(_data->stop_message, 0, sizeof(_data->stop_message));
    snprintf(_data->stop_message, sizeof(_data->stop_message), "%s", text);
    _data->stop_message_len = unsigned(strlen(_data->stop_message));
    logmgr()->tracef_debug("KSC::TcpServer::set_stop_message() - new stop message: %s - length=%d.",
                           _data->stop_message, int(_data->stop_message_len));
}

const char* TcpServer::get_stop_message() const {
    return _data->stop_message;
}

bool TcpServer::set_bind_address(const char* address) {
    if (!address) return false;
    struct in_addr parsed;
    if (inet_pton(AF_INET, address, &parsed) != 1) return false;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &parsed, text, sizeof(text));
    _data->bind_address = text;
    return true;
}

const char* TcpServer::get_bind_address() const {
    return _data->bind_address.c_str();
}

void TcpServer::set_idle_timeout(unsigned milliseconds) {
    _data->idle_timeout_ms = milliseconds;
}

unsigned TcpServer::get_idle_timeout() const {
    return _data->idle_timeout_ms;
}

// The first message of a `run` connection, which has data or has hung up: 1 when it is the stop
// message, 0 once the connection is served or closed.
int TcpServer::TcpServerData::serve_first_message(Socket* ls, Socket* client) {
    SocketCore* core = socket_core;
    {
        LockScope guard(lock);
        inline_client = client;
    }
    unsigned char* buf = nullptr;
    int got = 0;
    int n = core->receive_socket_get_data_len(client);
    if (n >= 1) {
        buf = static_cast<unsigned char*>(calloc(size_t(n) + 1, 1));
        if (buf) got = core->receive_socket(client, buf, n);
    }
    if (got < 1) {
        // Nothing to serve: the connection is closed at once.
        {
            LockScope guard(lock);
            inline_client = nullptr;
        }
        free(buf);
        core->kill_socket(client);
        return 0;
    }

    // Only what was received is compared, and only a local peer may stop the server.
    bool stop_text = unsigned(got) >= stop_message_len && memcmp(buf, stop_message, stop_message_len) == 0 &&
                     peer_is_loopback(client);
    if (stop_text) {
        logmgr()->tracef_debug("KSC::TcpServer::run() - received stop message. Exit from tcp svr loop.");
        quit = true;
        {
            LockScope guard(lock);
            inline_client = nullptr;
        }
        core->kill_socket(client);
        free(buf);
        return 1;
    }

    if (threaded) {
        Client* c = new Client();
        c->owner = this;
        c->socket = client;
        c->params.socket_core = core;
        c->params.listen_socket = ls;
        c->params.port = listen_port;
        c->params.client_socket = client;
        c->params.client_proc = client_proc;
        c->params.user_data = user_data;
        c->params.message_size = got + 1;
        c->params.message = buf;
        bool started;
        {
            LockScope guard(lock);
            inline_client = nullptr;
            started = start_client(c, false);
            if (started) run_clients.push_back(c);
        }
        if (!started) {
            core->kill_socket(client);
            free(buf);
            delete c;
        }
    } else {
        if (client_proc) client_proc(core, client, buf, got + 1, user_data);
        free(buf);
        {
            LockScope guard(lock);
            inline_client = nullptr;
        }
        core->kill_socket(client);
    }
    return 0;
}

bool TcpServer::listen(unsigned short port) {
    TcpServerData* d = _data;
    if (d->running) return false;
    if (!d->open_listen_socket(port)) return false;
    d->listening_ahead = true;
    return true;
}

int TcpServer::run(unsigned short port) {
    TcpServerData* d = _data;
    Socket* ls = d->take_listen_socket(port);
    if (!ls) return 0;
    SocketCore* core = d->socket_core;

    // Connections wait for their first message here, not on the loop: a silent one holds up
    // nobody, and is closed when the idle time has passed.
    std::vector<TcpServerData::Pending> pending;
    std::vector<short> ready;
    int result = 0;
    while (!d->quit) {
        d->reap_finished();
        const bool accepting = pending.size() < size_t(MAX_CLIENT_THREADS);
        const bool incoming = d->wait(ls, accepting, pending, &ready);
        if (d->quit) break;
        const Clock::time_point now = Clock::now();
        std::vector<TcpServerData::Pending> waiting;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (ready[i] && result == 0 && !d->quit)
                result = d->serve_first_message(ls, pending[i].socket);
            else if (ready[i] || now >= pending[i].deadline || result != 0 || d->quit)
                core->kill_socket(pending[i].socket);
            else
                waiting.push_back(pending[i]);
        }
        pending.swap(waiting);
        if (result != 0) break;
        if (!incoming || d->quit) continue;
        Socket* client = core->accept_connection(ls);
        if (!client) continue;
        d->limit_silence(client);
        // No idle limit: a deadline far enough never to come.
        const unsigned ms = d->idle_timeout_ms;
        const Clock::duration idle = std::chrono::milliseconds(ms ? ms : 365LL * 24 * 3600 * 1000);
        pending.push_back({client, now + idle});
    }

    for (const TcpServerData::Pending& p : pending)
        core->kill_socket(p.socket);
    d->close_listen_socket();
    d->running = false;
    return result;
}

int TcpServer::run_v2(unsigned short port) {
    TcpServerData* d = _data;
    Socket* ls = d->take_listen_socket(port);
    if (!ls) return 0;
    SocketCore* core = d->socket_core;

    std::vector<short> ready;
    while (!d->quit) {
        const bool incoming = d->wait(ls, true, {}, &ready);
        if (d->quit) break;
        if (!incoming) continue;
        Socket* client = core->accept_connection(ls);
        if (!client) continue;
        d->limit_silence(client);
        if (!d->threaded) {
            // Not served: closed at once.
            core->kill_socket(client);
            continue;
        }
        d->reap_finished();

        TcpServerData::Client* c = new TcpServerData::Client();
        c->owner = d;
        c->socket = client;
        c->params.server = this;
        c->params.socket_core = core;
        c->params.listen_socket = ls;
        c->params.port = port;
        c->params.client_socket = client;
        c->params.client_proc_v2 = d->client_proc_v2;
        c->params.user_data = d->user_data;
        c->params.accepted = ++d->accepted;
        bool placed = false, full = true;
        {
            LockScope guard(d->lock);
            for (TcpServerData::Client*& slot : d->slots) {
                if (slot) continue;
                full = false;
                if (d->start_client(c, true)) {
                    slot = c;
                    placed = true;
                }
                break;
            }
        }
        if (full && d->refused_proc) {
            d->refused_proc(d->refused_user_data);
        } else if (full) {
            logmgr()->tracef_error("KSC::TcpServer::run() - unable to handle new TCP connection: max client "
                                   "threads (%d) reached.",
                                   MAX_CLIENT_THREADS);
        }
        if (!placed) {
            core->kill_socket(client);
            delete c;
        }
    }

    d->close_listen_socket();
    d->running = false;
    return 0;
}

bool TcpServer::send_stop_message() {
    TcpServerData* d = _data;
    LockScope guard(d->lock);
    if (!d->socket_core || !d->listen_socket) return false;
    // The flag first: whatever the loop does next, it sees it before it serves anyone else.
    d->quit = true;
    const char byte = 1;
    if (write(d->wake_write, &byte, 1) < 0) {
        // Full: a wake-up is already waiting.
    }
    // Procedures blocked in a receive return; their threads still close their own sockets.
    for (TcpServerData::Client* c : d->slots) {
        if (c) d->socket_core->shutdown_socket(c->socket);
    }
    for (TcpServerData::Client* c : d->run_clients)
        d->socket_core->shutdown_socket(c->socket);
    if (d->inline_client) d->socket_core->shutdown_socket(d->inline_client);
    return true;
}

bool TcpServer::cleanup_client_threads() {
    TcpServerData* d = _data;
    std::vector<TcpServerData::Client*> all;
    {
        LockScope guard(d->lock);
        if (!d->socket_core) return false;
        for (TcpServerData::Client*& slot : d->slots) {
            if (!slot) continue;
            all.push_back(slot);
            slot = nullptr;
        }
        all.insert(all.end(), d->run_clients.begin(), d->run_clients.end());
        d->run_clients.clear();
        for (TcpServerData::Client* c : all)
            d->socket_core->shutdown_socket(c->socket);
    }
    for (TcpServerData::Client* c : all)
        d->join_and_free(c);
    return true;
}

bool TcpServer::stop() {
    cleanup_client_threads();
    _data->drop_unrun_listen_socket();
    // Taken out under the lock: a stop request made meanwhile finds the layer whole or not at all.
    SocketCore* core = nullptr;
    {
        LockScope guard(_data->lock);
        std::swap(core, _data->socket_core);
    }
    if (core) {
        core->stop();
        delete core;
    }
    return true;
}

} // namespace ksc
