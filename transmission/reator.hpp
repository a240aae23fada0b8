#pragma once
// What a session with the reception servers asks of whoever runs it. A
// session has no thread and no event loop of its own: its runner waits until
// the session's socket is ready for what it waits for, or its next deadline
// has come, and then lets it take one step. The program without a window runs
// it with poll() (executar below); the progress dialogs run it from Qt's event
// loop (motor_qt.hpp). Both see the same steps in the same order.
#include <chrono>
#include <optional>

namespace kv {

using Instante = std::chrono::steady_clock::time_point;

class Reator {
public:
    virtual ~Reator() = default;

    // The socket to watch, -1 while there is none.
    [[nodiscard]] virtual int descritor() const = 0;
    // poll(2) events it waits for on that socket (POLLIN, POLLOUT); 0 for none.
    [[nodiscard]] virtual short eventos() const = 0;
    // When it must take a step even if the socket says nothing.
    [[nodiscard]] virtual std::optional<Instante> prazo() const = 0;
    // Handles whatever is ready and whatever is due; it looks at the socket
    // itself, so a runner that woke for either reason calls the same step.
    virtual void avancar() = 0;
    [[nodiscard]] virtual bool terminado() const = 0;
};

// Runs `reator` on the calling thread until it ends.
void executar(Reator& reator);

// Milliseconds from now until `prazo` (rounded up, so a wait never ends
// before the deadline), -1 without one.
[[nodiscard]] int milissegundos_ate(const std::optional<Instante>& prazo);

}  // namespace kv
