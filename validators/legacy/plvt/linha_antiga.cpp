/*
 * Splits the older declaration files into lines, and each line into its parts. LeitorAntigo hands
 * out one line at a time from a stream window. LinhaAntiga::de cuts a line into its line end, its
 * body and the trailing 10-character control value. controle_confere compares that value with the
 * CRC text of the body. campo pads a field with blanks, so callers can read fixed positions even
 * on short lines.
 */
#include "validators/legacy/plvt/linha_antiga.hpp"

#include "platform/text/crc32.hpp"

#include <algorithm>
#include <cstring>

namespace qnd::plvt {

namespace {
// The window gets this block of 65,536 bytes plus room for one maximum line.
constexpr std::size_t kBloco = 1u << 16;
constexpr std::size_t kTamanhoControle = 10;
}  // namespace

LeitorAntigo::LeitorAntigo(std::FILE* arquivo, std::size_t maximo) : janela_(arquivo, kBloco + maximo), maximo_(maximo) {}

bool LeitorAntigo::proxima(std::string_view& linha) {
    // Only the first maximo_ bytes are searched. A line with no CR LF inside them is cut at
    // maximo_ bytes (2,048, for example), and the bytes after the cut begin the next line.
    const std::string_view resto = janela_.ahead(maximo_);
    if (resto.empty()) return false;
    const std::string_view janela = resto.substr(0, maximo_);
    const auto crlf = janela.find("\r\n");
    // The length taken includes the CR LF. With no CR LF, the whole window is taken, which is
    // shorter than maximo_ only at end of file.
    const std::size_t n = crlf == std::string_view::npos ? janela.size() : crlf + 2;
    linha = janela.substr(0, n);
    janela_.take(n);
    return true;
}

LinhaAntiga LinhaAntiga::de(std::string_view linha, bool fim_alternativo) {
    LinhaAntiga l;
    l.inteira = linha;
    l.texto = linha;
    const std::size_t n = linha.size();
    // A lone LF does not end a line. tem_fim stays false and texto keeps the LF.
    if (n >= 2 && linha[n - 2] == '\r' && (linha[n - 1] == '\n' || (fim_alternativo && linha[n - 1] == '\x1A'))) {
        l.tem_fim = true;
        l.texto = linha.substr(0, n - 2);
    }
    // With 25 characters of text, corpo is the first 15 and controle the last 10. With fewer than
    // 10 characters, corpo is the whole text and controle stays empty.
    if (l.texto.size() >= kTamanhoControle) {
        l.tem_controle = true;
        l.corpo = l.texto.substr(0, l.texto.size() - kTamanhoControle);
        l.controle = l.texto.substr(l.corpo.size());
    } else {
        l.corpo = l.texto;
    }
    return l;
}

bool LinhaAntiga::controle_confere() const {
    return tem_controle && controle == texto_crc(crc32_of(corpo.data(), corpo.size()));
}

std::string LinhaAntiga::campo(std::size_t de, std::size_t n) const { return plvt::campo(texto, de, n); }

std::string campo(std::string_view texto, std::size_t de, std::size_t n) {
    std::string out(n, ' ');
    // Only positions inside the text are copied. For example, texto "ABC" with de 2 and n 3 gives
    // "C  ".
    for (std::size_t i = 0; i < n && de + i < texto.size(); ++i) out[i] = texto[de + i];
    return out;
}

std::string texto_crc(std::uint32_t crc) { return crc_text(crc); }

}  // namespace qnd::plvt
