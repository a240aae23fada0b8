// The origin dialog under the offscreen platform: each origin's fields, and a
// table of codes typed and confirmed, with the message each refusal shows and
// what reaches the client's configuration file.
#include "origin/origem_dlg.hpp"
#include "origin/tests/instalacao.hpp"
#include "origin/textos.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <string_view>

namespace qnd::origem::testes {
namespace {

using gui::from_latin1;

// A file as an installation has it: comments, other keys, and the origin
// the installer wrote in lower case.
const std::string kIniInicial =
    "; Quendaloft\r\n[Qnd-lft]\r\nHelp=/opt/quendaloft/quendaloft.ajuda\r\nOrigem=x\r\nCodOrigem=\r\n"
    "Path=/opt/quendaloft\r\n[Outra]\r\nOrigem=Z\r\n";

// OR-ing 0x20 turns an ASCII capital into lower case, so 'R' yields "Origem=r". The 8 bytes
// replaced are exactly "Origem=x" in the [Qnd-lft] section, the first match, and [Outra] is left
// alone.
std::string ini_com_origem(char letra) {
    std::string s = kIniInicial;
    s.replace(s.find("Origem=x"), 8, std::string("Origem=") + static_cast<char>(letra | 0x20));
    return s;
}

// The precondition is that the dialog has a QLineEdit with that object name.
bool visivel(const COrigemDlg& d, const char* nome) { return d.findChild<QLineEdit*>(nome)->isVisible(); }

// For R and U only field 1000 shows and takes focus. For B, fields 1001 and 1002 show and focus
// starts on the bank field.
TEST(COrigemDlg, EachOriginShowsItsOwnFieldsAndCaption) {
    struct Caso {
        char letra;
        std::string_view legenda;
        bool unidade, banco;
    };
    const Caso casos[] = {
        {'R', texto::kTituloUnidade, true, false},
        {'U', texto::kTituloUnidade, true, false},
        {'B', texto::kTituloBanco, false, true},
    };
    for (const auto& c : casos) {
        COrigemDlg d(c.letra);
        d.show();
        EXPECT_EQ(d.windowTitle(), from_latin1(c.legenda)) << c.letra;
        EXPECT_EQ(visivel(d, "1000"), c.unidade) << c.letra;
        EXPECT_EQ(visivel(d, "1001"), c.banco) << c.letra;
        EXPECT_EQ(visivel(d, "1002"), c.banco) << c.letra;
        EXPECT_EQ(d.focusWidget(), c.unidade ? d.campo_unidade() : d.campo_banco()) << c.letra;
        qnd::testing::save_screenshot(&d, std::string("origem_") + c.letra);
        d.reject();
    }
}

// Any letter but capital R, U or B, including lower-case r and NUL, makes executar return 0
// without ever showing a modal window.
TEST(COrigemDlg, AnotherLetterEndsAtOnceWithoutShowing) {
    for (char letra : {'A', 'W', 'J', 'r', '\0'}) {
        COrigemDlg d(letra);
        bool mostrado = false;
        // The single shot fires only when an event loop runs. If executar entered a modal loop,
        // the shot would find the dialog, record it and close it instead of leaving the test
        // blocked.
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                mostrado = true;
                m->close();
            }
        });
        EXPECT_EQ(d.executar(), 0) << letra;
        // Running events here fires the queued shot after executar has returned, so mostrado stays
        // false only when nothing modal appeared.
        QApplication::processEvents();
        EXPECT_FALSE(mostrado) << letra;
    }
}

// Campo names the field a refusal should leave focused.
enum class Campo { Unidade, Banco, Agencia };

struct Digitado {
    char letra;
    const char* unidade;    // R and U
    const char* banco;      // B
    const char* agencia;
    std::string_view mensagem;   // empty: accepted
    const char* gravado;         // CodOrigem once accepted
    Campo foco;                  // where a refusal leaves the user
};

class CodigosDigitados : public Instalacao {};

