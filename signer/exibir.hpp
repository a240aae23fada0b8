#pragma once
// Shows a certificate of the store to the user ("&Exibir"): the certificate
// viewer, modal to `dono`.
#include "signer/repositorio.hpp"

class QWidget;

namespace qnd::signer {

void exibir_certificado(const EntradaRepositorio& entrada, X509_STORE* autoridades, QWidget* dono);

}  // namespace qnd::signer
