/*
 * Opens the certificate properties dialog for one store entry, modal to `dono`, and returns once
 * it closes.
 */
#include "signer/exibir.hpp"

#include "signer/propriedades_certificado.hpp"

namespace qnd::signer {

void exibir_certificado(const EntradaRepositorio& entrada, X509_STORE* autoridades, QWidget* dono) {
    CPropriedadesCertificadoDlg visor(entrada.certificado.get(), FontesCadeia{autoridades, entrada.outros.get()}, dono);
    visor.exec();
}

}  // namespace qnd::signer
