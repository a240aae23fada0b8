// The reception server as its own process, with small limits, under clients
// that try to keep it from honest senders. A row passes when an honest
// sender's declaration is stored and answered while the attack is going on
// (the attack held what it aims at before the honest sender began and the
// server was still letting attackers go after it was answered), and the
// limit that stops that attack has its log lines and its count in the line
// the server prints when it stops.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/read_file.hpp"
#include "platform/testing/scratch.hpp"
#include "tools/reception-server/refusals.hpp"
#include "tools/reception-server/tests/attacks.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"
#include "tools/reception-server/tests/processo_servidor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recepcao::Refusal;
using recepcao::teste::Attack;
using recepcao::teste::AttackKind;
using recepcao::teste::AttackPlan;
using recepcao::teste::ProcessoServidor;

constexpr int kSessions = 8;
constexpr int kAttackConnections = 24;

struct Row {
    const char* name;
    AttackKind kind;
    std::vector<std::string> sources;  // the attack's addresses; the honest sender is 127.0.0.1
    int per_address;                   // --max-per-address
    int in_effect;                     // connections the attack holds before the honest sender begins
    const char* summary_name;          // the reason's name in the stop line
    const char* log_text;              // in the log line of each connection the limit let go
    std::vector<std::string> extra;    // options after the shared ones
};

const Row kRows[] = {
    {"SlowHandshake", AttackKind::SlowHandshake, {"127.0.0.1"}, 64, kAttackConnections, "handshake time",
     "handshake: no key frame within 1.5 s of the accept", {}},
    {"SlowUpload", AttackKind::SlowUpload, {"127.0.0.1"}, 64, kSessions, "upload pace",
     "upload: below 1024 bytes/s over 1 s after ", {}},
    {"IdleConnections", AttackKind::Idle, {"127.0.0.1"}, 64, kAttackConnections, "handshake time",
     "handshake: no key frame within 1.5 s of the accept", {}},
    {"ReplyNeverRead", AttackKind::NeverRead, {"127.0.0.1"}, 64, kSessions, "close time",
     "close: no close within 1 s of the last reply", {}},
    // The upload's pace is judged over a minute here, so that the attackers
    // keep their sessions and only the limit per address stands between
    // them and the pool.
    {"ManySessionsFromOneAddress", AttackKind::ManySessions, {"127.0.0.2"}, 4, 4, "sessions per address",
     "refused: 4 sessions from 127.0.0.2 already", {"--rate-window", "60"}},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The count a reason has in the stop line, -1 when the line is not there.
long count_in_stop_line(const std::string& log, const std::string& reason) {
    const std::size_t line = log.find("stopped; clients let go under the limits: ");
    if (line == std::string::npos) return -1;
    const std::size_t at = log.find(reason + " ", line);
    if (at == std::string::npos) return -1;
    return std::strtol(log.c_str() + at + reason.size() + 1, nullptr, 10);
}

// The stored copy of the declaration whose header names `number`.
std::string stored_for(const fs::path& store, const std::string& number) {
    for (const auto& entry : fs::directory_iterator(store)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".cab") continue;
        const std::string header = qnd::read_regular_file(entry.path(), 4096).bytes;
        if (header.find(":" + number + ":") == std::string::npos) continue;
        return qnd::read_regular_file(store / (name.substr(0, name.size() - 4) + ".sel"), 1 << 20).bytes;
    }
    return "(none)";
}

class Attacked : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(Attacked, AnHonestSenderIsServedWhileTheAttackGoesOn) {
    const Row& row = GetParam();
    const fs::path store = qnd::testing::scratch_folder() / "recebidos";
    std::vector<std::string> options = {"--store", store.string(), "--max-sessions", std::to_string(kSessions),
                                        "--handshake-time", "1.5", "--rate-window", "1", "--close-time", "1",
                                        "--max-per-address", std::to_string(row.per_address)};
    options.insert(options.end(), row.extra.begin(), row.extra.end());
    ProcessoServidor server(options, store.parent_path() / "server.log");
    ASSERT_NE(server.porta(), 0) << server.registro();

