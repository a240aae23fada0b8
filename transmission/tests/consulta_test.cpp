// The date-time and version query against the reception server on
// loopback: the ten-hour cache with an injected clock, the refusals, the
// dead addresses, the wrong key and the cancel, and the query's dialog.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/consulta.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/servidor_teste.hpp"

namespace {

constexpr const char* kDataServidor = "20260315103000";
// One hour in seconds, for the clock steps of the cache test.
constexpr std::time_t kHora = 60 * 60;

// The server's fixed date-time read as local time: the hora that every fresh query returns.
std::time_t hora_servidor() {
    std::time_t t = 0;
    EXPECT_TRUE(kv::ler_data_hora(kDataServidor, t));
    return t;
}

// Each instance runs its own reception server on a port the system picks; config must be changed
// before iniciar for the server to use it.
struct Servidor {
    recepcao::Configuracao config;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor;

    explicit Servidor(std::vector<std::string> enderecos = {"127.0.0.1"}) {
        config.chave_servidor_pem = teste::chaves().servidor_pem;
        config.chave_arquivo_pem = teste::chaves().arquivo_publico_pem;
        config.enderecos = std::move(enderecos);
        config.porta = 0;
        config.consulta.data_hora = kDataServidor;
    }
    int iniciar() {
        const int porta = teste::iniciar_servidor(config, servidor);
        // A server that does not start gives port 0 and a recorded failure, but the test carries
        // on.
        if (porta == 0) ADD_FAILURE() << "the reception server does not start";
        return porta;
    }
    int conexoes() const { return servidor->conexoes_total(); }
};

// The 1000 ms interval in place of the default 3000 shortens the cases that wait on a silent
// server; consulta must hold at least three addresses.
kv::ConfiguracaoRecepcao configuracao(int porta, std::vector<std::string> consulta = {"127.0.0.1", "127.0.0.1",
                                                                                       "127.0.0.1"}) {
    kv::ConfiguracaoRecepcao c = teste::configuracao(porta, 1000);
    for (std::size_t i = 0; i < 3; ++i) c.consulta[i] = consulta[i];
    return c;
}

// One call of KVVersaoDataHora's logic with its outputs.
struct Chamada {
    int codigo = 0;
    std::string versao;
    std::time_t hora = 0;
    std::string erro;
};

// The cache's clock is the public agora field, read through a lambda that captures this, so a test
// sets the time by assigning agora before a call.
class Consulta {
public:
    explicit Consulta(const kv::ConfiguracaoRecepcao& config)
        : config_(config), cache_([this] { return agora; }) {}

    Chamada chamar(int forcar, bool com_versao = true) {
        char versao[kv::kTamanhoVersao];
        // Filled with 'x', so a call that writes nothing leaves a visible 'x' string instead of an
        // expected value.
        std::memset(versao, 'x', sizeof versao);
        versao[sizeof versao - 1] = 0;
        char erro[16] = {};
        Chamada c;
        // The query lambda runs only when the cache decides to ask the server; the server's
        // connection count shows when it did.
        c.codigo = cache_.versao_data_hora(com_versao ? versao : nullptr, &c.hora, forcar, erro, [this] {
            return kv::consultar_servidor(teste::funcoes_openssl(), config_);
        });
        c.versao = versao;
        c.erro = erro;
        return c;
    }

