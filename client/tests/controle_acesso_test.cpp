// The access-control login: the CPF rules, and the dialog under the
// offscreen platform over the scripted login library (which logs what it
// was passed) and over the library as shipped.
#include "client/dialogo_controle_acesso.hpp"
#include "client/quendaloft_app.hpp"
#include "client/regras_controle_acesso.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/hex.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <openssl/evp.h>

#include <array>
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

#define L(texto) ::qnd::latin1(u8##texto).str()

const std::string kCancelada = L("Validação cancelada pelo usuário.");

// ---------------------------------------------------------------- the rules

TEST(RegrasCpf, NormalisationKeepsTheLastElevenDigitsRightAligned) {
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"123.456.789-09", "12345678909"},
        {"12345678909", "12345678909"},
        {"9912345678909", "12345678909"},   // digits beyond eleven, from the left, are dropped
        {"191", "00000000191"},
        {" 1-9 1 ", "00000000191"},
        {"abc", "00000000000"},
        {"", "00000000000"},
    };
    for (const auto& [entrada, esperado] : casos) EXPECT_EQ(normalizar_cpf(entrada), esperado) << entrada;
}

// Known CPFs whose check digits hold; for each, every other value of either
// check digit must be refused.
TEST(RegrasCpf, CheckDigitsAcceptTheRightPairOnly) {
    for (const std::string valido : {"12345678909", "11144477735", "52998224725", "00000000191", "39053344705"}) {
        EXPECT_TRUE(cpf_valido(valido)) << valido;
        for (std::size_t posicao : {9u, 10u}) {
            for (char d = '0'; d <= '9'; ++d) {
                if (d == valido[posicao]) continue;
                std::string outro = valido;
                outro[posicao] = d;
                EXPECT_FALSE(cpf_valido(outro)) << outro;
            }
        }
    }
    EXPECT_FALSE(cpf_valido("00000000000"));
    EXPECT_FALSE(cpf_valido("1234567890"));
    EXPECT_FALSE(cpf_valido("123456789/9")) << "a character just below '0' is no digit";
}

TEST(RegrasCpf, FailureCodeIsTheLowSixteenBitsReadSigned) {
    EXPECT_EQ(codigo_falha_acesso(0), 0);
    EXPECT_EQ(codigo_falha_acesso(7), 0);
    EXPECT_EQ(codigo_falha_acesso(-953), -953);
    EXPECT_EQ(codigo_falha_acesso(0x0001FC47), -953) << "high bits carry nothing";
    EXPECT_EQ(codigo_falha_acesso(static_cast<int>(0x80000005u)), 0) << "a negative int with positive low bits succeeded";
    EXPECT_EQ(codigo_falha_acesso(0x8000), -32768);
}

// ---------------------------------------------------------------- the dialog

std::string sha256_hex(const std::string& s) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> md{};
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), md.data(), &n, EVP_sha256(), nullptr);
    return hex_encode(std::span(md.data(), n));
}

class ControleAcesso : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = qnd::testing::scratch_folder();
        roteiro_ = pasta_ / "roteiro.txt";
        registro_ = pasta_ / "chamadas.log";
        std::ofstream(roteiro_) << "# cpf senha resultado\n";
        env_roteiro_ = std::make_unique<qnd::testing::ScopedEnv>("QND_FERUSK32_SCRIPT", roteiro_.string());
        env_registro_ = std::make_unique<qnd::testing::ScopedEnv>("QND_FERUSK32_LOG", registro_.string());
        app_.definir_tipo_ambiente(0);
    }

    void responder(const std::string& linha) { std::ofstream(roteiro_, std::ios::app) << linha << "\n"; }

    std::vector<std::string> chamadas() const {
        std::ifstream f(registro_);
        std::vector<std::string> v;
        for (std::string l; std::getline(f, l);) v.push_back(l);
        return v;
    }

    static AbrirBibliotecaAcesso roteirizada() {
        return [] { return Library::open_file(QND_OUTPUT_DIR "/libFerusk32Scripted.so"); };
    }

    // Runs the dialog with `acoes` done on it once it shows; a dialog the
    // actions leave open is a failure, and is closed.
    int rodar(CControleAcessoDlg& d, const std::function<void()>& acoes) {
        QTimer::singleShot(0, &d, [&] {
            acoes();
            if (d.isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                d.done(99);
            }
        });
        return d.executar();
    }

    static void digitar(CControleAcessoDlg& d, const std::string& cpf, const std::string& senha) {
        d.edicao_cpf()->clear();
        d.edicao_senha()->clear();
        QTest::keyClicks(d.edicao_cpf(), QString::fromStdString(cpf));
        QTest::keyClicks(d.edicao_senha(), QString::fromStdString(senha));
    }

    fs::path pasta_, roteiro_, registro_;
    std::unique_ptr<qnd::testing::ScopedEnv> env_roteiro_, env_registro_;
    CQuendaloftApp app_{AmbienteInicio{}};
};

