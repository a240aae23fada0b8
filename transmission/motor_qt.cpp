#include "transmission/motor_qt.hpp"

#include <poll.h>

namespace kv {

MotorQt::MotorQt(Reator& reator, QObject* parent) : QObject(parent), reator_(reator) {
    QObject::connect(&leitura_, &QSocketNotifier::activated, this, [this] { passo(); });
    QObject::connect(&escrita_, &QSocketNotifier::activated, this, [this] { passo(); });
    timer_.setSingleShot(true);
    // The session counts its watchdog and reply timer from their deadlines:
    // a timer that fires early only costs a step that finds nothing due.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        armado_.reset();
        passo();
    });
}

void MotorQt::passo() {
    reator_.avancar();
    sincronizar();
}

void MotorQt::sincronizar() {
    const bool terminado = reator_.terminado();
    const int fd = terminado ? -1 : reator_.descritor();
    if (fd != fd_) {
        // A new socket, or none: setSocket leaves the notifier disabled.
        leitura_.setSocket(fd);
        escrita_.setSocket(fd);
        fd_ = fd;
    }
    const short eventos = fd_ >= 0 ? reator_.eventos() : 0;
    if (fd_ >= 0) {
        leitura_.setEnabled((eventos & POLLIN) != 0);
        escrita_.setEnabled((eventos & POLLOUT) != 0);
    }
    // A deadline that moved later leaves the timer as it is: its step finds
    // nothing due and sets it again, which costs less than setting it at
    // every step of an upload.
    const std::optional<Instante> prazo = terminado ? std::nullopt : reator_.prazo();
    if (!prazo) {
        timer_.stop();
        armado_.reset();
    } else if (!armado_ || *prazo < *armado_) {
        armado_ = prazo;
        timer_.start(milissegundos_ate(prazo));
    }
}

}  // namespace kv
