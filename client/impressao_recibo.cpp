/*
 * Prints a declaration's receipt. When no printer exists, a PDF file is offered in the user's
 * documents folder. The chooser, which can be swapped for tests, sets up the QPrinter. Then the
 * resolution is fixed at 300 units per inch, the four fonts are made once per object, and the
 * Pagina helper draws three framed blocks: heading, identification table, and reception stamp.
 * Coordinates are device units measured from the top left, with row spacing from the heading
 * font's line height. Any failure shows the same error box and returns false.
 */
#include "client/impressao_recibo.hpp"

#include "client/janela_na_tela.hpp"
#include "client/texts.hpp"
#include "client/textos_dialogos.hpp"
#include "client/textos_envio.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/gui/qt_text.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <string>
#include <string_view>

namespace qnd::client {

namespace {

constexpr int kResolucao = 300;  // device units: 1/300 inch

enum Fonte { kF1, kF2, kF3, kF4 };

struct DescricaoFonte {
    const char* face;
    int pontos;
    // A nonzero width stretches the face until its average character is this wide.
    int largura;  // average character width in device units; 0: the face's own
    int peso;
    QFont::StyleHint familia;
};

// Indexed by Fonte, so kF1 is the first entry.
constexpr std::array<DescricaoFonte, 4> kFontes = {{
    {"arial", 9, 0, 700, QFont::SansSerif},
    {"Courier New", 9, 22, 400, QFont::TypeWriter},
    {"Courier New", 10, 23, 700, QFont::TypeWriter},
    {"Courier New", 10, 23, 600, QFont::TypeWriter},
}};

// The title, year and exercise texts of a declaration type.
struct TextosTipo {
    std::string titulo;
    std::string ano;
    std::string exercicio;
};

// Any other type leaves all three texts empty. For type 0 with year N, the texts are the
// individual's title, "N" and "N+1".
TextosTipo textos_do_tipo(const RegistroDeclaracao& r) {
    TextosTipo t;
    const int tipo = r.tipoDeclaracao;
    const std::string ano = std::to_string(r.anoExercicio);
    const std::string seguinte = std::to_string(r.anoExercicio + 1);
    switch (tipo) {
        case 0:
            t = {texto::kReciboPessoaFisica.str(), ano, seguinte};
            break;
        case 32:
            // Here the third text is the competence period, "periodo/anoPeriodo".
            t = {texto::kReciboContribuicoes.str(), ano,
                 texto::kReciboCompetencia.str() + std::to_string(r.periodo) + "/" + std::to_string(r.anoPeriodo)};
            break;
        case 531:
            t = {texto::kReciboContribuicoes.str(), ano, std::to_string(r.periodo) + texto::kReciboTrimestre.str()};
            break;
        case 61:
        case 62:
        case 63:
        case 64: {
            static constexpr std::array<std::string_view, 4> kTitulos = {
                texto::kReciboLucroReal, texto::kReciboMicroempresa, texto::kReciboLucroPresumido,
                texto::kReciboSociedadeCivil};
            // Types 61 to 64 take titles 0 to 3, so 63 takes the third. A nonzero indicadorPeriodo
            // gives the same year as the exercise, instead of the next one.
            t = {std::string(kTitulos[static_cast<std::size_t>(tipo - 61)]), ano,
                 r.indicadorPeriodo != 0 ? ano : seguinte};
            break;
        }
        default:
            break;
    }
    return t;
}

std::string_view texto_situacao(int situacao) {
    switch (situacao) {
        case 0: return texto::kReciboOriginal;
        case 1:
        // Situations 1 and 3 print the same text; any unknown situation prints nothing.
        case 3: return texto::kReciboRetificadora;
        case 2: return texto::kReciboComplementar;
        default: return {};
    }
}

// Characters `de` to `de + n` of `s`, as far as it reaches.
std::string_view trecho(std::string_view s, std::size_t de, std::size_t n) {
    // A start past the end gives an empty view, and substr cuts a short tail. For example,
    // ("12345", 4, 2) gives "5".
    return de < s.size() ? s.substr(de, n) : std::string_view();
}

// The control number in five pairs, "NN.NN.NN.NN.NN".
std::string controle_em_pares(std::string_view controle) {
    // A short number keeps every dot. For example, "12345" becomes "12.34.5..".
    std::string s;
    for (std::size_t par = 0; par < 5; ++par) {
        if (par > 0) s += '.';
        s += trecho(controle, par * 2, 2);
    }
    return s;
}

std::string sem_brancos_a_direita(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

template <std::size_t N>
std::string_view campo(const char (&c)[N]) {
    // strnlen stops at N, so a field filled to the end with no terminator still gives a bounded
    // view.
    return std::string_view(c, ::strnlen(c, N));
}

// Text placed by its top-left corner, as the page's coordinates read.
class Pagina {
public:
    explicit Pagina(QPainter& p) : p_(p) {}
    void fonte(const QFont& f) { p_.setFont(f); }
    int largura(std::string_view t) const { return p_.fontMetrics().horizontalAdvance(gui::from_latin1(t)); }
    void escrever(int x, int y, std::string_view t) {
        p_.drawText(QPoint(x, y + p_.fontMetrics().ascent()), gui::from_latin1(t));
    }
    void retangulo(int x1, int y1, int x2, int y2) { p_.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2))); }
    void linha(int x1, int y1, int x2, int y2) { p_.drawLine(x1, y1, x2, y2); }

private:
    QPainter& p_;
};

