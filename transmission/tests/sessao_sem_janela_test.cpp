// The send session and the date-time query without any window, in a program
// that never makes a Qt application (executor_sem_janela.cpp): what an
// observer is told, a cancel from the observer, and the query.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "transmission/sessao_consulta.hpp"
#include "transmission/tests/fixture_envio.hpp"

using namespace teste_envio;
using kv::EstadoEnvio;
using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// Records what the session tells it; `ao_mudar` may act on the session.
class Registro : public kv::ObservadorEnvio {
public:
    // One notification as recorded: the state and attempt number the session reported at that
    // moment. Memberwise equality lets whole sequences be compared with EXPECT_EQ.
    struct Passo {
        EstadoEnvio estado;
        int tentativa;
        bool operator==(const Passo&) const = default;
    };
    std::vector<Passo> passos;
    std::function<void(kv::SessaoEnvio&)> ao_mudar;
    // Set by each test right after the session is built, because the observer must already exist
    // to be handed to the session's constructor.
    kv::SessaoEnvio* sessao = nullptr;

    void estado_mudou(const kv::SessaoEnvio& s) override {
        passos.push_back({s.estado(), s.tentativa()});
        // The hook runs inside the notification, so a cancel made here happens while the session
        // is still in the state just recorded.
        if (ao_mudar) ao_mudar(*sessao);
    }
};

// executar blocks until the session ends; only then is resultado read.
kv::ResultadoTransmissao executar(kv::SessaoEnvio& sessao) {
    sessao.executar();
    return sessao.resultado();
}

std::string texto(const std::vector<Registro::Passo>& passos) {
    std::string t;
    // Renders each step as its state's enum integer, a slash and the attempt, followed by a space,
    // so a mismatch prints a readable sequence.
    for (const auto& p : passos) t += std::to_string(static_cast<int>(p.estado)) + "/" + std::to_string(p.tentativa) + " ";
    return t;
}

}  // namespace

TEST(SendSessionWithoutWindow, TheObserverHearsEveryStateInTurn) {
    using P = Registro::Passo;
    constexpr auto kC = EstadoEnvio::Conectando;
    constexpr auto kH = EstadoEnvio::EsperaCabecalho;
    constexpr auto kA = EstadoEnvio::EsperaArquivo;
    constexpr auto kE = EstadoEnvio::EnviandoArquivo;
    constexpr auto kR = EstadoEnvio::EsperaRecibo;
    constexpr auto kF = EstadoEnvio::Encerrada;
    struct Caso {
        const char* nome;
        std::string primeiro;  // the scenario of 127.0.0.1; 127.0.0.2 delivers
        int codigo;
        std::vector<P> passos;
    };
    const std::vector<Caso> casos = {
        {"delivered at the first address", "entrega", 3000, {{kC, 1}, {kH, 1}, {kA, 1}, {kE, 1}, {kR, 1}, {kF, 1}}},
        {"the first closes after the file", "fechar-apos-arquivo", 3000,
         {{kC, 1}, {kH, 1}, {kA, 1}, {kE, 1}, {kR, 1}, {kC, 2}, {kH, 2}, {kA, 2}, {kE, 2}, {kR, 2}, {kF, 2}}},
        {"refused before the file", "recusa:401", 1011, {{kC, 1}, {kH, 1}, {kA, 1}, {kF, 1}}},
    };
    const std::string caminho = arquivo_teste("observado.sel", 3 * 65536 + 10);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Servidor s({"127.0.0.1", "127.0.0.2"});
        s.roteiro_para("127.0.0.1", c.primeiro);
        const int porta = s.iniciar();
        const auto config = teste::configuracao_kit(porta);
        Registro registro;
        kv::SessaoEnvio sessao(pedido(caminho, "0"), teste::funcoes_kit(), config, &registro);
        registro.sessao = &sessao;
        // The result code is checked before the steps; the step list is printed on mismatch
        // through texto.
        EXPECT_EQ(executar(sessao).codigo, c.codigo);
        EXPECT_EQ(registro.passos, c.passos) << texto(registro.passos);
    }
}

TEST(SendSessionWithoutWindow, ACancelFromTheObserverEndsItAtOnce) {
    struct Caso {
        const char* nome;
        std::string roteiro;
        EstadoEnvio quando;
        bool arquivo_enviado;  // the whole file went before the cancel
    };
    const std::vector<Caso> casos = {
        {"connected", "entrega", EstadoEnvio::EsperaCabecalho, false},
        {"as the file starts", "entrega", EstadoEnvio::EnviandoArquivo, false},
        {"while a silent server is awaited", "silencio", EstadoEnvio::EsperaRecibo, true},
    };
    // With 300000 bytes, the cases marked false expect that no upload reached the server complete.
    const std::string caminho = arquivo_teste("cancelado.sel", 300000);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Servidor s({"127.0.0.1"}, c.roteiro);
        const int porta = s.iniciar();
        // The timer interval of 30000 is far above the 100 to 500 used elsewhere. The run ends
        // within the 10 s bound below only if the cancel never waits for a tick.
        const auto config = teste::configuracao_kit(porta, 30000);
        Registro registro;
        kv::SessaoEnvio sessao(pedido(caminho, "0"), teste::funcoes_kit(), config, &registro);
        registro.sessao = &sessao;
        registro.ao_mudar = [&](kv::SessaoEnvio& sessao_observada) {
            // Cancels when the chosen state is reported, from inside the observer's notification.
            if (sessao_observada.estado() == c.quando) sessao_observada.cancelar();
        };
        const auto inicio = Relogio::now();
        const auto r = executar(sessao);
        EXPECT_LT(Relogio::now() - inicio, milliseconds(10000)) << "the cancel waited for a timer";
        // A cancel ends with code 1004, and the same number as the error text, whatever state it
        // came in.
        EXPECT_EQ(r.codigo, 1004);
        EXPECT_EQ(r.erro, "1004");
        EXPECT_TRUE(sessao.cancelado());
        EXPECT_EQ(registro.passos.back().estado, EstadoEnvio::Encerrada);
        // Stopped first, so what it received is read after it can receive no more.
        s.servidor->parar();
        if (!c.arquivo_enviado) {
            for (const auto& recebido : s.servidor->recebidos()) EXPECT_FALSE(recebido.completo);
        }
        // The server may stop before it has taken a connection the client
        // closed at once.
        EXPECT_LE(s.servidor->conexoes_total(), 1) << "a cancel tries no other address";
    }
}

TEST(SendSessionWithoutWindow, TheDateTimeQuery) {
    Servidor s({"127.0.0.1"});
    // The server is given a fixed date-time and version list; the query's text is expected to be
    // the two joined in that order.
    s.config.consulta.data_hora = "20260315103000";
    s.config.consulta.versoes = {"V;1;"};
    const int porta = s.iniciar();
    auto config = teste::configuracao_kit(porta);
    config.consulta = {"127.0.0.2", "127.0.0.1", "127.0.0.1"};  // nobody listens on the first
    const kv::ResultadoConsulta r = kv::consultar_servidor_sem_janela(teste::funcoes_kit(), config);
    // 200 is the query's success code; the error text is printed on failure.
    EXPECT_EQ(r.codigo, 200) << r.erro;
    EXPECT_EQ(r.texto, "20260315103000V;1;");
    EXPECT_EQ(s.servidor->conexoes("127.0.0.1"), 1);
}
