/*
 * Builds the two-tab certificate properties dialog. The dialog loads its certificate data once
 * from the X509 and the chain sources, then passes it to both pages. The General page lays out
 * issued-to, issued-by, validity and thumbprint values in read-only fields. The Details page shows
 * the chain, a fixed tree of field names and the selected field's value, which it finds by
 * matching the item's text against the same label constants. Double-clicking a chain link opens a
 * nested dialog for that link's certificate, with the same sources.
 */
#include "signer/propriedades_certificado.hpp"

#include "platform/gui/qt_text.hpp"
#include "platform/latin1.hpp"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

namespace qnd::signer {

namespace {

using qnd::gui::from_latin1;

// Latin-1 texts, turned into QString with from_latin1 wherever they are used.
constexpr auto kTitulo = qnd::latin1(u8"Propriedades do Certificado");
constexpr auto kFechar = qnd::latin1(u8"&Fechar");
constexpr auto kGeral = qnd::latin1(u8"Geral");
constexpr auto kDetalhes = qnd::latin1(u8"Detalhes");
constexpr auto kEmitidoPara = qnd::latin1(u8"Emitido Para");
constexpr auto kEmitidoPor = qnd::latin1(u8"Emitido Por");
constexpr auto kValidade = qnd::latin1(u8"Validade");
constexpr auto kImpressao = qnd::latin1(u8"Impressão Digital");
constexpr auto kNomeComum = qnd::latin1(u8"Nome Comum (CN):");
constexpr auto kOrganizacao = qnd::latin1(u8"Organização (O):");
constexpr auto kUnidade = qnd::latin1(u8"Unidade Organizacional (OU):");
constexpr auto kNumeroSerie = qnd::latin1(u8"Número de Série:");
constexpr auto kEmitidoEm = qnd::latin1(u8"Emitido em:");
constexpr auto kExpiraEm = qnd::latin1(u8"Expira em:");
constexpr auto kImpressaoSha1 = qnd::latin1(u8"Impressão Digital SHA1:");
constexpr auto kImpressaoMd5 = qnd::latin1(u8"Impressão Digital MD5:");
constexpr auto kHierarquia = qnd::latin1(u8"Hierarquia do Certificado");
constexpr auto kCamposTitulo = qnd::latin1(u8"Campos do Certificado");
constexpr auto kValorTitulo = qnd::latin1(u8"Valor do Campo");

// The fields of the tree, in order; a group's children follow it.
constexpr auto kCertificado = qnd::latin1(u8"Certificado");
// Each of these texts is both a tree label and the key valor_do_campo looks it up by, so changing
// one constant changes both together.
constexpr auto kVersao = qnd::latin1(u8"Versão");
constexpr auto kSerie = qnd::latin1(u8"Número de Série");
constexpr auto kAlgoritmoAssinaturaCampo = qnd::latin1(u8"Algorítimo de Assinatura");
constexpr auto kEmissor = qnd::latin1(u8"Emissor");
constexpr auto kValidadeCampo = qnd::latin1(u8"Validade");
constexpr auto kValidoDe = qnd::latin1(u8"Válido de");
constexpr auto kValidoAte = qnd::latin1(u8"Válido até");
constexpr auto kAssunto = qnd::latin1(u8"Assunto");
constexpr auto kInfoChave = qnd::latin1(u8"Informações de Chave Pública");
constexpr auto kAlgoritmoChave = qnd::latin1(u8"Algoritmo de Chave Pública");
constexpr auto kChavePublica = qnd::latin1(u8"Chave Pública");
constexpr auto kExtensoes = qnd::latin1(u8"Extensões");
constexpr auto kIdAutoridade = qnd::latin1(u8"Identificador da Chave da Autoridade");
constexpr auto kUsoChave = qnd::latin1(u8"Uso da Chave");
constexpr auto kNomeAlternativo = qnd::latin1(u8"Nome Alternativo para Assunto");
constexpr auto kDiretivas = qnd::latin1(u8"Diretivas dos Certificados");
constexpr auto kPontos = qnd::latin1(u8"Ponto de Distribuíção da Lista de Certificados Revogados");
constexpr auto kUsoAvancado = qnd::latin1(u8"Uso Avançado da Chave");
// Spelled differently from kAlgoritmoAssinaturaCampo, so the top-level item and the one under
// Certificado are distinct texts. valor_do_campo gives both the signature algorithm.
constexpr auto kAlgoritmoAssinatura = qnd::latin1(u8"Algoritmo de Assinatura");
constexpr auto kDadosCertificado = qnd::latin1(u8"Dados do certificado");
constexpr auto kDatasValidades = qnd::latin1(u8"Datas de Validades");
constexpr auto kInfoExtensao = qnd::latin1(u8"Informações da Extensão do Certificado");

// "%02i/%02i/%04i" (day, month, year) of the local calendar time.
QString data_local(const std::optional<std::time_t>& quando) {
    // An absent time gives an empty text, so the field shows blank.
    if (!quando) return {};
    std::tm t{};
    // tm_mon counts from 0 and tm_year from 1900, hence +1 and +1900 to print the calendar month
    // and the full year.
    localtime_r(&*quando, &t);
    char texto[48];
    std::snprintf(texto, sizeof texto, "%02i/%02i/%04i", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return QString::fromLatin1(texto);
}

// Lines come in the order CN, OU, O, each only when not empty; all three empty give an empty text.
// The General page lists O before OU instead.
QString nome_texto(const NomeCertificado& n) {
    QStringList linhas;
    if (!n.comum.empty()) linhas << QStringLiteral("CN = ") + from_latin1(n.comum);
    if (!n.unidade.empty()) linhas << QStringLiteral("OU = ") + from_latin1(n.unidade);
    if (!n.organizacao.empty()) linhas << QStringLiteral("O = ") + from_latin1(n.organizacao);
    return linhas.join(QLatin1Char('\n'));
}

// Drops every carriage return, so CRLF-separated text keeps only its line feeds in the plain-text
// box.
QString sem_cr(const std::string& texto) { return from_latin1(texto).remove(QLatin1Char('\r')); }

// A section heading: the label's own font made bold.
QLabel* titulo(const QString& texto, QWidget* pai) {
    auto* rotulo = new QLabel(texto, pai);
    QFont negrito = rotulo->font();
    negrito.setWeight(QFont::Bold);  // 700
    rotulo->setFont(negrito);
    return rotulo;
}

// Read-only, so the value can be selected and copied but not edited. The cursor sits at 0 so a
// long value shows its start, and each field gets a fixed object name.
QLineEdit* campo(const QString& texto, const char* nome, QWidget* pai) {
    auto* linha = new QLineEdit(texto, pai);
    linha->setObjectName(QString::fromLatin1(nome));
    linha->setReadOnly(true);
    linha->setCursorPosition(0);
    return linha;
}

}  // namespace

// Replaces every fifteenth space with a line break, counting across the whole text. With 30
// spaces, the 15th and 30th become newlines, so groups come out 15 per line. Existing newlines do
// not restart the count.
QString quebrar_grupos(const QString& texto) {
    QString saida = texto;
    int espacos = 0;
    for (qsizetype i = 0; i < saida.size(); ++i) {
        if (saida[i] == QLatin1Char(' ') && ++espacos % 15 == 0) saida[i] = QLatin1Char('\n');
    }
    return saida;
}

CPaginaGeralCertificado::CPaginaGeralCertificado(const CDadosCertificado& d, QWidget* pai) : QWidget(pai) {
    setObjectName(QStringLiteral("CPaginaGeralCertificado"));
    // One grid for every heading's fields, so all of them start at one x
    // whatever the length of each heading's labels.
    auto* layout = new QGridLayout(this);
    // Column 1 takes all the extra width, so the fields stretch while the labels keep their size.
    layout->setColumnStretch(1, 1);
    int linha_grade = 0;
    // Each section puts its heading on its own row across both columns, then one label-and-field
    // row per entry. linha_grade keeps counting across sections.
    auto secao = [&](const QString& cabecalho, std::initializer_list<std::tuple<QString, QString, const char*>> linhas) {
        layout->addWidget(titulo(cabecalho, this), linha_grade++, 0, 1, 2);
        for (const auto& [rotulo, valor, nome] : linhas) {
            layout->addWidget(new QLabel(rotulo, this), linha_grade, 0);
            layout->addWidget(campo(valor, nome, this), linha_grade++, 1);
        }
    };
    secao(from_latin1(kEmitidoPara), {{from_latin1(kNomeComum), from_latin1(d.titular.comum), "para_nome"},
                                      {from_latin1(kOrganizacao), from_latin1(d.titular.organizacao), "para_organizacao"},
                                      {from_latin1(kUnidade), from_latin1(d.titular.unidade), "para_unidade"},
                                      {from_latin1(kNumeroSerie), from_latin1(d.numero_serie), "para_serie"}});
    secao(from_latin1(kEmitidoPor), {{from_latin1(kNomeComum), from_latin1(d.emissor.comum), "por_nome"},
                                     {from_latin1(kOrganizacao), from_latin1(d.emissor.organizacao), "por_organizacao"},
                                     {from_latin1(kUnidade), from_latin1(d.emissor.unidade), "por_unidade"}});
    secao(from_latin1(kValidade), {{from_latin1(kEmitidoEm), data_local(d.valido_de), "validade_de"},
                                   {from_latin1(kExpiraEm), data_local(d.valido_ate), "validade_ate"}});
    secao(from_latin1(kImpressao), {{from_latin1(kImpressaoSha1), from_latin1(d.impressao_sha1), "impressao_sha1"},
                                    {from_latin1(kImpressaoMd5), from_latin1(d.impressao_md5), "impressao_md5"}});
    // An empty stretching row after the last field keeps all the rows at the top.
    layout->setRowStretch(linha_grade, 1);
}

CPaginaDetalhesCertificado::CPaginaDetalhesCertificado(const CDadosCertificado& dados, FontesCadeia fontes,
                                                       QWidget* pai)
    : QWidget(pai), dados_(dados), fontes_(fontes) {
    setObjectName(QStringLiteral("CPaginaDetalhesCertificado"));
    hierarquia_ = new QTreeWidget(this);
    hierarquia_->setObjectName(QStringLiteral("hierarquia"));
    hierarquia_->setHeaderLabel(from_latin1(kHierarquia));
    campos_ = new QTreeWidget(this);
    campos_->setObjectName(QStringLiteral("campos"));
    campos_->setHeaderLabel(from_latin1(kCamposTitulo));
    valor_ = new QPlainTextEdit(this);
    valor_->setObjectName(QStringLiteral("valor"));
    valor_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    // Stretch factors 1, 2 and 1 give the field tree twice the height of the chain tree and of the
    // value box.
    layout->addWidget(hierarquia_, 1);
    layout->addWidget(campos_, 2);
    layout->addWidget(new QLabel(from_latin1(kValorTitulo), this));
    layout->addWidget(valor_, 1);

    // The chain from its root down to the certificate itself.
    QTreeWidgetItem* pai_elo = nullptr;
    // The test comes before the decrement, so i runs from size-1 down to 0 without wrapping. The
    // last name becomes the top item and each earlier name a child of the one before. With three
    // names, index 2 is at the top and index 0 is deepest. Each item stores its index for
    // abrir_elo.
    for (std::size_t i = dados.nomes_cadeia.size(); i-- > 0;) {
        auto* item = pai_elo == nullptr ? new QTreeWidgetItem(hierarquia_) : new QTreeWidgetItem(pai_elo);
        item->setText(0, from_latin1(dados.nomes_cadeia[i]));
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
        pai_elo = item;
    }
    hierarquia_->expandAll();

    // The item texts built here must equal the constants valor_do_campo compares against.
    auto* raiz = new QTreeWidgetItem(campos_, {from_latin1(kCertificado)});
    for (const QString& nome : {from_latin1(kVersao), from_latin1(kSerie), from_latin1(kAlgoritmoAssinaturaCampo),
                                from_latin1(kEmissor)}) {
        new QTreeWidgetItem(raiz, {nome});
    }
    auto* validade = new QTreeWidgetItem(raiz, {from_latin1(kValidadeCampo)});
    new QTreeWidgetItem(validade, {from_latin1(kValidoDe)});
    new QTreeWidgetItem(validade, {from_latin1(kValidoAte)});
    new QTreeWidgetItem(raiz, {from_latin1(kAssunto)});
    auto* chave = new QTreeWidgetItem(raiz, {from_latin1(kInfoChave)});
    new QTreeWidgetItem(chave, {from_latin1(kAlgoritmoChave)});
    new QTreeWidgetItem(chave, {from_latin1(kChavePublica)});
    auto* extensoes = new QTreeWidgetItem(raiz, {from_latin1(kExtensoes)});
    for (const QString& nome : {from_latin1(kIdAutoridade), from_latin1(kUsoChave), from_latin1(kNomeAlternativo),
                                from_latin1(kDiretivas), from_latin1(kPontos), from_latin1(kUsoAvancado)}) {
        new QTreeWidgetItem(extensoes, {nome});
    }
    new QTreeWidgetItem(raiz, {from_latin1(kAlgoritmoAssinatura)});
    campos_->expandAll();

    // currentItemChanged passes the new item first. A null item empties the value box; otherwise
    // the value is looked up by the item's text.
    QObject::connect(campos_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* atual) {
        valor_->setPlainText(atual != nullptr ? valor_do_campo(atual->text(0)) : QString());
    });
    QObject::connect(hierarquia_, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item) { abrir_elo(item); });
}

