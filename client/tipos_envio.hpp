#pragma once
// The declaration types the transmission page treats apart, by type code.
#include <string>

namespace qnd::client::tipos {

// "Não Criticar Original" reads "Não Criticar Original/Nº Recibo" for these.
bool numero_recibo(int tipo);
// Origin R shows "Não Criticar no Cadastro" and "Não Criticar Original" for
// codes from 1000 on except these.
bool sem_criticas_na_unidade(int tipo);
// "Não Criticar Original" stays hidden for these.
bool sem_nao_criticar_original(int tipo);
// Origin R may send these without a certificate ("Transmitir sem certificado").
bool transmite_sem_certificado(int tipo);
// Types that require a certificate (origin A signs them, origin R sends them
// marked as sent without one).
bool exige_certificado(int tipo);
// The declaration's name in the messages of the certificate types.
std::string nome_declaracao(int tipo);
// Types exempt from the special-situation question of origin R.
bool sem_situacao_especial(int tipo, int versao_programa);
// Types whose option bit 8 tells whether a certificate was used.
bool opcao_certificado(int tipo);

}  // namespace qnd::client::tipos