// Returns false so each failure point can return its result directly.
bool falhou(QWidget* dono) {
    tell(texto::kTituloPadrao.str(), texto::kReciboErro.str(), Icon::Error, dono);
    return false;
}

}  // namespace

bool escolher_pelo_dialogo(QPrinter& impressora, QWidget* dono) {
    // One copy of page 1 only, matching the single page drawn.
    impressora.setCopyCount(1);
    impressora.setFromTo(1, 1);
    // Without a printer the dialog's one choice is a PDF file: the user is
    // told why, and can print that file later on a machine that has one.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        tell(texto::kTituloPadrao.str(), texto::kReciboSemImpressora.str(), Icon::Information, dono);
    QPrintDialog dialogo(&impressora, dono);
    // Printing to a file stays allowed, which is the only choice when no printer exists.
    dialogo.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialogo.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange, true);
    // The page range is limited to 1 to 1, so no other page can be picked.
    dialogo.setMinMax(1, 1);
    dialogo.setPrintRange(QAbstractPrintDialog::AllPages);
    // Its options view ("Options >>") grows the dialog while it is open.
    JanelaNaTela na_tela(dialogo);
    return dialogo.exec() == QDialog::Accepted;
}

CImpressaoRecibo::CImpressaoRecibo(EscolhaImpressora escolher) : escolher_(std::move(escolher)) {}

void CImpressaoRecibo::criar_fontes(QPrinter& impressora) {
    // The fonts are built for the first printer only; later calls on the same object reuse them.
    if (fontes_) return;
    const int l = impressora.logicalDpiY();
    std::array<QFont, 4> f;
    for (std::size_t i = 0; i < kFontes.size(); ++i) {
        const DescricaoFonte& d = kFontes[i];
        QFont& fonte = f[i];
        fonte.setFamily(QString::fromLatin1(d.face));
        fonte.setStyleHint(d.familia);
        // Points become pixels at the printer's logical DPI: 9 points at 300 DPI give 2700 / 72 =
        // 37 after integer division.
        fonte.setPixelSize(d.pontos * l / 72);
        fonte.setWeight(static_cast<QFont::Weight>(d.peso));
        fonte.setKerning(false);
        if (d.largura > 0) {
            // The face's own average width, brought to the one asked for.
            const qreal propria = QFontMetricsF(fonte, &impressora).averageCharWidth();
            // Stretch is a percentage. For example, 22 asked against an average of 20 gives 110; a
            // zero average leaves the font as it is.
            if (propria > 0) fonte.setStretch(qRound(100.0 * d.largura / propria));
        }
    }
    fontes_ = f;
}

