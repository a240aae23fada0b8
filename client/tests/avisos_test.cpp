// The certification notice, whose check box writes the user's preference at
// every click, and the no-server dialog, under the offscreen platform.
#include "client/dialogo_aviso_certificacao.hpp"
#include "client/dialogo_sem_servidor.hpp"
#include "client/preferencias.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/latin1.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qnd::client {
namespace {

namespace fs = std::filesystem;

// Pastes the u8 prefix onto the literal, then turns the UTF-8 text into Latin-1 bytes, so expected
// texts are written readably but compared in the dialogs' encoding.
#define L(texto) ::qnd::latin1(u8##texto).str()

// Turns the Latin-1 bytes back into the QString a widget returns, so that the two can be compared.
QString texto_qt(const std::string& latin1) { return gui::from_latin1(latin1); }

class AvisoCertificacao : public ::testing::Test {
protected:
    // Points QND_WINDIR at a new scratch folder. Each test therefore starts with no
    // Quendaloft.ini, and the preference the check box writes lands where linha_gravada reads it.
    void SetUp() override {
        pasta_ = qnd::testing::scratch_folder();
        windir_ = std::make_unique<qnd::testing::ScopedEnv>("QND_WINDIR", pasta_.string());
    }

    // The preference's line as the profile file holds it, or "" without one.
    std::string linha_gravada() const {
        const std::string conteudo = qnd::read_regular_file(pasta_ / "Quendaloft.ini", 64 * 1024).bytes;
        const auto p = conteudo.find("ExibirAvisoCertificacao=");
        // The line ends at the carriage return, so the file uses CR LF line ends. For
        // "ExibirAvisoCertificacao=0\r\n" it gives "ExibirAvisoCertificacao=0". If no '\r'
        // follows, npos minus p is larger than what remains, and substr takes the rest of the
        // file.
        return p == std::string::npos ? "" : conteudo.substr(p, conteudo.find('\r', p) - p);
    }

    // Runs the notice with `acoes` done once it shows.
    int rodar(const std::function<void(CAvisoCertificacaoDlg&)>& acoes) {
        CAvisoCertificacaoDlg d(nullptr);
        // A zero-delay single shot runs only once executar's event loop is running, that is, after
        // the notice shows. If the actions leave the notice open, the failure is recorded and
        // done(99) ends the modal loop so the test cannot hang. 99 differs from both real answers.
        QTimer::singleShot(0, &d, [&] {
            acoes(d);
            if (d.isVisible()) {
                ADD_FAILURE() << "the notice is still open";
                d.done(99);
            }
        });
        // The tests expect 1 from "&Sim" and 2 from "&Não" or Escape.
        return d.executar();
    }

