// Sends at once, as a user meets them: declaration-producing programs in
// processes of their own (envio_driver) sending through the pipeline to the
// reception server on loopback, with one shared section of the key-media
// kit among them; and what a killed send or anyone else leaves under the
// write probe's name.
#include "core/tests/envio/instalacao_envio.hpp"

#include "core/dravenol.hpp"
#include "platform/hex.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/child_process.hpp"
#include "platform/testing/fault_injection.hpp"
#include "platform/text/fields.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace qnd::core::testes {
namespace {

#define L(texto) ::qnd::latin1(u8##texto).str()

const std::string kEmUso =
    L("E R R O!\nA transmissão falhou. Feche os aplicativos que estão utilizando a mesma rotina de transmissão.");

struct Resultado {
    int codigo = -1;
    std::string mensagem;
};

using Ambiente = std::map<std::string, std::optional<std::string>>;

// One declaration-producing program, started with its own configuration
// and current folder; what it printed is read once it has ended.
class Remetente {
public:
    // `ambiente`: the variables it gets besides this process's; one without
    // a value is taken away.
    Remetente(const std::vector<std::string>& argumentos, const Ambiente& ambiente, const fs::path& pasta_atual,
              fs::path saida)
        : saida_(std::move(saida)), processo_(com_driver(argumentos), preparo(ambiente, pasta_atual, saida_)) {}

    // Waits (a minute at most: more is a hang) and gives its sends' results.
    std::vector<Resultado> resultados() {
        EXPECT_EQ(processo_.wait(), 0);
        std::vector<Resultado> lista;
        std::ifstream in(saida_);
        std::string linha;
        while (std::getline(in, linha)) {
            std::istringstream campos(linha);
            Resultado r;
            std::string hex;
            campos >> r.codigo >> hex;
            const auto bytes = qnd::hex_decode(hex).value_or(std::vector<std::uint8_t>{});
            r.mensagem.assign(bytes.begin(), bytes.end());
            lista.push_back(std::move(r));
        }
        return lista;
    }

    pid_t pid() const { return processo_.pid(); }

    // For a program that is not to print its results (killed): its exit
    // status, as ChildProcess::wait gives it.
    int esperar() { return processo_.wait(); }

private:
    static std::vector<std::string> com_driver(const std::vector<std::string>& argumentos) {
        std::vector<std::string> args{QND_ENVIO_DRIVER};
        args.insert(args.end(), argumentos.begin(), argumentos.end());
        return args;
    }
    static qnd::testing::ChildSetup preparo(const Ambiente& ambiente, const fs::path& pasta_atual,
                                           const fs::path& saida) {
        qnd::testing::ChildSetup p;
        p.env.assign(ambiente.begin(), ambiente.end());
        p.folder = pasta_atual;
        p.out = saida;
        return p;
    }

    fs::path saida_;
    qnd::testing::ChildProcess processo_;
};

class Concorrencia : public InstalacaoEnvio {
protected:
    // Gives the senders, all waiting for it, their start, and gathers what
    // each of them printed.
    std::vector<Resultado> juntos(std::vector<Remetente>& remetentes) {
        std::ofstream(largada_).flush();
        std::vector<Resultado> todos;
        for (Remetente& r : remetentes) {
            for (Resultado& x : r.resultados()) todos.push_back(std::move(x));
        }
        return todos;
    }

    Ambiente ambiente(const fs::path& configuracao) const {
        return {{"QND_WINDIR", configuracao.string()}, {"XDG_DATA_HOME", (raiz_ / "dados").string()}};
    }

    fs::path largada_;

