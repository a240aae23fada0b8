#pragma once
// Runs a session (a Reator) from Qt's event loop: a notifier on its socket
// for the events it waits for and a timer for its deadline, both brought in
// line with the session after every step. The dialogs use it, so a session
// takes the same steps under a dialog as without one.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

#include "transmission/reator.hpp"

namespace kv {

class MotorQt : public QObject {
public:
    explicit MotorQt(Reator& reator, QObject* parent = nullptr);

    // Brings the notifiers and the timer in line with the session; call it
    // after anything done to the session from outside a step (its start, a
    // cancel).
    void sincronizar();

private:
    void passo();

    Reator& reator_;
    // One pair for every socket the session has in turn: a notifier is never
    // destroyed inside the signal it is delivering.
    QSocketNotifier leitura_{QSocketNotifier::Read};
    QSocketNotifier escrita_{QSocketNotifier::Write};
    int fd_ = -1;
    QTimer timer_;
    std::optional<Instante> armado_;  // the deadline the timer is set for
};

}  // namespace kv
