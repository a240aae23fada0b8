// The outside validator as the core binds it: by name, 10-argument form.
#include <gtest/gtest.h>

#include "platform/text/crc32.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scratch.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using FnVLValida = int (*)(const char*, const char*, const char*, char*, char*, int, int, const char*,
                           const char*, const char*);

std::string com_crc(const std::string& corpo) { return corpo + qnd::crc_text(qnd::crc32_of(corpo.data(), corpo.size())) + "\r\n"; }

std::string ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string out;
    char bloco[4096];
    while (in.read(bloco, sizeof bloco) || in.gcount() > 0) out.append(bloco, static_cast<std::size_t>(in.gcount()));
    return out;
}

std::string cabecalho() {
    std::string h(200, ' ');
    h.replace(0, 8, "ZEHQ2008");
    h.replace(101, 10, "0123456789");
    return h;
}

struct Caso {
    const char* nome;
    std::string conteudo;
    int esperado;
    const char* erroContem;
};

TEST(Veltra32, ChecksLinesMarkerAndControlNumber) {
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto valida = lib.function<FnVLValida>("VLValida");
    ASSERT_NE(valida, nullptr);
    EXPECT_EQ(lib.symbol("VLVALIDA"), lib.symbol("VLValida"));

    const std::string bom = com_crc(cabecalho()) + com_crc("R1 dados") + com_crc("T9 fim");
    std::string crc_errado = com_crc(cabecalho()) + com_crc("R1 dados");
    crc_errado[crc_errado.size() - 3] = crc_errado[crc_errado.size() - 3] == '0' ? '1' : '0';
    std::string sem_fim = com_crc(cabecalho()) + com_crc("R1 dados");
    sem_fim.resize(sem_fim.size() - 2);
    const std::vector<Caso> casos = {
        {"accepted", bom, 0, nullptr},
        {"last line without CR LF", sem_fim, 0, nullptr},
        {"bad CRC on line 2", crc_errado, 1, "Linha 2:"},
        {"other marker", com_crc("PLVT2008" + cabecalho().substr(8)), 1, "Linha 1:"},
        {"header too short for the control number", com_crc("ZEHQ2008 curto"), 1, "Linha 1:"},
        {"empty file", "", 1, "vazio"},
        {"short line", com_crc(cabecalho()) + "123\r\n", 1, "Linha 2:"},
    };
    const fs::path pasta = qnd::testing::scratch_folder();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const fs::path dec = pasta / "DECL.DEC", lmp = pasta / "12345678.LMP", erro = pasta / "ERRO.TXT";
        { std::ofstream(dec, std::ios::binary) << c.conteudo; }
        { std::ofstream(lmp, std::ios::binary) << "stale"; }
        { std::ofstream(erro, std::ios::binary) << "stale"; }
        char controle[11] = "          ";
        char areaA[16] = "               ";
        const int rc = valida(dec.c_str(), lmp.c_str(), erro.c_str(), controle, areaA, 101, 1800, "ZEHQ2008",
                              "T9", "R9");
        EXPECT_EQ(rc, c.esperado);
        if (c.esperado == 0) {
            EXPECT_EQ(ler(lmp), c.conteudo);
            EXPECT_FALSE(fs::exists(erro));
            EXPECT_STREQ(controle, "0123456789");
        } else {
            EXPECT_FALSE(fs::exists(lmp));
            EXPECT_NE(ler(erro).find(c.erroContem), std::string::npos) << ler(erro);
        }
        EXPECT_STREQ(areaA, "               ");
    }
    char controle[11] = "          ";
    EXPECT_EQ(valida((pasta / "MISSING.DEC").c_str(), (pasta / "x.LMP").c_str(), (pasta / "e.TXT").c_str(), controle,
                     nullptr, 101, 1800, "ZEHQ2008", "T9", "R9"),
              2);
}

}  // namespace