    void SetUp() override {
        InstalacaoEnvio::SetUp();
        largada_ = raiz_ / "largada";
    }
};

TEST_F(Concorrencia, TwoConfigurationsWithTwoKeyFilesAndOneSharedSectionDeliverEverySend) {
    // Two programs of one user, each with its configuration folder and its
    // own key file (of one key pair, which the server knows), and one
    // shared section of the kit between them: each opens the medium on its
    // own key file for each key exchange. One runs as a desktop program
    // does, with a session folder; the other as a scheduled job or an ssh
    // shell, without one and with another temporary folder: they must still
    // meet on the kit's state and the medium's lock.
    servidor();
    const fs::path segunda = raiz_ / "config2";
    fs::create_directories(segunda);
    fs::copy_file(config_ / "Qnd-lft.ini", segunda / "Qnd-lft.ini");
    ASSERT_TRUE(teste::fazer_arquivo_chave((segunda / "kvt2.dat").string(), (raiz_ / "kvt2-public.pem").string(),
                                           teste::chaves().arquivo_privado_pem));
    std::string ini = ler(config_ / "Korvane32.ini");
    const std::string antes = "ArquivoChave=" + teste::chaves().arquivo_chave_kit;
    ASSERT_NE(ini.find(antes), std::string::npos);
    ini.replace(ini.find(antes), antes.size(), "ArquivoChave=" + (segunda / "kvt2.dat").string());
    gravar(segunda / "Korvane32.ini", ini);

    constexpr int kEnvios = 12;
    fs::create_directories(raiz_ / "trabalho2");
    const fs::path sessao = raiz_ / "sessao", outro_tmp = raiz_ / "outro-tmp";
    fs::create_directories(sessao);
    fs::permissions(sessao, fs::perms::owner_all);
    fs::create_directories(outro_tmp);
    Ambiente area_de_trabalho = ambiente(config_);
    area_de_trabalho["XDG_RUNTIME_DIR"] = sessao.string();
    Ambiente tarefa_agendada = ambiente(segunda);
    tarefa_agendada["XDG_RUNTIME_DIR"] = std::nullopt;
    tarefa_agendada["TMPDIR"] = outro_tmp.string();
    std::vector<Remetente> remetentes;
    remetentes.emplace_back(std::vector<std::string>{"serie", (raiz_ / "a").string(), std::to_string(kEnvios),
                                                     largada_.string()},
                            area_de_trabalho, trabalho_, raiz_ / "a.txt");
    remetentes.emplace_back(std::vector<std::string>{"serie", (raiz_ / "b").string(), std::to_string(kEnvios),
                                                     largada_.string()},
                            tarefa_agendada, raiz_ / "trabalho2", raiz_ / "b.txt");
    const auto todos = juntos(remetentes);

    ASSERT_EQ(todos.size(), 2u * kEnvios);
    for (const Resultado& r : todos) EXPECT_EQ(r.codigo, 0) << r.mensagem;
    EXPECT_EQ(recebidos().size(), 2u * kEnvios);
    const testing::Amostra a = amostra();
    for (const char* serie : {"a", "b"}) {
        for (int i = 0; i < kEnvios; ++i) {
            EXPECT_TRUE(recibo_confere(a, raiz_ / serie / std::to_string(i) / a.recibo)) << serie << i;
        }
    }
}

TEST_F(Concorrencia, FourSendsOfOneDeclarationAtOnce) {
    // One declaration, four programs, one current folder: one delivers it;
    // each other one finds it being sent (1007's text, under the pipeline's
    // own 6400) or finds its receipt (5026). None stumbles on another's
    // work files (1002, 5015, 5024).
    servidor();
    const testing::Amostra a = amostra();
    std::vector<Remetente> remetentes;
    for (int k = 0; k < 4; ++k) {
        remetentes.emplace_back(std::vector<std::string>{"arquivo", a.arquivo.string(), largada_.string()},
                                ambiente(config_), trabalho_, raiz_ / ("r" + std::to_string(k) + ".txt"));
    }
    const auto todos = juntos(remetentes);
    ASSERT_EQ(todos.size(), 4u);
    int entregues = 0;
    for (const Resultado& r : todos) {
        if (r.codigo == 0) {
            ++entregues;
        } else if (r.codigo == 6400) {
            EXPECT_EQ(r.mensagem, kEmUso);
        } else {
            EXPECT_EQ(r.codigo, 5026) << r.mensagem;
        }
    }
    EXPECT_EQ(entregues, 1);
    EXPECT_EQ(recebidos().size(), 1u);
    EXPECT_TRUE(recibo_confere(a, declaracoes_ / a.recibo));
    for (const auto& e : fs::directory_iterator(trabalho_)) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(Concorrencia, TwoDeclarationsOfOneFolderAtOnce) {
    // A person's return and a company's of the same root number, side by
    // side: the same sealed name, the same validated copy's name, the same
    // report, were it not for each send's own work folder. A few rounds, so
    // that the two really meet.
    servidor();
    constexpr int kRodadas = 5;
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        SCOPED_TRACE(rodada);
        const fs::path pasta = raiz_ / ("rodada" + std::to_string(rodada));
        fs::create_directories(pasta);
        const auto pessoa = testing::escrever_amostra(1800, pasta);
        const auto empresa = testing::escrever_amostra(61, pasta);
        ASSERT_TRUE(pessoa && empresa);
        ASSERT_EQ(pessoa->arquivo.stem(), empresa->arquivo.stem());
        fs::remove(largada_);
        std::vector<Remetente> remetentes;
        for (const auto* a : {&*pessoa, &*empresa}) {
            remetentes.emplace_back(std::vector<std::string>{"arquivo", a->arquivo.string(), largada_.string()},
                                    ambiente(config_), pasta, raiz_ / (std::to_string(a->tipo) + ".txt"));
        }
        const auto todos = juntos(remetentes);
        ASSERT_EQ(todos.size(), 2u);
        for (const Resultado& r : todos) EXPECT_EQ(r.codigo, 0) << r.mensagem;
        EXPECT_TRUE(recibo_confere(*pessoa, pasta / pessoa->recibo));
        EXPECT_TRUE(recibo_confere(*empresa, pasta / empresa->recibo));
        for (const auto& e : fs::directory_iterator(pasta)) {
            const std::string nome = e.path().filename().string();
            EXPECT_TRUE(nome.starts_with("12345678.") && !nome.ends_with(".SEL")) << "left behind: " << nome;
        }
    }
    EXPECT_EQ(recebidos().size(), 2u * kRodadas);
}

// Two sends in one current folder, the first stopped just after it made its
// work folder and before it locked it: the instant in which another send's
// clean-up could take it for a killed send's. The second is delivered and
// leaves it alone; or, taken away all the same, the first makes another.
// Then the first goes on and is delivered too.
TEST_F(Concorrencia, ASendStoppedBeforeItLocksItsWorkFolderKeepsItAndBothAreDelivered) {
    servidor();
    for (const bool levada : {false, true}) {
        SCOPED_TRACE(levada ? "its folder taken away meanwhile" : "a second send meanwhile");
        const fs::path pasta = raiz_ / (levada ? "levada" : "segundo");
        const fs::path primeira = pasta / "primeira", segunda = pasta / "segunda";
        fs::create_directories(primeira);
        fs::create_directories(segunda);
        const auto a = testing::escrever_amostra(1800, primeira);
        const auto b = testing::escrever_amostra(61, segunda);
        ASSERT_TRUE(a && b);
        Ambiente parar = ambiente(config_);
        for (const auto& [nome, valor] : qnd::testing::stop_after_folder_made(pasta, 1)) parar[nome] = valor;
        Remetente primeiro(std::vector<std::string>{"arquivo", a->arquivo.string()}, parar, pasta,
                           pasta / "primeiro.txt");
        ASSERT_TRUE(qnd::testing::wait_until_stopped(primeiro.pid(), std::chrono::seconds(30)));
        std::vector<fs::path> dele;
        for (const auto& e : fs::directory_iterator(pasta)) {
            if (e.path().filename().string().starts_with(".quendaloft-envio-" + std::to_string(primeiro.pid()) + "-"))
                dele.push_back(e.path());
        }
        ASSERT_EQ(dele.size(), 1u) << "stopped just after it made its work folder";
        if (levada) {
            fs::remove_all(dele.front());
        } else {
            Remetente outro(std::vector<std::string>{"arquivo", b->arquivo.string()}, ambiente(config_), pasta,
                            pasta / "segundo.txt");
            const auto r = outro.resultados();
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r.front().codigo, 0) << r.front().mensagem;
            EXPECT_TRUE(recibo_confere(*b, segunda / b->recibo));
            EXPECT_TRUE(fs::is_directory(dele.front())) << "the stopped send's folder stays";
        }
        ASSERT_EQ(::kill(primeiro.pid(), SIGCONT), 0);
        const auto r = primeiro.resultados();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r.front().codigo, 0) << r.front().mensagem;
        EXPECT_TRUE(recibo_confere(*a, primeira / a->recibo));
        for (const auto& e : fs::directory_iterator(pasta)) {
            EXPECT_FALSE(e.path().filename().string().starts_with(".quendaloft-envio-")) << "left behind: " << e.path();
        }
    }
    EXPECT_EQ(recebidos().size(), 3u);
}