// In each case the file is written with a lower-case origin, the fields are filled and OK is
// clicked. An accepted code capitalises Origem, fills CodOrigem and changes nothing else. A
// refusal shows its message under the caption "Quendaloft", leaves the file untouched and focuses
// the faulty field.
TEST_F(CodigosDigitados, AreCheckedAndOnlyGoodOnesReachTheFile) {
    const Digitado casos[] = {
        {'R', "12345679", "", "", {}, "12345679", Campo::Unidade},   // 1234567: check digit 9
        {'U', "01839489", "", "", {}, "01839489", Campo::Unidade},   // 0183948: check digit 9
        {'R', "00000000", "", "", {}, "00000000", Campo::Unidade},   // remainder 0 gives 0
        {'U', "123456790", "", "", {}, "12345679", Campo::Unidade},  // the field takes 8 characters
        {'R', "", "", "", texto::kPreenchaUnidade, nullptr, Campo::Unidade},
        {'R', "1234567", "", "", texto::kCodigoInvalido, nullptr, Campo::Unidade},
        {'R', "1234567a", "", "", texto::kCodigoInvalido, nullptr, Campo::Unidade},
        {'U', " 2345679", "", "", texto::kCodigoInvalido, nullptr, Campo::Unidade},
        {'R', "12345670", "", "", texto::kCodigoInvalido, nullptr, Campo::Unidade},
        {'R', "01839483", "", "", texto::kCodigoInvalido, nullptr, Campo::Unidade},  // 0183948 checks with 9
        {'B', "", "001", "12343", {}, "00112343", Campo::Agencia},   // d1 8 over 0011234, d2 3
        {'B', "", "237", "0001", texto::kAgenciaInvalida, nullptr, Campo::Agencia},
        {'B', "", "", "12343", texto::kPreenchaBanco, nullptr, Campo::Banco},
        {'B', "", "", "", texto::kPreenchaBanco, nullptr, Campo::Banco},
        {'B', "", "01", "12343", texto::kBancoInvalido, nullptr, Campo::Banco},
        {'B', "", "0a1", "12343", texto::kBancoInvalido, nullptr, Campo::Banco},
        {'B', "", "001", "", texto::kPreenchaAgencia, nullptr, Campo::Agencia},
        {'B', "", "001", "1234x", texto::kAgenciaInvalida, nullptr, Campo::Agencia},
        {'B', "", "001", "12340", texto::kAgenciaInvalida, nullptr, Campo::Agencia},
        {'B', "", "001", "12348", texto::kAgenciaInvalida, nullptr, Campo::Agencia},  // d1 in d2's place
    };
    for (const auto& c : casos) {
        // caso labels each failure with the letter and the three typed strings in brackets.
        const std::string caso = std::string(1, c.letra) + " [" + c.unidade + "] [" + c.banco + "] [" + c.agencia + "]";
        const std::string antes = ini_com_origem(c.letra);
        escrever_ini(antes);

        COrigemDlg d(c.letra);
        d.show();
        // All three fields are set in every case; those the origin does not use receive empty
        // text.
        d.campo_unidade()->setText(QString::fromLatin1(c.unidade));
        d.campo_banco()->setText(QString::fromLatin1(c.banco));
        d.campo_agencia()->setText(QString::fromLatin1(c.agencia));
        {
            qnd::testing::ScriptedResponder respostas;
            if (!c.mensagem.empty()) respostas.expect(std::string(c.mensagem));
            d.botao_ok()->click();
            // The caption is checked only when a message was both expected and actually seen.
            if (!c.mensagem.empty() && !respostas.seen().empty()) {
                EXPECT_EQ(respostas.seen().front().caption, "Quendaloft") << caso;
            }
        }
        if (c.mensagem.empty()) {
            EXPECT_EQ(d.result(), QDialog::Accepted) << caso;
            EXPECT_FALSE(d.isVisible()) << caso;
            EXPECT_EQ(valor_ini("Origem"), std::string(1, c.letra)) << caso;
            EXPECT_EQ(valor_ini("CodOrigem"), c.gravado) << caso;
            // Only the two values changed.
            std::string esperado = antes;
            // The expected bytes come from antes. The empty CodOrigem line is filled in, where 12
            // is the length of "CodOrigem=\r\n", and the capital letter is restored. For R and
            // "12345679", "Origem=r" becomes "Origem=R" and the code line becomes
            // "CodOrigem=12345679"; comments, other keys and [Outra] stay as they were.
            esperado.replace(esperado.find("CodOrigem=\r\n"), 12, std::string("CodOrigem=") + c.gravado + "\r\n");
            esperado.replace(esperado.find(std::string("Origem=") + static_cast<char>(c.letra | 0x20)), 8,
                             std::string("Origem=") + c.letra);
            EXPECT_EQ(bytes_ini(), esperado) << caso;
        } else {
            // A refusal keeps the dialog open with no accepted result.
            EXPECT_TRUE(d.isVisible()) << caso;
            EXPECT_NE(d.result(), QDialog::Accepted) << caso;
            EXPECT_EQ(bytes_ini(), antes) << caso;
            const QLineEdit* foco = c.foco == Campo::Unidade ? d.campo_unidade()
                                    : c.foco == Campo::Banco ? d.campo_banco()
                                                             : d.campo_agencia();
            EXPECT_EQ(d.focusWidget(), foco) << caso;
        }
    }
}

// The eighth character is a digit outside Latin-1, so the code is refused as invalid and CodOrigem
// keeps its empty value.
TEST_F(CodigosDigitados, ACharacterOutsideLatin1IsNoDigit) {
    escrever_ini(ini_com_origem('R'));
    COrigemDlg d('R');
    d.show();
    d.campo_unidade()->setText(QString::fromUtf8(u8"1234567\u0669"));   // ARABIC-INDIC DIGIT NINE
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(texto::kCodigoInvalido.str());
    d.botao_ok()->click();
    EXPECT_EQ(valor_ini("CodOrigem"), "");
}

// Cancel with valid bank fields leaves the result Rejected and the file's bytes as written, and
// the responder is given no message to expect.
TEST_F(CodigosDigitados, CancelWritesNothing) {
    const std::string antes = ini_com_origem('B');
    escrever_ini(antes);
    COrigemDlg d('B');
    d.show();
    d.campo_banco()->setText("001");
    d.campo_agencia()->setText("12343");
    qnd::testing::ScriptedResponder respostas;   // no message
    d.botao_cancelar()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(bytes_ini(), antes);
}

TEST_F(CodigosDigitados, AFileThatCannotBeWrittenIsToldAndTheDialogStays) {
    // The configuration folder lies under a plain file: nothing can be made there.
    std::ofstream(raiz_ / "arquivo") << "x";
    // This override is set on top of the one Instalacao::SetUp made and stays in force until
    // TearDown clears variaveis_.
    apontar("QND_WINDIR", raiz_ / "arquivo" / "windows");
    COrigemDlg d('R');
    d.show();
    d.campo_unidade()->setText("12345679");
    {
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(texto::kNaoGravou.str());
        d.botao_ok()->click();
    }
    // When writing fails, kNaoGravou is shown and the dialog stays open without accepting; nothing
    // is stored.
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.reject();
}

}  // namespace
}  // namespace qnd::origem::testes
