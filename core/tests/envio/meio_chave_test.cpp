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
#include "platform/testing/private_shared_memory.hpp"
#include "platform/text/fields.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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

// A kit program of the user (the kit's peer) in a process of its own, with
// its standard input a pipe of the test's, so that it waits at its "wait"
// (or at the kit's prompt) until told, or until it is killed.
class Par {
public:
    Par(std::vector<std::string> argumentos, const fs::path& saida) {
        if (::pipe2(entrada_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
        qnd::testing::ChildSetup s = saida_em(saida);
        const int leitura = entrada_[0];
        s.before = [leitura] { return ::dup2(leitura, STDIN_FILENO) == STDIN_FILENO; };
        argumentos.insert(argumentos.begin(), QND_KEYMEDIA_PEER);
        processo_.emplace(argumentos, s);
        ::close(entrada_[0]);
        entrada_[0] = -1;
    }
    Par(const Par&) = delete;
    Par& operator=(const Par&) = delete;
    ~Par() {
        if (entrada_[1] >= 0) ::close(entrada_[1]);
    }
    // A line on its standard input: past its "wait", or an answer at the prompt.
    void linha() { (void)!::write(entrada_[1], "\n", 1); }
    qnd::testing::ChildProcess& processo() { return *processo_; }

private:
    int entrada_[2] = {-1, -1};
    std::optional<qnd::testing::ChildProcess> processo_;
};

// Waits for a file a program makes when it is ready.
bool apareceu(const fs::path& arquivo) {
    const auto limite = Relogio::now() + std::chrono::seconds(20);
    while (!fs::exists(arquivo) && Relogio::now() < limite) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fs::exists(arquivo);
}

const std::string& texto_em_uso() {
    static const std::string kTexto = L("E R R O!\nA transmissão falhou. Feche os aplicativos que estão utilizando a "
                                        "mesma rotina de transmissão.");
    return kTexto;
}

class MeioChave : public InstalacaoEnvio {
protected:
    // A sample of its own folder, never sent before.
    testing::Amostra nova_amostra() {
        const fs::path pasta = raiz_ / ("amostra" + std::to_string(++amostras_));
        fs::create_directories(pasta);
        auto a = testing::escrever_amostra(1800, pasta);
        EXPECT_TRUE(a.has_value());
        return a.value_or(testing::Amostra{});
    }
    int amostras_ = 0;
    fs::path korvane() const { return config_ / "Korvane32.ini"; }
    // The transmission's key file, as its settings name it.
    fs::path arquivo_chave() const {
        const std::string texto = ler(korvane());
        const std::size_t inicio = texto.find("ArquivoChave=") + 13;
        return texto.substr(inicio, texto.find("\r\n", inicio) - inicio);
    }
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

TEST_F(MeioChave, FortyProgramsKilledWithTheMediumOpenBlockNoSendAndAnyOfThemRunningDoes) {
    servidor();
    constexpr int kMuitos = 40;
    const auto abrir = [&](int rodada) {
        std::vector<std::unique_ptr<Par>> pares;
        for (int i = 0; i < kMuitos; ++i) {
            const fs::path pronto = raiz_ / ("pronto-" + std::to_string(rodada) + "-" + std::to_string(i));
            pares.push_back(std::make_unique<Par>(
                std::vector<std::string>{(raiz_ / "dele.dat").string(), "on", "touch:" + pronto.string(), "wait"},
                raiz_ / "peer.txt"));
            EXPECT_TRUE(apareceu(pronto));
        }
        return pares;
    };
    {
        auto pares = abrir(0);
        ASSERT_EQ(entrada_do_kit().open_count, kMuitos);
        for (auto& p : pares) p->processo().kill();
        const testing::Amostra a = nova_amostra();
        const Resposta r = enviar(Entrada::Simples, a.arquivo);
        EXPECT_EQ(r.resultado, 0) << r.mensagem;
        EXPECT_EQ(recebidos().size(), 1u);
    }
    auto pares = abrir(1);
    for (int i = 0; i < kMuitos / 2; ++i) pares[static_cast<std::size_t>(i)]->processo().kill();
    const Resposta r = enviar(Entrada::Simples, nova_amostra().arquivo);
    EXPECT_EQ(r.resultado, 6400);
    EXPECT_EQ(r.mensagem, texto_em_uso());
    EXPECT_EQ(recebidos().size(), 1u);
}

// A program of the user waiting at the kit's password prompt, or stopped
// (SIGSTOP) there, holds the kit: a send ends with 1007's text once the
// medium's wait has passed, and once the program has ended the next send is
// delivered.
TEST_F(MeioChave, AProgramAtTheKitsPromptOrStoppedThereHoldsASendForTheBoundOnly) {
    servidor();
    for (const bool parado : {false, true}) {
        SCOPED_TRACE(parado ? "stopped inside the kit call" : "waiting at the prompt");
        // A key file of its own: the program changes its password.
        const fs::path outra = raiz_ / (parado ? "outra-parada.dat" : "outra-prompt.dat");
        fs::copy_file(arquivo_chave(), outra);
        const fs::path pronto = raiz_ / (parado ? "pronto-parado" : "pronto-prompt");
        Par par({outra.string(), "on", "keys:NovaSenha99", "touch:" + pronto.string(),
                 std::string("change:") + teste::kSenhaTransmissao, "off"},
                raiz_ / "peer.txt");
        ASSERT_TRUE(apareceu(pronto.string() + ".prompt"));
        if (parado) {
            ASSERT_EQ(::kill(par.processo().pid(), SIGSTOP), 0);
        }

        // Another program's kit call: the kit's answer for a medium in use.
        std::uint32_t h = 0;
        const auto inicio = Relogio::now();
        EXPECT_EQ(qx_on(&h, get_media_struct_addr(2), arquivo_chave().c_str()), 0xA027u);
        EXPECT_LT(Relogio::now() - inicio, qnd::kKeyMediumWait + std::chrono::seconds(1));

        const Resposta r = enviar(Entrada::Simples, nova_amostra().arquivo);
        EXPECT_EQ(r.resultado, 6400);
        EXPECT_EQ(r.mensagem, texto_em_uso());

        if (parado) {
            ASSERT_EQ(::kill(par.processo().pid(), SIGCONT), 0);
        }
        par.linha();
        EXPECT_EQ(par.processo().wait(kEspera), 0) << ler(raiz_ / "peer.txt");
        const testing::Amostra a = nova_amostra();
        const Resposta depois = enviar(Entrada::Simples, a.arquivo);
        EXPECT_EQ(depois.resultado, 0) << depois.mensagem;
        EXPECT_TRUE(recibo_confere(a, a.arquivo.parent_path() / a.recibo));
    }
    EXPECT_EQ(recebidos().size(), 2u);
}

// What another local user (or the user by mistake) may put where the user's
// programs keep what they share, planted in a mount namespace of the
// sender's own, with a home that takes no writing (as a service account's):
// the send is delivered through the system's folder of the user where
// there is one, and otherwise ends with a text that names the folder and
// what stands there; qnd-keyfile says the same.
TEST_F(MeioChave, WhateverStandsAtTheSharedStateFolderASendIsDeliveredOrSaysWhy) {
    servidor();
    const std::string usual = "/dev/shm/quendaloft-" + std::to_string(::getuid());
    const std::string alvo = "/dev/shm/elsewhere";
    enum class Plantado { PastaDeOutro, Arquivo, Fifo, Link, PastaAberta };
    struct Caso {
        const char* nome;
        Plantado plantado;
        std::string dito;
    };
    const Caso casos[] = {
        {"another user's folder", Plantado::PastaDeOutro, L("é uma pasta de outro usuário (uid 4242)")},
        {"a file", Plantado::Arquivo, L("é um arquivo")},
        {"a named pipe", Plantado::Fifo, L("é um pipe nomeado (FIFO)")},
        {"a link", Plantado::Link, L("é um atalho (link simbólico)")},
        {"a folder open to all", Plantado::PastaAberta, L("está aberta a outros usuários (modo 0777)")},
    };
    // Only system calls: it runs between fork and exec.
    const auto plantar = [&](Plantado p) noexcept {
        switch (p) {
            case Plantado::PastaDeOutro:
                return ::mkdir(usual.c_str(), 0700) == 0 && ::chown(usual.c_str(), 4242, 4242) == 0;
            case Plantado::Arquivo: {
                const int fd = ::open(usual.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                return fd >= 0 && ::close(fd) == 0;
            }
            case Plantado::Fifo: return ::mkfifo(usual.c_str(), 0600) == 0;
            case Plantado::Link: return ::mkdir(alvo.c_str(), 0700) == 0 && ::symlink(alvo.c_str(), usual.c_str()) == 0;
            case Plantado::PastaAberta: return ::mkdir(usual.c_str(), 0700) == 0 && ::chmod(usual.c_str(), 0777) == 0;
        }
        return false;
    };
    const auto resultado = [&](const fs::path& saida) {
        std::istringstream linha(ler(saida));
        int codigo = -1;
        std::string hex;
        linha >> codigo >> hex;
        const auto bytes = qnd::hex_decode(hex).value_or(std::vector<std::uint8_t>{});
        return std::make_pair(codigo, std::string(bytes.begin(), bytes.end()));
    };
    const fs::path senha = raiz_ / "senha-nova";
    gravar(senha, std::string(teste::kSenhaTransmissao) + "\n");
    std::size_t entregues = 0;
    for (const Caso& c : casos) {
        for (const bool pasta_do_sistema : {true, false}) {
            SCOPED_TRACE(std::string(c.nome) + (pasta_do_sistema ? ", /run/user there" : ", no /run/user"));
            qnd::testing::PrivateSharedMemoryOptions opcoes;
            opcoes.home_writable = false;
            opcoes.run_user = pasta_do_sistema;
            const qnd::testing::PrivateSharedMemory isolado(opcoes);
            const Plantado plantado = c.plantado;
            qnd::testing::ChildSetup s = saida_em(raiz_ / "envio.txt", trabalho_);
            s.before = [&, plantado] { return isolado.enter() && plantar(plantado); };
            const testing::Amostra a = nova_amostra();
            qnd::testing::ChildProcess envio({QND_ENVIO_DRIVER, "arquivo", a.arquivo.string()}, s);
            ASSERT_EQ(envio.wait(kEspera), 0) << ler(raiz_ / "envio.txt");
            const auto [codigo, mensagem] = resultado(raiz_ / "envio.txt");
            if (pasta_do_sistema) {
                EXPECT_EQ(codigo, 0) << mensagem;
                EXPECT_EQ(recebidos().size(), ++entregues);
                continue;
            }
            EXPECT_EQ(codigo, 6400);
            EXPECT_NE(mensagem.find(L("A pasta ") + usual + ","), std::string::npos) << mensagem;
            EXPECT_NE(mensagem.find(c.dito), std::string::npos) << mensagem;
            EXPECT_EQ(recebidos().size(), entregues);

            qnd::testing::ChildSetup f = saida_em(raiz_ / "ferramenta.txt");
            f.before = [&, plantado] { return isolado.enter() && plantar(plantado); };
            qnd::testing::ChildProcess ferramenta({QND_KEYFILE_TOOL, "--out", (raiz_ / "nova.dat").string(),
                                                    "--password-file", senha.string()},
                                                   f);
            EXPECT_EQ(ferramenta.wait(kEspera), 1);
            const std::string dito = ler(raiz_ / "ferramenta.txt");
            EXPECT_NE(dito.find("no place can hold the user's shared state"), std::string::npos) << dito;
            EXPECT_NE(dito.find(usual + " "), std::string::npos) << dito;
            EXPECT_FALSE(fs::exists(raiz_ / "nova.dat"));
        }
    }
}

}  // namespace
}  // namespace qnd::core::testes
