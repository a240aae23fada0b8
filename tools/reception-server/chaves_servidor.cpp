/*
 * Loads the server's two RSA keys from PEM files and does raw, unpadded 1024-bit RSA with them.
 * carregar reads the server's private key first and then the key file's public key, each through
 * chave_pem. The two block operations share rsa_cru: the opening block is encrypted under the key
 * file's public key, or under the server's own key when `errada` is set, and the client's key
 * block is decrypted with the server's private key.
 */
#include "tools/reception-server/chaves_servidor.hpp"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "platform/read_file.hpp"

namespace recepcao {

namespace {

struct LiberaContexto {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// One raw RSA operation on exactly 128 bytes. It returns false if the context, the init, the
// padding mode or the operation fails, or if the result is not a full 128 bytes.
bool rsa_cru(EVP_PKEY* chave, bool cifrar, const unsigned char* in, unsigned char* out) {
    std::unique_ptr<EVP_PKEY_CTX, LiberaContexto> ctx(EVP_PKEY_CTX_new(chave, nullptr));
    if (!ctx) return false;
    if ((cifrar ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
        return false;
    }
    // n goes in as the room in `out` and comes back as the length written, so the check below
    // rejects a short result.
    std::size_t n = 128;
    const int r = cifrar ? EVP_PKEY_encrypt(ctx.get(), out, &n, in, 128) : EVP_PKEY_decrypt(ctx.get(), out, &n, in, 128);
    return r > 0 && n == 128;
}

}  // namespace

namespace {

// Far beyond a PEM key.
constexpr std::size_t kMaiorChave = 1u << 20;

// The key of a PEM file, read whole; null, with the reason, when the file
// cannot be read (named with the system's cause) or holds no 1024-bit RSA
// key of the kind asked.
template <typename Liberar>
std::unique_ptr<EVP_PKEY, Liberar> chave_pem(const std::string& caminho, bool privada, std::string& erro) {
    const qnd::ReadResult lido = qnd::read_regular_file(caminho, kMaiorChave);
    if (!lido.ok()) {
        erro = qnd::read_failure_text(caminho, lido, kMaiorChave);
        return nullptr;
    }
    // The cast to int cannot overflow, because read_regular_file caps the bytes at kMaiorChave (1
    // MiB).
    BIO* in = BIO_new_mem_buf(lido.bytes.data(), static_cast<int>(lido.bytes.size()));
    std::unique_ptr<EVP_PKEY, Liberar> chave(
        in == nullptr ? nullptr
        : privada     ? PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr));
    BIO_free(in);
    // A size of 128 bytes means a 1024-bit modulus. This test is all that stands behind the
    // "1024-bit" in the error text.
    if (!chave || EVP_PKEY_get_size(chave.get()) != 128) {
        erro = caminho + (privada ? " holds no 1024-bit RSA private key in PEM" : " holds no 1024-bit RSA public key in PEM");
        return nullptr;
    }
    return chave;
}

}  // namespace

bool ChavesServidor::carregar(const std::string& servidor_pem, const std::string& arquivo_publico_pem,
                              std::string& erro) {
    // The first failure sets `erro` and stops the load. If the public key fails, servidor_ stays
    // loaded.
    servidor_ = chave_pem<Libera>(servidor_pem, true, erro);
    if (!servidor_) return false;
    arquivo_ = chave_pem<Libera>(arquivo_publico_pem, false, erro);
    return arquivo_ != nullptr;
}

bool ChavesServidor::cifrar_abertura(std::span<const unsigned char, 128> in, std::span<unsigned char, 128> out,
                                     bool errada) const {
    return rsa_cru(errada ? servidor_.get() : arquivo_.get(), true, in.data(), out.data());
}

bool ChavesServidor::abrir_bloco_chave(std::span<const unsigned char, 128> in,
                                       std::span<unsigned char, 128> out) const {
    return rsa_cru(servidor_.get(), false, in.data(), out.data());
}

}  // namespace recepcao
