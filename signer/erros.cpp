/*
 * Turns a numeric error code and its message into the text shown to the user. A few codes get
 * fixed texts, codes in listed ranges get the text asking to reinstall the certificate, and the
 * rest get the generic one; the last two carry the code and message in brackets.
 * texto_erro_openssl applies the same mapping to the last OpenSSL error.
 */
#include "signer/erros.hpp"

#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "signer/ossl.hpp"

#include <algorithm>

namespace qnd::signer {

namespace {

constexpr auto kDesligue = qnd::latin1(
    u8"Ocorreu um erro durante o processo de assinatura digital.\n\n[%i : %s]\n\nPor favor, desligue seu "
    u8"computador, ligue-o e tente novamente.");
constexpr auto kReinstale = qnd::latin1(
    u8"Ocorreu um erro durante o processo de assinatura digital.\n\n[%i : %s]\n\nPor favor, reinstale seu "
    u8"certificado digital e tente novamente.\nCaso o problema persista, entre em contato com a Autoridade "
    u8"Certificadora que emitiu o certificado, relatando este problema.");
constexpr auto kChaves = qnd::latin1(
    u8"O conjunto de chaves para assinatura digital não foi encontrado ou não pode ser utilizado para "
    u8"assinatura.\n\nPor favor, reinstale seu certificado digital e tente novamente.\nCaso o problema persista, "
    u8"entre em contato com a Autoridade Certificadora que emitiu o certificado, relatando este problema.");
constexpr auto kOutros = qnd::latin1(
    u8"Ocorreu um erro durante o processo de assinatura digital.\n\n[%i : %s]\n\nPor favor, desligue seu "
    u8"computador, ligue-o e tente novamente.\nCaso o problema persista, entre em contato com a Autoridade "
    u8"Certificadora que emitiu o certificado, relatando este problema.");
constexpr auto kExpirado = qnd::latin1(
    u8"O certificado selecionado ou um dos certificados na cadeia de certificação está expirado.\n\nPor favor, "
    u8"entre em contato com a Autoridade Certificadora que emitiu o certificado para que seja providenciada a "
    u8"renovação do certificado.");
constexpr auto kAninhamento = qnd::latin1(
    u8"Os períodos de validade da cadeia de certificados não se aninham corretamente.\n\nPor favor, entre em "
    u8"contato com a Autoridade Certificadora que emitiu o certificado para providenciar a substituição do "
    u8"mesmo.");

// Both bounds are inclusive.
bool entre(std::uint32_t c, std::uint32_t de, std::uint32_t ate) { return c >= de && c <= ate; }

// "%i : %s": the code as a signed number, then the message.
std::string preencher(std::string_view modelo, std::uint32_t codigo, std::string_view mensagem) {
    // The cast makes codes with the top bit set print as negative: 0x80090001 becomes -2146893823.
    return fill_model(modelo, {static_cast<std::int32_t>(codigo), mensagem});
}

}  // namespace

std::string texto_erro_plataforma(std::uint32_t codigo, std::string_view mensagem) {
    std::string limpa(mensagem);
    // CR and LF are removed so the message stays on one line inside the template's brackets.
    limpa.erase(std::remove_if(limpa.begin(), limpa.end(), [](char c) { return c == '\r' || c == '\n'; }),
                limpa.end());
    // Tests run in order and the first match wins, so the exact codes here take precedence over
    // the ranges below.
    if (codigo == 0x80090001) return preencher(kDesligue.view(), codigo, limpa);
    // These two codes get the key-set text, which has no slot for code or message.
    if (codigo == 0x8009000D || codigo == 0x80090016) return kChaves.str();
    // The two chain conditions get their own texts, also without code or message.
    if (codigo == kCadeiaExpirada) return kExpirado.str();
    if (codigo == kCadeiaMalAninhada) return kAninhamento.str();
    // Four groups of codes, each range inclusive, get the reinstall text with code and message.
    if (entre(codigo, 0x80090002, 0x8009000C) || entre(codigo, 0x8009000E, 0x80090014) || codigo == 0x800B000B ||
        entre(codigo, 0x800B0100, 0x800B0108)) {
        return preencher(kReinstale.view(), codigo, limpa);
    }
    // Any code not matched above gets the generic text with code and message.
    return preencher(kOutros.view(), codigo, limpa);
}

std::string texto_erro_openssl(std::string_view sem_erro) {
    const ErroOpenSsl erro = ultimo_erro_openssl();
    // Code zero means OpenSSL had no queued error, so the caller's sem_erro text is returned as
    // given; otherwise the OpenSSL code is mapped like a platform code.
    if (erro.codigo == 0) return std::string(sem_erro);
    return texto_erro_plataforma(static_cast<std::uint32_t>(erro.codigo), erro.texto);
}

}  // namespace qnd::signer
