// The transmission page as the user meets it, under the offscreen platform:
// the program started as a declaration program starts it, through the
// application object, the sheet and the page, with the buttons pressed by
// QTest; the file chooser; the self-service drive list; and screenshots of
// the page in each state.
#include "client/tests/envio_fixture.hpp"

#include "client/enviar_page.hpp"
#include "client/init_page.hpp"
#include "client/quendaloft_app.hpp"
#include "client/quendaloft_dlg.hpp"
#include "client/rotulo_colorido.hpp"
#include "core/dravenol.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/text/fields.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace qnd::client::testes {
namespace {

// The u8 prefix is pasted onto the argument, so L takes only a string literal. It yields the
// Latin-1 bytes that messages and fields are compared in.
#define L(texto) ::qnd::latin1(u8##texto).str()

// Expected texts written with L pass through here so they compare as QString with the widgets'
// texts.
QString texto_qt(const std::string& latin1) { return gui::from_latin1(latin1); }

// The message the user gets on leaving by Back after a file was identified.
const std::string kNaoTransmitida = L("A declaração NÃO foi transmitida.");

// The success message: a fixed head with the CPF and the server's reply, then one of the two tails
// below.
std::string sucesso_cpf(const std::string& cauda) {
    return L("Esta declaração (CPF 123.456.789-09) foi transmitida com sucesso.\n\nDeclaracao recebida com sucesso") +
           cauda;
}
// The tail that the run started by a declaration program expects.
const std::string kCaudaInformada =
    L("\n\nO recibo de entrega via Internet está disponível em seu computador.\n\nPara imprimi-lo, acione a opção "
      "correspondente no programa gerador de sua declaração.");
// The tail that the self-service run expects.
const std::string kCaudaPadrao =
    L("\n\nO recibo de entrega via Internet está disponível em seu computador junto com a declaração transmitida."
      "\n\nPara imprimi-lo, acione a opção correspondente no programa gerador de sua declaração.");

// Uses the helpers of InstalacaoEnvio (servidor, escrever_qnd_lft, escrever_declaracao, ambiente
// and the folders) to set up each run.
class PaginaEnvio : public InstalacaoEnvio {
protected:
    // The page shows the identified person's declaration.
    static void confere_identificacao(CEnviarDlg* p) {
        // Groups and texts are looked up by control number. Accented titles go through texto_qt so
        // both sides are Latin-1 decoded.
        EXPECT_EQ(p->grupo(1013)->title(), texto_qt(L("Identificação")));
        EXPECT_EQ(p->grupo(1011)->title(), "CPF");
        EXPECT_EQ(p->grupo(1010)->title(), "Nome do Contribuinte");
        EXPECT_EQ(p->grupo(1009)->title(), texto_qt(L("Nº de Controle")));
        EXPECT_EQ(p->grupo(1012)->title(), texto_qt(L("Programa/Declaração")));
        EXPECT_EQ(p->texto(1006)->text(), "123.456.789-09");
        EXPECT_EQ(p->edicao_nome()->text(), "CONTRIBUINTE DE TESTE");
        // Once identified, the name field is shown read-only. ChooserIdentificationRefusalAndBack
        // checks it is hidden before then.
        EXPECT_TRUE(p->edicao_nome()->isReadOnly());
        EXPECT_TRUE(p->edicao_nome()->isVisible());
        EXPECT_EQ(p->texto(1007)->text(), "01.23.45.67.89");
        EXPECT_EQ(p->texto(1053)->text(), "ZEHQ 2008 Ano: 2008");
    }

