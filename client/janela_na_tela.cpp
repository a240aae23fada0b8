#include "client/janela_na_tela.hpp"

#include <algorithm>

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace qnd::client {

JanelaNaTela::JanelaNaTela(QWidget& janela) : janela_(janela) { janela.installEventFilter(this); }

bool JanelaNaTela::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == &janela_ && (evento->type() == QEvent::Show || evento->type() == QEvent::Resize)) {
        // After the window system has placed the window at its new size.
        QTimer::singleShot(0, this, [this] { ajustar(); });
    }
    return QObject::eventFilter(objeto, evento);
}

void JanelaNaTela::ajustar() {
    const QScreen* tela = janela_.screen();
    if (tela == nullptr || !janela_.isVisible()) return;
    const QRect livre = tela->availableGeometry();
    const QRect moldura = janela_.frameGeometry();
    const int borda = moldura.height() - janela_.height();
    // Never taller than the screen, as far as the contents allow...
    if (janela_.maximumHeight() != livre.height() - borda) janela_.setMaximumHeight(livre.height() - borda);
    // ...and moved up (or left) until its far edge is on the screen, its
    // title bar never above the screen's top.
    QPoint canto = moldura.topLeft();
    if (moldura.bottom() > livre.bottom()) canto.setY(std::max(livre.top(), livre.bottom() - moldura.height() + 1));
    if (moldura.right() > livre.right()) canto.setX(std::max(livre.left(), livre.right() - moldura.width() + 1));
    if (canto != moldura.topLeft()) janela_.move(canto);
}

}  // namespace qnd::client
