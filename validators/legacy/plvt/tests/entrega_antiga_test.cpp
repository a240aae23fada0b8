// The exports the type table names, through the core's exports end to end:
// the declaration identified, validated by libTesvarin.so, sealed. The
// declarations of 1994-1998 have no server date from identification: the
// validator answers 105, which the core gives as 5013, until the special
// validation supplies the date.
#include "core/registro_declaracao.hpp"
#include "core/selagem.hpp"
#include "core/tests/servidor_web.hpp"
#include "platform/text/fields.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/recepcao_loopback.hpp"
#include "validators/legacy/plvt/tests/chamada_plvt.hpp"
#include "platform/testing/scoped_current_folder.hpp"

#include <unistd.h>

#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
namespace gen = qnd::testing::plvt_antigo;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::VariavelAmbiente;

using FnRegistro = int (*)(void*, RegistroDeclaracao*);

// The older fixed-position header of the two small families.
std::string cabecalho_antigo(const char* marca) {
    // Builds a 150-character fixed line and places each field at its 0-based offset: the
    // six-character mark at 0, "99" at 6, the CNPJ at 11, the company name at 25, and the rest
    // further along; only the mark differs between the OVU and PAR cases.
    qnd::testing::LinhaFixa h(150);
    h.em(0, marca).em(6, "99").em(9, "0").em(10, "0").em(11, gen::kCnpj).em(25, "EMPRESA DE TESTE DE 1999");
    h.em(85, "01").em(87, "02").em(103, "100").em(136, "2");
    return h.corpo();
}

// One row per export named by the type table: the bytes to write, the export the identification
// must choose, the expected type, and the period to check; a period of -1 means no period check.
struct Caso {
    const char* nome;
    const char* arquivo;
    std::function<std::string()> bytes;
    const char* funcao;
    int tipo;
    bool sem_data_servidor;  // 1994-1998: only the special validation gives the date
    int periodo;
    int anoPeriodo;
};

