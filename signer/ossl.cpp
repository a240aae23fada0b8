#include "signer/ossl.hpp"

#include "platform/loader.hpp"
#include <openssl/err.h>
#include <openssl/provider.h>

namespace qnd::signer {

namespace {

struct ContextoAssinador {
    OSSL_LIB_CTX* contexto = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* padrao = contexto ? OSSL_PROVIDER_load(contexto, "default") : nullptr;
    OSSL_PROVIDER* legado = contexto ? OSSL_PROVIDER_load(contexto, "legacy") : nullptr;
};

// The library stays in the process once it has made the context below, even
// when whoever loaded it lets it go: objects read under the context may
// outlive any one call, and the context may never go with the library.
void fixar_biblioteca() { qnd::keep_loaded(reinterpret_cast<const void*>(&fixar_biblioteca)); }

// Made once and kept for the process.
ContextoAssinador& contexto_assinador() {
    static ContextoAssinador* const kContexto = [] {
        fixar_biblioteca();
        return new ContextoAssinador;  // NOLINT: lives until exit
    }();
    return *kContexto;
}

}  // namespace

X509Ptr referencia(X509* cert) {
    if (cert != nullptr) X509_up_ref(cert);
    return X509Ptr(cert);
}

UsarContextoAssinador::UsarContextoAssinador()
    : anterior_(OSSL_LIB_CTX_set0_default(contexto_assinador().contexto)) {}

UsarContextoAssinador::~UsarContextoAssinador() { OSSL_LIB_CTX_set0_default(anterior_); }

bool UsarContextoAssinador::legado_disponivel() { return contexto_assinador().legado != nullptr; }

ErroOpenSsl ultimo_erro_openssl() {
    ErroOpenSsl erro;
    erro.codigo = ERR_peek_last_error();
    if (erro.codigo != 0) {
        char texto[256];
        ERR_error_string_n(erro.codigo, texto, sizeof texto);
        erro.texto = texto;
    }
    ERR_clear_error();
    return erro;
}

}  // namespace qnd::signer
