#pragma once
// The exports of the transmission library, as its callers see them.
#include "transmission/korvane32_consulta.hpp"

extern "C" {

// Sends the sealed declaration at `caminho` to the reception service in a
// modal progress dialog, or without any window when there is no desktop or
// the caller's Qt application runs on another thread. `recibo` and
// `mensagem` take 2,048 bytes each, `erro` 16. Answers 3000 (receipt in
// `recibo`), 3001, 3002, or a failure code (1001-1019, 1500, 2000,
// 4700-4900, a socket error number).
int KVDeclaracao2ZOL(void* owner, const char* remetente, const char* ni_contribuinte,
                     const char* caminho, int tipo_declaracao, const char* origem, int argumento7,
                     int servidor_fixo, const char* identificacao, char* recibo, char* mensagem,
                     char* erro);
int KVDECLARACAO2ZOL(void* owner, const char* remetente, const char* ni_contribuinte,
                     const char* caminho, int tipo_declaracao, const char* origem, int argumento7,
                     int servidor_fixo, const char* identificacao, char* recibo, char* mensagem,
                     char* erro);

// The environment type of this build: 0 production, 1 and 2 development,
// 3 a test on production, 4 homologation.
int KVVersaoQuendaloft();
int KVVERSAOQUENDALOFT();

}
