// RC4 behind the three ordinals the transmission imports, on OpenSSL's RC4
// (its assembly runs several times faster than a byte loop in C). RC4 lives
// in OpenSSL's legacy provider; the library loads that provider into a
// library context of its own, made on the first start, so the process's
// default context and what other code fetches from it stay as they were.
//
// The caller owns a 512-byte context; a started stream keeps a pointer to
// its OpenSSL cipher context there until the end call frees it, so several
// streams (sending and receiving) run side by side without sharing.
#include "outside/pyrkit/pyrkit.hpp"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>

#include "platform/export.hpp"
#include "platform/loader.hpp"

namespace {

// Marks a context that holds a live stream; anything else is refused.
constexpr std::uint32_t kVivo = 0x52433421u;

struct Estado {
    std::uint32_t marca;
    std::uint32_t direcao;
    EVP_CIPHER_CTX* cifra;
};
static_assert(sizeof(Estado) <= pyrkit::kTamanhoContexto);

Estado* estado(unsigned char* context) {
    return reinterpret_cast<Estado*>(context);
}

// The library's own OpenSSL context with the legacy provider, and RC4
// fetched from it once; null when the provider cannot be loaded. Kept for
// the life of the process: OpenSSL frees its providers when it ends.
const EVP_CIPHER* rc4() {
    static const EVP_CIPHER* const kCifra = [] () -> const EVP_CIPHER* {
        OSSL_LIB_CTX* contexto = OSSL_LIB_CTX_new();
        if (contexto == nullptr) return nullptr;
        if (OSSL_PROVIDER_load(contexto, "legacy") == nullptr) {
            OSSL_LIB_CTX_free(contexto);
            return nullptr;
        }
        return EVP_CIPHER_fetch(contexto, "RC4", nullptr);
    }();
    return kCifra;
}

}  // namespace

QND_EXPORT int pyr_stream_start(std::uint32_t /*handle*/, int algorithm, int mode,
                                const unsigned char* key, int key_length, int direction,
                                unsigned char* work, unsigned char* context) {
    if (context == nullptr || key == nullptr || key_length <= 0 || key_length > 256) {
        return pyrkit::kErroArgumento;
    }
    if (algorithm != pyrkit::kAlgoritmoRc4 || mode != pyrkit::kModoFluxo) {
        return pyrkit::kErroAlgoritmo;
    }
    std::memset(context, 0, pyrkit::kTamanhoContexto);
    const EVP_CIPHER* cifra = rc4();
    if (cifra == nullptr) return pyrkit::kErroAlgoritmo;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    // RC4 takes keys of any length: the cipher's default of 16 bytes is
    // changed before the key is given.
    unsigned int bytes_chave = static_cast<unsigned int>(key_length);
    const OSSL_PARAM tamanho[] = {OSSL_PARAM_construct_uint("keylen", &bytes_chave), OSSL_PARAM_construct_end()};
    if (c == nullptr || EVP_EncryptInit_ex2(c, cifra, nullptr, nullptr, tamanho) != 1 ||
        EVP_EncryptInit_ex2(c, nullptr, key, nullptr, nullptr) != 1) {
        EVP_CIPHER_CTX_free(c);
        return pyrkit::kErroAlgoritmo;
    }
    Estado* e = estado(context);
    e->cifra = c;
    e->direcao = static_cast<std::uint32_t>(direction);
    e->marca = kVivo;
    if (work != nullptr) std::memset(work, 0, pyrkit::kTamanhoTrabalho);
    return pyrkit::kOk;
}

QND_EXPORT int pyr_stream_process(unsigned char* context, const unsigned char* in,
                                  unsigned char* out, unsigned int length) {
    if (context == nullptr || (length > 0 && (in == nullptr || out == nullptr))) {
        return pyrkit::kErroArgumento;
    }
    Estado* e = estado(context);
    if (e->marca != kVivo) return pyrkit::kErroContexto;
    // EVP takes an int length: longer inputs go in pieces.
    while (length > 0) {
        const unsigned int parte = length < (1u << 30) ? length : (1u << 30);
        int feitos = 0;
        if (EVP_EncryptUpdate(e->cifra, out, &feitos, in, static_cast<int>(parte)) != 1 ||
            feitos != static_cast<int>(parte))
            return pyrkit::kErroContexto;
        in += parte;
        out += parte;
        length -= parte;
    }
    return pyrkit::kOk;
}

// Ending a stream frees and wipes its key schedule; ending it again does nothing.
QND_EXPORT int pyr_stream_end(unsigned char* context) {
    if (context == nullptr) return pyrkit::kErroArgumento;
    Estado* e = estado(context);
    if (e->marca == kVivo) EVP_CIPHER_CTX_free(e->cifra);  // it cleanses the key schedule
    volatile unsigned char* p = context;
    for (int n = 0; n < pyrkit::kTamanhoContexto; ++n) p[n] = 0;
    return pyrkit::kOk;
}

QND_ORDINAL_TABLE(
    {4, "pyr_stream_start"},
    {5, "pyr_stream_process"},
    {6, "pyr_stream_end"},
    {0, nullptr}
)
