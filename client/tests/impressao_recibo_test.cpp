// The printed receipt: the page printed to PDF and read back by pdftotext
// (each text, its accents and its place on the page) and drawn by pdftoppm
// (the frame and the boxes); the texts of each declaration type; the print
// dialog's options; a cancelled dialog and a failed print.
#include "client/impressao_recibo.hpp"
#include "client/janela_na_tela.hpp"
#include "client/tests/pagina_impressa.hpp"
#include "core/registro_declaracao.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPrinter>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qnd::client::testes {
namespace {

namespace fs = std::filesystem;

#define L(texto) ::qnd::latin1(u8##texto).str()

// Device units are 1/300 inch; the page's coordinates start at the corner
// of the printable area, a margin in from the paper's.
constexpr double kPontosPorUnidade = 72.0 / 300.0;
constexpr double kMargemUnidades = kMargemMm / 25.4 * 300.0;
constexpr double kLarguraUtil = (210.0 - 2 * kMargemMm) / 25.4 * 300.0;  // W: A4 less both margins
constexpr double kTolerancia = 1.5;                      // points

double pt(double unidades) { return kMargemPontos + unidades * kPontosPorUnidade; }

RegistroDeclaracao registro(int tipo, int ano, int indicador = 0, int situacao = 0) {
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = tipo;
    r.anoExercicio = ano;
    r.indicadorPeriodo = indicador;
    r.situacaoDeclaracao = situacao;
    r.periodo = 3;
    r.anoPeriodo = ano;
    r.permiteComprovante = 1;
    qnd::copiar_campo(r.niFormatado, "12.345.678/0001-95");
    qnd::copiar_campo(r.nomeContribuinte, L("CONFECÇÕES SÃO JOSÉ LTDA      "));
    qnd::copiar_campo(r.dataRecibo, "10/03/1997");
    qnd::copiar_campo(r.horaRecibo, "14:30:05");
    qnd::copiar_campo(r.codigoAutenticacao, "4815162342");
    qnd::copiar_campo(r.numeroControle, "0123456789");
    return r;
}

class ImpressaoRecibo : public ::testing::Test {
protected:
    void SetUp() override { pasta_ = qnd::testing::scratch_folder(); }

    // Prints `r` to a PDF of its own and reads it back.
    PaginaImpressa imprimir(const RegistroDeclaracao& r, const std::string& nome) {
        pdf_ = pasta_ / (nome + ".pdf");
        qnd::testing::ScriptedResponder nenhuma_mensagem;
        CImpressaoRecibo impressao(para_pdf(pdf_));
        EXPECT_TRUE(impressao.ImprimirRecibo(r, nullptr));
        PaginaImpressa p = PaginaImpressa::ler(pdf_);
        EXPECT_FALSE(p.palavras().empty()) << "pdftotext read nothing from " << pdf_;
        return p;
    }

    static Caixa achar(const PaginaImpressa& p, const std::string& latin1) {
        const auto c = p.frase(latin1);
        if (!c) ADD_FAILURE() << "not on the page: " << QString::fromLatin1(latin1.c_str()).toStdString();
        return c.value_or(Caixa{});
    }

