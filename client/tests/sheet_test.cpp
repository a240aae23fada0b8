// The wizard sheet, its welcome page and the About box, under the offscreen
// platform.
#include "client_fixture.hpp"
#include "platform/gui/qt_text.hpp"

#include "client/about_dlg.hpp"
#include "client/enviar_page.hpp"
#include "client/init_page.hpp"
#include "client/rotulo_colorido.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QMovie>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace qnd::client::testes {
namespace {

// Records the pages the client asks the desktop to open.
class Enderecos : public QObject {
    Q_OBJECT
public:
    // Registering this object for http, https and file makes QDesktopServices::openUrl call abrir
    // instead of starting a browser, so the test sees each address in order.
    Enderecos() {
        for (const char* s : {"http", "https", "file"}) QDesktopServices::setUrlHandler(s, this, "abrir");
    }
    // Unregisters the schemes so that tests run after this one reach the desktop's real handlers
    // again.
    ~Enderecos() override {
        for (const char* s : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(s);
    }
    QStringList abertos;
public Q_SLOTS:
    void abrir(const QUrl& url) { abertos << url.toString(); }
};

class Folha : public Instalacao {
protected:
    // Builds the application for one sheet with the program folder, name, origin letter,
    // environment type and kiosk lock set directly, so each case picks these without writing an
    // INI file or command line.
    std::unique_ptr<CQuendaloftApp> app(const char* origem, int ambiente_tipo, int quiosque = 0) {
        auto a = std::make_unique<CQuendaloftApp>(ambiente());
        a->definir_diretorio_programa(programa_);
        a->definir_diretorio_programa_curto(programa_);
        a->definir_nome_programa("quendaloft");
        a->definir_letra_origem(origem);
        a->definir_tipo_ambiente(ambiente_tipo);
        a->definir_trava_quiosque(quiosque != 0);
        return a;
    }
    // Clicks 5 pixels in from the left edge and halfway down, a point inside the widget whatever
    // its width.
    static void clicar(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2)); }
};

TEST_F(Folha, ButtonsFollowTheFormula) {
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    const int w = folha.botao(CQuendaloftDlg::kAvancar)->width();
    // The four buttons share one width w and leave five equal gaps across the sheet. With integer
    // division, g = (width - 4w) / 5 and button i starts at (i+1)g + i*w. For a 500-pixel sheet
    // with w = 100: g = 20, and the buttons start at 20, 140, 260 and 380.
    const int g = (folha.width() - 4 * w) / 5;
    const int y = folha.botao(CQuendaloftDlg::kAvancar)->y();
    const CQuendaloftDlg::Botao ordem[] = {CQuendaloftDlg::kAvancar, CQuendaloftDlg::kVoltar,
                                           CQuendaloftDlg::kAjuda, CQuendaloftDlg::kSair};
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = folha.botao(ordem[i]);
        EXPECT_EQ(b->x(), (i + 1) * g + i * w) << i;
        EXPECT_EQ(b->y(), y);
        EXPECT_EQ(b->width(), w);
        // No button is default or auto-default, so none of them is singled out by the dialog to
        // take Return.
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        if (i < 3) {
            // The focus chain runs Next, Back, Help, Exit in the order of the buttons on screen.
            EXPECT_EQ(b->nextInFocusChain(), folha.botao(ordem[i + 1]));
        }
    }
    // The buttons sit at the bottom: their lower edge is within 20 pixels of the sheet's.
    EXPECT_GT(y + folha.botao(CQuendaloftDlg::kSair)->height(), folha.height() - 20);
}