bool CImpressaoRecibo::ImprimirRecibo(const RegistroDeclaracao& r, QWidget* dono) {
    QPrinter impressora(QPrinter::HighResolution);
    // With no printer the receipt becomes a PDF file: offered among the
    // user's documents, named after the declaration, rather than in the
    // program's work folder, where the dialog would otherwise put it.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An empty or missing documents folder falls back to the home folder.
        if (pasta.isEmpty() || !QDir(pasta).exists()) pasta = QDir::homePath();
        const std::string_view arquivo = campo(r.nomeArquivo);
        const QByteArray bytes(arquivo.data(), static_cast<qsizetype>(arquivo.size()));
        // completeBaseName drops only the last suffix. For example, "ABC.DEC" becomes
        // "recibo-ABC.pdf"; an empty file name gives "recibo.pdf".
        const QString declaracao = QFileInfo(QFile::decodeName(bytes)).completeBaseName();
        const QString nome =
            declaracao.isEmpty() ? QStringLiteral("recibo.pdf") : QStringLiteral("recibo-%1.pdf").arg(declaracao);
        impressora.setOutputFileName(QDir(pasta).filePath(nome));
    }
    // Cancelling the chooser returns false without an error box.
    if (!escolher_(impressora, dono)) return false;
    if (!impressora.isValid()) return falhou(dono);
    // The resolution is fixed after the dialog, so every coordinate below is in 1/300 inch
    // whatever printer was chosen.
    impressora.setResolution(kResolucao);
    impressora.setDocName(gui::from_latin1(texto::kReciboDocumento));
    const int w = impressora.width();
    // The tables end 300 units, one inch, before the right edge.
    const int r_direita = w - 300;

    criar_fontes(impressora);
    const std::array<QFont, 4>& f = *fontes_;
    QPainter painter;
    if (!painter.begin(&impressora)) return falhou(dono);
    Pagina p(painter);

    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    p.fonte(f[kF4]);
    // The heading font sets the row unit h for the whole page, even after the font changes. The 2
    // units less bring the rows closer together.
    const int h = painter.fontMetrics().height() + painter.fontMetrics().leading() - 2;

    const TextosTipo t = textos_do_tipo(r);
    // Titles, year and exercise start at the same x, so the title's right edge sits 140 units from
    // the page edge.
    const int x = w - p.largura(t.titulo) - 140;
    const bool contribuicoes = r.tipoDeclaracao == 32 || r.tipoDeclaracao == 531;
    // The text is upper-cased as a QString, so accented Latin-1 letters change case too.
    const std::string secretaria = gui::from_latin1(texto::kSecretaria).toUpper().toLatin1().toStdString();

    // The outer frame runs from y 30 down to 25 rows of h + 2, and encloses every block below.
    p.retangulo(100, 30, w - 100, 25 * (h + 2));
    p.escrever(150, 50, texto::kReciboMinisterio);
    p.escrever(x, 50, t.titulo);
    p.escrever(150, h + 50, secretaria);
    // Contribution types print their period text alone; other types get the exercise label first.
    p.escrever(x, h + 50, contribuicoes ? t.exercicio : texto::kReciboExercicio.str() + t.exercicio);
    p.escrever(150, 2 * h + 50, texto::kReciboComprovante);
    p.escrever(x, 2 * h + 50, texto::kReciboAnoCalendario.str() + t.ano);

    p.fonte(f[kF3]);
    // The column divider sits 220 units past the widest label, and the values start 10 units after
    // it.
    const int k = p.largura(texto::kReciboCpfCnpj) + 220;
    // Three rows of two h each, from 5h + 40 to 11h + 40.
    p.retangulo(200, 5 * h + 40, r_direita, 11 * h + 40);
    p.linha(k, 5 * h + 40, k, 11 * h + 40);
    p.linha(200, 7 * h + 40, r_direita, 7 * h + 40);
    p.linha(200, 9 * h + 40, r_direita, 9 * h + 40);
    p.escrever(210, 5 * h + 50, texto::kReciboCpfCnpj);
    p.fonte(f[kF2]);
    p.escrever(k + 10, 5 * h + 50, campo(r.niFormatado));
    p.fonte(f[kF3]);
    p.escrever(210, 7 * h + 50, texto::kReciboNome);
    p.fonte(f[kF2]);
    p.escrever(k + 10, 7 * h + 50, sem_brancos_a_direita(campo(r.nomeContribuinte)));
    p.fonte(f[kF3]);
    p.escrever(210, 9 * h + 50, texto::kReciboTipo);
    p.fonte(f[kF2]);
    p.escrever(k + 10, 9 * h + 50, texto_situacao(r.situacaoDeclaracao));

    p.fonte(f[kF1]);
    // The stamp is placed so that its "received" text starts s units in and its width ends at
    // r_direita.
    const int s = r_direita - p.largura(texto::kReciboRecebida);
    p.retangulo(s - 100, 13 * h + 25, r_direita, 21 * h + 50);
    p.escrever(s - 50, 14 * h + 50, texto::kReciboRecebida);
    // The factors 1.03, 1.07 and 1.1 spread the following rows slightly more each time.
    p.escrever(s - 50, 50 + static_cast<int>(1.03 * (15 * h)), texto::kReciboAgente);
    p.escrever(s - 25, 50 + static_cast<int>(1.07 * (16 * h)),
               texto::kReciboEm.str() + std::string(campo(r.dataRecibo)) + texto::kReciboAs.str() +
                   std::string(campo(r.horaRecibo)) + texto::kReciboHs.str());
    p.escrever(s + 130, 50 + static_cast<int>(1.1 * (17 * h)), campo(r.codigoAutenticacao));
    p.escrever(s - 30, 22 * h + 50, texto::kReciboControle.str() + controle_em_pares(campo(r.numeroControle)));

    // A failed end is reported like any other failure, so the caller does not take the receipt as
    // printed.
    if (!painter.end()) return falhou(dono);
    return true;
}

}  // namespace qnd::client
