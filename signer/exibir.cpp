#include "signer/exibir.hpp"

#include "platform/latin1.hpp"
#include "platform/prompt.hpp"
#include "signer/certificado.hpp"

#include <ctime>

namespace qnd::signer {

namespace {

std::string data(const ASN1_TIME* quando) {
    const auto t = instante(quando);
    if (!t) return {};
    std::tm local{};
    localtime_r(&*t, &local);
    char texto[32];
    std::strftime(texto, sizeof texto, "%d/%m/%Y", &local);
    return texto;
}

}  // namespace

void exibir_certificado(const EntradaRepositorio& entrada, QWidget* dono) {
    X509* c = entrada.certificado.get();
    const std::string texto = qnd::latin1(u8"Emitido para: ").str() + nome_titular(c) +
                              qnd::latin1(u8"\nEmitido por: ").str() + nome_emissor(c) +
                              qnd::latin1(u8"\nVálido de ").str() + data(X509_get0_notBefore(c)) +
                              qnd::latin1(u8" até ").str() + data(X509_get0_notAfter(c));
    (void)tell("Quendaloft", texto, Icon::Information, dono);
}

}  // namespace qnd::signer
