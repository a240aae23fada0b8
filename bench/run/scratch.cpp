#include "bench/run/scratch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/leftovers.hpp"
#include "platform/run_lock.hpp"

namespace fs = std::filesystem;

namespace qnd::bench {

namespace {

constexpr std::string_view kFolderStart = "qnd-bench-";
constexpr std::string_view kPrefixWord = "qndbench";
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxFolders = 2;

// What the signal handler removes, kept as plain bytes: it may run while
// anything else is half done and must not allocate.
struct Removal {
    pid_t owner = 0;
    char folders[kMaxFolders][PATH_MAX] = {};
    std::atomic<int> folder_count{0};
    char shared_prefix[64] = {};  // "qndbench<pid>-"
    char runtime[PATH_MAX] = {};  // the folder of the run locks and the sections' lock files (shared state)
};
Removal g_removal;

// The system's own names ("qnd-..."), of this run's shared state.
bool of_this_run(const char* name) {
    return std::strncmp(name, "qnd-", 4) == 0 && std::strstr(name, g_removal.shared_prefix) != nullptr;
}

bool dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Async-signal-safe from here to on_stop: system calls on descriptors and
// buffers on the stack.

// Calls `each` with the name of every entry of the open folder `dir`, from
// where the folder's position stands; true when `each` answered true once.
template <typename Each>
bool for_each_entry(int dir, Each each) {
    bool any = false;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
        if (n <= 0) return any;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!dot_or_dot_dot(entry->d_name) && each(entry->d_name)) any = true;
        }
    }
}

// Removes everything `dir` holds; passes over it again while a pass removed
// something (entries removed during a listing may hide others, and the
// run's other threads may still be writing).
void remove_contents(int dir, int depth) {
    for (int pass = 0; pass < 16; ++pass) {
        if (::lseek(dir, 0, SEEK_SET) != 0) return;
        const bool removed = for_each_entry(dir, [&](const char* name) {
            if (::unlinkat(dir, name, 0) == 0) return true;
            if (errno != EISDIR || depth >= 32) return false;
            const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) return false;
            remove_contents(sub, depth + 1);
            ::close(sub);
            return ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
        });
        if (!removed) return;
    }
}

void remove_tree(const char* path) {
    for (int round = 0; round < 8; ++round) {
        const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) return;
        remove_contents(dir, 0);
        ::close(dir);
        if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
    }
}

// The files of `folder` that hold this run's shared state: the segments of
// the kit's sections, their lock files, the run locks.
void remove_shared_state(const char* folder) {
    if (folder[0] == '\0' || g_removal.shared_prefix[0] == '\0') return;
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)for_each_entry(dir, [&](const char* name) { return of_this_run(name) && ::unlinkat(dir, name, 0) == 0; });
    ::close(dir);
}

void remove_everything() {
    const int count = g_removal.folder_count.load();
    for (int k = 0; k < count; ++k) remove_tree(g_removal.folders[k]);
    remove_shared_state("/dev/shm");
    remove_shared_state(g_removal.runtime);
}

void on_stop(int signal_number) {
    // A child forked without exec leaves the run's scratch to the run.
    if (::getpid() == g_removal.owner) remove_everything();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    // Blocked while this handler runs: it ends the program as soon as it returns.
    ::raise(signal_number);
}

void at_exit() {
    if (::getpid() != g_removal.owner) return;
    const int count = g_removal.folder_count.load();
    for (int k = 0; k < count; ++k) {
        std::error_code ec;
        fs::remove_all(g_removal.folders[k], ec);
    }
}

