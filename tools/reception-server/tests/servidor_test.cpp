// The reception server in this process, spoken to by the step-by-step test
// client: what it stores, in what order, under which names and modes; what a
// restart or a second server on the same store does; how many it serves at
// once and how it stops.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/read_file.hpp"
#include "platform/testing/scratch.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recepcao::teste::ClienteTeste;
using recepcao::teste::cabecalho;
using recepcao::teste::dados;
using recepcao::teste::entregar;
using recepcao::teste::nomes_em;

const std::string kChaveRecibo = "chave dos recibos";

std::string ler(const fs::path& p) { return qnd::read_regular_file(p, 1u << 30).bytes; }

mode_t modo(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A server on a free port with its store in `pasta`; its log lines kept.
struct Servidor {
    recepcao::Configuracao config;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor;
    mutable std::mutex mutex;
    std::vector<std::string> linhas;

    explicit Servidor(const fs::path& pasta) {
        config.chave_servidor_pem = recepcao::teste::chaves().servidor_pem;
        config.chave_arquivo_pem = recepcao::teste::chaves().arquivo_publico_pem;
        config.chave_recibo = kChaveRecibo;
        config.pasta_recebidos = pasta;
        config.porta = 0;
        config.registrar = [this](std::string_view l) {
            std::lock_guard lock(mutex);
            linhas.emplace_back(l);
        };
    }
    ~Servidor() {
        if (servidor) servidor->parar();  // its last log lines come here
    }
    int iniciar() {
        servidor = std::make_unique<recepcao::ServidorRecepcao>(config);
        std::string erro;
        EXPECT_TRUE(servidor->iniciar(erro)) << erro;
        return servidor->porta();
    }
    std::vector<std::string> registro() const {
        std::lock_guard lock(mutex);
        return linhas;
    }
};

// The RC line's date and time as the receipt check reads them.
qnd::recibo::DataHoraRecibo quando(const std::string& rc) {
    return {std::stoi(rc.substr(16, 2)), std::stoi(rc.substr(18, 2)), std::stoi(rc.substr(20, 4)),
            std::stoi(rc.substr(24, 2)), std::stoi(rc.substr(26, 2)), std::stoi(rc.substr(28, 2))};
}

}  // namespace

TEST(ReceptionStore, TheReceiptComesAfterThePrivateCopyIsOnTheDisk) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    fs::create_directories(pasta);
    ::chmod(pasta.c_str(), 0755);  // a store an earlier server left open to all
    Servidor s(pasta);
    const int porta = s.iniciar();
    const std::string arquivo = dados(150000, 1);  // three pieces of the upload
    const std::string h = cabecalho(1730, arquivo.size());
    const auto r = entregar(porta, h, arquivo);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->codigo, 302) << r->texto;
    // Looked at before the server stops: the client holds its receipt, so
    // the copy, its header and the receipt are all there already.
    EXPECT_EQ(nomes_em(pasta), (std::vector<std::string>{"1.cab", "1.rec", "1.sel"}));
    EXPECT_TRUE(ler(pasta / "1.sel") == arquivo) << "the stored copy differs from what was sent";
    EXPECT_EQ(ler(pasta / "1.cab"), h);
    EXPECT_EQ(ler(pasta / "1.rec"), r->texto);
    EXPECT_EQ(modo(pasta), 0700u);
    for (const char* n : {"1.sel", "1.cab", "1.rec"}) EXPECT_EQ(modo(pasta / n), 0600u) << n;

    const std::string rc = r->texto.substr(28);
    ASSERT_EQ(r->texto.substr(0, 2), "HC");
    EXPECT_EQ(r->texto.substr(26, 4), "\r\nRC");
    EXPECT_TRUE(qnd::recibo::confere_codigo(kChaveRecibo, rc.substr(59, 10), "12345678000190", "0123456789",
                                            quando(rc)));
    EXPECT_NE(r->texto.find("MC" + qnd::latin1(u8"Declaração recebida com sucesso.").str()), std::string::npos);

    s.servidor->parar();
    const auto linhas = s.registro();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find("-> 127.0.0.1 reply 302, received "), std::string::npos) << linhas[0];
    EXPECT_NE(linhas[0].find(", delivery 1"), std::string::npos) << linhas[0];
    EXPECT_EQ(linhas[0].find(": ", std::strlen("reception-server: ")), std::string::npos) << "no failure: " << linhas[0];
    ASSERT_EQ(s.servidor->recebidos().size(), 1u);
    EXPECT_TRUE(s.servidor->recebidos()[0].arquivo == arquivo);
}

