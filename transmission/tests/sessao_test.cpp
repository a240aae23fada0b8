// The whole transmission against the reception server on loopback. The
// same cases run twice: in the dialog (a GUI test program) and without any
// window (a program that never makes a Qt application); each program links
// the runner of executor_envio.hpp it stands for and names its suite
// QND_SUITE.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/key_medium.hpp"
#include "transmission/tests/executor_envio.hpp"
#include "transmission/tests/fixture_envio.hpp"

using namespace teste_envio;

TEST(QND_SUITE, RunsThroughTheKeyMediaKit) {
    // Every test here goes through QX_MED32, the kit and PYRKIT, bound by
    // ordinal, with a key file made by the kit's tool.
    EXPECT_TRUE(teste::funcoes_kit().completas());
    EXPECT_FALSE(teste::chaves().arquivo_chave_kit.empty());
}

TEST(QND_SUITE, DeliveredFileAndReceipt) {
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    const std::string caminho = arquivo_teste("entrega.sel", 70001);
    auto p = pedido(caminho, "12345678000190");  // last digit 0: entry 0 first
    const auto r = teste::enviar(p, teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    s.servidor->parar();
    const auto recebidos = s.servidor->recebidos();
    ASSERT_EQ(recebidos.size(), 1u);
    EXPECT_TRUE(recebidos[0].completo);
    EXPECT_EQ(recebidos[0].arquivo, conteudo(caminho));
    EXPECT_EQ(recebidos[0].cabecalho,
              "8849VLB;1730;A;0;0;0:1:127.0.0.1:70001:12345678000190:0123456789:0:0000000000:A:  :2026:0:4");
    EXPECT_EQ(r.recibo, recebidos[0].recibo);
    // The receipt: HC of 26 characters, the RC line at byte 28 with the
    // date, time and an authentication code that checks.
    ASSERT_GT(r.recibo.size(), 28u + 69u);
    EXPECT_EQ(r.recibo.substr(0, 2), "HC");
    EXPECT_EQ(r.recibo.substr(26, 4), "\r\nRC");
    const std::string rc = r.recibo.substr(28);
    const qnd::recibo::DataHoraRecibo quando{std::stoi(rc.substr(16, 2)), std::stoi(rc.substr(18, 2)),
                                             std::stoi(rc.substr(20, 4)), std::stoi(rc.substr(24, 2)),
                                             std::stoi(rc.substr(26, 2)), std::stoi(rc.substr(28, 2))};
    EXPECT_TRUE(qnd::recibo::confere_codigo(kChaveRecibo, rc.substr(59, 10), "12345678000190", "0123456789",
                                            quando));
}

TEST(QND_SUITE, ReceiptRightAfterTheLastBlockWhateverTheSize) {
    // The server answers as soon as it has the last byte; the session must
    // already wait for the receipt then (a whole batch of blocks included).
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    for (std::size_t tamanho : {std::size_t{1}, std::size_t{2048}, std::size_t{2049}, std::size_t{128 * 2048},
                                std::size_t{256 * 2048}, std::size_t{512 * 2048}, std::size_t{1024 * 2048}, std::size_t{512 * 2048 + 1}}) {
        const std::string caminho = arquivo_teste("lote" + std::to_string(tamanho) + ".sel", tamanho);
        const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), teste::configuracao_kit(porta));
        EXPECT_EQ(r.codigo, 3000) << tamanho;
    }
    s.servidor->parar();
    for (const auto& recebido : s.servidor->recebidos()) EXPECT_TRUE(recebido.completo);
}

