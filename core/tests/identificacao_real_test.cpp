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
#include "platform/testing/fault_injection.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "platform/testing/scoped_current_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::core::testes::gerar_recibo;
using qnd::core::testes::gravar_texto;
using qnd::core::testes::OpcoesRecibo;
using qnd::core::testes::Pastas;
using qnd::testing::CabecalhoColunas;

using FnRegistro = int (*)(void*, RegistroDeclaracao*);
using FnRecibo = int (*)(RegistroDeclaracao*);

// The taxpayer number that declaracao() puts into the header and recibo() forces into every
// receipt, so the two always carry the same number.
constexpr char kCpf[] = "12345678909";

// Per-test setup: a fresh folder tree, a work folder made current, the library opened from the
// build output folder with its three exports resolved, and a Korvane32.ini whose receipt key is
// the default OpcoesRecibo key. Each test checks dravenol.ok() before calling through the
// pointers, since they come from a library that may not have opened.
struct Entrega {
    Pastas pastas;
    fs::path declaracoes;
    fs::path trabalho;
    // Members initialise in declaration order, so this runs after trabalho and before dravenol.
    // The comma expression in the constructor creates the work folder first, because a folder
    // cannot become current before it exists. The tests look for the sealed file and DUMMY here.
    qnd::testing::ScopedCurrentFolder corrente;
    qnd::Library dravenol;
    FnRegistro identificar = nullptr;
    FnRegistro validar = nullptr;
    FnRecibo ler_recibo = nullptr;
    RegistroDeclaracao r{};

    explicit Entrega(const std::string& nome)
        : pastas(nome), declaracoes(pastas.raiz / "declaracoes"), trabalho(pastas.raiz / "trabalho"),
          corrente((fs::create_directories(pastas.raiz / "trabalho"), pastas.raiz / "trabalho")),
          dravenol(qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so")) {
        fs::create_directories(declaracoes);
        identificar = dravenol.function<FnRegistro>("IdentificarDeclaracao");
        validar = dravenol.function<FnRegistro>("ValidarDeclaracao");
        ler_recibo = dravenol.function<FnRecibo>("LeArquivoRecibo");
        // The key written is the hex of a default-built OpcoesRecibo's chave, the same default
        // that recibo() starts from, so a receipt made with default options is read as intact.
        gravar_texto(pastas.config / "Korvane32.ini",
                     "[Recepcao]\r\nChaveRecibo=" + qnd::core::testes::hex(OpcoesRecibo{}.chave) + "\r\n");
    }