    fs::path pasta_;
    fs::path pdf_;
};

// The whole page of a corporate return (type 61): every text where the
// page's coordinates put it, with h, the line height of F4, read off the
// page itself; the fonts and their widths; the title of the document.
TEST_F(ImpressaoRecibo, EveryTextInItsPlace) {
    const PaginaImpressa p = imprimir(registro(61, 1996), "recibo61");

    const Caixa ministerio = achar(p, L("MINISTÉRIO DA BREVONI"));
    const Caixa secretaria = achar(p, L("SECRETARIA DA TOLMIRA VOVARUR DO BRASIL"));
    const Caixa comprovante = achar(p, L("COMPROVANTE DE ENTREGA PELA INTERNET"));
    const int h = static_cast<int>(std::lround((secretaria.y0 - ministerio.y0) / kPontosPorUnidade));
    EXPECT_GE(h, 40) << "a 10-point line at 300 dpi is about 44 units";
    EXPECT_LE(h, 50);
    EXPECT_NEAR(ministerio.x0, pt(150), kTolerancia);
    EXPECT_NEAR(ministerio.y0, pt(50), kTolerancia);
    EXPECT_NEAR(secretaria.x0, pt(150), kTolerancia);
    EXPECT_NEAR(comprovante.x0, pt(150), kTolerancia);
    EXPECT_NEAR(comprovante.y0, pt(2 * h + 50), kTolerancia);

    // The type's texts share the column whose first text ends 140 units
    // before the printable width.
    const Caixa titulo = achar(p, L("IMPOSTO DE RENDA PESSOA JURÍDICA-Lucro Real"));
    const Caixa exercicio = achar(p, L("EXERCÍCIO 1997"));
    const Caixa calendario = achar(p, L("Ano Calendário 1996"));
    EXPECT_NEAR(titulo.x1, pt(kLarguraUtil - 140), kTolerancia);
    EXPECT_NEAR(titulo.y0, ministerio.y0, kTolerancia);
    EXPECT_NEAR(exercicio.x0, titulo.x0, kTolerancia);
    EXPECT_NEAR(exercicio.y0, secretaria.y0, kTolerancia);
    EXPECT_NEAR(calendario.x0, titulo.x0, kTolerancia);
    EXPECT_NEAR(calendario.y0, comprovante.y0, kTolerancia);

    // The identification box: labels in F3 (23 units a character), values
    // in F2 (22) 20 units right of the longest label's end.
    const Caixa rotulo_ni = achar(p, L("CPF/CNPJ DO DECLARANTE"));
    const Caixa ni = achar(p, "12.345.678/0001-95");
    const Caixa rotulo_nome = achar(p, L("NOME DO DECLARANTE"));
    const Caixa nome = achar(p, L("CONFECÇÕES SÃO JOSÉ LTDA"));
    const Caixa rotulo_tipo = achar(p, L("TIPO DE DECLARAÇÃO"));
    const Caixa tipo = achar(p, "Original");
    EXPECT_NEAR(rotulo_ni.x0, pt(210), kTolerancia);
    EXPECT_NEAR(rotulo_ni.y0, pt(5 * h + 50), kTolerancia);
    EXPECT_NEAR((rotulo_ni.x1 - rotulo_ni.x0) / 22, 23 * kPontosPorUnidade, 0.05);
    EXPECT_NEAR((ni.x1 - ni.x0) / 18, 22 * kPontosPorUnidade, 0.05);
    EXPECT_NEAR(ni.x0, rotulo_ni.x1 + 20 * kPontosPorUnidade, kTolerancia);
    EXPECT_NEAR(ni.y0, rotulo_ni.y0, kTolerancia);
    EXPECT_NEAR(rotulo_nome.x0, pt(210), kTolerancia);
    EXPECT_NEAR(rotulo_nome.y0, pt(7 * h + 50), kTolerancia);
    EXPECT_NEAR(nome.x0, ni.x0, kTolerancia);
    EXPECT_NEAR(nome.y0, rotulo_nome.y0, kTolerancia);
    EXPECT_NEAR(rotulo_tipo.y0, pt(9 * h + 50), kTolerancia);
    EXPECT_NEAR(tipo.x0, ni.x0, kTolerancia);
    EXPECT_NEAR(tipo.y0, rotulo_tipo.y0, kTolerancia);

    // The receipt box: its first line ends 50 units before R = W - 300; the
    // others start at fixed offsets from S, where that line starts 50 in.
    const Caixa recebida = achar(p, L("Declaração recebida via Internet"));
    const Caixa agente = achar(p, L("pelo Agente Receptor KOLVEX"));
    const Caixa quando = achar(p, L("em 10/03/1997 às 14:30:05 hs."));
    const Caixa codigo = achar(p, "4815162342");
    const Caixa controle = achar(p, "Nr. Controle ZOL : 01.23.45.67.89");
    const double s = (recebida.x0 - kMargemPontos) / kPontosPorUnidade + 50;
    EXPECT_NEAR(recebida.x1, pt(kLarguraUtil - 300 - 50), kTolerancia);
    EXPECT_NEAR(recebida.y0, pt(14 * h + 50), kTolerancia);
    EXPECT_NEAR(agente.x0, pt(s - 50), kTolerancia);
    EXPECT_NEAR(agente.y0, pt(50 + static_cast<int>(1.03 * (15 * h))), kTolerancia);
    EXPECT_NEAR(quando.x0, pt(s - 25), kTolerancia);
    EXPECT_NEAR(quando.y0, pt(50 + static_cast<int>(1.07 * (16 * h))), kTolerancia);
    EXPECT_NEAR(codigo.x0, pt(s + 130), kTolerancia);
    EXPECT_NEAR(codigo.y0, pt(50 + static_cast<int>(1.1 * (17 * h))), kTolerancia);
    EXPECT_NEAR(controle.x0, pt(s - 30), kTolerancia);
    EXPECT_NEAR(controle.y0, pt(22 * h + 50), kTolerancia);

    // Arial and Courier New through their metric-compatible faces.
    const auto fontes = saida_de("pdffonts '" + pdf_.string() + "'");
    ASSERT_TRUE(fontes);
    std::set<std::string> nomes;
    std::istringstream linhas(*fontes);
    for (std::string linha; std::getline(linhas, linha);) nomes.insert(linha.substr(0, linha.find(' ')));
    EXPECT_TRUE(nomes.count("LiberationSans-Bold")) << *fontes;
    EXPECT_TRUE(nomes.count("LiberationMono-Bold")) << *fontes;
    EXPECT_TRUE(nomes.count("LiberationMono")) << *fontes;
    const auto info = saida_de("pdfinfo '" + pdf_.string() + "'");
    ASSERT_TRUE(info);
    const auto titulo_doc = info->find("Title:");
    ASSERT_NE(titulo_doc, std::string::npos) << *info;
    const std::string linha_titulo = info->substr(titulo_doc + 6, info->find('\n', titulo_doc) - titulo_doc - 6);
    EXPECT_EQ(linha_titulo.substr(linha_titulo.find_first_not_of(' ')), "Quendaloft");

    // The lines, as pdftoppm draws the page at 300 dpi: one pixel a unit.
    const auto img = desenhar(pdf_, 300);
    ASSERT_TRUE(img);
    const auto escuro = [&](double x, double y) {
        const int cx = static_cast<int>(std::lround(kMargemUnidades + x));
        const int cy = static_cast<int>(std::lround(kMargemUnidades + y));
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (img->em(cx + dx, cy + dy) < 100) return true;
            }
        }
        return false;
    };
    const double w = kLarguraUtil;
    const double r = w - 300;
    const double k = (rotulo_ni.x1 - kMargemPontos) / kPontosPorUnidade + 10;
    struct Ponto {
        const char* onde;
        double x, y;
        bool escuro;
    };
    const std::vector<Ponto> pontos = {
        {"frame, top", 600, 30, true},
        {"frame, left", 100, 400, true},
        {"frame, right", w - 100, 400, true},
        {"frame, bottom", 600, 25.0 * (h + 2), true},
        {"inside the frame", 125, 400, false},
        {"identification box, top", 400, 5.0 * h + 40, true},
        {"identification box, left", 200, 6.0 * h + 40, true},
        {"identification box, right", r, 10.0 * h + 40, true},
        {"identification box, bottom", 400, 11.0 * h + 40, true},
        {"column line", k, 8.0 * h + 40, true},
        {"first row line", r - 50, 7.0 * h + 40, true},
        {"second row line", r - 50, 9.0 * h + 40, true},
        {"inside the identification box", 205, 8.0 * h + 40, false},
        {"receipt box, top", s, 13.0 * h + 25, true},
        {"receipt box, left", s - 100, 17.0 * h, true},
        {"receipt box, right", r, 17.0 * h, true},
        {"receipt box, bottom", s, 21.0 * h + 50, true},
        {"inside the receipt box", s - 80, 20.0 * h, false},
    };
    for (const Ponto& ponto : pontos) EXPECT_EQ(escuro(ponto.x, ponto.y), ponto.escuro) << ponto.onde;

    // The page as a picture, for the eye.
    if (const char* pasta_fotos = std::getenv("QND_SCREENSHOTS"); pasta_fotos != nullptr && *pasta_fotos != '\0') {
        fs::create_directories(pasta_fotos);
        EXPECT_TRUE(saida_de("pdftoppm -png -singlefile -r 100 '" + pdf_.string() + "' '" +
                             (fs::path(pasta_fotos) / "recibo_impresso").string() + "'"));
    }
}

