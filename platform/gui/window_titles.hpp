#pragma once
// Windows found by title: the client's single instance, the origin setup
// library's "is the client open" for installers, a declaration program's
// window that the client hands the focus back to. Each process registers its
// open top-level titles in a per-user registry: a lock file per title under
// paths::runtime_dir(), held with flock while the window is open, so a
// crashed process leaves no stale entry. A local socket beside it lets a second start ask the first to
// raise its window.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qnd {

class WindowTitleRegistration {
public:
    // Registers `title` (Latin-1) for as long as the object lives. When
    // `on_raise` is given, a raise request from another process calls it (on
    // the thread that runs the Qt event loop, when there is one).
    explicit WindowTitleRegistration(std::string_view title,
                                     std::function<void()> on_raise = {});
    ~WindowTitleRegistration();
    WindowTitleRegistration(const WindowTitleRegistration&) = delete;
    WindowTitleRegistration& operator=(const WindowTitleRegistration&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True when some live process of this user has registered `title`.
bool window_title_open(std::string_view title);

// Asks the process that registered `title` to raise its window; false when
// nobody answered.
bool raise_window(std::string_view title);

}  // namespace qnd
