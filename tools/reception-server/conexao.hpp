#pragma once
// One client connection in a session, every wait bounded by a moment on the
// steady clock. Reads and writes wait in short slices, so that a server
// that is stopping can cut a session short; the socket is non-blocking and
// owned here until the session hands it back.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/unique_fd.hpp"

namespace recepcao {

enum class FimEspera {
    Ok,
    Fechada,   // the peer closed (or reset) the connection
    Prazo,     // the time limit passed
    Erro,      // the socket failed
    Cortada,   // the server cut the session short
};

const char* descrever(FimEspera fim);

class Conexao {
public:
    using Limite = std::chrono::steady_clock::time_point;

    // `cortar` set ends every wait at once.
    Conexao(qnd::UniqueFd fd, const std::atomic<bool>& cortar);

    // Exactly n bytes by `limite`.
    FimEspera ler_exato(unsigned char* p, std::size_t n, Limite limite);
    // At least one and at most n bytes by `limite`.
    FimEspera ler_algum(unsigned char* p, std::size_t n, std::size_t& lidos, Limite limite);
    // Wake a waiting read only once `bytes` have come (the stream's end and a
    // peer's window that cannot grow still wake it), or after a slice of the
    // wait at the latest: fewer wake-ups for a bulk transfer, the same limits.
    // 1 is every byte, as a socket starts.
    void limiar_leitura(int bytes);
    // All n bytes by `limite`.
    FimEspera escrever(const unsigned char* p, std::size_t n, Limite limite);

    std::uint64_t bytes_recebidos() const { return recebidos_; }
    int fd() const { return fd_.get(); }
    // The socket, for the wait for the client's close.
    [[nodiscard]] qnd::UniqueFd devolver();

private:
    // Waits for `eventos`; Ok when ready.
    // `uma_fatia`: Ok also after one slice without the event.
    FimEspera esperar(short eventos, Limite limite, bool uma_fatia = false);

    qnd::UniqueFd fd_;
    const std::atomic<bool>& cortar_;
    std::uint64_t recebidos_ = 0;
    int limiar_ = 1;
};

}  // namespace recepcao