// The title, exercise and calendar-year texts of every type, and the
// situation of the declaration.
TEST_F(ImpressaoRecibo, TextsOfEachType) {
    struct Caso {
        int tipo, ano, indicador, situacao;
        std::string titulo, exercicio, calendario, situacao_texto;
    };
    const std::string contribuicoes = L("DECLARAÇÃO DE CONTRIBUIÇÕES E TRIBUTOS FEDERAIS");
    const std::vector<Caso> casos = {
        {0, 1997, 0, 0, L("IMPOSTO DE RENDA PESSOA FÍSICA"), L("EXERCÍCIO 1998"), L("Ano Calendário 1997"), "Original"},
        {32, 1997, 0, 1, contribuicoes, L("Competência 3/1997"), L("Ano Calendário 1997"), "Retificadora"},
        {531, 1998, 0, 2, contribuicoes, L("3º Trimestre"), L("Ano Calendário 1998"), "Complementar"},
        {62, 1996, 0, 3, L("IMPOSTO DE RENDA PESSOA JURÍDICA-Microempresa"), L("EXERCÍCIO 1997"),
         L("Ano Calendário 1996"), "Retificadora"},
        {63, 1996, 1, 0, L("IMPOSTO DE RENDA PESSOA JURÍDICA-Lucro Presumido"), L("EXERCÍCIO 1996"),
         L("Ano Calendário 1996"), "Original"},
        {64, 1995, 0, 7, L("IMPOSTO DE RENDA PESSOA JURÍDICA-Sociedade Civil"), L("EXERCÍCIO 1996"),
         L("Ano Calendário 1995"), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo);
        const PaginaImpressa p = imprimir(registro(c.tipo, c.ano, c.indicador, c.situacao), "tipo" + std::to_string(c.tipo));
        const Caixa titulo = achar(p, c.titulo);
        const Caixa exercicio = achar(p, c.exercicio);
        const Caixa calendario = achar(p, c.calendario);
        const Caixa secretaria = achar(p, L("SECRETARIA DA TOLMIRA VOVARUR DO BRASIL"));
        EXPECT_NEAR(titulo.x1, pt(kLarguraUtil - 140), kTolerancia);
        EXPECT_NEAR(exercicio.x0, titulo.x0, kTolerancia);
        EXPECT_NEAR(exercicio.y0, secretaria.y0, kTolerancia);
        EXPECT_NEAR(calendario.x0, titulo.x0, kTolerancia);
        // The situation's place: the row of its label, right of the labels.
        const Caixa rotulo = achar(p, L("TIPO DE DECLARAÇÃO"));
        std::string na_linha;
        for (const Palavra& w : p.palavras()) {
            if (std::abs(w.caixa.y0 - rotulo.y0) < kTolerancia && w.caixa.x0 > rotulo.x1) na_linha += w.texto;
        }
        EXPECT_EQ(na_linha, c.situacao_texto);
    }
}

