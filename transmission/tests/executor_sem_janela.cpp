// The transmission without any window, in a program that never makes a Qt
// application: Qt is told of a platform that does not exist and of no
// display, so any attempt to make one would end the program.
#include "transmission/tests/executor_envio.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

#include "platform/testing/scoped_env.hpp"

namespace teste {

namespace {

class SemTela : public ::testing::Environment {
public:
    void SetUp() override {
        plataforma_ = std::make_unique<qnd::testing::ScopedEnv>("QT_QPA_PLATFORM", "nenhuma-plataforma");
        x_ = std::make_unique<qnd::testing::ScopedEnv>("DISPLAY", std::nullopt);
        wayland_ = std::make_unique<qnd::testing::ScopedEnv>("WAYLAND_DISPLAY", std::nullopt);
    }
    void TearDown() override {
        EXPECT_EQ(QCoreApplication::instance(), nullptr) << "a Qt application was made";
    }

private:
    std::unique_ptr<qnd::testing::ScopedEnv> plataforma_, x_, wayland_;
};

[[maybe_unused]] ::testing::Environment* const kSemTela = ::testing::AddGlobalTestEnvironment(new SemTela);

}  // namespace

kv::ResultadoTransmissao enviar(const kv::PedidoTransmissao& pedido, const kv::FuncoesCripto& funcoes,
                                const kv::ConfiguracaoRecepcao& config) {
    const kv::ResultadoTransmissao r = kv::transmitir_sem_janela(pedido, funcoes, config);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the session made a Qt application";
    return r;
}

}  // namespace teste