    // Writes a declaration of one header and two body lines, then primes r again: reset,
    // modoChamada 2, origem "A" and the file's path. It must run before each identification,
    // because a call fills r (receipt path, receipt date) and leftovers would carry over.
    void declaracao(bool linha_estragada = false) {
        CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
        h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
        qnd::testing::gravar_declaracao(declaracoes / "12345678.DEC", {h.corpo(), "R1 rendimentos", "R2 deducoes"});
        if (linha_estragada) {
            std::string t = qnd::testing::file_contents(declaracoes / "12345678.DEC");
            // Changes the fourth character from the end after the file is written. '0' becomes
            // '1', and any other character, '1' included, becomes '0', so the content always
            // differs by exactly one character.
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

// Both the mixed-case and the upper-case export names must resolve to one address. Called with
// null pointers, validation gives 5043 and the receipt reader gives 0.
TEST(EntregaCompleta, ExportsAreThereUnderBothNames) {
    Entrega e("entrega-nomes");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    for (const auto& [misto, maiusculo] : {std::pair{"ValidarDeclaracao", "VALIDARDECLARACAO"},
                                           std::pair{"LeArquivoRecibo", "LEARQUIVORECIBO"}}) {
        EXPECT_NE(e.dravenol.symbol(misto), nullptr) << misto;
        EXPECT_EQ(e.dravenol.symbol(misto), e.dravenol.symbol(maiusculo)) << maiusculo;
    }
    EXPECT_EQ(e.validar(nullptr, nullptr), 5043);
    EXPECT_EQ(e.ler_recibo(nullptr), 0);
}

TEST(EntregaCompleta, IdentifyValidateAndRecogniseTheReceipt) {
    Entrega e("entrega-completa");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao();
    ASSERT_EQ(e.identificar(nullptr, &e.r), 0);
    EXPECT_EQ(e.r.tipoDeclaracao, 1800);
    EXPECT_EQ(fs::path(e.r.caminhoRecibo), e.declaracoes / "12345678.REC");

    // Validation starts from r as identification left it. The control number comes from the
    // header, the sealed file lands in the work folder, no .LMP or DUMMY stays, and crcSelado
    // holds ten characters.
    ASSERT_EQ(e.validar(nullptr, &e.r), 0);
    EXPECT_STREQ(e.r.numeroControle, "0123456789") << "from the header, through VELTRA32";
    EXPECT_TRUE(fs::exists(e.trabalho / "12345678.SEL"));
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.LMP"));
    EXPECT_FALSE(fs::exists(e.trabalho / "DUMMY"));
    EXPECT_EQ(std::string(e.r.crcSelado).size(), 10u);

    // Delivered: the receipt beside the declaration.
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo());
    // The receipt reader, given r as validation left it, returns 1 for the receipt just written
    // beside the declaration.
    EXPECT_EQ(e.ler_recibo(&e.r), 1);
    // The sealed file is removed first, so the check below shows that identification validated and
    // sealed again rather than finding the old file.
    fs::remove(e.trabalho / "12345678.SEL");
    e.declaracao();
    // With an intact receipt beside the declaration, identification returns 5026 and copies the
    // receipt's date and time into r.
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5026);
    EXPECT_TRUE(fs::exists(e.trabalho / "12345678.SEL")) << "validated and sealed again";
    EXPECT_STREQ(e.r.dataRecibo, "12/03/2026");
    EXPECT_STREQ(e.r.horaRecibo, "14:30:05");

    // A receipt that does not check out is not taken as a delivery.
    OpcoesRecibo forjado;
    // Only the code differs from a default receipt. Identification returns 5027, and dataRecibo
    // stays as reset left it.
    forjado.codigo = "1234567890";
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo(forjado));
    e.declaracao();
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5027);
    EXPECT_STREQ(e.r.dataRecibo, "");
}

// The changed character makes validation fail even though the receipt itself is intact.
// Identification returns the validation's 5001, VELTRA32 leaves its DUMMY report, and no sealed
// file is written.
TEST(EntregaCompleta, ADamagedDeclarationWithAReceiptFailsValidation) {
    Entrega e("entrega-estragada");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao(true);
    gravar_texto(e.declaracoes / "12345678.REC", e.recibo());
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5001);
    EXPECT_TRUE(fs::exists(e.trabalho / "DUMMY")) << "VELTRA32's error report";
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.SEL"));
}

