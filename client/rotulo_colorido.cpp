/*
 * A label whose font size, weight and underline are rebuilt from the application font on every
 * change, whose colours are applied through its palette, which can blink on a timer, and which
 * emits clicado for a left click released inside it while a cursor is set.
 */
#include "client/rotulo_colorido.hpp"

#include <QApplication>
#include <QMouseEvent>

namespace qnd::client {

CRotuloColorido::CRotuloColorido(QWidget* parent) : QLabel(parent) {
    const QFont base = QApplication::font();
    // The size is kept in tenths of a point, so 9 pt becomes 90; a font without a point size gives
    // 80.
    tamanho_decimos_ = base.pointSizeF() > 0 ? static_cast<int>(base.pointSizeF() * 10 + 0.5) : 80;
    setAutoFillBackground(true);
    recriar_fonte();
    aplicar_cores();
    connect(&piscar_, &QTimer::timeout, this, &CRotuloColorido::ao_piscar);
}

void CRotuloColorido::DefinirNegrito(bool negrito) {
    negrito_ = negrito;
    recriar_fonte();
}

void CRotuloColorido::DefinirSublinhado(bool sublinhado) {
    sublinhado_ = sublinhado;
    recriar_fonte();
}

void CRotuloColorido::DefinirTamanho(int pontos) {
    // Whole points become tenths.
    tamanho_decimos_ = pontos * 10;
    recriar_fonte();
}

void CRotuloColorido::DefinirCorTexto(const QColor& cor) {
    cor_texto_ = cor;
    aplicar_cores();
}

// Blink colours take effect only at the next timer tick.
void CRotuloColorido::DefinirCorPiscar1(const QColor& cor) { cor_piscar1_ = cor; }
void CRotuloColorido::DefinirCorPiscar2(const QColor& cor) { cor_piscar2_ = cor; }

void CRotuloColorido::DefinirCursor(std::optional<QCursor> cursor) {
    cursor_ = std::move(cursor);
    if (cursor_) {
        setCursor(*cursor_);
    } else {
        unsetCursor();
        // Dropping the cursor also forgets a pending press, so no click follows.
        pressionado_ = false;
    }
}

// Starting again restarts the timer with the new interval; nothing here stops it.
void CRotuloColorido::Piscar(int milissegundos) { piscar_.start(milissegundos); }

void CRotuloColorido::recriar_fonte() {
    QFont f = QApplication::font();
    f.setPointSizeF(tamanho_decimos_ / 10.0);
    f.setWeight(negrito_ ? QFont::Bold : QFont::Normal);
    f.setUnderline(sublinhado_);
    setFont(f);
    update();
}

void CRotuloColorido::aplicar_cores() {
    QPalette p = palette();
    p.setColor(QPalette::Window, cor_fundo_);
    p.setColor(QPalette::WindowText, cor_texto_);
    setPalette(p);
    update();
}

void CRotuloColorido::ao_piscar() {
    // Each tick sets the background to the second colour and swaps the text between the two
    // colours, so the text vanishes whenever it matches the background; show() also reveals a
    // hidden label.
    cor_fundo_ = cor_piscar2_;
    cor_texto_ = cor_texto_ == cor_piscar1_ ? cor_piscar2_ : cor_piscar1_;
    show();
    aplicar_cores();
}

void CRotuloColorido::mousePressEvent(QMouseEvent* event) {
    // A press is recorded only while a cursor is set.
    if (cursor_ && event->button() == Qt::LeftButton) {
        pressionado_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CRotuloColorido::mouseReleaseEvent(QMouseEvent* event) {
    if (cursor_ && pressionado_ && event->button() == Qt::LeftButton) {
        pressionado_ = false;
        // Emitted only when the release falls inside the label, so dragging off cancels the click.
        if (rect().contains(event->position().toPoint())) Q_EMIT clicado();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace qnd::client
