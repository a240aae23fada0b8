// The core's signing step over a double of the transmission library's query
// and a double of the signer's AD: which codes come back, what reaches AD,
// what the record keeps and what becomes of the sealed file.
#include "core/assinatura.hpp"
#include "core/operacoes.hpp"
#include "core/tests/ambiente_teste.hpp"
#include "core/tests/operacoes_falsas.hpp"
#include "platform/loader.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::Pastas;

// Query double: counts each call and, when rc is 200, fills the buffer with the scripted version
// text and a fixed server time. Any other rc comes back at once with the outputs untouched.
class ServidorFalso : public qnd::core::ConsultaServidor {
public:
    int rc = 200;
    std::string versao = "0;0;ABCDEF;01;Raiz de Teste;";
    int consultas = 0;

    int data_hora(std::time_t*) override { return 1005; }
    int versao_data_hora(char* out, std::time_t* agora, char* erro) override {
        ++consultas;
        if (rc != 200) return rc;
        std::memset(out, 'x', 512);  // what a filled buffer leaves past the text
        // At most 511 characters are copied, and the terminator goes right after them, so a longer
        // version text is cut.
        out[versao.copy(out, 511)] = '\0';
        *agora = 1700000000;
        std::snprintf(erro, 16, "200");
        return 200;
    }
    int atualizar_tabela(const char*, const char*) override { return 1005; }
};

// AD as scripted: appends `anexo` to the file and answers `resultado`.
class AssinadorFalso : public qnd::core::Assinador {
public:
    // std::nullopt plays the case with no signer library or no AD in it. Any other value except 0
    // is returned before the file or the output buffers are touched.
    std::optional<int> resultado = 0;
    std::string anexo = "<CERTIFICADO>VerWin10</CERTIFICADO>assinatura";
    std::string assunto = "Fulano de Tal";
    std::string identidade = "11144477735:01011980:";
    int tipo = 1;
    // When set, a successful AD deletes the file instead of appending to it, so the signed file
    // cannot be read again.
    bool apagar = false;

    int chamadas = 0;
    std::string arquivo, filtro, ni;
    int natureza = 0;
    std::time_t hora = 0;

    std::optional<int> AD(void*, const char* a, const std::time_t* h, const char* f, const char* n, int nat,
                          int* t, char* s, char* i) override {
        ++chamadas;
        arquivo = a;
        filtro = f;
        ni = n;
        natureza = nat;
        // -1 records that AD received no time pointer at all.
        hora = h != nullptr ? *h : -1;
        if (resultado != 0) return resultado;
        // On success the file grows by anexo, so the signed file differs from the sealed one and
        // its CRC changes.
        if (apagar) fs::remove(a);
        else gravar_texto(a, qnd::testing::file_contents(a) + anexo);
        *t = tipo;
        std::strcpy(s, assunto.c_str());
        std::strcpy(i, identidade.c_str());
        return 0;
    }
};

struct Cenario {
    Pastas pastas{"assinatura"};
    RegistroDeclaracao registro{};
    qnd::core::testes::OperacoesFalsas operacoes;
    // ctx takes the address of registro and the operations double, which are declared above it and
    // so already built when ctx is constructed. Reordering these members would hand ctx objects
    // not yet built.
    qnd::core::CContextoDeclaracao ctx{&registro, operacoes};
    ServidorFalso servidor;
    AssinadorFalso assinador;
    // Starts zeroed so a failing call can be shown to leave the subject empty.
    char assunto[qnd::core::kTamanhoAssunto] = {};
    // 10,003 bytes, the length the record must keep as the size before signing.
    const std::string conteudo = std::string(10000, 's') + "fim";

    Cenario() {
        // The record is reset before its fields are filled, so each scenario starts from the same
        // empty record.
        qnd::reset(registro);
        qnd::copiar_campo(registro.origem, "A");
        qnd::copiar_campo(registro.nomeSelado, "12345678909.SEL");
        qnd::copiar_campo(registro.niContribuinte, "12345678909");
        registro.naturezaDeclarante = 1;
        ctx.pasta_trabalho = pastas.raiz;
        gravar_texto(selado(), conteudo);
    }
    fs::path selado() const { return pastas.raiz / "12345678909.SEL"; }
    // Each call goes through the same context, query double and signer double, so their counters
    // and records can be read afterwards.
    int assinar() { return qnd::core::AssinarDeclaracao(nullptr, assunto, ctx, servidor, assinador); }
};

