// A KMRO declaration (type 1880) through the core as a client drives it: a
// set packed by the compressor is identified by its header record, checked
// through this validator (which hands it to the compressor) and sealed; the
// sealed file holds the declaration the set carried.
#include "core/registro_declaracao.hpp"
#include "outside/pkwin32/pkwin32.h"
#include "platform/latin1.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/testing/scoped_current_folder.hpp"
#include "platform/testing/file_contents.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qnd::testing::ScriptedResponder;

using FnRegistro = int (*)(void*, RegistroDeclaracao*);
using FnComprimirKmro = int (*)(char*, void (*)(int), const char*);
using FnAdiciona = int (*)(char*);

constexpr char kCnpj[] = "12345678000195";
constexpr char kRecibo[] = "[Declarante]\r\nNR_DECLAR=0123456789\r\n";

// Opens with binary and trunc, so the bytes land exactly as given, CR LF included, and replace any
// earlier file of that name.
void gravar(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

fs::path pasta_do_teste() {
    // Each test gets its own scratch folder named after the running test, so the fixtures of
    // different tests never share files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return qnd::testing::scratch_folder(std::string("zezuzov08/") + info->name());
}

// The 2008 header record of a company's KMRO declaration.
std::string registro_2008() {
    // The record is 376 blanks with fields written at fixed offsets; the CRC check below starts
    // the body at this same offset 376.
    std::string r(376, ' ');
    // Replaces v.size() bytes at offset em with v, so the record keeps its length as long as each
    // field ends by 376.
    auto por = [&r](std::size_t em, std::string_view v) { r.replace(em, v.size(), v); };
    por(0, "KMRO    2008");
    por(12, "2008");
    por(16, "1880");
    por(20, "0");
    por(21, kCnpj);
    por(35, "2");
    por(36, "100");
    por(39, "EMPRESA DE TESTE LTDA");
    por(101, "0000000000");
    por(111, "1");
    por(112, "12345678901");
    por(123, "0");
    por(357, "0000");
    por(361, "000");
    // CR LF at 374 fills bytes 374 and 375, the last two, so the body starts right after the
    // record.
    por(374, "\r\n");
    return r;
}

struct Entrega {
    // Members are set up in declaration order, so raiz exists before windir and the folders use
    // it; QND_WINDIR points at the config folder for the fixture's life.
    fs::path raiz = pasta_do_teste();
    qnd::testing::ScopedEnv windir{"QND_WINDIR", (raiz / "config").string()};
    fs::path declaracoes = raiz / "declaracoes";
    fs::path trabalho = raiz / "trabalho";
    qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    qnd::Library nostrel = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libNostrel04.so");
    std::string declaracao;
    RegistroDeclaracao r{};

    Entrega() {
        fs::create_directories(raiz / "config");
        fs::create_directories(declaracoes);
        fs::create_directories(trabalho);
        std::string corpo;
        for (int i = 0; i < 400; ++i) corpo += "R" + std::to_string(i) + std::string(60, 'x') + "\r\n";
        declaracao = registro_2008() + corpo;
        // Both source files sit in raiz, outside declaracoes, so only the packed set lands where
        // identification looks.
        gravar(raiz / "RECIBO.INI", kRecibo);
        gravar(raiz / "12345678.DEC", declaracao);
    }

    // Packs the declaration and its receipt as the declaration program does.
    int empacotar(const std::string& nome) {
        // Each file is registered with AdicionaArquivo, which must return 1, before ComprimirKmro
        // writes the set; the paths go as writable copies because both functions take char*.
        const auto adiciona = nostrel.function<FnAdiciona>("AdicionaArquivo");
        const auto comprimir = nostrel.function<FnComprimirKmro>("ComprimirKmro");
        for (const fs::path& p : {raiz / "RECIBO.INI", raiz / "12345678.DEC"}) {
            std::string texto = p.string();
            if (adiciona(texto.data()) != 1) return -1;
        }
        std::string destino = (declaracoes / nome).string();
        return comprimir(destino.data(), nullptr, nullptr);
    }

    int identificar(const std::string& nome) {
        // identificar fills r, which validar then passes on as it stands, so identification must
        // run first; the reset clears what an earlier call left.
        qnd::reset(r);
        r.modoChamada = 2;
        std::strcpy(r.origem, "A");
        std::strcpy(r.caminhoDeclaracao, (declaracoes / nome).c_str());
        return dravenol.function<FnRegistro>("IdentificarDeclaracao")(nullptr, &r);
    }

    int validar() {
        // The validator runs with the work folder as current folder, restored when corrente leaves
        // scope; the sealed and scratch files are then looked for there.
        const qnd::testing::ScopedCurrentFolder corrente(trabalho);
        return dravenol.function<FnRegistro>("ValidarDeclaracao")(nullptr, &r);
    }
};

std::string g_descomprimido;
// The reader hands over one byte per call, so the output is gathered in a global that selado
// clears first.
void receber(int byte) { g_descomprimido.push_back(static_cast<char>(byte)); }

// The sealed file's content, through the compression library's reader.
std::string selado(const fs::path& p) {
    g_descomprimido.clear();
    // Each failure returns a marker text instead of content, so the comparison with the
    // declaration fails and shows which step failed.
    if (_init_pkd(p.c_str()) != 0) return "<no archive>";
    const std::string nome = _get_fn_pkd();
    const bool ok = _hdr_pkd(nome.c_str(), 1) == 0 && _do_pkd(&receber) == 0;
    // Both closing calls run whether or not decompression worked.
    _fls_pkd();
    _end_pkd();
    return ok ? g_descomprimido : "<not decompressed>";
}

TEST(Tipo1880, APackedSetIsIdentifiedCheckedThroughTheCompressorAndSealed) {
    Entrega e;
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    ASSERT_TRUE(e.nostrel.ok()) << e.nostrel.error();
    {
        ScriptedResponder script;
        ASSERT_EQ(e.empacotar("12345678.DEC"), 1);
    }
    ASSERT_EQ(e.identificar("12345678.DEC"), 0);
    EXPECT_EQ(e.r.tipoDeclaracao, 1880);
    EXPECT_EQ(e.r.volumeSeguinte, 0);
    EXPECT_STREQ(e.r.niContribuinte, kCnpj);
    EXPECT_STREQ(e.r.bibliotecaValidador, "ZEZUZOV08.DLL");
    EXPECT_STREQ(e.r.funcaoValidador, "Validacao");

    {
        ScriptedResponder script;
        ASSERT_EQ(e.validar(), 0);
    }
    // The declaration the set carried is what was sealed; the compressor's
    // files are gone from the work folder.
    EXPECT_EQ(selado(e.trabalho / "12345678.SEL"), e.declaracao);
    EXPECT_EQ(std::string(e.r.crcSelado).size(), 10u);
    char hash[11];
    // The control number is the zlib CRC-32 of everything after the header record, printed as ten
    // decimal digits with leading zeros; a CRC of 305419896 becomes "0305419896".
    const std::string corpo = e.declaracao.substr(376);
    std::snprintf(hash, sizeof hash, "%010lu",
                  ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(corpo.data()), static_cast<uInt>(corpo.size())));
    EXPECT_STREQ(e.r.numeroControle, hash) << "the declaration's CRC text, from the compressor";
    // The compressor's scratch files must not remain in the work folder after sealing.
    EXPECT_FALSE(fs::exists(e.trabalho / "DECLAR.TXT"));
    EXPECT_FALSE(fs::exists(e.trabalho / "RECIBO.INI"));
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.LMP"));
}

