/*
 * Wraps one non-blocking client socket so that every read and write gives up at a steady-clock
 * deadline. Waits poll in slices of at most 100 ms and check the shared `cortar_` flag before each
 * slice, so a server that is stopping ends a session within one slice. ler_exato loops over
 * ler_algum, and ler_algum and escrever retry their syscall after each esperar. A receive
 * low-water mark set by limiar_leitura lets ler_algum read whatever has come after one slice.
 */
#include "tools/reception-server/conexao.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace recepcao {

namespace {

using Relogio = std::chrono::steady_clock;

// How often a wait looks at the flag that ends it early.
constexpr std::chrono::milliseconds kFatia{100};

}  // namespace

const char* descrever(FimEspera fim) {
    switch (fim) {
        case FimEspera::Ok: return "done";
        case FimEspera::Fechada: return "connection closed by the client";
        case FimEspera::Prazo: return "time limit passed";
        case FimEspera::Erro: return "socket error";
        case FimEspera::Cortada: return "server stopping";
    }
    return "?";
}

// Failing fcntl calls are ignored, which leaves the socket as it was.
Conexao::Conexao(qnd::UniqueFd fd, const std::atomic<bool>& cortar) : fd_(std::move(fd)), cortar_(cortar) {
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
}

qnd::UniqueFd Conexao::devolver() {
    // The threshold goes back to 1 so that whoever waits on the returned socket is woken by any
    // byte or by the close.
    limiar_leitura(1);
    return std::move(fd_);
}

// Each pass checks `cortar_` and then the deadline, and polls no longer than what is left. With
// 250 ms left it polls for 100, 100 and then 50 ms before it returns Prazo. An EINTR just starts
// another pass.
FimEspera Conexao::esperar(short eventos, Limite limite, bool uma_fatia) {
    for (;;) {
        if (cortar_) return FimEspera::Cortada;
        const auto agora = Relogio::now();
        if (agora >= limite) return FimEspera::Prazo;
        const auto fatia = std::min<Relogio::duration>(limite - agora, kFatia);
        pollfd pfd{fd_.get(), eventos, 0};
        const int r = ::poll(&pfd, 1,
                             static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(fatia).count()));
        if (r < 0 && errno != EINTR) return FimEspera::Erro;
        if (r > 0 || uma_fatia) return FimEspera::Ok;  // ready, or an error/hang-up the next call reports
    }
}

void Conexao::limiar_leitura(int bytes) {
    // Values below 1 become 1. limiar_ changes only when setsockopt succeeds, so a refused value
    // keeps the old threshold.
    bytes = std::max(bytes, 1);
    if (bytes == limiar_) return;
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes) == 0) limiar_ = bytes;
}

FimEspera Conexao::ler_algum(unsigned char* p, std::size_t n, std::size_t& lidos, Limite limite) {
    lidos = 0;
    for (;;) {
        const ssize_t k = ::recv(fd_.get(), p, n, 0);
        if (k > 0) {
            lidos = static_cast<std::size_t>(k);
            recebidos_ += lidos;
            return FimEspera::Ok;
        }
        if (k == 0) return FimEspera::Fechada;
        if (errno == EINTR) continue;
        // A reset is reported the same way as an orderly close.
        if (errno == ECONNRESET) return FimEspera::Fechada;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return FimEspera::Erro;
        // Under a threshold the bytes that came meanwhile are taken after a
        // slice: a slow peer's piece waits no longer than that for company.
        if (const FimEspera f = esperar(POLLIN, limite, limiar_ > 1); f != FimEspera::Ok) return f;
    }
}

FimEspera Conexao::ler_exato(unsigned char* p, std::size_t n, Limite limite) {
    std::size_t feito = 0;
    while (feito < n) {
        std::size_t k = 0;
        if (const FimEspera f = ler_algum(p + feito, n - feito, k, limite); f != FimEspera::Ok) return f;
        feito += k;
    }
    return FimEspera::Ok;
}

FimEspera Conexao::escrever(const unsigned char* p, std::size_t n, Limite limite) {
    std::size_t feito = 0;
    while (feito < n) {
        // MSG_NOSIGNAL makes a closed peer show up as EPIPE (Fechada) instead of a SIGPIPE.
        const ssize_t k = ::send(fd_.get(), p + feito, n - feito, MSG_NOSIGNAL);
        if (k > 0) {
            feito += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EPIPE || errno == ECONNRESET)) return FimEspera::Fechada;
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FimEspera::Erro;
        if (const FimEspera f = esperar(POLLOUT, limite); f != FimEspera::Ok) return f;
    }
    return FimEspera::Ok;
}

}  // namespace recepcao
