// The certificate viewer under the offscreen platform.
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scripted_responder.hpp"
#include "signer/propriedades_certificado.hpp"
#include "signer/repositorio.hpp"
#include "signer/tests/certificados_teste.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace qnd::signer;
namespace testes = qnd::signer::testes;

// Members initialize in declaration order, so autoridades, from a test store named "visor" with no
// files, and certificado exist before the dialog that gets raw pointers to both; destruction runs
// in reverse, so the dialog goes first.
struct Visor {
    X509StorePtr autoridades = Repositorio(testes::repositorio("visor", {})).autoridades();
    X509Ptr certificado;
    std::unique_ptr<CPropriedadesCertificadoDlg> dialogo;

    explicit Visor(const std::string& nome) : certificado(testes::certificado(nome)) {
        dialogo = std::make_unique<CPropriedadesCertificadoDlg>(certificado.get(), FontesCadeia{autoridades.get(), nullptr},
                                                                nullptr);
    }
    template <class T>
    T* achar(const char* nome) const {
        return dialogo->findChild<T*>(QString::fromLatin1(nome));
    }
    QString linha(const char* nome) const { return achar<QLineEdit>(nome)->text(); }
};

// Collects every item of the tree, each parent before its children, depth first in display order.
std::vector<QTreeWidgetItem*> itens(QTreeWidget* arvore) {
    std::vector<QTreeWidgetItem*> todos;
    std::function<void(QTreeWidgetItem*)> visitar = [&](QTreeWidgetItem* i) {
        todos.push_back(i);
        for (int k = 0; k < i->childCount(); ++k) visitar(i->child(k));
    };
    for (int k = 0; k < arvore->topLevelItemCount(); ++k) visitar(arvore->topLevelItem(k));
    return todos;
}