    // The sheet's Next button, once the page has enabled it.
    static bool espera_avancar(CQuendaloftDlg& folha) {
        // Both conditions are needed: the sheet must be on the send page (index 1), and the page
        // must have enabled Next, which it does only after identifying the file. The wait gives up
        // after 15000.
        return qnd::testing::wait_until(
            [&] { return folha.get_active_index() == 1 && folha.botao(CQuendaloftDlg::kAvancar)->isEnabled(); }, 15000);
    }
};

// Started as a declaration program starts it: the page identifies the file
// at once, the user presses "Enviar", the receipt lands beside the
// declaration and the program ends after its one try.
TEST_F(PaginaEnvio, ProgramStartedByADeclarationProgramSendsAndEnds) {
    servidor("entrega");
    escrever_qnd_lft("A", "");
    const DeclaracaoTeste d = escrever_declaracao(Modelo::Pessoa1800, declaracoes_);
    // The calling program's window must be open for the end of the run to bring it forward.
    // trazidas counts those times and is checked below.
    janelas_->abertas.insert("Gerador ZEHQ");

    RespostasComAcao respostas;
    CQuendaloftDlg* visto = nullptr;
    AmbienteInicio amb = ambiente();
    // The hook runs while the transmission is under way. It checks the status text, the visible
    // bar and all three buttons disabled, so the user cannot leave mid-send.
    auto transmissao = std::make_shared<TransmissaoObservada>(transmissao_korvane());
    transmissao->antes = [&] {
        ASSERT_NE(visto, nullptr);
        CEnviarDlg* p = visto->pagina_envio();
        EXPECT_EQ(p->texto(1017)->text(), "Transmitindo o arquivo...");
        EXPECT_TRUE(p->barra()->isVisible());
        EXPECT_FALSE(visto->botao(CQuendaloftDlg::kAvancar)->isEnabled());
        EXPECT_FALSE(visto->botao(CQuendaloftDlg::kVoltar)->isEnabled());
        EXPECT_FALSE(visto->botao(CQuendaloftDlg::kSair)->isEnabled());
        qnd::testing::save_screenshot(visto, "envio_transmitindo");
    };
    amb.transmissao = transmissao;
    // executar_folha takes the place of the sheet's modal run. exec blocks until the sheet closes,
    // so the checks are queued with a zero timer and run once its event loop starts.
    amb.executar_folha = [&](CQuendaloftDlg& folha) {
        visto = &folha;
        QTimer::singleShot(0, &folha, [&] {
            // An ASSERT here returns only from the lambda, not from the test.
            ASSERT_TRUE(espera_avancar(folha));
            CEnviarDlg* p = folha.pagina_envio();
            confere_identificacao(p);
            EXPECT_EQ(p->edicao_arquivo()->text(), QString::fromStdString(d.arquivo.string()));
            EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), "&Enviar");
            qnd::testing::save_screenshot(&folha, "envio_identificada");
            // Pressing Next, now labelled "&Enviar", starts the send. Everything after that,
            // including the messages, happens inside exec.
            QTest::mouseClick(folha.botao(CQuendaloftDlg::kAvancar), Qt::LeftButton);
        });
        folha.exec();
    };
    // The action tied to the success text checks the finished page as the message comes up: the
    // final status and a full bar.
    respostas.acoes.push_back({L("foi transmitida com sucesso"), [&] {
                                   CEnviarDlg* p = visto->pagina_envio();
                                   EXPECT_EQ(p->texto(1017)->text(), texto_qt(L("Transmissão concluída.")));
                                   EXPECT_EQ(p->barra()->value(), p->barra()->maximum());
                                   qnd::testing::save_screenshot(visto, "envio_concluida");
                               }});
    respostas.expect(sucesso_cpf(kCaudaInformada));

    CQuendaloftApp app(amb);
    // The argument is the caller's window name and the declaration path, each followed by '&'. A
    // false return goes with the run ending after its one try.
    EXPECT_FALSE(app.InitInstance("Gerador ZEHQ&" + d.arquivo.string() + "&"));
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(janelas_->trazidas, 1) << "the focus goes back to the declaration program";

    // The server got exactly one declaration. The receipt saved beside the declaration must pass
    // LeArquivoRecibo and match the server's bytes.
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    RegistroDeclaracao r;
    qnd::reset(r);
    r.modoChamada = 2;
    r.tipoDeclaracao = 1800;
    qnd::copiar_campo(r.niContribuinte, d.ni);
    qnd::copiar_campo(r.numeroControle, d.controle);
    qnd::copiar_campo(r.caminhoRecibo, (declaracoes_ / "12345678.REC").string());
    // A return of 1 means the receipt named in the record was accepted.
    EXPECT_EQ(::LeArquivoRecibo(&r), 1) << "the receipt beside the declaration checks out";
    EXPECT_EQ(ler_arquivo(declaracoes_ / "12345678.REC"), rec[0].recibo);
    // No .SEL file is left in the work folder after the run.
    EXPECT_FALSE(fs::exists(trabalho_ / "12345678.SEL"));
}

