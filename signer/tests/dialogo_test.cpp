// The signing dialog as AD's callers meet it, under Qt's offscreen platform:
// libSivandor.so opened by path, the store in the test's own data folder,
// every message box and password prompt answered by the script.
#include "platform/loader.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "signer/assinar_arquivo.hpp"
#include "signer/resultado_ad.hpp"
#include "signer/tests/certificados_teste.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace testes = qnd::signer::testes;
using qnd::testing::ScopedEnv;
using qnd::testing::ScriptedResponder;

using FuncaoAD = int (*)(void*, const char*, const void*, const char*, const char*, int, int*, char*, char*);

// Prompt texts the script waits for when the key password of each test holder is asked; the
// dialog's wording must match them exactly for expect_secret to answer.
const std::string kPedirSenhaPf = "Digite a senha da chave privada do certificado FULANO DE TAL:11144477735.";
const std::string kPedirSenhaPj = "Digite a senha da chave privada do certificado EMPRESA DE TESTE LTDA:11222333000181.";
// The message that follows each failed password attempt;
// APersonSignsAfterAWrongAndACancelledPassword expects it both after a wrong password and after a
// cancelled prompt.
const std::string kChaves =
    "O conjunto de chaves para assinatura digital n\xE3o foi encontrado ou n\xE3o pode ser utilizado para "
    "assinatura.\n\nPor favor, reinstale seu certificado digital e tente novamente.\nCaso o problema persista, "
    "entre em contato com a Autoridade Certificadora que emitiu o certificado, relatando este problema.";

// One call of AD against a store holding the PKCS#12 files named.
class Chamada {
public:
    // dados_ sets XDG_DATA_HOME to the scratch folder for this object's lifetime, and base_ is
    // declared before it so the path exists when the variable is set; the store is then filled
    // under that folder, so AD finds only the certificates named here.
    explicit Chamada(std::initializer_list<const char*> nomes)
        : base_(qnd::testing::scratch_folder()), dados_("XDG_DATA_HOME", base_.string()) {
        testes::preparar_repositorio(base_ / "quendaloft" / "certificados", nomes);
        arquivo = base_ / "12345678909.SEL";
        // The file to sign holds 5000 bytes of 'd' and a CRLF, kept in original so tests can check
        // whether AD changed it.
        original = std::string(5000, 'd') + "\r\n";
        testes::gravar(arquivo, original);
        filtro = testes::filtro_raiz();
        // The library is opened by path from the build output folder and AD is looked up in it; a
        // failure is recorded without stopping the constructor.
        biblioteca_ = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libSivandor.so");
        EXPECT_TRUE(biblioteca_.ok()) << biblioteca_.error();
        ad_ = biblioteca_.function<FuncaoAD>("AD");
        EXPECT_NE(ad_, nullptr);
    }

    // Runs AD; once the dialog is up and its list filled, `acao` acts on it.
    int executar(const std::function<void(QDialog&)>& acao = {}) {
        // vigia ticks every 5 ms, but only while AD runs its own event loop on this thread, since
        // the call below is synchronous; when AD returns before any dialog shows, the timer never
        // ticks and no failure is raised.
        QTimer vigia;
        int voltas = 0;
        bool agiu = false;
        // Each tick looks at the active modal widget; acao runs only once the signing dialog is up
        // and its cancelar button is enabled.
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The buttons come alive once the list is filled.
            auto* cancelar = dlg != nullptr ? dlg->findChild<QPushButton*>(QStringLiteral("cancelar")) : nullptr;
            if (dlg != nullptr && dlg->objectName() == QStringLiteral("CAssinarDlg") && cancelar != nullptr &&
                cancelar->isEnabled() && !agiu) {
                // agiu is set and the timer stopped before acao runs, because acao clicks buttons
                // whose message boxes and prompts run nested event loops in which this timer could
                // fire again.
                agiu = true;
                vigia.stop();
                if (acao) acao(*dlg);
                else ADD_FAILURE() << "the dialog stayed up with nothing to do";
            } else if (++voltas > 1000) {
                vigia.stop();
                if (auto* w = QApplication::activeModalWidget()) w->close();
                ADD_FAILURE() << "the dialog never came or never went";
            }
        });
        vigia.start(5);
        // The first argument is the owner widget, the sixth is always 2, and tipo, assunto and
        // identidade receive AD's outputs; the three flags turn the owner, file and filter into
        // null pointers.
        return ad_(dono ? &dono_ : nullptr, arquivo_nulo ? nullptr : arquivo.c_str(), nullptr,
                   filtro_nulo ? nullptr : filtro.c_str(), ni, 2, &tipo, assunto, identidade);
    }

    fs::path arquivo;
    std::string original;
    std::string filtro;
    // Tests set these before executar to shape the call; ni defaults to the CNPJ found in the pj
    // test certificate.
    bool dono = true;
    bool arquivo_nulo = false;
    bool filtro_nulo = false;
    const char* ni = "11222333000181";
    // tipo and both buffers start with sentinel values, so a test can tell whether AD wrote
    // anything; assunto holds 128 bytes and identidade 36.
    int tipo = -7;
    char assunto[128] = "intocado";
    char identidade[36] = "intocada";

