#include "validators/monthly/excecao_plvt.hpp"

#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/monthly/texto_formatado.hpp"

namespace qnd::umbrevix {

namespace {
constexpr std::size_t kLargura = 70;
}

std::string quebrar_em_linhas(std::string texto) {
    std::size_t inicioLinha = 0;
    std::size_t limite = kLargura;
    while (limite < texto.size()) {
        const std::size_t branco = texto.rfind(' ', limite);
        if (branco == std::string::npos || branco < inicioLinha) break;
        texto.replace(branco, 1, "\r\n");
        inicioLinha = branco + 2;
        limite = inicioLinha + kLargura;
    }
    return texto;
}

std::string formatar_entrada(int linha, std::string_view texto) {
    std::string entrada = linha >= 1 ? "Linha " + com_zeros(linha, 5) + " - " + std::string(texto) : std::string(texto);
    return quebrar_em_linhas(std::move(entrada));
}

void CPLVTException::AdicionarErro(int linha, int codigo) { AdicionarErroTexto(linha, mensagem_do_codigo(codigo)); }

void CPLVTException::AdicionarErroTexto(int linha, std::string_view texto) {
    textoLivre_ += formatar_entrada(linha, texto);
    textoLivre_ += "\r\n";
    if (++quantidade_ > kMaximoEntradas) LancarLista();
}

void CPLVTException::LancarLista() const {
    CPLVTException lista(kListaDeErros, 0);
    lista.textoLivre_ = textoLivre_;
    lista.quantidade_ = quantidade_;
    throw lista;
}

const std::string& CPLVTException::texto_codigo() {
    if (textoCodigo_.empty()) textoCodigo_ = std::string(mensagem_do_codigo(codigo_));
    return textoCodigo_;
}

std::string CPLVTException::TextoErro() {
    if (!textoLivre_.empty()) {
        codigo_ = kListaDeErros;
        return textoLivre_;
    }
    return formatar_entrada(linha_, texto_codigo()) + "\r\n";
}

}  // namespace qnd::umbrevix
