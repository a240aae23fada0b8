// The key medium is open, under the user's lock, for the key exchange only:
// a medium that another caller holds on another key file, or a lock held
// elsewhere, ends the send with 1007 and leaves the other caller's work
// alone; nothing of the medium is held while the file goes or the reply is
// awaited.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "keymedia/qxsoft32.h"
#include "platform/loader.hpp"
#include "platform/key_medium.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scratch.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"
#include "tools/reception-server/testing/servidor_teste.hpp"
#include "transmission/transmissao.hpp"

namespace {

using Relogio = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The kit as the test sees it: the same shared section as the transmission
// in this process, read through exports the transmission does not import.
struct Kit {
    qnd::Library biblioteca = qnd::Library::open("QXSOFT32.DLL");
    decltype(&qx_get_handle_info) handle_info = biblioteca.function<decltype(&qx_get_handle_info)>("qx_get_handle_info");

    qx_handle_info entrada() const {
        qx_handle_info info{};
        if (handle_info == nullptr) {
            ADD_FAILURE() << "the kit does not load";
        } else {
            EXPECT_EQ(handle_info(1, &info), 0u);
        }
        return info;
    }
};

const Kit& kit() {
    static const Kit kKit;
    return kKit;
}

struct Servidor {
    recepcao::Configuracao config;
    std::unique_ptr<recepcao::ServidorRecepcao> servidor;
    int porta = 0;

    explicit Servidor(const std::string& roteiro = "entrega") {
        config.chave_servidor_pem = teste::chaves().servidor_pem;
        config.chave_arquivo_pem = teste::chaves().arquivo_publico_pem;
        config.chave_recibo = "chave de teste dos recibos";
        config.enderecos = {"127.0.0.1"};
        config.porta = 0;
        EXPECT_TRUE(recepcao::ler_roteiro(roteiro, config.padrao)) << roteiro;
        porta = teste::iniciar_servidor(config, servidor);
        if (porta == 0) ADD_FAILURE() << "the reception server does not start";
    }
};

std::string arquivo_teste(std::size_t tamanho) {
    const auto caminho = qnd::testing::scratch_folder() / "declaracao.sel";
    std::ofstream(caminho, std::ios::binary) << std::string(tamanho, 'x');
    return caminho.string();
}

kv::PedidoTransmissao pedido(const std::string& caminho) {
    kv::PedidoTransmissao p;
    p.remetente = "8849VL";
    p.ni_contribuinte = "0";
    p.caminho = caminho;
    p.tipo_declaracao = 1730;
    p.origem = "A";
    p.identificacao = "0123456789:0:0000000000:A:  :2026:0:4";
    return p;
}

std::filesystem::path trava() { return qnd::key_medium_lock_path(); }

// The test keys first: they give this process a shared section (and a
// lock) of its own before anything opens the kit.
class KeyMedium : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(teste::chaves().arquivo_chave_kit.empty()); }
};

}  // namespace

TEST_F(KeyMedium, OpenOnAnotherKeyFileEndsWith1007AndTheOtherCallerKeepsIt) {
    // Another caller of the kit holds the medium on a key file of its own.
    const auto& f = teste::funcoes_kit();
    const std::string outro = (qnd::testing::scratch_folder() / "outro-kvt.dat").string();
    std::uint32_t h = 0;
    ASSERT_EQ(f.qx_on(&h, 2, outro.c_str()), 0u);

    Servidor s;
    const std::string caminho = arquivo_teste(5000);
    auto r = kv::transmitir(pedido(caminho), f, teste::configuracao_kit(s.porta));
    EXPECT_EQ(r.codigo, 1007);
    EXPECT_EQ(r.erro, "1007");
    const qx_handle_info info = kit().entrada();
    EXPECT_EQ(info.open_count, 1) << "the failed send closed what it had not opened";
    EXPECT_EQ(std::string(info.key_file_path, strnlen(info.key_file_path, sizeof info.key_file_path - 1)),
              outro.substr(0, sizeof info.key_file_path - 1));
    EXPECT_EQ(s.servidor->conexoes("127.0.0.1"), 1) << "1007 is no reason to try the next address";

    // Once the other caller is done, the same send goes through.
    ASSERT_EQ(f.qx_off(h), 0u);
    r = kv::transmitir(pedido(caminho), f, teste::configuracao_kit(s.porta));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    EXPECT_EQ(kit().entrada().open_count, 0);
}

