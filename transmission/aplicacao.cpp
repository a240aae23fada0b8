#include "transmission/aplicacao.hpp"

#include "transmission/endereco_local.hpp"

namespace kv {

CTransmissaoApp::CTransmissaoApp() {
    if (!VerificarEnderecoLocal()) OferecerDiscagem();
}

bool CTransmissaoApp::VerificarEnderecoLocal() {
    return verificar_endereco_local(endereco_);
}

void CTransmissaoApp::OferecerDiscagem() {
    // The list of dial-up connections is empty here, and an empty list
    // shows nothing.
}

CTransmissaoApp& aplicacao() {
    static CTransmissaoApp app;
    return app;
}

namespace {
__attribute__((constructor)) void iniciar_aplicacao() {
    aplicacao();
}
}  // namespace

}  // namespace kv
