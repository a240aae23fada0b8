// The write probe, the receipt written and checked before it replaces
// anything, and the rejected receipt moved aside; the receipts are judged by
// the real receipt check and Pandrel32.
#include "core/gravacao_recibo.hpp"
#include "core/recibo.hpp"
#include "core/trabalho_envio.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/gerador_recibo.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::afastar_recibo_invalido;
using qnd::core::gravar_recibo_conferido;
using qnd::core::provar_gravacao;
using qnd::core::remover_arquivo_teste;
using qnd::core::ResultadoGravacaoRecibo;
using qnd::core::testes::gerar_recibo;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::OpcoesRecibo;
using qnd::core::testes::Pastas;

const std::string kSonda = std::string(511, '.') + std::string(1, '\0');

std::vector<std::string> nomes_em(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

TEST(ProvarGravacao, CausesAndWhatIsLeftBehind) {
    Pastas p("sonda");
    const fs::path livre = p.raiz / "livre", protegido = p.raiz / "protegido", ausente = p.raiz / "ausente";
    for (const auto& d : {livre, protegido, ausente}) fs::create_directories(d);
    gravar_texto(p.config / "volumes.ini", "[A:]\r\nRoot=" + protegido.string() + "\r\nKind=diskette\r\nReadOnly=1\r\n" +
                                               "[B:]\r\nRoot=" + ausente.string() + "\r\nKind=diskette\r\nPresent=0\r\n");
    const qnd::VolumeTable volumes = qnd::VolumeTable::load();
    const fs::path alvo = p.raiz / "alvo";

    // What bears the probe's name before and after: nothing, a link to
    // `alvo`, or a file with these bytes.
    using Nome = std::optional<std::string>;
    const Nome nada, ligacao = "-> alvo";
    struct Caso {
        const char* nome;
        fs::path pasta;
        bool remover;
        Nome antes;
        unsigned esperado;
        Nome depois;
        bool deixada;
    };
    const Caso casos[] = {
        {"probe removed", livre, true, nada, 0, nada, false},
        {"probe left in place", livre, false, nada, 0, kSonda, true},
        // Whatever bears the name stays as it is; the probe runs beside it
        // under a name of its own, removed whatever the caller asked.
        {"a probe another send left", livre, false, kSonda, 0, kSonda, false},
        {"an empty file a killed send left", livre, true, "", 0, "", false},
        {"a user's file of that name", livre, false, "notas do contador", 0, "notas do contador", false},
        {"a link of that name", livre, false, ligacao, 0, ligacao, false},
        {"write-protected diskette", protegido, true, nada, 19, nada, false},
        {"empty drive", ausente, true, nada, 21, nada, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path f = c.pasta / "~test.dat";
        fs::remove(f);
        gravar_texto(alvo, "fora da pasta");
        if (c.antes == ligacao) {
            fs::create_symlink(alvo, f);
        } else if (c.antes) {
            gravar_texto(f, *c.antes);
        }
        bool deixada = !c.deixada;
        EXPECT_EQ(provar_gravacao(c.pasta, c.remover, volumes, &deixada), c.esperado);
        EXPECT_EQ(deixada, c.deixada);
        if (c.depois == ligacao) {
            EXPECT_EQ(fs::read_symlink(f), alvo);
        } else if (c.depois) {
            EXPECT_FALSE(fs::is_symlink(f));
            EXPECT_TRUE(qnd::testing::file_contents(f) == *c.depois);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(f)));
        }
        EXPECT_TRUE(qnd::testing::file_contents(alvo) == "fora da pasta") << "nothing written through a link";
        const auto nomes = nomes_em(c.pasta);
        EXPECT_TRUE(nomes.empty() || nomes == std::vector<std::string>{"~test.dat"}) << "no probe of its own is left";
    }
    const unsigned sem_pasta = provar_gravacao(p.raiz / "nao-existe", true, volumes);
    EXPECT_TRUE(sem_pasta == 2 || sem_pasta == 3) << sem_pasta;
}