// Runs the program as process 2 of a pid namespace of its own, as in a
// container: the namespace's first process waits for it and ends with its
// status (128 and the signal when it was killed), as does the process the
// test started. Calls only what is safe in a copy of a process with threads.
bool em_namespace_proprio() {
    if (::unshare(CLONE_NEWPID) != 0) return false;
    const auto esperar_e_sair = [](pid_t filho) {
        int estado = 0;
        while (::waitpid(filho, &estado, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado));
    };
    const pid_t primeiro = ::fork();  // process 1 there
    if (primeiro < 0) return false;
    if (primeiro > 0) esperar_e_sair(primeiro);
    const pid_t segundo = ::fork();  // process 2 there: the program
    if (segundo < 0) ::_exit(125);
    if (segundo > 0) esperar_e_sair(segundo);
    return true;
}

// The child of `pai` (a process with one), as this process numbers it;
// waited for at most ten seconds.
pid_t filho_de(pid_t pai) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limite) {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string numero = e.path().filename().string();
            if (numero.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(e.path() / "stat");
            std::string linha;
            std::getline(stat, linha);
            const std::size_t fim = linha.rfind(')');
            if (fim == std::string::npos) continue;
            std::istringstream campos(linha.substr(fim + 1));
            char estado = 0;
            pid_t ppid = 0;
            if (campos >> estado >> ppid && ppid == pai) return std::stoi(numero);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

std::vector<fs::path> pastas_de_envio(const fs::path& pasta, const std::string& prefixo) {
    std::vector<fs::path> achadas;
    for (const auto& e : fs::directory_iterator(pasta)) {
        if (e.path().filename().string().starts_with(prefixo)) achadas.push_back(e.path());
    }
    return achadas;
}

// A send in a pid namespace of its own (a container, a sandbox), where it is
// process 2, a number that names a kernel thread here. Stopped just after it
// made its work folder, it keeps the folder while sends here go on; killed
// there, or killed later with copies of the declaration in its folder, it
// leaves a folder that the next send here removes.
TEST_F(Concorrencia, ASendKilledInAnotherPidNamespaceLeavesWhatTheNextSendHereRemoves) {
    servidor();
    std::size_t entregues = 0;
    for (const bool parado : {true, false}) {
        SCOPED_TRACE(parado ? "stopped after it made its work folder, then killed" : "killed mid-way");
        // The declarations lie outside the current folder, so that only the
        // work folder's steps are counted there.
        const fs::path pasta = raiz_ / (parado ? "ns-parado" : "ns-morto");
        const fs::path declaracoes = raiz_ / (parado ? "ns-parado-declaracoes" : "ns-morto-declaracoes");
        std::vector<std::optional<testing::Amostra>> amostras;
        for (const char* nome : {"primeira", "segunda", "terceira"}) {
            fs::create_directories(declaracoes / nome);
            amostras.push_back(testing::escrever_amostra(1800, declaracoes / nome));
            ASSERT_TRUE(amostras.back());
        }
        fs::create_directories(pasta);
        Ambiente falha = ambiente(config_);
        if (parado) {
            for (const auto& [nome, valor] : qnd::testing::stop_after_folder_made(pasta, 1)) falha[nome] = valor;
        } else {
            // Killed at its third step in its work folder: the folder holds
            // what it copied there by then.
            for (const auto& [nome, valor] : qnd::testing::stop_after_folder_made(pasta, 3)) falha[nome] = valor;
            falha["QND_FAULT_ACTION"] = "kill";
            falha["QND_FAULT_STEPS"] = std::nullopt;
        }
        qnd::testing::ChildSetup no_namespace;
        no_namespace.env.assign(falha.begin(), falha.end());
        no_namespace.folder = pasta;
        no_namespace.out = pasta.parent_path() / (pasta.filename().string() + ".txt");
        no_namespace.before = em_namespace_proprio;
        qnd::testing::ChildProcess primeiro({QND_ENVIO_DRIVER, "arquivo", amostras[0]->arquivo.string()}, no_namespace);
        ASSERT_GT(primeiro.pid(), 0);
        const pid_t processo_1 = filho_de(primeiro.pid());
        ASSERT_GT(processo_1, 0);
        if (parado) {
            const pid_t envio = filho_de(processo_1);
            ASSERT_GT(envio, 0);
            ASSERT_TRUE(qnd::testing::wait_until_stopped(envio, std::chrono::seconds(30)));
            const auto dele = pastas_de_envio(pasta, ".quendaloft-envio-2-");
            ASSERT_EQ(dele.size(), 1u) << "stopped just after it made its work folder";
            Remetente outro(std::vector<std::string>{"arquivo", amostras[1]->arquivo.string()}, ambiente(config_),
                            pasta, raiz_ / "ns-outro.txt");
            const auto r = outro.resultados();
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r.front().codigo, 0) << r.front().mensagem;
            ++entregues;
            EXPECT_EQ(pastas_de_envio(pasta, ".quendaloft-envio-"), dele) << "the stopped send's folder stays";
            ASSERT_EQ(::kill(processo_1, SIGKILL), 0);  // the namespace ends with its first process
        }
        EXPECT_EQ(primeiro.wait(), 128 + SIGKILL);
        const auto deixada = pastas_de_envio(pasta, ".quendaloft-envio-2-");
        ASSERT_EQ(deixada.size(), 1u);
        if (!parado) {
            EXPECT_FALSE(fs::is_empty(deixada.front())) << "killed with its copies in its folder";
        }

        Remetente seguinte(std::vector<std::string>{"arquivo", amostras[2]->arquivo.string()}, ambiente(config_), pasta,
                           raiz_ / "ns-seguinte.txt");
        const auto r = seguinte.resultados();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r.front().codigo, 0) << r.front().mensagem;
        ++entregues;
        EXPECT_TRUE(recibo_confere(*amostras[2], declaracoes / "terceira" / amostras[2]->recibo));
        EXPECT_EQ(pastas_de_envio(pasta, ".quendaloft-envio-"), std::vector<fs::path>{}) << "left behind";
    }
    EXPECT_EQ(recebidos().size(), entregues);
}

