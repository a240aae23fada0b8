#pragma once
// The local socket through which a second start asks the process that holds a
// window title to raise that window. One short exchange per connection: the
// asker sends "raise", the holder answers "ok".
#include <filesystem>
#include <functional>
#include <memory>

namespace qnd::gui {

class RaiseListener {
public:
    // Listens on `socket_path` (replacing a stale socket there: the caller
    // owns the title). Each request calls `on_raise` on the thread of the Qt
    // application when there is one, else on the listener's own thread.
    RaiseListener(std::filesystem::path socket_path, std::function<void()> on_raise);
    ~RaiseListener();  // stops listening; a queued call not yet run is dropped
    RaiseListener(const RaiseListener&) = delete;
    RaiseListener& operator=(const RaiseListener&) = delete;

    bool listening() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Sends a raise request; true when the holder acknowledged it within
// `timeout_ms`.
bool request_raise(const std::filesystem::path& socket_path, int timeout_ms = 2000);

}  // namespace qnd::gui
