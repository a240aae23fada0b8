/*
 * Reads the root filter text and checks a certificate's chain against it. ler_filtro_raiz splits
 * the text into thumbprint, serial and name. confere_filtro builds the chain from the leaf and
 * reads those three values from the chain's last element. It then compares each one, ignoring
 * case, with the filter's part.
 */
#include "signer/filtro_raiz.hpp"

#include "platform/latin1.hpp"
#include "signer/certificado.hpp"
#include "signer/erros.hpp"
#include "signer/repositorio.hpp"

#include <string_view>

namespace qnd::signer {

namespace {

constexpr auto kSemNomeRaiz =
    qnd::latin1(u8"Não foi possível obter o nome do certificado raíz da cadeia de certificados escolhido.");
constexpr auto kSemImpressao = qnd::latin1(u8"Não foi possível obter o Thumbprint SHA1 do certificado fornecido.\n");

constexpr int kFalhaCadeia = 31;

}  // namespace

FiltroRaiz ler_filtro_raiz(const char* texto) {
    FiltroRaiz filtro;
    if (texto == nullptr) return filtro;
    std::string_view resto(texto);
    // Parts are filled in order, and the loop stops at the first part with no ';' after it. For
    // example "AB;12" gives thumbprint "AB" and leaves serial and name empty.
    for (std::string* parte : {&filtro.impressao, &filtro.serie, &filtro.nome}) {
        const std::size_t fim = resto.find(';');
        if (fim == std::string_view::npos) break;
        *parte = std::string(resto.substr(0, fim));
        resto.remove_prefix(fim + 1);
    }
    return filtro;
}

bool confere_filtro(X509* folha, const STACK_OF(X509)* extras, X509_STORE* autoridades, const FiltroRaiz& filtro,
                    std::string& texto_erro, int& codigo) {
    int erro = 0;
    std::string mensagem;
    const auto cadeia = construir_cadeia(folha, extras, autoridades, erro, mensagem);
    if (!cadeia || cadeia->empty()) {
        texto_erro = texto_erro_plataforma(static_cast<std::uint32_t>(erro), mensagem);
        // Only this failure sets `codigo`. The two failures below leave it as the caller had it,
        // and the thumbprint failure adds its text after whatever `texto_erro` already held.
        codigo = kFalhaCadeia;
        return false;
    }
    X509* raiz = cadeia->back().get();
    DadosRaiz dados{nome_simples(X509_get_subject_name(raiz)), serie_texto(raiz), impressao_sha1(raiz)};
    if (dados.nome.empty()) {
        texto_erro = kSemNomeRaiz.str();
        return false;
    }
    if (dados.impressao.empty()) {
        texto_erro = texto_erro + "\n" + kSemImpressao.str();
        return false;
    }
    return latin1_iequals(dados.impressao, filtro.impressao) && latin1_iequals(dados.serie, filtro.serie) &&
           latin1_iequals(dados.nome, filtro.nome);
}

}  // namespace qnd::signer
