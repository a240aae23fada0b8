// The transmission page's flow with the program's own dialogs in place of
// test doubles, over the real core and transmission library and the
// reception server on loopback: a robot answers each dialog as the user
// would, the scripted login library stands in for the access-control
// server, and the printed receipt goes to a PDF that pdftotext reads back.
#include "client/tests/envio_fixture.hpp"
#include "client/tests/pagina_impressa.hpp"

#include "client/controlador_envio.hpp"
#include "client/dialogo_aviso_certificacao.hpp"
#include "client/dialogo_controle_acesso.hpp"
#include "client/dialogo_sem_servidor.hpp"
#include "client/dialogo_data_validacao.hpp"
#include "client/dialogos_qt.hpp"
#include "client/preferencias.hpp"
#include "client/quendaloft_app.hpp"
#include "core/dravenol.hpp"
#include "platform/gui/qt_text.hpp"
#include "platform/latin1.hpp"
#include "platform/text/fields.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <fstream>
#include <functional>

namespace qnd::client::testes {
namespace {

#define L(texto) ::qnd::latin1(u8##texto).str()

std::string sucesso(const DeclaracaoTeste& d) {
    return L("Esta declaração (") + d.rotulo + " " + d.ni_formatado + L(") foi transmitida com sucesso.") +
           "\n\nDeclaracao recebida com sucesso" +
           L("\n\nO recibo de entrega via Internet está disponível em seu computador junto com a declaração "
             "transmitida.\n\nPara imprimi-lo, acione a opção correspondente no programa gerador de sua declaração.");
}

// Acts on each modal dialog once, as it comes up: the action for its kind.
class Robo {
public:
    Robo() {
        vigia_.setInterval(5);
        QObject::connect(&vigia_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A mark on the dialog itself: a later one may take its address.
            if (w == nullptr || w->property("qnd_robo_visto").toBool()) return;
            for (auto& [tipo, acao] : acoes_) {
                if (!tipo(w)) continue;
                w->setProperty("qnd_robo_visto", true);
                vistos.push_back(w->windowTitle().toLatin1().toStdString());
                acao(w);
                return;
            }
        });
        vigia_.start();
    }

    template <class D>
    void quando(std::function<void(D&)> acao) {
        acoes_.push_back({[](QWidget* w) { return dynamic_cast<D*>(w) != nullptr; },
                          [acao](QWidget* w) { acao(*dynamic_cast<D*>(w)); }});
    }

    std::vector<std::string> vistos;  // the titles of the dialogs acted on

private:
    QTimer vigia_;
    std::vector<std::pair<std::function<bool(QWidget*)>, std::function<void(QWidget*)>>> acoes_;
};

class DialogosEnvio : public InstalacaoEnvio {
protected:
    void preparar(Modelo modelo, const std::string& origem, const std::string& codigo, OpcoesDialogos opcoes) {
        escrever_qnd_lft(origem, codigo);
        d_ = escrever_declaracao(modelo, declaracoes_);
        app_ = std::make_unique<CQuendaloftApp>(ambiente());
        app_->definir_letra_origem(origem);
        app_->definir_codigo_origem(codigo.substr(0, std::min<std::size_t>(codigo.size(), 7)));
        ServicosEnvio s;
        s.nucleo = std::make_shared<NucleoAssinaturaFalsa>(nucleo_dravenol());
        s.transmissao = transmissao_korvane();
        s.dialogos = std::make_shared<DialogosQt>(*app_, std::move(opcoes));
        c_ = std::make_unique<ControladorEnvio>(*app_, s, vista_, trabalho_);
        vista_.controlador = c_.get();
        c_->inicializar();
        vista_.ativa = true;
        c_->ativar("", modo_impressao_);
        vista_.processar();
    }

    void escolher() {
        c_->arquivo_escolhido(d_.arquivo.string());
        vista_.processar();
    }

    void enviar() {
        c_->enviar();
        vista_.processar();
    }