TEST_F(KeyMedium, TheSameKeyFileOpenElsewhereIsShared) {
    // A caller with the same key file open is no obstacle, and keeps its
    // medium open afterwards.
    const auto& f = teste::funcoes_kit();
    std::uint32_t h = 0;
    ASSERT_EQ(f.qx_on(&h, 2, teste::chaves().arquivo_chave_kit.c_str()), 0u);
    Servidor s;
    const auto r = kv::transmitir(pedido(arquivo_teste(5000)), f, teste::configuracao_kit(s.porta));
    EXPECT_EQ(r.codigo, 3000) << r.erro;
    EXPECT_EQ(kit().entrada().open_count, 1);
    EXPECT_EQ(f.qx_off(h), 0u);
}

TEST_F(KeyMedium, CancelWorksWhileTheLockIsAwaited) {
    Servidor s;
    auto config = teste::configuracao_kit(s.porta);
    config.espera_meio = milliseconds(30000);
    const qnd::RunLock outro = qnd::RunLock::try_take(trava());
    ASSERT_TRUE(outro.held());
    kv::CTransmissaoDlg dlg(pedido(arquivo_teste(5000)), teste::funcoes_kit(), config);
    const auto inicio = Relogio::now();
    // Cancel once the server has the connection and the session waits.
    QTimer::singleShot(300, &dlg, [&] { dlg.botao_cancelar()->click(); });
    EXPECT_EQ(dlg.exec(), 1004);
    EXPECT_LT(Relogio::now() - inicio, milliseconds(10000));
    EXPECT_STREQ(dlg.texto_erro(), "1004");
}

TEST_F(KeyMedium, NothingIsHeldWhileTheFileGoesAndTheReplyIsAwaited) {
    // The server takes the file and never answers: once the last block is
    // out, another process could take the lock and open the medium on a
    // key file of its own.
    Servidor s("silencio");
    const auto config = teste::configuracao_kit(s.porta);
    kv::CTransmissaoDlg dlg(pedido(arquivo_teste(300000)), teste::funcoes_kit(), config);
    bool livre = false;
    int abertos = -1;
    QTimer::singleShot(0, &dlg, [&] {
        qnd::testing::wait_until([&] {
            return dlg.barra_envio()->maximum() > 0 && dlg.barra_envio()->value() == dlg.barra_envio()->maximum();
        });
        livre = qnd::RunLock::try_take(trava()).held();
        abertos = kit().entrada().open_count;
        dlg.botao_cancelar()->click();
    });
    EXPECT_EQ(dlg.exec(), 1004);
    EXPECT_TRUE(livre);
    EXPECT_EQ(abertos, 0);
}

TEST_F(KeyMedium, APathTheKitDoesNotTakeIsTheSettingsFaultNotAMediumInUse) {
    // The kit refuses these paths with the code it gives for a medium open
    // on another key file; the session looks at the path first and ends
    // with 6496 (the settings cannot be used), opening nothing.
    const std::string pasta = qnd::testing::scratch_folder().string();
    const std::string casos[] = {pasta + "/" + std::string(4096, 'k') + ".dat", pasta + "/"};
    Servidor s;
    const std::string caminho = arquivo_teste(5000);
    for (const std::string& arquivo_chave : casos) {
        auto config = teste::configuracao_kit(s.porta);
        config.arquivo_chave = arquivo_chave;
        const auto r = kv::transmitir(pedido(caminho), teste::funcoes_kit(), config);
        EXPECT_EQ(r.codigo, 6496) << arquivo_chave.size();
        EXPECT_EQ(r.erro, "6496");
        EXPECT_EQ(kit().entrada().open_count, 0);
    }
}
