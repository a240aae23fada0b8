#pragma once
// The authentication code of a receipt: the reception service computes it
// when it writes the receipt; the receipt check recomputes and compares it.
// HMAC-SHA-256 under the service's key of the taxpayer number, the control
// number, the date and the time, reduced to ten decimal digits.
#include <optional>
#include <string>
#include <string_view>

namespace qnd::recibo {

struct DataHoraRecibo {
    int dia, mes, ano, hora, minuto, segundo;  // ano: four digits, or two (widened)
};

// Ten decimal digits. An empty key gives an empty text: there is no code
// without a configured key.
std::string codigo_autenticacao(std::string_view chave, std::string_view ni_contribuinte,
                                std::string_view numero_controle, const DataHoraRecibo& quando);

// True when `codigo` is the code of those data under `chave` (compared in
// constant time); false for an empty key.
bool confere_codigo(std::string_view chave, std::string_view codigo,
                    std::string_view ni_contribuinte, std::string_view numero_controle,
                    const DataHoraRecibo& quando);

// The key of the reception service's configuration: the settings file of the
// transmission library, section "Recepcao", key "ChaveRecibo", as hex text.
// nullopt when absent, empty or not hex.
std::optional<std::string> chave_configurada();

}  // namespace qnd::recibo
