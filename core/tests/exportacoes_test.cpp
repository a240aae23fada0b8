// The library as its callers see it: both names of every export, and the
// exports' own rules.
#include "core/registro_declaracao.hpp"
#include "core/testing/declaracao_builder.hpp"
#include "platform/text/fields.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Each test opens the built library afresh from the output folder, so no handle is shared between
// tests.
qnd::Library dravenol() { return qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so"); }

TEST(Exportacoes, EveryEntryUnderBothNames) {
    const qnd::Library lib = dravenol();
    ASSERT_TRUE(lib.ok()) << lib.error();
    // Every pair must resolve, and the upper-case name must give the very same address as the
    // mixed-case one, so either spelling reaches one function.
    const struct { const char* misto; const char* maiusculo; } nomes[] = {
        {"Crc32", "CRC32"},
        {"IdentificarDeclaracao", "IDENTIFICARDECLARACAO"},
        {"CBTransmissao", "CBTRANSMISSAO"},
        {"GetMessageError", "GETMESSAGEERROR"},
        {"GetMessageErrorQndlft", "GETMESSAGEERRORQNDLFT"},
    };
    for (const auto& n : nomes) {
        EXPECT_NE(lib.symbol(n.misto), nullptr) << n.misto;
        EXPECT_EQ(lib.symbol(n.misto), lib.symbol(n.maiusculo)) << n.maiusculo;
    }
    // Programs that import by number find the same entries through the
    // core's ordinal table (checked entry by entry with the send pipeline).
    EXPECT_EQ(lib.ordinal(10), lib.symbol("IdentificarDeclaracao"));
}

TEST(Exportacoes, Crc32ChainsThroughTheRunningValue) {
    const qnd::Library lib = dravenol();
    const auto crc = lib.function<std::uint32_t (*)(const void*, std::uint32_t, std::uint32_t*)>("Crc32");
    ASSERT_NE(crc, nullptr);
    // The running value starts at zero, and feeding "12345" and then "6789" through it must end at
    // 0xCBF43926, the CRC-32 of "123456789", so a split input chains to the CRC of the whole.
    std::uint32_t running = 0;
    crc("12345", 5, &running);
    EXPECT_EQ(crc("6789", 4, &running), 0xCBF43926u);
    // A zero-length call returns 0 and leaves the running value as it was.
    EXPECT_EQ(crc("x", 0, &running), 0u);
    EXPECT_EQ(running, 0xCBF43926u);
}

TEST(Exportacoes, MessagesWriteNothingForTheirSilentCodes) {
    const qnd::Library lib = dravenol();
    // The two message exports differ in shape: the Qndlft one takes two ints before the buffer,
    // and the other takes the buffer followed by an integer wide enough for a pointer.
    const auto qndlft = lib.function<int (*)(int, int, char*, RegistroDeclaracao*)>("GetMessageErrorQndlft");
    const auto erro = lib.function<int (*)(int, char*, std::intptr_t, RegistroDeclaracao*)>("GetMessageError");
    RegistroDeclaracao r;
    qnd::reset(r);
    // The buffer starts with a marker, so an untouched buffer can be told apart from one that was
    // written.
    char out[1024] = "intocado";
    // Code 5016 returns 0 and writes nothing, while 5002 returns 1 and writes its text.
    EXPECT_EQ(qndlft(5016, 0, out, &r), 0);
    EXPECT_STREQ(out, "intocado");
    EXPECT_EQ(qndlft(5002, 0, out, &r), 1);
    EXPECT_STREQ(out, "H\xE1 mais de um arquivo declara\xE7\xE3o na unidade selecionada.");
    // The marker is put back so that the next checks see only what 1018 and 4895 do.
    std::strcpy(out, "intocado");
    EXPECT_EQ(erro(1018, out, 0, &r), 0);
    EXPECT_EQ(erro(4895, out, reinterpret_cast<std::intptr_t>(&r), &r), 0);
    EXPECT_STREQ(out, "intocado");
    // With no record at all, 6100 still writes its text, yet this export returns 0, so its return
    // value does not tell whether text was written.
    EXPECT_EQ(erro(6100, out, 0, nullptr), 0);
    EXPECT_STREQ(out, "O arquivo declara\xE7\xE3o informado n\xE3o foi encontrado.");
}

TEST(Exportacoes, CBTransmissaoClearsAndWrites) {
    const qnd::Library lib = dravenol();
    const auto cb = lib.function<int (*)(char*, const char*, const char*, const char*, const char*, const char*, int, int,
                                         int, RegistroDeclaracao*)>("CBTransmissao");
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = 1114;
    r.situacaoDeclaracao = 0;
    r.anoExercicio = 2002;
    qnd::copiar_campo(r.niResponsavel, "11122233344");
    char out[2048];
    // Filling with 'X' makes the string check prove that the export wrote its own terminator,
    // rather than relying on a zeroed buffer.
    std::memset(out, 'X', sizeof out);
    // The expected line holds the situation 0, the first text "A", the year 2002, the last number
    // 4 and the responsible's NI, joined by colons with empty fields between.
    EXPECT_EQ(cb(out, "A", "", "", "", "", 1, 6, 4, &r), 0);
    EXPECT_STREQ(out, ":0::A::2002::4:11122233344");
}

// Identification through the export maps two types to 5018 and uses the
// installed validator libraries.
TEST(Exportacoes, IdentificationMapsTheGeneratorOnlyTypes) {
    // A fresh folder gets a lib subfolder holding a one-line placeholder under the validator
    // library's file name, and QND_LIBDIR points at that subfolder for the rest of the test.
    const auto pasta = qnd::testing::pasta_limpa("exportacao");
    const auto bibliotecas = pasta / "lib";
    std::filesystem::create_directories(bibliotecas);
    qnd::testing::gravar_linhas(bibliotecas / "libVELTRA32.so", {""});
    const qnd::testing::ScopedEnv libdir("QND_LIBDIR", bibliotecas.string());

    const qnd::Library lib = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    const auto identificar = lib.function<int (*)(void*, RegistroDeclaracao*)>("IDENTIFICARDECLARACAO");
    ASSERT_NE(identificar, nullptr);

    // An old-layout header with the responsible's NI at column 158 is identified as type 1111, yet
    // the call answers 5018.
    qnd::testing::gravar_declaracao(pasta / "12345678000.REF",
                                    {qnd::testing::CabecalhoAntigo("REDI02", 2, "12345678000195").em(158, "11122233344").corpo()});
    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, (pasta / "12345678000.REF").string());
    EXPECT_EQ(identificar(nullptr, &r), 5018);
    EXPECT_EQ(r.tipoDeclaracao, 1111);

    // A column-layout header of type 1540 answers 0 when the origin is "R" and 5018 when it is
    // "A".
    qnd::testing::CabecalhoColunas h("QIMPO", 2006, 2006, 1540, "12345678000195");
    h.em(111, "0").em(361, "   ");
    qnd::testing::gravar_declaracao(pasta / "12345678.DEC", {h.corpo()});
    for (const char* origem : {"A", "R"}) {
        qnd::reset(r);
        qnd::copiar_campo(r.origem, origem);
        qnd::copiar_campo(r.caminhoDeclaracao, (pasta / "12345678.DEC").string());
        EXPECT_EQ(identificar(nullptr, &r), origem[0] == 'R' ? 0 : 5018) << origem;
    }
    qnd::reset(r);
    qnd::copiar_campo(r.caminhoDeclaracao, (pasta / "nao-existe.DEC").string());
    // A path that names no file yields 5007.
    EXPECT_EQ(identificar(nullptr, &r), 5007);
}

}  // namespace

