// The library as the core binds it: by name from the library folder, with the
// key in the reception service's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/loader.hpp"

namespace {

using FnVA = int (*)(const char*, const char*, const char*, int, int, int, int, int, int);

// Each test gets a scratch folder as QND_WINDIR and the library opened by name. A failed open ends
// the test in SetUp, so test bodies can use biblioteca_ without checking it.
class Pandrel32 : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = qnd::testing::scratch_folder();
        setenv("QND_WINDIR", pasta_.c_str(), 1);
        biblioteca_ = qnd::Library::open("PANDREL32.DLL");
        ASSERT_TRUE(biblioteca_.ok()) << biblioteca_.error();
    }
    void TearDown() override {
        // Unsetting the variable keeps later tests from reading settings in a folder that is about
        // to be removed.
        unsetenv("QND_WINDIR");
        std::filesystem::remove_all(pasta_);
    }

    void configurar_chave(const char* hex) {
        // The default open mode truncates, so each call replaces the whole settings file. Binary
        // mode keeps the \r\n line ends exactly as written.
        std::ofstream ini(pasta_ / "Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\nChaveRecibo=" << hex << "\r\n";
    }

    std::filesystem::path pasta_;
    qnd::Library biblioteca_;
};

TEST_F(Pandrel32, BothEntriesAcceptTheServiceCodeAndNothingElse) {
    // This hex key must decode to the key the code below is computed under, or the acceptance
    // checks fail.
    configurar_chave("6368617665");
    const std::string codigo = qnd::recibo::codigo_autenticacao("chave", "12345678000195", "0123456789",
                                                                {12, 3, 2026, 14, 30, 5});
    for (const char* nome : {"VA3", "VA5"}) {
        SCOPED_TRACE(nome);
        const auto va = biblioteca_.function<FnVA>(nome);
        ASSERT_NE(va, nullptr);
        EXPECT_NE(va(codigo.c_str(), "12345678000195", "0123456789", 12, 3, 2026, 14, 30, 5), 0);
        EXPECT_NE(va(codigo.c_str(), "12345678000195", "0123456789", 12, 3, 26, 14, 30, 5), 0) << "short year";
        EXPECT_EQ(va(codigo.c_str(), "12345678000195", "0123456789", 12, 3, 2026, 14, 30, 6), 0);
        EXPECT_EQ(va(codigo.c_str(), "12345678000196", "0123456789", 12, 3, 2026, 14, 30, 5), 0);
        EXPECT_EQ(va("0000000000", "12345678000195", "0123456789", 12, 3, 2026, 14, 30, 5), 0);
        // A null code yields 0 before the key is read.
        EXPECT_EQ(va(nullptr, "12345678000195", "0123456789", 12, 3, 2026, 14, 30, 5), 0);
    }
}

TEST_F(Pandrel32, WithoutAKeyNothingIsAuthentic) {
    const auto va = biblioteca_.function<FnVA>("VA5");
    ASSERT_NE(va, nullptr);
    const std::string codigo = qnd::recibo::codigo_autenticacao("chave", "1", "2", {1, 1, 2000, 0, 0, 0});
    // No settings file has been written in this test, so there is no key and VA5 answers 0.
    EXPECT_EQ(va(codigo.c_str(), "1", "2", 1, 1, 2000, 0, 0, 0), 0);
    configurar_chave("");
    EXPECT_EQ(va(codigo.c_str(), "1", "2", 1, 1, 2000, 0, 0, 0), 0);
    // The key is read on every call, so a key configured after the library is loaded still takes
    // effect.
    configurar_chave("6368617665");
    EXPECT_NE(va(codigo.c_str(), "1", "2", 1, 1, 2000, 0, 0, 0), 0);
}

}  // namespace
