#pragma once
// The signing step: before a signed transmission the sealed file is signed
// by the certificate signer's AD, which appends the signature to it. The step
// asks the reception service which certificate root it accepts, calls AD,
// records who signed and recomputes the sealed file's CRC text.
#include "core/contexto.hpp"
#include "core/preparacao.hpp"

#include <ctime>
#include <optional>

namespace qnd::core {

// What the step asks of the certificate signer: its export AD.
class Assinador {
public:
    virtual ~Assinador() = default;
    // AD's result (0 signed, -1 cancelled, 3 no certificate, other failures);
    // nullopt when the signer library or its AD cannot be had.
    virtual std::optional<int> AD(void* owner, const char* arquivo, const std::time_t* hora_servidor,
                                  const char* filtro_raiz, const char* ni_contribuinte, int natureza_declarante,
                                  int* tipo_certificado, char* assunto, char* identidade) = 0;
};

// libSivandor.so bound by name at run time, as the other libraries of the
// system are; loaded once and kept for the process.
Assinador& assinador_sivandor();

// The room the callers give the subject: 128 bytes.
inline constexpr std::size_t kTamanhoAssunto = 128;

// The body of AssinarDeclaracao: 0 signed (tipoCertificado, identidadeAssinante,
// tamanhoSelado, crcSelado and `assunto` written), else 5009, 5029, 5039,
// 5040, 5041, 5042 or the query's own code. `assunto` may be null.
int AssinarDeclaracao(void* owner, char* assunto, CContextoDeclaracao& ctx, ConsultaServidor& servidor,
                      Assinador& assinador);

}  // namespace qnd::core
