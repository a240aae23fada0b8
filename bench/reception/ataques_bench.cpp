// The reception server's peak memory under each attack of its tests, at its
// default limits, as its own process (build/out/reception-server). Each
// attack holds `connections` at once (from ten loopback addresses, so that
// the limit per address does not end it, except for the attack that is
// about that limit, which comes from one) for `seconds`, then an honest
// sender delivers a declaration and the server's peak resident memory is
// read (the honest sender waits up to 150 s for each reply). The anchor, in
// the same run: the same server after the same honest deliveries without an
// attack. Figures are the median and min-max over the rounds.
//
//   reception_attack_bench [connections] [seconds] [rounds]      (defaults 300, 10 and 3)
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/reception/maquina.hpp"
#include "bench/run/command_line.hpp"
#include "bench/run/scratch.hpp"
#include "bench/timer/pair_timer.hpp"
#include "tools/reception-server/tests/attacks.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"
#include "tools/reception-server/tests/processo_servidor.hpp"

namespace {

namespace b = qnd::bench;
namespace fs = std::filesystem;
using recepcao::teste::Attack;
using recepcao::teste::AttackKind;
using recepcao::teste::AttackPlan;
using recepcao::teste::ProcessoServidor;

constexpr AttackKind kAttacks[] = {AttackKind::SlowHandshake, AttackKind::SlowUpload, AttackKind::Idle,
                                   AttackKind::NeverRead, AttackKind::ManySessions};

// How long an honest sender waits for each reply: longer than an attack
// may keep the sessions at the default limits (the upload's minute).
constexpr std::chrono::seconds kPatience{150};

// One honest delivery: the milliseconds to its receipt, or nothing.
std::optional<double> honest(int port, unsigned seed) {
    const std::string declaration = recepcao::teste::dados(64 * 1024, seed);
    const double t0 = b::now();
    recepcao::teste::ClienteTeste c(port);
    if (!c.conectar() || !c.trocar_chave()) return std::nullopt;
    auto r = c.ler_resposta(kPatience);
    if (!r || r->codigo != 303 || !c.enviar_quadro(recepcao::teste::cabecalho(1730, declaration.size(), "11111111111"))) {
        return std::nullopt;
    }
    r = c.ler_resposta(kPatience);
    if (!r || r->codigo != 301 || !c.enviar_arquivo(declaration)) return std::nullopt;
    r = c.ler_resposta(kPatience);
    if (!r || r->codigo != 302) return std::nullopt;
    return 1000.0 * (b::now() - t0);
}

double peak_mib(const ProcessoServidor& server) { return static_cast<double>(server.status("VmHWM")) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    const b::CommandLine line(
        argc, argv, "reception_attack_bench", "[connections] [seconds] [rounds]",
        "The reception server's peak memory under each attack of its tests at its default limits, each\n"
        "holding the connections (default 300) for the seconds (default 10) before an honest sender\n"
        "delivers, against the same server after honest deliveries alone. Rounds: default 3. Files in\n"
        "the temporary folder.",
        3);
    const int connections = static_cast<int>(line.number(0, 300, 1, 100000));
    const int seconds = static_cast<int>(line.number(1, 10, 1, 3600));
    const int rounds = static_cast<int>(line.number(2, 3, 1, 1000));
    const fs::path folder = b::make_scratch("reception_attack_bench", b::ScratchPlace::Temporary);
    fs::create_directories(folder / "config");
    ::setenv("QND_WINDIR", (folder / "config").c_str(), 1);

    std::vector<std::string> many;
    for (int i = 10; i < 20; ++i) many.push_back("127.0.0." + std::to_string(i));

    const std::string antes = recepcao_bench::maquina();
    std::vector<double> anchor;
    std::vector<std::vector<double>> peaks(std::size(kAttacks)), ratios(std::size(kAttacks)), answers(std::size(kAttacks));
    std::vector<int> unanswered(std::size(kAttacks), 0), holding(std::size(kAttacks), 0);
    int run = 0;
    for (int round = 0; round < rounds; ++round) {
        double base = 0;
        {
            const fs::path store = folder / ("store-" + std::to_string(run++));
            ProcessoServidor server({"--store", store.string()}, store.string() + ".log");
            if (server.porta() == 0) {
                std::fprintf(stderr, "the server did not start\n");
                return 1;
            }
            for (unsigned i = 0; i < 2; ++i) (void)honest(server.porta(), i);
            base = peak_mib(server);
            server.encerrar(SIGTERM);
        }
        anchor.push_back(base);
        for (std::size_t k = 0; k < std::size(kAttacks); ++k) {
            const fs::path store = folder / ("store-" + std::to_string(run++));
            ProcessoServidor server({"--store", store.string()}, store.string() + ".log");
            (void)honest(server.porta(), 0);
            AttackPlan plan;
            plan.kind = kAttacks[k];
            plan.port = server.porta();
            plan.connections = connections;
            plan.sources = kAttacks[k] == AttackKind::ManySessions ? std::vector<std::string>{"127.0.0.2"} : many;
            Attack attack(plan);
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const auto answered = honest(server.porta(), 1);
            const double peak = peak_mib(server);
            holding[k] += attack.holding();
            attack.stop();
            server.encerrar(SIGTERM);
            peaks[k].push_back(peak);
            ratios[k].push_back(peak / base);
            if (answered) {
                answers[k].push_back(*answered);
            } else {
                ++unanswered[k];
            }
        }
    }

    std::printf("machine: %s at the start, %s at the end\n", antes.c_str(), recepcao_bench::maquina().c_str());
    std::printf("reception server at its default limits, %d attack connections held for %d s, %d rounds\n",
                connections, seconds, rounds);
    const b::Spread a = b::spread_of(anchor);
    std::printf("  anchor, the same server after honest deliveries alone: peak %.1f MiB median (%.1f-%.1f)\n", a.median,
                a.min, a.max);
    for (std::size_t k = 0; k < std::size(kAttacks); ++k) {
        const b::Spread p = b::spread_of(peaks[k]), r = b::spread_of(ratios[k]);
        std::printf("  %-31s peak %.1f MiB median (%.1f-%.1f), %.2f times the anchor (%.2f-%.2f); %d attackers holding "
                    "on average",
                    recepcao::teste::attack_name(kAttacks[k]), p.median, p.min, p.max, r.median, r.min, r.max,
                    holding[k] / rounds);
        if (!answers[k].empty()) {
            const b::Spread h = b::spread_of(answers[k]);
            std::printf("; an honest sender answered in %.0f ms median (%.0f-%.0f)", h.median, h.min, h.max);
        }
        if (unanswered[k] > 0) std::printf("; %d honest sender(s) not answered", unanswered[k]);
        std::printf("\n");
    }
    return 0;
}
