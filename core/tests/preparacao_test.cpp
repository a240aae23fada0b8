// The preparation steps: the server's date, the tax table's version and
// update (over a double of the transmission library and the scripted
// validator's VersaoPlvt), the write test and the free space on configured
// volumes.
#include "core/preparacao.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/servidor_web.hpp"
#include "platform/paths.hpp"
#include "platform/testing/file_access_override.hpp"
#include "platform/testing/local_time.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::kPerguntaTabelaDesatualizada;
using qnd::core::testes::Pastas;
using qnd::core::testes::VariavelAmbiente;

// 12 March 2026, 10:00 local time.
std::time_t quando() { return qnd::testing::local_time(2026, 3, 12, 10); }

// Double of ConsultaServidor: the rc_ fields pick each call's return code, outputs are written
// only when that code is 200, versao is the raw version text handed back, and atualizacoes counts
// download attempts.
class ServidorFalso : public qnd::core::ConsultaServidor {
public:
    int rc_data_hora = 200;
    int rc_versao = 200;
    std::string versao;
    int rc_atualizar = 200;
    std::string tabela_nova;  // written by the update
    int atualizacoes = 0;

    int data_hora(std::time_t* agora) override {
        if (rc_data_hora == 200) *agora = quando();
        return rc_data_hora;
    }
    // Copies at most 511 bytes of versao and fills in the server time and "200" in erro. The
    // update fills dataServidor from this time, giving 12032026 from quando.
    int versao_data_hora(char* out, std::time_t* agora, char* erro) override {
        if (rc_versao != 200) return rc_versao;
        versao.copy(out, 511);
        *agora = quando();
        std::snprintf(erro, 16, "200");
        return 200;
    }
    int atualizar_tabela(const char* remoto, const char* local) override {
        ++atualizacoes;
        // Every download must ask for the fixed table file name, whichever local path the code
        // chooses.
        EXPECT_STREQ(remoto, "PLVT2005.DAT");
        if (rc_atualizar == 200) gravar_texto(local, tabela_nova);
        return rc_atualizar;
    }
};

// Codes 200, 1001, 1005, 1011 and 1012 pass through, 2000 and 1004 become 5030, and 1009 and 404
// become 5031. The date is written as 12032026 only on 200 and is left empty otherwise.
TEST(DataServidor, ResultsAndTheirCodes) {
    const struct { int rc; int esperado; } casos[] = {
        {200, 200}, {1001, 1001}, {1005, 1005}, {1011, 1011}, {1012, 1012},
        {2000, 5030}, {1004, 5030}, {1009, 5031}, {404, 5031},
    };
    for (const auto& c : casos) {
        RegistroDeclaracao r;
        qnd::reset(r);
        ServidorFalso s;
        s.rc_data_hora = c.rc;
        EXPECT_EQ(qnd::core::data_servidor(r, s), c.esperado) << c.rc;
        EXPECT_STREQ(r.dataServidor, c.rc == 200 ? "12032026" : "");
    }
}

// Per-test setup: its own folders, an installation folder named in Qnd-lft.ini, the table path
// derived from it, a reset record that uses the scripted validator, and a ServidorFalso.
struct Tabela {
    Pastas pastas;
    fs::path instalacao;
    fs::path tabela;
    RegistroDeclaracao r{};
    ServidorFalso servidor;

    explicit Tabela(const std::string& nome) : pastas(nome), instalacao(pastas.raiz / "instalacao") {
        fs::create_directories(instalacao);
        // The spaces around the path check that the Path value is trimmed; the table path
        // comparison in the first test depends on it.
        gravar_texto(pastas.config / "Qnd-lft.ini", "[Qnd-lft]\r\nPath= " + instalacao.string() + " \r\n");
        // Read only after the ini is written, since installation_data_dir comes from it.
        tabela = qnd::paths::installation_data_dir() / qnd::core::kTabelaTributos;
        qnd::reset(r);
        qnd::copiar_campo(r.bibliotecaValidador, "VALIDADORFALSO.DLL");
    }
    // A leading 1, then the version, then one data row. The version read back from such a file is
    // the text passed in.
    static std::string conteudo(const std::string& versao) { return "1" + versao + "\r\n101 1234 56 M 20050101 00000000 SSSSSSSS\r\n"; }
    // One leading character, the version, the CRC-32 of the given contents, then a trailing field.
    std::string versao_servidor(const std::string& versao, const std::string& conteudo_tabela) const {
        return "X" + versao + ";" + std::to_string(qnd::crc32_of(conteudo_tabela.data(), conteudo_tabela.size())) + ";resto";
    }
    // Reads the local version into r before the update, the same order the server test uses.
    int rodar() {
        qnd::core::versao_tabela_validador(r);
        return qnd::core::atualizar_tabela_tributos(nullptr, r, servidor, tabela);
    }
};

