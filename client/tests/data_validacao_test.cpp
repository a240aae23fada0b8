// The date an agent gives to validate against: its check against an
// independent calendar over every day the agent could type, and the dialog
// under the offscreen platform with a table of boundary cases.
#include "client/dialogo_data_validacao.hpp"
#include "client/quendaloft_app.hpp"
#include "client/regras_data_validacao.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qnd::client {
namespace {

namespace chr = std::chrono;

// Builds each expected message from a UTF-8 literal through qnd::latin1, so the accented text is
// compared in that encoding and not as UTF-8 bytes.
#define L(texto) ::qnd::latin1(u8##texto).str()

// These four reasons are shared by the calendar sweep and the dialog table, so both tests expect
// the same texts.
const std::string kAnoAntigo = L("Ano Validação Especial não pode ser inferior a 1989.");
const std::string kDiaInvalido = L("Dia Validação Especial inválido!");
const std::string kDataInvalida = L("Data Validação Especial inválida!");
const std::string kPosterior = L("A data da validação especial não pode ser posterior à data de hoje!");

// Pads with a zero to two digits, e.g. 7 gives "07" and 15 gives "15"; it is only called with days
// and months, so the buffer is never short.
std::string dois(unsigned n) {
    char t[8];
    std::snprintf(t, sizeof t, "%02u", n);
    return t;
}

// Every day number 1 to 31 of every month of 1980 to 2101, typed with two
// digits and, below 10, with one: accepted exactly when the calendar knows
// the day and it is neither before 1989 nor after the server's day; else
// refused with the reason the calendar gives.
TEST(RegrasDataValidacao, AgreesWithTheCalendarOnEveryDay) {
    // Each server day is a ddmmyyyy string: "15022008" gives year substr(4) = "2008", month
    // substr(2, 2) = "02" and day substr(0, 2) = "15". The three days are mid-February 2008, the
    // leap day of 2000 and the last day of 2099.
    for (const std::string servidor : {"15022008", "29022000", "31122099"}) {
        const chr::year_month_day hoje{chr::year{std::stoi(servidor.substr(4))},
                                       chr::month{static_cast<unsigned>(std::stoi(servidor.substr(2, 2)))},
                                       chr::day{static_cast<unsigned>(std::stoi(servidor.substr(0, 2)))}};
        // Counts calendar days, not typed forms, so a day typed two ways still adds one.
        int aceitos = 0;
        // The years reach both below 1989 and past every server day, and take in 2000 and 2100,
        // the leap-year cases that differ.
        for (int a = 1980; a <= 2101; ++a) {
            for (unsigned m = 1; m <= 12; ++m) {
                for (unsigned d = 1; d <= 31; ++d) {
                    // Built for impossible days as well, such as 31 April; ok() then reports
                    // false.
                    const chr::year_month_day data{chr::year{a}, chr::month{m}, chr::day{d}};
                    std::optional<std::string> esperado;
                    // Reasons are chosen in this order: a year before 1989 wins over everything,
                    // e.g. 29/02/1988. Then a day the calendar lacks gives the date message only
                    // for 29 February (29/02/2100) and the day message otherwise (30/02/2000).
                    // Then a day after the server's day is refused as later.
                    if (a < 1989) esperado = kAnoAntigo;
                    else if (!data.ok()) esperado = (m == 2 && d == 29) ? kDataInvalida : kDiaInvalido;
                    else if (data > hoje) esperado = kPosterior;

                    const std::string ano = std::to_string(a);
                    std::vector<std::pair<std::string, std::string>> formas = {{dois(d), dois(m)}};
                    // The unpadded form is added when either part is below 10, e.g. day 5 of month
                    // 11 is tried as "05","11" and as "5","11".
                    if (d < 10 || m < 10) formas.push_back({std::to_string(d), std::to_string(m)});
                    for (const auto& [dia, mes] : formas) {
                        const auto recusa = conferir_data_validacao(dia, mes, ano, servidor);
                        if (!esperado) {
                            ASSERT_FALSE(recusa) << dia << "/" << mes << "/" << ano << " " << servidor;
                            // Whatever form was typed, the stored text is ddmmyyyy, e.g.
                            // "1","2","2008" gives "01022008".
                            ASSERT_EQ(texto_data_validacao(dia, mes, ano), dois(d) + dois(m) + ano);
                        } else {
                            ASSERT_TRUE(recusa) << dia << "/" << mes << "/" << ano << " " << servidor;
                            ASSERT_EQ(recusa->texto, *esperado) << dia << "/" << mes << "/" << ano;
                        }
                    }
                    if (!esperado) ++aceitos;
                }
            }
        }
        // Every calendar day from 1 January 1989 to the server's day, both ends in.
        const auto dias = (chr::sys_days{hoje} - chr::sys_days{chr::year{1989} / 1 / 1}).count() + 1;
        // For "15022008" this is 6984 days between 1 January 1989 and 15 February 2008, plus one,
        // giving 6985. An equal count shows that no valid day was refused and none was counted
        // twice.
        EXPECT_EQ(aceitos, dias) << servidor;
    }
}

class DataValidacao : public ::testing::Test {
protected:
    // Types the three fields into a dialog offered `servidor`, presses OK
    // and, when the dialog stays open, "Cancelar".
    int rodar(const std::string& servidor, const std::string& dia, const std::string& mes, const std::string& ano,
              const std::function<void(CDataValidacaoDlg&)>& depois = {}) {
        // The dialog writes its result into app_, which is why each check reads the date back from
        // the app.
        CDataValidacaoDlg d(app_, servidor, nullptr);
        // Queued with a zero timer so the typing runs inside the event loop that exec starts; exec
        // blocks until the dialog closes.
        QTimer::singleShot(0, &d, [&] {
            QTest::keyClicks(d.edicao_dia(), QString::fromStdString(dia));
            QTest::keyClicks(d.edicao_mes(), QString::fromStdString(mes));
            QTest::keyClicks(d.edicao_ano(), QString::fromStdString(ano));
            QTest::mouseClick(d.botao_ok(), Qt::LeftButton);
            // Runs after OK while a refused dialog is still open, so a focus check sees where the
            // refusal left the cursor.
            if (depois) depois(d);
            // Closing a dialog still open after OK makes exec return Rejected instead of waiting
            // for input that never comes.
            if (d.isVisible()) QTest::mouseClick(d.botao_cancelar(), Qt::LeftButton);
        });
        return d.exec();
    }