TEST(AssinarDeclaracao, OnlyTheOrdinaryAndJavaOriginsMaySign) {
    for (const char* origem : {"R", "B", "U", "W", ""}) {
        Cenario c;
        qnd::copiar_campo(c.registro.origem, origem);
        // With the file gone, reaching the file step would give 5029. Getting 5042 proves the
        // origin is checked first.
        std::filesystem::remove(c.selado());  // nothing is opened before the origin is checked
        EXPECT_EQ(c.assinar(), 5042) << origem;
        EXPECT_EQ(c.servidor.consultas, 0);
        EXPECT_EQ(c.assinador.chamadas, 0);
    }
    // Origins A and J pass and sign normally.
    for (const char* origem : {"A", "J"}) {
        Cenario c;
        qnd::copiar_campo(c.registro.origem, origem);
        EXPECT_EQ(c.assinar(), 0) << origem;
    }
}

TEST(AssinarDeclaracao, ASealedFileThatCannotBeOpenedStopsBeforeTheServerIsAsked) {
    Cenario sem_arquivo;
    fs::remove(sem_arquivo.selado());
    EXPECT_EQ(sem_arquivo.assinar(), 5029);
    EXPECT_EQ(sem_arquivo.servidor.consultas, 0);

    // A directory under the sealed name counts as a file that cannot be opened.
    Cenario pasta_no_lugar;
    fs::remove(pasta_no_lugar.selado());
    fs::create_directory(pasta_no_lugar.selado());
    EXPECT_EQ(pasta_no_lugar.assinar(), 5029);

    Cenario sem_nome;
    sem_nome.registro.nomeSelado[0] = '\0';
    EXPECT_EQ(sem_nome.assinar(), 5029);
    EXPECT_EQ(sem_nome.servidor.consultas, 0);
}

TEST(AssinarDeclaracao, TheRootFilterIsWhatFollowsTheSecondSemicolonFromTheSecondCharacter) {
    const struct { const char* versao; int esperado; const char* filtro; } casos[] = {
        {"0;0;ABCDEF;01;Raiz de Teste;", 0, "ABCDEF;01;Raiz de Teste;"},
        {"0;0;", 0, ""},                 // the second ';' is the last character: an empty filter
        {";;;X;", 0, "X;"},              // the first ';' is not read: the text starts at its second character
        {"12;3;A;B;C;", 0, "A;B;C;"},
        {"0;0", 5039, nullptr},
        {";0;", 5039, nullptr},
        {"0", 5039, nullptr},
        {"", 5039, nullptr},
    };
    // Codes 5039 mark a version text with fewer than two semicolons after its first character. AD
    // is never called then, and the sealed file stays.
    for (const auto& caso : casos) {
        Cenario c;
        c.servidor.versao = caso.versao;
        EXPECT_EQ(c.assinar(), caso.esperado) << caso.versao;
        if (caso.filtro != nullptr) {
            EXPECT_EQ(c.assinador.filtro, caso.filtro);
        } else {
            EXPECT_EQ(c.assinador.chamadas, 0);
            EXPECT_TRUE(fs::exists(c.selado())) << "the sealed file stays when AD was never called";
        }
    }
}

TEST(AssinarDeclaracao, AQueryFailureComesBackUnchanged) {
    // Each query code other than 200 comes back as it is, and the sealed file is left byte for
    // byte.
    for (const int rc : {1001, 1004, 1005, 1011, 1012}) {
        Cenario c;
        c.servidor.rc = rc;
        EXPECT_EQ(c.assinar(), rc);
        EXPECT_EQ(c.assinador.chamadas, 0);
        EXPECT_EQ(qnd::testing::file_contents(c.selado()), c.conteudo);
    }
}

TEST(AssinarDeclaracao, ADsResultsAndTheSealedFilesFate) {
    const struct { std::optional<int> ad; int esperado; bool fica; } casos[] = {
        {-1, 5040, false},            // cancelled: the file must be sealed again
        {3, 5041, false},             // no certificate under the accepted root
        {1, 5029, false},
        {2, 5029, false},
        {31, 5029, false},
        {std::nullopt, 5009, true},   // no signer library, or no AD in it
    };
    for (const auto& caso : casos) {
        Cenario c;
        c.assinador.resultado = caso.ad;
        EXPECT_EQ(c.assinar(), caso.esperado) << caso.esperado;
        EXPECT_EQ(fs::exists(c.selado()), caso.fica) << caso.esperado;
        // In every failing case the certificate type, the signer identity and the subject stay
        // empty.
        EXPECT_EQ(c.registro.tipoCertificado, 0);
        EXPECT_STREQ(c.registro.identidadeAssinante, "");
        EXPECT_STREQ(c.assunto, "");
    }
}