TEST(TabelaTributos, TheTableLivesInTheConfiguredFolder) {
    Tabela t("tabela-pasta");
    EXPECT_EQ(t.tabela, t.instalacao / "PLVT2005.DAT");
    gravar_texto(t.tabela, Tabela::conteudo("200601abc"));
    qnd::core::versao_tabela_validador(t.r);
    EXPECT_STREQ(t.r.versaoValidador, "200601abc");
    // A library without VersaoPlvt, or one that cannot be found, leaves the field as nine spaces.
    qnd::copiar_campo(t.r.bibliotecaValidador, "VELTRA32.DLL");
    qnd::core::versao_tabela_validador(t.r);
    EXPECT_STREQ(t.r.versaoValidador, "         ") << "no VersaoPlvt";
    qnd::copiar_campo(t.r.bibliotecaValidador, "NAOEXISTE.DLL");
    qnd::core::versao_tabela_validador(t.r);
    EXPECT_STREQ(t.r.versaoValidador, "         ");
}

TEST(TabelaTributos, UpToDateTableIsCheckedByItsCrc) {
    Tabela t("tabela-em-dia");
    const std::string atual = Tabela::conteudo("200601abc");
    gravar_texto(t.tabela, atual);
    t.servidor.versao = t.versao_servidor("200601abc", atual);
    // nenhuma scripts no answers, so these runs are expected to ask no question.
    qnd::testing::ScriptedResponder nenhuma;
    EXPECT_EQ(t.rodar(), 200);
    // The same query also fills the server date.
    EXPECT_STREQ(t.r.dataServidor, "12032026");
    // Same version, different bytes: the CRC no longer matches.
    gravar_texto(t.tabela, atual + "dano");
    EXPECT_EQ(t.rodar(), 5037) << "damaged, asked nothing";
    EXPECT_EQ(t.servidor.atualizacoes, 0);
}

TEST(TabelaTributos, OutdatedTableIsUpdatedWhenTheUserAgrees) {
    const std::string velha = Tabela::conteudo("200501old");
    const std::string nova = Tabela::conteudo("200601new");
    {
        Tabela t("tabela-recusa");
        gravar_texto(t.tabela, velha);
        t.servidor.versao = t.versao_servidor("200601new", nova);
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(kPerguntaTabelaDesatualizada, qnd::IDNO);
        // Refusing gives 5034 with no download, and the single question carries the program's
        // caption and the question icon.
        EXPECT_EQ(t.rodar(), 5034);
        EXPECT_EQ(t.servidor.atualizacoes, 0);
        ASSERT_EQ(respostas.seen().size(), 1u);
        EXPECT_EQ(respostas.seen()[0].caption, "Quendaloft");
        EXPECT_EQ(respostas.seen()[0].icon, qnd::Icon::Question);
    }
    // After a yes, a cancelled download gives 5034 like a refusal, and a missing file gives 5035.
    // A download whose bytes do not match the advertised CRC gives 5038, whether it is the old
    // table or a damaged new one.
    const struct { const char* nome; int rc_atualizar; std::string baixada; int esperado; } casos[] = {
        {"updated", 200, nova, 200},
        {"cancelled", 2000, nova, 5034},
        {"not found", 404, nova, 5035},
        {"still the old version", 200, velha, 5038},
        {"new version, damaged", 200, nova + "x", 5038},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Tabela t("tabela-atualiza");
        gravar_texto(t.tabela, velha);
        t.servidor.versao = t.versao_servidor("200601new", nova);
        t.servidor.rc_atualizar = c.rc_atualizar;
        t.servidor.tabela_nova = c.baixada;
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(kPerguntaTabelaDesatualizada, qnd::IDYES);
        EXPECT_EQ(t.rodar(), c.esperado);
        // Each case downloads exactly once, even when the result is rejected.
        EXPECT_EQ(t.servidor.atualizacoes, 1);
        if (c.esperado == 200) {
            EXPECT_STREQ(t.r.versaoValidador, "200601new");
            EXPECT_EQ(qnd::testing::file_contents(t.tabela), nova);
        } else {
            // A download that failed or is not the server's table replaces nothing.
            EXPECT_EQ(qnd::testing::file_contents(t.tabela), velha);
        }
        // Only the table remains in its folder, so a rejected or failed download leaves no second
        // file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(t.tabela.parent_path()), fs::directory_iterator()), 1);
    }
}

