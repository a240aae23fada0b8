#pragma once
// Shows a certificate of the store to the user ("&Exibir").
#include "signer/repositorio.hpp"

class QWidget;

namespace qnd::signer {

void exibir_certificado(const EntradaRepositorio& entrada, QWidget* dono);

}  // namespace qnd::signer
