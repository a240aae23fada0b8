#include "transmission/motor_qt.hpp"

#include <QSocketNotifier>

#include <poll.h>

namespace kv {

MotorQt::MotorQt(Reator& reator, QObject* parent) : QObject(parent), reator_(reator) {
    timer_.setSingleShot(true);
    // The reply timer's ticks and the watchdog are counted from their
    // deadlines: a timer that fires early only costs a step that finds
    // nothing due.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        armado_.reset();
        passo();
    });
}

MotorQt::~MotorQt() {
    soltar_notificadores();
}

void MotorQt::passo() {
    reator_.avancar();
    sincronizar();
}

void MotorQt::soltar_notificadores() {
    // A notifier may be the one whose signal is being delivered: it goes
    // once the event loop is back.
    for (auto* n : {&leitura_, &escrita_}) {
        if (*n) {
            (*n)->setEnabled(false);
            n->release()->deleteLater();
        }
    }
    fd_ = -1;
}

void MotorQt::sincronizar() {
    if (reator_.terminado()) {
        soltar_notificadores();
        timer_.stop();
        armado_.reset();
        return;
    }
    const int fd = reator_.descritor();
    if (fd != fd_) {
        soltar_notificadores();
        if (fd >= 0) {
            fd_ = fd;
            leitura_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            escrita_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            leitura_->setEnabled(false);
            escrita_->setEnabled(false);
            QObject::connect(leitura_.get(), &QSocketNotifier::activated, this, [this] { passo(); });
            QObject::connect(escrita_.get(), &QSocketNotifier::activated, this, [this] { passo(); });
        }
    }
    if (leitura_) {
        const short eventos = reator_.eventos();
        leitura_->setEnabled((eventos & POLLIN) != 0);
        escrita_->setEnabled((eventos & POLLOUT) != 0);
    }
    // A deadline that moved later leaves the timer as it is: its step finds
    // nothing due and sets it again, which costs less than setting it at
    // every step of an upload.
    const std::optional<Instante> prazo = reator_.prazo();
    if (!prazo) {
        timer_.stop();
        armado_.reset();
    } else if (!armado_ || *prazo < *armado_) {
        armado_ = prazo;
        timer_.start(milissegundos_ate(prazo));
    }
}

}  // namespace kv
