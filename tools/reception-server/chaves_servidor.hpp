#pragma once
// The server's two RSA keys: its own private key, which opens the client's
// key block, and the public key of the transmission key file, under which
// the opening block goes out. Raw RSA without padding: the protocol's blocks
// are numbers below the modulus.
#include <openssl/evp.h>

#include <memory>
#include <span>
#include <string>

namespace recepcao {

class ChavesServidor {
public:
    // False, with the reason, when either key cannot be had: a file that
    // cannot be read (its path and the system's cause) or one that holds no
    // 1024-bit RSA key of its kind.
    [[nodiscard]] bool carregar(const std::string& servidor_pem, const std::string& arquivo_publico_pem,
                                std::string& erro);

    // The opening block under the key file's public key; `errada` puts it
    // under the server's own key instead (a scripted fault).
    [[nodiscard]] bool cifrar_abertura(std::span<const unsigned char, 128> in, std::span<unsigned char, 128> out,
                                       bool errada) const;
    // The client's key block opened with the server's private key.
    [[nodiscard]] bool abrir_bloco_chave(std::span<const unsigned char, 128> in,
                                         std::span<unsigned char, 128> out) const;

private:
    struct Libera {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    using Chave = std::unique_ptr<EVP_PKEY, Libera>;
    Chave servidor_;
    Chave arquivo_;
};

}  // namespace recepcao