    AttackPlan plan;
    plan.kind = row.kind;
    plan.port = server.porta();
    plan.connections = kAttackConnections;
    plan.sources = row.sources;
    Attack attack(plan);
    ASSERT_TRUE(attack.wait_holding(row.in_effect, 20s))
        << "the attack never took hold: " << attack.holding() << " of " << row.in_effect;

    const std::string declaration = recepcao::teste::dados(20000, 3);
    const std::string number = "11111111111";
    const auto start = std::chrono::steady_clock::now();
    const auto reply = recepcao::teste::entregar(server.porta(), recepcao::teste::cabecalho(1730, declaration.size(), number),
                                                 declaration);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int ended_by_then = attack.ended();
    ASSERT_TRUE(reply) << "no reply for the honest sender after " << took.count() << " ms";
    EXPECT_EQ(reply->codigo, 302) << reply->texto;
    std::printf("%s: the honest sender was answered in %lld ms\n", row.name, static_cast<long long>(took.count()));

    // The attack is still going on: the server goes on letting attackers go.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (attack.ended() <= ended_by_then && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(attack.ended(), ended_by_then) << "the attack had stopped";
    if (row.kind == AttackKind::ManySessions) {
        EXPECT_GT(attack.refused_401(), 0) << "no attacker over the limit was told 401";
    }
    attack.stop();

    EXPECT_EQ(server.encerrar(SIGTERM), 0);
    EXPECT_TRUE(stored_for(store, number) == declaration) << "the honest declaration is not stored as sent";
    const std::string log = server.registro();
    EXPECT_NE(log.find(row.log_text), std::string::npos) << log.substr(0, 4000);
    EXPECT_GT(count_in_stop_line(log, row.summary_name), 0) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Attacked, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

namespace {

// The connections a log accounts for under one reason: its lines written
// one by one (those holding one of `line_texts`), and the counts of those it
// held back (the lines holding `count_text`).
long accounted_as(const std::string& log, const std::vector<std::string>& line_texts, const std::string& count_text) {
    long total = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        for (const std::string& text : line_texts) total += line.find(text) != std::string::npos ? 1 : 0;
        if (const std::size_t at = line.find(count_text); at != std::string::npos) {
            const std::size_t number = line.rfind(' ', at - 1) + 1;
            total += std::strtol(line.c_str() + number, nullptr, 10);
        }
        start = end + 1;
    }
    return total;
}

long accounted(const std::string& log, const std::vector<std::string>& line_texts, const std::string& reason) {
    return accounted_as(log, line_texts, " more clients let go for " + reason + " in ");
}

long lines_of(const std::string& log) {
    long n = 0;
    for (const char c : log) n += c == '\n' ? 1 : 0;
    return n;
}

}  // namespace

