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
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
    char shared_prefix[64] = {};  // "qndbench<number>-"
    char runtime[PATH_MAX] = {};  // the folder of the run locks and the sections' lock files (shared state)
    char marker[PATH_MAX] = {};   // the file this run holds for its number while it lives
    char number[16] = {};         // the run's number: its process's, unless another run holds that one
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
    if (g_removal.marker[0] != '\0') ::unlink(g_removal.marker);
}

// The number `text` holds whole (at most 9 digits), or empty.
std::string_view number_of(std::string_view text) {
    if (text.empty() || text.size() > 9) return {};
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
    }
    return text;
}

// "qnd-...qndbench<number>-...": shared state of the run of that number;
// the number, or empty.
std::string_view shared_state_number(std::string_view name) {
    if (!name.starts_with("qnd-")) return {};
    for (std::size_t at = name.find(kPrefixWord); at != std::string_view::npos; at = name.find(kPrefixWord, at + 1)) {
        const std::string_view rest = name.substr(at + kPrefixWord.size());
        const std::size_t dash = rest.find('-');
        const std::string_view number = dash == std::string_view::npos ? std::string_view() : number_of(rest.substr(0, dash));
        if (!number.empty()) return number;
    }
    return {};
}

// "qnd-bench-<name>-<number>": the scratch folder of the run of that number.
bool scratch_folder_name(std::string_view name) {
    if (!name.starts_with(kFolderStart)) return false;
    const std::size_t dash = name.rfind('-');
    return dash >= kFolderStart.size() + 1 && !number_of(name.substr(dash + 1)).empty();
}

// The file a run holds, under the shared-state folder's birth lock, for as
// long as it lives: it claims the run's number there, and tells the next
// runs that the run's shared state is a live run's.
std::string marker_name(std::string_view number) {
    return "qnd-lock-" + std::string(kPrefixWord) + std::string(number) + "-bench-run";
}

// What runs killed outright left of their shared state in /dev/shm and in
// the shared-state folder: a run's files go only when its marker is free
// (or missing, as a run of an earlier build left it), each only the user's
// own and unheld. The folder is held meanwhile, so no run claims the
// number between the look at its marker and the last removal.
void remove_dead_runs_state(const fs::path& runtime) {
    std::set<std::string> numbers;
    const std::vector<fs::path> places = {"/dev/shm", runtime};
    std::vector<std::pair<fs::path, std::string>> files;
    for (const fs::path& place : places) {
        std::error_code ec;
        for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const std::string_view number = shared_state_number(name);
            if (number.empty()) continue;
            numbers.emplace(number);
            files.emplace_back(it->path(), std::string(number));
        }
    }
    for (const std::string& number : numbers) {
        const UniqueFd held = hold_folder_for_cleaning(runtime);
        if (!held) return;  // a run is being born, or the folder keeps no locks: another time
        const fs::path marker = runtime / marker_name(number);
        struct stat st {};
        if (::lstat(marker.c_str(), &st) == 0 && !remove_if_unheld(marker, LeftoverKind::Files)) continue;  // alive
        for (const auto& [path, of] : files) {
            if (of == number) (void)remove_if_unheld(path, LeftoverKind::Files);
        }
    }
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

// Once per process: what dead runs left of their shared state, the run's
// number and kit prefix, the handlers and the removal at exit.
void prepare_run() {
    g_removal.owner = ::getpid();
    const std::string pid = std::to_string(::getpid());
    ::setenv("QND_SHM_PREFIX", (std::string(kPrefixWord) + pid + "-").c_str(), 1);
    const fs::path lock = run_lock_path("scratch");
    const fs::path runtime = lock.empty() ? fs::path() : lock.parent_path();
    copy_into(g_removal.runtime, runtime.string());

    // The number is this process's, or, when a live run of another pid
    // namespace holds that one, this process's with a digit or two more:
    // the marker, made exclusively and held, claims it.
    std::string number = pid;
    if (!runtime.empty()) {
        remove_dead_runs_state(runtime);
        int tried = 0;
        HeldEntry marker = make_held(runtime, NewEntry::File, 0600, [&] {
            number = tried == 0 ? pid : pid + std::to_string(tried);
            ++tried;
            return marker_name(number);
        });
        if (!marker) fail(runtime.string() + ": no number of its own: " + std::strerror(marker.error));
        copy_into(g_removal.marker, marker.path.string());
        (void)marker.fd.release();  // held until the process ends
    }
    const std::string prefix = std::string(kPrefixWord) + number + "-";
    copy_into(g_removal.shared_prefix, prefix);
    copy_into(g_removal.number, number);
    ::setenv("QND_SHM_PREFIX", prefix.c_str(), 1);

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
    const fs::path folder = base / (std::string(kFolderStart) + std::string(name) + "-" + g_removal.number);
    const int count = g_removal.folder_count.load();
    for (int k = 0; k < count; ++k) {
        if (folder == g_removal.folders[k]) return folder;
    }
    if (count == kMaxFolders) fail("a run makes one folder per place");
    if (folder.string().size() >= PATH_MAX) fail(folder.string() + " is too long");

    // What killed runs left here: nobody holds their lock, nor the birth
    // lock of the place. A live run's folder of this name (a run of this
    // number in another pid namespace, with another shared-state folder)
    // stays, and this run fails below.
    (void)remove_abandoned(base, scratch_folder_name, LeftoverKind::Folders);

    // Held, without exec, for as long as this process lives; children that
    // share the descriptor share the hold.
    HeldEntry made = make_held(base, NewEntry::Folder, 0700, [&] { return folder.filename().string(); });
    if (!made) fail(folder.string() + ": " + std::strerror(made.error));
    (void)made.fd.release();
    copy_into(g_removal.folders[count], folder.string());
    g_removal.folder_count.store(count + 1);
    if (count == 0) {
        // The test helpers' keys and folders of a run lie in its scratch.
        const fs::path helpers = folder / "helpers";
        std::error_code ec;
        fs::create_directories(helpers, ec);
        ::setenv("QND_TEST_PRIVATE_ROOT", helpers.c_str(), 1);
    }
    return folder;
}

std::string_view shared_prefix() { return g_removal.shared_prefix; }

}  // namespace qnd::bench