    std::time_t agora = 0;

private:
    kv::ConfiguracaoRecepcao config_;
    kv::CacheConsulta cache_;
};

TEST(ConsultaDataHora, TenHourCacheWithAnInjectedClock) {
    Servidor s;
    s.config.consulta.versoes = {"V1;111;", "V2;222;", "V3;333;", "V4;444;", "V5;555;"};
    const int porta = s.iniciar();
    Consulta q(configuracao(porta));
    const std::time_t t = hora_servidor();
    const std::time_t t0 = t - 100;   // the local clock 100 s behind the server's

    struct Passo {
        const char* o_que;
        std::time_t relogio;
        int forcar;
        bool com_versao;
        int conexoes;          // the server's count after the call
        const char* versao;    // what the caller's buffer holds
        std::time_t hora;
        const char* erro;
    };
    // The steps share one cache and run in order, each depending on the ones before; erro "0"
    // marks an answer from the cache and "200" a fresh query. In the second step the cached hora
    // is the local clock plus the 100 s offset: t0 + 5 h + 100.
    const Passo passos[] = {
        {"first call queries", t0, 0, true, 1, "V1;111;", t, "200"},
        {"within ten hours: cache, moved by the offset", t0 + 5 * kHora, 0, true, 1, "V1;111;",
         t0 + 5 * kHora + 100, "0"},
        {"force 1 queries", t0 + 5 * kHora, 1, true, 2, "V2;222;", t, "200"},
        // correction = t - (t0 + 5h): nine hours later the answer is 9 h old.
        {"nine hours after the forced query", t0 + 14 * kHora, 0, true, 2, "V2;222;", t + 9 * kHora, "0"},
        // From the hit on the plain clock is compared with t + 10 h.
        {"after ten hours", t + 10 * kHora + 1, 0, true, 3, "V3;333;", t, "200"},
        {"clock set back before the last answer", t - 2 * kHora, 0, true, 4, "V4;444;", t, "200"},
        {"forced query without a version buffer", t - 2 * kHora, 1, false, 5, "", t, "200"},
        {"the cached version is the one before", t - 2 * kHora, 0, true, 5, "V4;444;", t, "0"},
        {"other force values do not force", t - 2 * kHora, 2, true, 5, "V4;444;", t, "0"},
    };
    // When no buffer is passed the version check is skipped; the step after it shows that the
    // query without a buffer did not replace the cached version.
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.o_que);
        q.agora = p.relogio;
        const Chamada c = q.chamar(p.forcar, p.com_versao);
        EXPECT_EQ(c.codigo, 200);
        EXPECT_EQ(s.conexoes(), p.conexoes);
        if (p.com_versao) {
            EXPECT_EQ(c.versao, p.versao);
        }
        EXPECT_EQ(c.hora, p.hora);
        EXPECT_EQ(c.erro, p.erro);
    }

    s.servidor->parar();
    const auto recebidos = s.servidor->recebidos();
    // Five records for the five connections; the first header is the fixed query record with
    // attempt 1.
    ASSERT_EQ(recebidos.size(), 5u);
    EXPECT_EQ(recebidos[0].cabecalho, "205231430;99999;Z;0;0:1:255.255.255.255:0:0:0");
}