// The process id that `text` holds whole, or 0.
pid_t pid_of(std::string_view text) {
    if (text.empty() || text.size() > 9) return 0;
    pid_t pid = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// "qnd-...qndbench<pid>-...": shared state of the run of process <pid>.
LeftoverName shared_state_name(std::string_view name) {
    if (!name.starts_with("qnd-")) return {};
    for (std::size_t at = name.find(kPrefixWord); at != std::string_view::npos; at = name.find(kPrefixWord, at + 1)) {
        const std::string_view rest = name.substr(at + kPrefixWord.size());
        const std::size_t dash = rest.find('-');
        const pid_t pid = dash == std::string_view::npos ? 0 : pid_of(rest.substr(0, dash));
        if (pid != 0) return {true, pid};
    }
    return {};
}

// "qnd-bench-<name>-<pid>": the scratch folder of the run of process <pid>.
LeftoverName scratch_folder_name(std::string_view name) {
    if (!name.starts_with(kFolderStart)) return {};
    const std::size_t dash = name.rfind('-');
    if (dash < kFolderStart.size() + 1) return {};
    const pid_t pid = pid_of(name.substr(dash + 1));
    return {pid != 0, pid};
}

template <std::size_t N>
void copy_into(char (&target)[N], std::string_view text) {
    const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

bool plain_word(std::string_view word) {
    if (word.empty() || word.size() > 64) return false;
    for (const char c : word) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "cannot make the benchmark's scratch: %s\n", why.c_str());
    std::exit(1);
}

// Once per process: the run's kit prefix, what dead runs left of theirs,
// the handlers and the removal at exit.
void prepare_run() {
    g_removal.owner = ::getpid();
    const std::string pid = std::to_string(::getpid());
    const std::string prefix = std::string(kPrefixWord) + pid + "-";
    copy_into(g_removal.shared_prefix, prefix);
    ::setenv("QND_SHM_PREFIX", prefix.c_str(), 1);
    const fs::path lock = run_lock_path("scratch");
    const fs::path runtime = lock.empty() ? fs::path() : lock.parent_path();
    copy_into(g_removal.runtime, runtime.string());

    // The kit's sections and locks of runs killed outright (only the
    // user's own, none a live process holds locked, their run's process gone).
    (void)remove_abandoned("/dev/shm", shared_state_name, LeftoverKind::Files);
    if (!runtime.empty()) (void)remove_abandoned(runtime, shared_state_name, LeftoverKind::Files);

    struct sigaction stop {};
    stop.sa_handler = on_stop;
    ::sigemptyset(&stop.sa_mask);
    for (const int s : kStopSignals) ::sigaddset(&stop.sa_mask, s);
    for (const int s : kStopSignals) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &stop, nullptr);
    }
    std::atexit(at_exit);
}

fs::path place_folder(ScratchPlace place) {
    if (place == ScratchPlace::Memory && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temporary;
}

}  // namespace

fs::path make_scratch(std::string_view name, ScratchPlace place) {
    if (!plain_word(name)) fail("'" + std::string(name) + "' is not a plain word");
    if (g_removal.owner != ::getpid()) prepare_run();
    const fs::path base = place_folder(place);
    const fs::path folder = base / (std::string(kFolderStart) + std::string(name) + "-" + std::to_string(::getpid()));
    const int count = g_removal.folder_count.load();
    for (int k = 0; k < count; ++k) {
        if (folder == g_removal.folders[k]) return folder;
    }
    if (count == kMaxFolders) fail("a run makes one folder per place");
    if (folder.string().size() >= PATH_MAX) fail(folder.string() + " is too long");

    // What killed runs left here: their process is gone and their lock free.
    (void)remove_abandoned(base, scratch_folder_name, LeftoverKind::Folders);

    // The name carries this process's id: whatever holds it is a dead run's.
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (::mkdir(folder.c_str(), 0700) != 0) fail(folder.string() + ": " + std::strerror(errno));
    // Held, without exec, for as long as this process lives; children that
    // share the descriptor share the hold.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0 || !hold_while_alive(held)) {
        const int err = errno;
        fs::remove_all(folder, ec);
        fail(folder.string() + ": " + std::strerror(err));
    }
    copy_into(g_removal.folders[count], folder.string());
    g_removal.folder_count.store(count + 1);
    if (count == 0) {
        // The test helpers' keys and folders of a run lie in its scratch.
        const fs::path helpers = folder / "helpers";
        fs::create_directories(helpers, ec);
        ::setenv("QND_TEST_PRIVATE_ROOT", helpers.c_str(), 1);
    }
    return folder;
}

std::string_view shared_prefix() { return g_removal.shared_prefix; }

}  // namespace qnd::bench
