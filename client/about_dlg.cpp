/*
 * Builds the modal About dialog: a fixed-width window on a grey palette showing the application
 * icon, a bold version line with its release date, a wrapped description, the authority's name in
 * bold navy and a default Close button. The version and authority labels and the button are kept
 * in members so the header's accessors can hand them out; every widget is created with the dialog
 * as parent, which owns and deletes them.
 */
#include "client/about_dlg.hpp"
#include "platform/gui/qt_text.hpp"

#include "client/rotulo_colorido.hpp"
#include "client/texts.hpp"
#include "platform/text/fill.hpp"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qnd::client {

namespace {
}  // namespace

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(qnd::gui::from_latin1(texto::kSobreTitulo));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Without auto-fill, the Window colour set below would not be painted behind the child
    // widgets.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);

    auto* icone = new QLabel(this);
    icone->setPixmap(QIcon(QStringLiteral(":/quendaloft/quendaloft.png")).pixmap(32, 32));

    versao_ = new CRotuloColorido(this);
    // The version template is filled with the version followed by " - ", and the release date is
    // appended after it.
    std::string versao = fill_model(texto::kVersaoModelo, {std::string(texto::kVersao) + " - "});
    versao += texto::kDataVersao;
    versao_->setText(qnd::gui::from_latin1(versao));
    versao_->DefinirNegrito(true);
    versao_->DefinirTamanho(8);

    auto* descricao = new QLabel(qnd::gui::from_latin1(std::string(texto::kSobreDescricao) + "\n" + texto::kSobreOrgao.str()), this);
    descricao->setWordWrap(true);

    autoridade_ = new CRotuloColorido(this);
    autoridade_->setText(qnd::gui::from_latin1(texto::kAutoridade));
    autoridade_->DefinirTamanho(9);
    autoridade_->DefinirNegrito(true);
    autoridade_->DefinirCorTexto(QColor(0, 0, 128));

    fechar_ = new QPushButton(qnd::gui::from_latin1(texto::kSobreFechar), this);
    fechar_->setDefault(true);
    // Close rejects the dialog, so exec() returns QDialog::Rejected; setDefault lets Enter press
    // it.
    connect(fechar_, &QPushButton::clicked, this, &QDialog::reject);

    auto* textos = new QVBoxLayout;
    textos->addWidget(versao_);
    textos->addWidget(descricao);
    textos->addWidget(autoridade_);
    auto* topo = new QHBoxLayout;
    topo->addWidget(icone, 0, Qt::AlignTop);
    topo->addLayout(textos, 1);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(fechar_);
    // Giving the outer layout this dialog installs it on the dialog; the nested layouts are owned
    // through it.
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(topo);
    tudo->addLayout(rodape);
    setFixedWidth(360);
    // QDialog centres itself on its owner when shown.
}

}  // namespace qnd::client
