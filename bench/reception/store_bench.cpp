// One delivery's cost against the number of deliveries the reception store
// already keeps. A sender process (reception_sender) sends one declaration
// through the transmission's session and dialog, the key exchange through
// the key-media kit, as the client sends, to a server of this process whose
// store keeps K deliveries; the anchor, in alternating pairs of the same run:
// the same send to a server whose store keeps none (but the few this run
// delivered). Process start-up is outside both: the clock starts when the
// sender is ready and is told to go, and stops when it prints the result of
// its send; the first send after a server's start, which may pay once for
// what its store holds, is shown apart. The kept deliveries are made by
// linking their three files ("N.sel", "N.cab", "N.rec", the server's
// naming) straight into the store, not by sending them. The processor time
// of this process over a send, which is the receiving server's alone, is
// printed per side.
//
// The goal: with the largest K (100,000 by default), a send takes at most
// 1.5 times what it takes with none.
//
//   reception_store_bench [K...]      (default 10000 100000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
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

Send send_once(const std::vector<std::string>& args) {
    Send s;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int go[2], told[2];
    if (::pipe2(go, O_CLOEXEC) != 0) return s;
    if (::pipe2(told, O_CLOEXEC) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return s;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, told[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(go[0]);
    ::close(told[1]);
    // "ready\n", then after the go the send's code and its line's end.
    std::string said;
    const auto read_until = [&](std::size_t lines) {
        char buffer[256];
        while (static_cast<std::size_t>(std::count(said.begin(), said.end(), '\n')) < lines) {
            const ssize_t k = ::read(told[0], buffer, sizeof buffer);
            if (k <= 0) return false;
            said.append(buffer, static_cast<std::size_t>(k));
        }
        return true;
    };
    const bool ready = started && read_until(1) && said == "ready\n";
    const double t0 = b::now();
    const double p0 = processor_seconds();
    ::close(go[1]);
    const bool answered = ready && read_until(2);
    s.seconds = b::now() - t0;
    s.server_seconds = processor_seconds() - p0;
    ::close(told[0]);
    int status = 0;
    if (started) ::waitpid(pid, &status, 0);
    s.delivered = answered && WIFEXITED(status) && WEXITSTATUS(status) == 0 && said == "ready\n3000\n";
    return s;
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
        "send on each side. Goal: with the largest K a send takes at most 1.5 times one with none.\n"
        "Files in the temporary folder. QND_BENCH_PAIRS sets the number of pairs.",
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
        // Both sides deliver before they are timed. A server's first
        // delivery may pay once for what its store holds: shown apart.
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
        std::printf("%-30s the server's first send after its start %.2f ms (none kept: %.2f ms), its processor time %.2f ms"
                    " (none kept: %.2f ms)\n",
                    "", first_kept.seconds * 1e3, first_none.seconds * 1e3, first_kept.server_seconds * 1e3,
                    first_none.server_seconds * 1e3);
        last_ratio = r.ratio.median;
    }
    if (last_ratio > 0) {
        std::printf("goal: with %llu kept a send takes at most %.1f times one with none (ratio %.2f or more): %s\n",
                    static_cast<unsigned long long>(counts.back()), kGoal, 1 / kGoal,
                    last_ratio >= 1 / kGoal ? "met" : "NOT MET");
    }
    std::printf("machine at the end: %s\n", recepcao_bench::maquina().c_str());
    if (failures != 0) std::printf("FAILURES: %d\n", failures);
    return failures != 0 ? 1 : 0;
}