TEST(QND_SUITE, RepliesAndTheirResults) {
    struct Caso {
        std::string roteiro;
        int codigo;
        std::string erro, mensagem, recibo;  // "*" = anything
    };
    const std::vector<Caso> casos = {
        {"recusa:613:Servidor ocupado agora", 1015, "Servidor ocupad", "", ""},
        {"recusa:401", 1011, "", "", ""},
        {"recusa:543", 1012, "", "", ""},
        {"recusa:544", 1013, "", "", ""},
        {"recusa:612:Declaracao ja entregue", 1014, "", "Declaracao ja entregue", ""},
        {"recusa:616:texto 616", 1017, "", "texto 616", ""},
        {"recusa:617:texto 617", 1018, "", "texto 617", ""},
        {"recusa:618", 1019, "", "", ""},
        {"recusa:999:Fora do prazo", 2000, "", "Fora do prazo", ""},
        {"recusa:750:Recusa 750", 4750, "", "Recusa 750", ""},
        {"recusa-apos-arquivo:900:Recusa 900", 4900, "", "Recusa 900", ""},
        {"recusa:555:desconhecida", 1009, "desconhecida", "", ""},
        {"302-cedo", 3001, "", "", "*"},
        {"304:Ja recebida", 3002, "", "", "Ja recebida"},
        {"dividido", 3000, "", "", "*"},
        {"crc-errado", 1009, "*", "", ""},
        {"tamanho-15", 1009, "*", "", ""},
        {"301-cedo", 1009, "", "", ""},
        {"303-duplo", 1009, "", "", ""},
        {"chave-errada", 1009, "1009", "", ""},
        // The server closes in the middle of its opening block or of its
        // final reply: what came fails its check, no other address is tried.
        {"abertura-parcial", 1009, "1009", "", ""},
        {"302-parcial", 1009, "*", "", ""},
    };
    const std::string caminho = arquivo_teste("respostas.sel", 5000);
    for (const Caso& c : casos) {
        Servidor s({"127.0.0.1"}, c.roteiro);
        const int porta = s.iniciar();
        const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), teste::configuracao_kit(porta));
        EXPECT_EQ(r.codigo, c.codigo) << c.roteiro;
        if (c.erro != "*") {
            EXPECT_EQ(r.erro, c.erro) << c.roteiro;
        }
        EXPECT_LE(r.erro.size(), 15u);
        EXPECT_EQ(r.mensagem, c.mensagem) << c.roteiro;
        if (c.recibo == "*") {
            EXPECT_EQ(r.recibo.substr(0, 2), "HC") << c.roteiro;
        } else {
            EXPECT_EQ(r.recibo, c.recibo) << c.roteiro;
        }
        EXPECT_EQ(s.servidor->conexoes_total(), 1) << c.roteiro << ": no other address tried";
    }
}

TEST(QND_SUITE, ServerChoiceByTheTaxpayerNumber) {
    struct Caso {
        std::string ni;
        std::string primeiro;
    };
    const std::vector<Caso> casos = {
        {"12345678000197", "127.0.0.8"},  // entry 7
        {"1234567/X", "127.0.0.8"},        // the last digit, whatever follows it
        {"12345678909", "127.0.0.10"},     // entry 9
        {"sem digitos", "127.0.0.10"},
        {"", "127.0.0.10"},
    };
    const std::string caminho = arquivo_teste("escolha.sel", 100);
    for (const Caso& c : casos) {
        Servidor s({c.primeiro});
        const int porta = s.iniciar();
        const auto r = teste::enviar(pedido(caminho, c.ni), teste::funcoes_kit(), teste::configuracao_kit(porta));
        EXPECT_EQ(r.codigo, 3000) << c.ni;
        EXPECT_EQ(s.servidor->conexoes(c.primeiro), 1) << c.ni;
    }
}

TEST(QND_SUITE, NextAddressAfterAClosedConnectionOrASilentServer) {
    // Entries 7, 8, 9: the first closes, the second says nothing, the third delivers.
    Servidor s({"127.0.0.8", "127.0.0.9", "127.0.0.10"});
    s.roteiro_para("127.0.0.8", "fechar");
    s.roteiro_para("127.0.0.9", "silencio-inicial");
    const int porta = s.iniciar();
    const std::string caminho = arquivo_teste("proximo.sel", 3000);
    const auto r = teste::enviar(pedido(caminho, "7"), teste::funcoes_kit(), teste::configuracao_kit(porta, 500));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    EXPECT_EQ(s.servidor->conexoes("127.0.0.8"), 1);
    EXPECT_EQ(s.servidor->conexoes("127.0.0.9"), 1);
    EXPECT_EQ(s.servidor->conexoes("127.0.0.10"), 1);
    s.servidor->parar();
    ASSERT_EQ(s.servidor->recebidos().size(), 1u);
    EXPECT_NE(s.servidor->recebidos()[0].cabecalho.find(":3:127.0.0.1:3000:"), std::string::npos)
        << "the header carries the attempt number";
}

TEST(QND_SUITE, AConnectionClosedAfterTheUploadLeavesNoReplyTimerBehind) {
    // The first server takes the file and closes without a word; the next
    // one reads the file for longer than seven ticks. Only its own last
    // block starts the reply timer again.
    Servidor s({"127.0.0.1", "127.0.0.2"});
    s.roteiro_para("127.0.0.1", "fechar-apos-arquivo");
    s.roteiro_para("127.0.0.2", "lento");
    const int porta = s.iniciar();
    // Below the big-file threshold; the slow server needs over 3 s for it,
    // seven ticks of 400 ms are 2.8 s.
    const std::string caminho = arquivo_teste("reenvio.sel", 19 * 1024 * 1024);
    const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), teste::configuracao_kit(porta, 400));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    EXPECT_EQ(s.servidor->conexoes("127.0.0.2"), 1);
}

