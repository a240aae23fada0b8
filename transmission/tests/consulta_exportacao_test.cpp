// KVVersaoDataHora and KVDataHora as their callers use them: the settings
// file, the key file of the key-media kit bound by ordinal, the reception
// server on loopback, and the cache that lives as long as the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/testing/gui_testing.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/consulta_cache.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/testing/meio_teste.hpp"

namespace {

TEST(ConsultaExportada, QueriesOnceThenAnswersFromTheCache) {
    const std::string pasta = qnd::testing::temp_folder("korvane32-query");
    setenv("QND_WINDIR", pasta.c_str(), 1);
    setenv("QND_SHM_PREFIX", ("kvquery" + std::to_string(getpid())).c_str(), 1);
    // A kit that cannot make a key pair is a fault, never a reason to skip.
    ASSERT_TRUE(teste::fazer_arquivo_chave(pasta + "/kvt.dat", pasta + "/kvt-public.pem"))
        << "the key-media kit made no key pair";
    recepcao::Configuracao c;
    c.chave_servidor_pem = teste::chaves().servidor_pem;
    c.chave_arquivo_pem = pasta + "/kvt-public.pem";
    c.enderecos = {"127.0.0.1"};
    c.porta = 0;
    c.consulta.data_hora = "20260315103000";
    c.consulta.versoes = {"V1;1;", "V2;2;"};
    recepcao::ServidorRecepcao servidor(c);
    std::string falha;
    ASSERT_TRUE(servidor.iniciar(falha)) << falha;
    {
        std::ofstream ini(pasta + "/Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\n";
        for (int i = 1; i <= 3; ++i) ini << "Consulta" << i << "=127.0.0.1\r\n";
        ini << "Porta=" << servidor.porta() << "\r\n";
        ini << "ModuloPublico=" << teste::chaves().modulo_hex << "\r\n";
        ini << "ArquivoChave=" << pasta << "/kvt.dat\r\n";
        ini << "SenhaChave=" << teste::kSenhaTransmissao << "\r\n";
    }
    std::time_t esperada = 0;
    ASSERT_TRUE(kv::ler_data_hora("20260315103000", esperada));

    char versao[kv::kTamanhoVersao] = {};
    char erro[16] = {};
    std::time_t hora = 0;
    EXPECT_EQ(KVVersaoDataHora(versao, &hora, 0, erro), 200);
    EXPECT_STREQ(versao, "V1;1;");
    EXPECT_STREQ(erro, "200");
    EXPECT_EQ(hora, esperada);
    EXPECT_EQ(servidor.conexoes_total(), 1);

    std::time_t so_hora = 0;
    EXPECT_EQ(KVDataHora(&so_hora), 200);
    EXPECT_EQ(servidor.conexoes_total(), 1) << "answered from the cache";
    EXPECT_NEAR(static_cast<double>(so_hora), static_cast<double>(esperada), 60.0);

    EXPECT_EQ(KVVERSAODATAHORA(versao, &hora, 1, erro), 200);
    EXPECT_STREQ(versao, "V2;2;");
    EXPECT_EQ(servidor.conexoes_total(), 2);

    EXPECT_EQ(KVVersaoDataHora(versao, nullptr, 0, erro), 1009);
    EXPECT_STREQ(erro, "1009");
}

}  // namespace