TEST(Tipo1880, HeaderRecordsThatDoNotHoldAreRefusedAtIdentification) {
    Entrega e;
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    {
        ScriptedResponder script;
        ASSERT_EQ(e.empacotar("12345678.DEC"), 1);
    }
    // The control CRC covers the volume's name: under another one it fails.
    fs::copy_file(e.declaracoes / "12345678.DEC", e.declaracoes / "12345678X.DEC");
    EXPECT_EQ(e.identificar("12345678X.DEC"), 5001);

    // A later volume of a set cannot be delivered on its own.
    std::string volume = qnd::testing::file_contents(e.declaracoes / "12345678.DEC");
    // This assumes the packed file begins with the header record as written, so byte 123 is the
    // field registro_2008 set to "0"; "2" there gives 5004.
    volume[123] = '2';
    gravar(e.declaracoes / "12345678.DEC", volume);
    EXPECT_EQ(e.identificar("12345678.DEC"), 5004);
}

TEST(Tipo1880, ADamagedSetIsNotCheckedAndNothingIsSealed) {
    Entrega e;
    ASSERT_TRUE(e.dravenol.ok()) << e.dravenol.error();
    {
        ScriptedResponder script;
        ASSERT_EQ(e.empacotar("12345678.DEC"), 1);
    }
    ASSERT_EQ(e.identificar("12345678.DEC"), 0);
    std::string volume = qnd::testing::file_contents(e.declaracoes / "12345678.DEC");
    // The cut comes after identification succeeded, so only the validator sees the damage; it must
    // show the corrupt-archive message and return 5001.
    volume.resize(volume.size() - 200);
    gravar(e.declaracoes / "12345678.DEC", volume);
    {
        ScriptedResponder script;
        script.expect(qnd::latin1(u8"Arquivo comprimido corrompido.").str());
        EXPECT_EQ(e.validar(), 5001);
    }
    // A refused set leaves neither a sealed file nor the compressor's outputs behind.
    EXPECT_FALSE(fs::exists(e.trabalho / "12345678.SEL"));
    EXPECT_FALSE(fs::exists(e.trabalho / "DECLAR.TXT"));
    EXPECT_FALSE(fs::exists(e.trabalho / "RECIBO.INI"));
}

}  // namespace
