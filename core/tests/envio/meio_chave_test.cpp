// The key medium as a user of the send pipeline meets it: what the kit
// answers reaches the user as its cause; a program killed with the medium
// open does not block sends with another key file; and qnd-keyfile
// rewriting another key file meanwhile stops no send.
#include "core/tests/envio/instalacao_envio.hpp"

#include "core/dravenol.hpp"
#include "keymedia/qxsoft32.h"
#include "platform/hex.hpp"
#include "platform/key_medium.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/text/fields.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

namespace qnd::core::testes {
namespace {

#define L(texto) ::qnd::latin1(u8##texto).str()

using Relogio = std::chrono::steady_clock;

// A program of the user in a process of its own, with this test's
// environment (so the kit's section and the medium's lock are this test's),
// its standard output and error in `saida`.
qnd::testing::ChildSetup saida_em(const fs::path& saida, const fs::path& pasta_atual = {}) {
    qnd::testing::ChildSetup s;
    s.folder = pasta_atual;
    s.out = saida;
    s.err = saida;
    return s;
}

// Two minutes at most: more is a hang.
constexpr std::chrono::minutes kEspera{2};

// The settings' line `chave` given another value.
void trocar_linha(const fs::path& ini, const std::string& chave, const std::string& valor) {
    std::string texto = ler(ini);
    const std::size_t inicio = texto.find(chave + "=");
    ASSERT_NE(inicio, std::string::npos) << chave;
    const std::size_t fim = texto.find("\r\n", inicio);
    texto.replace(inicio, fim - inicio, chave + "=" + valor);
    gravar(ini, texto);
}

qx_handle_info entrada_do_kit() {
    qx_handle_info info{};
    EXPECT_EQ(qx_get_handle_info(1, &info), 0u);
    return info;
}

class MeioChave : public InstalacaoEnvio {
protected:
    fs::path korvane() const { return config_ / "Korvane32.ini"; }
};

TEST_F(MeioChave, WhatTheKitAnswersReachesTheUserAsItsCause) {
    // The pipeline ends a failed transmission with 6400; the text says what
    // the transmission found. The client shows the text of the
    // transmission's own code (GetMessageError), the same one.
    const std::string configuracao = L("Não foi possível efetuar o envio da declaração. O arquivo de configuração "
                                       "está corrompido. Reinstale o aplicativo Quendaloft.");
    const std::string em_uso = L("E R R O!\nA transmissão falhou. Feche os aplicativos que estão utilizando a mesma "
                                 "rotina de transmissão.");
    const std::string nao_concluida = L("E R R O!\nTransmissão não concluída.\nA declaração NÃO foi transmitida.\n"
                                        "Você deve reiniciar o processo de transmissão.");
    const fs::path outro = raiz_ / "outro.dat";
    struct Caso {
        const char* nome;
        std::function<void()> preparar;  // after the settings are written
        int transmissao;                 // what KVDeclaracao2ZOL ends with
        const std::string* texto;
        bool trava_ocupada = false;      // another program holds the medium's lock meanwhile
    };
    std::uint32_t h = 0;
    const Caso casos[] = {
        {"a key-file path longer than the kit keeps (refused as 0xA027)",
         [&] { trocar_linha(korvane(), "ArquivoChave", (raiz_ / std::string(4096, 'k')).string()); }, 6496,
         &configuracao},
        {"a folder for a key file (refused as 0xA027)",
         [&] { trocar_linha(korvane(), "ArquivoChave", raiz_.string() + "/"); }, 6496, &configuracao},
        {"the medium open on another key file by a running program (0xA027)",
         [&] { ASSERT_EQ(qx_on(&h, get_media_struct_addr(2), outro.c_str()), 0u); }, 1007, &em_uso},
        {"the medium's lock held elsewhere for longer than a send waits", [] {}, 1007, &em_uso, true},
        {"no key file there (0xA028)", [&] { trocar_linha(korvane(), "ArquivoChave", outro.string()); }, 1009,
         &nao_concluida},
        {"a wrong password (0xA013)", [&] { trocar_linha(korvane(), "SenhaChave", "SenhaErrada"); }, 1009,
         &nao_concluida},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor();
        c.preparar();
        RunLock trava;
        if (c.trava_ocupada) {
            trava = try_take_key_medium_lock();
            ASSERT_TRUE(trava.held());
        }
        const Resposta r = enviar(Entrada::Simples, amostra().arquivo);
        EXPECT_EQ(r.resultado, 6400);
        EXPECT_EQ(r.mensagem, *c.texto);
        std::array<char, 1024> cliente{};
        RegistroDeclaracao registro;
        qnd::reset(registro);
        ::GetMessageError(c.transmissao, cliente.data(), 0, &registro);
        EXPECT_EQ(std::string(cliente.data()), *c.texto);
        trava.release();
        if (h != 0) {
            EXPECT_EQ(entrada_do_kit().open_count, 1) << "the send closed a medium it had not opened";
            EXPECT_EQ(qx_off(h), 0u);
            h = 0;
        }
        EXPECT_TRUE(recebidos().empty());
    }
}

TEST_F(MeioChave, AProgramKilledWithTheMediumOpenBlocksNoSendWithAnotherKeyFile) {
    // A program of the user opened the medium on a key file of its own and
    // was killed before it closed it; this process keeps the kit's section,
    // so the entry outlives it.
    servidor();
    ASSERT_EQ(entrada_do_kit().open_count, 0);
    const fs::path pronto = raiz_ / "pronto";
    qnd::testing::ChildProcess morto(
        {QND_KEYMEDIA_PEER, (raiz_ / "dele.dat").string(), "on", "touch:" + pronto.string(), "wait"},
        saida_em(raiz_ / "peer.txt"));
    const auto limite = Relogio::now() + std::chrono::seconds(20);
    while (!fs::exists(pronto) && Relogio::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(pronto));
    morto.kill();
    ASSERT_EQ(entrada_do_kit().open_count, 1);

    const testing::Amostra a = amostra();
    const Resposta r = enviar(Entrada::Simples, a.arquivo);
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    EXPECT_TRUE(recibo_confere(a, declaracoes_ / a.recibo));
    EXPECT_EQ(recebidos().size(), 1u);
    EXPECT_EQ(entrada_do_kit().open_count, 0) << "the send took the entry over and closed it";
}

TEST_F(MeioChave, SendsGoWhileQndKeyfileRewritesAnotherKeyFile) {
    // One program sends 50 declarations with key file A while qnd-keyfile
    // replaces key files B again and again, in a few loops of their own so
    // that their opens meet the sends' often: all of them open the kit's
    // one medium, each under the medium's lock.
    servidor();
    constexpr int kEnvios = 50;
    constexpr int kLacos = 3;
    const fs::path senha = raiz_ / "senha-b";
    gravar(senha, std::string(teste::kSenhaTransmissao) + "\n");
    const auto arquivo_b = [&](int laco) { return raiz_ / "chaves-b" / ("kvt-b" + std::to_string(laco) + ".dat"); };
    fs::create_directories(raiz_ / "chaves-b");
    const auto reescrever = [&](int laco) {
        return std::vector<std::string>{QND_KEYFILE_TOOL, "--force", "--out", arquivo_b(laco).string(),
                                        "--password-file", senha.string(), "--key",
                                        teste::chaves().arquivo_privado_pem};
    };
    for (int laco = 0; laco < kLacos; ++laco) {
        qnd::testing::ChildProcess primeira(reescrever(laco), saida_em(raiz_ / "primeira.txt"));
        ASSERT_EQ(primeira.wait(kEspera), 0) << ler(raiz_ / "primeira.txt");
    }

    qnd::testing::ChildProcess remetente(
        {QND_ENVIO_DRIVER, "serie", (raiz_ / "a").string(), std::to_string(kEnvios)},
        saida_em(raiz_ / "envios.txt", trabalho_));
    std::atomic<bool> fim{false};
    std::array<int, kLacos> reescritas{};
    std::array<std::string, kLacos> falhas;
    std::vector<std::thread> lacos;
    for (int laco = 0; laco < kLacos; ++laco) {
        lacos.emplace_back([&, laco] {
            const fs::path saida = raiz_ / ("ferramenta" + std::to_string(laco) + ".txt");
            while (!fim) {
                qnd::testing::ChildProcess ferramenta(reescrever(laco), saida_em(saida));
                if (ferramenta.wait(kEspera) != 0) {
                    falhas[laco] += "rewrite " + std::to_string(reescritas[laco]) + ": " + ler(saida);
                    return;
                }
                ++reescritas[laco];
            }
        });
    }
    const int estado = remetente.wait(kEspera);
    fim = true;
    for (std::thread& t : lacos) t.join();
    EXPECT_EQ(estado, 0);
    for (int laco = 0; laco < kLacos; ++laco) {
        EXPECT_EQ(falhas[laco], "") << "loop " << laco;
        EXPECT_GT(reescritas[laco], 0) << "loop " << laco;
    }

    std::istringstream linhas(ler(raiz_ / "envios.txt"));
    std::string linha;
    int entregues = 0;
    int vistos = 0;
    while (std::getline(linhas, linha)) {
        std::istringstream campos(linha);
        int codigo = -1;
        std::string hex;
        campos >> codigo >> hex;
        const auto bytes = qnd::hex_decode(hex).value_or(std::vector<std::uint8_t>{});
        EXPECT_EQ(codigo, 0) << "send " << vistos << ": " << std::string(bytes.begin(), bytes.end());
        entregues += codigo == 0;
        ++vistos;
    }
    EXPECT_EQ(vistos, kEnvios);
    EXPECT_EQ(entregues, kEnvios);
    EXPECT_EQ(recebidos().size(), static_cast<std::size_t>(kEnvios));

    // The last rewrites left whole key files that open with their password.
    for (int laco = 0; laco < kLacos; ++laco) {
        std::uint32_t h = 0;
        ASSERT_EQ(qx_on(&h, get_media_struct_addr(2), arquivo_b(laco).c_str()), 0u);
        EXPECT_EQ(qx_is_media_formatted(h), 0u);
        EXPECT_EQ(qx_logon(h, teste::kSenhaTransmissao), 0u);
        EXPECT_EQ(qx_off(h), 0u);
    }
}

}  // namespace
}  // namespace qnd::core::testes