TEST_F(Folha, CaptionByOriginAndBackgroundByEnvironment) {
    struct Origem {
        const char* letra;
        int quiosque;
        std::string legenda;
    };
    // The origin letter, together with the kiosk flag for U, chooses the caption; the environment
    // type does not change it.
    const Origem origens[] = {
        {"A", 0, "Quendaloft"},
        {"B", 0, latin1(u8"Quendaloft - Rede Bancária").str()},
        {"R", 0, "Quendaloft - Tolmira"},
        {"U", 1, "Quendaloft - Auto-atendimento Tolmira"},
    };
    // Indexed by environment type 0 to 4: grey for 0, yellow for 1 to 3, red for 4.
    const QColor cores[] = {QColor(192, 192, 192), QColor(255, 255, 0), QColor(255, 255, 0),
                            QColor(255, 255, 0), QColor(255, 0, 0)};
    for (const auto& o : origens) {
        for (int tipo = 0; tipo <= 4; ++tipo) {
            SCOPED_TRACE(std::string(o.letra) + " " + std::to_string(tipo));
            auto a = app(o.letra, tipo, o.quiosque);
            CQuendaloftDlg folha(*a);
            folha.show();
            // Lets the shown sheet handle its pending events before its caption is read and it is
            // grabbed.
            QApplication::processEvents();
            EXPECT_EQ(folha.windowTitle(), qnd::gui::from_latin1(o.legenda));
            EXPECT_EQ(folha.cor_fundo(), cores[tipo]);
            const QImage imagem = folha.grab().toImage();
            // The pixel at (2, 2) lies in the frame, which takes the environment's colour, while a
            // point near the lower right lies on the page, which stays grey for every type.
            EXPECT_EQ(QColor(imagem.pixel(2, 2)), cores[tipo]);                                // the frame
            EXPECT_EQ(QColor(imagem.pixel(folha.width() - 20, folha.height() - 60)), QColor(192, 192, 192));  // the page
            qnd::testing::save_screenshot(&folha, std::string("folha_") + o.letra + "_ambiente" + std::to_string(tipo));
        }
    }
}

