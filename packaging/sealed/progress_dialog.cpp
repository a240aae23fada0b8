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

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qnd::sealed {
namespace {

constexpr auto kDecompressCaption = qnd::latin1(u8"Descompactação de arquivo");
constexpr auto kValidateCaption = qnd::latin1(u8"Validação de arquivo");
constexpr auto kDecompressText = qnd::latin1(u8"Descompactando Arquivo . . .");
constexpr auto kValidateText = qnd::latin1(u8"Verificando Integridade do Arquivo . . .");
constexpr auto kCopyText = qnd::latin1(u8"Preparando arquivo para transmissão . . .");
constexpr auto kCancel = qnd::latin1(u8"&Cancelar");

// Work shorter than this needs no dialog: it would only flash.
constexpr std::chrono::milliseconds kDefaultDelay{500};

}  // namespace

void ProgressWork::start() {
    if (!thread_.joinable()) thread_ = std::jthread([this] { finish(run(op_, *this)); });
}

void ProgressWork::set_percent(int percent) {
    percent_.store(percent, std::memory_order_relaxed);
    // The full bar is drawn while the worker finishes (the last bytes, the
    // output made durable), rather than after it.
    if (percent == 100) notify();
}

bool ProgressWork::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(mutex_);
    return end_.wait_for(hold, limit, [this] { return ended_; });
}

bool ProgressWork::ended() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return ended_;
}

int ProgressWork::result() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return result_;
}

void ProgressWork::watch(QObject* watcher, std::function<void()> changed) {
    bool already_ended = false;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        watcher_ = watcher;
        changed_ = std::move(changed);
        already_ended = ended_;
    }
    if (watcher != nullptr && already_ended) notify();
}

void ProgressWork::notify() {
    const std::lock_guard<std::mutex> hold(mutex_);
    // Queued to the watcher's thread, and dropped there if the watcher is
    // gone by then.
    if (watcher_ != nullptr) QMetaObject::invokeMethod(watcher_, changed_, Qt::QueuedConnection);
}

void ProgressWork::finish(int result) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
        result_ = result;
    }
    end_.notify_all();
    notify();
}

CProgressoDlg::CProgressoDlg(Operation op, ProgressWork& work, QWidget* owner) : QDialog(owner), work_(work) {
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

    switch (op) {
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
    refresh_->start();
    work_.watch(this, [this] { work_changed(); });
}

CProgressoDlg::~CProgressoDlg() { work_.watch(nullptr, {}); }

void CProgressoDlg::show_percent() { bar_->setValue(work_.percent()); }

void CProgressoDlg::reject() {
    int running = kRunning;
    engine().cancel.compare_exchange_strong(running, kCancelAsked);
}

// Work that has not started yet starts as the dialog appears, before it is
// first drawn, so the drawing goes on beside the work.
void CProgressoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    work_.start();
}

void CProgressoDlg::work_changed() {
    show_percent();
    // Told of the end more than once (its 100, then its end): ended once.
    if (!work_.ended() || !refresh_->isActive()) return;
    refresh_->stop();
    result_ = work_.result();
    done(QDialog::Accepted);
}

std::chrono::milliseconds progress_delay() {
    const char* given = std::getenv("QND_PROGRESS_DELAY_MS");
    unsigned long ms = 0;
    if (given == nullptr ||
        std::from_chars(given, given + std::strlen(given), ms).ec != std::errc() || ms > 60000)
        return kDefaultDelay;
    return std::chrono::milliseconds(ms);
}

int run_with_progress(Operation op, void* owner) {
    engine().cancel = kRunning;
    if (gui::ensure_application() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        ProgressWork work(op);
        // Nothing of the user interface runs meanwhile: what the user does
        // waits, as for any short call, and is blocked by the dialog once it
        // is there.
        if (const auto delay = progress_delay(); delay.count() > 0) {
            work.start();
            if (work.wait_for(delay)) return work.result();
        }
        CProgressoDlg dialog(op, work, gui::owner_widget(owner));
        dialog.exec();
        return dialog.result_code();
    }
    NoProgress none;
    return run(op, none);
}

}  // namespace qnd::sealed
