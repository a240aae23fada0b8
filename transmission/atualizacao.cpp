#include "transmission/atualizacao.hpp"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>

#include "platform/latin1.hpp"
#include "transmission/animacao.hpp"

namespace kv {

namespace {

constexpr auto kTitulo = qnd::latin1(u8"Atualização");
constexpr auto kAtualizando = qnd::latin1(u8"Atualizando a Tabela de Tributos da PLVT...");
constexpr int kCancelado = 2000;

}  // namespace

CAtualizacaoDlg::CAtualizacaoDlg(PedidoTabelaCodigos pedido, QWidget* parent)
    : CDialogoProgresso(kTitulo, kAtualizando, parent), pedido_(std::move(pedido)) {}

CAtualizacaoDlg::~CAtualizacaoDlg() {
    int correndo = kPedidoCorrendo;
    estado_.compare_exchange_strong(correndo, kPedidoCancelado);
    aguardar();
}

void CAtualizacaoDlg::aguardar() {
    if (trabalhador_.joinable()) trabalhador_.join();
}

int CAtualizacaoDlg::exec() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    animacao_->abrir(kClipAtualizacao);
    progresso_->setRange(0, 100);
    progresso_->setValue(0);
    resultado_ = 0;
    terminado_ = false;
    estado_ = kPedidoCorrendo;
    iniciar_curl();
    trabalhador_ = std::thread([this] {
        // Posted calls to a dialog that is gone are dropped by Qt; the
        // dialog never goes before this thread is joined anyway.
        const int r = pedido_.executar(estado_, [this](std::int64_t total, std::int64_t feito) {
            QMetaObject::invokeMethod(this, [this, total, feito] { mostrar_progresso(total, feito); },
                                      Qt::QueuedConnection);
        });
        resultado_trabalhador_ = r;
        if (estado_.load() != kPedidoCancelado) {
            QMetaObject::invokeMethod(this, [this, r] { concluir(r); }, Qt::QueuedConnection);
        }
    });
    QDialog::exec();
    aguardar();
    animacao_->parar();
    QApplication::restoreOverrideCursor();
    return resultado_;
}

void CAtualizacaoDlg::mostrar_progresso(std::int64_t total, std::int64_t feito) {
    if (terminado_) return;
    if (total <= 0) {
        // Without a length only the activity can be shown.
        progresso_->setRange(0, 0);
        return;
    }
    progresso_->setRange(0, 100);
    const double fracao = static_cast<double>(feito) / static_cast<double>(total) * 100.0;
    progresso_->setValue(static_cast<int>(std::min(fracao, 100.0)));
}

void CAtualizacaoDlg::concluir(int resultado) {
    if (terminado_) return;
    terminado_ = true;
    resultado_ = resultado;
    done(resultado);
}

void CAtualizacaoDlg::cancelar() {
    if (terminado_) return;
    int correndo = kPedidoCorrendo;
    if (estado_.compare_exchange_strong(correndo, kPedidoCancelado)) {
        // libcurl's progress callback sees the flag within a second.
        aguardar();
        terminado_ = true;
        resultado_ = kCancelado;
        done(kCancelado);
        return;
    }
    // The table is already being put in place: the download's own result
    // stands.
    aguardar();
    concluir(resultado_trabalhador_.load());
}

int atualizar_tabela(const PedidoTabelaCodigos& pedido) {
    CAtualizacaoDlg dlg(pedido);
    return dlg.exec();
}

}  // namespace kv
