/*
 * Draws a fixed 272 by 60 picture of a computer and a building and, while a clip plays, a moving
 * figure between them. abrir sets the clip, resets the frame to 0 and starts the 80 ms timer; each
 * tick moves the frame on through 0 to 23 and repaints. parar stops the timer and sets the clip to
 * 0, so paintEvent draws only the still picture. paintEvent reads only clip_ and quadro_, which
 * these calls set.
 */
#include "transmission/animacao.hpp"

#include <QPainter>

namespace kv {

CAnimacao::CAnimacao(QWidget* parent) : QWidget(parent) {
    setFixedSize(272, 60);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        quadro_ = (quadro_ + 1) % 24;
        update();
    });
}

void CAnimacao::abrir(int clip) {
    clip_ = clip;
    quadro_ = 0;
    timer_.start();
    update();
}

void CAnimacao::parar() {
    timer_.stop();
    clip_ = 0;
    update();
}

void CAnimacao::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tinta = palette().color(QPalette::WindowText);
    // The computer on the left, the building on the right.
    p.setPen(QPen(tinta, 2));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(8, 14, 40, 28);
    p.drawRect(20, 44, 16, 6);
    p.drawRect(224, 18, 40, 34);
    for (int c = 0; c < 4; ++c) p.drawLine(230 + c * 10, 24, 230 + c * 10, 48);
    p.drawLine(220, 18, 244, 6);
    p.drawLine(244, 6, 268, 18);
    if (clip_ == 0) return;
    const int passo = quadro_;
    if (clip_ == kClipConexao) {
        // Dots that travel along the line while the connection is made.
        p.setPen(Qt::NoPen);
        p.setBrush(tinta);
        for (int i = 0; i < 5; ++i) {
            // Five dots 34 apart move by 7 per frame and wrap within 56 to 215, between the
            // computer and the building; at frame 0 they are at 56, 90, 124, 158 and 192.
            const int x = 56 + ((passo * 7 + i * 34) % 160);
            p.drawEllipse(QPoint(x, 32), 3, 3);
        }
    } else {
        // A sheet of paper that flies across.
        const int x = 54 + passo * 7;
        // A parabola over the 24 frames: y is 30 at frame 0, rises to 18 at frame 12, and is back
        // near 30 at frame 23, when x has reached 215.
        const int y = 30 - static_cast<int>(12.0 * (1.0 - ((passo - 12) * (passo - 12)) / 144.0));
        p.setPen(QPen(tinta, 1));
        p.setBrush(Qt::white);
        p.drawRect(x, y, 14, 18);
        for (int l = 0; l < 3; ++l) p.drawLine(x + 3, y + 5 + l * 4, x + 11, y + 5 + l * 4);
    }
}

}  // namespace kv
