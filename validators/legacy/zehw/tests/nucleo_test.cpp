// The members the declaration-type table names, run by the core's
// ValidarDeclaracao as a declaration program would have it run: the core
// loads the library for the call, maps the answer, seals the validated copy
// and releases the library, so each validation meets a fresh library.
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include "core/registro_declaracao.hpp"
#include "platform/text/fields.hpp"
#include "platform/testing/scoped_current_folder.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace qnd::zehw::teste {
namespace {

namespace fs = std::filesystem;
using FnValidarDeclaracao = int (*)(void*, RegistroDeclaracao*);

bool tesvarin_carregada() {
    const std::string caminho = (fs::path(QND_OUTPUT_DIR) / "libTesvarin.so").string();
    void* h = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    ::dlclose(h);
    return true;
}

class Nucleo : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = pasta_do_teste();
        fs::remove_all(pasta_);
        fs::create_directories(pasta_);
        dravenol_ = qnd::Library::open("DRAVENOL.DLL");
        ASSERT_TRUE(dravenol_.ok()) << dravenol_.error();
        validar_ = dravenol_.function<FnValidarDeclaracao>("ValidarDeclaracao");
        ASSERT_NE(validar_, nullptr);
    }

    // Validates `bytes` as the declaration of the member, type 70 + form.
    int validar(int ano, int formulario, const std::string& bytes, int modo = 1, const char* origem = "A") {
        const fs::path dec = pasta_ / "12345678.DEC";
        gravar_arquivo(dec, bytes);
        qnd::reset(r_);
        r_.tipoDeclaracao = 70 + formulario;
        r_.modoChamada = modo;
        r_.anoExercicio = 1900 + ano + 1;
        qnd::copiar_campo(r_.origem, origem);
        qnd::copiar_campo(r_.niContribuinte, "12345678000195");
        qnd::copiar_campo(r_.nomeArquivo, "12345678.DEC");
        qnd::copiar_campo(r_.bibliotecaValidador, "TESVARIN.DLL");
        qnd::copiar_campo(r_.funcaoValidador, nome_validador(ano, formulario));
        qnd::copiar_campo(r_.diretorio, pasta_.string());
        qnd::copiar_campo(r_.caminhoDeclaracao, dec.string());
        const qnd::testing::ScopedCurrentFolder aqui(pasta_);
        return validar_(nullptr, &r_);
    }

    fs::path pasta_;
    qnd::Library dravenol_;
    FnValidarDeclaracao validar_ = nullptr;
    RegistroDeclaracao r_{};
};

TEST_F(Nucleo, TheNamedMembersValidateAndSeal) {
    const std::pair<int, int> membros[] = {{96, 1}, {96, 2}, {96, 3}, {96, 4}, {97, 1}, {97, 2}, {97, 3},
                                           {97, 4}, {98, 1}, {98, 2}, {98, 3}, {98, 4}, {99, 2}, {99, 4}};
    for (const auto& [ano, formulario] : membros) {
        SCOPED_TRACE(nome_validador(ano, formulario));
        const Declaracao d = gerar(ano, formulario);
        ASSERT_EQ(validar(ano, formulario, arquivo(d)), 0);
        EXPECT_TRUE(fs::exists(pasta_ / "12345678.SEL"));
        EXPECT_FALSE(fs::exists(pasta_ / "12345678.LMP")) << "the core removes the work file";
        EXPECT_FALSE(fs::exists(pasta_ / "DUMMY")) << "an accepted file leaves no report";
        const std::string controle = ano == 96   ? "00000" + d.registros.back().substr(102, 5)
                                     : ano == 99 ? d.registros.front().substr(137, 10)
                                     : ano == 97 ? d.registros.back().substr(formulario == 1 ? 97 : 102, 10)
                                                 : d.registros.back().substr(94, 10);
        EXPECT_STREQ(r_.numeroControle, controle.c_str());
        EXPECT_FALSE(tesvarin_carregada()) << "the core released the library";
        fs::remove(pasta_ / "12345678.SEL");
    }
}

TEST_F(Nucleo, RejectionAndTheSpecialSituationReachTheCoreCodes) {
    Declaracao d = gerar(98, 2);
    std::string bytes = arquivo(d);
    bytes[inicio(d, 3) + d.registros[3].size()] ^= 1;
    EXPECT_EQ(validar(98, 2, bytes), 5001);
    EXPECT_EQ(linhas_de_erro(qnd::testing::file_contents(pasta_ / "DUMMY")), (std::vector<std::string>{"23 - 0004"}));
    EXPECT_FALSE(fs::exists(pasta_ / "12345678.SEL"));

    // Year 98 with n 2: the special situation, unless the caller is a tax
    // office (origin R, which the area carries in byte 9).
    EXPECT_EQ(validar(98, 2, arquivo(gerar(98, 2)), 2, "A"), 5011);
    EXPECT_EQ(validar(98, 2, arquivo(gerar(98, 2)), 2, "R"), 0);
    EXPECT_FALSE(tesvarin_carregada());
}

TEST_F(Nucleo, EachCallMeetsTheMessageTableAFreshLibraryHas) {
    // The 1997 form II writes its own rows 5 and 6; the 1996 form II that
    // follows in the same process must still report the rows as they stand.
    ASSERT_EQ(validar(97, 2, arquivo(gerar(97, 2))), 0);
    Declaracao d = gerar(97, 2);
    trocar(d.registros[0], 6, "95");
    selar(d);
    ASSERT_EQ(validar(97, 2, arquivo(d)), 5001);
    EXPECT_NE(qnd::testing::file_contents(pasta_ / "DUMMY").find("Ano-Calend\xE1rio diferente \"96\" no registro Header"),
              std::string::npos);

    Declaracao d96 = gerar(96, 2);
    trocar(d96.registros[0], 6, "94");
    selar(d96);
    ASSERT_EQ(validar(96, 2, arquivo(d96)), 5001);
    EXPECT_EQ(qnd::testing::file_contents(pasta_ / "DUMMY"),
              "  Grave novamente a declara\xE7\xE3o pelo programa ZEHW/97 Microempresa.\r\n"
              "15 - 0001 Ano-Calend\xE1rio diferente \"98\" ou \"99\" no registro Header\r\n"
              "\x1A\x1A");
    EXPECT_FALSE(tesvarin_carregada());
}

}  // namespace
}  // namespace qnd::zehw::teste
