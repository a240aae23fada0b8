/*
 * Builds the shared progress dialog from a status text, an animation, a bar and a centred Cancel
 * button. Every way of leaving it goes to the subclass's cancelar, which decides when the dialog
 * really ends.
 */
#include "transmission/dialogo_progresso.hpp"
#include "platform/gui/qt_text.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"

namespace kv {

namespace {

constexpr auto kCancelar = qnd::latin1(u8"Cancelar");

}  // namespace

CDialogoProgresso::CDialogoProgresso(std::string_view titulo, std::string_view texto, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(qnd::gui::from_latin1(titulo));
    status_ = new QLabel(qnd::gui::from_latin1(texto), this);
    animacao_ = new CAnimacao(this);
    progresso_ = new QProgressBar(this);
    progresso_->setTextVisible(false);
    cancelar_ = new QPushButton(qnd::gui::from_latin1(kCancelar), this);
    cancelar_->setDefault(true);
    // The button only asks to cancel; closing the dialog stays with the subclass.
    QObject::connect(cancelar_, &QPushButton::clicked, this, [this] { cancelar(); });

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(cancelar_);
    botoes->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(animacao_, 0, Qt::AlignHCenter);
    layout->addWidget(progresso_);
    layout->addLayout(botoes);
}

// Escape reaches reject; sending it to cancelar keeps the dialog open until its work has stopped.
void CDialogoProgresso::reject() {
    cancelar();
}

void CDialogoProgresso::closeEvent(QCloseEvent* event) {
    // The close is ignored, so the window stays open until the subclass calls done.
    event->ignore();
    cancelar();
}

}  // namespace kv
