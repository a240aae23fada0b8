#pragma once
// For tests and benchmarks: the key-media functions over OpenSSL, so that the session can
// be driven without the key-media kit; the "key file" is a PEM private key.
// Also the keys of a test reception service.
#include <string>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"

namespace teste {

struct ChavesTeste {
    std::string pasta;
    std::string servidor_pem;          // the server's private key
    std::string arquivo_privado_pem;   // the key file's private key (for the OpenSSL medium)
    std::string arquivo_publico_pem;   // the key file's public key (for the server)
    std::string arquivo_chave_kit;     // the same pair in a key file of the kit ("" when the tool failed)
    std::string modulo_hex;            // the server's modulus
    unsigned char modulo[128];
};

// Made once per process.
const ChavesTeste& chaves();

// Key-media functions over OpenSSL and RC4 from PYRKIT.
const kv::FuncoesCripto& funcoes_openssl();

// The real ones: QX_MED32 (forwarding to the kit) and PYRKIT, bound by
// ordinal through the loader as the transmission library binds them.
const kv::FuncoesCripto& funcoes_kit();

// A configuration that reaches the test server at `porta`: for the OpenSSL
// functions (the PEM private key as the key file), and for the kit's.
kv::ConfiguracaoRecepcao configuracao(int porta, int intervalo_ms = 3000);
kv::ConfiguracaoRecepcao configuracao_kit(int porta, int intervalo_ms = 3000);

// A key file of the key-media kit with a fresh key pair and the password
// of the transmission; its public key written as PEM for the server. False
// when the kit cannot make the pair.
bool fazer_arquivo_chave(const std::string& caminho, const std::string& pem_publico,
                         const std::string& pem_privado = "");

inline constexpr const char* kSenhaTransmissao = "Tq7WmZe3Kpa";

}  // namespace teste