TEST(RemoverArquivoTeste, OnlyTheSystemsOwnProbe) {
    Pastas p("remover-sonda");
    const fs::path ausente = p.raiz / "ausente";
    fs::create_directories(ausente);
    gravar_texto(p.config / "volumes.ini", "[A:]\r\nRoot=" + ausente.string() + "\r\nKind=diskette\r\nPresent=0\r\n");
    const qnd::VolumeTable volumes = qnd::VolumeTable::load();

    gravar_texto(p.raiz / "~test.dat", kSonda);
    EXPECT_EQ(remover_arquivo_teste(p.raiz, volumes), 0u);
    EXPECT_FALSE(fs::exists(p.raiz / "~test.dat"));
    EXPECT_EQ(remover_arquivo_teste(p.raiz, volumes), 0u) << "nothing there is nothing to do";

    gravar_texto(p.raiz / "~test.dat", kSonda + "x");
    EXPECT_EQ(remover_arquivo_teste(p.raiz, volumes), 0u);
    EXPECT_TRUE(fs::exists(p.raiz / "~test.dat")) << "not a probe of ours";

    gravar_texto(ausente / "~test.dat", kSonda);
    EXPECT_EQ(remover_arquivo_teste(ausente, volumes), 21u);
    EXPECT_TRUE(fs::exists(ausente / "~test.dat"));
}

struct Gravacao {
    Pastas pastas;
    RegistroDeclaracao r{};
    fs::path recibo;

    Gravacao() : pastas("gravacao"), recibo(pastas.raiz / "12345678.REC") {
        gravar_texto(pastas.config / "Korvane32.ini",
                     "[Recepcao]\r\nChaveRecibo=" + qnd::core::testes::hex(OpcoesRecibo{}.chave) + "\r\n");
        qnd::reset(r);
        r.modoChamada = 2;
        r.tipoDeclaracao = 1800;
        qnd::copiar_campo(r.niContribuinte, "12345678000195");
        qnd::copiar_campo(r.numeroControle, "0123456789");
        qnd::copiar_campo(r.caminhoRecibo, recibo.string());
    }
    ResultadoGravacaoRecibo gravar(const std::string& texto) {
        return gravar_recibo_conferido(r, texto, [](RegistroDeclaracao& x) {
            return qnd::core::LeArquivoRecibo(x, qnd::core::autenticador_pandrel());
        });
    }
};

std::string forjado() {
    OpcoesRecibo o;
    o.codigo = "1234567890";
    return gerar_recibo(o);
}

TEST(GravarReciboConferido, TheCheckRunsBeforeAnythingIsReplaced) {
    Gravacao g;
    const std::string bom = gerar_recibo(OpcoesRecibo{});
    ASSERT_EQ(g.gravar(bom), ResultadoGravacaoRecibo::Gravado);
    EXPECT_TRUE(qnd::testing::file_contents(g.recibo) == bom);
    EXPECT_STREQ(g.r.dataRecibo, "12/03/2026");
    EXPECT_STREQ(g.r.horaRecibo, "14:30:05");
    EXPECT_STREQ(g.r.mensagemRecibo, " Declaracao recebida");

    // A text the check refuses leaves the receipt that was there, and no
    // receipt fields filled.
    EXPECT_EQ(g.gravar(forjado()), ResultadoGravacaoRecibo::Rejeitado);
    EXPECT_TRUE(qnd::testing::file_contents(g.recibo) == bom);
    EXPECT_STREQ(g.r.dataRecibo, "");
    EXPECT_STREQ(g.r.codigoAutenticacao, "");
    EXPECT_STREQ(g.r.mensagemRecibo, "");
    EXPECT_EQ(nomes_em(g.pastas.raiz), (std::vector<std::string>{"12345678.REC", "config"})) << "no temporary left";

    // The check reads the bytes from the disk, not the caller's copy.
    std::string visto;
    const auto r = gravar_recibo_conferido(g.r, "texto do servidor", [&](RegistroDeclaracao& x) {
        EXPECT_NE(std::string(x.caminhoRecibo), g.recibo.string());
        visto = qnd::testing::file_contents(x.caminhoRecibo);
        return 0;
    });
    EXPECT_EQ(r, ResultadoGravacaoRecibo::Rejeitado);
    EXPECT_EQ(visto, "texto do servidor");
}

TEST(GravarReciboConferido, NothingCanBeCreatedBesideTheReceipt) {
    Gravacao g;
    qnd::copiar_campo(g.r.caminhoRecibo, (g.pastas.raiz / "nao" / "existe.REC").string());
    EXPECT_EQ(g.gravar(gerar_recibo(OpcoesRecibo{})), ResultadoGravacaoRecibo::NaoAbriu);
    g.r.caminhoRecibo[0] = '\0';
    EXPECT_EQ(g.gravar(gerar_recibo(OpcoesRecibo{})), ResultadoGravacaoRecibo::NaoAbriu);
}

