// Linked into every test program: under CTest (QND_TEST_TMP set), the
// program gets configuration, data and runtime folders of its own before any
// test runs, so no test reads or writes the configuration of the user who
// runs the suite, and cases run side by side never meet in a fixed folder.
// A test that needs a particular folder still sets the variable itself.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "QND_TEST_PRIVATE_ROOT";

class PrivateEnvironment {
public:
    PrivateEnvironment() {
        const char* tmp = std::getenv("QND_TEST_TMP");
        if (tmp == nullptr || *tmp == '\0') return;  // run by hand: the caller's environment stands
        // A program a test starts shares the folders of the test that started it.
        if (const char* inherited = std::getenv(kMarker); inherited != nullptr && *inherited != '\0') return;
        std::error_code ec;
        fs::create_directories(tmp, ec);
        std::string templ = (fs::path(tmp) / ("env-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (::mkdtemp(templ.data()) == nullptr) return;
        root_ = templ;
        fs::create_directories(root_ / "config", ec);
        fs::create_directories(root_ / "data", ec);
        fs::create_directory(root_ / "run", ec);
        fs::permissions(root_ / "run", fs::perms::owner_all, ec);
        ::unsetenv("QND_WINDIR");
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv(kMarker, root_.c_str(), 1);
    }
    ~PrivateEnvironment() {
        if (root_.empty() || ::getpid() != owner_) return;  // a forked child leaves them to its parent
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    PrivateEnvironment(const PrivateEnvironment&) = delete;
    PrivateEnvironment& operator=(const PrivateEnvironment&) = delete;

private:
    fs::path root_;
    pid_t owner_ = ::getpid();
};

const PrivateEnvironment private_environment;

}  // namespace
