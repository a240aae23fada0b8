#pragma once
// The header record that opens a declaration's upload.
#include <optional>
#include <string>

namespace kv {

struct DadosCabecalho {
    std::string remetente;        // sender tag (the letter B follows it)
    int tipo_declaracao = 0;
    std::string origem;
    int argumento7 = 0;           // passed through for the server
    int servidor_fixo = 0;
    int tentativa = 1;            // 1 to 3
    std::string endereco_local;   // "127.0.0.1" when none was found
    long tamanho_arquivo = 0;
    std::string ni_contribuinte;
    std::string identificacao;    // the identification string, as given
};

// "%sB;%i;%s;%d;0;%d:%d:%s:%li:%s:%s"; nullopt when it does not fit one frame.
std::optional<std::string> montar_registro_cabecalho(const DadosCabecalho& d);

}  // namespace kv
