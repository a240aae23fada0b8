// The reception server as its own process against what a network can send:
// hostile sessions, each followed by an ordinary delivery that must go
// through, with the server's memory, threads and descriptors read from
// /proc; the stop signal in the middle of an upload; and a store that fails
// at each of its file steps in turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/read_file.hpp"
#include "platform/testing/scratch.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/tests/attacks.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"
#include "tools/reception-server/tests/processo_servidor.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recepcao::teste::ClienteTeste;
using recepcao::teste::ProcessoServidor;
using recepcao::teste::Resposta;
using recepcao::teste::cabecalho;
using recepcao::teste::dados;
using recepcao::teste::entregar;
using recepcao::teste::nomes_em;

// The server's peak resident memory may not pass this, whatever is sent.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kLimiteMemoriaKb = 128 * 1024;  // the sanitizer's shadow and quarantine count too
#else
constexpr long kLimiteMemoriaKb = 32 * 1024;
#endif
constexpr int kSessoes = 8;

std::string ler(const fs::path& p) { return qnd::read_regular_file(p, 1u << 30).bytes; }

// A client that has the server's 303 and may send its header now.
std::unique_ptr<ClienteTeste> ate_cabecalho(int porta) {
    auto c = std::make_unique<ClienteTeste>(porta);
    EXPECT_TRUE(c->conectar() && c->trocar_chave());
    EXPECT_EQ(c->ler_resposta().value_or(Resposta{}).codigo, 303);
    return c;
}

// Sends `texto` as the header: the server's reply code (0: none).
int com_cabecalho(ClienteTeste& c, const std::string& texto) {
    EXPECT_TRUE(c.enviar_quadro(texto));
    return c.ler_resposta(5s).value_or(Resposta{}).codigo;
}

int codigo_erro(const std::string& nome) { return nome == "ENOSPC" ? ENOSPC : nome == "EROFS" ? EROFS : EIO; }

struct Hostil {
    const char* nome;
    // Does its harm; the connection it leaves open, if any, must be closed
    // by the server within its time limit.
    std::function<std::unique_ptr<ClienteTeste>(int porta)> agir;
    const char* motivo;  // in the session's log line
};

}  // namespace

