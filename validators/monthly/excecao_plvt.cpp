/*
 * Collects the validator's report entries as one text. AdicionarErro and AdicionarErroTexto append
 * numbered, wrapped entries ending in CR LF. The append that takes the count past kMaximoEntradas
 * throws a copy of the list under code 27. TextoErro prefers that list over the code's own
 * message.
 */
#include "validators/monthly/excecao_plvt.hpp"

#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/monthly/texto_formatado.hpp"

namespace qnd::umbrevix {

namespace {
constexpr std::size_t kLargura = 70;
}

std::string quebrar_em_linhas(std::string texto) {
    std::size_t inicio_linha = 0;
    std::size_t limite = kLargura;
    // A text of exactly 70 characters is never wrapped, because wrapping starts only past the
    // limit.
    while (limite < texto.size()) {
        const std::size_t branco = texto.rfind(' ', limite);
        // A blank before the current line's start means a word wider than 70, so the rest stays
        // unwrapped.
        if (branco == std::string::npos || branco < inicio_linha) break;
        texto.replace(branco, 1, "\r\n");
        // The blank became two characters, so a blank at 65 puts the next start at 67 and the next
        // limit at 137.
        inicio_linha = branco + 2;
        limite = inicio_linha + kLargura;
    }
    return texto;
}

std::string formatar_entrada(int linha, std::string_view texto) {
    std::string entrada = linha >= 1 ? "Linha " + com_zeros(linha, 5) + " - " + std::string(texto) : std::string(texto);
    return quebrar_em_linhas(std::move(entrada));
}

void CPLVTException::AdicionarErro(int linha, int codigo) { AdicionarErroTexto(linha, mensagem_do_codigo(codigo)); }

void CPLVTException::AdicionarErroTexto(int linha, std::string_view texto) {
    texto_livre_ += formatar_entrada(linha, texto);
    texto_livre_ += "\r\n";
    // The count rises after the append, so the 61st entry is inside the thrown list.
    if (++quantidade_ > kMaximoEntradas) lancar_lista();
}

void CPLVTException::lancar_lista() const {
    CPLVTException lista(kListaDeErros, 0);
    lista.texto_livre_ = texto_livre_;
    lista.quantidade_ = quantidade_;
    throw lista;
}

const std::string& CPLVTException::texto_codigo() {
    if (texto_codigo_.empty()) texto_codigo_ = std::string(mensagem_do_codigo(codigo_));
    return texto_codigo_;
}

std::string CPLVTException::TextoErro() {
    if (!texto_livre_.empty()) {
        codigo_ = kListaDeErros;
        return texto_livre_;
    }
    return formatar_entrada(linha_, texto_codigo()) + "\r\n";
}

}  // namespace qnd::umbrevix