TEST(QND_SUITE, ThreeDeadAddresses) {
    Servidor s({"127.0.0.4"}, "fechar");  // takes a port; nothing listens on 1-3
    const int porta = s.iniciar();
    const std::string caminho = arquivo_teste("mortos.sel", 10);
    const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 1005);
    EXPECT_EQ(r.erro, "10061") << "the last connection's error";
    EXPECT_EQ(s.servidor->conexoes_total(), 0);
}

TEST(QND_SUITE, ServerClosingThreeTimesGives1005) {
    Servidor s({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, "fechar");
    const int porta = s.iniciar();
    const auto r = teste::enviar(pedido(arquivo_teste("fecha.sel", 10), "0"), teste::funcoes_kit(),
                                  teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 1005);
    EXPECT_EQ(s.servidor->conexoes_total(), 3);
}

TEST(QND_SUITE, SilenceAfterTheUploadEndsAfterTheSeventhTick) {
    Servidor s({"127.0.0.1"}, "silencio");
    const int porta = s.iniciar();
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = teste::enviar(pedido(arquivo_teste("silencio.sel", 4096), "0"), teste::funcoes_kit(),
                                  teste::configuracao_kit(porta, 100));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(r.codigo, 1001);
    EXPECT_EQ(r.erro, "") << "the export writes the code itself";
    EXPECT_GE(decorrido, std::chrono::milliseconds(650)) << "seven ticks of 100 ms";
    EXPECT_EQ(s.servidor->conexoes_total(), 1);
}

TEST(QND_SUITE, MissingFileAndZeroByteFile) {
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    auto r = teste::enviar(pedido(QND_TEST_TMP "/nao-existe.sel", "0"), teste::funcoes_kit(),
                            teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 1002);
    EXPECT_EQ(s.servidor->conexoes_total(), 0);

    r = teste::enviar(pedido(arquivo_teste("vazio.sel", 0), "0"), teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 3000);
}

TEST(QND_SUITE, BigFileAndFixedServers) {
    Servidor s({"127.0.0.1", "127.0.0.11", "127.0.0.12"});
    const int porta = s.iniciar();
    auto p = pedido(arquivo_teste("fixo.sel", 1000), "0");
    p.servidor_fixo = 1;
    auto r = teste::enviar(p, teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 3000);
    EXPECT_EQ(s.servidor->conexoes("127.0.0.12"), 1);

    p = pedido(arquivo_teste("grande.sel", 20000001), "0");
    p.servidor_fixo = 1;
    r = teste::enviar(p, teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 3000);
    EXPECT_EQ(s.servidor->conexoes("127.0.0.11"), 1) << "over 20,000,000 bytes, even with the fixed flag";
    s.servidor->parar();
    ASSERT_EQ(s.servidor->recebidos().size(), 2u);
    EXPECT_EQ(s.servidor->recebidos()[1].arquivo, conteudo(p.caminho));
}

TEST(QND_SUITE, ThreeSilentServersTimeOutAddressByAddress) {
    Servidor s({"127.0.0.1", "127.0.0.2", "127.0.0.3"}, "silencio-inicial");
    const int porta = s.iniciar();
    const auto r = teste::enviar(pedido(arquivo_teste("mudos.sel", 10), "0"), teste::funcoes_kit(),
                                  teste::configuracao_kit(porta, 200));
    EXPECT_EQ(r.codigo, 1005);
    EXPECT_EQ(r.erro, "10060") << "a timed-out connection's error";
    EXPECT_EQ(s.servidor->conexoes_total(), 3);
}

TEST(QND_SUITE, TheKeyMediumIsAwaitedForABoundedTime) {
    // Another process of the user holds the key medium's lock: the session
    // waits for it between its steps, and no longer than it may.
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    auto config = teste::configuracao_kit(porta);
    config.espera_meio = std::chrono::milliseconds(1500);
    const std::string caminho = arquivo_teste("espera.sel", 5000);
    struct Caso {
        const char* nome;
        int solta_ms;  // when the other holder lets go; -1: never
        int esperado;
    };
    for (const Caso& c : {Caso{"let go within the wait", 300, 3000}, Caso{"held past it", -1, 1007}}) {
        SCOPED_TRACE(c.nome);
        qnd::RunLock outro = qnd::try_take_key_medium_lock();
        ASSERT_TRUE(outro.held());
        std::thread solta;
        if (c.solta_ms >= 0) {
            solta = std::thread([&outro, ms = c.solta_ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                outro.release();
            });
        }
        const auto inicio = std::chrono::steady_clock::now();
        const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), config);
        const auto passou = std::chrono::steady_clock::now() - inicio;
        if (solta.joinable()) solta.join();
        EXPECT_EQ(r.codigo, c.esperado) << r.erro;
        if (c.esperado == 1007) {
            EXPECT_EQ(r.erro, "1007");
            EXPECT_GE(passou, config.espera_meio);
            EXPECT_LT(passou, config.espera_meio * 4) << "the wait is bounded";
        }
        outro.release();
    }
}

