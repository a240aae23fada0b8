#pragma once
// The HTTP request of one code table: GET "/publico/korvane/<name>" from the
// reception service's web host, streamed into a temporary file beside the
// local table, which replaces the table only after a complete 200 answer.
// Anything else leaves the table as it was.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

// Who stops the request: the dialog, when the user cancels, or the request
// itself, once it starts putting the new table in place.
enum EstadoPedido : int { kPedidoCorrendo = 0, kPedidoCancelado = 1, kPedidoConcluindo = 2 };

struct PedidoTabelaCodigos {
    std::string servidor_web;   // host, or host:port
    std::string nome_remoto;
    std::string caminho_local;

    // (Content-Length or 0 when the answer has none, bytes written so far)
    using Progresso = std::function<void(std::int64_t total, std::int64_t feito)>;

    // Runs the request on the calling thread. Answers the HTTP status (200:
    // the table was replaced), an Internet error number, or a file error's
    // cause; 2000 once `estado` was set to cancelled.
    int executar(std::atomic<int>& estado, const Progresso& progresso) const;

    // The object requested from the web host, the name percent-encoded.
    std::string url() const;
};

// Internet error numbers of the failures libcurl reports.
int erro_internet(int codigo_curl);

// Makes libcurl ready; call once on the caller's thread before any worker.
bool iniciar_curl();

}  // namespace kv