// Compares `c` with each label in turn and returns the text of the first match; an unknown text
// gives an empty value. Both dates are formatted up front because three branches use them.
QString CPaginaDetalhesCertificado::valor_do_campo(const QString& c) const {
    const CDadosCertificado& d = dados_;
    auto e = [&](const auto& nome) { return c == from_latin1(nome); };
    const QString valido_de = data_local(d.valido_de);
    const QString valido_ate = data_local(d.valido_ate);
    if (e(kCertificado)) {
        // The Certificado item summarises version, serial, issuer CN and subject CN under a
        // heading line and a blank line.
        return from_latin1(kDadosCertificado) + QStringLiteral("\n\n") + from_latin1(kVersao) + QStringLiteral(": ") +
               from_latin1(d.versao) + QLatin1Char('\n') + from_latin1(kSerie) + QStringLiteral(": ") +
               from_latin1(d.numero_serie) + QLatin1Char('\n') + from_latin1(kEmissor) + QStringLiteral(": ") +
               from_latin1(d.emissor.comum) + QLatin1Char('\n') + from_latin1(kAssunto) + QStringLiteral(": ") +
               from_latin1(d.titular.comum);
    }
    if (e(kVersao)) return from_latin1(d.versao);
    if (e(kSerie)) return from_latin1(d.numero_serie);
    if (e(kAlgoritmoAssinaturaCampo) || e(kAlgoritmoAssinatura)) return from_latin1(d.algoritmo_assinatura);
    if (e(kEmissor)) return nome_texto(d.emissor);
    if (e(kValidadeCampo)) {
        return from_latin1(kDatasValidades) + QStringLiteral("\n\n") + from_latin1(kValidoDe) + QStringLiteral(": ") +
               valido_de + QLatin1Char('\n') + from_latin1(kValidoAte) + QStringLiteral(": ") + valido_ate;
    }
    if (e(kValidoDe)) return valido_de;
    if (e(kValidoAte)) return valido_ate;
    if (e(kAssunto)) return nome_texto(d.titular);
    if (e(kInfoChave)) {
        return from_latin1(kInfoChave) + QStringLiteral("\n\n") + from_latin1(kAlgoritmoChave) + QStringLiteral(": ") +
               from_latin1(d.algoritmo_chave_publica);
    }
    if (e(kAlgoritmoChave)) return from_latin1(d.algoritmo_chave_publica);
    if (e(kChavePublica)) return quebrar_grupos(from_latin1(d.chave_publica));
    if (e(kExtensoes)) {
        // Lists only the extensions whose text is not empty, in the tree's own order.
        QStringList presentes;
        const std::pair<const std::string*, QString> extensoes[] = {
            {&d.identificador_autoridade, from_latin1(kIdAutoridade)}, {&d.uso_chave, from_latin1(kUsoChave)},
            {&d.nome_alternativo, from_latin1(kNomeAlternativo)},      {&d.politicas, from_latin1(kDiretivas)},
            {&d.pontos_distribuicao, from_latin1(kPontos)},            {&d.uso_avancado, from_latin1(kUsoAvancado)}};
        for (const auto& [valor, nome] : extensoes) {
            if (!valor->empty()) presentes << nome;
        }
        return from_latin1(kInfoExtensao) + QStringLiteral("\n\n") + presentes.join(QLatin1Char('\n'));
    }
    // The authority key identifier loses its CRs and is broken every 15 spaces, like the public
    // key.
    if (e(kIdAutoridade)) return quebrar_grupos(sem_cr(d.identificador_autoridade));
    if (e(kUsoChave)) return from_latin1(d.uso_chave);
    if (e(kNomeAlternativo)) return sem_cr(d.nome_alternativo);
    if (e(kDiretivas)) return sem_cr(d.politicas);
    if (e(kPontos)) return sem_cr(d.pontos_distribuicao);
    if (e(kUsoAvancado)) return sem_cr(d.uso_avancado);
    return {};
}