// The agent typed his CPF with its punctuation: the field keeps the digits,
// the focus runs on, the library gets the CPF, the password as typed and
// the production pair, and the agent's CPF is the application's.
TEST_F(ControleAcesso, AcceptedLoginFillsTheAgentCpf) {
    responder("12345678909 segredo 0");
    qnd::testing::ScriptedResponder respostas;
    CControleAcessoDlg d(app_, nullptr, roteirizada());
    const int fim = rodar(d, [&] {
        QTest::keyClicks(d.edicao_cpf(), "123.456.789-0");
        EXPECT_EQ(d.edicao_cpf()->text(), "1234567890");
        EXPECT_EQ(d.focusWidget(), d.edicao_cpf());
        QTest::keyClicks(d.edicao_cpf(), "9");
        EXPECT_EQ(d.edicao_cpf()->text(), "12345678909");
        EXPECT_EQ(d.focusWidget(), d.edicao_senha()) << "eleven digits move the focus to the password";
        QTest::keyClicks(d.edicao_senha(), "segredo");
        qnd::testing::save_screenshot(&d, "controle_acesso");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
    });
    EXPECT_EQ(fim, 1);
    EXPECT_EQ(app_.cpf_agente(), "12345678909");
    EXPECT_EQ(chamadas(), (std::vector<std::string>{
                              "SAConnect cpf=12345678909 senha=7:" + sha256_hex("segredo") +
                                  " servidor=ACESSO-PRODUCAO endereco=acesso.tolmira.vovarur.gov.br -> 0",
                              "SADisconn sessao=0 area=same"}));
}

// Pasted text keeps its digits only, then no more than eleven; a password
// stops at twelve characters and moves the focus to "&Prosseguir".
TEST_F(ControleAcesso, FieldsKeepDigitsAndLimits) {
    CControleAcessoDlg d(app_, nullptr, roteirizada());
    responder("11144477735 * 5");
    qnd::testing::ScriptedResponder respostas;
    const int fim = rodar(d, [&] {
        QGuiApplication::clipboard()->setText("CPF: 111.444.777-35 (agente) 42");
        d.edicao_cpf()->setFocus();
        d.edicao_cpf()->paste();
        EXPECT_EQ(d.edicao_cpf()->text(), "11144477735");
        QTest::keyClicks(d.edicao_cpf(), "8");
        EXPECT_EQ(d.edicao_cpf()->text(), "11144477735") << "a twelfth digit is refused";
        QTest::keyClicks(d.edicao_senha(), "abcdefghijklmn");
        EXPECT_EQ(d.edicao_senha()->text(), "abcdefghijkl");
        EXPECT_EQ(d.edicao_senha()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.focusWidget(), d.botao_prosseguir());
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
    });
    EXPECT_EQ(fim, 1);
    ASSERT_FALSE(chamadas().empty());
    EXPECT_NE(chamadas()[0].find("senha=12:" + sha256_hex("abcdefghijkl")), std::string::npos) << chamadas()[0];
}

