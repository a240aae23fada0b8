// KVDeclaracao2ZOL as its callers use it: the settings file, the key file
// of the key-media kit bound through QX_MED32 and PYRKIT by ordinal, and
// the reception server on loopback.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "keymedia/qxsoft32.h"
#include "platform/testing/gui_testing.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/korvane32.hpp"
#include "transmission/testing/meio_teste.hpp"

namespace {

// The kit's key polls are answered with Escape, as a user who closes its
// password window would.
std::uint32_t escapa(std::uint32_t, std::uint32_t evento, void*, std::uint32_t valor) {
    return evento == 14 && (valor & 0x2000) != 0 ? 27u : 0u;
}

// The password written as SenhaChave by servidor() unless a case passes another one.
const char* const kSenha = teste::kSenhaTransmissao;
using teste::fazer_arquivo_chave;

// Shares one temporary folder and two key files across the whole suite; each test starts its own
// reception server through servidor().
class Exportacao : public ::testing::Test {
protected:
    // Runs once before the suite's first test. QND_WINDIR points at the folder where Korvane32.ini
    // is later written, and the shared-memory prefix includes the process id, so two test
    // processes running at once get different names.
    static void SetUpTestSuite() {
        pasta_ = new std::string(qnd::testing::temp_folder("korvane32-export"));
        setenv("QND_WINDIR", pasta_->c_str(), 1);
        setenv("QND_SHM_PREFIX", ("kvtest" + std::to_string(getpid())).c_str(), 1);
        qx_set_callback(&escapa);
        // kvt.dat pairs with kvt-public.pem, which servidor() gives the server. outra.dat is a
        // working key file whose public half the server never sees, and it is used for the
        // wrong-key case that ends in 1009.
        chaves_prontas_ = fazer_arquivo_chave(*pasta_ + "/kvt.dat", *pasta_ + "/kvt-public.pem") &&
                          fazer_arquivo_chave(*pasta_ + "/outra.dat", *pasta_ + "/outra-public.pem");
    }

    void SetUp() override {
        // SetUpTestSuite only records whether the key files were made, so that failure is reported
        // in every test that needs them.
        ASSERT_TRUE(chaves_prontas_) << "the key-file tool made no key file";
    }