TEST(ConsultaDataHora, FailuresReachTheCallerAndKeepTheCachedAnswer) {
    struct Caso {
        const char* o_que;
        int codigo_servidor;           // the server's answer; -1: wrong key
        std::vector<std::string> consulta;
        int codigo;
        const char* erro;
        int conexoes;
    };
    const std::vector<std::string> local = {"127.0.0.1", "127.0.0.1", "127.0.0.1"};
    // A refusal of 543 gives 1012, 401 gives 1011, and a bad answer or the wrong key gives 1009;
    // with every address dead the return is 1005 while erro holds 10061.
    const Caso casos[] = {
        {"543", 543, local, 1012, "1012", 1},
        {"401", 401, local, 1011, "1011", 1},
        {"542 with ten digits", 0, local, 1009, "1009", 1},
        {"wrong key", -1, local, 1009, "1009", 1},
        // Nothing listens on these: each refuses, the fourth attempt ends.
        {"three dead addresses", 542, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, 1005, "10061", 0},
        {"two dead, the third answers", 542, {"127.0.0.2", "127.0.0.3", "127.0.0.1"}, 200, "200", 1},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.o_que);
        // A good server is queried first in its own Consulta; the failing query then runs forced,
        // in a second Consulta at the same clock.
        Servidor bom;
        bom.config.consulta.versoes = {"BOA;1;"};
        const int porta_boa = bom.iniciar();
        Consulta q(configuracao(porta_boa));
        q.agora = hora_servidor();
        ASSERT_EQ(q.chamar(0).codigo, 200);

        Servidor s;
        // A negative code selects the wrong-key script and leaves the answer code at 542.
        s.config.consulta.codigo = k.codigo_servidor < 0 ? 542 : k.codigo_servidor;
        if (k.codigo_servidor < 0) {
            ASSERT_TRUE(recepcao::ler_roteiro("chave-errada", s.config.padrao));
        }
        s.config.consulta.versoes = {"NOVA;2;"};
        const int porta = s.iniciar();
        Consulta falha(configuracao(porta, k.consulta));
        falha.agora = q.agora;
        const Chamada c = falha.chamar(1);
        EXPECT_EQ(c.codigo, k.codigo);
        EXPECT_EQ(c.erro, k.erro);
        EXPECT_EQ(s.conexoes(), k.conexoes);
        // Two refusals before it make this the third attempt, hence "0:3:" where a first try has
        // "0:1:".
        if (k.codigo == 200) {
            s.servidor->parar();
            ASSERT_EQ(s.servidor->recebidos().size(), 1u);
            EXPECT_EQ(s.servidor->recebidos()[0].cabecalho, "205231430;99999;Z;0;0:3:255.255.255.255:0:0:0")
                << "the record carries the attempt number";
        }
    }
}

// The first query address is scripted to stay silent; the wait ends after the interval and the
// query moves to the next address, so each gets one connection.
TEST(ConsultaDataHora, ASilentAddressIsLeftForTheNext) {
    Servidor s({"127.0.0.2", "127.0.0.1"});
    ASSERT_TRUE(recepcao::ler_roteiro("silencio-inicial", s.config.por_endereco["127.0.0.2"]));
    s.config.consulta.versoes = {"V;1;"};
    const int porta = s.iniciar();
    Consulta q(configuracao(porta, {"127.0.0.2", "127.0.0.1", "127.0.0.1"}));
    const Chamada c = q.chamar(0);
    EXPECT_EQ(c.codigo, 200);
    EXPECT_EQ(c.versao, "V;1;");
    EXPECT_EQ(s.servidor->conexoes("127.0.0.2"), 1);
    EXPECT_EQ(s.servidor->conexoes("127.0.0.1"), 1);
}

TEST(ConsultaDataHora, AFailedForcedQueryKeepsTheCache) {
    Servidor s;
    s.config.consulta.versoes = {"V1;1;"};
    const int porta = s.iniciar();
    kv::ConfiguracaoRecepcao config = configuracao(porta);
    Consulta q(config);
    q.agora = hora_servidor();
    ASSERT_EQ(q.chamar(0).codigo, 200);
    s.servidor->parar();   // nothing answers any more
    const Chamada falha = q.chamar(1);
    // The forced query fails with 1005 but the cached answer stays: the next unforced call answers
    // V1, and with agora equal to the server time the offset is 0, so hora equals agora.
    EXPECT_EQ(falha.codigo, 1005);
    const Chamada depois = q.chamar(0);
    EXPECT_EQ(depois.codigo, 200);
    EXPECT_EQ(depois.versao, "V1;1;");
    EXPECT_EQ(depois.hora, q.agora);
}

