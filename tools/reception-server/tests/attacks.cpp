#include "tools/reception-server/tests/attacks.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"

namespace recepcao::teste {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting connection looks whether the attack stops.
constexpr auto kSlice = 50ms;
// After a refusal: the pause before the next try, so that a refused
// attacker does not spin.
constexpr auto kAfterRefusal = 20ms;
// What a slow uploader says it sends.
constexpr std::size_t kClaimedSize = 1 << 20;

// Counts a connection as holding while it lives.
class Holding {
public:
    explicit Holding(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Holding() { --count_; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    std::atomic<int>& count_;
};

bool peer_gone(short revents) { return (revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0; }

}  // namespace

const char* attack_name(AttackKind kind) {
    switch (kind) {
        case AttackKind::SlowHandshake: return "slow handshake";
        case AttackKind::SlowUpload: return "slow upload";
        case AttackKind::Idle: return "idle connections";
        case AttackKind::NeverRead: return "reply never read";
        case AttackKind::ManySessions: return "many sessions from one address";
    }
    return "?";
}

Attack::Attack(AttackPlan plan) : plan_(std::move(plan)) {
    threads_.reserve(static_cast<std::size_t>(plan_.connections));
    for (int i = 0; i < plan_.connections; ++i) threads_.emplace_back([this, i] { run(i); });
}

Attack::~Attack() { stop(); }

void Attack::stop() {
    stopping_ = true;
    for (auto& t : threads_) {
        if (t.joinable()) t.join();
    }
}

bool Attack::wait_holding(int count, std::chrono::milliseconds limit) const {
    const auto until = Clock::now() + limit;
    while (holding_ < count) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void Attack::run(int index) {
    const std::string& source = plan_.sources[static_cast<std::size_t>(index) % plan_.sources.size()];
    while (!stopping_) one_connection(source);
}

void Attack::one_connection(const std::string& source) {
    ClienteTeste c(plan_.port, "127.0.0.1", source);
    const auto refused = [&] {
        ++ended_;
        std::this_thread::sleep_for(kAfterRefusal);
    };
    if (!c.conectar()) {
        refused();
        return;
    }
    const int fd = c.fd();

    // Until the server ends the connection (true) or the attack stops;
    // `read` takes what the server sends, `trickle` sends a byte that often.
    const auto hold = [&](bool read, std::optional<std::chrono::milliseconds> trickle) {
        auto next = Clock::now() + trickle.value_or(0ms);
        const unsigned char byte = 0x5A;
        while (!stopping_) {
            pollfd p{fd, static_cast<short>((read ? POLLIN : 0) | POLLRDHUP), 0};
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kSlice);
            if (trickle) wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()), 0ms, wait);
            if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
                if (peer_gone(p.revents)) return true;
                if ((p.revents & POLLIN) != 0) {
                    std::array<unsigned char, 4096> bin;
                    if (::recv(fd, bin.data(), bin.size(), MSG_DONTWAIT) <= 0 && errno != EAGAIN) return true;
                }
            }
            if (trickle && Clock::now() >= next) {
                if (::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return true;
                next += *trickle;
            }
        }
        return false;
    };
    // The next reply, waiting as long as the attack runs.
    const auto reply = [&]() -> std::optional<Resposta> {
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kSlice).count())) > 0) {
                return c.ler_resposta(5s);
            }
        }
        return std::nullopt;
    };
    // Through the key exchange and the 303: false when the server ended it.
    const auto handshake = [&](std::size_t size) {
        if (!c.trocar_chave()) return false;
        auto r = reply();
        if (r && r->codigo == kRespostaExcessoUsuarios) ++refused_401_;
        if (!r || r->codigo != 303 || !c.enviar_quadro(cabecalho(1730, size))) return false;
        r = reply();
        return r && r->codigo == 301;
    };

    switch (plan_.kind) {
        case AttackKind::SlowHandshake: {
            Holding h(holding_);
            if (hold(true, plan_.trickle)) ++ended_;
            return;
        }
        case AttackKind::Idle: {
            Holding h(holding_);
            if (hold(true, std::nullopt)) ++ended_;
            return;
        }
        case AttackKind::SlowUpload:
        case AttackKind::ManySessions: {
            if (!handshake(kClaimedSize)) {
                if (!stopping_) refused();
                return;
            }
            Holding h(holding_);
            if (hold(true, plan_.trickle)) ++ended_;
            return;
        }
        case AttackKind::NeverRead: {
            const std::string declaration = dados(1024, 7);
            if (!handshake(declaration.size()) || !c.enviar_arquivo(declaration)) {
                if (!stopping_) refused();
                return;
            }
            Holding h(holding_);
            if (hold(false, std::nullopt)) ++ended_;
            return;
        }
    }
}

}  // namespace recepcao::teste
