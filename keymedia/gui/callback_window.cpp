// The built-in callback's window: caption, user lines, prompt, a red status
// line, the echo line and a progress bar, always on top. Keys typed into it
// are handed to the kit's key polls.
#include <QApplication>
#include <QList>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QProgressBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <cstring>

#include "keymedia/qxsoft32.h"
#include "platform/export.hpp"

namespace {

// Maps the kind sent with event 1 (1 to 11) to the index of the string parameter used as the
// caption. handle uses 40 for any kind outside that range.
constexpr int kCaptionFor[12] = {0, 40, 48, 50, 49, 41, 42, 46, 43, 44, 45, 47};

// Reads through the exported getter on handle 1, the only handle qx_on hands out. The buffer
// starts zeroed, so a failed read yields empty text.
QString caption_text(std::uint32_t index) {
    char text[80] = {};
    qx_get_def_str_param(1, index, text);
    return QString::fromLatin1(text);
}

// A failed read leaves 0, which switches off any option tested with it.
int int_param(std::uint32_t index) {
    std::uint32_t v = 0;
    qx_get_def_int_param(1, index, &v);
    return static_cast<int>(v);
}

// Virtual keys as the kit reads them: letters, digits, backspace, tab,
// return and escape; everything else has no character.
std::uint32_t translate(const QKeyEvent* e) {
    // Letters arrive uppercase whatever the shift state, since only the key code is used. Example:
    // typing "a" or "A" gives 'A'. Keys not listed give 0, and that 0 is still queued.
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<std::uint32_t>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<std::uint32_t>('0' + (k - Qt::Key_0));
    switch (k) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Tab: return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        default: return 0;
    }
}

class CallbackWindow : public QWidget {
public:
    // A parentless dialog that stays on top. Its labels are stacked in the order the loop below
    // creates them.
    CallbackWindow() : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint) {
        setWindowTitle(QStringLiteral("Callback Window"));
        setObjectName(QStringLiteral("NewPopupWindow"));
        setStyleSheet(QStringLiteral("background-color: rgb(192,192,192); color: black;"));
        auto* layout = new QVBoxLayout(this);
        for (QLabel** l : {&caption_, &user_id_, &user_name_, &prompt_, &status_, &echo_}) {
            *l = new QLabel(this);
            (*l)->setObjectName(QStringLiteral("MY_STATIC"));
            layout->addWidget(*l);
        }
        status_->setStyleSheet(QStringLiteral("color: red;"));
        progress_ = new QProgressBar(this);
        progress_->setObjectName(QStringLiteral("NewProgressWindow"));
        progress_->setFormat(QStringLiteral("%p%"));
        progress_->hide();
        layout->addWidget(progress_);
        icon_ = new QLabel(this);
        icon_->hide();
        layout->addWidget(icon_);
        setFocusPolicy(Qt::StrongFocus);
    }

    // The caption, user id, user name, prompt, status and echo labels, top to bottom in that
    // order. All six share one object name.
    QLabel *caption_, *user_id_, *user_name_, *prompt_, *status_, *echo_;
    QProgressBar* progress_;
    QLabel* icon_;
    // Stars shown on the echo line; event 4 caps it at 30.
    int echoed_ = 0;
    // Progress steps counted by event 7, set against total_. total_ starts at 96, and event 9 puts
    // 96 back when it is given 0.
    int steps_ = 0;
    int total_ = 96;
    // Translated keys in typing order, taken from the front by poll_key.
    QList<std::uint32_t> keys_;

    // Example: echoed_ 2 shows "**|".
    void show_echo() { echo_->setText(QString(echoed_, QLatin1Char('*')) + QLatin1Char('|')); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Auto-repeats are dropped, so a key held down is queued once.
        if (e->isAutoRepeat()) return;
        keys_.push_back(translate(e));
    }
};

// QPointer turns null when the window is deleted by event 2, which is why every use checks it
// first.
QPointer<CallbackWindow> g_window;