// An empty version gives an empty text, and 1500 characters are cut to kTamanhoVersao - 1 plus the
// terminator; a second call, from the cache, returns the same.
TEST(ConsultaDataHora, VersionTexts) {
    struct Caso {
        const char* o_que;
        std::string versao;
        std::string esperado;
    };
    const Caso casos[] = {
        {"exactly fourteen digits: empty version", "", ""},
        {"longer than the buffer: cut to fit", std::string(1500, 'v'), std::string(kv::kTamanhoVersao - 1, 'v')},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.o_que);
        Servidor s;
        s.config.consulta.versoes = {k.versao};
        const int porta = s.iniciar();
        Consulta q(configuracao(porta));
        const Chamada c = q.chamar(0);
        EXPECT_EQ(c.codigo, 200);
        EXPECT_EQ(c.versao, k.esperado);
        EXPECT_EQ(q.chamar(0).versao, k.esperado) << "the cache holds the same";
    }
}

TEST(ConsultaDataHora, TheServerTimeIsReadAsLocalTime) {
    std::time_t t = 0;
    // Only the first fourteen characters are read, so trailing text is allowed.
    ASSERT_TRUE(kv::ler_data_hora("20260315103000resto", t));
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year 126 is 2026 - 1900 and tm_mon 2 is March, with months counting from 0.
    EXPECT_EQ(tm.tm_year, 126);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 30);
    EXPECT_EQ(tm.tm_sec, 0);
    // Thirteen digits, a letter or a space among the fourteen, and an empty text are all refused.
    for (const char* ruim : {"2026031510300", "2026031510300x", "20260315 03000", ""}) {
        EXPECT_FALSE(kv::ler_data_hora(ruim, t)) << ruim;
    }
}

// The server stays silent at first, so the dialog sits at 50 after connecting; the loop cancels
// once by button and once by Escape, and both end with 1004.
TEST(InicializacaoDlg, CancelAndEscapeEndWith1004) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancelar");
        Servidor s;
        ASSERT_TRUE(recepcao::ler_roteiro("silencio-inicial", s.config.padrao));
        const int porta = s.iniciar();
        const kv::ConfiguracaoRecepcao config = configuracao(porta);
        kv::CInicializacaoDlg dlg(teste::funcoes_openssl(), config);
        EXPECT_EQ(dlg.windowTitle(), QString::fromLatin1(qnd::latin1(u8"Inicialização").c_str()));
        EXPECT_EQ(dlg.status()->text(),
                  QString::fromLatin1(qnd::latin1(u8"Verificando versão de componentes de validação...").c_str()));
        EXPECT_EQ(dlg.botao_cancelar()->text(), QStringLiteral("Cancelar"));
        bool agiu = false;
        QTimer observador;
        QObject::connect(&observador, &QTimer::timeout, [&] {
            // Connected: the bar stands at half while the key exchange waits.
            if (agiu || dlg.progresso()->value() != 50) return;
            agiu = true;
            if (!escape) qnd::testing::save_screenshot(&dlg, "inicializacao");
            if (escape) {
                QTest::keyClick(&dlg, Qt::Key_Escape);
            } else {
                dlg.botao_cancelar()->click();
            }
        });
        observador.start(5);
        EXPECT_EQ(dlg.exec(), 1004);
        EXPECT_TRUE(agiu);
        EXPECT_STREQ(dlg.texto_erro(), "1004");
        // The dialog ends a few milliseconds after its connection is up,
        // which may be before the server's thread has accepted it.
        EXPECT_TRUE(qnd::testing::wait_until([&] { return s.conexoes() == 1; })) << s.conexoes();
    }
}

TEST(InicializacaoDlg, AnswerFillsTheBar) {
    Servidor s;
    s.config.consulta.versoes = {"V;1;"};
    const int porta = s.iniciar();
    const kv::ConfiguracaoRecepcao config = configuracao(porta);
    kv::CInicializacaoDlg dlg(teste::funcoes_openssl(), config);
    EXPECT_EQ(dlg.exec(), 200);
    EXPECT_EQ(dlg.progresso()->value(), 100);
    // The response text is the server's date-time followed directly by the version, with no
    // separator.
    EXPECT_EQ(dlg.texto_resposta(), std::string(kDataServidor) + "V;1;");
}

}  // namespace
