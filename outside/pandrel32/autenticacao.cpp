#include "outside/pandrel32/autenticacao.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdio>

#include "platform/hex.hpp"
#include "platform/profile.hpp"

namespace qnd::recibo {

namespace {

// A two-digit year reads as the receipt check shows it: below 70 in the
// 2000s, else in the 1900s; so both receipt layouts give one code.
int ano_completo(int ano) {
    if (ano >= 0 && ano < 100) return ano < 70 ? 2000 + ano : 1900 + ano;
    return ano;
}

}  // namespace

std::string codigo_autenticacao(std::string_view chave, std::string_view ni_contribuinte,
                                std::string_view numero_controle, const DataHoraRecibo& q) {
    if (chave.empty()) return {};
    // Fields are separated by a byte that none of them can hold, so that
    // moving characters from one field to the next changes the code.
    std::string mensagem;
    mensagem.append(ni_contribuinte);
    mensagem.push_back('\x1f');
    mensagem.append(numero_controle);
    mensagem.push_back('\x1f');
    char quando[32];
    std::snprintf(quando, sizeof quando, "%02d%02d%04d%02d%02d%02d", q.dia, q.mes,
                  ano_completo(q.ano), q.hora, q.minuto, q.segundo);
    mensagem.append(quando);

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    if (HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()),
             reinterpret_cast<const unsigned char*>(mensagem.data()), mensagem.size(), mac,
             &mac_len) == nullptr ||
        mac_len < 8) {
        return {};
    }
    std::uint64_t valor = 0;
    for (int i = 0; i < 8; ++i) valor = (valor << 8) | mac[i];
    char texto[16];
    std::snprintf(texto, sizeof texto, "%010llu",
                  static_cast<unsigned long long>(valor % 10000000000ull));
    OPENSSL_cleanse(mac, sizeof mac);
    return texto;
}

bool confere_codigo(std::string_view chave, std::string_view codigo,
                    std::string_view ni_contribuinte, std::string_view numero_controle,
                    const DataHoraRecibo& quando) {
    const std::string esperado = codigo_autenticacao(chave, ni_contribuinte, numero_controle, quando);
    if (esperado.empty() || codigo.size() != esperado.size()) return false;
    return CRYPTO_memcmp(esperado.data(), codigo.data(), esperado.size()) == 0;
}

std::optional<std::string> chave_configurada() {
    const auto texto = profile::get(profile::config_file("Korvane32.ini"), "Recepcao", "ChaveRecibo");
    if (!texto || texto->empty()) return std::nullopt;
    const auto bytes = hex_decode(*texto);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace qnd::recibo
