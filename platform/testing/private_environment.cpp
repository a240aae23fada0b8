// Linked into every test program: under CTest (QND_TEST_TMP set), the
// program gets configuration and data folders of its own before any test
// runs, so no test reads or writes the files of the user who runs the suite,
// and cases run side by side never meet in a fixed folder. The runtime folder
// is the private per-user fallback, never the user's session folder: the
// shared sections' lock files there must outlive the libraries' last static
// objects, which run after anything this program could remove. A test that
// needs a particular folder still sets the variable itself.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "QND_TEST_PRIVATE_ROOT";

// Plain bytes, not a path object, which may be gone when the folders are
// removed.
char g_root[4096];
pid_t g_owner = 0;

__attribute__((constructor)) void make_private_folders() {
    const char* tmp = std::getenv("QND_TEST_TMP");
    if (tmp == nullptr || *tmp == '\0') return;  // run by hand: the caller's environment stands
    // A program a test starts shares the folders of the test that started it.
    if (const char* inherited = std::getenv(kMarker); inherited != nullptr && *inherited != '\0') return;
    std::error_code ec;
    fs::create_directories(tmp, ec);
    std::string templ = (fs::path(tmp) / ("env-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (templ.size() >= sizeof g_root || ::mkdtemp(templ.data()) == nullptr) return;
    const fs::path root = templ;
    fs::create_directories(root / "config", ec);
    fs::create_directories(root / "data", ec);
    ::unsetenv("QND_WINDIR");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // The runtime folder's last fallback lies in the cache: never the user's.
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv(kMarker, root.c_str(), 1);
    std::memcpy(g_root, templ.c_str(), templ.size() + 1);
    g_owner = ::getpid();
}

int remove_entry(const char* path, const struct stat*, int, FTW*) {
    ::remove(path);
    return 0;
}

// Runs after the program's own static objects are gone.
__attribute__((destructor)) void remove_private_folders() {
    if (g_root[0] == '\0' || ::getpid() != g_owner) return;  // a forked child leaves them to its parent
    ::nftw(g_root, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace
