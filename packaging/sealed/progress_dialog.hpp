#pragma once
// The modal progress dialog of the long operations: a text, a bar (0-100)
// and "&Cancelar". The operation runs on a worker thread of its own; the
// dialog appears only when the work lasts longer than a moment (a dialog
// flashed for a few milliseconds shows nothing and costs as much as the
// work), and then ends with the worker's result. Cancelar (or Esc, or
// closing the window) only asks the worker to stop; the dialog waits for it.
//
// The worker only notes its percent; the bar takes the latest a few times a
// second, at once when the work reaches 100, and once more when the worker
// is done, so the bar ends where the work ended. Drawn at every 64 KiB step,
// it cost as much as the work.
#include "packaging/sealed/engine.hpp"

#include <QDialog>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qnd::sealed {

// One operation on a worker thread of its own, joined at destruction: its
// latest percent, its end and its result.
class ProgressWork final : public ProgressSink {
public:
    explicit ProgressWork(Operation op) : op_(op) {}
    ~ProgressWork() override = default;
    ProgressWork(const ProgressWork&) = delete;
    ProgressWork& operator=(const ProgressWork&) = delete;

    // Starts the worker; once.
    void start();
    [[nodiscard]] bool started() const { return thread_.joinable(); }

    void set_percent(int percent) override;  // from the worker thread
    [[nodiscard]] int percent() const { return percent_.load(std::memory_order_relaxed); }

    // Waits for the work's end, at most `limit`; true when it has ended.
    [[nodiscard]] bool wait_for(std::chrono::milliseconds limit);
    [[nodiscard]] bool ended() const;
    [[nodiscard]] int result() const;  // once ended

    // From now on `changed` runs in `watcher`'s thread when the percent
    // reaches 100 and when the work ends (at once if it has); nullptr stops it.
    void watch(QObject* watcher, std::function<void()> changed);

private:
    void notify();
    void finish(int result);

    const Operation op_;
    std::atomic<int> percent_{0};
    mutable std::mutex mutex_;
    std::condition_variable end_;
    bool ended_ = false;
    int result_ = kOk;
    QObject* watcher_ = nullptr;
    std::function<void()> changed_;
    std::jthread thread_;  // last: joined before the rest goes
};

class CProgressoDlg : public QDialog {
public:
    // How often the bar takes the worker's percent.
    static constexpr std::chrono::milliseconds kRefresh{200};

    CProgressoDlg(Operation op, ProgressWork& work, QWidget* owner);
    ~CProgressoDlg() override;

    int result_code() const { return result_; }

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void work_changed();
    void show_percent();

    ProgressWork& work_;
    int result_ = kOk;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer* refresh_;
};

// How long the work runs before its dialog appears: 500 ms, or the
// milliseconds that QND_PROGRESS_DELAY_MS gives. With 0 the dialog appears
// at once and the work starts as it appears (the tests watch it so, and
// press Cancelar before the first step).
[[nodiscard]] std::chrono::milliseconds progress_delay();

// Runs the operation on a worker thread, under the dialog once it lasts
// longer than progress_delay(), when a GUI can be had on this thread; else
// directly. Returns its result.
int run_with_progress(Operation op, void* owner);

}  // namespace qnd::sealed
