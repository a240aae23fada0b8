/*
 * Builds the certification notice as a fixed-size dialog with a question icon, a wrapped text, the
 * "do not show" check box and two centred buttons. Each click on the box writes the preference at
 * once, storing the opposite of the box's state, since a ticked box means the notice should not be
 * shown. "&Sim" accepts and "&Não" rejects.
 */
#include "client/dialogo_aviso_certificacao.hpp"

#include "client/preferencias.hpp"
#include "client/texts.hpp"
#include "client/textos_dialogos.hpp"
#include "platform/gui/qt_text.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qnd::client {

CAvisoCertificacaoDlg::CAvisoCertificacaoDlg(QWidget* dono) : QDialog(dono) {
    setWindowTitle(gui::from_latin1(texto::kTituloPadrao));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    texto_ = new QLabel(gui::from_latin1(texto::kAvisoCertificacao), this);
    texto_->setWordWrap(true);
    texto_->setFixedWidth(400);
    nao_exibir_ = new QCheckBox(gui::from_latin1(texto::kAvisoNaoExibir), this);
    sim_ = new QPushButton(gui::from_latin1(texto::kSim), this);
    sim_->setDefault(true);
    nao_ = new QPushButton(gui::from_latin1(texto::kNao), this);

    auto* topo = new QHBoxLayout;
    topo->addWidget(icone, 0, Qt::AlignTop);
    topo->addWidget(texto_, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(sim_);
    botoes->addWidget(nao_);
    botoes->addStretch(1);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(topo);
    tudo->addWidget(nao_exibir_);
    tudo->addLayout(botoes);
    // SetFixedSize makes the dialog take its layout's size and stops the user from resizing it.
    tudo->setSizeConstraint(QLayout::SetFixedSize);

    // The preference follows the box at every click, not only on "&Sim".
    connect(nao_exibir_, &QCheckBox::clicked, this,
            [](bool marcada) { (void)gravar_exibir_aviso_certificacao(!marcada); });
    connect(sim_, &QPushButton::clicked, this, &QDialog::accept);
    connect(nao_, &QPushButton::clicked, this, &QDialog::reject);
}

// Accepted only comes from "&Sim"; any other end of exec, including Escape or the close button,
// gives 2.
int CAvisoCertificacaoDlg::executar() { return exec() == QDialog::Accepted ? 1 : 2; }

}  // namespace qnd::client
