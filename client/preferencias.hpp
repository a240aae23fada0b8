#pragma once
// The user's preferences of the client, in the profile file Quendaloft.ini
// of the configuration folder, section "Configuracao" (where the original
// kept them in its per-user registry key).
namespace qnd::client {

// "ExibirAvisoCertificacao": the certification notice is shown before a
// voluntary signature while the value reads 1, its default.
bool exibir_aviso_certificacao();
bool gravar_exibir_aviso_certificacao(bool exibir);

}  // namespace qnd::client
