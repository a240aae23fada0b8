#pragma once
// Owners of the OpenSSL objects the signer holds, and the signer's own
// OpenSSL library context: the default provider and the legacy one, so that
// older PKCS#12 files (RC2-40) open without changing what the rest of the
// caller's process gets from OpenSSL.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

namespace qnd::signer {

template <auto Free>
struct Liberar {
    template <class T>
    void operator()(T* p) const noexcept {
        if (p != nullptr) Free(p);
    }
};

using X509Ptr = std::unique_ptr<X509, Liberar<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Liberar<PKCS12_free>>;
using BioPtr = std::unique_ptr<BIO, Liberar<BIO_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Liberar<CMS_ContentInfo_free>>;
using X509StorePtr = std::unique_ptr<X509_STORE, Liberar<X509_STORE_free>>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Liberar<X509_STORE_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, Liberar<EVP_MD_CTX_free>>;
using EvpMdPtr = std::unique_ptr<EVP_MD, Liberar<EVP_MD_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Liberar<GENERAL_NAMES_free>>;

struct LiberarPilhaX509 {
    void operator()(STACK_OF(X509)* s) const noexcept { sk_X509_pop_free(s, X509_free); }
};
using PilhaX509Ptr = std::unique_ptr<STACK_OF(X509), LiberarPilhaX509>;

// A new reference to `cert`.
X509Ptr referencia(X509* cert);

// While one lives, OpenSSL calls without a library context on this thread
// use the signer's (default and legacy providers); the previous default comes
// back when it goes.
class UsarContextoAssinador {
public:
    UsarContextoAssinador();
    ~UsarContextoAssinador();
    UsarContextoAssinador(const UsarContextoAssinador&) = delete;
    UsarContextoAssinador& operator=(const UsarContextoAssinador&) = delete;

    // Whether the legacy provider could be loaded.
    static bool legado_disponivel();

private:
    OSSL_LIB_CTX* anterior_;
};

// The last OpenSSL error of this thread: its code (0 when there is none) and
// its text; the queue is emptied.
struct ErroOpenSsl {
    unsigned long codigo = 0;
    std::string texto;
};
ErroOpenSsl ultimo_erro_openssl();

}  // namespace qnd::signer
