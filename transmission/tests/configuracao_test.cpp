/*
 * Checks that ler_configuracao fills defaults from an empty file and reads every key under
 * [Recepcao], that a malformed public modulus leaves modulo_valido false, and that the local
 * address comes out in dotted-decimal form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "transmission/configuracao.hpp"
#include "platform/testing/scratch.hpp"

namespace {
std::filesystem::path write_ini(const std::string& name, const std::string& body) {
    // The folder is made once per process; each call overwrites the file of that name.
    static const auto kFolder = qnd::testing::scratch_folder("transmission-config");
    const auto file = kFolder / name;
    std::ofstream(file, std::ios::binary) << body;
    return file;
}
}  // namespace

TEST(ReceptionConfig, DefaultsAreOnLoopbackWithNoSecrets) {
    const auto c = kv::ler_configuracao(write_ini("empty.ini", ""));
    EXPECT_EQ(c.servidores[0], "127.0.0.1");
    EXPECT_EQ(c.servidores[9], "127.0.0.10");
    EXPECT_EQ(c.servidor_grande, "127.0.0.11");
    EXPECT_EQ(c.servidor_fixo, "127.0.0.12");
    EXPECT_EQ(c.porta, 3456);
    EXPECT_FALSE(c.modulo_valido);
    EXPECT_EQ(c.senha_chave, "");
    EXPECT_EQ(std::filesystem::path(c.arquivo_chave).filename(), "kvt.dat");
}

TEST(ReceptionConfig, ReadsEveryKey) {
    std::string modulus = "C1";
    // "C1" plus 127 "0f" makes 256 hex digits, 128 bytes, with lower case accepted.
    for (int i = 1; i < 128; ++i) modulus += "0f";
    const auto c = kv::ler_configuracao(write_ini("full.ini",
        "[Recepcao]\r\nServidor3=10.0.0.3\r\nServidorGrande=10.0.0.20\r\nServidorFixo=10.0.0.21\r\n"
        "Consulta2=10.0.0.30\r\nPorta=4567\r\nModuloPublico=" + modulus +
        "\r\nArquivoChave=/tmp/k.dat\r\nSenhaChave=segredo\r\n"));
    EXPECT_EQ(c.servidores[3], "10.0.0.3");
    // Servidor3 lands at index 3 while Consulta2 lands at index 1, and absent keys keep their
    // loopback defaults.
    EXPECT_EQ(c.servidores[4], "127.0.0.5");
    EXPECT_EQ(c.servidor_grande, "10.0.0.20");
    EXPECT_EQ(c.servidor_fixo, "10.0.0.21");
    EXPECT_EQ(c.consulta[1], "10.0.0.30");
    EXPECT_EQ(c.porta, 4567);
    ASSERT_TRUE(c.modulo_valido);
    EXPECT_EQ(c.modulo[0], 0xC1);
    EXPECT_EQ(c.modulo[127], 0x0F);
    EXPECT_EQ(c.arquivo_chave, "/tmp/k.dat");
    EXPECT_EQ(c.senha_chave, "segredo");
}

TEST(ReceptionConfig, BadModulusIsNoModulus) {
    // A modulus of 127 bytes, one with non-hex digits and one with a leading zero byte are each
    // refused.
    for (const std::string& m : {std::string(254, 'a'), std::string(256, 'g'), "00" + std::string(254, 'a')}) {
        const auto c = kv::ler_configuracao(write_ini("bad.ini", "[Recepcao]\r\nModuloPublico=" + m + "\r\n"));
        EXPECT_FALSE(c.modulo_valido) << m;
    }
}

#include <regex>

#include "transmission/endereco_local.hpp"

TEST(LocalAddress, DottedDecimalWithoutLeadingZeros) {
    std::string endereco = "x";
    const bool achado = kv::verificar_endereco_local(endereco);
    const std::regex forma(R"((0|[1-9][0-9]{0,2})(\.(0|[1-9][0-9]{0,2})){3})");
    EXPECT_TRUE(std::regex_match(endereco, forma)) << endereco;
    if (!achado) {
        EXPECT_EQ(endereco, "127.0.0.1");
    }
}