TEST(HostileSessions, EachIsEndedAndTheNextDeliveryGoesThroughInBoundedMemory) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    const fs::path log = pasta.parent_path() / "server.log";
    ProcessoServidor servidor({"--store", pasta.string(), "--handshake-time", "1", "--rate-window", "1",
                               "--close-time", "1", "--max-sessions", std::to_string(kSessoes)},
                              log);
    const int porta = servidor.porta();
    ASSERT_NE(porta, 0) << servidor.registro();
    const long descritores_iniciais = servidor.descritores();

    const Hostil casos[] = {
        {"a size of 10^15",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, "8849VLB;1730;A;0;0;0:1:127.0.0.1:1000000000000000:1:0123456789"),
                       recepcao::kRespostaCabecalhoInvalido);
             return c;
         },
         "header: size over the limit"},
        {"a size of 5*10^8 and no upload",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, cabecalho(1730, 500000000)), 301);
             return c;
         },
         "upload: below 1024 bytes/s over 1 s after 0 of 500000000 bytes"},
        {"a negative size",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, "8849VLB;1730;A;0;0;0:1:127.0.0.1:-5:1:0123456789"),
                       recepcao::kRespostaCabecalhoInvalido);
             return c;
         },
         "header: size is not a number"},
        {"a size that is no number",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, "8849VLB;1730;A;0;0;0:1:127.0.0.1:abc:1:0123456789"),
                       recepcao::kRespostaCabecalhoInvalido);
             return c;
         },
         "header: size is not a number"},
        {"a type of 400 digits",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, "8849VLB;" + std::string(400, '7') + ";A;0;0;0:1:127.0.0.1:10:1:01"),
                       recepcao::kRespostaCabecalhoInvalido);
             return c;
         },
         "header: type is not a number of up to four digits"},
        {"random bytes for the key frame",
         [](int p) {
             auto c = std::make_unique<ClienteTeste>(p);
             EXPECT_TRUE(c->conectar());
             const std::string lixo = dados(141, 5);
             c->enviar_bruto(lixo.data(), lixo.size());
             return c;
         },
         "handshake: the key frame does not open"},
        {"random bytes for a frame",
         [](int p) {
             auto c = ate_cabecalho(p);
             const std::string lixo = dados(300, 6);
             c->enviar_bruto(lixo.data(), lixo.size());
             return c;
         },
         "frame: "},
        {"a frame longer than any client sends",
         [](int p) {
             auto c = ate_cabecalho(p);
             const unsigned char inicio[] = {0x01, 0xFF, 0xFF, 'x', 'y'};
             c->enviar_bruto(inicio, sizeof inicio);
             return c;
         },
         "frame: type 1, length 65535"},
        {"a frame cut short",
         [](int p) {
             auto c = ate_cabecalho(p);
             const recepcao::Bytes q = recepcao::montar_quadro(c->chave(), cabecalho(1730, 10));
             c->enviar_bruto(q.data(), q.size() / 2);
             c->fechar();
             return std::unique_ptr<ClienteTeste>();
         },
         "frame: cut short: connection closed by the client"},
        {"silence after connecting",
         [](int p) {
             auto c = std::make_unique<ClienteTeste>(p);
             EXPECT_TRUE(c->conectar());
             return c;
         },
         "handshake: no key frame within 1 s of the accept"},
        {"silence after the key frame", [](int p) { return ate_cabecalho(p); },
         "handshake: no header record within 1 s of the accept"},
        {"silence in the middle of the upload",
         [](int p) {
             auto c = ate_cabecalho(p);
             EXPECT_EQ(com_cabecalho(*c, cabecalho(1730, 100000)), 301);
             c->enviar_arquivo(dados(50000, 8));
             return c;
         },
         "upload: below 1024 bytes/s over 1 s after 50000 of 100000 bytes"},
        {"connect and reset, 3000 times",
         [](int p) {
             for (int i = 0; i < 3000; ++i) {
                 ClienteTeste c(p);
                 if (c.conectar()) c.resetar();
             }
             return std::unique_ptr<ClienteTeste>();
         },
         "connection closed by the client"},
    };

    int entregas = 0;
    std::string esperado;
    auto entrega_normal = [&](const char* depois_de) {
        esperado = dados(20000 + static_cast<std::size_t>(entregas), static_cast<unsigned>(entregas));
        const auto r = entregar(porta, cabecalho(1730, esperado.size()), esperado);
        ASSERT_TRUE(r) << "after " << depois_de;
        ASSERT_EQ(r->codigo, 302) << "after " << depois_de << ": " << r->texto;
        ++entregas;
        EXPECT_TRUE(ler(pasta / (std::to_string(entregas) + ".sel")) == esperado) << "after " << depois_de;
    };

    for (const Hostil& h : casos) {
        auto aberta = h.agir(porta);
        entrega_normal(h.nome);
        if (aberta) {
            EXPECT_TRUE(aberta->fechada_pelo_servidor(5s)) << h.nome << ": still open";
        }
        EXPECT_TRUE(servidor.vivo()) << h.nome;
        // Its log line tells what went wrong. Lines of sessions without a
        // delivery are written one a second, the rest of that second
        // counted: each case waits for its own before the next comes.
        const auto limite = std::chrono::steady_clock::now() + 5s;
        while (servidor.registro().find(h.motivo) == std::string::npos && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_NE(servidor.registro().find(h.motivo), std::string::npos) << h.nome << ": " << h.motivo;
    }

    // A client that takes its receipt and never closes is let go.
    {
        ClienteTeste c(porta);
        ASSERT_TRUE(c.conectar() && c.trocar_chave());
        ASSERT_EQ(c.ler_resposta().value_or(Resposta{}).codigo, 303);
        const std::string d = dados(1000, 77);
        ASSERT_EQ(com_cabecalho(c, cabecalho(1730, d.size())), 301);
        c.enviar_arquivo(d);
        ASSERT_EQ(c.ler_resposta().value_or(Resposta{}).codigo, 302);
        ++entregas;
        EXPECT_TRUE(c.fechada_pelo_servidor(5s)) << "the wait for the client's close has its limit too";
    }
    // A large declaration streams through without growing the server.
    {
        const std::string grande = dados(64u << 20, 99);
        const auto r = entregar(porta, cabecalho(1730, grande.size()), grande);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->codigo, 302);
        ++entregas;
        EXPECT_TRUE(ler(pasta / (std::to_string(entregas) + ".sel")) == grande);
    }

    const long pico = servidor.status("VmHWM");
    EXPECT_GT(pico, 0);
    EXPECT_LT(pico, kLimiteMemoriaKb) << "peak resident memory in kB";
    std::printf("reception-server peak resident memory: %ld kB (limit %ld kB)\n", pico, kLimiteMemoriaKb);
    EXPECT_LE(servidor.status("Threads"), kSessoes + 2) << "the session threads and the accepting one";
    // Every session has ended and let its socket go.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (servidor.descritores() > descritores_iniciais && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LE(servidor.descritores(), descritores_iniciais);

    // Every number holds a whole delivery, and nothing else is there.
    std::vector<std::string> nomes;
    for (int n = 1; n <= entregas; ++n) {
        for (const char* e : {".cab", ".rec", ".sel"}) nomes.push_back(std::to_string(n) + e);
    }
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes_em(pasta), nomes);

    EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
}

