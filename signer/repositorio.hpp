#pragma once
// The user's certificate store: PKCS#12 files in one folder
// (paths::certificate_store_dir()), each with its certificates kept beside
// it in the clear ("<file>.crt", PEM) so that listing needs no password; the
// private key is unlocked only to sign. Certificates of certification
// authorities that complete the chains lie in its "ac" folder, beside the
// system's own.
#include "platform/secret_text.hpp"
#include "signer/ossl.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qnd::signer {

// Asks for a password with `texto` (Latin-1); false when the user cancelled.
// The password is handed over as UTF-8, the encoding PKCS#12 passwords are
// taken in.
using PedirSenha = std::function<bool(const std::string& texto, SecretText& senha)>;

struct EntradaRepositorio {
    std::filesystem::path arquivo;  // the PKCS#12 file
    X509Ptr certificado;            // the certificate its key belongs to
    PilhaX509Ptr outros;            // its other certificates, which may complete the chain
};

// The contents of one PKCS#12 file.
struct ConteudoPkcs12 {
    EvpPkeyPtr chave;               // absent in a file without one
    X509Ptr certificado;            // the one the key belongs to, else the first that is no authority
    PilhaX509Ptr outros;
};

enum class AberturaPkcs12 { Aberto, SenhaErrada, Ilegivel };

// Opens a PKCS#12 file with `senha` (UTF-8; null: no password). Ilegivel leaves
// OpenSSL's reason queued, or errno set when the file could not be read.
AberturaPkcs12 abrir_pkcs12(const std::filesystem::path& arquivo, const SecretText* senha, ConteudoPkcs12& conteudo);

// Where the certificates of a PKCS#12 file are kept.
std::filesystem::path caminho_certificados(const std::filesystem::path& arquivo);

// Writes the certificates of a PKCS#12 file beside it; false on failure.
bool guardar_certificados(const std::filesystem::path& arquivo, X509* certificado, const STACK_OF(X509)* outros);

class Repositorio {
public:
    explicit Repositorio(std::filesystem::path pasta);

    const std::filesystem::path& pasta() const { return pasta_; }

    // Whether the folder can be read; false with errno.
    bool acessivel() const;

    // The certificates of the store in the order of their file names. A file
    // whose certificates are not kept beside it yet (or are older than it)
    // is opened without a password, else with the one `pedir` gives, and its
    // certificates are kept from then on; a file that cannot be opened is
    // left out.
    std::vector<EntradaRepositorio> listar(const PedirSenha& pedir) const;

    // The certification authorities: those of the "ac" folder and the
    // system's.
    X509StorePtr autoridades() const;

private:
    std::filesystem::path pasta_;
};

// The chain of `folha` as far as it can be built from the authorities and
// `extras`; an incomplete chain, an untrusted root or an expired certificate
// still gives one (nothing in the chain is trusted for that), any other flaw
// (a signature that does not verify, an issuer that is no authority) gives
// nullopt with the reason in `erro` and `texto_erro`.
std::optional<std::vector<X509Ptr>> construir_cadeia(X509* folha, const STACK_OF(X509)* extras, X509_STORE* autoridades,
                                                     int& erro, std::string& texto_erro);

// Imports a PKCS#12 file into the store: it must open with `senha` and hold
// a private key for its certificate; the copy is made private and its
// certificates are kept beside it. Answers the copy's path, or nullopt with
// the reason (Latin-1) in `motivo`.
std::optional<std::filesystem::path> importar_pkcs12(const std::filesystem::path& origem, const SecretText& senha,
                                                     const std::filesystem::path& pasta, std::string& motivo);

}  // namespace qnd::signer
