#pragma once
// CTransmissaoApp: the library's start-up state, the computer's address.
#include <string>

namespace kv {

class CTransmissaoApp {
public:
    // Finds the local address; when there is none, offers the dial-up
    // help (no dial-up connections exist on this platform: nothing shown).
    CTransmissaoApp();
    bool VerificarEnderecoLocal();
    const std::string& endereco_local() const { return endereco_; }

private:
    void OferecerDiscagem();
    std::string endereco_ = "127.0.0.1";
};

// The library's application object, made at its first use.
CTransmissaoApp& aplicacao();

}  // namespace kv