// Started directly: the file chooser, the identification, a refusal from the
// server, and the way back to the welcome page.
TEST_F(PaginaEnvio, ChooserIdentificationRefusalAndBack) {
    servidor("recusa:612:Declaracao ja entregue");
    // The third argument writes a Diretorio entry into the ini. The chooser must open there
    // (checked at 544), and the value is read back at 550.
    escrever_qnd_lft("A", "", "Diretorio=" + declaracoes_.string() + "\r\n");
    const DeclaracaoTeste d = escrever_declaracao(Modelo::Pessoa1800, declaracoes_);
    CQuendaloftApp app(ambiente());
    // With origin letter A and environment type 4, the page below is expected to show the
    // homologation version label and ask the homologation question before sending.
    app.definir_letra_origem("A");
    app.definir_tipo_ambiente(4);
    CQuendaloftDlg folha(app);
    folha.show();
    // The first Next moves from the welcome page (index 0) to the send page.
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    ASSERT_EQ(folha.get_active_index(), 1);
    CEnviarDlg* p = folha.pagina_envio();
    EXPECT_FALSE(folha.botao(CQuendaloftDlg::kAvancar)->isEnabled()) << "nothing identified yet";
    EXPECT_FALSE(p->edicao_nome()->isVisible()) << "no white field in the empty panel";
    EXPECT_FALSE(p->lista_unidades()->isVisible());
    EXPECT_TRUE(p->grupo(1029)->isVisible());
    EXPECT_EQ(p->grupo(1029)->title(), texto_qt(L("Nome do Arquivo de Declaração")));
    EXPECT_EQ(p->rotulo(1027)->text(), texto_qt(L("Versão 2008.02")));
    EXPECT_EQ(p->rotulo(1027)->font().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(p->rotulo(1027)->font().pointSizeF(), 13.0);
    EXPECT_EQ(p->rotulo(1022)->cor_texto(), QColor(0, 0, 128));
    EXPECT_TRUE(p->rotulo(1005)->isVisible());
    EXPECT_TRUE(p->rotulo(1005)->piscando());
    EXPECT_EQ(p->rotulo(1005)->text(), texto_qt(L("Versão de HOMOLOGAÇÃO 15/02/2008")));
    EXPECT_FALSE(p->caixa(1026)->isVisible());

    QStringList filtros;
    QString pasta_inicial, titulo;
    // Queued before the click. It runs inside the file dialog's modal loop once the dialog is the
    // active modal widget. accept is invoked as a slot so the dialog takes the selected file.
    QTimer::singleShot(0, [&] {
        auto* dialogo = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialogo, nullptr);
        filtros = dialogo->nameFilters();
        pasta_inicial = dialogo->directory().absolutePath();
        titulo = dialogo->windowTitle();
        // No column cut short: each is at least as wide as its heading.
        auto* lista = dialogo->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(lista, nullptr);
        for (int c = 0; c < lista->header()->count(); ++c) {
            EXPECT_GE(lista->header()->sectionSize(c), lista->header()->sectionSizeHint(c)) << c;
        }
        // All columns together fit in the viewport, with one pixel of slack, so no horizontal
        // scrolling is needed.
        EXPECT_LE(lista->header()->length(), lista->viewport()->width() + 1);
        qnd::testing::save_screenshot(dialogo, "escolha_declaracao");
        dialogo->selectFile(QString::fromStdString(d.arquivo.string()));
        QMetaObject::invokeMethod(dialogo, "accept");
    });
    // The click blocks until the chooser closes, so the values captured above are ready on the
    // next line.
    p->botao_pesquisar()->click();
    EXPECT_EQ(titulo, texto_qt(L("Selecione a declaração")));
    ASSERT_EQ(filtros.size(), 2);
    // Only the start is compared because the filter strings may go on past the description.
    EXPECT_TRUE(filtros[0].startsWith(texto_qt(L("Arquivos de Declaração/Documentos (.DEC, .DCZ)"))))
        << filtros[0].toStdString();
    EXPECT_TRUE(filtros[1].startsWith(texto_qt(L("Outros Arquivos de Declaração/Documentos (*.*) "))))
        << filtros[1].toStdString();
    EXPECT_EQ(pasta_inicial, QString::fromStdString(declaracoes_.string()));

    confere_identificacao(p);
    EXPECT_TRUE(folha.botao(CQuendaloftDlg::kAvancar)->isEnabled());
    EXPECT_TRUE(p->caixa(1026)->isVisible()) << "the header offers a signature";
    EXPECT_FALSE(p->caixa(1026)->isChecked());
    EXPECT_EQ(valor_ini("Diretorio"), declaracoes_.string());
    qnd::testing::save_screenshot(&folha, "envio_identificada_escolha");

    // The environment question, then the server's refusal.
    RespostasComAcao respostas;
    // The expectations are answered in order: first the environment question with IDYES, then the
    // refusal.
    respostas.expect(L("Esta transmissão será efetuada para o ambiente de HOMOLOGAÇÃO.\n\nConfirma?"), IDYES);
    // Runs as the refusal message shows; at that point the page still reads as transmitting.
    respostas.acoes.push_back({"Declaracao ja entregue", [&] {
                                   EXPECT_EQ(p->texto(1017)->text(), "Transmitindo o arquivo...");
                                   qnd::testing::save_screenshot(&folha, "envio_recusada");
                               }});
    respostas.expect(L("E R R O!\nA DECLARAÇÃO NÃO FOI TRANSMITIDA.\nDeclaracao ja entregue"));
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    // After a refusal the page is cleared: welcome page, Next relabelled, no CPF, bar hidden, no
    // .SEL file left.
    EXPECT_EQ(folha.get_active_index(), 0) << "every try ends on the welcome page";
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), texto_qt(L("Ava&nçar")));
    EXPECT_EQ(p->texto(1006)->text(), "");
    EXPECT_FALSE(p->barra()->isVisible());
    EXPECT_FALSE(fs::exists(trabalho_ / "12345678.SEL"));

    // Identified and left by Back: the user is told nothing was sent.
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    // The second time, the file is handed straight to the controller instead of going through the
    // chooser.
    p->controlador().arquivo_escolhido(d.arquivo.string());
    ASSERT_TRUE(folha.botao(CQuendaloftDlg::kAvancar)->isEnabled());
    RespostasComAcao de_volta;
    de_volta.expect(kNaoTransmitida);
    // Back after identification brings up kNaoTransmitida; the sheet stays open on the welcome
    // page.
    folha.botao(CQuendaloftDlg::kVoltar)->click();
    EXPECT_EQ(folha.get_active_index(), 0);
    EXPECT_TRUE(folha.isVisible());
}