// The version query answered by the double, the download by the real
// transmission library from a local web server.
class ServidorComDownloadReal : public ServidorFalso {
public:
    // Counts the attempt and hands the download to the transmission library through
    // consulta_korvane.
    int atualizar_tabela(const char* remoto, const char* local) override {
        ++atualizacoes;
        return qnd::core::consulta_korvane()->atualizar_tabela(remoto, local);
    }
};

TEST(TabelaTributos, UpdateFromARealWebServer) {
    const qnd::testing::ScopedNoProxy sem_proxy;
    Tabela t("tabela-http");
    const std::string velha = Tabela::conteudo("200501old");
    std::string nova = Tabela::conteudo("200601new");
    // 5000 extra rows of 42 bytes make a download of about 210 KB.
    for (int i = 0; i < 5000; ++i) nova += "101 " + std::to_string(1000 + i) + " 01 M 20050101 00000000 SSSSSSSS\r\n";
    fs::create_directories(t.pastas.raiz / "web" / "publico" / "korvane");
    gravar_texto(t.pastas.raiz / "web" / "publico" / "korvane" / "PLVT2005.DAT", nova);
    qnd::core::testes::ServidorWeb web(t.pastas.raiz);
    ASSERT_FALSE(web.host.empty()) << "the web server did not start";
    // Only the web host is configured; the version query stays with the double.
    gravar_texto(t.pastas.config / "Korvane32.ini", "[Recepcao]\r\nServidorWeb=" + web.host + "\r\n");
    fs::remove_all(t.instalacao);  // the update makes the folder

    ServidorComDownloadReal servidor;
    servidor.versao = t.versao_servidor("200601new", nova);
    qnd::testing::ScriptedResponder respostas;
    respostas.expect(kPerguntaTabelaDesatualizada, qnd::IDYES);
    qnd::core::versao_tabela_validador(t.r);
    EXPECT_EQ(qnd::core::atualizar_tabela_tributos(nullptr, t.r, servidor, t.tabela), 200);
    EXPECT_TRUE(qnd::testing::file_contents(t.tabela) == nova) << "the table downloaded byte for byte";
    EXPECT_STREQ(t.r.versaoValidador, "200601new");

    // A table the server does not have: the old one stays.
    gravar_texto(t.tabela, velha);
    // With the file gone from the web server the real download fails, and the result is mapped to
    // 5035 like the double's 404.
    fs::remove(t.pastas.raiz / "web" / "publico" / "korvane" / "PLVT2005.DAT");
    respostas.expect(kPerguntaTabelaDesatualizada, qnd::IDYES);
    qnd::core::versao_tabela_validador(t.r);
    EXPECT_EQ(qnd::core::atualizar_tabela_tributos(nullptr, t.r, servidor, t.tabela), 5035);
    EXPECT_TRUE(qnd::testing::file_contents(t.tabela) == velha) << "a failed update leaves the old table";
}

TEST(TabelaTributos, VersionQueryFailures) {
    // Codes 1011, 1012 and 5036 pass through, 2000 and 1004 become 5032, and 1005 and 1001 become
    // 5033. A 200 answer whose text has no CRC field, or is empty, gives 5036.
    const struct { int rc; std::string versao; int esperado; } casos[] = {
        {1011, "", 1011}, {1012, "", 1012}, {5036, "", 5036}, {2000, "", 5032}, {1004, "", 5032},
        {1005, "", 5033}, {1001, "", 5033}, {200, "X200601new", 5036}, {200, "", 5036},
    };
    for (const auto& c : casos) {
        Tabela t("tabela-consulta");
        t.servidor.rc_versao = c.rc;
        t.servidor.versao = c.versao;
        qnd::testing::ScriptedResponder nenhuma;
        EXPECT_EQ(t.rodar(), c.esperado) << c.rc << " " << c.versao;
    }
}

