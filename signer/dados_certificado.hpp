#pragma once
// CDadosCertificado: the texts the certificate viewer shows of one
// certificate: version, serial number, algorithms, issuer and subject,
// validity, public key, thumbprints, the extensions that matter for
// ICP-Brasil certificates, and the names of its chain.
#include "signer/ossl.hpp"

#include <cstddef>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qnd::signer {

// Where a chain's certificates come from: the authorities and the other
// certificates of the file the certificate came in.
struct FontesCadeia {
    X509_STORE* autoridades = nullptr;
    const STACK_OF(X509)* extras = nullptr;
};

// The largest value shown as hex text.
inline constexpr std::size_t kTamanhoMaximoValor = 8192;

// Upper-case hex, two digits per byte, a space after every second byte
// between groups ("ABCD EF01 23"); nullopt above kTamanhoMaximoValor bytes.
std::optional<std::string> texto_hex(std::span<const unsigned char> bytes);

struct NomeCertificado {
    std::string comum;        // 2.5.4.3
    std::string organizacao;  // 2.5.4.10
    std::string unidade;      // 2.5.4.11
};

class CDadosCertificado {
public:
    CDadosCertificado() = default;

    // Reads everything from `certificado` (a reference of its own is
    // kept); false at the first step that fails, with erro() holding why and
    // what was read before it kept.
    bool Carregar(X509* certificado, FontesCadeia fontes = {});

    X509* certificado() const { return certificado_.get(); }
    const std::string& erro() const { return erro_; }

    std::string versao;                   // "V1", "V2", "V3"
    std::string numero_serie;             // "%02x" per byte, most significant first
    std::string algoritmo_assinatura;     // names from the identifier table
    std::string algoritmo_chave_publica;
    std::string chave_publica;            // hex text
    NomeCertificado emissor;
    NomeCertificado titular;
    std::optional<std::time_t> valido_de;
    std::optional<std::time_t> valido_ate;
    std::string impressao_sha1;           // hex text
    std::size_t bytes_sha1 = 0;
    std::string impressao_md5;
    std::size_t bytes_md5 = 0;
    std::string nome_alternativo;         // the ICP-Brasil entries, each line ending in CR LF
    std::vector<std::pair<std::string, std::string>> entradas_icp;  // identifier, content, in order
    std::string identificador_autoridade;
    std::string uso_chave;
    std::string uso_avancado;
    std::string politicas;
    std::string pontos_distribuicao;
    std::vector<std::string> nomes_cadeia;  // the leaf first
    std::vector<X509Ptr> cadeia;

private:
    bool falhar(const std::string& texto);
    bool ler_nomes();
    bool ler_impressoes();
    bool ler_nome_alternativo();
    bool ler_identificador_autoridade();
    void ler_usos();
    void ler_politicas();
    void ler_pontos_distribuicao();
    bool ler_cadeia(FontesCadeia fontes);

    X509Ptr certificado_;
    std::string erro_;
};

}  // namespace qnd::signer
