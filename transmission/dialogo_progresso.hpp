#pragma once
// The small modal dialog the server query and the code-table download share:
// a status line, the animation, a progress bar and a centred "Cancelar"
// button. Escape and the close box do what the button does.
#include <QDialog>

#include <string_view>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kv {

class CAnimacao;

class CDialogoProgresso : public QDialog {
public:
    // For tests: the widgets' state.
    QProgressBar* progresso() const { return progresso_; }
    QLabel* status() const { return status_; }
    QPushButton* botao_cancelar() const { return cancelar_; }
    CAnimacao* animacao() const { return animacao_; }

protected:
    // `titulo` and `texto` are Latin-1.
    CDialogoProgresso(std::string_view titulo, std::string_view texto, QWidget* parent);

    // What the button, Escape and the close box do.
    virtual void cancelar() = 0;

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

    QLabel* status_ = nullptr;
    CAnimacao* animacao_ = nullptr;
    QProgressBar* progresso_ = nullptr;
    QPushButton* cancelar_ = nullptr;
};

}  // namespace kv