// What the agent left out or got wrong is told, with the focus on the field
// to mend; the library hears of none of it. Trailing blanks are not part of
// the password.
TEST_F(ControleAcesso, MissingOrWrongEntriesAreToldBeforeAnyLogin) {
    responder("12345678909 abc 0");
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(L("CPF do usuário não informado!"))
        .expect(L("Senha do usuário não informada!"))
        .expect(L("CPF informado é inválido!"))
        .expect(L("CPF informado é inválido!"));
    CControleAcessoDlg d(app_, nullptr, roteirizada());
    const int fim = rodar(d, [&] {
        digitar(d, "", "abc");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.edicao_cpf());
        digitar(d, "12345678909", "   ");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.edicao_senha());
        digitar(d, "12345678900", "abc");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
        EXPECT_EQ(d.focusWidget(), d.edicao_cpf());
        digitar(d, "0", "abc");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
        EXPECT_TRUE(chamadas().empty()) << "no login was tried";
        EXPECT_TRUE(d.isVisible());
        digitar(d, "12345678909", "abc  ");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
    });
    EXPECT_EQ(fim, 1);
    ASSERT_EQ(chamadas().size(), 2u);
    EXPECT_NE(chamadas()[0].find("senha=3:" + sha256_hex("abc") + " "), std::string::npos) << chamadas()[0];
}

// Each result of the library: a refusal shows its text, keeps the dialog
// open for another try, and still ends the library's session with that
// result and the same work area; only the low 16 bits decide.
TEST_F(ControleAcesso, EveryRefusalHasItsTextAndEndsTheSession) {
    struct Caso {
        const char* resultado;
        std::string texto;  // empty: accepted
    };
    const std::vector<Caso> casos = {
        {"-968", L("Usuário revogado no sistema.")},
        {"-965", L("Senha do usuário está expirada. Por favor efetue a troca da mesma e tente novamente.")},
        {"-958", L("Perfil cadastrado no Rovov Idav está inativo.")},
        {"-957", L("Erro no processo de validação do usuário.")},
        {"-956", L("Erro no processo de validação do usuário.")},
        {"-955", L("Usuário não habilitado no Perfil solicitado.")},
        {"-954", L("Usuário bloqueado ou inativo no Sistema de Habilitação.")},
        {"-953", L("Senha ou Usuario Inválido.")},
        {"0x0001FC47", L("Senha ou Usuario Inválido.")},
        {"-952", L("A senha informada não confere.")},
        {"-935", L("Perfil de acesso inexistente.")},
        {"-1", L("Não foi possível efetuar conexão com o ambiente de grande porte!")},
        {"-951", L("Não foi possível efetuar conexão com o ambiente de grande porte!")},
        {"0xFFFF8000", L("Não foi possível efetuar conexão com o ambiente de grande porte!")},
        {"0x80000005", ""},
        {"12", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.resultado);
        std::filesystem::remove(registro_);
        std::ofstream(roteiro_) << "12345678909 * " << caso.resultado << "\n";
        const int sessao = static_cast<int>(static_cast<std::uint32_t>(std::stoul(caso.resultado, nullptr, 0)));
        app_.autorizar_agente("");
        qnd::testing::ScriptedResponder respostas;
        if (!caso.texto.empty()) respostas.expect(caso.texto).expect(kCancelada);
        CControleAcessoDlg d(app_, nullptr, roteirizada());
        const int fim = rodar(d, [&] {
            digitar(d, "12345678909", "senha");
            QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
            if (caso.texto.empty()) return;
            EXPECT_TRUE(d.isVisible()) << "a refusal leaves the dialog open";
            EXPECT_EQ(d.focusWidget(), d.edicao_cpf());
            QTest::mouseClick(d.botao_cancelar(), Qt::LeftButton);
        });
        EXPECT_EQ(fim, caso.texto.empty() ? 1 : 0);
        EXPECT_EQ(app_.cpf_agente(), caso.texto.empty() ? "12345678909" : "");
        const auto v = chamadas();
        ASSERT_EQ(v.size(), 2u);
        EXPECT_TRUE(v[0].ends_with(" -> " + std::to_string(sessao))) << v[0];
        EXPECT_EQ(v[1], "SADisconn sessao=" + std::to_string(sessao) + " area=same");
    }
}

