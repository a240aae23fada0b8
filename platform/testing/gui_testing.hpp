#pragma once
// GUI tests run under Qt's offscreen platform with a QApplication made by the
// test main of qnd_gui_testing. When QND_SCREENSHOTS names a folder, shots
// are saved there as PNG.
#include <functional>
#include <string>

class QWidget;

namespace qnd::testing {

// Saves `widget` as <QND_SCREENSHOTS>/<name>.png; does nothing without it.
void save_screenshot(QWidget* widget, const std::string& name);

// Runs the event loop until `done()` is true or `ms` pass; returns done().
bool wait_until(const std::function<bool()>& done, int ms = 5000);

// A fresh temporary folder for one test (removed at exit); QND_WINDIR and the
// XDG variables can point into it.
std::string temp_folder(const std::string& tag);

}  // namespace qnd::testing
