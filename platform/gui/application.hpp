#pragma once
// A library that must show a dialog to a caller that has no Qt application
// makes one on demand, on the calling thread.
class QWidget;

namespace qnd::gui {

// True when a Qt GUI application can be made here without Qt ending the
// process: Wayland, an X display that answers, or a platform named by
// QT_QPA_PLATFORM (taken on trust). A program that cannot work without one
// says so when this is false.
bool display_available();

// True when a QApplication exists or could be made (a display, or
// QT_QPA_PLATFORM set); makes it when needed, with Qt's own texts in
// Portuguese (a caller's application keeps its translators). False: no GUI
// can be had.
bool ensure_application();

// True when a window can be shown on the calling thread: a QApplication runs
// on it, or no Qt application exists yet and a desktop (Wayland, or an X
// display that answers) is there, in which case one is made. A platform
// named by QT_QPA_PLATFORM alone makes none, so work that can go on without
// a window never brings Qt up in a program that has no desktop.
bool ensure_desktop_application();
// What ensure_desktop_application() would answer, making nothing.
bool desktop_application_possible();

// False on a platform that draws nowhere (offscreen, minimal): a window shown
// there waits for a click nobody can give. Only with an application.
bool platform_shows_windows();

// True when a dialog shown now can be answered: the platform draws windows,
// or a responder (a test's script) stands in for the user.
bool dialogs_answerable();

// Gives up the text selection (X11's PRIMARY) the program owns, as any text
// selected in a field makes it. When a Qt application ends it hands every
// selection it still owns to the desktop's clipboard manager and waits for
// the manager's answer, up to five seconds; no manager keeps a selection, so
// a program about to end lets go of it first. What the user copied (the
// clipboard proper) is left for the manager to keep.
void release_selection();

// The owner window passed across a C boundary as an opaque pointer.
inline QWidget* owner_widget(void* owner) { return static_cast<QWidget*>(owner); }

}  // namespace qnd::gui
