#include "transmission/reator.hpp"

#include <poll.h>

#include <algorithm>
#include <climits>

namespace kv {

int milissegundos_ate(const std::optional<Instante>& prazo) {
    if (!prazo) return -1;
    const auto falta = *prazo - std::chrono::steady_clock::now();
    if (falta <= Instante::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(falta).count();
    return static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX));
}

void executar(Reator& reator) {
    while (!reator.terminado()) {
        const short eventos = reator.eventos();
        // poll ignores a negative descriptor, so a session between sockets
        // waits for its deadline alone.
        pollfd p{eventos != 0 ? reator.descritor() : -1, eventos, 0};
        // Interrupted or not, the step looks at the socket and the clock itself.
        (void)::poll(&p, 1, milissegundos_ate(reator.prazo()));
        reator.avancar();
    }
}

}  // namespace kv