TEST(AssinarDeclaracao, ASignatureRecordsTheSignerAndTheSignedFilesCrc) {
    Cenario c;
    // Zeroed first so that the value 1 afterwards can only come from AD.
    c.registro.tipoCertificado = 0;
    ASSERT_EQ(c.assinar(), 0);

    EXPECT_EQ(c.assinador.arquivo, c.selado().string());
    EXPECT_EQ(c.assinador.ni, "12345678909");
    EXPECT_EQ(c.assinador.natureza, 1);
    EXPECT_EQ(c.assinador.hora, 1700000000) << "the server's time reaches AD";

    const std::string assinado = qnd::testing::file_contents(c.selado());
    ASSERT_EQ(assinado, c.conteudo + c.assinador.anexo);
    EXPECT_EQ(c.registro.tamanhoSelado, static_cast<int>(c.conteudo.size())) << "the length before signing";
    char esperado[16];
    // The expected CRC is zlib's crc32 over the whole signed file, printed as ten zero-padded
    // decimal digits, the same form the record keeps.
    std::snprintf(esperado, sizeof esperado, "%010lu",
                  ::crc32(0, reinterpret_cast<const Bytef*>(assinado.data()), static_cast<uInt>(assinado.size())));
    EXPECT_STREQ(c.registro.crcSelado, esperado);
    EXPECT_EQ(c.registro.tipoCertificado, 1);
    EXPECT_STREQ(c.registro.identidadeAssinante, "11144477735:01011980:");
    EXPECT_STREQ(c.assunto, "Fulano de Tal");
}

TEST(AssinarDeclaracao, OverlongAnswersOfTheSignerAreCutToTheirFields) {
    Cenario c;
    c.assinador.assunto = std::string(300, 'n');
    c.assinador.identidade = "11222333000181:01011970:11144477735:demais";
    c.assinador.tipo = 2;
    ASSERT_EQ(c.assinar(), 0);
    EXPECT_EQ(std::string(c.assunto), std::string(127, 'n'));
    // The identity is kept as its first 35 characters, which here ends just before the third ':'.
    EXPECT_EQ(std::string(c.registro.identidadeAssinante), "11222333000181:01011970:11144477735");
    EXPECT_EQ(c.registro.tipoCertificado, 2);

    // A null subject buffer is accepted, and the call still succeeds.
    Cenario sem_buffer;
    EXPECT_EQ(qnd::core::AssinarDeclaracao(nullptr, nullptr, sem_buffer.ctx, sem_buffer.servidor,
                                           sem_buffer.assinador),
              0);
}

TEST(AssinarDeclaracao, ASignedFileThatCannotBeReadAgainIsAFailureThatKeepsNothing) {
    Cenario c;
    c.assinador.apagar = true;
    EXPECT_EQ(c.assinar(), 5029);
    // When the signed file cannot be read, no CRC is recorded.
    EXPECT_STREQ(c.registro.crcSelado, "");
}

TEST(AssinarDeclaracao, TheExportUnderBothNamesWithTheFramesRules) {
    const qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    using Exportacao = int (*)(void*, char*, RegistroDeclaracao*);
    const auto assinar = dravenol.function<Exportacao>("AssinarDeclaracao");
    ASSERT_NE(assinar, nullptr);
    // Both spellings resolve to the same address in the built library.
    EXPECT_EQ(dravenol.symbol("ASSINARDECLARACAO"), dravenol.symbol("AssinarDeclaracao"));

    char assunto[qnd::core::kTamanhoAssunto] = {};
    // A null record is refused with 5000, and an origin that may not sign gives 5042 through the
    // export just as through the core call.
    EXPECT_EQ(assinar(nullptr, assunto, nullptr), 5000);
    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.origem, "R");
    EXPECT_EQ(assinar(nullptr, assunto, &r), 5042);
}

}  // namespace