private:
    fs::path base_;
    ScopedEnv dados_;
    // dono_ is the parent widget passed as AD's first argument when dono is true.
    QWidget dono_;
    // biblioteca_ keeps the library loaded for as long as ad_, which points into it, may be
    // called.
    qnd::Library biblioteca_;
    FuncaoAD ad_ = nullptr;
};

// Both helpers look a child up by object name and give null when none matches.
QTreeWidget* lista(QDialog& d) { return d.findChild<QTreeWidget*>(QStringLiteral("lista")); }
QPushButton* botao(QDialog& d, const char* nome) { return d.findChild<QPushButton*>(QString::fromLatin1(nome)); }

// One string per top-level row, its three columns joined by " | ", in the list's own order, so a
// comparison checks order as well as content.
std::vector<std::string> linhas(QDialog& d) {
    std::vector<std::string> texto;
    QTreeWidget* l = lista(d);
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = l->topLevelItem(i);
        texto.push_back((item->text(0) + " | " + item->text(1) + " | " + item->text(2)).toStdString());
    }
    return texto;
}

// Selects the first row whose first column starts with inicio; when no row does, the test fails
// and the current row stays as it was.
void escolher(QDialog& d, const std::string& inicio) {
    QTreeWidget* l = lista(d);
    for (int i = 0; i < l->topLevelItemCount(); ++i) {
        if (l->topLevelItem(i)->text(0).startsWith(QString::fromStdString(inicio))) {
            l->setCurrentItem(l->topLevelItem(i));
            return;
        }
    }
    ADD_FAILURE() << "no row for " << inicio;
}

// Each bad argument, a missing owner, file or ni, gives 2 with no dialog; a file that does not
// exist gives 1 and leaves tipo and assunto untouched. The responder has nothing scripted.
TEST(AD, ArgumentsAreCheckedBeforeAnyDialog) {
    ScriptedResponder nada;
    {
        Chamada c({"pf"});
        c.dono = false;
        EXPECT_EQ(c.executar(), 2);
    }
    {
        Chamada c({"pf"});
        c.arquivo_nulo = true;
        EXPECT_EQ(c.executar(), 2);
    }
    {
        Chamada c({"pf"});
        c.ni = nullptr;
        EXPECT_EQ(c.executar(), 2);
    }
    Chamada c({"pf"});
    fs::remove(c.arquivo);
    EXPECT_EQ(c.executar(), 1);
    EXPECT_EQ(c.tipo, -7);
    EXPECT_STREQ(c.assunto, "intocado");
}

// A store with no certificates, a store with only a certificate under another root, and a null
// filter each give 3 without any dialog, and the file keeps its content.
TEST(AD, NothingToChooseFromEndsTheDialogAtOnceWithThree) {
    ScriptedResponder nada;  // no message box: the caller shows its own
    Chamada vazio({});
    EXPECT_EQ(vazio.executar(), 3);
    Chamada outra_raiz({"outra-raiz-folha"});
    EXPECT_EQ(outra_raiz.executar(), 3);
    Chamada sem_filtro({"pf", "pj"});
    sem_filtro.filtro_nulo = true;
    EXPECT_EQ(sem_filtro.executar(), 3);
    EXPECT_EQ(testes::conteudo(sem_filtro.arquivo), sem_filtro.original);
}

// The expiry date as openssl's command line reads it, in local time.
std::string validade(const std::string& nome) {
    // openssl must be on PATH; its output goes to a file in a scratch folder of its own for each
    // certificate.
    const fs::path saida = qnd::testing::scratch_folder("validade-" + nome) / "data";
    const std::string comando = "openssl x509 -noout -enddate -in '" + testes::arquivo(nome + ".pem").string() +
                                "' > '" + saida.string() + "'";
    EXPECT_EQ(std::system(comando.c_str()), 0);
    std::string linha = testes::conteudo(saida);  // notAfter=Jan  1 00:00:00 2021 GMT
    std::tm utc{};
    // strptime fills the broken-down time, timegm reads it as UTC and localtime_r moves it into
    // the local zone, so an expiry at 00:00 GMT shows as the previous day in any zone behind UTC,
    // which is what the list is compared against.
    EXPECT_NE(::strptime(linha.substr(linha.find('=') + 1).c_str(), "%b %d %H:%M:%S %Y GMT", &utc), nullptr) << linha;
    const std::time_t t = ::timegm(&utc);
    std::tm local{};
    localtime_r(&t, &local);
    char texto[16];
    // dd/mm/yyyy takes ten bytes plus the terminator, inside the 16 of texto.
    std::strftime(texto, sizeof texto, "%d/%m/%Y", &local);
    return texto;
}