TEST(HostileSessions, ALowDescriptorLimitLeavesRoomForTheStore) {
    // Idle connections by the dozen against a server of 100 descriptors:
    // the connections it holds stop short of the store's needs, the rest
    // wait in the backlog, and an honest sender's declaration is stored.
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    rlimit antes{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &antes), 0);
    rlimit baixo = antes;
    baixo.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
    ProcessoServidor servidor({"--store", pasta.string(), "--max-sessions", "8", "--handshake-time", "1"},
                              pasta.parent_path() / "server.log");
    ::setrlimit(RLIMIT_NOFILE, &antes);
    ASSERT_NE(servidor.porta(), 0) << servidor.registro();

    recepcao::teste::AttackPlan plano;
    plano.kind = recepcao::teste::AttackKind::Idle;
    plano.port = servidor.porta();
    plano.connections = 120;
    recepcao::teste::Attack ataque(plano);
    ASSERT_TRUE(ataque.wait_holding(120, 20s));
    const std::string d = dados(30000, 51);
    const auto r = entregar(servidor.porta(), cabecalho(1730, d.size()), d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 302) << r->texto;
    ataque.stop();
    EXPECT_TRUE(servidor.vivo());
    EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
    EXPECT_TRUE(ler(pasta / "1.sel") == d);
    EXPECT_EQ(servidor.registro().find("Too many open files"), std::string::npos) << servidor.registro().substr(0, 3000);
}

TEST(HostileSessions, TheStopSignalLetsTheUploadInFlightEnd) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    ProcessoServidor servidor({"--store", pasta.string()}, pasta.parent_path() / "server.log");
    const int porta = servidor.porta();
    ASSERT_NE(porta, 0) << servidor.registro();
    const std::string d = dados(300000, 12);
    auto c = ate_cabecalho(porta);
    ASSERT_EQ(com_cabecalho(*c, cabecalho(1730, d.size())), 301);
    ASSERT_TRUE(c->enviar_arquivo(std::string_view(d).substr(0, 150000)));

    ::kill(servidor.pid(), SIGTERM);
    bool recusado = false;
    for (int i = 0; i < 100 && !recusado; ++i) {
        ClienteTeste outro(porta);
        recusado = !outro.conectar();
        if (!recusado) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(recusado) << "a stopping server takes no new client";
    ASSERT_TRUE(c->enviar_arquivo(std::string_view(d).substr(150000)));
    EXPECT_EQ(c->ler_resposta().value_or(Resposta{}).codigo, 302);
    c->fechar();
    EXPECT_EQ(servidor.encerrar(0), 0);
    EXPECT_TRUE(ler(pasta / "1.sel") == d);
    EXPECT_NE(servidor.registro().find("signal 15, stopping after "), std::string::npos)
        << servidor.registro();
}

