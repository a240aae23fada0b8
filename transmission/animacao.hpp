#pragma once
// The dialog's animation: sheets of paper moving from a computer to the
// authority's building. Clip 137 shows the connection being made, the
// sending clip shows the file going out.
#include <QTimer>
#include <QWidget>

namespace kv {

class CAnimacao : public QWidget {
public:
    static constexpr int kClipConexao = 137;
    static constexpr int kClipEnvio = 138;

    explicit CAnimacao(QWidget* parent = nullptr);
    void abrir(int clip);   // and play repeatedly
    void parar();
    int clip() const { return clip_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int clip_ = 0;
    int quadro_ = 0;
};

}  // namespace kv