TEST_F(PaginaEnvio, SelfServiceDriveList) {
    servidor("entrega");
    escrever_qnd_lft("U", "12345679");
    fs::create_directories(raiz_ / "a");
    // volumes.ini maps drive letters to folders and kinds. E: points at the declarations folder
    // and is item 1 of the two-item list checked below.
    std::ofstream(raiz_ / "windows" / "volumes.ini")
        << "[A:]\r\nRoot=" << (raiz_ / "a").string() << "\r\nKind=diskette\r\n"
        << "[E:]\r\nRoot=" << declaracoes_.string() << "\r\nKind=removable\r\n";
    escrever_declaracao(Modelo::Pessoa1800, declaracoes_);
    CQuendaloftApp app(ambiente());
    app.definir_letra_origem("U");
    app.definir_codigo_origem("1234567");
    CQuendaloftDlg folha(app);
    folha.show();
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    CEnviarDlg* p = folha.pagina_envio();
    // The page posts its identification step to itself, so events must be processed before the
    // list is checked.
    QApplication::processEvents();  // the identification the page posts to itself
    EXPECT_TRUE(p->lista_unidades()->isVisible());
    EXPECT_TRUE(p->lista_unidades()->isEnabled());
    EXPECT_FALSE(p->grupo(1029)->isVisible());
    ASSERT_EQ(p->lista_unidades()->count(), 2);
    EXPECT_EQ(p->lista_unidades()->itemText(1), "E:");
    // No drive is chosen at first.
    EXPECT_EQ(p->lista_unidades()->currentIndex(), -1);

    p->lista_unidades()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only for user interaction, so the
    // test emits it to stand in for the user's choice.
    Q_EMIT p->lista_unidades()->activated(1);
    confere_identificacao(p);
    EXPECT_EQ(p->lista_unidades()->currentIndex(), 1);
    // The ini's Drive entry is expected to read A: after E: is chosen.
    EXPECT_EQ(valor_ini("Drive"), "A:");
    EXPECT_FALSE(p->caixa(1026)->isVisible()) << "signing is for the plain user's installation";
    qnd::testing::save_screenshot(&folha, "envio_autoatendimento");

    RespostasComAcao respostas;
    respostas.expect(sucesso_cpf(kCaudaPadrao));
    // The send succeeds: the receipt appears in the declarations folder, E:'s root, and the sheet
    // returns to the welcome page.
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    EXPECT_TRUE(fs::exists(declaracoes_ / "12345678.REC"));
    EXPECT_EQ(folha.get_active_index(), 0);
}

}  // namespace
}  // namespace qnd::client::testes
