#pragma once
// For the tests that send through the transmission library to the reception
// server on loopback: the receipts' key and moment, the server's settings
// and the transmission settings file that reaches it, both over the keys of
// chaves() (the kit's key file among them).
#include <string>
#include <vector>

#include "tools/reception-server/servidor.hpp"

namespace teste {

// The receipts' authentication key the server and the receipt check share.
inline constexpr const char* kChaveRecibo = "chave dos recibos da recepcao";

// The moment every receipt of the test server carries: 12 March 2026,
// 14:30:05 local time.
long long hora_recibo();

// A server on any free loopback port that signs receipts with `chave_recibo`
// at hora_recibo(), keeps what it takes in `pasta_recebidos` and logs
// nothing; the scenario is the caller's.
recepcao::Configuracao configuracao_servidor(const std::string& chave_recibo, const std::string& pasta_recebidos);

// Korvane32.ini reaching `servidores` at `porta` (the ten server entries
// take them in turn; the large-file and the fixed server are the first) and
// the date-time query at `consultas`, with the kit's key file, its password
// and kChaveRecibo.
std::string texto_korvane(const std::vector<std::string>& servidores, const std::vector<std::string>& consultas,
                          int porta);

}  // namespace teste