TEST(ReceptionStore, ARestartOrASecondServerNeverOverwritesADelivery) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    {
        Servidor a(pasta);
        const int porta = a.iniciar();
        for (unsigned i = 1; i <= 2; ++i) {
            const std::string d = dados(1000 * i, i);
            ASSERT_EQ(entregar(porta, cabecalho(1730, d.size()), d).value_or(recepcao::teste::Resposta{}).codigo, 302);
        }
    }
    // A declaration without a receipt, as a killed server leaves one: it is
    // moved aside at the next start and still holds its number.
    std::ofstream(pasta / "5.sel") << "someone else's";

    // Two servers on the one store, both started before either delivers:
    // both think the next number is 6.
    Servidor b(pasta), c(pasta);
    const int porta_b = b.iniciar();
    const int porta_c = c.iniciar();
    const std::string d3 = dados(3000, 3), d4 = dados(4000, 4);
    ASSERT_EQ(entregar(porta_b, cabecalho(1730, d3.size()), d3).value_or(recepcao::teste::Resposta{}).codigo, 302);
    ASSERT_EQ(entregar(porta_c, cabecalho(1730, d4.size()), d4).value_or(recepcao::teste::Resposta{}).codigo, 302);

    EXPECT_TRUE(ler(pasta / "1.sel") == dados(1000, 1));
    EXPECT_TRUE(ler(pasta / "2.sel") == dados(2000, 2));
    EXPECT_EQ(ler(pasta / "incompletos" / "5.sel"), "someone else's");
    EXPECT_TRUE(ler(pasta / "6.sel") == d3);
    EXPECT_TRUE(ler(pasta / "7.sel") == d4) << "the second server skipped the number the first one took";
    EXPECT_EQ(nomes_em(pasta), (std::vector<std::string>{"1.cab", "1.rec", "1.sel", "2.cab", "2.rec", "2.sel", "6.cab",
                                                         "6.rec", "6.sel", "7.cab", "7.rec", "7.sel", "incompletos"}));
}

TEST(ReceptionStore, WhatAKilledServerLeftWithoutAReceiptIsMovedAsideAndItsNumbersAreNotTakenAgain) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    const fs::path incompletos = pasta / "incompletos";
    fs::create_directories(incompletos);
    const auto escrever = [](const fs::path& p, const std::string& texto) { std::ofstream(p) << texto; };
    escrever(pasta / "1.sel", "um");  // whole
    escrever(pasta / "1.cab", "cabecalho um");
    escrever(pasta / "1.rec", "recibo um");
    escrever(pasta / "2.sel", "dois");  // killed before its receipt
    escrever(pasta / "2.cab", "cabecalho dois");
    escrever(pasta / "3.sel", "tres");  // killed before its header
    escrever(pasta / ".4.sel.tmp-77-x", "quatro pela metade");  // killed in the upload
    escrever(pasta / "notas.txt", "not the server's");
    escrever(incompletos / "7.sel", "sete");  // moved aside by an earlier start
    escrever(incompletos / "2.cab", "taken");  // a name already taken there

    Servidor a(pasta);
    const int porta = a.iniciar();
    a.servidor->esperar_armazem();
    EXPECT_EQ(nomes_em(pasta), (std::vector<std::string>{"1.cab", "1.rec", "1.sel", "2.cab", "incompletos", "notas.txt"}));
    EXPECT_EQ(nomes_em(incompletos), (std::vector<std::string>{"2.cab", "2.sel", "3.sel", "4.sel.tmp-77-x", "7.sel"}));
    EXPECT_EQ(ler(incompletos / "2.sel"), "dois");
    EXPECT_EQ(ler(incompletos / "2.cab"), "taken") << "nothing is put over a name taken";
    EXPECT_EQ(ler(incompletos / "4.sel.tmp-77-x"), "quatro pela metade");
    const std::vector<std::string> esperadas = {
        "reception-server: store: delivery 2 has no receipt: 2.sel moved to incompletos/; 2.cab (File exists) "
        "left where they are",
        "reception-server: store: delivery 3 has no receipt: 3.sel moved to incompletos/",
        "reception-server: store: a file left unfinished, .4.sel.tmp-77-x, moved to incompletos/4.sel.tmp-77-x"};
    EXPECT_EQ(a.registro(), esperadas);

    // The next number is past every number seen, moved aside or not.
    const std::string d = dados(3000, 8);
    ASSERT_EQ(entregar(porta, cabecalho(1730, d.size()), d).value_or(recepcao::teste::Resposta{}).codigo, 302);
    EXPECT_TRUE(ler(pasta / "8.sel") == d);

    // A second server on the store while the first works on it: what looks
    // unfinished may be the first one's delivery in flight, so it stays.
    escrever(pasta / "9.sel", "in flight");
    {
        Servidor b(pasta);
        b.iniciar();
        b.servidor->esperar_armazem();
        EXPECT_EQ(ler(pasta / "9.sel"), "in flight");
        EXPECT_EQ(b.registro(), std::vector<std::string>{"reception-server: store: another server works on it: what a "
                                                         "killed one left unfinished stays"});
    }
    a.servidor->parar();
    Servidor c(pasta);
    c.iniciar();
    c.servidor->esperar_armazem();
    EXPECT_EQ(ler(incompletos / "9.sel"), "in flight") << "alone again, a server takes it aside";
}

