#include "tools/reception-server/chaves_servidor.hpp"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "platform/file_handle.hpp"

namespace recepcao {

namespace {

struct LiberaContexto {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

bool rsa_cru(EVP_PKEY* chave, bool cifrar, const unsigned char* in, unsigned char* out) {
    std::unique_ptr<EVP_PKEY_CTX, LiberaContexto> ctx(EVP_PKEY_CTX_new(chave, nullptr));
    if (!ctx) return false;
    if ((cifrar ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0) {
        return false;
    }
    std::size_t n = 128;
    const int r = cifrar ? EVP_PKEY_encrypt(ctx.get(), out, &n, in, 128) : EVP_PKEY_decrypt(ctx.get(), out, &n, in, 128);
    return r > 0 && n == 128;
}

}  // namespace

bool ChavesServidor::carregar(const std::string& servidor_pem, const std::string& arquivo_publico_pem,
                              std::string& erro) {
    qnd::FileHandle f = qnd::open_file(servidor_pem.c_str(), "r");
    if (f) servidor_.reset(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
    f = qnd::open_file(arquivo_publico_pem.c_str(), "r");
    if (f) arquivo_.reset(PEM_read_PUBKEY(f.get(), nullptr, nullptr, nullptr));
    const auto de_128_bytes = [](EVP_PKEY* k) { return k != nullptr && EVP_PKEY_get_size(k) == 128; };
    if (!de_128_bytes(servidor_.get())) {
        erro = "cannot read a 1024-bit RSA private key from " + servidor_pem;
        return false;
    }
    if (!de_128_bytes(arquivo_.get())) {
        erro = "cannot read a 1024-bit RSA public key from " + arquivo_publico_pem;
        return false;
    }
    return true;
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
