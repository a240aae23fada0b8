/*
 * Pins codigo_autenticacao to fixed codes and checks that confere_codigo fails on any change to a
 * field, the code or the key, while a two-digit year matches its four-digit form. It also checks
 * that chave_configurada refuses a missing or non-hex key.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/hex.hpp"
#include "platform/testing/scratch.hpp"

using qnd::recibo::DataHoraRecibo;

namespace {
// hex_decode's result is dereferenced during static initialisation, so this text must stay valid
// hex. Building the string from the byte range keeps any zero bytes that a C-string literal would
// cut off.
const std::vector<std::uint8_t> kBytesChave = *qnd::hex_decode("000102030405060708090a0b0c0d0e0f");
const std::string kChave(kBytesChave.begin(), kBytesChave.end());
}

// Expected values computed outside this code (Python's hmac module).
TEST(ReceiptAuthentication, MatchesIndependentlyComputedCodes) {
    EXPECT_EQ(qnd::recibo::codigo_autenticacao(kChave, "12345678000195", "0123456789",
                                               DataHoraRecibo{12, 3, 2026, 14, 30, 5}),
              "9457285394");
    EXPECT_EQ(qnd::recibo::codigo_autenticacao(kChave, "12345678909", "          ",
                                               DataHoraRecibo{1, 1, 1999, 0, 0, 0}),
              "8970311392");
}

TEST(ReceiptAuthentication, ChecksEveryFieldAndAcceptsBothYearForms) {
    const DataHoraRecibo quando{12, 3, 2026, 14, 30, 5};
    const std::string codigo = "9457285394";
    EXPECT_TRUE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000195", "0123456789", quando));
    // 26 is below 70, so ano_completo adds 2000 to it. The message, and so the code, is then the
    // same as in the four-digit case.
    EXPECT_TRUE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000195", "0123456789",
                                            DataHoraRecibo{12, 3, 26, 14, 30, 5}));
    EXPECT_FALSE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000196", "0123456789", quando));
    EXPECT_FALSE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000195", "0123456788", quando));
    EXPECT_FALSE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000195", "0123456789",
                                             DataHoraRecibo{12, 3, 2026, 14, 30, 6}));
    EXPECT_FALSE(qnd::recibo::confere_codigo(kChave, "9457285395", "12345678000195", "0123456789", quando));
    EXPECT_FALSE(qnd::recibo::confere_codigo("other key", codigo, "12345678000195", "0123456789", quando));
    // Characters moved between the two numbers give another code.
    EXPECT_FALSE(qnd::recibo::confere_codigo(kChave, codigo, "12345678000195012", "3456789", quando));
}

TEST(ReceiptAuthentication, NoKeyNoCode) {
    const DataHoraRecibo quando{1, 1, 2000, 0, 0, 0};
    const std::string sem_chave = qnd::recibo::codigo_autenticacao("", "1", "2", quando);
    EXPECT_EQ(sem_chave, "");
    // Even an empty code fails: confere_codigo returns false as soon as the expected code is
    // empty, before it compares sizes.
    EXPECT_FALSE(qnd::recibo::confere_codigo("", "", "1", "2", quando));
}

TEST(ReceiptAuthentication, KeyComesFromTheServiceSettings) {
    const auto folder = qnd::testing::scratch_folder();
    // The checks below rely on the settings file being looked up under QND_WINDIR, so the files
    // written here are the ones chave_configurada reads.
    setenv("QND_WINDIR", folder.c_str(), 1);
    std::filesystem::remove(folder / "Korvane32.ini");
    EXPECT_FALSE(qnd::recibo::chave_configurada().has_value());
    {
        // The stream's scope closes before the read, so the file is fully written when
        // chave_configurada opens it.
        std::ofstream ini(folder / "Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\nChaveRecibo=00010203zz\r\n";
    }
    EXPECT_FALSE(qnd::recibo::chave_configurada().has_value()) << "not hex";
    {
        std::ofstream ini(folder / "Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\nChaveRecibo=000102030405060708090a0b0c0d0e0f\r\n";
    }
    EXPECT_EQ(qnd::recibo::chave_configurada(), kChave);
}
