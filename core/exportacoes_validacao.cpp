// The exports for validation and the receipt check. Work files of a call go
// to the caller's current folder, as the declaration programs expect.
#include "core/contexto.hpp"
#include "core/recibo.hpp"
#include "core/validacao.hpp"
#include "platform/export.hpp"

#include <filesystem>
#include <system_error>

namespace {

constexpr int kFalhaInterna = 6500;

}  // namespace

QND_EXPORT int ValidarDeclaracao(void* owner, RegistroDeclaracao* registro) {
    return qnd::guarded(kFalhaInterna, [&] {
        if (registro == nullptr) return 5043;
        qnd::core::CContextoDeclaracao ctx(registro, qnd::core::operacoes_padrao());
        std::error_code ec;
        ctx.pasta_trabalho = std::filesystem::current_path(ec);
        return qnd::core::ValidarDeclaracao(owner, ctx);
    });
}
QND_ALIAS(ValidarDeclaracao, VALIDARDECLARACAO)

QND_EXPORT int LeArquivoRecibo(RegistroDeclaracao* registro) {
    return qnd::guarded(0, [&] {
        if (registro == nullptr) return 0;
        qnd::core::CContextoDeclaracao ctx(registro, qnd::core::operacoes_padrao());
        return qnd::core::LeArquivoRecibo(ctx.registro(), qnd::core::autenticador_pandrel());
    });
}
QND_ALIAS(LeArquivoRecibo, LEARQUIVORECIBO)
