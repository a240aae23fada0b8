#pragma once
// For the printing tests: a printed PDF page read back by poppler's
// pdftotext (each word with its box, in points from the page's top-left
// corner) and drawn by pdftoppm.
#include "client/impressao_recibo.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::client::testes {

struct Caixa {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Palavra {
    Caixa caixa;
    std::string texto;  // UTF-8
};

class PaginaImpressa {
public:
    // Reads `pdf` with pdftotext -bbox-layout; no words when it cannot.
    static PaginaImpressa ler(const std::filesystem::path& pdf);

    const std::vector<Palavra>& palavras() const { return palavras_; }
    // The box of the words of `frase` (Latin-1, words split at blanks)
    // found one after another; nothing when it is not on the page.
    std::optional<Caixa> frase(std::string_view latin1) const;

private:
    std::vector<Palavra> palavras_;
};

// A program's standard output, or nothing when it did not end with 0.
std::optional<std::string> saida_de(const std::string& comando);

// A chooser that prints to `pdf` on A4 paper with margins of 5 mm, about
// what a laser printer cannot reach.
EscolhaImpressora para_pdf(const std::filesystem::path& pdf);
inline constexpr double kMargemMm = 5.0;
inline constexpr double kMargemPontos = kMargemMm / 25.4 * 72.0;

// A page drawn by pdftoppm at `dpi`, in grey levels.
struct Imagem {
    int largura = 0, altura = 0;
    std::vector<unsigned char> cinza;
    int em(int x, int y) const { return cinza[static_cast<std::size_t>(y) * largura + x]; }
};
std::optional<Imagem> desenhar(const std::filesystem::path& pdf, int dpi);

}  // namespace qnd::client::testes