namespace {

// A ".DCZ" declaration is a sealed file: identification reads its header
// back through the sealed-file library, found in the library folder.
TEST(Exportacoes, SealedDeclarationIdentifiedThroughTheSealedFileLibrary) {
    const qnd::Library tramelon = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libTramelon.so");
    ASSERT_TRUE(tramelon.ok()) << "the sealed-file library is part of every build: " << tramelon.error();
    // The sealed file is written by starting with the path, writing each record, and then
    // finishing.
    const auto iniciar = tramelon.function<int (*)(const char*)>("IniciarGravacao");
    const auto gravar = tramelon.function<int (*)(const char*)>("GravarRegistro");
    const auto finalizar = tramelon.function<int (*)()>("FinalizarGravacao");
    ASSERT_TRUE(iniciar && gravar && finalizar);

    const auto pasta = qnd::testing::pasta_limpa("selado");
    qnd::testing::CabecalhoColunas h("TOSBTRIM", 0, 2006, 1515, "12345678000195");
    // The "3" written at column 123 comes back from identification as the period.
    h.em(111, "0").em(123, "3").em(124, "2006").em(361, "   ");
    const std::string selado = (pasta / "12345678.DCZ").string();
    ASSERT_EQ(iniciar(selado.c_str()), 0);
    for (const std::string& corpo : {h.corpo(), std::string("R01 PRIMEIRO REGISTRO"), std::string("R02 SEGUNDO")}) {
        std::string registro = qnd::testing::linha_com_crc(corpo);
        registro.resize(registro.size() - 2);  // records are handed over without their line end
        ASSERT_EQ(gravar(registro.c_str()), 0);
    }
    ASSERT_EQ(finalizar(), 0);

    const qnd::Library lib = dravenol();
    const auto identificar = lib.function<int (*)(void*, RegistroDeclaracao*)>("IdentificarDeclaracao");
    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.caminhoDeclaracao, selado);
    // Identification reads the header back out of the sealed file: type 1515, period 3, the NI
    // formatted with dots, slash and dash, and the sealed-file library named as validator.
    EXPECT_EQ(identificar(nullptr, &r), 0);
    EXPECT_EQ(r.tipoDeclaracao, 1515);
    EXPECT_EQ(r.periodo, 3);
    EXPECT_STREQ(r.niFormatado, "12.345.678/0001-95");
    EXPECT_STREQ(r.bibliotecaValidador, "Tramelon.DLL");
    EXPECT_EQ(std::strlen(r.numeroControle), 10u) << "the running CRC the writer put there";
    EXPECT_STRNE(r.numeroControle, "0123456789");

    // A damaged trailer is no declaration.
    std::filesystem::resize_file(selado, 8);
    // The same record is reset and pointed at the shortened file, which yields 5001.
    qnd::reset(r);
    qnd::copiar_campo(r.caminhoDeclaracao, selado);
    EXPECT_EQ(identificar(nullptr, &r), 5001);
}

}  // namespace
