#pragma once
// A private X server (Xvfb) for the benchmark's pass under a real X
// server: started on a display number of its own choosing, reachable only
// through its local socket, ended (SIGTERM, then waited for) when the
// object goes, and also when the benchmark dies first (the server is told
// by the kernel and removes its socket and lock as it ends).
#include <sys/types.h>

#include <string>

namespace qnd::bench {

class PrivateXServer {
public:
    // Starts Xvfb from PATH; display() is empty when it is missing or did
    // not name a display within a few seconds.
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    [[nodiscard]] const std::string& display() const noexcept { return display_; }  // ":N"

private:
    void stop() noexcept;

    pid_t pid_ = -1;
    std::string display_;
};

// Runs `work` in a forked copy of this process and waits for it; its exit
// status (1 when it could not run or did not end by itself). The copy dies
// with this process. Called before anything here has started a thread
// (no Qt application yet): the copy then holds all of the program's state.
[[nodiscard]] int run_in_child(int (*work)(void*), void* context);

}  // namespace qnd::bench
