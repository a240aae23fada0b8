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

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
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
