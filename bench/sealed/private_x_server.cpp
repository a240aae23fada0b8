#include "bench/sealed/private_x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qnd::bench {
namespace {

// Dies with the process that forked it.
void die_with_parent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
}

// Waits for `pid`, at most `seconds`; its status, or -1.
int wait_for(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() > until) return -1;
        ::usleep(10000);
    }
}

}  // namespace

PrivateXServer::PrivateXServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        die_with_parent(parent);
        // The display number goes out on the pipe's write end, kept open
        // across exec; what the server says goes nowhere.
        ::close(fds[0]);
        const int fd = ::fcntl(fds[1], F_DUPFD, 3);  // without close-on-exec
        const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0 || quiet < 0) ::_exit(127);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        const std::string fd_text = std::to_string(fd);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        return;
    }
    // The server writes its display number and a newline once it listens.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        stop();
        return;
    }
    display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop() noexcept {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (wait_for(pid_, 10) < 0) {
        ::kill(pid_, SIGKILL);
        (void)wait_for(pid_, 10);
    }
    pid_ = -1;
    display_.clear();
}

int run_in_child(int (*work)(void*), void* context) {
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        die_with_parent(parent);
        const int status = work(context);
        std::fflush(nullptr);
        // The scratch folder and everything else stay the parent's to end.
        ::_exit(status);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace qnd::bench