TEST(EntregaCompleta, ANamedPipeIsRefusedAtOnceAndALargeDeclarationStaysValid) {
    Entrega e("entrega-fifo");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao();
    fs::remove(e.declaracoes / "12345678.DEC");
    // A FIFO stands in place of the declaration. Opening one for reading blocks until a writer
    // appears, so getting 5007 within five seconds shows that identification refuses it without
    // waiting.
    ASSERT_EQ(::mkfifo((e.declaracoes / "12345678.DEC").c_str(), 0600), 0);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(e.identificar(nullptr, &e.r), 5007);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
    fs::remove(e.declaracoes / "12345678.DEC");

    // Some 6 MB: nothing of the bounds on receipts and key files applies.
    CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
    h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
    std::vector<std::string> linhas{h.corpo()};
    // The longest line, "R69999" followed by 70 'x', is 76 characters; 70000 such lines come to
    // over 5 MB.
    for (int i = 0; i < 70000; ++i) linhas.push_back("R" + std::to_string(i) + std::string(70, 'x'));
    qnd::testing::gravar_declaracao(e.declaracoes / "12345678.DEC", linhas);
    // This is the same priming as declaracao(), written out here because calling it would
    // overwrite this file with the short one.
    qnd::reset(e.r);
    e.r.modoChamada = 2;
    qnd::copiar_campo(e.r.origem, "A");
    qnd::copiar_campo(e.r.caminhoDeclaracao, (e.declaracoes / "12345678.DEC").string());
    ASSERT_EQ(e.identificar(nullptr, &e.r), 0);
    ASSERT_EQ(e.validar(nullptr, &e.r), 0);
    // The sealed file is a work file of the program's own.
    struct stat st {};
    ASSERT_EQ(::stat((e.trabalho / "12345678.SEL").c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits from st_mode and keeps permissions, set-id and
    // sticky bits. Only owner read and write may remain.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What a sealed file of the core holds: the compression library's entry.
std::string desselar(const fs::path& arquivo) {
    // The buffer is static so the capture-free lambda below can append to it. It is cleared on
    // each call, and each call returns a copy. The function returns the bytes of the entry named
    // by _get_fn_pkd, or a marker string when the file cannot be opened or read. _end_pkd follows
    // every successful _init_pkd.
    static std::string saida;
    saida.clear();
    if (_init_pkd(arquivo.c_str()) != 0) return "(no archive)";
    const std::string nome = _get_fn_pkd();
    if (_hdr_pkd(nome.c_str(), 1) != 0 || _do_pkd([](int b) { saida.push_back(static_cast<char>(b)); }) != 0) {
        _end_pkd();
        return "(damaged archive)";
    }
    _end_pkd();
    return saida;
}

// For each kind of fault, for_each_step runs the validation driver with the fault placed at each
// step in turn and calls back after each run. The callback accepts either the old sealed text
// untouched or a new file that unseals to exactly the declaration. After each step the folder is
// emptied and the old file written again, so every step starts from the same state.
TEST(EntregaCompleta, ASealingStoppedAnywhereLeavesTheOldSealedFileOrAWholeNewOne) {
    // A sealed file that did not fit once replaced an older one with a
    // partial file that stayed. Killed at each step, or with each step
    // failing as a full disk, a read-only folder or a failing disk would.
    Entrega e("entrega-falhas");
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    e.declaracao();
    const std::string declaracao = qnd::testing::file_contents(e.declaracoes / "12345678.DEC");
    const fs::path selado = e.trabalho / "12345678.SEL";
    const std::string antigo = "an earlier sealed file, kept until a new one is whole";
    qnd::testing::FaultRun run;
    run.argv = {QND_VALIDACAO_DRIVER, (e.declaracoes / "12345678.DEC").string(), e.trabalho.string()};
    run.folder = e.trabalho;
    for (const auto falha : {qnd::testing::Fault::Kill, qnd::testing::Fault::NoSpace, qnd::testing::Fault::ReadOnly,
                             qnd::testing::Fault::IoError}) {
        SCOPED_TRACE(qnd::testing::fault_name(falha));
        // The old sealed text is written again before each kind of fault, so the first step of
        // every run finds it.
        gravar_texto(selado, antigo);
        const long passos = qnd::testing::for_each_step(run, falha, [&](long passo, const qnd::testing::FaultOutcome& o) {
            SCOPED_TRACE("step " + std::to_string(passo));
            const std::string agora = qnd::testing::file_contents(selado);
            if (agora == antigo) {
                if (falha != qnd::testing::Fault::Kill) {
                    // The exit code is checked only for faults the driver lives through. A killed
                    // run is judged by the file alone.
                    EXPECT_NE(o.exit_code, 0) << "a sealing that did not happen is reported";
                }
            } else {
                EXPECT_EQ(desselar(selado), declaracao) << "a new sealed file must be whole";
            }
            if (falha != qnd::testing::Fault::Kill) {
                for (const auto& f : fs::directory_iterator(e.trabalho)) {
                    // Outside Kill, no name beginning with '.' may remain in the work folder after
                    // a step.
                    EXPECT_NE(f.path().filename().string().front(), '.') << "left behind: " << f.path();
                }
            }
            for (const auto& f : fs::directory_iterator(e.trabalho)) fs::remove_all(f.path());
            gravar_texto(selado, antigo);
        });
        // More than five steps shows that the runs went far enough to reach the sealing, rather
        // than stopping before it.
        EXPECT_GT(passos, 5);
    }
}

}  // namespace
