/*
 * Listens on a Unix stream socket for one-line raise requests from processes of the same user,
 * runs the owner's callback for each valid one and replies "ok". The constructor binds the socket,
 * sets its file to mode 0600, listens, and then starts a thread whose run() polls the listening
 * socket and an eventfd. The destructor writes to that eventfd to end the thread, joins it and
 * removes the socket file. The callback lives in a shared Target with an alive flag, so a call
 * queued to the Qt thread after destruction does nothing. request_raise is the asking side: it
 * connects, sends the request and waits for the reply.
 */
#include "platform/gui/raise_channel.hpp"

#include "platform/unique_fd.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qnd::gui {
namespace {

// serve_one compares the whole text it read with this, newline included, so "raise" without its
// newline or with extra bytes after it is ignored.
constexpr std::string_view kRequest = "raise\n";
constexpr std::string_view kReply = "ok\n";
// Each wait for more bytes of a request lasts at most this long, and the listener thread serves
// nothing else meanwhile.
constexpr int kRequestWaitMs = 1000;

// The copy takes the terminating NUL too, so a path of sizeof(sun_path) bytes or more is refused.
bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
    const std::string& s = path.native();
    if (s.size() >= sizeof(addr.sun_path)) return false;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// On EINTR the poll is restarted with the full timeout again; false on timeout or error.
bool wait_readable(int fd, int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// MSG_NOSIGNAL turns a peer that already closed into an EPIPE error instead of a SIGPIPE that
// would end the process.
bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one short line, or whatever arrived before the time ran out.
std::string read_line(int fd, int timeout_ms) {
    std::string got;
    char buf[16];
    // The 32-byte cap stops a peer that never sends a newline, yet it can be passed by one chunk:
    // 31 bytes plus a 16-byte recv gives 47.
    while (got.size() < 32 && got.find('\n') == std::string::npos) {
        if (!wait_readable(fd, timeout_ms)) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Compares the credentials recorded for the connecting process with this process's effective uid;
// a failed getsockopt rejects the peer.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

}  // namespace

struct RaiseListener::State {
    std::filesystem::path path;
    UniqueFd listener;
    UniqueFd stop;  // an eventfd that wakes the thread to end it

    // The callback and whether it may still run. A queued call may reach the
    // application's thread after the listener is gone; it then does nothing.
    struct Target {
        // Recursive, so the thread that holds it while on_raise runs may lock it again.
        std::recursive_mutex mutex;
        std::function<void()> on_raise;
        bool alive = true;
    };
    // Shared so each queued call keeps the Target alive after State is freed.
    std::shared_ptr<Target> target = std::make_shared<Target>();
    std::jthread thread;

    // With an application the call is queued and the reply is sent before on_raise runs; without
    // one it runs on this thread before the reply.
    void dispatch() const {
        auto call = [t = target] {
            const std::lock_guard lock(t->mutex);
            if (t->alive && t->on_raise) t->on_raise();
        };
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, call, Qt::QueuedConnection);
        } else {
            call();
        }
    }

    // A rejected connection is closed with no reply, so request_raise on the other side reads ""
    // and returns false.
    void serve_one(int fd) const {
        UniqueFd conn(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn || !peer_is_this_user(conn.get())) return;
        if (read_line(conn.get(), kRequestWaitMs) != kRequest) return;
        dispatch();
        send_all(conn.get(), kReply);
    }

    void run() const {
        pollfd fds[2] = {{listener.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
        for (;;) {
            const int r = ::poll(fds, 2, -1);
            if (r < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Checked before the listener, so a stop request wins even when a connection is also
            // pending.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) != 0) serve_one(listener.get());
        }
    }
};

// Any failure below returns with no listener and no thread: listening() is false and the
// destructor only marks the target dead.
RaiseListener::RaiseListener(std::filesystem::path socket_path, std::function<void()> on_raise)
    : state_(std::make_unique<State>()) {
    state_->path = std::move(socket_path);
    state_->target->on_raise = std::move(on_raise);

    sockaddr_un addr{};
    if (!make_address(state_->path, addr)) return;
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
    if (!sock || !stop) return;
    ::unlink(state_->path.c_str());
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return;
    // Only this user may connect, whatever the folder's rights are; nobody
    // can connect before listen(), so the mode is set in time.
    if (::chmod(state_->path.c_str(), 0600) != 0 || ::listen(sock.get(), 4) != 0) {
        ::unlink(state_->path.c_str());
        return;
    }

    // Stored only after every step succeeded, so listening() means fully set up.
    state_->listener = std::move(sock);
    state_->stop = std::move(stop);
    // The raw State pointer stays valid because the destructor joins before state_ is freed.
    state_->thread = std::jthread([s = state_.get()] { s->run(); });
}

RaiseListener::~RaiseListener() {
    if (state_->thread.joinable()) {
        const std::uint64_t one = 1;
        // Adding 1 to the eventfd makes it readable, which wakes run()'s poll.
        [[maybe_unused]] const ssize_t n = ::write(state_->stop.get(), &one, sizeof one);
        state_->thread.join();
        ::unlink(state_->path.c_str());
    }
    // Taken under the mutex, so a queued call that is already running finishes first, and any
    // later one sees alive false.
    const std::lock_guard lock(state_->target->mutex);
    state_->target->alive = false;
}

bool RaiseListener::listening() const { return static_cast<bool>(state_->listener); }

bool request_raise(const std::filesystem::path& socket_path, int timeout_ms) {
    sockaddr_un addr{};
    if (!make_address(socket_path, addr)) return false;
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return false;
    int r;
    do {
        r = ::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return false;
    if (!send_all(sock.get(), kRequest)) return false;
    // Also false when nothing arrives in time or the holder closes without replying.
    return read_line(sock.get(), timeout_ms) == kReply;
}

}  // namespace qnd::gui
