// A monthly declaration through the core's exports: identified (with the
// tax-code table brought up to the server's version from a local web server,
// after the user's consent), validated by this library loaded at run time,
// and sealed; then a declaration with a code of no table is rejected with the
// error report beside it.
#include "core/registro_declaracao.hpp"
#include "core/selagem.hpp"
#include "core/tests/servidor_web.hpp"
#include "platform/paths.hpp"
#include "platform/testing/scoped_current_folder.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"
#include "validators/monthly/tests/ambiente_plvt.hpp"
#include "validators/tables/chave_tabela.hpp"
#include "validators/tables/escritor_tabela.hpp"

#include <unistd.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
namespace esc = qnd::tabelas::escrita;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::VariavelAmbiente;
using qnd::testing::plvt::DeclaracaoPlvt;

using FnRegistro = int (*)(void*, RegistroDeclaracao*);

TEST(EntregaMensal, IdentifiedValidatedAndSealedWithTheTableBroughtUpToDate) {
    const qnd::testing::ScopedNoProxy sem_proxy;
    const fs::path raiz = qnd::testing::pasta_limpa(qnd::testing::test_name());
    const fs::path config = raiz / "config", declaracoes = raiz / "declaracoes", trabalho = raiz / "trabalho";
    for (const fs::path& p : {config, declaracoes, trabalho}) fs::create_directories(p);
    // The core reads Qnd-lft.ini and Korvane32.ini from the folder named here. The process id in
    // the prefix gives each test process its own names.
    VariavelAmbiente windir("QND_WINDIR", config.string());
    VariavelAmbiente memoria("QND_SHM_PREFIX", "umbrevix" + std::to_string(getpid()));
    gravar_texto(config / "Qnd-lft.ini", "[Qnd-lft]\r\nPath=" + (raiz / "instalacao").string() + "\r\n");

    // The installed table is older than the server's, which alone knows code 7777-77.
    const esc::Codigo2005 sempre{"01", "123456", 'M', "20050100", "00000000", "SSSSSSSS"};
    // Code 7777-77 is known only to the newer table, so the R20 debit below passes only after the
    // update has happened.
    const esc::Codigo2005 novo{"01", "777777", 'M', "20060100", "00000000", "SSSSSSSS"};
    // The installed table, version 200601old, holds only 1234-56.
    ASSERT_EQ(esc::gravar_tabela(qnd::paths::installation_data_dir() / "PLVT2005.DAT", esc::texto_2005("200601old", {sempre})), 0);
    const std::string do_servidor = qnd::tabelas::embaralhar(esc::texto_2005("200602new", {sempre, novo}));
    fs::create_directories(raiz / "web" / "publico" / "korvane");
    gravar_texto(raiz / "web" / "publico" / "korvane" / "PLVT2005.DAT", do_servidor);
    qnd::core::testes::ServidorWeb web(raiz);
    // An empty host means the web server failed to start, and nothing after this line could work.
    ASSERT_FALSE(web.host.empty()) << "the web server did not start";

    recepcao::Configuracao c = teste::configuracao_servidor(teste::kChaveRecibo, (raiz / "recebidos").string());
    c.consulta.data_hora = "20060410103000";
    // The reception server advertises version 200602new together with the CRC-32 of the same bytes
    // the web server serves.
    c.consulta.versoes = {"P200602new;" + std::to_string(qnd::crc32_of(do_servidor.data(), do_servidor.size())) + ";"};
    recepcao::ServidorRecepcao servidor(c);
    std::string falha;
    ASSERT_TRUE(servidor.iniciar(falha)) << falha;
    // The core is pointed at the reception server's port on the loopback address and at the web
    // server's host.
    gravar_texto(config / "Korvane32.ini", teste::texto_korvane({"127.0.0.1"}, {"127.0.0.1"}, servidor.porta()) +
                                               "ServidorWeb=" + web.host + "\r\n");

    qnd::testing::ScopedCurrentFolder corrente(trabalho);
    const qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    const auto identificar = dravenol.function<FnRegistro>("IdentificarDeclaracao");
    const auto validar = dravenol.function<FnRegistro>("ValidarDeclaracao");
    ASSERT_TRUE(identificar && validar);

    DeclaracaoPlvt d;
    // The R10 line carries a day-style period and the R20 line a month-style one. 7777-77 on the
    // second line needs the updated table.
    d.obrigatorios().debito(10, "01", "123456", 'M', "20060300").debito(20, "01", "777777", 'M', "200603");
    d.recibo("RECIBO DA DECLARACAO");
    const auto linhas = d.linhas("11222333.DEC");
    const fs::path dec = qnd::testing::plvt::gravar(declaracoes, "11222333.DEC", linhas);

    RegistroDeclaracao r;
    qnd::reset(r);
    r.modoChamada = 2;
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, dec.string());
    {
        // The responder answers yes to the out-of-date table question. Its scope ends before
        // validation, so later questions are not answered by it.
        qnd::testing::ScriptedResponder respostas;
        respostas.expect(qnd::core::testes::kPerguntaTabelaDesatualizada, qnd::IDYES);
        ASSERT_EQ(identificar(nullptr, &r), 0);
    }
    EXPECT_EQ(r.tipoDeclaracao, 1430);
    EXPECT_STREQ(r.bibliotecaValidador, "UMBREVIX.DLL");
    EXPECT_STREQ(r.versaoValidador, "200602new") << "read back through the library's VersaoPlvt";
    // The update replaced the installed file with the server's bytes exactly.
    EXPECT_TRUE(qnd::testing::file_contents(qnd::paths::installation_data_dir() / "PLVT2005.DAT") == do_servidor);

    ASSERT_EQ(validar(nullptr, &r), 0);
    // The control number is the 10 characters at column 101 of the header line, the same column
    // Chamada passes by default.
    EXPECT_EQ(std::string(r.numeroControle), linhas[0].substr(101, 10));
    std::size_t copia = 0;
    // The registered size covers seven lines, header through T9. Each line loses its 10-character
    // control value and gains CR LF; for example a 120-character line counts 112.
    for (std::size_t i = 0; i < 7; ++i) copia += linhas[i].size() - 10 + 2;
    EXPECT_EQ(qnd::core::tamanho_registrado(trabalho / "11222333.SEL").value_or(0), copia);
    // Neither the validated copy nor a report is left behind after a successful seal.
    EXPECT_FALSE(fs::exists(trabalho / "11222333.LMP"));
    EXPECT_FALSE(fs::exists(declaracoes / "ERRO.TXT"));

    // A code that no table knows: rejected, with the report beside the declaration.
    fs::remove(trabalho / "11222333.SEL");
    DeclaracaoPlvt errada;
    errada.obrigatorios().debito(10, "01", "888888", 'M', "20060300");
    // The same file name is overwritten, so r.caminhoDeclaracao still points at it.
    qnd::testing::plvt::gravar(declaracoes, "11222333.DEC", errada.linhas("11222333.DEC"));
    qnd::reset(r);
    r.modoChamada = 2;
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, dec.string());
    {
        qnd::testing::ScriptedResponder nenhuma;  // up to date: nothing is asked
        ASSERT_EQ(identificar(nullptr, &r), 0);
    }
    EXPECT_EQ(validar(nullptr, &r), 5001);
    EXPECT_NE(qnd::testing::file_contents(declaracoes / "ERRO.TXT").find(qnd::latin1(u8"Linha 00005 - O código 8888-88 não deve ser").str()),
              std::string::npos);
    EXPECT_FALSE(fs::exists(trabalho / "11222333.SEL"));
    EXPECT_FALSE(fs::exists(trabalho / "11222333.LMP"));
}

}  // namespace