// The index stored when the chain tree was built picks the certificate in dados_.cadeia. An index
// past its end, when there are more names than certificates, opens nothing. The nested dialog is
// modal to this page and runs inside this dialog's exec.
void CPaginaDetalhesCertificado::abrir_elo(QTreeWidgetItem* item) {
    const auto i = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
    if (i >= dados_.cadeia.size()) return;
    CPropriedadesCertificadoDlg aninhado(dados_.cadeia[i].get(), fontes_, this);
    aninhado.exec();
}

// The data is loaded before the pages are built, since both page constructors read it at once.
CPropriedadesCertificadoDlg::CPropriedadesCertificadoDlg(X509* certificado, FontesCadeia fontes, QWidget* pai)
    : QDialog(pai) {
    setObjectName(QStringLiteral("CPropriedadesCertificadoDlg"));
    setWindowTitle(from_latin1(kTitulo));
    setModal(true);
    (void)dados_.Carregar(certificado, fontes);
    abas_ = new QTabWidget(this);
    abas_->setObjectName(QStringLiteral("abas"));
    // Both pages receive the dialog's own dados_ member.
    abas_->addTab(new CPaginaGeralCertificado(dados_, abas_), from_latin1(kGeral));
    abas_->addTab(new CPaginaDetalhesCertificado(dados_, fontes, abas_), from_latin1(kDetalhes));
    abas_->setCurrentIndex(0);
    auto* fechar = new QPushButton(from_latin1(kFechar), this);
    fechar->setObjectName(QStringLiteral("fechar"));
    // Fechar accepts the dialog, which ends its exec.
    QObject::connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(abas_);
    layout->addLayout(botoes);
    // Only the starting size, in pixels; the user can still resize the dialog.
    resize(600, 620);
}

CPropriedadesCertificadoDlg::~CPropriedadesCertificadoDlg() = default;

}  // namespace qnd::signer
