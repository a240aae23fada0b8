#include "platform/gui/window_titles.hpp"

#include "platform/gui/raise_channel.hpp"
#include "platform/hex.hpp"
#include "platform/paths.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qnd {
namespace {

namespace fs = std::filesystem;

// Titles up to this length are named by their bytes in hex, so the folder can
// be read by eye; longer ones by a hash, to stay under the name length limit.
constexpr std::size_t kLongestHexTitle = 100;
// A lock held only for an instant by window_title_open() in another process
// is waited for; one held longer belongs to a live registration.
constexpr int kLockAttempts = 20;
constexpr auto kLockPause = std::chrono::milliseconds(10);

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string hex64(std::uint64_t v) {
    std::array<std::uint8_t, 8> bytes{};
    for (auto b = bytes.rbegin(); b != bytes.rend(); ++b, v >>= 8) *b = static_cast<std::uint8_t>(v & 0xFF);
    return hex_encode(bytes);
}

std::string title_key(std::string_view title) {
    if (title.size() > kLongestHexTitle) {
        return "h" + hex64(fnv1a(title)) + hex64(fnv1a(std::string(title) + '\x01'));
    }
    return "t" + hex_encode(std::span(reinterpret_cast<const std::uint8_t*>(title.data()), title.size()));
}

fs::path titles_dir() {
    fs::path dir = paths::runtime_dir() / "titles";
    // Usually there already; when it cannot be made, the opens below fail.
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

fs::path lock_path(std::string_view title) { return titles_dir() / (title_key(title) + ".lock"); }

// Short, since a local socket's path is limited to about a hundred bytes.
fs::path socket_path(std::string_view title) {
    return titles_dir() / ("r" + hex64(fnv1a(title_key(title))) + ".sock");
}

bool same_file(int fd, const fs::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Opens and locks the title's file exclusively; -1 when another live
// registration holds it. A file that its holder unlinked between our open and
// our lock is not the title's file any more, so the open is retried.
int take_title_lock(const fs::path& path) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (same_file(fd, path)) return fd;
            ::close(fd);
            continue;
        }
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) return -1;
        std::this_thread::sleep_for(kLockPause);
    }
    return -1;
}

}  // namespace

struct WindowTitleRegistration::State {
    fs::path lock;
    int fd = -1;
    std::unique_ptr<gui::RaiseListener> listener;
};

WindowTitleRegistration::WindowTitleRegistration(std::string_view title, std::function<void()> on_raise)
    : state_(std::make_unique<State>()) {
    state_->lock = lock_path(title);
    state_->fd = take_title_lock(state_->lock);
    // The socket belongs to whoever holds the title; without the lock there
    // is nothing of ours to raise.
    if (state_->fd >= 0 && on_raise) {
        state_->listener = std::make_unique<gui::RaiseListener>(socket_path(title), std::move(on_raise));
    }
}

WindowTitleRegistration::~WindowTitleRegistration() {
    state_->listener.reset();
    if (state_->fd >= 0) {
        // Unlinked while still locked: a late opener either finds no file or
        // locks an orphan that no lookup by name reaches.
        ::unlink(state_->lock.c_str());
        ::close(state_->fd);
    }
}

bool window_title_open(std::string_view title) {
    const fs::path path = lock_path(title);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK;
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return held;
}

bool raise_window(std::string_view title) { return gui::request_raise(socket_path(title)); }

}  // namespace qnd
