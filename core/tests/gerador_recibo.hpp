#pragma once
// Receipt texts for tests, as the reception service writes them: HC, RC (date,
// time and authentication code at the columns of the long or short layout),
// NC/MC/VC and TC lines, each with its CRC text, fresh or chained.
#include <string>
#include <vector>

namespace qnd::core::testes {

struct OpcoesRecibo {
    std::string chave = "chave dos recibos de teste";
    std::string ni = "12345678000195";
    std::string controle = "0123456789";
    int dia = 12, mes = 3, ano = 2026, hora = 14, minuto = 30, segundo = 5;
    bool data_curta = false;       // DDMMYY, columns moved two to the left
    bool encadeado = true;         // one CRC chain over all bodies (types from 1500)
    std::string codigo;            // empty: the code computed under `chave`
    std::vector<std::string> meio{"NC numero do recibo", "MC Declaracao recebida", "VC 1.0"};
    bool com_trailer = true;
    bool ultima_sem_fim = false;   // the last line without CR LF
};

// The bodies, without CRC text.
std::vector<std::string> corpos_recibo(const OpcoesRecibo& o);
// Bodies joined into lines with their CRC text (chained or not) and CR LF.
std::string montar_recibo(const std::vector<std::string>& corpos, bool encadeado, bool ultima_sem_fim = false);
std::string gerar_recibo(const OpcoesRecibo& o);
// The key as the service's settings carry it (hex).
std::string hex(const std::string& bytes);

}  // namespace qnd::core::testes
