#pragma once
// A library that must show a dialog to a caller that has no Qt application
// makes one on demand, on the calling thread.
class QWidget;

namespace qnd::gui {

// True when a QApplication exists or could be made (a display, or
// QT_QPA_PLATFORM set); makes it when needed. False: no GUI can be had.
bool ensure_application();

// The owner window passed across a C boundary as an opaque pointer.
inline QWidget* owner_widget(void* owner) { return static_cast<QWidget*>(owner); }

}  // namespace qnd::gui