TEST(GravarArquivoRecibo, ARejectedReceiptKeepsTheOneThatWasThere) {
    Gravacao g;
    const std::string bom = gerar_recibo(OpcoesRecibo{});
    gravar_texto(g.recibo, bom);
    int erro = 0;
    EXPECT_EQ(qnd::core::GravarArquivoRecibo(g.r, forjado().c_str(), &erro, qnd::core::autenticador_pandrel()), 0);
    EXPECT_EQ(erro, 6495);
    EXPECT_TRUE(qnd::testing::file_contents(g.recibo) == bom);
}

TEST(AfastarReciboInvalido, MovesAsideUnderAFreeName) {
    Gravacao g;
    gravar_texto(g.recibo, "primeiro");
    fs::path destino;
    ASSERT_TRUE(afastar_recibo_invalido(g.r, &destino));
    EXPECT_EQ(destino, fs::path(g.recibo.string() + ".invalido"));
    EXPECT_FALSE(fs::exists(g.recibo));

    gravar_texto(g.recibo, "segundo");
    ASSERT_TRUE(afastar_recibo_invalido(g.r, &destino));
    EXPECT_EQ(destino, fs::path(g.recibo.string() + ".invalido.1"));
    EXPECT_EQ(qnd::testing::file_contents(g.recibo.string() + ".invalido"), "primeiro") << "never replaced";
    EXPECT_EQ(qnd::testing::file_contents(destino), "segundo");

    EXPECT_FALSE(afastar_recibo_invalido(g.r)) << "nothing left to move";
}

}  // namespace

// A send killed mid-way leaves its work folder; the first send of a later
// process into the same folder removes it, whatever process its number
// names now, and leaves alone a live send's folder and whatever of the
// user's merely looks alike. (A folder so fresh that its lock is not taken
// yet is kept by its folder's birth lock: core/tests/envio.)
TEST(PastaTrabalhoEnvio, TheNextSendRemovesOnlyAKilledSendsFolder) {
    // A process that ran and is gone, and one that runs while the test does.
    const pid_t morto = ::fork();
    ASSERT_GE(morto, 0);
    if (morto == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(morto, nullptr, 0), morto);
    const pid_t vivo = ::fork();
    ASSERT_GE(vivo, 0);
    if (vivo == 0) {
        ::pause();
        ::_exit(0);
    }

    const Pastas p("trabalho");
    const fs::path abandonada = p.raiz / (".quendaloft-envio-" + std::to_string(morto) + "-Ab12Cd");
    fs::create_directories(abandonada);
    gravar_texto(abandonada / "12345678.SEL", "selado de um envio morto");
    // Its number names a running process, but nobody holds it: a number
    // given again, or one of another pid namespace.
    const fs::path numero_vivo = p.raiz / (".quendaloft-envio-" + std::to_string(vivo) + "-Xy34Zw");
    fs::create_directories(numero_vivo);
    gravar_texto(numero_vivo / "12345678.LMP", "copia de um envio morto");
    const fs::path do_usuario = p.raiz / ".quendaloft-envio-minha";
    fs::create_directories(do_usuario);
    gravar_texto(p.raiz / (".quendaloft-envio-" + std::to_string(morto) + "-Zz9Yy8"), "um arquivo do usuario");

    // The sends run in a process of their own: the cleaner looks at a folder
    // once per process.
    const pid_t envio = ::fork();
    ASSERT_GE(envio, 0);
    if (envio == 0) {
        // The sends' folders go with their objects, before the process ends.
        const auto enviar = [&] {
            qnd::core::PastaTrabalhoEnvio viva;
            if (!viva.criar(p.raiz)) return 2;
            const fs::path caminho_vivo = viva.caminho();
            gravar_texto(caminho_vivo / "12345678.SEL", "selado do envio vivo");
            if (fs::exists(abandonada) || fs::exists(numero_vivo)) return 3;
            qnd::core::PastaTrabalhoEnvio outra;
            if (!outra.criar(p.raiz) || outra.caminho() == caminho_vivo) return 4;
            if (!fs::exists(caminho_vivo / "12345678.SEL")) return 5;  // a live send's folder stays
            return 0;
        };
        ::_exit(enviar());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(envio, &status, 0), envio);
    ::kill(vivo, SIGKILL);
    ::waitpid(vivo, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(fs::is_directory(do_usuario));
    EXPECT_TRUE(fs::is_regular_file(p.raiz / (".quendaloft-envio-" + std::to_string(morto) + "-Zz9Yy8")))
        << "a file is no send's folder";
    EXPECT_EQ(nomes_em(p.raiz),
              (std::vector<std::string>{".quendaloft-envio-" + std::to_string(morto) + "-Zz9Yy8",
                                        ".quendaloft-envio-minha", "config"}));
}
