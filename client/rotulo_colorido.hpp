#pragma once
// A text label drawn in a chosen colour, size, weight and underline, that can
// blink and, given a cursor, acts as a link (it reports clicks only then).
#include <QColor>
#include <QCursor>
#include <QLabel>
#include <QTimer>

#include <optional>

namespace qnd::client {

class CRotuloColorido : public QLabel {
    Q_OBJECT
public:
    explicit CRotuloColorido(QWidget* parent = nullptr);

    void DefinirNegrito(bool negrito);
    void DefinirSublinhado(bool sublinhado);
    void DefinirTamanho(int pontos);
    void DefinirCorTexto(const QColor& cor);
    void DefinirCorPiscar1(const QColor& cor);
    void DefinirCorPiscar2(const QColor& cor);
    // With a cursor the label shows it and reports clicks; without, neither.
    void DefinirCursor(std::optional<QCursor> cursor);
    // Alternates the text between the two blink colours every `milissegundos`.
    void Piscar(int milissegundos);

    QColor cor_texto() const { return cor_texto_; }
    QColor cor_fundo() const { return cor_fundo_; }
    int tamanho_decimos() const { return tamanho_decimos_; }
    bool clicavel() const { return cursor_.has_value(); }
    bool piscando() const { return piscar_.isActive(); }

Q_SIGNALS:
    void clicado();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void recriar_fonte();
    void aplicar_cores();
    void ao_piscar();

    QColor cor_piscar1_;
    QColor cor_piscar2_;
    QColor cor_fundo_{192, 192, 192};
    QColor cor_texto_{0, 0, 0};
    std::optional<QCursor> cursor_;
    int tamanho_decimos_ = 0;
    bool negrito_ = false;
    bool sublinhado_ = false;
    bool pressionado_ = false;
    QTimer piscar_;
};

}  // namespace qnd::client
