/*
 * Helpers for the receipt-printing tests, built on poppler's command-line tools. saida_de runs a
 * shell command and returns its output. ler and desenhar both use it: ler parses the word boxes
 * from pdftotext's -bbox-layout output into a PaginaImpressa, and desenhar reads back the grey
 * image that pdftoppm writes. frase searches the words ler collected, in the order pdftotext wrote
 * them. para_pdf is a printer chooser that sends the print to an A4 PDF with kMargemMm on every
 * side, so the tests can predict where each text lands.
 */
#include "client/tests/pagina_impressa.hpp"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

namespace qnd::client::testes {

namespace {

// Single-quotes a path for the shell, turning each quote inside it into '\'' (close, escaped
// quote, reopen). For example, a'b becomes 'a'\''b'.
std::string aspas(const std::filesystem::path& p) {
    std::string s = "'";
    for (const char c : p.string()) {
        if (c == '\'') s += "'\\''";
        else s += c;
    }
    return s + "'";
}

// Decodes the five XML entities that pdftotext escapes. &amp; comes last, so "&amp;lt;" becomes
// "&lt;" and not "<".
std::string sem_entidades(std::string s) {
    const std::vector<std::pair<std::string, std::string>> trocas = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [de, para] : trocas) {
        // The search resumes after the text just inserted, so a replacement is never scanned
        // again.
        for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) {
            s.replace(p, de.size(), para);
        }
    }
    return s;
}

}  // namespace

std::optional<std::string> saida_de(const std::string& comando) {
    // popen runs the command through the shell. The unique_ptr closes the pipe if the function
    // returns early.
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(comando.c_str(), "r"), ::pclose);
    if (!p) return std::nullopt;
    std::string saida;
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, p.get())) > 0;) saida.append(bloco, n);
    // The pointer is released before the explicit pclose so the pipe is not closed twice. A
    // non-zero exit status gives nullopt, so a failing tool counts as no output at all.
    if (::pclose(p.release()) != 0) return std::nullopt;
    return saida;
}

PaginaImpressa PaginaImpressa::ler(const std::filesystem::path& pdf) {
    PaginaImpressa pagina;
    // "-" sends the text to standard output, and stderr is discarded so only the XML is parsed.
    const auto html = saida_de("pdftotext -bbox-layout " + aspas(pdf) + " - 2>/dev/null");
    if (!html) return pagina;
    // Matches only word elements whose four coordinates appear in this attribute order, in points
    // from the top-left corner of the page.
    static const std::regex kPalavra(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto i = std::sregex_iterator(html->begin(), html->end(), kPalavra); i != std::sregex_iterator(); ++i) {
        const std::smatch& m = *i;
        pagina.palavras_.push_back(
            {{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}, sem_entidades(m[5])});
    }
    return pagina;
}

// The Latin-1 phrase is converted to UTF-8 to match pdftotext's output, then split on whitespace.
// The first run of consecutive words equal to those parts wins, so "EXERCÍCIO 1997" must be two
// neighbouring words. The box takes x0 from the first word, x1 from the last, and the widest y
// range. An empty phrase gives nullopt.
std::optional<Caixa> PaginaImpressa::frase(std::string_view latin1) const {
    std::vector<std::string> procuradas;
    std::istringstream partes(QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size())).toStdString());
    for (std::string p; partes >> p;) procuradas.push_back(p);
    if (procuradas.empty()) return std::nullopt;
    for (std::size_t i = 0; i + procuradas.size() <= palavras_.size(); ++i) {
        bool igual = true;
        for (std::size_t j = 0; j < procuradas.size() && igual; ++j) igual = palavras_[i + j].texto == procuradas[j];
        if (!igual) continue;
        Caixa c = palavras_[i].caixa;
        for (std::size_t j = 1; j < procuradas.size(); ++j) {
            const Caixa& o = palavras_[i + j].caixa;
            c.x1 = o.x1;
            c.y0 = std::min(c.y0, o.y0);
            c.y1 = std::max(c.y1, o.y1);
        }
        return c;
    }
    return std::nullopt;
}

EscolhaImpressora para_pdf(const std::filesystem::path& pdf) {
    // Returning true tells the caller a printer was chosen.
    return [pdf](QPrinter& impressora, QWidget*) {
        impressora.setOutputFormat(QPrinter::PdfFormat);
        impressora.setOutputFileName(QString::fromStdString(pdf.string()));
        impressora.setPageSize(QPageSize(QPageSize::A4));
        impressora.setPageMargins(QMarginsF(kMargemMm, kMargemMm, kMargemMm, kMargemMm), QPageLayout::Millimeter);
        return true;
    };
}

// Writes <stem>-cinza.pgm beside the PDF. Only a binary P5 file with a maximum value of 255 is
// accepted.
std::optional<Imagem> desenhar(const std::filesystem::path& pdf, int dpi) {
    const std::filesystem::path base = pdf.parent_path() / (pdf.stem().string() + "-cinza");
    if (!saida_de("pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " " + aspas(pdf) + " " + aspas(base))) {
        return std::nullopt;
    }
    std::ifstream f(base.string() + ".pgm", std::ios::binary);
    std::string magica;
    int maximo = 0;
    Imagem img;
    if (!(f >> magica >> img.largura >> img.altura >> maximo) || magica != "P5" || maximo != 255) return std::nullopt;
    // Skips the single whitespace byte that ends the header before the pixel data.
    f.get();
    // One byte per pixel, row by row: width times height bytes.
    img.cinza.resize(static_cast<std::size_t>(img.largura) * img.altura);
    if (!f.read(reinterpret_cast<char*>(img.cinza.data()), static_cast<std::streamsize>(img.cinza.size()))) {
        return std::nullopt;
    }
    return img;
}

}  // namespace qnd::client::testes
