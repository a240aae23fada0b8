// The signing step end to end, as the client calls it: AssinarDeclaracao of
// libDravenol.so asks the transmission library for the version text (from a
// reception server on loopback that names the test root), binds
// libSivandor.so by name and signs the sealed file in the current folder
// through the dialog.
#include "core/registro_declaracao.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "platform/text/fields.hpp"
#include "signer/tests/certificados_teste.hpp"
#include "tools/reception-server/servidor.hpp"
#include "transmission/testing/meio_teste.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace testes = qnd::signer::testes;
using qnd::testing::ScopedEnv;

TEST(AssinarDeclaracao, SignsTheSealedFileUnderTheRootTheServerNames) {
    const fs::path pasta = qnd::testing::scratch_folder();
    const ScopedEnv windir("QND_WINDIR", (pasta / "config").string());
    const ScopedEnv dados("XDG_DATA_HOME", (pasta / "dados").string());
    // The process id keeps this run's shared-memory prefix apart from other runs'. The other two
    // variables point configuration and data into the scratch folder.
    const ScopedEnv memoria("QND_SHM_PREFIX", "assinar" + std::to_string(::getpid()));
    fs::create_directories(pasta / "config");
    // Fills the certificate store under XDG_DATA_HOME with the test identities "pf" and "pj"; the
    // dialog later lists both.
    testes::preparar_repositorio(pasta / "dados" / "quendaloft" / "certificados", {"pf", "pj"});
    ASSERT_TRUE(teste::fazer_arquivo_chave((pasta / "config" / "kvt.dat").string(), (pasta / "kvt-public.pem").string()))
        << "the key-media kit made no key pair";
    recepcao::Configuracao c;
    c.chave_servidor_pem = teste::chaves().servidor_pem;
    c.chave_arquivo_pem = (pasta / "kvt-public.pem").string();
    c.enderecos = {"127.0.0.1"};
    // Port 0 lets the server choose a free port, read back with porta() when the ini file is
    // written.
    c.porta = 0;
    c.consulta.versoes = {"0;0;" + testes::filtro_raiz()};
    recepcao::ServidorRecepcao servidor(c);
    std::string falha;
    ASSERT_TRUE(servidor.iniciar(falha)) << falha;
    {
        // The ini is written inside a block, so the stream is flushed and closed before the
        // library reads it.
        std::ofstream ini(pasta / "config" / "Korvane32.ini", std::ios::binary);
        ini << "[Recepcao]\r\n";
        for (int i = 1; i <= 3; ++i) ini << "Consulta" << i << "=127.0.0.1\r\n";
        ini << "Porta=" << servidor.porta() << "\r\n";
        ini << "ModuloPublico=" << teste::chaves().modulo_hex << "\r\n";
        ini << "ArquivoChave=" << (pasta / "config" / "kvt.dat").string() << "\r\n";
        ini << "SenhaChave=" << teste::kSenhaTransmissao << "\r\n";
    }

    // The sealed file lies in the caller's current folder.
    const fs::path trabalho = pasta / "trabalho";
    fs::create_directories(trabalho);
    // 3000 bytes plus CRLF; after signing, tamanhoSelado must equal this size and the file must
    // have grown.
    const std::string selado = std::string(3000, 's') + "\r\n";
    testes::gravar(trabalho / "11222333000181.SEL", selado);
    const fs::path antes = fs::current_path();
    // The current folder is changed because the sealed file is looked up there. It is restored
    // right after the call, before any assertion can end the test.
    fs::current_path(trabalho);

    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.origem, "A");
    qnd::copiar_campo(r.nomeSelado, "11222333000181.SEL");
    qnd::copiar_campo(r.niContribuinte, "11222333000181");
    r.naturezaDeclarante = 2;

    const qnd::Library dravenol = qnd::Library::open_file(std::string(QND_OUTPUT_DIR) + "/libDravenol.so");
    ASSERT_TRUE(dravenol.ok()) << dravenol.error();
    const auto assinar = dravenol.function<int (*)(void*, char*, RegistroDeclaracao*)>("AssinarDeclaracao");
    ASSERT_NE(assinar, nullptr);

    qnd::testing::ScriptedResponder script;
    // Answers the private-key password prompt of the identity chosen below; the prompt text must
    // match exactly.
    script.expect_secret("Digite a senha da chave privada do certificado EMPRESA DE TESTE LTDA:11222333000181.",
                         testes::kSenhaPjLatin1);
    QTimer vigia;
    // Polls every 5 ms until the modal dialog's "assinar" button is enabled. It then stops the
    // timer so this runs once, selects the second of the two rows and clicks.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* assinar_botao = d != nullptr ? d->findChild<QPushButton*>(QStringLiteral("assinar")) : nullptr;
        if (assinar_botao == nullptr || !assinar_botao->isEnabled()) return;
        vigia.stop();
        auto* lista = d->findChild<QTreeWidget*>(QStringLiteral("lista"));
        ASSERT_EQ(lista->topLevelItemCount(), 2);
        lista->setCurrentItem(lista->topLevelItem(1));
        assinar_botao->click();
    });
    vigia.start(5);
    QWidget dono;
    char assunto[128] = {};
    // The dialog runs modally inside this call, and the timer fires from its event loop.
    const int resultado = assinar(&dono, assunto, &r);
    fs::current_path(antes);

    ASSERT_EQ(resultado, 0);
    EXPECT_EQ(r.tipoCertificado, 2);
    EXPECT_STREQ(r.identidadeAssinante, "11222333000181:15031970:52998224725");
    EXPECT_STREQ(assunto, "EMPRESA DE TESTE LTDA:11222333000181");
    EXPECT_EQ(r.tamanhoSelado, static_cast<int>(selado.size()));
    const std::string assinado = testes::conteudo(trabalho / "11222333000181.SEL");
    ASSERT_GT(assinado.size(), selado.size());
    // The expected value is zlib's CRC-32 of the whole signed file, printed as ten zero-padded
    // decimal digits: 12345 gives "0000012345".
    char crc[16];
    std::snprintf(crc, sizeof crc, "%010lu",
                  ::crc32(0, reinterpret_cast<const Bytef*>(assinado.data()), static_cast<uInt>(assinado.size())));
    EXPECT_STREQ(r.crcSelado, crc);
    servidor.parar();
}

}  // namespace
