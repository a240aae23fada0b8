#pragma once
// The modal progress dialog of the long operations: a text, a bar (0-100)
// and "&Cancelar". It starts the operation's worker thread once it is up,
// and ends with the worker's result. Cancelar (or Esc, or closing the
// window) only asks the worker to stop; the dialog waits for it.
//
// The worker only notes its percent; the bar takes the latest a few times a
// second, at once when the work reaches 100, and once more when the worker
// is done, so the bar ends where the work ended. Drawn at every 64 KiB step,
// it cost as much as the work.
#include "packaging/sealed/engine.hpp"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qnd::sealed {

class CProgressoDlg : public QDialog, public ProgressSink {
public:
    // How often the bar takes the worker's percent.
    static constexpr std::chrono::milliseconds kRefresh{200};

    CProgressoDlg(Operation op, QWidget* owner);
    ~CProgressoDlg() override;

    int result_code() const { return result_; }
    void set_percent(int percent) override;  // from the worker thread

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void start_worker();
    void show_percent();
    void worker_done(int result);

    Operation op_;
    int result_ = kOk;
    std::atomic<int> percent_{0};  // the worker's latest
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer* refresh_;
    std::jthread worker_;  // last: joined before the widgets go
};

// Runs the operation under the dialog when a GUI can be had on this thread,
// else directly; returns its result.
int run_with_progress(Operation op, void* owner);

}  // namespace qnd::sealed