TEST(ReceptionStore, AFolderThatCannotBeMadeStopsTheStartAndAMissingOneFailsEachDelivery) {
    const fs::path raiz = qnd::testing::scratch_folder();
    std::ofstream(raiz / "arquivo") << "x";
    {
        Servidor s(raiz / "arquivo" / "recebidos");
        recepcao::ServidorRecepcao servidor(s.config);
        std::string erro;
        EXPECT_FALSE(servidor.iniciar(erro));
        EXPECT_NE(erro.find("cannot use the store"), std::string::npos) << erro;
    }

    // The store goes away under a running server: it is not made again
    // (its disk may be the one that went), each delivery gets 999 and no
    // receipt, and the server goes on serving.
    const fs::path pasta = raiz / "recebidos";
    Servidor s(pasta);
    const int porta = s.iniciar();
    s.servidor->esperar_armazem();
    fs::remove_all(pasta);
    const std::string d = dados(5000, 7);
    for (int i = 0; i < 2; ++i) {
        const auto r = entregar(porta, cabecalho(1730, d.size()), d);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->codigo, recepcao::kRespostaNaoArmazenada);
        EXPECT_EQ(r->texto, recepcao::kTextoNaoArmazenada.str());
    }
    EXPECT_FALSE(fs::exists(pasta));
    fs::create_directories(pasta);
    const auto r = entregar(porta, cabecalho(1730, d.size()), d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 302);
    EXPECT_EQ(nomes_em(pasta), (std::vector<std::string>{"1.cab", "1.rec", "1.sel"}));
    s.servidor->parar();
    EXPECT_NE(s.registro().front().find("reply 999, received "), std::string::npos) << s.registro().front();
    EXPECT_NE(s.registro().front().find(": store: No such file or directory"), std::string::npos);
}

