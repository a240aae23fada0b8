// The preparation steps of identification against the real transmission
// library: the server's date and version text from the reception server on
// loopback, the tax table downloaded from a local web server, its version read
// back through the scripted validator's VersaoPlvt.
#include "core/operacoes.hpp"
#include "core/registro_declaracao.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/servidor_web.hpp"
#include "platform/paths.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/crc32.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::kPerguntaTabelaDesatualizada;
using qnd::core::testes::Pastas;
using qnd::core::testes::VariavelAmbiente;

TEST(PreparacaoComServidor, ServerDateAndTableUpdateThroughTheTransmissionLibrary) {
    const qnd::testing::ScopedNoProxy sem_proxy;
    Pastas p("preparacao-servidor");
    // QND_SHM_PREFIX gets a value containing the process id, so it differs between processes
    // running this test at once.
    VariavelAmbiente memoria("QND_SHM_PREFIX", "coreb" + std::to_string(getpid()));

    std::string nova = "1200601new\r\n";
    // Each row is 42 bytes, so 3000 rows make a table of about 126 KB behind its version line.
    for (int i = 0; i < 3000; ++i) nova += "101 " + std::to_string(1000 + i) + " 01 M 20050101 00000000 SSSSSSSS\r\n";
    fs::create_directories(p.raiz / "web" / "publico" / "korvane");
    gravar_texto(p.raiz / "web" / "publico" / "korvane" / "PLVT2005.DAT", nova);
    qnd::core::testes::ServidorWeb web(p.raiz);
    ASSERT_FALSE(web.host.empty()) << "the web server did not start";

    recepcao::Configuracao c = teste::configuracao_servidor(teste::kChaveRecibo, (p.raiz / "recebidos").string());
    c.consulta.data_hora = "20260315103000";
    // The server advertises the version with the CRC-32 of the exact bytes served. The first
    // character of the version field is not stored, since 200601new is what is read back below.
    c.consulta.versoes = {"P200601new;" + std::to_string(qnd::crc32_of(nova.data(), nova.size())) + ";"};
    recepcao::ServidorRecepcao servidor(c);
    std::string falha;
    ASSERT_TRUE(servidor.iniciar(falha)) << falha;

    // Reception points at the loopback server's port, and downloads point at the local web server.
    gravar_texto(p.config / "Korvane32.ini", teste::texto_korvane({"127.0.0.1"}, {"127.0.0.1"}, servidor.porta()) +
                                                 "ServidorWeb=" + web.host + "\r\n");
    gravar_texto(p.config / "Qnd-lft.ini", "[Qnd-lft]\r\nPath=" + (p.raiz / "instalacao").string() + "\r\n");

    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.bibliotecaValidador, "VALIDADORFALSO.DLL");
    qnd::core::OperacoesPreparacao& ops = qnd::core::operacoes_padrao();
    ASSERT_EQ(ops.data_servidor(r), 200);
    // The server's 20260315103000 is stored as day, month, year: 15032026.
    EXPECT_STREQ(r.dataServidor, "15032026");

    ops.versao_tabela_validador(r);
    EXPECT_STREQ(r.versaoValidador, "         ") << "no table installed yet";
    qnd::testing::ScriptedResponder respostas;
    // The outdated-table question must be answered yes for the download to happen.
    respostas.expect(kPerguntaTabelaDesatualizada, qnd::IDYES);
    EXPECT_EQ(ops.atualizar_tabela_tributos(nullptr, r), 200);
    EXPECT_STREQ(r.versaoValidador, "200601new");
    // The installed table matches the downloaded file byte for byte, in the data folder named by
    // Qnd-lft.ini.
    EXPECT_TRUE(qnd::testing::file_contents(qnd::paths::installation_data_dir() / "PLVT2005.DAT") == nova);

    // Up to date now: nothing is asked, the table's CRC is checked.
    ops.versao_tabela_validador(r);
    EXPECT_EQ(ops.atualizar_tabela_tributos(nullptr, r), 200);
    gravar_texto(qnd::paths::installation_data_dir() / "PLVT2005.DAT", nova + "x");
    // Appending one byte changes the CRC, so the same server version now yields 5037.
    EXPECT_EQ(ops.atualizar_tabela_tributos(nullptr, r), 5037);
}

}  // namespace