TEST_F(Concorrencia, WhateverBearsTheProbesNameStaysAndTheDeclarationGoes) {
    // An empty ~test.dat that a killed send left, a link of that name, and a
    // user's file of that name beside the declaration.
    servidor();
    const fs::path alvo = raiz_ / "alvo.txt";
    struct Caso {
        const char* nome;
        const char* conteudo;  // nullptr: a link to `alvo`
    };
    for (const Caso& c : {Caso{"empty", ""}, Caso{"link", nullptr}, Caso{"user's", "notas do contador"}}) {
        SCOPED_TRACE(c.nome);
        for (const auto& e : fs::directory_iterator(declaracoes_)) fs::remove(e.path());
        const testing::Amostra a = amostra();
        const fs::path sonda = declaracoes_ / "~test.dat";
        gravar(alvo, "fora da pasta");
        if (c.conteudo == nullptr) {
            fs::create_symlink(alvo, sonda);
        } else {
            gravar(sonda, c.conteudo);
        }
        const auto antes = fs::symlink_status(sonda).type();
        const Resposta r = enviar(Entrada::Simples, a.arquivo);
        EXPECT_EQ(r.resultado, 0) << r.mensagem;
        EXPECT_TRUE(recibo_confere(a, declaracoes_ / a.recibo));
        EXPECT_EQ(fs::symlink_status(sonda).type(), antes);
        if (c.conteudo == nullptr) {
            EXPECT_EQ(fs::read_symlink(sonda), alvo);
        } else {
            EXPECT_EQ(ler(sonda), c.conteudo);
        }
        EXPECT_EQ(ler(alvo), "fora da pasta");
        for (const auto& e : fs::directory_iterator(declaracoes_)) {
            const std::string nome = e.path().filename().string();
            EXPECT_TRUE(nome == "~test.dat" || nome.find("~test") == std::string::npos) << nome;
        }
    }
    EXPECT_EQ(recebidos().size(), 3u);
}

}  // namespace
}  // namespace qnd::core::testes