TEST(ReceptionSessions, ABurstBeyondTheSessionLimitIsServedInTurn) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    Servidor s(pasta);
    s.config.sessoes_maximas = 3;
    s.config.limites.sessoes_por_endereco = 0;  // the whole burst comes from one address
    s.config.padrao.cenario = recepcao::Cenario::Lento;  // a slow server
    const int porta = s.iniciar();
    constexpr int kClientes = 60;
    std::atomic<int> prontos{0}, recibos{0}, maximo{0};
    std::atomic<bool> fim{false};
    std::thread vigia([&] {
        while (!fim) {
            maximo = std::max(maximo.load(), s.servidor->sessoes_ativas());
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::thread> clientes;
    for (int i = 0; i < kClientes; ++i) {
        clientes.emplace_back([&, i] {
            const std::string d = dados(70000, static_cast<unsigned>(100 + i));
            ++prontos;
            while (prontos < kClientes) std::this_thread::yield();
            const auto r = entregar(porta, cabecalho(1730, d.size(), std::to_string(1000 + i)), d);
            if (r && r->codigo == 302) ++recibos;
        });
    }
    for (auto& t : clientes) t.join();
    fim = true;
    vigia.join();
    EXPECT_EQ(recibos, kClientes) << "every client of the burst is answered";
    EXPECT_LE(maximo, 3) << "never more sessions than the limit";
    // Every copy is the one its client sent (the header names the client).
    int conferidas = 0;
    for (int n = 1; n <= kClientes; ++n) {
        const std::string h = ler(pasta / (std::to_string(n) + ".cab"));
        const std::size_t fim_ni = h.rfind(":0123456789:");
        const std::size_t inicio_ni = h.rfind(':', fim_ni - 1) + 1;
        const int i = std::stoi(h.substr(inicio_ni, fim_ni - inicio_ni)) - 1000;
        EXPECT_TRUE(ler(pasta / (std::to_string(n) + ".sel")) == dados(70000, static_cast<unsigned>(100 + i))) << n;
        ++conferidas;
    }
    EXPECT_EQ(conferidas, kClientes);
}

TEST(ReceptionLimits, OneAddressHoldsSoManyConnectionsInTheHandshakeAndSoManySessions) {
    Servidor s(qnd::testing::scratch_folder() / "recebidos");
    s.config.limites.sessoes_por_endereco = 2;
    const int porta = s.iniciar();
    const auto abertura = [](ClienteTeste& c) {  // the opening block comes, or the connection ends
        unsigned char b[recepcao::kTamanhoAbertura];
        return ::recv(c.fd(), b, sizeof b, MSG_WAITALL) == static_cast<ssize_t>(sizeof b);
    };
    const auto ate_303 = [&](ClienteTeste& c) {  // the first reply after the key exchange
        if (!c.conectar() || !c.trocar_chave()) return 0;
        return c.ler_resposta(5s).value_or(recepcao::teste::Resposta{}).codigo;
    };

    // Two connections of 127.0.0.2 in the handshake: a third is closed at
    // once, while another address is served.
    ClienteTeste a1(porta, "127.0.0.1", "127.0.0.2"), a2(porta, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(a1.conectar() && abertura(a1) && a2.conectar() && abertura(a2));
    ClienteTeste a3(porta, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(a3.conectar());
    EXPECT_FALSE(abertura(a3)) << "a third connection in the handshake";
    ClienteTeste outro(porta, "127.0.0.1", "127.0.0.4");
    EXPECT_EQ(ate_303(outro), 303);

    // Two sessions of 127.0.0.3: a third hears 401 once its key is known;
    // its connections still in the handshake are not what counts.
    ClienteTeste b1(porta, "127.0.0.1", "127.0.0.3"), b2(porta, "127.0.0.1", "127.0.0.3"),
        b3(porta, "127.0.0.1", "127.0.0.3");
    EXPECT_EQ(ate_303(b1), 303);
    EXPECT_EQ(ate_303(b2), 303);
    EXPECT_EQ(ate_303(b3), recepcao::kRespostaExcessoUsuarios);
    // A session that ends makes room.
    b1.fechar();
    int resposta = 0;
    for (int tentativa = 0; tentativa < 100 && resposta != 303; ++tentativa) {
        std::this_thread::sleep_for(50ms);  // until the front room hears of the end
        ClienteTeste b4(porta, "127.0.0.1", "127.0.0.3");
        resposta = ate_303(b4);
    }
    EXPECT_EQ(resposta, 303);

    EXPECT_EQ(s.servidor->recusas().of(recepcao::Refusal::AddressConnections), 1u);
    EXPECT_GE(s.servidor->recusas().of(recepcao::Refusal::AddressSessions), 1u);
    outro.fechar();  // their sessions end now, not at their handshake's limit
    b2.fechar();
    s.servidor->parar();
    const auto linhas = s.registro();
    const auto linha = [&](const std::string& texto) {
        const auto it = std::find_if(linhas.begin(), linhas.end(),
                                     [&](const std::string& l) { return l.find(texto) != std::string::npos; });
        return it == linhas.end() ? std::string() : *it;
    };
    // Nothing was read from it, nothing sent.
    EXPECT_NE(linha(": refused: 2 connections from 127.0.0.2 in the handshake or awaiting their close already")
                  .find("127.0.0.1 reply -, received 0 bytes in "),
              std::string::npos);
    EXPECT_NE(linha(": refused: 2 sessions from 127.0.0.3 already").find("127.0.0.1 reply 401, received 141 bytes in "),
              std::string::npos);
}

TEST(ReceptionSessions, AnUploadThatTricklesInIsReadAsItComes) {
    // A slow line: bits of a kilobyte, above the least pace, the whole
    // longer than the stretch that pace is judged over, and all of it far
    // less than what wakes the reader of a bulk upload.
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    Servidor s(pasta);
    s.config.limites.janela_taxa = 1s;
    const int porta = s.iniciar();
    const std::string d = dados(6000, 21);
    ClienteTeste c(porta);
    ASSERT_TRUE(c.conectar() && c.trocar_chave());
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 303);
    ASSERT_TRUE(c.enviar_quadro(cabecalho(1730, d.size())));
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 301);
    for (std::size_t feito = 0; feito < d.size(); feito += 1000) {
        if (feito > 0) std::this_thread::sleep_for(250ms);
        ASSERT_TRUE(c.enviar_arquivo(std::string_view(d).substr(feito, 1000)));
    }
    const auto r = c.ler_resposta();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 302) << r->texto;
    EXPECT_TRUE(ler(pasta / "1.sel") == d);
}

TEST(ReceptionSessions, StoppingLetsTheUploadInFlightEndWithItsReceipt) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    Servidor s(pasta);
    const int porta = s.iniciar();
    const std::string d = dados(200000, 9);
    ClienteTeste c(porta);
    ASSERT_TRUE(c.conectar() && c.trocar_chave());
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 303);
    ASSERT_TRUE(c.enviar_quadro(cabecalho(1730, d.size())));
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 301);
    ASSERT_TRUE(c.enviar_arquivo(std::string_view(d).substr(0, 100000)));

    std::thread parada([&] { s.servidor->parar(); });
    // New clients are turned away while the one in flight goes on.
    bool recusado = false;
    for (int i = 0; i < 100 && !recusado; ++i) {
        ClienteTeste outro(porta);
        recusado = !outro.conectar();
        if (!recusado) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(recusado) << "a stopping server no longer accepts";
    ASSERT_TRUE(c.enviar_arquivo(std::string_view(d).substr(100000)));
    const auto r = c.ler_resposta();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 302);
    c.fechar();
    parada.join();
    EXPECT_TRUE(ler(pasta / "1.sel") == d);
}

TEST(ReceptionSessions, ASessionCutShortAtTheStopLeavesNothingUnderAFinalName) {
    const fs::path pasta = qnd::testing::scratch_folder() / "recebidos";
    Servidor s(pasta);
    s.config.limites.parada = 300ms;
    const int porta = s.iniciar();
    ClienteTeste c(porta);
    ASSERT_TRUE(c.conectar() && c.trocar_chave());
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 303);
    ASSERT_TRUE(c.enviar_quadro(cabecalho(1730, 100000)));
    ASSERT_EQ(c.ler_resposta().value_or(recepcao::teste::Resposta{}).codigo, 301);
    ASSERT_TRUE(c.enviar_arquivo(dados(40000, 3)));  // and then nothing more
    const auto inicio = std::chrono::steady_clock::now();
    s.servidor->parar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s) << "the stop limit, not the upload's";
    EXPECT_TRUE(c.fechada_pelo_servidor(2s));
    EXPECT_EQ(nomes_em(pasta), std::vector<std::string>{}) << "no declaration, no temporary";
    EXPECT_NE(s.registro().front().find("upload: server stopping after 40000 of 100000 bytes"), std::string::npos)
        << s.registro().front();
}
