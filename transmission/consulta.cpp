/*
 * Drives the date-time and version query from a modal progress dialog. The session reports through
 * observer callbacks, which move the bar to 50 on connect and to 100 on reply. encerrada then ends
 * the dialog with the session's code. consultar_servidor runs one dialog and hands back the
 * session's result.
 */
#include "transmission/consulta.hpp"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"

namespace kv {

namespace {

constexpr auto kTitulo = qnd::latin1(u8"Inicialização");
constexpr auto kVerificando = qnd::latin1(u8"Verificando versão de componentes de validação...");

}  // namespace

// ----------------------------------------------------------------- dialog

CInicializacaoDlg::CInicializacaoDlg(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config,
                                     QWidget* parent)
    : CDialogoProgresso(kTitulo, kVerificando, parent), sessao_(funcoes, config, this), motor_(sessao_) {}

CInicializacaoDlg::~CInicializacaoDlg() = default;

int CInicializacaoDlg::exec() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    animacao_->abrir(kClipConsulta);
    progresso_->setRange(0, 100);
    progresso_->setValue(0);
    sessao_.iniciar();
    motor_.sincronizar();
    // A session that ends inside iniciar reports while executando_ is still false, so encerrada
    // skips done; the queued call closes the dialog once exec has started its loop.
    if (sessao_.terminado()) QTimer::singleShot(0, this, [this] { done(sessao_.codigo()); });
    executando_ = true;
    const int codigo = QDialog::exec();
    executando_ = false;
    animacao_->parar();
    QApplication::restoreOverrideCursor();
    return codigo;
}

void CInicializacaoDlg::cancelar() {
    sessao_.cancelar();
    motor_.sincronizar();
}

void CInicializacaoDlg::conectado() {
    progresso_->setValue(50);
    update();
}

void CInicializacaoDlg::respondido() {
    progresso_->setValue(100);
}

void CInicializacaoDlg::encerrada(int codigo) {
    animacao_->parar();
    // Outside exec there is no modal loop for done to end, so the call is made only while the flag
    // is set.
    if (executando_) done(codigo);
}

ResultadoConsulta consultar_servidor(const FuncoesCripto& funcoes, const ConfiguracaoRecepcao& config) {
    CInicializacaoDlg dlg(funcoes, config);
    dlg.exec();
    return dlg.sessao().resultado();
}

}  // namespace kv
