#pragma once
// The user's preferences of the client, in the profile file Quendaloft.ini
// of the configuration folder, section "Configuracao": per user, kept apart
// from Qnd-lft.ini, which the installation writes.
namespace qnd::client {

// "ExibirAvisoCertificacao": the certification notice is shown before a
// voluntary signature while the value reads 1, its default.
bool exibir_aviso_certificacao();
bool gravar_exibir_aviso_certificacao(bool exibir);

}  // namespace qnd::client