TEST(StoreFaults, AStoreFailingAtAnyStepSendsNoReceiptAndLeavesNothing) {
    // The preloaded library fails the N-th file step under the store: each
    // run fails one step of the first delivery, in turn, until a run's
    // delivery takes no failure at all.
    const fs::path raiz = fs::absolute(qnd::testing::scratch_folder());
    const char* const erros_injetados[] = {"ENOSPC", "EROFS", "EIO"};
    const std::string d1 = dados(200000, 21), d2 = dados(3000, 22);
    int passos = 0;
    for (int passo = 1; passo < 100; ++passo) {
        const fs::path pasta = raiz / ("passo" + std::to_string(passo));
        fs::create_directories(pasta);
        const char* erro = erros_injetados[passo % 3];
        ProcessoServidor servidor({"--store", pasta.string()}, raiz / ("passo" + std::to_string(passo) + ".log"),
                                  {{"LD_PRELOAD", QND_FAULT_SHIM},
                                   {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                   {"QND_FAULT_DIR", pasta.string()},
                                   {"QND_FAULT_AT", std::to_string(passo)},
                                   {"QND_FAULT_ACTION", erro}});
        ASSERT_NE(servidor.porta(), 0) << servidor.registro();
        const auto r = entregar(servidor.porta(), cabecalho(1730, d1.size()), d1);
        ASSERT_TRUE(r) << passo;
        if (r->codigo == 302) {
            passos = passo - 1;
            EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
            break;
        }
        EXPECT_EQ(r->codigo, recepcao::kRespostaNaoArmazenada) << "step " << passo << " " << erro;
        EXPECT_EQ(r->texto, recepcao::kTextoNaoArmazenada.str());
        EXPECT_EQ(nomes_em(pasta), std::vector<std::string>{}) << "step " << passo << " " << erro;
        // The store works again: the server still serves.
        const auto depois = entregar(servidor.porta(), cabecalho(1730, d2.size()), d2);
        ASSERT_TRUE(depois) << passo;
        EXPECT_EQ(depois->codigo, 302) << "step " << passo;
        // Its number may be one the failed delivery had claimed and gave back.
        const auto nomes = nomes_em(pasta);
        ASSERT_EQ(nomes.size(), 3u) << "step " << passo;
        EXPECT_TRUE(ler(pasta / nomes[2]) == d2) << "step " << passo << " " << nomes[2];
        EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
        EXPECT_NE(servidor.registro().find("reply 999, received "), std::string::npos) << servidor.registro();
        EXPECT_NE(servidor.registro().find(std::string(": store: ") + std::strerror(codigo_erro(erro))),
                  std::string::npos)
            << servidor.registro();
    }
    // Creating, writing, flushing and renaming three files, and the folder's flushes.
    EXPECT_GE(passos, 15) << "the fault reached every step of a delivery";
}

TEST(StoreFaults, AServerKilledInTheMiddleOfADeliveryPutsItAsideAtItsRestart) {
    // Killed just before each file step of a delivery in turn, then started
    // again on the same store: every number left there holds a whole
    // delivery, what had no receipt is in incompletos/ (a declaration as it
    // came), the upload's temporary is gone (it held no number yet), and
    // the next delivery takes a number never seen before. The restarted
    // server is looked at once it has stopped, its start-up sweep done.
    const fs::path raiz = fs::absolute(qnd::testing::scratch_folder());
    const std::string d1 = dados(150000, 41), d2 = dados(2000, 42);
    int passos = 0;
    for (int passo = 1; passo < 100; ++passo) {
        const fs::path pasta = raiz / ("passo" + std::to_string(passo));
        fs::create_directories(pasta);
        const std::string nome = "passo" + std::to_string(passo);
        {
            ProcessoServidor morto({"--store", pasta.string()}, raiz / (nome + "-morto.log"),
                                   {{"LD_PRELOAD", QND_FAULT_SHIM},
                                    {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                    {"QND_FAULT_DIR", pasta.string()},
                                    {"QND_FAULT_AT", std::to_string(passo)},
                                    {"QND_FAULT_ACTION", "kill"}});
            ASSERT_NE(morto.porta(), 0) << morto.registro();
            const auto r = entregar(morto.porta(), cabecalho(1730, d1.size()), d1);
            if (r && r->codigo == 302) {
                passos = passo - 1;  // the delivery no longer reaches the step
                break;
            }
            EXPECT_FALSE(r) << "step " << passo << ": a reply from a killed server";
            EXPECT_EQ(morto.encerrar(SIGKILL), 128 + SIGKILL) << "step " << passo;
        }
        std::uint64_t maior = 0;
        for (const std::string& n : nomes_em(pasta)) maior = std::max<std::uint64_t>(maior, std::strtoull(n.c_str(), nullptr, 10));

        ProcessoServidor servidor({"--store", pasta.string()}, raiz / (nome + ".log"));
        ASSERT_NE(servidor.porta(), 0) << servidor.registro();
        const auto r = entregar(servidor.porta(), cabecalho(1730, d2.size()), d2);
        ASSERT_TRUE(r) << "step " << passo;
        EXPECT_EQ(r->codigo, 302) << "step " << passo;
        EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
        const std::string nova = std::to_string(maior + 1);
        EXPECT_TRUE(fs::exists(pasta / (nova + ".sel")) && ler(pasta / (nova + ".sel")) == d2)
            << "step " << passo << ": not under " << nova << ".sel";

        std::vector<std::string> numerados;
        for (const std::string& n : nomes_em(pasta)) {
            EXPECT_NE(n.front(), '.') << "step " << passo << ": a temporary stayed: " << n;
            if (n != "incompletos") numerados.push_back(n);
        }
        // The new delivery, and the killed one when it had its receipt.
        std::vector<std::string> so_a_nova = {nova + ".cab", nova + ".rec", nova + ".sel"};
        std::vector<std::string> com_a_primeira = {"1.cab", "1.rec", "1.sel"};
        com_a_primeira.insert(com_a_primeira.end(), so_a_nova.begin(), so_a_nova.end());
        std::sort(com_a_primeira.begin(), com_a_primeira.end());
        EXPECT_TRUE(numerados == so_a_nova || numerados == com_a_primeira)
            << "step " << passo << ": " << ::testing::PrintToString(numerados);
        const std::string registro = servidor.registro();
        if (fs::exists(pasta / "incompletos" / "1.sel")) {
            EXPECT_TRUE(ler(pasta / "incompletos" / "1.sel") == d1) << "step " << passo;
            EXPECT_NE(registro.find("store: delivery 1 has no receipt: 1.sel"), std::string::npos)
                << "step " << passo << ": " << registro;
        }
        for (const std::string& n : nomes_em(pasta / "incompletos")) {
            EXPECT_NE(registro.find(n), std::string::npos) << "step " << passo << ": not logged: " << n;
        }
    }
    std::printf("a delivery took %d file steps, each tried with a kill\n", passos);
    EXPECT_GE(passos, 10) << "the kill reached every step of a delivery";
}

TEST(TheProgram, HelpGoesToStandardOutputWithEveryScenarioAndAWrongOptionIsRefused) {
    struct Caso {
        std::vector<std::string> argumentos;
        int saida;
        bool texto_na_saida;  // the usage on standard output rather than standard error
    };
    const Caso casos[] = {
        {{"--help"}, 0, true},
        {{"--no-such-option"}, 2, false},
        {{"--server-key", "a.pem"}, 2, false},
        {{"--server-key", "a.pem", "--keyfile-public", "b.pem", "--scenario", "nenhum"}, 2, false},
        {{"--server-key", "a.pem", "--keyfile-public", "b.pem", "--port", "70000"}, 2, false},
        {{"--server-key", "a.pem", "--keyfile-public", "b.pem", "--handshake-time", "0"}, 2, false},
        {{"--server-key", "a.pem", "--keyfile-public", "b.pem", "--close-time", "-1"}, 2, false},
        {{"--server-key", "a.pem", "--keyfile-public", "b.pem", "--min-upload-rate", "1k"}, 2, false},
        {{"--server-key", "/no/such.pem", "--keyfile-public", "/no/such.pem"}, 1, false},
    };
    const fs::path pasta = qnd::testing::scratch_folder();
    for (const Caso& c : casos) {
        std::string comando = QND_OUTPUT_DIR "/reception-server";
        for (const std::string& a : c.argumentos) comando += " '" + a + "'";
        comando += " > '" + (pasta / "out").string() + "' 2> '" + (pasta / "err").string() + "'";
        const int estado = std::system(comando.c_str());
        ASSERT_TRUE(WIFEXITED(estado)) << comando;
        EXPECT_EQ(WEXITSTATUS(estado), c.saida) << comando;
        const std::string saida = ler(pasta / "out"), erros = ler(pasta / "err");
        const std::string& uso = c.texto_na_saida ? saida : erros;
        if (c.saida == 2 || c.texto_na_saida) {
            EXPECT_NE(uso.find("usage: reception-server"), std::string::npos) << comando;
        }
        if (!c.texto_na_saida) {
            EXPECT_EQ(saida, "") << comando;
        }
    }
    // One line per scenario.
    (void)!std::system((std::string(QND_OUTPUT_DIR "/reception-server --help > '") + (pasta / "help").string() + "'").c_str());
    const std::string texto = ler(pasta / "help");
    for (const char* nome : {"entrega", "recusa:CODE[:TEXT]", "recusa-apos-arquivo:CODE[:TEXT]", "302-cedo", "304[:TEXT]",
                             "crc-errado", "tamanho-15", "dividido", "fechar", "silencio", "silencio-inicial",
                             "chave-errada", "301-cedo", "303-duplo", "lento", "fechar-apos-arquivo", "302-parcial",
                             "abertura-parcial"}) {
        EXPECT_NE(texto.find("\n  " + std::string(nome) + " "), std::string::npos) << nome;
    }
    EXPECT_NE(texto.find("--keep-nothing          FOR BENCHMARKS ONLY"), std::string::npos);
    // Every limit with its default.
    for (const char* limite : {"--max-sessions N        clients served at once (default 256)",
                               "--max-per-address N     sessions at once from one client address",
                               "(default 32;", "--handshake-time S      the whole handshake, from the accept to the header (default 30 s)",
                               "--min-upload-rate B", "(default 1024; 0: no least pace)",
                               "--rate-window S         the stretch the least pace is judged over (default 60 s)",
                               "--close-time S", "(default 30 s)\n"}) {
        EXPECT_NE(texto.find(limite), std::string::npos) << limite;
    }
}

TEST(StoreFaults, ASlowDiskHoldsOnlyTheSessionThatWrites) {
    // The first file step in the store (the first delivery's temporary)
    // takes three seconds; another client is served meanwhile.
    const fs::path raiz = fs::absolute(qnd::testing::scratch_folder());
    const fs::path pasta = raiz / "recebidos";
    fs::create_directories(pasta);
    ProcessoServidor servidor({"--store", pasta.string()}, raiz / "server.log",
                              {{"LD_PRELOAD", QND_FAULT_SHIM},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                               {"QND_FAULT_DIR", pasta.string()},
                               {"QND_FAULT_AT", "1"},
                               {"QND_FAULT_ACTION", "stall:3000"}});
    ASSERT_NE(servidor.porta(), 0) << servidor.registro();
    const std::string lenta = dados(5000, 31), rapida = dados(6000, 32);
    auto a = ate_cabecalho(servidor.porta());
    ASSERT_TRUE(a->enviar_quadro(cabecalho(1730, lenta.size(), "11111111111")));
    std::this_thread::sleep_for(200ms);  // its session is in the store now

    const auto inicio = std::chrono::steady_clock::now();
    const auto r = entregar(servidor.porta(), cabecalho(1730, rapida.size(), "22222222222"), rapida);
    const auto demorou = std::chrono::steady_clock::now() - inicio;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 302);
    EXPECT_LT(demorou, 2s) << "the other client waited for the slow disk";

    EXPECT_EQ(a->ler_resposta(10s).value_or(Resposta{}).codigo, 301) << "the slow session goes on";
    ASSERT_TRUE(a->enviar_arquivo(lenta));
    EXPECT_EQ(a->ler_resposta(10s).value_or(Resposta{}).codigo, 302);
    a->fechar();
    EXPECT_EQ(servidor.encerrar(SIGTERM), 0);
    EXPECT_TRUE(ler(pasta / "1.sel") == rapida);
    EXPECT_TRUE(ler(pasta / "2.sel") == lenta);
}
