// One delivery's cost against the number of deliveries the reception store
// already keeps, in two parts.
//
// A send to a running server: a sender process (reception_sender) sends one
// declaration through the transmission's session and dialog, the key
// exchange through the key-media kit, as the client sends, to a server of
// this process whose store keeps K deliveries; the anchor, in alternating
// pairs of the same run: the same send to a server whose store keeps none
// (but the few this run delivered). Process start-up is outside both: the
// clock starts when the sender is ready and is told to go, and stops when it
// prints the result of its send. The processor time of this process over a
// send, which is the receiving server's alone, is printed per side.
//
// A fresh server: the program reception-server started as its own process
// on the store that keeps K deliveries, timed from its start to its
// "listening" line, then its first send, the sender made ready before the
// server started and told to go as soon as it listens, then a later send to
// the same server; the anchor, in alternating pairs: the same on the store
// that keeps none. Whatever a server pays once per process and store (the
// start-up sweep, the listing of what killed writers left) falls in its
// start or its first send here.
//
// The kept deliveries are made by linking their three files ("N.sel",
// "N.cab", "N.rec", the server's naming) straight into the store, not by
// sending them.
//
// The goals: with the largest K (100,000 by default), a send takes at most
// 1.5 times what it takes with none; with every K, a fresh server's start
// and its first send take at most 1.5 times the empty store's.
//
//   reception_store_bench [K...]      (default 10000 100000)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/reception/maquina.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"

extern char** environ;

