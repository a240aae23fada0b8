// What the transmission dialog adds to the session it runs: its cancel
// button and Escape, its place on the screen by origin, and the upload bar.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/testing/gui_testing.hpp"
#include "transmission/tests/fixture_envio.hpp"
#include "transmission/transmissao.hpp"

using namespace teste_envio;

TEST(Transmission, CancelAndEscape) {
    for (int modo = 0; modo < 2; ++modo) {
        Servidor s({"127.0.0.1"}, "silencio");
        const int porta = s.iniciar();
        const auto config = teste::configuracao_kit(porta);
        kv::CTransmissaoDlg dlg(pedido(arquivo_teste("cancelar.sel", 300000), "0"), teste::funcoes_kit(), config);
        QTimer::singleShot(0, &dlg, [&] {
            qnd::testing::wait_until([&] { return dlg.barra_envio()->value() == dlg.barra_envio()->maximum() &&
                                                  dlg.barra_envio()->maximum() > 0; });
            qnd::testing::save_screenshot(&dlg, "transmission-dialog");
            if (modo == 0) {
                dlg.botao_cancelar()->click();
            } else {
                QTest::keyClick(&dlg, Qt::Key_Escape);
            }
        });
        EXPECT_EQ(dlg.exec(), 1004);
        EXPECT_TRUE(dlg.cancelado());
        EXPECT_STREQ(dlg.texto_erro(), "1004");
    }
}


TEST(Transmission, DialogShowsCentredOrMinimisedByOrigin) {
    Servidor s({"127.0.0.1"});
    const int porta = s.iniciar();
    const auto config = teste::configuracao_kit(porta);
    for (const std::string origem : {"A", "", "U", "J"}) {
        auto p = pedido(arquivo_teste("origem.sel", 10), "0");
        p.origem = origem;
        kv::CTransmissaoDlg dlg(p, teste::funcoes_kit(), config);
        bool minimizado = false;
        QTimer::singleShot(0, &dlg, [&] { minimizado = dlg.isMinimized(); });
        EXPECT_EQ(dlg.exec(), 3000) << origem;
        EXPECT_EQ(minimizado, origem == "J") << origem;
    }
}


TEST(Transmission, TheUploadBarFollowsTheCountWithoutRepaintingAtEveryWrite) {
    // A slow reader takes a piece at a time: once the socket's buffers are
    // full the session writes a little at every turn of the event loop. The
    // bar repaints when its value changes, at most once per pause, and still
    // reaches every count.
    Servidor s({"127.0.0.1"}, "lento");
    const int porta = s.iniciar();
    const auto config = teste::configuracao_kit(porta);
    kv::CTransmissaoDlg dlg(pedido(arquivo_teste("barra.sel", 8 * 1024 * 1024 + 5000), "0"), teste::funcoes_kit(),
                            config);
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> valores;
    QObject::connect(dlg.barra_envio(), &QProgressBar::valueChanged,
                     [&](int v) { valores.emplace_back(v, std::chrono::steady_clock::now()); });
    ASSERT_EQ(dlg.exec(), 3000);
    ASSERT_FALSE(valores.empty());
    EXPECT_EQ(valores.back().first, 8 * 1024 + 4) << "the whole file's kilobytes";
    int durante = 0;
    for (std::size_t i = 0; i < valores.size(); ++i) {
        if (valores[i].first > 0 && valores[i].first < 8 * 1024) ++durante;
        if (i == 0) continue;
        EXPECT_GT(valores[i].first, valores[i - 1].first) << i;
        // The last change is the end of the upload, shown at once.
        if (i + 1 < valores.size()) {
            EXPECT_GE(valores[i].second - valores[i - 1].second, std::chrono::milliseconds(30)) << i;
        }
    }
    EXPECT_GE(durante, 3) << "the bar moves while the file goes";
}

