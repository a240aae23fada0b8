#pragma once
// Configuration of the reception service, from the transmission library's
// settings file Korvane32.ini in the configuration folder, section
// "Recepcao":
//   Servidor0..Servidor9   the server table (default 127.0.0.1 .. 127.0.0.10)
//   ServidorGrande         big-file server (default 127.0.0.11)
//   ServidorFixo           fixed server (default 127.0.0.12)
//   Consulta1..Consulta3   date-time query servers (default 127.0.0.1)
//   Porta                  TCP port (default 3456)
//   ServidorWeb            web host of the code tables
//   ModuloPublico          the server's RSA modulus, 256 hex digits
//   ArquivoChave           the transmission key file (default kvt.dat in the
//                          configuration folder)
//   SenhaChave             its password (no default)
//   ChaveRecibo            the receipts' authentication key, hex
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/key_medium.hpp"

namespace kv {

// The settings cannot be used: no usable server modulus, or a key file
// named by a path the key-media kit does not take.
inline constexpr int kConfiguracaoIlegivel = 6496;

struct ConfiguracaoRecepcao {
    std::array<std::string, 10> servidores;
    std::string servidor_grande;
    std::string servidor_fixo;
    std::array<std::string, 3> consulta;
    int porta = 3456;
    std::string servidor_web;
    std::array<unsigned char, 128> modulo{};
    bool modulo_valido = false;
    std::string arquivo_chave;
    std::string senha_chave;
    // The reply timer's interval; also bounds connecting and the key
    // exchange. Tests shorten it.
    std::chrono::milliseconds intervalo_timer{60000};
    // The longest wait for the key medium, held by another program of the
    // user for its own work (the same wait in every program that opens it);
    // well inside the time the server gives a key exchange. Tests shorten it.
    std::chrono::milliseconds espera_meio{qnd::kKeyMediumWait};
};

inline constexpr const char* kArquivoConfiguracao = "Korvane32.ini";
inline constexpr const char* kSecaoRecepcao = "Recepcao";

ConfiguracaoRecepcao ler_configuracao(const std::filesystem::path& arquivo);
ConfiguracaoRecepcao ler_configuracao();  // the file in the configuration folder

// Whether the key-media kit takes `arquivo_chave` as a key file's path.
bool arquivo_chave_aceito(const std::string& arquivo_chave);

}  // namespace kv