TEST_F(Folha, KioskLockRefusesEveryWayOut) {
    // Origin U with the lock set is the kiosk: the window has no close, system-menu or minimise
    // hint and no system menu, and Exit is disabled.
    auto a = app("U", 0, 1);
    CQuendaloftDlg folha(*a);
    folha.show();
    EXPECT_FALSE(folha.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(folha.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(folha.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(folha.tem_menu_sistema());
    EXPECT_FALSE(folha.botao(CQuendaloftDlg::kSair)->isEnabled());

    // Every way out is tried in turn (close(), Escape, the close system command and reject()).
    // Afterwards the sheet is still shown on the welcome page.
    EXPECT_FALSE(folha.close());
    QTest::keyClick(&folha, Qt::Key_Escape);
    folha.on_sys_command(CQuendaloftDlg::kComandoFechar);
    folha.reject();
    QApplication::processEvents();
    EXPECT_TRUE(folha.isVisible());
    EXPECT_EQ(folha.get_active_index(), 0);

    // Escape on the transmission page stays there too.
    folha.set_active_page(1);
    QTest::keyClick(&folha, Qt::Key_Escape);
    EXPECT_EQ(folha.get_active_index(), 1);
    EXPECT_TRUE(folha.isVisible());
}

TEST_F(Folha, SelfServiceWithoutLockClosesAsUsual) {
    // The same origin U without the lock closes normally, so the refusals in the previous test
    // come from the lock and not from the origin.
    auto a = app("U", 0, 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    EXPECT_TRUE(folha.botao(CQuendaloftDlg::kSair)->isEnabled());
    EXPECT_TRUE(folha.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(folha.close());
}

TEST_F(Folha, EscapeReturnsToTheWelcomePageThenCloses) {
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    EXPECT_TRUE(folha.windowFlags() & Qt::WindowMinimizeButtonHint);  // started directly
    // From page 1, Escape first goes back to the welcome page; only a second Escape hides the
    // sheet, with result Rejected.
    folha.set_active_page(1);
    QTest::keyClick(&folha, Qt::Key_Escape);
    EXPECT_EQ(folha.get_active_index(), 0);
    EXPECT_TRUE(folha.isVisible());
    QTest::keyClick(&folha, Qt::Key_Escape);
    EXPECT_FALSE(folha.isVisible());
    EXPECT_EQ(folha.result(), QDialog::Rejected);
}

TEST_F(Folha, StartedByADeclarationProgram) {
    auto a = app("A", 0);
    // Setting a caller's title and a handed-over declaration makes the sheet open on the
    // transmission page (index 1). Next reads Enviar there, and the window has no minimise button.
    a->definir_titulo_janela_chamadora("Gerador");
    a->definir_declaracao_informada(true);
    CQuendaloftDlg folha(*a);
    EXPECT_FALSE(folha.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(folha.get_active_index(), 1);
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), QStringLiteral("&Enviar"));
}

TEST_F(Folha, AboutBoxFromTheWindowMenu) {
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    // Both 16 and 16 with 0x5 or-ed in must open exactly one About box.
    for (unsigned comando : {16u, 16u | 0x5u}) {
        int vistos = 0;
        // vistos can only reach 1 by the time on_sys_command returns if the box runs its own event
        // loop. This zero-time timer fires inside that loop, checks the visible box and clicks
        // Fechar, which lets on_sys_command return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* sobre = dynamic_cast<CAboutDlg*>(w);
                if (sobre == nullptr || !sobre->isVisible()) continue;
                ++vistos;
                EXPECT_EQ(sobre->windowTitle(), QStringLiteral("Sobre o Quendaloft"));
                EXPECT_EQ(sobre->parentWidget(), &folha);
                EXPECT_EQ(sobre->rotulo_versao()->text(), qnd::gui::from_latin1(latin1(u8"Versão 2008.02 - 15/02/2008")));
                EXPECT_EQ(sobre->rotulo_versao()->font().weight(), QFont::Bold);
                EXPECT_DOUBLE_EQ(sobre->rotulo_versao()->font().pointSizeF(), 8.0);
                EXPECT_EQ(sobre->rotulo_autoridade()->cor_texto(), QColor(0, 0, 128));
                EXPECT_DOUBLE_EQ(sobre->rotulo_autoridade()->font().pointSizeF(), 9.0);
                EXPECT_EQ(sobre->botao_fechar()->text(), QStringLiteral("&Fechar"));
                qnd::testing::save_screenshot(sobre, "sobre");
                sobre->botao_fechar()->click();
            }
        });
        folha.on_sys_command(comando);
        EXPECT_EQ(vistos, 1);
    }
    EXPECT_TRUE(folha.isVisible());
}

TEST_F(Folha, WelcomePageLeadsToSendingOrPrinting) {
    // The INI's Drive=B: becomes the starting drive once Next is pressed.
    escrever_ini("[Qnd-lft]\r\nDrive=B:\r\n");
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    EXPECT_EQ(a->contexto_ajuda(), 1000);
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), qnd::gui::from_latin1(latin1(u8"Ava&nçar")));
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kVoltar)->text(), QStringLiteral("&Imprimir"));
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAjuda)->text(), QStringLiteral("&Ajuda"));
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kSair)->text(), QStringLiteral("&Sair"));
    EXPECT_TRUE(folha.botao(CQuendaloftDlg::kAvancar)->isEnabled());

    // Next opens page 1 in send mode (modo_impressao 0, help context 1300) and renames the buttons
    // Enviar and Voltar.
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    EXPECT_EQ(folha.get_active_index(), 1);
    EXPECT_EQ(folha.pagina_envio()->modo_impressao(), 0);
    EXPECT_EQ(folha.unidade_inicial(), "B:");
    EXPECT_EQ(a->contexto_ajuda(), 1300);
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), QStringLiteral("&Enviar"));
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kVoltar)->text(), QStringLiteral("&Voltar"));
    qnd::testing::save_screenshot(&folha, "folha_pagina_envio");

    folha.botao(CQuendaloftDlg::kVoltar)->click();
    EXPECT_EQ(folha.get_active_index(), 0);
    // On the welcome page Back is labelled Imprimir, and it opens page 1 in print mode
    // (modo_impressao 1, help context 1600).
    folha.botao(CQuendaloftDlg::kVoltar)->click();  // "Imprimir"
    EXPECT_EQ(folha.get_active_index(), 1);
    EXPECT_EQ(folha.pagina_envio()->modo_impressao(), 1);
    EXPECT_EQ(a->contexto_ajuda(), 1600);
    EXPECT_EQ(folha.botao(CQuendaloftDlg::kAvancar)->text(), QStringLiteral("&Imprimir"));
}

