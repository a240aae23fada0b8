#pragma once
// Top-level windows of other programs, found by title: the declaration-
// producing program that started the client owns its sheet and gets the
// focus back when it ends, and the origin setup library tells an installer
// whether one of the system's windows is open. On X11 the window manager's
// list (EWMH) is read; where no window list can be read (Wayland, the
// offscreen platform, a bare X server) every title counts as found, with no
// window to act on.
#include <cstdint>
#include <memory>
#include <string_view>

struct xcb_connection_t;

namespace qnd::gui {

struct FoundWindow {
    bool found = false;
    std::uintptr_t id = 0;  // the native window; 0 when there is none to act on
    // False when no window list could be read and `found` only takes the
    // caller at its word; a question that must not guess (is the client
    // open?) looks here.
    bool list_read = true;
};

class TopLevelWindows {
public:
    virtual ~TopLevelWindows() = default;
    // `title` as the caller gave it (Latin-1 or UTF-8 bytes; either matches).
    virtual FoundWindow find(std::string_view title) = 0;
    // Raises the window, restores it when minimised, gives it the focus.
    virtual void bring_to_front(const FoundWindow& window) = 0;
};

// The lookup for the platform the Qt application runs on.
std::unique_ptr<TopLevelWindows> desktop_windows();

// The lookup over one X server connection; nullptr in a build without X11.
std::unique_ptr<TopLevelWindows> x11_windows(xcb_connection_t* connection);

// The lookup over a connection of its own to the X display `display`
// ($DISPLAY when null), for a caller that has no Qt application on X11;
// nullptr when the display cannot be reached or the build has no X11.
std::unique_ptr<TopLevelWindows> x11_windows_of_display(const char* display = nullptr);

}  // namespace qnd::gui