// Connections refused by the hundred, at once or as they close before their
// key frame: the log gets a line a second per reason and the counts of the
// rest, so its size follows the time the flood lasted, not the number of
// connections; the counts it gives and the stop line's totals add up to
// every connection.
TEST(RefusalFlood, TheLogGrowsWithTheSecondsNotTheConnections) {
    constexpr int kEach = 300;
    const fs::path folder = qnd::testing::scratch_folder();
    ProcessoServidor server({"--store", (folder / "recebidos").string(), "--max-per-address", "1"}, folder / "server.log");
    ASSERT_NE(server.porta(), 0) << server.registro();
    const auto start = std::chrono::steady_clock::now();

    // 127.0.0.1 holds its one connection in the handshake: each next one is
    // closed at once.
    recepcao::teste::ClienteTeste holder(server.porta());
    ASSERT_TRUE(holder.conectar());
    unsigned char opening[recepcao::kTamanhoAbertura];
    ASSERT_EQ(::recv(holder.fd(), opening, sizeof opening, MSG_WAITALL), static_cast<ssize_t>(sizeof opening));
    for (int i = 0; i < kEach; ++i) {
        recepcao::teste::ClienteTeste refused(server.porta());
        ASSERT_TRUE(refused.conectar());
    }
    // From other addresses: connect and reset before the key frame.
    for (int i = 0; i < kEach; ++i) {
        recepcao::teste::ClienteTeste gone(server.porta(), "127.0.0.1", "127.0.0." + std::to_string(2 + i % 200));
        ASSERT_TRUE(gone.conectar());
        gone.resetar();
    }
    // A client behind them all in the listen backlog: once its key exchange
    // is answered, the server has taken every one of them.
    recepcao::teste::ClienteTeste last(server.porta(), "127.0.0.1", "127.0.0.250");
    ASSERT_TRUE(last.conectar() && last.trocar_chave());
    ASSERT_EQ(last.ler_resposta(5s).value_or(recepcao::teste::Resposta{}).codigo, 303);
    last.fechar();
    ASSERT_EQ(server.encerrar(SIGTERM), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();

    const std::string log = server.registro();
    const long per_address = count_in_stop_line(log, "connections per address");
    const long failed = count_in_stop_line(log, "failed handshakes");
    // A connection from another address may still find the one before it
    // from the same address being closed, and be refused for that.
    EXPECT_EQ(per_address + failed, 2 * kEach) << log;
    EXPECT_GE(per_address, kEach) << log;
    EXPECT_EQ(accounted(log, {": refused: 1 connections from "}, "connections per address"), per_address) << log;
    EXPECT_EQ(accounted(log, {": handshake: opening block not sent: ", ": handshake: no key frame: "}, "failed handshakes"),
              failed)
        << log;
    // Per reason a line a second and one count at the stop; besides, the
    // two lines of the start, the holder's and the last client's, and the
    // two of the stop.
    EXPECT_LE(lines_of(log), 2 * (seconds + 2) + 6) << seconds << " s:\n" << log;
}

// Sessions that close as soon as their key exchange is answered, from a few
// clients at once: each ends without a delivery, and the log gets a line a
// second and the count of the rest; the counts it gives add up to the stop
// line's.
TEST(SessionFlood, SessionsClosedAfterTheirHandshakeAreCountedNotLoggedOneByOne) {
    constexpr int kClients = 300;
    constexpr int kAtOnce = 8;
    const fs::path folder = qnd::testing::scratch_folder();
    ProcessoServidor server({"--store", (folder / "recebidos").string()}, folder / "server.log");
    ASSERT_NE(server.porta(), 0) << server.registro();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kAtOnce; ++t) {
        clients.emplace_back([&, t] {
            for (int i = t; i < kClients; i += kAtOnce) {
                recepcao::teste::ClienteTeste client(server.porta());
                if (client.conectar() && client.trocar_chave() &&
                    client.ler_resposta(20s).value_or(recepcao::teste::Resposta{}).codigo == 303) {
                    ++answered;
                }
            }
        });
    }
    for (std::thread& c : clients) c.join();
    ASSERT_EQ(answered.load(), kClients);
    ASSERT_EQ(server.encerrar(SIGTERM), 0);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();

    const std::string log = server.registro();
    EXPECT_EQ(count_in_stop_line(log, "ended without a delivery"), kClients) << log;
    EXPECT_EQ(count_in_stop_line(log, "sessions delivered"), 0) << log;
    EXPECT_EQ(accounted_as(log, {" -> 127.0.0.1 reply 303, "}, " more sessions ended without a delivery in "), kClients)
        << log;
    // A line a second and one count at the stop; besides, the lines of the
    // start and the two of the stop.
    EXPECT_LE(lines_of(log), 2 * (seconds + 2) + 6) << seconds << " s:\n" << log;
    std::printf("%d sessions in %lld s: %ld log lines\n", kClients, static_cast<long long>(seconds), lines_of(log));
}
