/*
 * Shows one transmission in a modal dialog and drives it from the send session's notices. The
 * constructor builds the session, with the dialog as its observer, and the engine around it, then
 * the widgets. exec starts the first attempt, runs the caller's hook and enters the Qt loop. The
 * session reports each state change to estado_mudou and upload progress to enviados, which update
 * the two bars, the status text and the animation; the Encerrada state ends the loop with the
 * session's code. The button, Escape and the close box all lead to cancelar, so the dialog ends
 * only through the session.
 */
#include "transmission/transmissao.hpp"
#include "platform/gui/qt_text.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"

namespace kv {

namespace {

// The dialog's fixed texts, kept in Latin-1 form and turned into Qt strings by from_latin1 where
// they are shown.
constexpr auto kTitulo = qnd::latin1(u8"Transmissão da Declaração");
constexpr auto kConectando = qnd::latin1(u8"Conectando-se à Tolmira Vovarur");
constexpr auto kConectado = qnd::latin1(u8"Conectado à Tolmira Vovarur");
constexpr auto kTotalTransmitido = qnd::latin1(u8"Total Transmitido");
constexpr auto kCancelar = qnd::latin1(u8"&Cancelar");
constexpr auto kAutoridade = qnd::latin1(u8"Tolmira Vovarur");

// The upload bar repaints at once (QProgressBar::setValue paints before it
// returns), which costs as much as enciphering a few hundred kilobytes: it
// shows the count at most this often, and the last count within this time.
constexpr std::chrono::milliseconds kPausaBarra{40};

}  // namespace

// sessao_ is declared before motor_, so it is built first and motor_ can take it; swapping the two
// members would hand the engine an unbuilt session.
CTransmissaoDlg::CTransmissaoDlg(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                 const ConfiguracaoRecepcao& config, QWidget* parent)
    : QDialog(parent), sessao_(pedido, funcoes, config, this), motor_(sessao_) {
    setWindowTitle(qnd::gui::from_latin1(kTitulo));
    // An empty origem counts as a NUL first character, so it is centralised; for example "B..." is
    // centralised and "X..." is not, and exec minimises a dialog that is not.
    const char primeiro = pedido.origem.empty() ? '\0' : pedido.origem[0];
    centralizado_ = primeiro == '\0' || std::strchr("ABRU", primeiro) != nullptr;

    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    auto* autoridade = new QLabel(qnd::gui::from_latin1(kAutoridade), this);
    QFont negrito = autoridade->font();
    negrito.setBold(true);
    autoridade->setFont(negrito);
    animacao_ = new CAnimacao(this);
    status_ = new QLabel(qnd::gui::from_latin1(kConectando), this);
    conexao_ = new QProgressBar(this);
    conexao_->setTextVisible(false);
    total_ = new QLabel(qnd::gui::from_latin1(kTotalTransmitido), this);
    envio_ = new QProgressBar(this);
    // A 0..1 range at value 0 shows an empty bar; a 0..0 range would make Qt draw a busy indicator
    // until the upload's real range is set.
    envio_->setRange(0, 1);
    envio_->setValue(0);
    cancelar_ = new QPushButton(qnd::gui::from_latin1(kCancelar), this);
    cancelar_->setDefault(true);
    QObject::connect(cancelar_, &QPushButton::clicked, this, [this] { cancelar(); });

    auto* topo = new QHBoxLayout;
    topo->addWidget(icone);
    topo->addWidget(autoridade, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(cancelar_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(animacao_, 0, Qt::AlignHCenter);
    layout->addWidget(status_);
    layout->addWidget(conexao_);
    layout->addWidget(total_);
    layout->addWidget(envio_);
    layout->addLayout(botoes);

    pausa_barra_ = new QTimer(this);
    pausa_barra_->setSingleShot(true);
    pausa_barra_->setInterval(kPausaBarra);
    // On each timeout, the bar is repainted only if the newest count differs from the one shown,
    // and only then does the timer restart; so while counts keep arriving there is one repaint per
    // 40 ms, and once they stop the timer stays idle.
    QObject::connect(pausa_barra_, &QTimer::timeout, this, [this] {
        if (envio_->value() == enviados_kb_) return;
        envio_->setValue(enviados_kb_);
        pausa_barra_->start();
    });
}

CTransmissaoDlg::~CTransmissaoDlg() = default;

int CTransmissaoDlg::exec() {
    animacao_->abrir(CAnimacao::kClipConexao);
    total_->setEnabled(false);
    // Three steps, matching the attempt number that estado_mudou caps at this maximum.
    conexao_->setRange(0, 3);
    conexao_->setValue(0);
    // The first attempt starts before the dialog shows, so the server
    // readies its answer while the dialog is drawn.
    sessao_.iniciar();
    // The hook runs after the attempt has started but before the dialog is shown or minimised.
    if (antes_de_mostrar_) antes_de_mostrar_();
    if (!centralizado_) setWindowState(windowState() | Qt::WindowMinimized);
    // Restored after QDialog::exec returns, so the wait cursor lasts exactly as long as the
    // dialog's loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    motor_.sincronizar();
    // A first attempt that could not start ends the dialog from its loop.
    if (sessao_.terminado()) QTimer::singleShot(0, this, [this] { done(sessao_.codigo()); });
    // While this is false, estado_mudou leaves ending the dialog to the queued call above.
    executando_ = true;
    const int codigo = QDialog::exec();
    executando_ = false;
    QApplication::restoreOverrideCursor();
    animacao_->parar();
    return codigo;
}

void CTransmissaoDlg::cancelar() {
    sessao_.cancelar();
    motor_.sincronizar();
}

void CTransmissaoDlg::estado_mudou(const SessaoEnvio& sessao) {
    switch (sessao.estado()) {
    case EstadoEnvio::Conectando:
        status_->setText(qnd::gui::from_latin1(kConectando));
        // The attempt number is capped at the bar's maximum of 3, so a fifth attempt still shows
        // 3.
        conexao_->setValue(std::min(sessao.tentativa(), conexao_->maximum()));
        break;
    case EstadoEnvio::EsperaCabecalho:
        status_->setText(qnd::gui::from_latin1(kConectado));
        conexao_->setValue(conexao_->maximum());
        break;
    case EstadoEnvio::EsperaArquivo: break;
    case EstadoEnvio::EnviandoArquivo: iniciar_envio(sessao.tamanho_arquivo()); break;
    case EstadoEnvio::EsperaRecibo: concluir_envio(); break;
    case EstadoEnvio::Encerrada:
        animacao_->parar();
        if (executando_) done(sessao.codigo());
        break;
    }
}

void CTransmissaoDlg::enviados(std::int64_t bytes, std::int64_t /*total*/) {
    // Bytes become whole kilobytes, capped at the bar's maximum; for example 3,500,000 bytes gives
    // 3417. The session's total is ignored because the range comes from tamanho_arquivo.
    enviados_kb_ = static_cast<int>(std::min<std::int64_t>(bytes / 1024, envio_->maximum()));
    if (pausa_barra_->isActive()) return;  // its end shows the count
    envio_->setValue(enviados_kb_);
    pausa_barra_->start();
}

void CTransmissaoDlg::iniciar_envio(long tamanho) {
    animacao_->abrir(CAnimacao::kClipEnvio);
    total_->setEnabled(true);
    // The range is in kilobytes and capped to fit an int; a file of 10,485,760 bytes gives
    // 0..10240.
    envio_->setRange(0, static_cast<int>(std::min<long>(tamanho / 1024, 0x7fffffff)));
    envio_->setValue(0);
    enviados_kb_ = 0;
    // Stopping the timer keeps a timeout from an earlier pass from repainting over the new range.
    pausa_barra_->stop();
}

void CTransmissaoDlg::concluir_envio() {
    // The count is set to the maximum before the timer stops, so even a timeout already delivered
    // finds the bar current and does not restart.
    enviados_kb_ = envio_->maximum();
    pausa_barra_->stop();
    envio_->setValue(envio_->maximum());
}

// Escape does not close the dialog; it only asks the session to cancel, and the dialog ends when
// the session reaches Encerrada.
void CTransmissaoDlg::reject() {
    cancelar();
}

void CTransmissaoDlg::closeEvent(QCloseEvent* event) {
    // The close is refused so the window stays until the session has ended after the cancel.
    event->ignore();
    cancelar();
}

ResultadoTransmissao transmitir(const PedidoTransmissao& pedido, const FuncoesCripto& funcoes,
                                const ConfiguracaoRecepcao& config,
                                const std::function<void()>& antes_de_mostrar) {
    // The dialog lives on the stack, and its result is read from the session after exec returns.
    CTransmissaoDlg dlg(pedido, funcoes, config);
    dlg.definir_antes_de_mostrar(antes_de_mostrar);
    dlg.exec();
    return dlg.resultado();
}

}  // namespace kv