// The bits of value choose the mode. 0x2000 takes one queued key without blocking. Otherwise the
// queue is first emptied unless 0x8000 is set; then 0x1 returns 0, 0x2 waits for any key, and 0x4
// waits for return or escape.
std::uint32_t poll_key(std::uint32_t value) {
    QApplication::processEvents();
    // With no window, a 0x2000 poll is answered with 27 and every other poll with 0.
    if (!g_window) return value & 0x2000 ? 27u : 0u;
    if (value & 0x2000) {
        // One short wait lets a key typed just now reach the queue before the answer is 0.
        if (g_window->keys_.isEmpty()) {
            QThread::msleep(10);
            QApplication::processEvents();
        }
        if (g_window->keys_.isEmpty()) return 0;
        return g_window->keys_.takeFirst();
    }
    if (!(value & 0x8000)) g_window->keys_.clear();
    if (value & 0x1) return 0;
    if (value & 0x2) {
        // Blocks in the event loop until a key comes. If the window is deleted meanwhile, the loop
        // ends and the answer is 0; otherwise any key but 27 gives 1.
        while (g_window && g_window->keys_.isEmpty()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return g_window && g_window->keys_.takeFirst() != 27 ? 1u : 0u;
    }
    if (value & 0x4) {
        // Other keys are taken and discarded. Example: a queue of 'A' then 13 drops 'A' and
        // returns 1.
        for (;;) {
            if (!g_window) return 0;
            if (!g_window->keys_.isEmpty()) {
                const std::uint32_t k = g_window->keys_.takeFirst();
                if (k == 13) return 1;
                if (k == 27) return 0;
                continue;
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    return 0;
}

// Event 1 creates or reuses the window and sets its caption. Event 14 polls keys even with no
// window. Every other event needs a window and is ignored without one.
std::uint32_t handle(std::uint32_t event, void* data, std::uint32_t value) {
    if (event == 1) {
        if (!g_window) {
            g_window = new CallbackWindow;
            // Centred a quarter of the way down the screen, above the calling
            // program's own dialog, which sits in the middle.
            g_window->adjustSize();
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                g_window->move(area.center().x() - g_window->width() / 2, area.top() + area.height() / 4);
            }
        }
        // Kinds outside 1 to 11, 0 included, get caption 40.
        const int index = value >= 1 && value <= 11 ? kCaptionFor[value] : 40;
        g_window->caption_->setText(caption_text(static_cast<std::uint32_t>(index)));
        g_window->show();
        g_window->raise();
        g_window->activateWindow();
        return 0;
    }
    if (event == 14) return poll_key(value);
    if (!g_window) return 0;
    CallbackWindow& w = *g_window;
    switch (event) {
        case 2:
            // After the delete, only processEvents runs; w is not touched again.
            delete g_window.data();
            break;
        case 3: {
            const auto* user = static_cast<const user_details*>(data);
            if (!user) break;
            // strnlen stops at 32, so a field with no terminator is read to 32 bytes at most.
            const QString id = QString::fromLatin1(user->user_id, static_cast<int>(strnlen(user->user_id, 32)));
            const QString name = QString::fromLatin1(user->user_name, static_cast<int>(strnlen(user->user_name, 32)));
            // The id line is shown only when int parameter 66 is nonzero and the id is not empty
            // and does not start with a space. The name line follows the same rule with parameter
            // 65.
            if (int_param(66) && !id.isEmpty() && !id.startsWith(QLatin1Char(' ')))
                w.user_id_->setText(QStringLiteral("%1 %2").arg(caption_text(56), id));
            if (int_param(65) && !name.isEmpty() && !name.startsWith(QLatin1Char(' ')))
                w.user_name_->setText(QStringLiteral("%1 %2").arg(caption_text(57), name));
            break;
        }
        case 4:
            if (w.echoed_ < 30) ++w.echoed_;
            w.show_echo();
            break;
        case 5:
            if (w.echoed_ > 0) --w.echoed_;
            w.show_echo();
            break;
        case 7:
            ++w.steps_;
            // Example: total_ 4 and one step give 1*100/4 = 25. The zero test covers a total_ of
            // 0, which event 9 never sets.
            w.progress_->setValue(w.total_ ? w.steps_ * 100 / w.total_ : 100);
            break;
        case 9:
            w.total_ = value == 0 ? 96 : static_cast<int>(value);
            w.steps_ = 0;
            w.prompt_->setText(caption_text(58));
            w.progress_->setRange(0, 100);
            w.progress_->setValue(0);
            w.progress_->show();
            break;
        case 10:
            w.echoed_ = 0;
            w.show_echo();
            // Values 1 to 4 choose string 51 to 54, and anything else chooses 55. echoed_ is
            // reset, so a new prompt starts with no stars.
            w.prompt_->setText(caption_text(value >= 1 && value <= 4 ? 50 + value : 55));
            break;
        case 11:
            // Value 1 chooses string 59, and any other value chooses 60.
            w.status_->setText(caption_text(value == 1 ? 59 : 60));
            break;
        case 12:
            w.prompt_->setText(caption_text(61));
            w.user_id_->clear();
            w.user_name_->clear();
            w.echo_->clear();
            w.status_->clear();
            // Clears the user, echo and status lines, shows a question icon and hides the progress
            // bar.
            w.icon_->setPixmap(w.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
            w.icon_->show();
            w.progress_->hide();
            break;
        case 13:
            // Values 1 to 3 show string 62 to 64. Other values leave the status line unchanged.
            if (value >= 1 && value <= 3) w.status_->setText(caption_text(61 + value));
            break;
        default:
            break;
    }
    // Events are processed before returning, so the changes are drawn even while the kit runs
    // outside any event loop.
    QApplication::processEvents();
    return 0;
}

}  // namespace

// Answers an event when a widget application that someone can type into runs
// on this thread; otherwise leaves *handled at 0 and the kit answers without
// a window (an offscreen or minimal platform has no keyboard, and a prompt
// there would wait for ever).
QND_EXPORT uint32_t qxsoft_gui_callback(uint32_t, uint32_t event, void* data, uint32_t value, int* handled) {
    *handled = 0;
    // Qt widgets may be used only on the application's thread, so calls from any other thread are
    // left to the kit.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return 0;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return 0;
    *handled = 1;
    // guarded turns any exception into 0 while *handled stays 1.
    return qnd::guarded<uint32_t>(0, [&] { return handle(event, data, value); });
}

// The window as a callback of its own, for a program that installs it with
// qx_set_callback whatever its platform.
QND_EXPORT uint32_t qxsoft_window_callback(uint32_t, uint32_t event, void* data, uint32_t value) {
    // With no QApplication, answers as the windowless default does: 27 for a non-blocking poll, 0
    // otherwise.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return event == 14 && (value & 0x2000) ? 27u : 0u;
    return qnd::guarded<uint32_t>(0, [&] { return handle(event, data, value); });
}