TEST_F(Folha, ReturnPressesTheFocusedButton) {
    // The welcome page leaves Next focused as the current control: Return
    // goes on, and a button reached by the keyboard takes Return too.
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    // The window has to be active before a focus widget is assigned, so the test waits for
    // activation before checking it.
    QApplication::setActiveWindow(&folha);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&folha));
    ASSERT_EQ(folha.focusWidget(), folha.botao(CQuendaloftDlg::kAvancar));
    QTest::keyClick(folha.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(folha.get_active_index(), 1);
    EXPECT_EQ(folha.pagina_envio()->modo_impressao(), 0);

    // Back, given keyboard focus, takes Return too and goes back to the welcome page without
    // closing the sheet.
    folha.botao(CQuendaloftDlg::kVoltar)->setFocus();
    QTest::keyClick(folha.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(folha.get_active_index(), 0);
    EXPECT_TRUE(folha.isVisible());
}

TEST_F(Folha, StartingDriveGivenIsKept) {
    escrever_ini("[Qnd-lft]\r\nDrive=B:\r\n");
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    // A drive set before Next is pressed wins over the Drive=B: in the INI.
    folha.definir_unidade_inicial("A:");
    folha.botao(CQuendaloftDlg::kAvancar)->click();
    EXPECT_EQ(folha.unidade_inicial(), "A:");
}

// With nothing on the machine to open a page, "Ajuda" says what is missing
// and where the help page is, instead of doing nothing.
TEST_F(Folha, HelpWithoutBrowserSaysWhatIsMissing) {
    // An empty folder as PATH, with the browser and desktop variables unset, leaves no browser or
    // opener program to find.
    const qnd::testing::ScopedEnv caminho("PATH", (raiz_ / "vazia").string());
    std::vector<std::unique_ptr<qnd::testing::ScopedEnv>> sem_area;
    for (const char* v : {"BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID"})
        sem_area.push_back(std::make_unique<qnd::testing::ScopedEnv>(v, std::nullopt));
    // The help page for context 1000 exists, so the warning can name its full path.
    std::ofstream(programa_ / "quendaloft.ajuda" / "1000.html") << "<html></html>";
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    qnd::testing::ScriptedResponder respostas;
    // The one message expected, in Latin-1, ends with the full path of the help page.
    respostas.expect(latin1(u8"Não foi possível abrir a ajuda do Quendaloft: não há neste computador um navegador de "
                            u8"Internet, nem o programa que abre páginas no navegador (xdg-open, do pacote "
                            u8"xdg-utils).\n\nA ajuda está na página ").str() +
                     (programa_ / "quendaloft.ajuda" / "1000.html").string());
    folha.botao(CQuendaloftDlg::kAjuda)->click();
    ASSERT_EQ(respostas.seen().size(), 1u);
    EXPECT_EQ(respostas.seen()[0].icon, Icon::Warning);
}

TEST_F(Folha, LinksByOriginAndEnvironment) {
    std::ofstream(programa_ / "quendaloft.ajuda" / "1200.html") << "<html></html>";
    std::ofstream(programa_ / "quendaloft.ajuda" / "1000.html") << "<html></html>";
    const QString sitio = QStringLiteral("default.asp?URL=PessoaFisica/QuendaLoft/default.htm");
    {
        Enderecos enderecos;
        auto a = app("A", 0);
        CQuendaloftDlg folha(*a);
        folha.show();
        CInitPage* p = folha.pagina_inicial();
        // Origin A in environment 0 shows label 1030 as clickable, and 1029 as underlined blue
        // text.
        EXPECT_TRUE(p->rotulo(1030)->isVisible());
        EXPECT_TRUE(p->rotulo(1030)->clicavel());
        EXPECT_TRUE(p->rotulo(1029)->font().underline());
        EXPECT_EQ(p->rotulo(1029)->cor_texto(), QColor(0, 0, 255));
        // Clicking 1029, 1030 and 1028 and then pressing Help opens, in that order: the site, the
        // virtual-service page, help page 1200 and help page 1000, which is the welcome page's
        // context.
        clicar(p->rotulo(1029));
        clicar(p->rotulo(1030));
        clicar(p->rotulo(1028));
        EXPECT_EQ(a->contexto_ajuda(), 1000);
        folha.botao(CQuendaloftDlg::kAjuda)->click();
        ASSERT_EQ(enderecos.abertos.size(), 4);
        EXPECT_EQ(enderecos.abertos[0], "https://www.tolmira.example/" + sitio);
        EXPECT_EQ(enderecos.abertos[1], QStringLiteral("https://www.tolmira.example/atendvirtual"));
        EXPECT_EQ(enderecos.abertos[2],
                  QUrl::fromLocalFile(QString::fromStdString((programa_ / "quendaloft.ajuda" / "1200.html").string())).toString());
        EXPECT_EQ(enderecos.abertos[3],
                  QUrl::fromLocalFile(QString::fromStdString((programa_ / "quendaloft.ajuda" / "1000.html").string())).toString());
    }
    {
        Enderecos enderecos;
        // Origin B in environment 4 hides 1030 and sends 1029 to the intranet host over http, with
        // the same site path.
        auto a = app("B", 4);
        CQuendaloftDlg folha(*a);
        folha.show();
        CInitPage* p = folha.pagina_inicial();
        EXPECT_FALSE(p->rotulo(1030)->isVisible());
        clicar(p->rotulo(1029));
        ASSERT_EQ(enderecos.abertos.size(), 1);
        EXPECT_EQ(enderecos.abertos[0], "http://intranet.tolmira.example/" + sitio);
    }
    {
        Enderecos enderecos;
        // In the kiosk, 1029 has no text and is not clickable, and 1030 is hidden, so a click
        // opens nothing.
        auto a = app("U", 0, 1);
        CQuendaloftDlg folha(*a);
        folha.show();
        CInitPage* p = folha.pagina_inicial();
        EXPECT_TRUE(p->rotulo(1029)->text().isEmpty());
        EXPECT_FALSE(p->rotulo(1029)->clicavel());
        EXPECT_FALSE(p->rotulo(1030)->isVisible());
        clicar(p->rotulo(1029));
        EXPECT_TRUE(enderecos.abertos.isEmpty());
    }
}

TEST_F(Folha, EnvironmentWarningBlinksOutsideProduction) {
    // Indexed by environment type. Entry 0 is null because type 0 shows no warning.
    const char8_t* textos[] = {nullptr, u8"Versão de teste no DESENVOLVIMENTO 15/02/2008",
                            u8"ATENÇÃO!! VERSÃO DE TESTE DE 15/02/2008",
                            u8"Versão de teste na PRODUÇÂO 15/02/2008", u8"Versão de HOMOLOGAÇÃO 15/02/2008"};
    for (int tipo = 0; tipo <= 4; ++tipo) {
        auto a = app("A", tipo);
        CQuendaloftDlg folha(*a);
        folha.show();
        CRotuloColorido* aviso = folha.pagina_inicial()->rotulo(1000);
        // Type 0 hides the warning and does not blink it. Types 1 to 4 show their own text in
        // 9-point bold, blinking.
        if (tipo == 0) {
            EXPECT_FALSE(aviso->isVisible());
            EXPECT_FALSE(aviso->piscando());
            continue;
        }
        EXPECT_TRUE(aviso->isVisible()) << tipo;
        EXPECT_TRUE(aviso->piscando()) << tipo;
        EXPECT_EQ(aviso->text(), QString::fromUtf8(reinterpret_cast<const char*>(textos[tipo]))) << tipo;
        EXPECT_EQ(aviso->font().weight(), QFont::Bold);
        EXPECT_DOUBLE_EQ(aviso->font().pointSizeF(), 9.0);
    }
}

TEST_F(Folha, AnimationRestsOnAFrameAndReplays) {
    auto a = app("A", 0);
    CQuendaloftDlg folha(*a);
    folha.show();
    CInitPage* p = folha.pagina_inicial();
    ASSERT_NE(p->filme(), nullptr);
    // At start the animation rests on frame 5 of more than five frames, with a 3000 ms timer set
    // to replay it.
    EXPECT_EQ(p->filme()->currentFrameNumber(), 5);
    EXPECT_GT(p->filme()->frameCount(), 5);
    EXPECT_TRUE(p->animacao()->isVisible());
    EXPECT_FALSE(p->figura()->isVisible());
    EXPECT_TRUE(p->temporizador().isActive());
    EXPECT_EQ(p->temporizador().interval(), 3000);
    // The timer plays it once from the start.
    EXPECT_TRUE(qnd::testing::wait_until(
        [&] { return p->filme()->state() == QMovie::Running || p->filme()->currentFrameNumber() < 5; }, 4500));
}

TEST_F(Folha, WithoutTheAnimationTheStillShows) {
    auto a = app("A", 0);
    // Pointing the animation at a GIF that does not exist leaves no movie: the still picture is
    // shown instead, and the replay timer stays off.
    a->definir_recurso_animacao((raiz_ / "nenhuma.gif").string());
    CQuendaloftDlg folha(*a);
    folha.show();
    CInitPage* p = folha.pagina_inicial();
    EXPECT_EQ(p->filme(), nullptr);
    EXPECT_FALSE(p->animacao()->isVisible());
    EXPECT_TRUE(p->figura()->isVisible());
    EXPECT_FALSE(p->figura()->pixmap().isNull());
    EXPECT_FALSE(p->temporizador().isActive());
}

}  // namespace
}  // namespace qnd::client::testes

#include "sheet_test.moc"