namespace {

namespace b = qnd::bench;
namespace fs = std::filesystem;

constexpr double kGoal = 1.5;  // a send with K kept against one with none, at most
constexpr std::size_t kDeclarationBytes = 64 * 1024;

double processor_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The store holds deliveries 1 to `kept` (whatever else it holds stays):
// each number's three files linked to a model file of each kind, a fresh
// copy of the model whenever one has as many links as its file system takes.
bool keep_deliveries(const fs::path& store, const fs::path& models, std::uint64_t kept) {
    const int dir = ::open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    static int copies = 0;
    bool ok = true;
    for (std::uint64_t n = 1; n <= kept && ok; ++n) {
        for (const char* kind : {".sel", ".cab", ".rec"}) {
            const std::string name = std::to_string(n) + kind;
            const fs::path model = models / (std::string("model") + kind);
            if (::linkat(AT_FDCWD, model.c_str(), dir, name.c_str(), 0) == 0 || errno == EEXIST) continue;
            std::error_code ec;
            const fs::path fresh = models / ("model-" + std::to_string(++copies) + kind);
            ok = errno == EMLINK && fs::copy_file(model, fresh, ec) && !ec && ::rename(fresh.c_str(), model.c_str()) == 0 &&
                 ::linkat(AT_FDCWD, model.c_str(), dir, name.c_str(), 0) == 0;
        }
    }
    ::close(dir);
    return ok;
}

// One send by a fresh sender process, told to go once it is ready.
struct Send {
    double seconds = 0;
    double server_seconds = 0;  // this process's processor time over the send
    bool delivered = false;
};

// A fresh sender process, ready to send once told to go.
class Sender {
public:
    explicit Sender(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int go[2], told[2];
        if (::pipe2(go, O_CLOEXEC) != 0) return;
        if (::pipe2(told, O_CLOEXEC) != 0) {
            ::close(go[0]);
            ::close(go[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, told[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(go[0]);
        ::close(told[1]);
        go_ = go[1];
        told_ = told[0];
        // "ready\n", then after the go the send's code and its line's end.
        ready_ = pid_ > 0 && read_until(1) && said_ == "ready\n";
    }
    ~Sender() {
        if (go_ >= 0) ::close(go_);
        if (told_ >= 0) ::close(told_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Tells it to go and waits for the result of its send.
    Send go() {
        Send s;
        const double t0 = b::now();
        const double p0 = processor_seconds();
        ::close(go_);
        go_ = -1;
        const bool answered = ready_ && read_until(2);
        s.seconds = b::now() - t0;
        s.server_seconds = processor_seconds() - p0;
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        s.delivered = answered && WIFEXITED(status) && WEXITSTATUS(status) == 0 && said_ == "ready\n3000\n";
        return s;
    }

private:
    bool read_until(std::size_t lines) {
        char buffer[256];
        while (static_cast<std::size_t>(std::count(said_.begin(), said_.end(), '\n')) < lines) {
            const ssize_t k = ::read(told_, buffer, sizeof buffer);
            if (k <= 0) return false;
            said_.append(buffer, static_cast<std::size_t>(k));
        }
        return true;
    }

    pid_t pid_ = -1;
    int go_ = -1;
    int told_ = -1;
    bool ready_ = false;
    std::string said_;
};

Send send_once(const std::vector<std::string>& args) { return Sender(args).go(); }

// A port nobody listens on now, for a server started with --port.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
        port = ntohs(a.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
}

// The program reception-server as its own process, until stopped. It dies
// with this process, however this one ends.
class ServerProcess {
public:
    // Starts it and waits for its "listening" line: `seconds` is the time
    // from the start to that line; false when it does not come.
    bool start(const std::vector<std::string>& args, double& seconds) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        const pid_t parent = ::getpid();
        const double t0 = b::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(out[1], STDOUT_FILENO);
            if (null >= 0) ::dup2(null, STDERR_FILENO);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        while (pid_ > 0 && said.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            char buffer[128];
            const ssize_t k = ::read(out[0], buffer, sizeof buffer);
            if (k <= 0) break;
            said.append(buffer, static_cast<std::size_t>(k));
        }
        seconds = b::now() - t0;
        ::close(out[0]);
        return said.rfind("listening on port ", 0) == 0;
    }
    // SIGTERM, and the wait for its end.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~ServerProcess() { stop(); }

private:
    pid_t pid_ = -1;
};

// One fresh server on a store: its start, its first send (the sender
// ready before the server starts, told to go as soon as it listens) and a
// later send.
struct FreshRun {
    double start = 0;
    double first = 0;
    double later = 0;
    bool ok = false;
};

struct FreshSetup {
    std::vector<std::string> server;  // the program and its options but --store and --port
    std::vector<std::string> sender;  // the sender program and its arguments but the port
};

FreshRun fresh_run(const FreshSetup& setup, const fs::path& store) {
    FreshRun r;
    for (int attempt = 0; attempt < 3; ++attempt) {  // a port taken meanwhile: another
        const int port = free_port();
        std::vector<std::string> to_server = {setup.sender.front(), std::to_string(port)};
        to_server.insert(to_server.end(), setup.sender.begin() + 1, setup.sender.end());
        Sender first(to_server);
        std::vector<std::string> args = setup.server;
        args.insert(args.end(), {"--store", store.string(), "--port", std::to_string(port)});
        ServerProcess server;
        if (!server.start(args, r.start)) continue;
        const Send s1 = first.go();
        const Send s2 = send_once(to_server);
        server.stop();
        r.first = s1.seconds;
        r.later = s2.seconds;
        r.ok = s1.delivered && s2.delivered;
        break;
    }
    return r;
}

// Pairs of recorded runs (the warm-up pairs first, dropped) as the timer
// gives them: anchor / ours per pair.
b::PairResult paired(const std::vector<double>& ours, const std::vector<double>& anchor, int warmup) {
    std::vector<double> o, a, ratios;
    for (std::size_t i = static_cast<std::size_t>(warmup); i < ours.size() && i < anchor.size(); ++i) {
        o.push_back(ours[i]);
        a.push_back(anchor[i]);
        ratios.push_back(ours[i] > 0 ? anchor[i] / ours[i] : 0);
    }
    b::PairResult r;
    r.ratio = b::spread_of(ratios);
    r.ours_seconds = b::spread_of(o);
    r.anchor_seconds = b::spread_of(a);
    r.pairs = static_cast<int>(ratios.size());
    return r;
}

// A server of this process on `store`; ends the run when it cannot start.
std::unique_ptr<recepcao::ServidorRecepcao> start_server(const teste::ChavesTeste& keys, const fs::path& store) {
    recepcao::Configuracao c;
    c.chave_servidor_pem = keys.servidor_pem;
    c.chave_arquivo_pem = keys.arquivo_publico_pem;
    c.chave_recibo = "chave do banco de provas";
    c.pasta_recebidos = store.string();
    c.porta = 0;
    c.historico = 0;
    c.registrar = [](std::string_view) {};
    auto server = std::make_unique<recepcao::ServidorRecepcao>(c);
    std::string error;
    if (!server->iniciar(error)) {
        std::fprintf(stderr, "the reception server did not start on %s: %s\n", store.c_str(), error.c_str());
        std::exit(1);
    }
    return server;
}

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "reception_store_bench", "[K...]",
        "One send through the transmission (the key exchange through the kit) to a reception server\n"
        "whose store keeps K deliveries (default 10000 and 100000; at most four counts), against the\n"
        "same send to a store that keeps none, in alternating pairs; and the server's processor time per\n"
        "send on each side. Then reception-server started afresh as its own process on each store: its\n"
        "start (to \"listening\"), its first send (told to go as it listens) and a later one, against the\n"
        "same on the store that keeps none. Goals: with the largest K a send takes at most 1.5 times one\n"
        "with none; with every K a fresh server's start and first send at most 1.5 times the empty\n"
        "store's. Files in the temporary folder. QND_BENCH_PAIRS sets the number of pairs.",
        4);
    std::vector<std::uint64_t> counts;
    for (std::size_t k = 0; k < line.operand_count(); ++k) counts.push_back(line.number(k, 0, 1, 10000000));
    if (counts.empty()) counts = {10000, 100000};
    std::sort(counts.begin(), counts.end());

    const fs::path folder = b::make_scratch("reception_store_bench", b::ScratchPlace::Temporary);
    fs::create_directories(folder / "config");
    ::setenv("QND_WINDIR", (folder / "config").c_str(), 1);  // the kit's settings, not the user's
    if (std::getenv("QND_LIBDIR") == nullptr) ::setenv("QND_LIBDIR", QND_OUTPUT_DIR, 1);
    const teste::ChavesTeste& keys = teste::chaves();
    if (keys.arquivo_chave_kit.empty()) {
        std::fprintf(stderr, "the kit's key file could not be made\n");
        return 1;
    }

    // The declaration sent, and the files every kept delivery links to.
    const fs::path declaration = folder / "declaracao.sel";
    {
        std::mt19937 random(7);
        std::string bytes(kDeclarationBytes, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(declaration, std::ios::binary) << bytes;
    }
    const fs::path models = folder / "models";
    fs::create_directories(models);
    std::ofstream(models / "model.sel", std::ios::binary) << std::string(4096, 'D');
    std::ofstream(models / "model.cab", std::ios::binary) << std::string(200, 'C');
    std::ofstream(models / "model.rec", std::ios::binary) << std::string(300, 'R');
    const fs::path none = folder / "none", kept = folder / "kept";
    fs::create_directories(none);
    fs::create_directories(kept);
    ::chmod(none.c_str(), 0700);
    ::chmod(kept.c_str(), 0700);

    b::Settings settings = b::default_settings();
    settings.min_sample_seconds = 0;  // one send per sample
    b::print_conditions(settings);
    std::printf("one send of %zu KiB through the transmission and the kit, by a fresh sender process, to a server "
                "whose store keeps K deliveries;\nanchor: the same send to a store that keeps none (but the few this "
                "run delivered)\n",
                kDeclarationBytes / 1024);
    b::print_header("a store that keeps K", "a store that keeps none");
    int failures = 0;
    double last_ratio = 0;
    for (const std::uint64_t count : counts) {
        const double made_at = b::now();
        if (!keep_deliveries(kept, models, count)) {
            std::fprintf(stderr, "the kept deliveries could not be made in %s\n", kept.c_str());
            return 1;
        }
        const double making = b::now() - made_at;
        const auto with_none = start_server(keys, none);
        const auto with_kept = start_server(keys, kept);
        const auto sender = [&](int port) {
            return std::vector<std::string>{QND_SENDER, std::to_string(port), keys.modulo_hex, keys.arquivo_chave_kit,
                                            declaration.string(), "90000000001"};
        };
        const std::vector<std::string> to_kept = sender(with_kept->porta()), to_none = sender(with_none->porta());
        // Both sides deliver before they are timed: what a server pays once
        // for its store is the fresh servers' part below.
        const Send first_kept = send_once(to_kept), first_none = send_once(to_none);
        if (!first_kept.delivered || !first_none.delivered) {
            std::printf("%llu kept: a send was not delivered\n", static_cast<unsigned long long>(count));
            ++failures;
            continue;
        }
        std::vector<double> server_kept, server_none;
        const auto timed = [&](const std::vector<std::string>& args, std::vector<double>& server) {
            const Send s = send_once(args);
            failures += s.delivered ? 0 : 1;
            server.push_back(s.server_seconds);
            return s.seconds;
        };
        const b::PairResult r = b::compare_timed([&] { return timed(to_kept, server_kept); },
                                                 [&] { return timed(to_none, server_none); }, settings);
        with_kept->parar();
        with_none->parar();
        char label[64];
        std::snprintf(label, sizeof label, "%llu kept", static_cast<unsigned long long>(count));
        b::print_row(label, r);
        const double per_kept =
            (r.ours_seconds.median - r.anchor_seconds.median) / static_cast<double>(count);
        std::printf("%-30s server processor time per send %.2f ms (none kept: %.2f ms); %.2f us more per delivery kept;"
                    " %llu deliveries linked in %.1f s\n",
                    "", b::spread_of(server_kept).median * 1e3, b::spread_of(server_none).median * 1e3, per_kept * 1e6,
                    static_cast<unsigned long long>(count), making);
        last_ratio = r.ratio.median;
    }
    if (last_ratio > 0) {
        std::printf("goal: with %llu kept a send takes at most %.1f times one with none (ratio %.2f or more): %s\n",
                    static_cast<unsigned long long>(counts.back()), kGoal, 1 / kGoal,
                    last_ratio >= 1 / kGoal ? "met" : "NOT MET");
    }

    // A fresh server per run: on the store the first part left with the
    // largest K, on one made for each smaller K, and on the one that keeps
    // none (but the few deliveries of this run).
    const FreshSetup setup{{QND_SERVER, "--server-key", keys.servidor_pem, "--keyfile-public", keys.arquivo_publico_pem},
                           {QND_SENDER, keys.modulo_hex, keys.arquivo_chave_kit, declaration.string(), "90000000001"}};
    std::printf("\nreception-server started afresh on each store for every run: its start (to \"listening\"), its first "
                "send\n(the sender ready before the server starts, told to go as it listens), and a later send to it;\n"
                "anchor: the same on the store that keeps none (but the few this run delivered)\n");
    b::print_header("a fresh server, store keeps K", "the same, store keeps none");
    bool fresh_met = true;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const fs::path store = i + 1 == counts.size() ? kept : folder / ("kept-" + std::to_string(counts[i]));
        if (store != kept) {
            fs::create_directories(store);
            ::chmod(store.c_str(), 0700);
            if (!keep_deliveries(store, models, counts[i])) {
                std::fprintf(stderr, "the kept deliveries could not be made in %s\n", store.c_str());
                return 1;
            }
        }
        std::vector<FreshRun> with_kept, with_none;
        const auto run = [&](const fs::path& on, std::vector<FreshRun>& runs) {
            runs.push_back(fresh_run(setup, on));
            failures += runs.back().ok ? 0 : 1;
            return runs.back().start;
        };
        (void)b::compare_timed([&] { return run(store, with_kept); }, [&] { return run(none, with_none); }, settings);
        const auto of = [](const std::vector<FreshRun>& runs, double FreshRun::*field) {
            std::vector<double> v;
            for (const FreshRun& f : runs) v.push_back(f.*field);
            return v;
        };
        const b::PairResult start =
            paired(of(with_kept, &FreshRun::start), of(with_none, &FreshRun::start), settings.warmup_pairs);
        const b::PairResult first =
            paired(of(with_kept, &FreshRun::first), of(with_none, &FreshRun::first), settings.warmup_pairs);
        const b::PairResult later =
            paired(of(with_kept, &FreshRun::later), of(with_none, &FreshRun::later), settings.warmup_pairs);
        const std::string k = std::to_string(counts[i]) + " kept: ";
        b::print_row(k + "start", start);
        b::print_row(k + "first send", first);
        b::print_row(k + "later send", later);
        fresh_met = fresh_met && start.ratio.median >= 1 / kGoal && first.ratio.median >= 1 / kGoal;
    }
    std::printf("goal: with every K a fresh server's start and its first send take at most %.1f times the empty "
                "store's (ratio %.2f or more): %s\n",
                kGoal, 1 / kGoal, fresh_met ? "met" : "NOT MET");
    std::printf("machine at the end: %s\n", recepcao_bench::maquina().c_str());
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
