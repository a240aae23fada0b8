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

// Made at the first call that needs it, never while the library loads: the
// host-name lookup may wait on a slow resolver, and every program that loads
// the library (the client's start, the core's calls) would wait with it.
CTransmissaoApp& aplicacao() {
    static CTransmissaoApp app;
    return app;
}

}  // namespace kv
