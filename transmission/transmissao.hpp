#pragma once
// One declaration's transmission in its modal progress dialog: the dialog
// runs the send session (sessao_envio.hpp) from its event loop and shows
// what the session tells it; its cancel button cancels the session.
#include <QDialog>

#include <functional>
#include <utility>

#include "transmission/configuracao.hpp"
#include "transmission/cripto.hpp"
#include "transmission/motor_qt.hpp"
#include "transmission/sessao_envio.hpp"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv {

class CAnimacao;

class CTransmissaoDlg : public QDialog, private ObservadorEnvio {
public:
    CTransmissaoDlg(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                    const ConfiguracaoRecepcao& config, QWidget* parent = nullptr);
    ~CTransmissaoDlg() override;

    // Runs the dialog modally; its end code is the transmission's result.
    int exec() override;
    // Runs once the first attempt is under way, before the dialog shows.
    void definir_antes_de_mostrar(std::function<void()> f) { antes_de_mostrar_ = std::move(f); }

    // The session the dialog shows, and its outcome.
    const SessaoEnvio& sessao() const { return sessao_; }
    ResultadoTransmissao resultado() const { return sessao_.resultado(); }
    bool cancelado() const { return sessao_.cancelado(); }
    const char* texto_erro() const { return sessao_.texto_erro(); }

    // For tests: the widgets' state.
    QProgressBar* barra_conexao() const { return conexao_; }
    QProgressBar* barra_envio() const { return envio_; }
    QLabel* status() const { return status_; }
    QPushButton* botao_cancelar() const { return cancelar_; }
    CAnimacao* animacao() const { return animacao_; }
    int ticks() const { return sessao_.ticks(); }

protected:
    void reject() override;            // Escape and the close box act as "&Cancelar"
    void closeEvent(QCloseEvent* event) override;

private:
    void estado_mudou(const SessaoEnvio& sessao) override;
    void enviados(std::int64_t bytes, std::int64_t total) override;
    void cancelar();
    void iniciar_envio(long tamanho);
    void concluir_envio();

    SessaoEnvio sessao_;
    MotorQt motor_;
    bool centralizado_ = true;
    bool executando_ = false;
    QLabel* total_ = nullptr;
    QProgressBar* conexao_ = nullptr;
    QProgressBar* envio_ = nullptr;
    CAnimacao* animacao_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    // The upload's kilobytes, and the pause the bar keeps between repaints.
    int enviados_kb_ = 0;
    QTimer* pausa_barra_ = nullptr;
    std::function<void()> antes_de_mostrar_;
};

// Runs one transmission in its dialog (a Qt application must run on this
// thread). `antes_de_mostrar` runs once the connection is under way, just
// before the dialog is first shown.
ResultadoTransmissao transmitir(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                const ConfiguracaoRecepcao& config,
                                const std::function<void()>& antes_de_mostrar = {});

}  // namespace kv
