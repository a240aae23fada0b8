/*
 * Formats the error report and names the situation codes. RelatorioPlvt::registrar counts every
 * call. On the first one it writes the title, the summary from the resumo callback and a dashed
 * line. Each entry comes from the message table for the report's generation, with the caller's
 * text when given. terminar appends the two end bytes.
 */
#include "validators/legacy/plvt/relatorio.hpp"

#include "platform/latin1.hpp"

#include <cstdio>

namespace qnd::plvt {

namespace {

constexpr auto kTitulo = qnd::latin1(
    u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
    u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
    u8"----------------------------------------------------------------------\r\n");
constexpr std::string_view kTracejado = "----------------------------------------------------------------------\r\n";
constexpr auto kTextoNaoCatalogado = qnd::latin1(u8"Erro não catalogado");

constexpr auto kNormal = qnd::latin1(u8"Normal");
constexpr auto kExtincao = qnd::latin1(u8"Extinção");
constexpr auto kFusao = qnd::latin1(u8"Fusão");
constexpr auto kIncorporada = qnd::latin1(u8"Incorporação/Incorporada");
constexpr auto kIncorporadora = qnd::latin1(u8"Incorporação/Incorporadora");
constexpr auto kCisaoTotal = qnd::latin1(u8"Cisão Total");
constexpr auto kCisaoParcial = qnd::latin1(u8"Cisão Parcial");

// "%.4d" pads with zeros to at least four digits without cutting, so 7 gives "0007" and 12345
// stays "12345".
std::string quatro_digitos(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", n);
    return buf;
}

}  // namespace

std::string_view titulo_relatorio() { return kTitulo; }

// Any character outside '0' to '6' gives an empty name.
std::string nome_situacao(char situacao) {
    switch (situacao) {
        case '0': return kNormal.str();
        case '1': return kExtincao.str();
        case '2': return kFusao.str();
        case '3': return kIncorporada.str();
        case '4': return kIncorporadora.str();
        case '5': return kCisaoTotal.str();
        case '6': return kCisaoParcial.str();
        default: return {};
    }
}

void RelatorioPlvt::registrar(int posicao, int linha, std::string_view texto) {
    // The count grows before the checks, so entries past the limit, or made with no file, still
    // count in quantidade().
    ++quantidade_;
    if (arquivo_ == nullptr || quantidade_ > kMaximoEscritas) return;
    std::string saida;
    if (quantidade_ == 1) {
        saida += kTitulo.view();
        saida += resumo_();
        saida += kTracejado;
    }
    // An empty numero means the position has no catalogued message.
    const Mensagem m = mensagem(geracao_, posicao);
    if (m.numero.empty()) {
        // "%.2s - linha %.4d %.70s" with the first two characters of "100".
        saida += "10 - linha " + quatro_digitos(linha) + " " + kTextoNaoCatalogado.str() + "\r\n";
    } else {
        const std::string_view t = texto.empty() ? m.texto : texto;
        saida += std::string(m.numero) + " - linha " + quatro_digitos(linha) + " " + std::string(t.substr(0, 60)) + "\r\n";
        // After the first 60 characters, the rest goes in lines of 67, each indented by three
        // spaces. A 150-character text gives lines of 60, 67 and 23.
        for (std::size_t de = 60; de < t.size(); de += 67) saida += "   " + std::string(t.substr(de, 67)) + "\r\n";
    }
    std::fwrite(saida.data(), 1, saida.size(), arquivo_);
}

void RelatorioPlvt::terminar() {
    // With no file, nothing is written.
    if (arquivo_ != nullptr) std::fwrite("\x1A\x1A", 1, 2, arquivo_);
}

}  // namespace qnd::plvt