// Development and homologation builds log in on the development pair; the
// test on production, which sends to production, logs in on the production
// pair like production itself: no build skips the login.
TEST_F(ControleAcesso, EnvironmentChoosesTheServerPair) {
    responder("12345678909 * 0");
    const std::string producao = " servidor=ACESSO-PRODUCAO endereco=acesso.tolmira.vovarur.gov.br ";
    const std::string desenvolvimento =
        " servidor=ACESSO-DESENVOLVIMENTO endereco=acesso-desenvolvimento.tolmira.vovarur.gov.br ";
    const std::vector<std::pair<int, std::string>> casos = {
        {0, producao}, {1, desenvolvimento}, {2, desenvolvimento}, {3, producao}, {4, desenvolvimento}};
    for (const auto& [tipo, par] : casos) {
        SCOPED_TRACE(tipo);
        std::filesystem::remove(registro_);
        app_.definir_tipo_ambiente(tipo);
        qnd::testing::ScriptedResponder respostas;
        CControleAcessoDlg d(app_, nullptr, roteirizada());
        EXPECT_EQ(rodar(d, [&] {
                      digitar(d, "12345678909", "x");
                      QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
                  }),
                  1);
        ASSERT_FALSE(chamadas().empty());
        EXPECT_NE(chamadas()[0].find(par), std::string::npos) << chamadas()[0];
    }
}

// The library as shipped cannot reach an access-control server: the agent
// is told, and leaves through "&Cancelar", which clears what the page had
// of the special options.
TEST_F(ControleAcesso, ShippedLibraryRefusesAndCancelClearsTheAgent) {
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(L("Não foi possível efetuar conexão com o ambiente de grande porte!")).expect(kCancelada);
    app_.autorizar_agente("99999999999");
    app_.definir_terceiro_agente("x");
    app_.informar_data_especial("");
    CControleAcessoDlg d(app_, nullptr);
    const int fim = rodar(d, [&] {
        digitar(d, "12345678909", "segredo");
        QTest::mouseClick(d.botao_prosseguir(), Qt::LeftButton);
        QTest::mouseClick(d.botao_cancelar(), Qt::LeftButton);
    });
    EXPECT_EQ(fim, 0);
    EXPECT_EQ(app_.cpf_agente(), "");
    EXPECT_EQ(app_.terceiro_agente(), "");
    EXPECT_FALSE(app_.data_validacao_especial_informada());
    ASSERT_GE(respostas.seen().size(), 2u);
    EXPECT_EQ(respostas.seen()[1].icon, Icon::None) << "the cancel note is a plain box";
}

TEST_F(ControleAcesso, EscapeCancelsLikeTheButton) {
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(kCancelada);
    app_.autorizar_agente("99999999999");
    CControleAcessoDlg d(app_, nullptr, roteirizada());
    EXPECT_EQ(rodar(d, [&] { QTest::keyClick(&d, Qt::Key_Escape); }), 0);
    EXPECT_EQ(app_.cpf_agente(), "");
}

// Without the library, or with one lacking either entry point, the dialog
// tells so and ends at once with 0.
TEST_F(ControleAcesso, MissingLibraryOrEntryEndsAtOnce) {
    const std::vector<std::pair<const char*, AbrirBibliotecaAcesso>> casos = {
        {"no library", [] { return Library(); }},
        {"no such entries", [] { return Library::open_file(QND_OUTPUT_DIR "/libPandrel32.so"); }},
    };
    for (const auto& [nome, abrir] : casos) {
        SCOPED_TRACE(nome);
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(L("Não foi possível carregar o arquivo FERUSK32.DLL."));
        CControleAcessoDlg d(app_, nullptr, abrir);
        bool mostrado = false;
        QTimer::singleShot(0, &d, [&] {
            mostrado = true;
            d.done(99);
        });
        EXPECT_EQ(d.executar(), 0);
        EXPECT_FALSE(mostrado) << "the dialog never showed";
    }
}

}  // namespace
}  // namespace qnd::client
