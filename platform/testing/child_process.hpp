#pragma once
// For tests: a program in a process of its own, started at once with this
// process's environment and the changes asked (a variable set, or taken
// away), in a folder of the test's choosing and with its outputs in files;
// waited for with a bound, since more is a hang, and killed if the test
// ends first.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace qnd::testing {

struct ChildSetup {
    // Variables set, or taken away (without a value), over this process's.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::filesystem::path folder;  // its current folder; empty: this process's
    std::filesystem::path out;     // its standard output; empty: this process's
    std::filesystem::path err;     // its standard error (may be `out`); empty: this process's
    bool no_input = false;         // its standard input from /dev/null
    // Run in the child just before the program starts, with only the calls
    // that are safe there; false ends the child with status 125.
    std::function<bool()> before;
};

class ChildProcess {
public:
    // argv[0] is the program's path.
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildSetup& setup = {}) {
        // All the child needs is made before the fork: a copy of a process
        // with threads may only make safe calls until it runs the program.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string pair = *e;
            const std::string name = pair.substr(0, pair.find('='));
            bool changed = false;
            for (const auto& [n, v] : setup.env) changed = changed || n == name;
            if (!changed) env.push_back(pair);
        }
        for (const auto& [name, value] : setup.env) {
            if (value) env.push_back(name + "=" + *value);
        }
        std::vector<std::string> args = argv;
        std::vector<char*> args_c, env_c;
        for (std::string& a : args) args_c.push_back(a.data());
        args_c.push_back(nullptr);
        for (std::string& e : env) env_c.push_back(e.data());
        env_c.push_back(nullptr);
        const bool err_to_out = !setup.err.empty() && setup.err == setup.out;
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (!setup.out.empty() && !redirect(setup.out, STDOUT_FILENO)) ::_exit(126);
        if (err_to_out ? ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0
                       : !setup.err.empty() && !redirect(setup.err, STDERR_FILENO))
            ::_exit(126);
        if (setup.no_input) {
            const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (none < 0 || ::dup2(none, STDIN_FILENO) < 0) ::_exit(126);
        }
        if (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ::_exit(125);
        if (setup.before && !setup.before()) ::_exit(125);
        ::execve(args_c[0], args_c.data(), env_c.data());
        ::_exit(127);
    }
    ~ChildProcess() { kill(); }
    ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    // Whether it has ended; then `status` holds its exit status (-1 when it
    // did not exit).
    bool ended(int* status) {
        int s = 0;
        if (pid_ <= 0) return true;
        if (::waitpid(pid_, &s, WNOHANG) != pid_) return false;
        pid_ = -1;
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
        return true;
    }

    // Its exit status (-1 when it did not exit), waited for at most `limit`:
    // past it the program is killed and the test fails.
    int wait(std::chrono::milliseconds limit = std::chrono::minutes(1)) {
        int status = -1;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ended(&status)) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "a program hung";
                kill();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }

    // Killed, and its end waited for.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    static bool redirect(const std::filesystem::path& file, int to) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        return fd >= 0 && ::dup2(fd, to) >= 0;
    }

    pid_t pid_ = -1;
};

}  // namespace qnd::testing
