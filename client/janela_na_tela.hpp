#pragma once
// Keeps a dialog that grows while it is open (the print dialog's options)
// inside its screen: on a small screen its buttons stay reachable.
#include <QObject>

class QWidget;

namespace qnd::client {

class JanelaNaTela : public QObject {
public:
    // Watches `janela` for as long as both live.
    explicit JanelaNaTela(QWidget& janela);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void ajustar();
    QWidget& janela_;
};

}  // namespace qnd::client
