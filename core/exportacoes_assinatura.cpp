// The signing export: the sealed file of the call's current folder is signed
// by the certificate signer after the reception service has named the
// certificate root it accepts.
#include "core/assinatura.hpp"
#include "core/contexto.hpp"
#include "platform/export.hpp"

#include <filesystem>
#include <system_error>

namespace {

constexpr int kFalhaInterna = 6500;
constexpr int kSemRegistro = 5000;

}  // namespace

QND_EXPORT int AssinarDeclaracao(void* owner, char* subject_out, RegistroDeclaracao* registro) {
    return qnd::guarded(kFalhaInterna, [&] {
        if (registro == nullptr) return kSemRegistro;
        qnd::core::CContextoDeclaracao ctx(registro, qnd::core::operacoes_padrao());
        std::error_code ec;
        ctx.pasta_trabalho = std::filesystem::current_path(ec);
        return qnd::core::AssinarDeclaracao(owner, subject_out, ctx, *qnd::core::consulta_korvane(),
                                            qnd::core::assinador_sivandor());
    });
}
QND_ALIAS(AssinarDeclaracao, ASSINARDECLARACAO)
