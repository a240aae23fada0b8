// The receipt the server sends, read back by the core's exported receipt
// check with the layout its identification gives each type and year: the
// short layout (a two-digit year) for types 71 to 74 of 1996 and 1997.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/registro_declaracao.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/tests/cliente_teste.hpp"
#include "tools/reception-server/tests/processo_servidor.hpp"

namespace {

namespace fs = std::filesystem;
using FnRecibo = int (*)(RegistroDeclaracao*);

}  // namespace

TEST(ReceiptForTheCore, EachLayoutIsAcceptedByTheReceiptCheck) {
    const std::string chave_recibo = "chave da recepcao de teste";
    // LeArquivoRecibo verifies the authentication code against the key written here, so it must
    // match config.chave_recibo below.
    recepcao::teste::configurar_chave_recibo(chave_recibo);  // what Pandrel32 checks against
    qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    // The check is looked up by its exported name and called the way the core calls it, through a
    // RegistroDeclaracao.
    const auto ler_recibo = dravenol.function<FnRecibo>("LeArquivoRecibo");
    ASSERT_NE(ler_recibo, nullptr);

    const fs::path pasta = qnd::testing::scratch_folder();
    recepcao::Configuracao config;
    config.chave_servidor_pem = recepcao::teste::chaves().servidor_pem;
    config.chave_arquivo_pem = recepcao::teste::chaves().arquivo_publico_pem;
    config.chave_recibo = chave_recibo;
    config.pasta_recebidos = pasta / "recebidos";
    config.porta = 0;
    // The server runs inside the test process on a port the system picks, read back with
    // servidor.porta().
    recepcao::ServidorRecepcao servidor(config);
    std::string erro;
    ASSERT_TRUE(servidor.iniciar(erro)) << erro;

    struct Caso {
        int tipo;
        int ano;
        int curta;  // reciboDataCurta as identification sets it
    };
    // Types 71 and 74 in 1996 or 1997 expect the short layout; 71 in 1998 and 1730 in 2026 expect
    // the long one.
    for (const Caso& c : {Caso{71, 1997, 1}, Caso{74, 1996, 1}, Caso{71, 1998, 0}, Caso{1730, 2026, 0}}) {
        const std::string id = "0123456789:0:0000000000:A:  :" + std::to_string(c.ano) + ":0:4";
        const std::string d = recepcao::teste::dados(3000, static_cast<unsigned>(c.tipo));
        const std::time_t antes = std::time(nullptr);
        const auto r = recepcao::teste::entregar(servidor.porta(),
                                                 recepcao::teste::cabecalho(c.tipo, d.size(), "12345678909", id), d);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->codigo, 302) << c.tipo;
        // One file per case, for example "71-1997.REC", holding the receipt text exactly as sent.
        const fs::path arquivo = pasta / (std::to_string(c.tipo) + "-" + std::to_string(c.ano) + ".REC");
        std::ofstream(arquivo, std::ios::binary) << r->texto;

        // Each receipt is read under both layouts, so the test shows both that the correct one is
        // accepted and that the wrong one is rejected.
        for (const int curta : {0, 1}) {
            RegistroDeclaracao reg;
            // reset clears the whole record, so fields not set here do not carry over from the
            // previous iteration.
            qnd::reset(reg);
            reg.tipoDeclaracao = c.tipo;
            reg.reciboDataCurta = curta;
            reg.modoChamada = 0;
            qnd::copiar_campo(reg.niContribuinte, "12345678909");
            qnd::copiar_campo(reg.numeroControle, "0123456789");
            qnd::copiar_campo(reg.caminhoRecibo, arquivo.string());
            const int aceito = ler_recibo(&reg);
            if (curta != c.curta) {
                // Read with the other layout the date and code are misplaced.
                EXPECT_EQ(aceito, 0) << c.tipo << " " << c.ano << " read with reciboDataCurta " << curta;
                continue;
            }
            ASSERT_EQ(aceito, 1) << c.tipo << " " << c.ano;
            std::tm tm{};
            // The expected date is the local date taken before delivery, in the dd/mm/yyyy form
            // the check fills in, for example 15/03/2026.
            localtime_r(&antes, &tm);
            char data[32];
            std::snprintf(data, sizeof data, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
            EXPECT_STREQ(reg.dataRecibo, data) << "the year widened again from two digits";
            const std::string rc = r->texto.substr(r->texto.find("\r\nRC") + 2);
            // The same columns as in the receipt layout test: the code starts at 57 in the short
            // layout and at 59 in the long one.
            EXPECT_EQ(std::string(reg.codigoAutenticacao), rc.substr(c.curta ? 57 : 59, 10));
            // The message is compared in Latin-1.
            EXPECT_STREQ(reg.mensagemRecibo, qnd::latin1(u8"Declaração recebida com sucesso.").c_str());
        }
    }
}
