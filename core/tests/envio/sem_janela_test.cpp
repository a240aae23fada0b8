// The send pipeline in a program that never makes a Qt application, on a
// machine without a desktop, with Qt told of a platform that does not exist:
// making a Qt application there would end the program, so a delivery shows
// that the whole road, the transmission included, needs none.
#include "core/tests/envio/instalacao_envio.hpp"

#include "platform/latin1.hpp"

#include <QCoreApplication>

namespace qnd::core::testes {
namespace {

class EnvioSemJanela : public InstalacaoEnvio {
protected:
    qnd::testing::ScopedEnv plataforma_{"QT_QPA_PLATFORM", "nenhuma-plataforma"};
    qnd::testing::ScopedEnv x_{"DISPLAY", std::nullopt};
    qnd::testing::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(EnvioSemJanela, DeliversAndKeepsTheReceipt) {
    servidor();
    const testing::Amostra a = amostra();
    const Resposta r = enviar(Entrada::Simples, a.arquivo);
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    EXPECT_TRUE(r.mensagem.starts_with(qnd::latin1(u8"Esta declaração (").str())) << r.mensagem;
    const auto rec = recebidos();
    ASSERT_EQ(rec.size(), 1u);
    const fs::path recibo = declaracoes_ / a.recibo;
    EXPECT_EQ(ler(recibo), rec[0].recibo);
    EXPECT_TRUE(recibo_confere(a, recibo)) << "the receipt kept checks out";
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "a Qt application was made";
}

TEST_F(EnvioSemJanela, ARefusalReachesTheCallerWithItsText) {
    servidor("recusa:544");
    const Resposta r = enviar(Entrada::Simples, amostra().arquivo);
    EXPECT_EQ(r.resultado, 1013);
    EXPECT_NE(r.mensagem.find("prazo de entrega"), std::string::npos) << r.mensagem;
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "a Qt application was made";
}

}  // namespace
}  // namespace qnd::core::testes