TEST(AD, ListsTheCertificatesUnderTheRootAndCancelGivesMinusOne) {
    ScriptedResponder nada;
    // Four certificates are stored but three rows are expected, in this order: the one under
    // another root is left out, while the expired one is still listed. Cancel gives -1 with file
    // and outputs untouched.
    Chamada c({"pf", "pj", "outra-raiz-folha", "vencido"});
    std::vector<std::string> vistas;
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  vistas = linhas(d);
                  EXPECT_TRUE(botao(d, "assinar")->isEnabled());
                  EXPECT_TRUE(botao(d, "exibir")->isEnabled());
                  EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("situacao"))->isVisible());
                  EXPECT_EQ(d.windowTitle(), QString::fromLatin1("Assinar Declara\xE7\xE3o"));
                  qnd::testing::save_screenshot(&d, "signer_dialogo_lista");
                  botao(d, "cancelar")->click();
              }),
              -1);
    EXPECT_EQ(vistas, (std::vector<std::string>{
                          "FULANO DE TAL:11144477735 | AC Intermediaria de Teste | " + validade("pf"),
                          "EMPRESA DE TESTE LTDA:11222333000181 | AC Intermediaria de Teste | " + validade("pj"),
                          "FULANO VENCIDO:11144477735 | AC Intermediaria de Teste | " + validade("vencido"),
                      }));
    EXPECT_EQ(testes::conteudo(c.arquivo), c.original);
    EXPECT_EQ(c.tipo, -7);
    EXPECT_STREQ(c.identidade, "intocada");
}

// With no row selected, assinar and exibir each raise their own message, the two differing only in
// their final punctuation, and the dialog stays open; the first message is checked for its icon
// and caption.
TEST(AD, NothingSelectedIsSaidForEachButton) {
    ScriptedResponder script;
    script.expect("Selecione um certificado na lista!").expect("Selecione um certificado na lista.");
    Chamada c({"pf"});
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  lista(d)->clearSelection();
                  botao(d, "assinar")->click();
                  botao(d, "exibir")->click();
                  EXPECT_TRUE(d.isVisible());
                  botao(d, "cancelar")->click();
              }),
              -1);
    ASSERT_EQ(script.seen().size(), 2u);
    EXPECT_EQ(script.seen()[0].icon, qnd::Icon::Error);
    EXPECT_EQ(script.seen()[0].caption, "Quendaloft");
}

// A company certificate whose CNPJ fails its check is refused at assinar: the message is shown,
// the file keeps its content, and the dialog waits with assinar still enabled.
TEST(AD, AWrongCnpjIsShownTheFileStaysAndTheDialogWaits) {
    ScriptedResponder script;
    script.expect("O CNPJ constante do certificado est\xE1 inv\xE1lido.");
    Chamada c({"pj-cnpj-invalido", "pf"});
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  escolher(d, "EMPRESA ERRADA");
                  botao(d, "assinar")->click();
                  EXPECT_TRUE(d.isVisible()) << "the dialog stays open for another choice";
                  EXPECT_TRUE(botao(d, "assinar")->isEnabled());
                  EXPECT_EQ(testes::conteudo(c.arquivo), c.original);
                  qnd::testing::save_screenshot(&d, "signer_dialogo_cnpj_invalido");
                  botao(d, "cancelar")->click();
              }),
              -1)
        << "a cancel after a failure is a cancel";
    EXPECT_EQ(testes::conteudo(c.arquivo), c.original);
}

// The Latin-1 password answers the pj prompt; success gives 0, tipo 2, the certificate name as
// subject, and an identity of CNPJ, birth date and the responsible's CPF joined by colons.
TEST(AD, ACompanySignsWithItsPasswordTypedInLatin1) {
    ScriptedResponder script;
    script.expect_secret(kPedirSenhaPj, testes::kSenhaPjLatin1);
    Chamada c({"pf", "pj"});
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  escolher(d, "EMPRESA DE TESTE");
                  botao(d, "assinar")->click();
              }),
              0);
    EXPECT_EQ(c.tipo, 2);
    EXPECT_STREQ(c.assunto, "EMPRESA DE TESTE LTDA:11222333000181");
    EXPECT_STREQ(c.identidade, "11222333000181:15031970:52998224725");
    const std::string agora = testes::conteudo(c.arquivo);
    // The file must keep its original bytes as a prefix followed by the signature tag; the size
    // check comes first so both substr calls stay inside the string.
    ASSERT_GT(agora.size(), c.original.size() + qnd::signer::kEtiquetaAssinatura.size());
    EXPECT_EQ(agora.substr(0, c.original.size()), c.original);
    EXPECT_EQ(agora.substr(c.original.size(), qnd::signer::kEtiquetaAssinatura.size()),
              "<CERTIFICADO>VerWin10</CERTIFICADO>");
}