// Each case is written to disk, identified and validated through libDravenol.so's exports on one
// RegistroDeclaracao, and must leave a sealed file in the working folder and no error report.
TEST(EntregaAntiga, TheNamedExportsThroughTheCore) {
    const qnd::testing::ScopedNoProxy sem_proxy;
    const fs::path raiz = qnd::testing::pasta_limpa(qnd::testing::test_name());
    const fs::path config = raiz / "config", trabalho = raiz / "trabalho";
    fs::create_directories(config);
    fs::create_directories(trabalho);
    // The core reads Korvane32.ini from the folder QND_WINDIR names; the shared-memory prefix
    // carries the process id, so concurrent test processes do not share segments.
    VariavelAmbiente windir("QND_WINDIR", config.string());
    VariavelAmbiente memoria("QND_SHM_PREFIX", "tesvarin" + std::to_string(getpid()));
    qnd::plvt::testes::instalar_tabelas();

    // The server's date for the types that ask it (1130, 1230).
    recepcao::Configuracao c = teste::configuracao_servidor(teste::kChaveRecibo, (raiz / "recebidos").string());
    // The reception server answers this YYYYMMDDhhmmss stamp, and the core hands it on as
    // DDMMYYYY: 20020815103000 becomes "15082002", the value the 1130 and 1230 cases expect.
    c.consulta.data_hora = "20020815103000";
    recepcao::ServidorRecepcao servidor(c);
    std::string falha;
    ASSERT_TRUE(servidor.iniciar(falha)) << falha;
    // Written only after the server has started, because the port it listens on is known only
    // then.
    gravar_texto(config / "Korvane32.ini", teste::texto_korvane({"127.0.0.1"}, {"127.0.0.1"}, servidor.porta()));

    // The sealed file is looked for under the working folder, so the core must run with it as the
    // current folder.
    qnd::testing::ScopedCurrentFolder corrente(trabalho);
    const qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    const auto identificar = dravenol.function<FnRegistro>("IdentificarDeclaracao");
    const auto validar = dravenol.function<FnRegistro>("ValidarDeclaracao");
    ASSERT_TRUE(identificar && validar);

    const std::vector<Caso> casos = {
        {"1130, generation 3", "11222333.DEC", [] { return gen::juntar(gen::Declaracao99(3).linhas("11222333.DEC")); },
         "ValidaPlvt20", 1130, false, 2, 2002},
        {"1130, generation 4", "11222333.DEC", [] { return gen::juntar(gen::Declaracao99(4).linhas("11222333.DEC")); },
         "ValidaPlvt21", 1130, false, 2, 2002},
        {"1230, generation 5", "11222333.DEC", [] { return gen::juntar(gen::Declaracao99(5).linhas("11222333.DEC")); },
         "ValidaPlvt30", 1230, false, 2, 2002},
        {"531", "PLVT61.TXT", [] { return gen::juntar(gen::Declaracao9897(true).linhas()); }, "ValidaPlvt61", 531, true,
         2, 1998},
        {"32", "KOLVEX.TXT", [] { return gen::Declaracao9694().arquivo(); }, "ValidaPlvt9694", 32, true, 3, 1996},
        {"39", "11222333.OVU",
         [] {
             gen::Pequena p;
             p.cabecalho = cabecalho_antigo("OVUB99");
             return gen::juntar(p.linhas("11222333.OVU"));
         },
         "ValidaOvu99", 39, false, -1, -1},
        {"60", "11222333.PAR",
         [] {
             gen::Pequena p;
             p.par = true;
             p.cabecalho = cabecalho_antigo("PARB99");
             return gen::juntar(p.linhas("11222333.PAR"));
         },
         "ValidaPar99", 60, false, -1, -1},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const fs::path pasta = raiz / "declaracoes" / caso.funcao;
        fs::create_directories(pasta);
        // The file name is part of the content for PAR, whose control value covers the name, so
        // each case writes under the same name it passed to linhas().
        const fs::path dec = pasta / caso.arquivo;
        gravar_texto(dec, caso.bytes());
        RegistroDeclaracao r;
        qnd::reset(r);
        r.modoChamada = 2;
        qnd::copiar_campo(r.origem, "A");
        qnd::copiar_campo(r.caminhoDeclaracao, dec.string());
        ASSERT_EQ(identificar(nullptr, &r), 0);
        EXPECT_EQ(r.tipoDeclaracao, caso.tipo);
        EXPECT_STREQ(r.bibliotecaValidador, "TESVARIN.DLL");
        EXPECT_STREQ(r.funcaoValidador, caso.funcao);
        // The same record is validated twice: the first attempt must fail with 5013 and leave no
        // sealed file; the second, after the date is filled in, must succeed.
        if (caso.sem_data_servidor) {
            EXPECT_EQ(validar(nullptr, &r), 5013) << "no server date";
            EXPECT_FALSE(fs::exists(trabalho / r.nomeSelado));
            qnd::copiar_campo(r.dataServidor, "15081998");  // what the special validation supplies
        } else if (caso.tipo >= 1130) {
            EXPECT_STREQ(r.dataServidor, "15082002") << "from the reception server";
        }
        ASSERT_EQ(validar(nullptr, &r), 0);
        EXPECT_TRUE(fs::exists(trabalho / r.nomeSelado)) << r.nomeSelado;
        EXPECT_TRUE(qnd::core::tamanho_registrado(trabalho / r.nomeSelado).value_or(0) > 0);
        EXPECT_FALSE(fs::exists(pasta / "ERRO.TXT"));
        // The OVU and PAR cases carry -1, so their period fields are not compared.
        if (caso.periodo > 0) {
            EXPECT_EQ(r.periodo, caso.periodo);
            EXPECT_EQ(r.anoPeriodo, caso.anoPeriodo);
        }
        // Removed so that a later case's sealed-file checks cannot be satisfied by a file this
        // case left behind.
        fs::remove(trabalho / r.nomeSelado);
    }
}

}  // namespace
