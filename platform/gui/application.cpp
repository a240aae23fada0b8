#include "platform/gui/application.hpp"

#include "platform/gui/qt_translations.hpp"

#include <QApplication>
#include <QThread>
#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/loader.hpp"
#include <sys/stat.h>

namespace qnd::gui {
namespace {

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process when it cannot reach the display it was told about, so
// a local X display counts only when its socket is there. Other displays
// (over the network, Wayland, a platform named outright) are taken on trust.
bool x_display_reachable(std::string_view display) {
    if (display.starts_with("unix:")) display.remove_prefix(4);
    if (!display.starts_with(':')) return true;
    display.remove_prefix(1);
    const std::string_view number = display.substr(0, display.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return true;
    struct stat st {};
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool desktop_available() {
    if (set("WAYLAND_DISPLAY")) return true;
    return set("DISPLAY") && x_display_reachable(std::getenv("DISPLAY"));
}

// Qt cannot be unloaded cleanly, nor can what it brings along (libgomp,
// through libb2, loses a buffer of its own): once a library of ours has
// brought Qt into a process, Qt stays, even when that library is let go.
// An object already loaded is only marked; no file is read.
__attribute__((constructor)) void keep_qt_loaded() {
    qnd::keep_loaded(reinterpret_cast<const void*>(&qVersion));
}

}  // namespace

bool display_available() {
    return set("QT_QPA_PLATFORM") || desktop_available();
}

bool ensure_application() {
    static std::mutex making;
    const std::lock_guard lock(making);
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        // A console-only application cannot show widgets.
        return qobject_cast<QApplication*>(existing) != nullptr;
    }
    if (!display_available()) return false;

    // QApplication keeps references to argc and argv for its whole life, and
    // the application made here lives until the process ends: a library's
    // caller may keep using Qt after the call that needed it returns.
    static int argc = 1;
    static char name[] = "quendaloft";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);  // NOLINT: owned by Qt until exit
    install_qt_translations(*app);
    return true;
}

bool desktop_application_possible() {
    if (const QCoreApplication* existing = QCoreApplication::instance()) {
        return qobject_cast<const QApplication*>(existing) != nullptr &&
               QThread::currentThread() == existing->thread();
    }
    return desktop_available();
}

bool ensure_desktop_application() {
    return desktop_application_possible() && ensure_application() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void release_selection() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
}

bool platform_shows_windows() {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace qnd::gui