// Three clicks of assinar consume the five scripted steps in order: a wrong password and a
// cancelled prompt each end in kChaves with the dialog still up and the file unchanged, and the
// third click with the right password signs.
TEST(AD, APersonSignsAfterAWrongAndACancelledPassword) {
    ScriptedResponder script;
    script.expect_secret(kPedirSenhaPf, "errada")
        .expect(kChaves)
        .expect_secret_cancelled(kPedirSenhaPf)
        .expect(kChaves)
        .expect_secret(kPedirSenhaPf, testes::kSenha);
    Chamada c({"pf"});
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  escolher(d, "FULANO DE TAL");
                  botao(d, "assinar")->click();
                  EXPECT_TRUE(d.isVisible());
                  EXPECT_EQ(testes::conteudo(c.arquivo), c.original);
                  botao(d, "assinar")->click();
                  EXPECT_TRUE(d.isVisible());
                  qnd::testing::save_screenshot(&d, "signer_dialogo_antes_de_assinar");
                  botao(d, "assinar")->click();
              }),
              0);
    EXPECT_EQ(c.tipo, 1);
    EXPECT_STREQ(c.identidade, "11144477735:01011980:") << "a person's identity ends in an empty third part";
    EXPECT_STREQ(c.assunto, "FULANO DE TAL:11144477735");
}

// visor closes each viewer that becomes modal after recording its holder name and the top item of
// its chain, so every opening adds two strings; exibir opens the pj viewer, then the double-click
// on row 0 opens the pf one.
TEST(AD, ExibirAndADoubleClickOpenTheViewerOfTheChosenCertificate) {
    ScriptedResponder nada;
    Chamada c({"pf", "pj"});
    std::vector<std::string> vistos;
    QTimer visor;
    QObject::connect(&visor, &QTimer::timeout, [&] {
        auto* w = QApplication::activeModalWidget();
        if (w == nullptr || w->objectName() != QStringLiteral("CPropriedadesCertificadoDlg")) return;
        vistos.push_back(w->findChild<QLineEdit*>(QStringLiteral("para_nome"))->text().toStdString());
        vistos.push_back(w->findChild<QTreeWidget*>(QStringLiteral("hierarquia"))->topLevelItem(0)->text(0).toStdString());
        w->findChild<QPushButton*>(QStringLiteral("fechar"))->click();
    });
    visor.start(5);
    EXPECT_EQ(c.executar([&](QDialog& d) {
                  escolher(d, "EMPRESA DE TESTE");
                  botao(d, "exibir")->click();
                  // A double-click selects its row first, as the mouse does.
                  QTreeWidget* l = lista(d);
                  l->setCurrentItem(l->topLevelItem(0));
                  Q_EMIT l->itemDoubleClicked(l->topLevelItem(0), 0);
                  botao(d, "cancelar")->click();
              }),
              -1);
    EXPECT_EQ(vistos, (std::vector<std::string>{"EMPRESA DE TESTE LTDA:11222333000181", "AC Raiz de Teste Quendaloft",
                                                "FULANO DE TAL:11144477735", "AC Raiz de Teste Quendaloft"}));
}

// Called from a thread other than the GUI thread, AD answers -1 without showing a dialog.
TEST(AD, AwayFromTheGuiThreadTheAnswerIsCancelAtOnce) {
    ScriptedResponder nada;
    Chamada c({"pf"});
    int resultado = 0;
    std::thread([&] { resultado = c.executar(); }).join();
    EXPECT_EQ(resultado, -1);
}

// escrever_resultado copies at most 127 characters of the 300-character name plus a terminator
// into the 128 bytes it may use, leaving the 129th at '#'; null output pointers are skipped.
TEST(AD, TheSubjectIsCutToTheCallersBuffer) {
    qnd::signer::Identidade id;
    id.nome = std::string(300, 'N');
    id.tipo = 2;
    id.cpf_cnpj = "11222333000181";
    id.data_nascimento = "15031970";
    id.cpf_responsavel = "52998224725";
    char assunto[129];
    std::memset(assunto, '#', sizeof assunto);
    char identidade[36];
    int tipo = 0;
    qnd::signer::escrever_resultado(id, &tipo, assunto, identidade);
    EXPECT_EQ(std::string(assunto), std::string(127, 'N'));
    EXPECT_EQ(assunto[128], '#') << "nothing past the 128 bytes";
    EXPECT_STREQ(identidade, "11222333000181:15031970:52998224725");
    EXPECT_EQ(tipo, 2);
    qnd::signer::escrever_resultado(id, nullptr, nullptr, nullptr);  // nothing asked, nothing written
}

}  // namespace
