// The development environment's question, asked when the transmission
// library reports a development build: this program runs with a second build
// of that library (environment type 1) in its library folder.
#include "core/tests/envio/instalacao_envio.hpp"

#include "platform/latin1.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"

namespace qnd::core::testes {
namespace {

const std::string kPergunta =
    qnd::latin1(u8"Esta transmissão será efetuada para o ambiente de DESENVOLVIMENTO.\n\nConfirma?").str();

// Every library of the build, with the development build of the
// transmission library in its place; made once, as the library is bound
// once for the process.
const fs::path& pasta_bibliotecas() {
    static const fs::path kPasta = [] {
        const fs::path p = qnd::testing::scratch_folder("bibliotecas");
        for (const auto& e : fs::directory_iterator(QND_OUTPUT_DIR)) {
            const std::string nome = e.path().filename().string();
            if (nome.starts_with("lib") && e.path().extension() == ".so" && nome != "libKorvane32.so") {
                fs::create_symlink(e.path(), p / nome);
            }
        }
        fs::create_symlink(QND_KORVANE32_DESENVOLVIMENTO, p / "libKorvane32.so");
        return p;
    }();
    return kPasta;
}

class AmbienteDesenvolvimento : public InstalacaoEnvio {
protected:
    void SetUp() override {
        InstalacaoEnvio::SetUp();
        bibliotecas_ = std::make_unique<qnd::testing::ScopedEnv>("QND_LIBDIR", pasta_bibliotecas().string());
    }
    void TearDown() override {
        InstalacaoEnvio::TearDown();
        bibliotecas_.reset();
    }

private:
    std::unique_ptr<qnd::testing::ScopedEnv> bibliotecas_;
};

TEST_F(AmbienteDesenvolvimento, AnswerNoCancelsBeforeAnyConnection) {
    servidor();
    const testing::Amostra a = amostra();
    qnd::testing::ScriptedResponder script;
    script.expect(kPergunta, IDNO);
    const Resposta r = enviar(Entrada::Simples, a.arquivo);
    EXPECT_EQ(r.resultado, 1004);
    EXPECT_EQ(r.mensagem, qnd::latin1(u8"E R R O!\nTransmissão cancelada.\nA declaração NÃO foi transmitida.\nVocê "
                                      u8"deve reiniciar o processo de transmissão.")
                              .str());
    EXPECT_EQ(conexoes(), 0);
    EXPECT_FALSE(fs::exists(declaracoes_ / "12345678.REC"));
}

TEST_F(AmbienteDesenvolvimento, AnswerYesSends) {
    servidor();
    const testing::Amostra a = amostra();
    qnd::testing::ScriptedResponder script;
    script.expect(kPergunta, IDYES);
    const Resposta r = enviar(Entrada::Simples, a.arquivo);
    EXPECT_EQ(r.resultado, 0) << r.mensagem;
    EXPECT_EQ(recebidos().size(), 1u);
}

}  // namespace
}  // namespace qnd::core::testes
