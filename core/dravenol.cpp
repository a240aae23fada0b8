// The exports of the declaration core. Each one builds its per-call context
// on the caller's record, runs one operation and returns its code; no
// exception leaves the library.
#include "core/cabecalho_transmissao.hpp"
#include "core/contexto.hpp"
#include "core/mensagens.hpp"
#include "platform/text/crc32.hpp"
#include "platform/export.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using qnd::core::CContextoDeclaracao;

// Given to qnd::guarded as the result this export reports when its body does not finish normally;
// the message exports use 0 there instead.
constexpr int kFalhaInterna = 6500;

// Stands in when a caller passes no record, so the message lookups always have a reset record to
// read.
RegistroDeclaracao registro_vazio() {
    RegistroDeclaracao r;
    qnd::reset(r);
    return r;
}

}  // namespace

// Forwards the running value pointer as given, so a caller can chain several blocks into one
// checksum.
QND_EXPORT std::uint32_t Crc32(const void* data, std::uint32_t length, std::uint32_t* running) {
    return qnd::crc32(data, length, running);
}
QND_ALIAS(Crc32, CRC32)

QND_EXPORT int IdentificarDeclaracao(void* owner, RegistroDeclaracao* registro) {
    return qnd::guarded(kFalhaInterna, [&] {
        // A null record is refused before any context is built.
        if (registro == nullptr) return 5000;
        CContextoDeclaracao ctx(registro, qnd::core::operacoes_padrao());
        std::error_code ec;
        // The error_code form does not throw; if the current folder cannot be read, the work
        // folder stays empty.
        ctx.pasta_trabalho = std::filesystem::current_path(ec);
        int rc = ctx.IdentificarDeclaracao(owner);
        // A successful identification is still refused for these types: type 1111 always, and type
        // 1540 unless the origin is 'R'. For example, 1540 with origin "A" gives 5018, and with
        // "R" it gives 0.
        if (rc == 0 && (registro->tipoDeclaracao == 1111 ||
                        (registro->tipoDeclaracao == 1540 && registro->origem[0] != 'R'))) {
            rc = 5018;
        }
        return rc;
    });
}
QND_ALIAS(IdentificarDeclaracao, IDENTIFICARDECLARACAO)

QND_EXPORT int CBTransmissao(char* out, const char* origem, const char* codigo_origem, const char* agente1,
                             const char* agente2, const char* texto1111, int tentativa, int opcoes, int modo_inicio,
                             RegistroDeclaracao* registro) {
    // This export returns 0 on every path; a missing record just leaves out as an empty string.
    return qnd::guarded(0, [&] {
        if (out == nullptr) return 0;
        out[0] = '\0';
        if (registro == nullptr) return 0;
        CContextoDeclaracao ctx(registro, qnd::core::operacoes_padrao());
        const std::string texto = qnd::core::montar_cabecalho_transmissao(
            ctx.registro(), {origem, codigo_origem, agente1, agente2, texto1111, tentativa, opcoes, modo_inicio});
        // Keeps one byte for the terminator, so out must hold kTamanhoCabecalhoTransmissao bytes.
        const std::size_t n = std::min(texto.size(), qnd::core::kTamanhoCabecalhoTransmissao - 1);
        std::memcpy(out, texto.data(), n);
        out[n] = '\0';
        return 0;
    });
}
QND_ALIAS(CBTransmissao, CBTRANSMISSAO)

// The third argument is not read; it is as wide as a pointer so that callers
// passing either a pointer or an integer there keep the stack in order.
QND_EXPORT int GetMessageError(int codigo, char* out, std::intptr_t, RegistroDeclaracao* registro) {
    return qnd::guarded(0, [&] {
        if (out == nullptr) return 0;
        RegistroDeclaracao vazio = registro_vazio();
        // The context points at the local empty record when the caller gives none; it lives only
        // as long as this lambda.
        CContextoDeclaracao ctx(registro ? registro : &vazio, qnd::core::operacoes_padrao());
        std::string texto;
        // If no text is found for the code, out is left exactly as the caller passed it.
        if (qnd::core::mensagem_erro(codigo, ctx.registro(), ctx.operacoes(), texto)) qnd::core::entregar(texto, out);
        return 0;
    });
}
QND_ALIAS(GetMessageError, GETMESSAGEERROR)

QND_EXPORT int GetMessageErrorQndlft(int codigo, int somente_comprovante, char* out, RegistroDeclaracao* registro) {
    return qnd::guarded(0, [&] {
        if (out == nullptr) return 0;
        const RegistroDeclaracao vazio = registro_vazio();
        std::string texto;
        // Unlike GetMessageError, this returns 1 only when a text was written and 0 otherwise.
        if (!qnd::core::mensagem_qndlft(codigo, somente_comprovante != 0, registro ? *registro : vazio, texto)) return 0;
        qnd::core::entregar(texto, out);
        return 1;
    });
}
QND_ALIAS(GetMessageErrorQndlft, GETMESSAGEERRORQNDLFT)