    // Starts the server and writes the settings that reach it.
    int servidor(const std::string& roteiro, const std::string& arquivo_chave = "kvt.dat",
                 const std::string& senha = kSenha) {
        recepcao::Configuracao c;
        c.chave_servidor_pem = teste::chaves().servidor_pem;
        // The server always checks against kvt-public.pem, whatever arquivo_chave the settings
        // name.
        c.chave_arquivo_pem = *pasta_ + "/kvt-public.pem";
        c.chave_recibo = "chave";
        c.enderecos = {"127.0.0.1"};
        c.porta = 0;
        // Parses scenario text such as "entrega" or "recusa:612:Ja entregue" into the server's
        // default behaviour.
        EXPECT_TRUE(recepcao::ler_roteiro(roteiro, c.padrao));
        servidor_ = std::make_unique<recepcao::ServidorRecepcao>(c);
        std::string erro;
        EXPECT_TRUE(servidor_->iniciar(erro)) << erro;
        // The settings use CRLF lines. Servidor0 to Servidor9 all name loopback, on the port the
        // server actually got.
        std::ofstream ini(*pasta_ + "/Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\n";
        for (int i = 0; i < 10; ++i) ini << "Servidor" << i << "=127.0.0.1\r\n";
        ini << "Porta=" << servidor_->porta() << "\r\n";
        ini << "ModuloPublico=" << teste::chaves().modulo_hex << "\r\n";
        ini << "ArquivoChave=" << *pasta_ << "/" << arquivo_chave << "\r\n";
        // An empty password leaves SenhaChave out entirely, so the kit must ask for it and escapa
        // answers the prompt.
        if (!senha.empty()) ini << "SenhaChave=" << senha << "\r\n";
        return servidor_->porta();
    }

    std::string declaracao(std::size_t tamanho) {
        const std::string caminho = *pasta_ + "/DECL.SEL";
        std::string dados(tamanho, '\0');
        // The bytes depend only on their index, for example byte 0 is 7 and byte 9 is
        // (9*31+7)&0xFF = 30. Each call overwrites DECL.SEL.
        for (std::size_t i = 0; i < tamanho; ++i) dados[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        std::ofstream(caminho, std::ios::binary) << dados;
        return caminho;
    }

    // Gives the out buffers passed to KVDeclaracao2ZOL their sizes: 2048 bytes for the receipt and
    // the message, 16 for the error text.
    struct Saida {
        int codigo;
        char recibo[2048];
        char mensagem[2048];
        char erro[16];
    };
    Saida enviar(const std::string& caminho) {
        Saida s{};
        // The receipt is filled with 'x' so that a later check for "" shows the call wrote the
        // terminator itself. A zeroed buffer would pass that check without the call writing
        // anything.
        std::memset(s.recibo, 'x', sizeof s.recibo);
        s.codigo = KVDeclaracao2ZOL(nullptr, "8849VL", "12345678000190", caminho.c_str(), 1730, "A", 0, 0,
                                    "0123456789:0:0000000000:A:  :2026:0:4", s.recibo, s.mensagem, s.erro);
        return s;
    }

    static std::string* pasta_;
    static bool chaves_prontas_;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor_;
};

// Out-of-class definitions of the statics shared by every test in the suite.
std::string* Exportacao::pasta_ = nullptr;
bool Exportacao::chaves_prontas_ = false;

}  // namespace

TEST_F(Exportacao, DeliversThroughTheKeyMediaKit) {
    servidor("entrega");
    const std::string caminho = declaracao(100000);
    const Saida s = enviar(caminho);
    EXPECT_EQ(s.codigo, 3000);
    EXPECT_STREQ(s.erro, "3000");
    servidor_->parar();
    // Exactly one delivery is expected, and its bytes and receipt must match the file sent and the
    // receipt returned to the caller.
    ASSERT_EQ(servidor_->recebidos().size(), 1u);
    const recepcao::Recebido r = servidor_->recebidos()[0];
    EXPECT_EQ(r.arquivo.size(), 100000u);
    std::string enviado(100000, '\0');
    std::ifstream(caminho, std::ios::binary).read(enviado.data(), 100000);
    EXPECT_TRUE(r.arquivo == enviado) << "the server's copy differs from the file";
    EXPECT_EQ(std::string(s.recibo), r.recibo);
}

TEST_F(Exportacao, ResultTextsAndRefusals) {
    struct Caso {
        std::string roteiro, arquivo_chave, senha;
        int codigo;
        const char* erro;
        const char* mensagem;
    };
    // Refusal codes 612 and 613 come back as 1014 and 1015. Every key-file or password problem,
    // including a missing file, gives 1009.
    const Caso casos[] = {
        {"recusa:612:Ja entregue", "kvt.dat", kSenha, 1014, "1014", "Ja entregue"},
        // A server text is not a number: the result text is the code.
        {"recusa:613:Servidor ocupado agora", "kvt.dat", kSenha, 1015, "1015", ""},
        {"entrega", "outra.dat", kSenha, 1009, "1009", ""},     // a wrong key file
        {"entrega", "kvt.dat", "SenhaErrada", 1009, "1009", ""},
        {"entrega", "kvt.dat", "", 1009, "1009", ""},           // no password: the kit asks, the user escapes
        {"entrega", "nao-existe.dat", kSenha, 1009, "1009", ""},
    };
    const std::string caminho = declaracao(3000);
    for (const Caso& c : casos) {
        servidor(c.roteiro, c.arquivo_chave, c.senha);
        const Saida s = enviar(caminho);
        EXPECT_EQ(s.codigo, c.codigo) << c.roteiro << " " << c.arquivo_chave << " " << c.senha;
        EXPECT_STREQ(s.erro, c.erro) << c.roteiro;
        EXPECT_STREQ(s.mensagem, c.mensagem) << c.roteiro;
        // Every failing case must leave the receipt empty, which the 'x' fill makes meaningful.
        EXPECT_STREQ(s.recibo, "");
        // Destroys this case's server before the next case starts a fresh one and rewrites the
        // settings.
        servidor_.reset();
    }
}

TEST_F(Exportacao, UnusableSettingsGive6496BeforeAnyConnection) {
    // The server's modulus, which no key exchange can do without: missing,
    // too short, or with a top byte of zero; and a key file named by a path
    // the key-media kit does not take: longer than it keeps, or a folder's.
    const std::string modulo = teste::chaves().modulo_hex;
    const std::string linha_modulo = "ModuloPublico=" + modulo;
    // The name's length is always 4101 whatever the folder: for a 30-character folder, 30 + 1 +
    // 4066 + 4.
    const std::string longo = *pasta_ + "/" + std::string(4096 - pasta_->size(), 'k') + ".dat";
    struct Caso {
        const char* nome;
        std::string linha_modulo;
        std::string arquivo_chave;
    };
    // substr(2) drops the first byte's two hex digits, so the modulus is one byte short. Prefixing
    // "00" keeps the length but makes the top byte zero.
    const Caso casos[] = {
        {"no modulus", "", *pasta_ + "/kvt.dat"},
        {"a short modulus", "ModuloPublico=" + modulo.substr(2), *pasta_ + "/kvt.dat"},
        {"a modulus of zero top byte", "ModuloPublico=00" + modulo.substr(2), *pasta_ + "/kvt.dat"},
        {"a key-file path longer than the kit keeps", linha_modulo, longo},
        {"a folder for a key file", linha_modulo, *pasta_ + "/"},
    };
    const std::string caminho = declaracao(3000);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        servidor("entrega");
        {
            // Replaces the settings servidor() just wrote with a single-address file holding the
            // case's modulus line. An empty modulus line leaves a blank line in the file.
            std::ofstream ini(*pasta_ + "/Korvane32.ini", std::ios::binary);
            ini << "[Recepcao]\r\nServidor0=127.0.0.1\r\nPorta=" << servidor_->porta() << "\r\n"
                << c.linha_modulo << "\r\nArquivoChave=" << c.arquivo_chave << "\r\nSenhaChave=" << kSenha << "\r\n";
        }
        const Saida s = enviar(caminho);
        EXPECT_EQ(s.codigo, 6496);
        EXPECT_STREQ(s.erro, "6496");
        // No connection reached the server, which shows the settings were refused before any
        // attempt to connect.
        EXPECT_EQ(servidor_->conexoes_total(), 0);
        servidor_.reset();
    }
}

TEST_F(Exportacao, MissingFileBeforeAnyConnection) {
    servidor("entrega");
    const Saida s = enviar(*pasta_ + "/AUSENTE.SEL");
    // A declaration file that does not exist ends with 1002, and nothing connects.
    EXPECT_EQ(s.codigo, 1002);
    EXPECT_STREQ(s.erro, "1002");
    EXPECT_EQ(servidor_->conexoes_total(), 0);
}
