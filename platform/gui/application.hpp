#pragma once
// A library that must show a dialog to a caller that has no Qt application
// makes one on demand, on the calling thread.
class QWidget;

namespace qnd::gui {

// True when a QApplication exists or could be made (a display, or
// QT_QPA_PLATFORM set); makes it when needed. False: no GUI can be had.
bool ensure_application();

// True when a window can be shown on the calling thread: a QApplication runs
// on it, or no Qt application exists yet and a desktop (Wayland, or an X
// display that answers) is there, in which case one is made. A platform
// named by QT_QPA_PLATFORM alone makes none, so work that can go on without
// a window never brings Qt up in a program that has no desktop.
bool ensure_desktop_application();
// What ensure_desktop_application() would answer, making nothing.
bool desktop_application_possible();

// The owner window passed across a C boundary as an opaque pointer.
inline QWidget* owner_widget(void* owner) { return static_cast<QWidget*>(owner); }

}  // namespace qnd::gui
