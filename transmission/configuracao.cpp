/*
 * Reads the reception settings from one profile snapshot, using a default for each string setting
 * that is absent or empty. The port gets a range check and the modulus a shape check, and
 * arquivo_chave_aceito lets a caller turn down a key file path before anything connects.
 */
#include "transmission/configuracao.hpp"

#include <algorithm>
#include <optional>

#include "platform/hex.hpp"
#include "platform/paths.hpp"
#include "platform/profile.hpp"

namespace kv {

namespace {

std::string ler(const qnd::profile::Snapshot& arquivo, const std::string& chave, std::string padrao) {
    auto valor = arquivo.get(kSecaoRecepcao, chave);
    // An empty value counts as missing, so a blank entry gets the default rather than an empty
    // host.
    return valor && !valor->empty() ? *valor : padrao;
}

}  // namespace

ConfiguracaoRecepcao ler_configuracao(const std::filesystem::path& caminho) {
    // One reading of the file for its twenty settings.
    const qnd::profile::Snapshot arquivo(caminho);
    ConfiguracaoRecepcao c;
    for (int i = 0; i < 10; ++i) {
        c.servidores[i] = ler(arquivo, "Servidor" + std::to_string(i), "127.0.0." + std::to_string(i + 1));
    }
    c.servidor_grande = ler(arquivo, "ServidorGrande", "127.0.0.11");
    c.servidor_fixo = ler(arquivo, "ServidorFixo", "127.0.0.12");
    for (int i = 0; i < 3; ++i) c.consulta[i] = ler(arquivo, "Consulta" + std::to_string(i + 1), "127.0.0.1");
    c.porta = arquivo.get_int(kSecaoRecepcao, "Porta", 3456);
    // A zero, negative or above-65535 port falls back to 3456 instead of failing the whole
    // reading.
    if (c.porta <= 0 || c.porta > 65535) c.porta = 3456;
    c.servidor_web = ler(arquivo, "ServidorWeb", "127.0.0.1");

    // When the value does not decode or its size differs from the array's, modulo stays all zero
    // and modulo_valido stays false, which the caller treats as unusable settings.
    const auto modulo = qnd::hex_decode(ler(arquivo, "ModuloPublico", ""));
    // A modulus needs its top byte: the key block must stay below it.
    if (modulo && modulo->size() == c.modulo.size() && modulo->front() != 0) {
        std::copy(modulo->begin(), modulo->end(), c.modulo.begin());
        c.modulo_valido = true;
    }
    c.arquivo_chave = ler(arquivo, "ArquivoChave", (qnd::paths::config_dir() / "kvt.dat").string());
    c.senha_chave = ler(arquivo, "SenhaChave", "");
    return c;
}

bool arquivo_chave_aceito(const std::string& arquivo_chave) {
    return !qnd::canonical_key_file_path(arquivo_chave).empty();
}

ConfiguracaoRecepcao ler_configuracao() {
    return ler_configuracao(qnd::profile::config_file(kArquivoConfiguracao));
}

}  // namespace kv