    CQuendaloftApp app_{AmbienteInicio{}};
};

// Names the field that should hold the focus after a refusal; Nenhum for accepted cases.
enum class Foco { Nenhum, Dia, Mes, Ano };

struct Caso {
    const char* nome;
    const char* servidor;
    const char* dia;
    const char* mes;
    const char* ano;
    std::string mensagem;   // empty: accepted
    Foco foco = Foco::Nenhum;
    // The ddmmyyyy text the app should hold after OK; empty for refused cases.
    const char* guardada = "";
};

TEST_F(DataValidacao, BoundaryCasesThroughTheDialog) {
    // LeapDay2100 uses server day 01012101 so that being later than the server's day cannot be the
    // reason it is refused. ThreeDigitsTyped is accepted as 15022008, so the fields keep only two,
    // two and four characters.
    const std::vector<Caso> casos = {
        {"LeapDay2000", "15022008", "29", "02", "2000", "", Foco::Nenhum, "29022000"},
        {"ServerDay", "15022008", "15", "02", "2008", "", Foco::Nenhum, "15022008"},
        {"DayAfterServer", "15022008", "16", "02", "2008", kPosterior, Foco::Dia},
        {"OneDigitDayAndMonth", "15022008", "1", "2", "2008", "", Foco::Nenhum, "01022008"},
        {"OneDigitDayAfterServer", "09022008", "1", "3", "2008", kPosterior, Foco::Dia},
        {"LeapDay1900", "15022008", "29", "02", "1900", kAnoAntigo, Foco::Ano},
        {"LeapDay2100", "01012101", "29", "02", "2100", kDataInvalida, Foco::Dia},
        {"ThirtiethOfFebruary", "15022008", "30", "02", "2000", kDiaInvalido, Foco::Dia},
        {"ThirtyFirstOfApril", "15022008", "31", "04", "2000", kDiaInvalido, Foco::Dia},
        {"LastDayOf1988", "15022008", "31", "12", "1988", kAnoAntigo, Foco::Ano},
        {"FirstDayOf1989", "15022008", "1", "1", "1989", "", Foco::Nenhum, "01011989"},
        {"NoDay", "15022008", "", "02", "2000", L("Dia para Validação Especial não informado!"), Foco::Dia},
        {"NoMonth", "15022008", "29", "", "2000", L("Mês para Validação Especial não informado!"), Foco::Mes},
        {"NoYear", "15022008", "29", "02", "", L("Ano para Validação Especial não informado!"), Foco::Ano},
        {"ShortYear", "15022008", "1", "1", "200", L("Ano Validação Especial inválido!"), Foco::Ano},
        {"LetterInYear", "15022008", "1", "1", "2O00", L("Ano Validação Especial inválido!"), Foco::Ano},
        {"MonthZero", "15022008", "1", "0", "2000", L("Mes Validação Especial inválido!"), Foco::Mes},
        {"MonthThirteen", "15022008", "1", "13", "2000", L("Mes Validação Especial inválido!"), Foco::Mes},
        {"DayZero", "15022008", "00", "1", "2000", kDiaInvalido, Foco::Dia},
        {"DayThirtyTwo", "15022008", "32", "1", "2000", kDiaInvalido, Foco::Dia},
        {"BlankInDay", "15022008", " 1", "1", "2000", kDiaInvalido, Foco::Dia},
        {"ThreeDigitsTyped", "15022008", "150", "022", "20080", "", Foco::Nenhum, "15022008"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Every case starts with no authorizations and the same agent, so the accepted branch can
        // check that OK leaves that agent in place.
        app_.esquecer_autorizacoes();
        app_.autorizar_agente("12345678909");
        qnd::testing::ScriptedResponder respostas;
        // A refused case scripts the one message box its refusal raises; an accepted case scripts
        // none.
        if (!caso.mensagem.empty()) respostas.expect(caso.mensagem);
        const int fim = rodar(caso.servidor, caso.dia, caso.mes, caso.ano, [&](CDataValidacaoDlg& d) {
            if (caso.foco == Foco::Nenhum) return;
            QWidget* campo = caso.foco == Foco::Dia   ? static_cast<QWidget*>(d.edicao_dia())
                             : caso.foco == Foco::Mes ? static_cast<QWidget*>(d.edicao_mes())
                                                      : static_cast<QWidget*>(d.edicao_ano());
            EXPECT_EQ(d.focusWidget(), campo);
        });
        if (caso.mensagem.empty()) {
            EXPECT_EQ(fim, QDialog::Accepted);
            EXPECT_EQ(app_.data_validacao_especial(), caso.guardada);
            EXPECT_TRUE(app_.data_validacao_especial_informada());
            EXPECT_EQ(app_.cpf_agente(), "12345678909") << "OK keeps the agent";
        } else {
            EXPECT_EQ(fim, QDialog::Rejected);
            // A refusal followed by "Cancelar" leaves no date stored and the date marked as not
            // given.
            EXPECT_EQ(app_.data_validacao_especial(), "");
            EXPECT_FALSE(app_.data_validacao_especial_informada());
        }
    }
}

// A full field moves the focus on: day to month, month to year, year to OK.
TEST_F(DataValidacao, FullFieldsMoveTheFocusOn) {
    CDataValidacaoDlg d(app_, "15022008", nullptr);
    QTimer::singleShot(0, &d, [&] {
        // Captured before any typing, so the picture shows the empty dialog.
        qnd::testing::save_screenshot(&d, "data_validacao");
        QTest::keyClicks(d.edicao_dia(), "1");
        // One digit of the day does not fill the field, so the focus stays on it.
        EXPECT_EQ(d.focusWidget(), d.edicao_dia());
        QTest::keyClicks(d.edicao_dia(), "5");
        EXPECT_EQ(d.focusWidget(), d.edicao_mes());
        QTest::keyClicks(d.edicao_mes(), "02");
        EXPECT_EQ(d.focusWidget(), d.edicao_ano());
        QTest::keyClicks(d.edicao_ano(), "2008");
        EXPECT_EQ(d.focusWidget(), d.botao_ok());
        // Space on the focused OK button presses it, ending exec with Accepted.
        QTest::keyClick(d.botao_ok(), Qt::Key_Space);
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(app_.data_validacao_especial(), "15022008");
}

// "Cancelar", Escape and the close button give up validating against a date
// and the agent with it.
TEST_F(DataValidacao, CancelClearsTheDateAndTheAgent) {
    for (const auto& [nome, acao] : std::vector<std::pair<const char*, std::function<void(CDataValidacaoDlg&)>>>{
             {"button", [](CDataValidacaoDlg& d) { QTest::mouseClick(d.botao_cancelar(), Qt::LeftButton); }},
             {"escape", [](CDataValidacaoDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
             {"close", [](CDataValidacaoDlg& d) { d.close(); }},
         }) {
        SCOPED_TRACE(nome);
        // A date and an agent are set before each close, so their clearing can be observed.
        app_.informar_data_especial("01022008");
        app_.autorizar_agente("12345678909");
        // No message is scripted: closing without OK is expected to raise none.
        qnd::testing::ScriptedResponder respostas;
        CDataValidacaoDlg d(app_, "15022008", nullptr);
        // A structured binding is captured through an init-capture: clang
        // before 16 compiles no other capture of it (the naming check reads
        // this file with clang).
        QTimer::singleShot(0, &d, [&d, &acao = acao] { acao(d); });
        EXPECT_EQ(d.exec(), QDialog::Rejected);
        EXPECT_EQ(app_.data_validacao_especial(), "");
        EXPECT_FALSE(app_.data_validacao_especial_informada());
        EXPECT_EQ(app_.cpf_agente(), "");
    }
}

}  // namespace
}  // namespace qnd::client