// The general page mirrors the model: serial and fingerprints are compared with the model's own
// strings, and the end date is formatted from valido_ate in local time as dd/mm/yyyy.
TEST(CPropriedadesCertificadoDlg, TheGeneralPageShowsTheModel) {
    Visor v("pf");
    const CDadosCertificado& d = v.dialogo->dados();
    EXPECT_EQ(v.dialogo->windowTitle(), QStringLiteral("Propriedades do Certificado"));
    EXPECT_EQ(v.linha("para_nome"), QStringLiteral("FULANO DE TAL:11144477735"));
    EXPECT_EQ(v.linha("para_organizacao"), QStringLiteral("ICP-Brasil"));
    EXPECT_EQ(v.linha("para_unidade"), QStringLiteral("Teste"));
    EXPECT_EQ(v.linha("para_serie"), QString::fromStdString(d.numero_serie));
    EXPECT_EQ(v.linha("por_nome"), QStringLiteral("AC Intermediaria de Teste"));
    EXPECT_EQ(v.linha("por_organizacao"), QStringLiteral("Quendaloft Testes"));
    EXPECT_EQ(v.linha("impressao_sha1"), QString::fromStdString(d.impressao_sha1));
    EXPECT_EQ(v.linha("impressao_md5"), QString::fromStdString(d.impressao_md5));
    std::tm t{};
    localtime_r(&*d.valido_ate, &t);
    char ate[48];
    std::snprintf(ate, sizeof ate, "%02i/%02i/%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    EXPECT_EQ(v.linha("validade_ate"), QString::fromLatin1(ate));
    // The dialog is shown before positions are read, since layouts give widgets their geometry
    // only then.
    v.dialogo->show();
    // Every heading's fields start at one x, however long its labels are.
    auto* geral = v.dialogo->findChild<QWidget*>(QStringLiteral("CPaginaGeralCertificado"));
    ASSERT_NE(geral, nullptr);
    const auto campos = geral->findChildren<QLineEdit*>();
    ASSERT_EQ(campos.size(), 11);
    for (const QLineEdit* c : campos) EXPECT_EQ(c->x(), campos.front()->x()) << c->objectName().toStdString();
    qnd::testing::save_screenshot(v.dialogo.get(), "signer_propriedades_geral");
}

// Page 0 shows first; tab 1 hides it and shows the details page.
TEST(CPropriedadesCertificadoDlg, TheTabsSwitchPages) {
    Visor v("pj");
    v.dialogo->show();
    auto* abas = v.achar<QTabWidget>("abas");
    auto* geral = v.dialogo->findChild<QWidget*>(QStringLiteral("CPaginaGeralCertificado"));
    auto* detalhes = v.dialogo->findChild<QWidget*>(QStringLiteral("CPaginaDetalhesCertificado"));
    EXPECT_TRUE(geral->isVisible());
    EXPECT_FALSE(detalhes->isVisible());
    abas->setCurrentIndex(1);
    EXPECT_FALSE(geral->isVisible());
    EXPECT_TRUE(detalhes->isVisible());
    EXPECT_EQ(abas->tabText(0), QStringLiteral("Geral"));
    EXPECT_EQ(abas->tabText(1), QStringLiteral("Detalhes"));
}

TEST(CPropriedadesCertificadoDlg, EachFieldPutsTheModelsTextInTheValue) {
    Visor v("pj");
    const CDadosCertificado& d = v.dialogo->dados();
    v.dialogo->show();
    v.achar<QTabWidget>("abas")->setCurrentIndex(1);
    auto* campos = v.achar<QTreeWidget>("campos");
    auto* valor = v.achar<QPlainTextEdit>("valor");
    auto* pagina = dynamic_cast<CPaginaDetalhesCertificado*>(
        v.dialogo->findChild<QWidget*>(QStringLiteral("CPaginaDetalhesCertificado")));
    ASSERT_NE(pagina, nullptr);
    // Selecting each of the twenty items in turn fills valor, which must equal valor_do_campo for
    // that field's name; vistos keeps each text by name for the checks below.
    const std::vector<QTreeWidgetItem*> todos = itens(campos);
    EXPECT_EQ(todos.size(), 20u);
    std::map<QString, QString> vistos;
    for (QTreeWidgetItem* item : todos) {
        campos->setCurrentItem(item);
        vistos[item->text(0)] = valor->toPlainText();
        EXPECT_EQ(valor->toPlainText(), pagina->valor_do_campo(item->text(0))) << item->text(0).toStdString();
    }
    EXPECT_EQ(vistos[QString::fromLatin1("Vers\xE3o")], QStringLiteral("V3"));
    EXPECT_EQ(vistos[QString::fromLatin1("N\xFAmero de S\xE9rie")], QString::fromStdString(d.numero_serie));
    EXPECT_EQ(vistos[QStringLiteral("Assunto")],
              QStringLiteral("CN = EMPRESA DE TESTE LTDA:11222333000181\nOU = Teste\nO = ICP-Brasil"));
    EXPECT_EQ(vistos[QStringLiteral("Uso da Chave")],
              QStringLiteral("Digital Signature, Non-Repudiation, Key Encipherment(e0)"));
    EXPECT_TRUE(vistos[QStringLiteral("Nome Alternativo para Assunto")].startsWith(
        QString::fromLatin1("Informa\xE7\xF5" "es Pessoa Jur\xED" "dica:\n")));
    EXPECT_TRUE(vistos[QStringLiteral("Validade")].startsWith(QStringLiteral("Datas de Validades\n\n")));
    EXPECT_TRUE(vistos[QStringLiteral("Certificado")].startsWith(QStringLiteral("Dados do certificado\n\n")));
    EXPECT_TRUE(vistos[QString::fromLatin1("Extens\xF5" "es")].startsWith(
        QString::fromLatin1("Informa\xE7\xF5" "es da Extens\xE3o do Certificado\n\n")));

    // The public key's hex text: fifteen groups a line.
    const QString chave = vistos[QString::fromLatin1("Chave P\xFA" "blica")];
    const QStringList linhas = chave.split(QLatin1Char('\n'));
    ASSERT_GT(linhas.size(), 2);
    // Every line but the last has fourteen spaces, that is fifteen groups; turning the newlines
    // back into spaces must give the model's chave_publica, so each break only replaces a space.
    for (qsizetype i = 0; i + 1 < linhas.size(); ++i) EXPECT_EQ(linhas[i].count(QLatin1Char(' ')), 14) << i;
    EXPECT_EQ(QString(chave).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString::fromStdString(d.chave_publica));
    // Leaves the public key field selected for the screenshot.
    for (QTreeWidgetItem* item : todos) {
        if (item->text(0) == QString::fromLatin1("Chave P\xFA" "blica")) campos->setCurrentItem(item);
    }
    qnd::testing::save_screenshot(v.dialogo.get(), "signer_propriedades_detalhes");
}

TEST(CPropriedadesCertificadoDlg, ADoubleClickOnTheChainOpensItsElement) {
    Visor v("pf");
    v.dialogo->show();
    v.achar<QTabWidget>("abas")->setCurrentIndex(1);
    auto* hierarquia = v.achar<QTreeWidget>("hierarquia");
    // The chain tree has one root, with the intermediate below it and the leaf below that.
    ASSERT_EQ(hierarquia->topLevelItemCount(), 1);
    QTreeWidgetItem* raiz = hierarquia->topLevelItem(0);
    EXPECT_EQ(raiz->text(0), QStringLiteral("AC Raiz de Teste Quendaloft"));
    QTreeWidgetItem* meio = raiz->child(0);
    ASSERT_NE(meio, nullptr);
    EXPECT_EQ(meio->text(0), QStringLiteral("AC Intermediaria de Teste"));
    QTreeWidgetItem* folha = meio->child(0);
    ASSERT_NE(folha, nullptr);
    EXPECT_EQ(folha->text(0), QStringLiteral("FULANO DE TAL:11144477735"));

    QString aberto;
    int cadeia_aninhada = 0;
    QTimer vigia;
    // The timer waits for a modal viewer other than the first; the double-click opens that viewer
    // modally, so the handler runs inside its loop, records the holder and chain length, and
    // closes it before the emit returns.
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* outro = dynamic_cast<CPropriedadesCertificadoDlg*>(QApplication::activeModalWidget());
        if (outro == nullptr || outro == v.dialogo.get()) return;
        vigia.stop();
        aberto = outro->findChild<QLineEdit*>(QStringLiteral("para_nome"))->text();
        cadeia_aninhada = static_cast<int>(outro->dados().nomes_cadeia.size());
        outro->findChild<QPushButton*>(QStringLiteral("fechar"))->click();
    });
    vigia.start(5);
    Q_EMIT hierarquia->itemDoubleClicked(meio, 0);
    EXPECT_EQ(aberto, QStringLiteral("AC Intermediaria de Teste"));
    // The intermediate's own chain holds two names, the root's and its own.
    EXPECT_EQ(cadeia_aninhada, 2) << "the element's own chain";
}

// 31 groups of three characters split into lines of 15, 15 and 1 groups; a string with no space
// comes back unchanged.
TEST(QuebrarGrupos, ALineBreakInPlaceOfEveryFifteenthSpace) {
    QStringList grupos;
    for (int i = 0; i < 31; ++i) grupos << QStringLiteral("AB%1").arg(i % 10);
    const QString quebrado = quebrar_grupos(grupos.join(QLatin1Char(' ')));
    const QStringList linhas = quebrado.split(QLatin1Char('\n'));
    ASSERT_EQ(linhas.size(), 3);
    EXPECT_EQ(linhas[0].split(QLatin1Char(' ')).size(), 15);
    EXPECT_EQ(linhas[1].split(QLatin1Char(' ')).size(), 15);
    EXPECT_EQ(linhas[2], QStringLiteral("AB0"));
    EXPECT_EQ(quebrar_grupos(QStringLiteral("curto")), QStringLiteral("curto"));
}

}  // namespace