    fs::path pasta_;
    std::unique_ptr<qnd::testing::ScopedEnv> windir_;
};

// Three separate runs cover "&Sim", "&Não" and Escape. None of them clicks the check box, so no
// line is written, and exibir_aviso_certificacao still reports the default of showing the notice.
TEST_F(AvisoCertificacao, ShowsItsTextsAndAnswersYesOrNo) {
    EXPECT_EQ(rodar([](CAvisoCertificacaoDlg& d) {
                  EXPECT_EQ(d.windowTitle(), "Quendaloft");
                  EXPECT_EQ(d.texto()->text(),
                            texto_qt(L("O Quendaloft permite agora que você transmita sua declaração utilizando um "
                                       "Certificado Digital.\nUsando a Certificação você passa a assinar "
                                       "digitalmente a sua declaração.\n\nPara utilizar esta nova funcionalidade deve "
                                       "estar instalado em seu computador o navegador Internet Explorer versão 5.5 ou "
                                       "superior.\n\nConfirma a transmissão com Certificação Digital?")));
                  EXPECT_EQ(d.caixa_nao_exibir()->text(),
                            texto_qt(L("Marque aqui para não &exibir este aviso novamente.")));
                  EXPECT_FALSE(d.caixa_nao_exibir()->isChecked());
                  EXPECT_EQ(d.botao_sim()->text(), "&Sim");
                  EXPECT_EQ(d.botao_nao()->text(), texto_qt(L("&Não")));
                  qnd::testing::save_screenshot(&d, "aviso_certificacao");
                  QTest::mouseClick(d.botao_sim(), Qt::LeftButton);
              }),
              1);
    EXPECT_EQ(rodar([](CAvisoCertificacaoDlg& d) { QTest::mouseClick(d.botao_nao(), Qt::LeftButton); }), 2);
    EXPECT_EQ(rodar([](CAvisoCertificacaoDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }), 2);
    EXPECT_EQ(linha_gravada(), "") << "answering writes nothing";
    EXPECT_TRUE(exibir_aviso_certificacao());
}

// Every click writes the value at once, whichever button then ends the
// notice: checked once and "&Não" turns it off for later runs; checked
// twice leaves it on.
TEST_F(AvisoCertificacao, EveryClickWritesThePreference) {
    // Each toggle writes at once. Checking writes 0, unchecking writes 1, and Space on the box
    // checks it again and writes 0. The last write stays after "&Não", which is why the preference
    // ends off.
    EXPECT_EQ(rodar([this](CAvisoCertificacaoDlg& d) {
                  QTest::mouseClick(d.caixa_nao_exibir(), Qt::LeftButton);
                  EXPECT_EQ(linha_gravada(), "ExibirAvisoCertificacao=0");
                  QTest::mouseClick(d.caixa_nao_exibir(), Qt::LeftButton);
                  EXPECT_EQ(linha_gravada(), "ExibirAvisoCertificacao=1");
                  QTest::keyClick(d.caixa_nao_exibir(), Qt::Key_Space);
                  EXPECT_EQ(linha_gravada(), "ExibirAvisoCertificacao=0") << "the keyboard counts as a click";
                  QTest::mouseClick(d.botao_nao(), Qt::LeftButton);
              }),
              2);
    EXPECT_FALSE(exibir_aviso_certificacao());

    // The new notice starts unchecked even though 0 is stored. Two clicks write 0 and then 1,
    // which leaves the notice on for later runs.
    EXPECT_EQ(rodar([this](CAvisoCertificacaoDlg& d) {
                  EXPECT_FALSE(d.caixa_nao_exibir()->isChecked()) << "each notice starts unchecked";
                  QTest::mouseClick(d.caixa_nao_exibir(), Qt::LeftButton);
                  QTest::mouseClick(d.caixa_nao_exibir(), Qt::LeftButton);
                  EXPECT_EQ(linha_gravada(), "ExibirAvisoCertificacao=1");
                  QTest::mouseClick(d.botao_sim(), Qt::LeftButton);
              }),
              1);
    EXPECT_TRUE(exibir_aviso_certificacao());
}

TEST(SemServidor, ShowsTheFixedTextAndTheDetail) {
    // The detail passed to the constructor appears unchanged in its own label, parentheses
    // included. The fixed text does not depend on it.
    CSemServidorDlg d("(1005 conexao)", nullptr);
    QTimer::singleShot(0, &d, [&] {
        EXPECT_EQ(d.windowTitle(), "Quendaloft");
        EXPECT_EQ(d.texto()->text(), texto_qt(L("E R R O!\nNenhum dos servidores respondeu ao pedido de conexão.\nA "
                                                "declaração NÃO foi transmitida.\nVocê deve reiniciar o processo de "
                                                "transmissão.")));
        EXPECT_EQ(d.detalhe()->text(), "(1005 conexao)");
        EXPECT_EQ(d.botao_ok()->text(), "&OK");
        qnd::testing::save_screenshot(&d, "sem_servidor");
        QTest::mouseClick(d.botao_ok(), Qt::LeftButton);
    });
    // This dialog runs through QDialog::exec, and its OK button accepts it.
    EXPECT_EQ(d.exec(), QDialog::Accepted);
}

}  // namespace
}  // namespace qnd::client
