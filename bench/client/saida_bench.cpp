// How long the client program takes to end once its window has closed
// ("Sair" pressed), against a bare Qt program that shows one dialog and ends
// the same way, both in fresh processes on the offscreen platform (or the
// desktop when DISPLAY is set). The time runs from the window's close, as the
// program itself reads the monotonic clock, to the moment it is reaped here.
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace b = qnd::bench;
namespace fs = std::filesystem;

namespace {

// Runs the probe in `mode` and gives the seconds from its window's close to
// its end; stops the benchmark when the probe fails.
double exit_seconds(const char* mode) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string probe = QND_SONDA_SAIDA, arg = mode;
    char* argv[] = {probe.data(), arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string line;
    char buf[64];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) line.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ended = b::now();
    ::close(fds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty()) {
        std::fprintf(stderr, "the %s probe failed\n", mode);
        std::exit(1);
    }
    return ended - std::strtod(line.c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "client_exit_bench", "",
        "The client program from its window's close (\"Sair\") to the end of its process, in fresh\n"
        "processes, against a bare Qt program that shows one dialog and ends the same way; on the\n"
        "offscreen platform unless DISPLAY is set. QND_BENCH_PAIRS sets the number of pairs.",
        0);
    if (std::getenv("DISPLAY") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The client's configuration and data stay in a folder of the run's own.
    const fs::path folder = b::make_scratch("client_exit_bench", b::ScratchPlace::Temporary);
    setenv("QND_WINDIR", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    if (std::getenv("QND_LIBDIR") == nullptr) setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);

    // One process per run: a sample is one run, whatever it lasts.
    b::Settings settings = b::default_settings();
    settings.min_sample_seconds = 0;
    b::print_conditions(settings);
    b::print_header("client: window closed to process end", "bare Qt dialog program: the same");
    const auto r = b::compare_timed([] { return exit_seconds("cliente"); }, [] { return exit_seconds("ancora"); },
                                    settings);
    b::print_row("exit", r);
    std::printf("client exit: median %.1f ms [%.1f-%.1f] (goal: under 300 ms)\n", r.ours_seconds.median * 1e3,
                r.ours_seconds.min * 1e3, r.ours_seconds.max * 1e3);
    return 0;
}
