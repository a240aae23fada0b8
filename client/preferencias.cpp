/*
 * Reads and writes the one client preference, the certification-notice flag.
 */
#include "client/preferencias.hpp"

#include "platform/profile.hpp"

namespace qnd::client {

namespace {
constexpr const char* kArquivo = "Quendaloft.ini";
constexpr const char* kSecao = "Configuracao";
constexpr const char* kChaveAviso = "ExibirAvisoCertificacao";
}  // namespace

// A missing key reads as 1. Any stored number other than 1 means the notice is not shown.
bool exibir_aviso_certificacao() {
    return profile::get_int(profile::config_file(kArquivo), kSecao, kChaveAviso, 1) == 1;
}

// Stores "1" or "0" and returns the profile write's result.
bool gravar_exibir_aviso_certificacao(bool exibir) {
    return profile::write_string(profile::config_file(kArquivo), kSecao, kChaveAviso, exibir ? "1" : "0");
}

}  // namespace qnd::client
