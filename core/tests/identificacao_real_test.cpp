// Identification, validation and the receipt check through the library's
// exports, with the real preparation operations, VELTRA32, the compression
// library and Pandrel32: a declaration delivered once is recognised by its
// intact receipt after being validated and sealed again.
#include "core/registro_declaracao.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/gerador_recibo.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "platform/text/fields.hpp"
#include "platform/loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gerar_recibo;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::OpcoesRecibo;
using qnd::core::testes::Pastas;
using qnd::testing::CabecalhoColunas;

using FnRegistro = int (*)(void*, RegistroDeclaracao*);
using FnRecibo = int (*)(RegistroDeclaracao*);

constexpr char kCpf[] = "12345678909";

class PastaCorrente {
public:
    explicit PastaCorrente(const fs::path& p) : antiga_(fs::current_path()) { fs::current_path(p); }
    ~PastaCorrente() { fs::current_path(antiga_); }
    PastaCorrente(const PastaCorrente&) = delete;
    PastaCorrente& operator=(const PastaCorrente&) = delete;

private:
    fs::path antiga_;
};

struct Entrega {
    Pastas pastas;
    fs::path declaracoes;
    fs::path trabalho;
    PastaCorrente corrente;
    qnd::Library dravenol;
    FnRegistro identificar = nullptr;
    FnRegistro validar = nullptr;
    FnRecibo lerRecibo = nullptr;
    RegistroDeclaracao r{};

    explicit Entrega(const std::string& nome)
        : pastas(nome), declaracoes(pastas.raiz / "declaracoes"), trabalho(pastas.raiz / "trabalho"),
          corrente((fs::create_directories(pastas.raiz / "trabalho"), pastas.raiz / "trabalho")),
          dravenol(qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so")) {
        fs::create_directories(declaracoes);
        identificar = dravenol.function<FnRegistro>("IdentificarDeclaracao");
        validar = dravenol.function<FnRegistro>("ValidarDeclaracao");
        lerRecibo = dravenol.function<FnRecibo>("LeArquivoRecibo");
        gravar_texto(pastas.config / "Korvane32.ini",
                     "[Recepcao]\r\nChaveRecibo=" + qnd::core::testes::hex(OpcoesRecibo{}.chave) + "\r\n");
    }

    void declaracao(bool linhaEstragada = false) {
        CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
        h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
        qnd::testing::gravar_declaracao(declaracoes / "12345678.DEC", {h.corpo(), "R1 rendimentos", "R2 deducoes"});
        if (linhaEstragada) {
            std::string t = qnd::core::testes::ler_texto(declaracoes / "12345678.DEC");
            t[t.size() - 4] = t[t.size() - 4] == '0' ? '1' : '0';
            gravar_texto(declaracoes / "12345678.DEC", t);
        }
        qnd::reset(r);
        r.modoChamada = 2;
        qnd::copiar_campo(r.origem, "A");
        qnd::copiar_campo(r.caminhoDeclaracao, (declaracoes / "12345678.DEC").string());
    }

    std::string recibo(const OpcoesRecibo& o = {}) {
        OpcoesRecibo x = o;
        x.ni = kCpf;
        return gerar_recibo(x);
    }
};

TEST(EntregaCompleta, ExportsAreThereUnderBothNames) {
    Entrega e("entrega-nomes");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    for (const auto& [misto, maiusculo] : {std::pair{"ValidarDeclaracao", "VALIDARDECLARACAO"},
                                           std::pair{"LeArquivoRecibo", "LEARQUIVORECIBO"}}) {
        EXPECT_NE(e.dravenol.symbol(misto), nullptr) << misto;
        EXPECT_EQ(e.dravenol.symbol(misto), e.dravenol.symbol(maiusculo)) << maiusculo;
    }
    EXPECT_EQ(e.validar(nullptr, nullptr), 5043);
    EXPECT_EQ(e.lerRecibo(nullptr), 0);
}

TEST(EntregaCompleta, IdentifyValidateAndRecogniseTheReceipt) {
    Entrega e("entrega-completa");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao();
    ASSERT_EQ(e.identificar(nullptr, &e.r), 0);
    EXPECT_EQ(e.r.tipoDeclaracao, 1800);
    EXPECT_EQ(fs::path(e.r.caminhoRecibo), e.declaracoes / "12345678.REC");

    ASSERT_EQ(e.validar(nullptr, &e.r), 0);
    EXPECT_STREQ(e.r.numeroControle, "0123456789") << "from the header, through VELTRA32";
    EXPECT_TRUE(fs::exists(e.trabalho / "12345678.SEL"));
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.LMP"));
    EXPECT_FALSE(fs::exists(e.trabalho / "DUMMY"));
    EXPECT_EQ(std::string(e.r.crcSelado).size(), 10u);

    // Delivered: the receipt beside the declaration.
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo());
    EXPECT_EQ(e.lerRecibo(&e.r), 1);
    fs::remove(e.trabalho / "12345678.SEL");
    e.declaracao();
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5026);
    EXPECT_TRUE(fs::exists(e.trabalho / "12345678.SEL")) << "validated and sealed again";
    EXPECT_STREQ(e.r.dataRecibo, "12/03/2026");
    EXPECT_STREQ(e.r.horaRecibo, "14:30:05");

    // A receipt that does not check out is not taken as a delivery.
    OpcoesRecibo forjado;
    forjado.codigo = "1234567890";
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo(forjado));
    e.declaracao();
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5027);
    EXPECT_STREQ(e.r.dataRecibo, "");
}

TEST(EntregaCompleta, ADamagedDeclarationWithAReceiptFailsValidation) {
    Entrega e("entrega-estragada");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao(true);
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo());
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5001);
    EXPECT_TRUE(fs::exists(e.trabalho / "DUMMY")) << "VELTRA32's error report";
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.SEL"));
}

}  // namespace
