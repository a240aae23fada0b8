// The opened server block and reply frames as the transmission session takes them from the socket:
// reassembly, deciphering, the frame check and the reply table. The input's
// first byte cuts it into reads; the state follows the replies.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "outside/pyrkit/pyrkit.hpp"
#include "transmission/quadro.hpp"
#include "transmission/respostas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The opened block of the server's opening: its check reads 26 bytes.
    if (size >= 1 + kv::kBlocoRsa) {
        unsigned char s[16];
        // Only that the check never reads or writes out of bounds matters here.
        (void)kv::conferir_bloco_servidor(data + 1, s);
    }
    const std::size_t corte = static_cast<std::size_t>(data[0]) * 16 + 1;
    const unsigned char chave[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    kv::MontadorQuadros montador;
    kv::EstadoEnvio estado = kv::EstadoEnvio::EsperaCabecalho;
    bool fim = false;
    auto decifrar = [&](unsigned char* p, std::size_t n) {
        unsigned char ctx[pyrkit::kTamanhoContexto];
        pyr_stream_start(0, pyrkit::kAlgoritmoRc4, pyrkit::kModoFluxo, chave, 16, 1, nullptr, ctx);
        pyr_stream_process(ctx, p, p, static_cast<unsigned>(n));
        pyr_stream_end(ctx);
        return true;
    };
    auto tratar = [&](const kv::Resposta& r) {
        char erro[16] = {};
        std::memcpy(erro, r.texto.data(), r.texto.size() < 15 ? r.texto.size() : 15);
        const kv::Decisao d = kv::decidir_resposta(r.codigo, estado);
        if (d.acao == kv::Acao::EnviarCabecalho) estado = kv::EstadoEnvio::EsperaArquivo;
        if (d.acao == kv::Acao::EnviarArquivo) estado = kv::EstadoEnvio::EsperaRecibo;
        if (d.acao == kv::Acao::Abortar) fim = true;
        return !fim;
    };
    for (std::size_t i = 1; i < size && !fim; i += corte) {
        const std::size_t n = size - i < corte ? size - i : corte;
        kv::receber_respostas(montador, data + i, n, decifrar, tratar);
    }
    // The server closes: what never made a whole frame is handed as one.
    if (!fim) kv::receber_restante(montador, decifrar, tratar);
    return 0;
}
