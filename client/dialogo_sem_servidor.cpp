/*
 * Builds the message box shown when no server answered. A critical icon sits on the left, the
 * fixed message and the caller's detail text on the right, and one centred OK button accepts.
 */
#include "client/dialogo_sem_servidor.hpp"

#include "client/texts.hpp"
#include "client/textos_dialogos.hpp"
#include "platform/gui/qt_text.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qnd::client {

CSemServidorDlg::CSemServidorDlg(const std::string& detalhe, QWidget* dono) : QDialog(dono) {
    setWindowTitle(gui::from_latin1(texto::kTituloPadrao));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    texto_ = new QLabel(gui::from_latin1(texto::kSemServidor), this);
    detalhe_ = new QLabel(gui::from_latin1(detalhe), this);
    // The detail can be selected with the mouse, so its text can be copied.
    detalhe_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ok_ = new QPushButton(gui::from_latin1(texto::kOk), this);
    ok_->setDefault(true);

    auto* textos = new QVBoxLayout;
    textos->addWidget(texto_);
    textos->addWidget(detalhe_);
    auto* topo = new QHBoxLayout;
    // The icon stays at the top when the detail wraps to several lines.
    topo->addWidget(icone, 0, Qt::AlignTop);
    topo->addLayout(textos, 1);
    auto* botoes = new QHBoxLayout;
    // Equal stretches on both sides keep OK centred.
    botoes->addStretch(1);
    botoes->addWidget(ok_);
    botoes->addStretch(1);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(topo);
    tudo->addLayout(botoes);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qnd::client