TEST(QND_SUITE, AHeaderThatCannotBeFramedEndsWith1500) {
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    auto p = pedido(arquivo_teste("longo.sel", 10), "0");
    p.identificacao = std::string(2100, 'x');  // the record no longer fits one frame
    const auto r = teste::enviar(p, teste::funcoes_kit(), teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 1500);
    s.servidor->parar();
    EXPECT_TRUE(s.servidor->recebidos().empty()) << "nothing reached the server";
}

TEST(QND_SUITE, ALongUploadIsNotTakenForSilence) {
    // The server takes over two seconds to read 16 MiB; the watchdog's
    // interval is 400 ms, and every block that leaves counts as progress.
    Servidor s({"127.0.0.1"}, "lento");
    const int porta = s.iniciar();
    const std::string caminho = arquivo_teste("lento.sel", 16 * 1024 * 1024);
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = teste::enviar(pedido(caminho, "0"), teste::funcoes_kit(), teste::configuracao_kit(porta, 400));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    EXPECT_GT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1500));
    EXPECT_EQ(s.servidor->conexoes_total(), 1);
}

namespace {

// A stream cipher that fails at one call, after writing its input through
// unchanged, as a broken cipher library might: a caller that ignored the
// result would put those bytes on the wire in the clear.
int g_rc4_calls = 0;
int g_rc4_fails_at = 0;
kv::FuncoesCripto::Rc4Processar g_rc4_real = nullptr;

int rc4_que_falha(unsigned char* contexto, const unsigned char* in, unsigned char* out, unsigned int n) {
    if (++g_rc4_calls == g_rc4_fails_at) {
        std::memmove(out, in, n);
        return -1;
    }
    return g_rc4_real(contexto, in, out, n);
}

std::uint32_t rsa_que_falha(std::uint32_t, const std::uint8_t*, std::uint8_t* out, const char*) {
    std::memset(out, 0xA5, 128);
    return 0xA028;
}

}  // namespace

TEST(QND_SUITE, AFailedCipherStepEndsTheSessionWith1009) {
    // Every encipherment (the header frame, each file block) and every
    // decipherment of a reply fails in turn; the RSA step as well.
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    const std::string caminho = arquivo_teste("cifra.sel", 5000);
    kv::FuncoesCripto funcoes = teste::funcoes_kit();
    g_rc4_real = funcoes.rc4_processar;
    funcoes.rc4_processar = rc4_que_falha;
    int chamadas_sem_falha = 0;
    {
        g_rc4_calls = 0;
        g_rc4_fails_at = 0;
        const auto r = teste::enviar(pedido(caminho, "0"), funcoes, teste::configuracao_kit(porta));
        ASSERT_EQ(r.codigo, 3000) << r.erro;
        chamadas_sem_falha = g_rc4_calls;
    }
    ASSERT_GE(chamadas_sem_falha, 4);  // the header, three blocks, the replies
    for (int k = 1; k <= chamadas_sem_falha; ++k) {
        SCOPED_TRACE("failing call " + std::to_string(k));
        g_rc4_calls = 0;
        g_rc4_fails_at = k;
        const auto r = teste::enviar(pedido(caminho, "0"), funcoes, teste::configuracao_kit(porta));
        EXPECT_EQ(r.codigo, 1009);
        EXPECT_EQ(r.erro, "1009");
        EXPECT_EQ(g_rc4_calls, k) << "nothing is enciphered, let alone sent, after the failure";
    }
    for (const auto& recebido : s.servidor->recebidos()) {
        if (recebido.completo) {
            EXPECT_EQ(recebido.arquivo, conteudo(caminho));
        }
    }
    funcoes = teste::funcoes_kit();
    funcoes.qx_RSA_decrypt = rsa_que_falha;
    const auto r = teste::enviar(pedido(caminho, "0"), funcoes, teste::configuracao_kit(porta));
    EXPECT_EQ(r.codigo, 1009);
}