// A cancelled choice prints nothing and says nothing; a printer that
// cannot start the document is told.
TEST_F(ImpressaoRecibo, CancelIsSilentAndFailureIsTold) {
    {
        qnd::testing::ScriptedResponder nenhuma_mensagem;
        CImpressaoRecibo impressao([](QPrinter&, QWidget*) { return false; });
        EXPECT_FALSE(impressao.ImprimirRecibo(registro(61, 1996), nullptr));
    }
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(L("Ocorreu um erro durante a impressão do recibo."));
    CImpressaoRecibo impressao(para_pdf(pasta_ / "nao-existe" / "recibo.pdf"));
    EXPECT_FALSE(impressao.ImprimirRecibo(registro(61, 1996), nullptr));
    ASSERT_EQ(respostas.seen().size(), 1u);
    EXPECT_EQ(respostas.seen()[0].icon, Icon::Error);
    EXPECT_EQ(respostas.seen()[0].caption, "Quendaloft");
    EXPECT_FALSE(fs::exists(pasta_ / "nao-existe"));
}

// The system's print dialog offers all pages, one copy of page 1, no
// selection, and a PDF file (the one choice, which the user is told first,
// where no printer is installed); cancelling it is silent.
TEST_F(ImpressaoRecibo, PrintDialogOptionsAndCancel) {
    qnd::testing::ScriptedResponder respostas;
    const bool sem_impressora = QPrinterInfo::availablePrinterNames().isEmpty();
    if (sem_impressora) {
        respostas.expect(latin1(u8"Não há impressora instalada neste computador.\n\n"
                                u8"O recibo pode ser gravado em um arquivo PDF, que poderá ser impresso depois em "
                                u8"um computador com impressora.").str());
    }
    bool visto = false;
    QTimer vigia;
    vigia.setInterval(10);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (d == nullptr) return;
        vigia.stop();
        visto = true;
        EXPECT_TRUE(d->testOption(QAbstractPrintDialog::PrintToFile));
        EXPECT_FALSE(d->testOption(QAbstractPrintDialog::PrintSelection));
        EXPECT_EQ(d->printRange(), QAbstractPrintDialog::AllPages);
        EXPECT_EQ(d->minPage(), 1);
        EXPECT_EQ(d->maxPage(), 1);
        EXPECT_EQ(d->fromPage(), 1);
        EXPECT_EQ(d->toPage(), 1);
        EXPECT_EQ(d->printer()->copyCount(), 1);
        qnd::testing::save_screenshot(d, "dialogo_impressao");
        d->reject();
    });
    vigia.start();
    CImpressaoRecibo impressao;
    EXPECT_FALSE(impressao.ImprimirRecibo(registro(61, 1996), nullptr));
    EXPECT_TRUE(visto);
    if (sem_impressora) {
        ASSERT_EQ(respostas.seen().size(), 1u);
        EXPECT_EQ(respostas.seen()[0].icon, Icon::Information);
    }
}

// A dialog that grows while it is open (the print dialog's options view)
// stays inside its screen, its buttons reachable.
TEST(JanelaNaTela, AGrowingDialogStaysOnItsScreen) {
    QDialog dialogo;
    JanelaNaTela na_tela(dialogo);
    dialogo.resize(300, 200);
    dialogo.show();
    const QRect livre = dialogo.screen()->availableGeometry();
    dialogo.move(livre.left() + 40, livre.bottom() - 250);
    dialogo.resize(300, livre.height() + 400);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_GE(dialogo.frameGeometry().top(), livre.top());
    EXPECT_LE(dialogo.frameGeometry().bottom(), livre.bottom());
    EXPECT_EQ(dialogo.x(), livre.left() + 40) << "only moved as far as it must";
}

}  // namespace
}  // namespace qnd::client::testes
