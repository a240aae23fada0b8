/*
 * Turns a server reply code, together with what the send session is doing, into a Decisao: either
 * send the header or the file, or abort with an end code, a place for the reply text and whether
 * the reply timer stops. Fixed codes are looked up first, then the 700 to 900 range, then the
 * codes whose meaning depends on the state.
 */
#include "transmission/respostas.hpp"

namespace kv {

Decisao decidir_resposta(int codigo, EstadoEnvio estado) {
    auto abortar = [](int resultado, Destino destino, bool parar = false) {
        return Decisao{Acao::Abortar, resultado, destino, parar};
    };
    switch (codigo) {
    case 613: return abortar(1015, Destino::TextoErro);
    case 304: return abortar(3002, Destino::TextoRecibo, true);
    case 401: return abortar(1011, Destino::Nenhum);
    case 543: return abortar(1012, Destino::Nenhum);
    case 544: return abortar(1013, Destino::Nenhum);
    case 612: return abortar(1014, Destino::TextoMensagem);
    case 616: return abortar(1017, Destino::TextoMensagem);
    case 617: return abortar(1018, Destino::TextoMensagem);
    case 618: return abortar(1019, Destino::Nenhum);
    case 999: return abortar(2000, Destino::TextoMensagem);
    default: break;
    }
    // The server's code is carried into the end code: 750 ends with 4750, with its text as the
    // message.
    if (codigo >= 700 && codigo <= 900) return abortar(codigo + 4000, Destino::TextoMensagem);
    // Both cases stop the timer; 302 gives 3000 only while the receipt is awaited, and 3001 in any
    // other state.
    if (codigo == 302) return abortar(estado == EstadoEnvio::EsperaRecibo ? 3000 : 3001, Destino::TextoRecibo, true);
    if (codigo == 301 && estado == EstadoEnvio::EsperaArquivo) {
        return Decisao{Acao::EnviarArquivo, 0, Destino::Nenhum, false};
    }
    if (codigo == 303 && estado == EstadoEnvio::EsperaCabecalho) {
        return Decisao{Acao::EnviarCabecalho, 0, Destino::Nenhum, false};
    }
    // Everything else ends with 1009: unknown codes, 0 from a frame that failed its check, and 301
    // or 303 arriving in the wrong state.
    return abortar(1009, Destino::TextoErro);
}

}  // namespace kv
