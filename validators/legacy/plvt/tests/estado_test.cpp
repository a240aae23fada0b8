// What one load of the library keeps and what a new load forgets: within a
// load, ValidaPlvt99 keeps the generation of the last entry and the 1997-1998
// engine the key table ValidaPlvt61 set; once freed, the library leaves the
// process, and the next load starts with generation 0 and the default table,
// also when the core loads and frees it around each validation.
#include "core/registro_declaracao.hpp"
#include "platform/text/fields.hpp"
#include "validators/legacy/plvt/tests/chamada_plvt.hpp"
#include "platform/testing/scoped_current_folder.hpp"

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;
using qnd::plvt::testes::Chamada;
using qnd::testing::plvt_antigo::Declaracao9897;
using qnd::testing::plvt_antigo::Declaracao99;

bool carregada() {
    void* h = ::dlopen((std::string(QND_OUTPUT_DIR) + "/libTesvarin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) ::dlclose(h);
    return h != nullptr;
}

TEST(EstadoDaCarga, ValidaPlvt99KeepsTheLastGenerationWithinALoad) {
    qnd::plvt::testes::instalar_tabelas();
    const fs::path pasta = qnd::testing::pasta_limpa(qnd::testing::test_name() + "-arquivos");
    const fs::path geracao0 = qnd::testing::plvt_antigo::gravar(pasta, "G0.DEC", Declaracao99(0).linhas("G0.DEC"));
    const fs::path geracao5 = qnd::testing::plvt_antigo::gravar(pasta, "G5.DEC", Declaracao99(5).linhas("G5.DEC"));
    {
        Chamada c;
        EXPECT_EQ(c.validar("ValidaPlvt99", geracao0).codigo, 0) << "a fresh load is in generation 0";
        EXPECT_EQ(c.validar("ValidaPlvt30", geracao5).codigo, 0);
        const auto r = c.validar("ValidaPlvt99", geracao5);
        EXPECT_EQ(r.codigo, 0) << "generation 5 kept\n" << r.texto_relatorio;
        EXPECT_EQ(c.validar("ValidaPlvt99", geracao0).codigo, 1);
    }
    EXPECT_FALSE(carregada()) << "freed, the library left the process";
    Chamada nova;
    EXPECT_EQ(nova.validar("ValidaPlvt99", geracao0).codigo, 0) << "a new load starts in generation 0 again";
}

TEST(EstadoDaCarga, TheKeyTableOfType531IsKeptWithinALoad) {
    qnd::plvt::testes::instalar_tabelas();
    const fs::path pasta = qnd::testing::pasta_limpa(qnd::testing::test_name() + "-arquivos");
    const fs::path arquivo = qnd::testing::plvt_antigo::gravar(pasta, "PLVT61.TXT", Declaracao9897(true).linhas());
    {
        Chamada c;
        EXPECT_EQ(c.validar("ValidaPlvt9897", arquivo, 'A', "15081998").codigo, 1) << "the default table";
        EXPECT_EQ(c.validar("ValidaPlvt61", arquivo, 'A', "15081998").codigo, 0);
        EXPECT_EQ(c.validar("ValidaPlvt9897", arquivo, 'A', "15081998").codigo, 0) << "type 531's table kept";
    }
    ASSERT_FALSE(carregada());
    Chamada nova;
    EXPECT_EQ(nova.validar("ValidaPlvt9897", arquivo, 'A', "15081998").codigo, 1);
}

// The core loads the library for one validation and frees it: a generation-0
// file named to ValidaPlvt99 right after a ValidaPlvt30 validates in
// generation 0.
TEST(EstadoDaCarga, ThroughTheCoreEachValidationStartsFresh) {
    using FnValidar = int (*)(void*, RegistroDeclaracao*);
    qnd::plvt::testes::instalar_tabelas();
    // Nothing else of the test holds the library: only the core loads it.
    struct {
        fs::path pasta = qnd::testing::pasta_limpa(qnd::testing::test_name());
    } c;
    ASSERT_FALSE(carregada());
    const qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    const auto validar = dravenol.function<FnValidar>("ValidarDeclaracao");
    ASSERT_NE(validar, nullptr);
    const qnd::testing::ScopedCurrentFolder corrente(c.pasta);

    auto registro = [&](const char* funcao, int tipo, const fs::path& arquivo) {
        RegistroDeclaracao r;
        qnd::reset(r);
        r.modoChamada = 2;
        r.tipoDeclaracao = tipo;
        r.versaoPrograma = 210;
        qnd::copiar_campo(r.origem, "A");
        qnd::copiar_campo(r.dataServidor, "15082002");
        qnd::copiar_campo(r.niContribuinte, "11222333000181");
        qnd::copiar_campo(r.bibliotecaValidador, "TESVARIN.DLL");
        qnd::copiar_campo(r.funcaoValidador, funcao);
        qnd::copiar_campo(r.diretorio, c.pasta.string());
        qnd::copiar_campo(r.nomeArquivo, arquivo.filename().string());
        qnd::copiar_campo(r.caminhoDeclaracao, arquivo.string());
        return r;
    };
    const fs::path g5 = qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC", Declaracao99(5).linhas("11222333.DEC"));
    RegistroDeclaracao r5 = registro("ValidaPlvt30", 1230, g5);
    EXPECT_EQ(validar(nullptr, &r5), 0);
    EXPECT_TRUE(fs::exists(c.pasta / "11222333.SEL"));

    const fs::path g0 = qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.DEC", Declaracao99(0).linhas("11222333.DEC"));
    RegistroDeclaracao r0 = registro("ValidaPlvt99", 1130, g0);
    EXPECT_EQ(validar(nullptr, &r0), 0);
    EXPECT_EQ(r0.periodo, 2);
    EXPECT_EQ(r0.anoPeriodo, 1999);
}

}  // namespace