TEST(TesteGravacao, ConfiguredVolumesGiveTheirTexts) {
    Pastas p("teste-gravacao");
    const fs::path protegido = p.raiz / "protegido", ausente = p.raiz / "ausente", livre = p.raiz / "livre";
    for (const auto& d : {protegido, ausente, livre}) fs::create_directories(d);
    // A: is a read-only diskette and B: is a diskette that is not present; the other folders are
    // on no configured volume.
    gravar_texto(p.config / "volumes.ini", "[A:]\r\nRoot=" + protegido.string() + "\r\nKind=diskette\r\nReadOnly=1\r\n" +
                                               "[B:]\r\nRoot=" + ausente.string() + "\r\nKind=diskette\r\nPresent=0\r\n");
    // Only a writable folder returns 1, with an empty message; each failing cause returns 0 with
    // its own text.
    const struct { fs::path pasta; int esperado; const char* texto; } casos[] = {
        {protegido, 0, "Por favor, verifique se o disquete est\xE1 protegido."},
        {ausente, 0, "Por favor, verifique se o disquete est\xE1 na unidade."},
        {p.raiz / "nao-existe", 0, "Por favor, verifique se existe a unidade escolhida."},
        {livre, 1, ""},
    };
    for (const auto& c : casos) {
        char mensagem[1024] = "";
        EXPECT_EQ(qnd::core::teste_gravacao(c.pasta.c_str(), mensagem, sizeof mensagem), c.esperado) << c.pasta;
        EXPECT_STREQ(mensagem, c.texto);
        // The probe file is removed, or never made, in every case.
        EXPECT_FALSE(fs::exists(c.pasta / "~test.dat"));
    }
    char curta[8] = "";
    // The text is cut to the buffer: 8 bytes hold 7 characters and the terminator.
    EXPECT_EQ(qnd::core::teste_gravacao(protegido.c_str(), curta, sizeof curta), 0);
    EXPECT_STREQ(curta, "Por fav");
}

// A folder that refuses the user's write says so; one on a diskette keeps
// the diskette's text, as every other cause there does.
TEST(TesteGravacao, AFolderThatRefusesTheUserSaysSo) {
    Pastas p("teste-gravacao-permissao");
    const fs::path fechada = p.raiz / "fechada", disquete = p.raiz / "disquete";
    for (const auto& d : {fechada, disquete}) {
        fs::create_directories(d);
        // 0555 gives read and search permission but no write permission.
        fs::permissions(d, fs::perms(0555));
    }
    gravar_texto(p.config / "volumes.ini", "[A:]\r\nRoot=" + disquete.string() + "\r\nKind=diskette\r\n");
    const struct { fs::path pasta; const char* texto; } casos[] = {
        {fechada, "Por favor, verifique se a pasta da declara\xE7\xE3o permite grava\xE7\xE3o."},
        {disquete, "Por favor, verifique se o disquete est\xE1 corretamente formatado."},
    };
    // Removes the test's file-access override so the writes run as the user; the assertion stops
    // the test if that could not be done.
    const qnd::testing::WithoutFileAccessOverride como_usuario;
    ASSERT_TRUE(como_usuario.active());
    for (const auto& c : casos) {
        char mensagem[1024] = "";
        EXPECT_EQ(qnd::core::teste_gravacao(c.pasta.c_str(), mensagem, sizeof mensagem), 0) << c.pasta;
        EXPECT_STREQ(mensagem, c.texto);
        // A refused write leaves nothing in the folder.
        EXPECT_TRUE(fs::is_empty(c.pasta));
    }
}

TEST(EspacoLivre, SmallVolumeRefusesLargeDeclarations) {
    Pastas p("espaco-livre");
    const fs::path pequeno = p.raiz / "pequeno", grande = p.raiz / "grande";
    fs::create_directories(pequeno);
    fs::create_directories(grande);
    // P: reports 2,500,000 bytes and G: reports 4,000,000,000; the declaration file itself lives
    // outside both.
    gravar_texto(p.config / "volumes.ini", "[P:]\r\nRoot=" + pequeno.string() + "\r\nCapacity=2500000\r\n[G:]\r\nRoot=" +
                                               grande.string() + "\r\nCapacity=4000000000\r\n");
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = 1800;
    const fs::path dec = p.raiz / "12345678.DEC";
    qnd::copiar_campo(r.caminhoDeclaracao, dec.string());
    // For type 1800 on P:, up to 2 MiB (2,097,152 bytes) passes, while 3 MiB (3,145,728) exceeds
    // the 2,500,000 capacity and gives 5024. Type 1880 is refused on P: even at 1 MiB but passes
    // at 3 MiB on G:.
    const struct { std::size_t tamanho; int tipo; fs::path pasta; int esperado; } casos[] = {
        {(1u << 20) - 1, 1800, pequeno, 0},
        {1u << 20, 1800, pequeno, 0},
        {2u << 20, 1800, pequeno, 0},
        {3u << 20, 1800, pequeno, 5024},
        {1u << 20, 1880, pequeno, 5024},
        {3u << 20, 1880, grande, 0},
    };
    for (const auto& c : casos) {
        gravar_texto(dec, std::string(c.tamanho, 'd'));
        r.tipoDeclaracao = c.tipo;
        EXPECT_EQ(qnd::core::espaco_livre(r, c.pasta), c.esperado) << c.tamanho << " " << c.tipo;
    }
    // Removing the declaration makes even G: answer 5024.
    fs::remove(dec);
    EXPECT_EQ(qnd::core::espaco_livre(r, grande), 5024) << "a declaration whose length cannot be read";
}

}  // namespace