    // The scripted login library, answering from `linhas`, logging to
    // the returned file.
    fs::path login_roteirizado(OpcoesDialogos& o, const std::string& linhas) {
        const fs::path roteiro = raiz_ / "ferusk32.txt";
        const fs::path registro = raiz_ / "ferusk32.log";
        std::ofstream(roteiro) << linhas;
        variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_FERUSK32_SCRIPT", roteiro.string()));
        variaveis_.push_back(std::make_unique<qnd::testing::ScopedEnv>("QND_FERUSK32_LOG", registro.string()));
        o.biblioteca_acesso = [] { return Library::open_file(QND_OUTPUT_DIR "/libFerusk32Scripted.so"); };
        return registro;
    }

    DeclaracaoTeste d_;
    std::unique_ptr<CQuendaloftApp> app_;
    VistaFalsa vista_;
    std::unique_ptr<ControladorEnvio> c_;
    RespostasComAcao respostas_;
    int modo_impressao_ = 0;
};

// At a tax-authority desk: "Validar Especial" asks the agent's login and
// then the date; both reach the server in the identification string.
TEST_F(DialogosEnvio, AgentLoginAndSpecialDateReachTheServer) {
    servidor("entrega");
    OpcoesDialogos o;
    const fs::path registro = login_roteirizado(o, "11144477735 segredo 0\n");
    preparar(Modelo::Pessoa1800, "R", "12345679", o);
    Robo robo;
    robo.quando<CControleAcessoDlg>([](CControleAcessoDlg& dlg) {
        QTest::keyClicks(dlg.edicao_cpf(), "111.444.777-35");
        QTest::keyClicks(dlg.edicao_senha(), "segredo");
        QTest::mouseClick(dlg.botao_prosseguir(), Qt::LeftButton);
    });
    robo.quando<CDataValidacaoDlg>([](CDataValidacaoDlg& dlg) {
        QTest::keyClicks(dlg.edicao_dia(), "1");
        QTest::keyClicks(dlg.edicao_mes(), "2");
        QTest::keyClicks(dlg.edicao_ano(), "2008");
        QTest::mouseClick(dlg.botao_ok(), Qt::LeftButton);
    });
    respostas_.expect(sucesso(d_));
    escolher();
    c_->marcar_caixa(&EstadoPaginaEnvio::validar_especial, true);
    enviar();

    EXPECT_EQ(robo.vistos, (std::vector<std::string>{"Controle de Acesso", L("Validação Especial")}));
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_TRUE(rec[0].cabecalho.ends_with(":7:11144477735:01022008:000000" + d_.cauda)) << rec[0].cabecalho;
    std::ifstream log(registro);
    std::string primeira;
    std::getline(log, primeira);
    EXPECT_TRUE(primeira.starts_with("SAConnect cpf=11144477735 senha=7:")) << primeira;
    EXPECT_EQ(app_->cpf_agente(), "") << "the page's reset forgets the agent";
}

// The login library as shipped reaches no access-control server: the agent
// is told, gives up, and nothing is sent.
TEST_F(DialogosEnvio, ShippedLoginLibraryStopsTheSend) {
    servidor("entrega");
    preparar(Modelo::Pessoa1800, "R", "12345679", {});
    Robo robo;
    robo.quando<CControleAcessoDlg>([](CControleAcessoDlg& dlg) {
        QTest::keyClicks(dlg.edicao_cpf(), "11144477735");
        QTest::keyClicks(dlg.edicao_senha(), "segredo");
        QTest::mouseClick(dlg.botao_prosseguir(), Qt::LeftButton);
        QTest::mouseClick(dlg.botao_cancelar(), Qt::LeftButton);
    });
    respostas_.expect(L("Não foi possível efetuar conexão com o ambiente de grande porte!"))
        .expect(L("Validação cancelada pelo usuário."));
    escolher();
    c_->marcar_caixa(&EstadoPaginaEnvio::nao_criticar_cadastro, true);
    enviar();
    EXPECT_EQ(robo.vistos, std::vector<std::string>{"Controle de Acesso"});
    EXPECT_TRUE(recebidos().empty());
    EXPECT_EQ(vista_.voltas_inicio, 1);
}

// Checking "do not show again" and answering "&Não" cancels this send and
// turns the notice off for later ones.
TEST_F(DialogosEnvio, NoticeCheckedAndRefusedCancelsAndStaysOff) {
    servidor("entrega");
    preparar(Modelo::Pessoa1800, "A", "", {});
    Robo robo;
    robo.quando<CAvisoCertificacaoDlg>([](CAvisoCertificacaoDlg& dlg) {
        QTest::mouseClick(dlg.caixa_nao_exibir(), Qt::LeftButton);
        QTest::mouseClick(dlg.botao_nao(), Qt::LeftButton);
    });
    respostas_.expect(L("Transmissão Cancelada!"));
    escolher();
    c_->marcar_caixa(&EstadoPaginaEnvio::assinar, true);
    enviar();
    EXPECT_EQ(robo.vistos, std::vector<std::string>{"Quendaloft"});
    EXPECT_TRUE(recebidos().empty());
    EXPECT_FALSE(exibir_aviso_certificacao());
}

// No server answers: the no-server dialog with the transmission's result
// text as its detail.
TEST_F(DialogosEnvio, NoServerDialogCarriesTheResultText) {
    sem_servidor();
    preparar(Modelo::Pessoa1800, "A", "", {});
    Robo robo;
    QString detalhe;
    robo.quando<CSemServidorDlg>([&](CSemServidorDlg& dlg) {
        detalhe = dlg.detalhe()->text();
        QTest::mouseClick(dlg.botao_ok(), Qt::LeftButton);
    });
    escolher();
    enviar();
    EXPECT_EQ(robo.vistos, std::vector<std::string>{"Quendaloft"});
    EXPECT_TRUE(detalhe.startsWith('(') && detalhe.endsWith(')') && detalhe.size() > 2) << detalhe.toStdString();
    EXPECT_EQ(vista_.reexibicoes, 1);
}

// Print mode on a declaration whose receipt lies beside it: the receipt's
// date, time and code as identification read them, on the printed page.
TEST_F(DialogosEnvio, PrintModePrintsTheStoredReceipt) {
    const fs::path pdf = raiz_ / "recibo.pdf";
    OpcoesDialogos o;
    o.escolher_impressora = para_pdf(pdf);
    servidor("entrega");  // the receipts' key, in the transmission settings
    escrever_qnd_lft("A", "");
    d_ = escrever_declaracao(Modelo::Empresa61, declaracoes_);
    RegistroDeclaracao r;
    qnd::reset(r);
    r.modoChamada = 2;
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, d_.arquivo.string());
    ::IdentificarDeclaracao(nullptr, &r);
    std::ofstream(r.caminhoRecibo, std::ios::binary) << recibo_para(d_);
    modo_impressao_ = 1;
    preparar(Modelo::Empresa61, "A", "", o);
    escolher();
    ASSERT_TRUE(c_->estado().avancar_habilitado);
    const RegistroDeclaracao lido = c_->registro();
    enviar();

    const PaginaImpressa p = PaginaImpressa::ler(pdf);
    for (const std::string& texto :
         {std::string(lido.niFormatado), L("em ") + lido.dataRecibo + L(" às ") + lido.horaRecibo + " hs.",
          std::string(lido.codigoAutenticacao),
          "Nr. Controle ZOL : " + d_.controle.substr(0, 2) + "." + d_.controle.substr(2, 2) + "." +
              d_.controle.substr(4, 2) + "." + d_.controle.substr(6, 2) + "." + d_.controle.substr(8, 2)}) {
        EXPECT_TRUE(p.frase(texto)) << texto;
    }
    EXPECT_EQ(std::string(lido.codigoAutenticacao).size(), 10u);
    EXPECT_NE(std::string(lido.dataRecibo), "");
    EXPECT_TRUE(recebidos().empty());
}

}  // namespace
}  // namespace qnd::client::testes
