#include "packaging/sealed/progress_dialog.hpp"
#include "platform/gui/qt_text.hpp"

#include "platform/gui/application.hpp"
#include "platform/latin1.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace qnd::sealed {
namespace {

constexpr auto kDecompressCaption = qnd::latin1(u8"Descompactação de arquivo");
constexpr auto kValidateCaption = qnd::latin1(u8"Validação de arquivo");
constexpr auto kDecompressText = qnd::latin1(u8"Descompactando Arquivo . . .");
constexpr auto kValidateText = qnd::latin1(u8"Verificando Integridade do Arquivo . . .");
constexpr auto kCopyText = qnd::latin1(u8"Preparando arquivo para transmissão . . .");
constexpr auto kCancel = qnd::latin1(u8"&Cancelar");

}  // namespace

CProgressoDlg::CProgressoDlg(Operation op, QWidget* owner) : QDialog(owner), op_(op) {
    setObjectName(QStringLiteral("CProgressoDlg"));
    setModal(true);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("text"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progress"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    cancel_ = new QPushButton(qnd::gui::from_latin1(kCancel), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    switch (op_) {
        case Operation::Decompress:
            setWindowTitle(qnd::gui::from_latin1(kDecompressCaption));
            text_->setText(qnd::gui::from_latin1(kDecompressText));
            break;
        case Operation::Validate:
            setWindowTitle(qnd::gui::from_latin1(kValidateCaption));
            text_->setText(qnd::gui::from_latin1(kValidateText));
            break;
        case Operation::Copy:
            setWindowTitle(qnd::gui::from_latin1(kDecompressCaption));
            text_->setText(qnd::gui::from_latin1(kCopyText));
            break;
    }
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefresh);
    QObject::connect(refresh_, &QTimer::timeout, this, [this] { show_percent(); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

CProgressoDlg::~CProgressoDlg() = default;

void CProgressoDlg::set_percent(int percent) {
    percent_.store(percent, std::memory_order_relaxed);
    // The full bar is drawn while the worker finishes (the last bytes, the
    // output made durable), rather than after it.
    if (percent == 100) QMetaObject::invokeMethod(this, [this] { show_percent(); }, Qt::QueuedConnection);
}

void CProgressoDlg::show_percent() { bar_->setValue(percent_.load(std::memory_order_relaxed)); }

void CProgressoDlg::reject() {
    int running = kRunning;
    engine().cancel.compare_exchange_strong(running, kCancelAsked);
}

// The worker starts as the dialog appears, before it is first drawn, so the
// drawing goes on beside the work; its end is taken up once the dialog's
// loop runs.
void CProgressoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!worker_.joinable()) start_worker();
}

void CProgressoDlg::start_worker() {
    refresh_->start();
    worker_ = std::jthread([this] {
        const int result = run(op_, *this);
        QMetaObject::invokeMethod(this, [this, result] { worker_done(result); }, Qt::QueuedConnection);
    });
}

void CProgressoDlg::worker_done(int result) {
    refresh_->stop();
    show_percent();
    result_ = result;
    done(QDialog::Accepted);
}

int run_with_progress(Operation op, void* owner) {
    engine().cancel = kRunning;
    if (gui::ensure_application() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        CProgressoDlg dialog(op, gui::owner_widget(owner));
        dialog.exec();
        return dialog.result_code();
    }
    NoProgress none;
    return run(op, none);
}

}  // namespace qnd::sealed
