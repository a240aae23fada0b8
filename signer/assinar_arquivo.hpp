#pragma once
// Signing a file with a certificate of the store: the file's MD5 digest,
// read in pieces of up to 4,095 bytes, is signed as the attached content of
// a DER PKCS#7 SignedData (MD5, the signer's certificate included, no
// attributes), and the tag text and that message are appended to the file.
// A failure leaves the file as it was.
#include "platform/unique_fd.hpp"
#include "signer/identidade.hpp"
#include "signer/repositorio.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::signer {

// The tag written before the message: "<CERTIFICADO>VerWin%i</CERTIFICADO>"
// with the number 10, no line end.
inline constexpr std::string_view kEtiquetaAssinatura = "<CERTIFICADO>VerWin10</CERTIFICADO>";

// What the signing dialog is told while a file is signed.
class EtapasAssinatura {
public:
    virtual ~EtapasAssinatura() = default;
    virtual void situacao(const std::string& texto) = 0;  // Latin-1
    virtual void avancar() = 0;                           // one step of the bar
};

struct FalhaAssinatura {
    int codigo = 0;      // the dialog's result code for it
    std::string texto;   // Latin-1, for the message box
};

// The MD5 digest of the rest of a file the caller holds open, read in pieces
// of 4,095 bytes.
std::optional<std::vector<unsigned char>> md5_do_arquivo(std::FILE* arquivo);

// The DER SignedData over `conteudo`; nullopt with OpenSSL's reason queued.
std::optional<std::vector<unsigned char>> assinar_conteudo(X509* certificado, EVP_PKEY* chave,
                                                           std::span<const unsigned char> conteudo);

// Signs `arquivo` with the entry's certificate: its holder's identity is
// read and checked, then the private key is unlocked with the password
// `pedir` gives. Nullopt when signed, with `identidade` filled.
std::optional<FalhaAssinatura> assinar_arquivo(const EntradaRepositorio& entrada, const std::filesystem::path& arquivo,
                                               const PedirSenha& pedir, EtapasAssinatura& etapas,
                                               Identidade& identidade);

// The end of a file opened to take the signature block.
class AnexoAssinatura {
public:
    AnexoAssinatura() = default;
    // A block left unwritten is cut back off the file.
    ~AnexoAssinatura();
    AnexoAssinatura(const AnexoAssinatura&) = delete;
    AnexoAssinatura& operator=(const AnexoAssinatura&) = delete;

    // Opens an existing regular file for appending; false when it cannot.
    bool abrir(const std::filesystem::path& arquivo);
    // Writes the tag and the message, each write checked, then flushes to
    // the disk and closes; on any failure the file is cut back to its length
    // at opening and false comes back.
    bool gravar(std::span<const unsigned char> mensagem);

private:
    UniqueFd fd_;
    std::filesystem::path arquivo_;
    long long tamanho_original_ = 0;
};

}  // namespace qnd::signer
