#pragma once
// For the server's tests and its benchmark: clients that try to keep the
// reception server from honest senders, each connection on a thread of its
// own, made again whenever the server ends it, until the attack stops.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace recepcao::teste {

enum class AttackKind {
    SlowHandshake,  // the key frame a byte at a time
    SlowUpload,     // the whole handshake, then the upload a byte at a time
    Idle,           // connects and sends nothing
    NeverRead,      // a whole delivery, then neither reads the reply nor closes
    ManySessions,   // the whole handshake from one address, then holds the session as SlowUpload does
};

const char* attack_name(AttackKind kind);

struct AttackPlan {
    AttackKind kind = AttackKind::Idle;
    int port = 0;
    int connections = 16;  // held at once
    // The addresses the connections come from, in turn.
    std::vector<std::string> sources{"127.0.0.1"};
    // Between the bytes of a slow client.
    std::chrono::milliseconds trickle{1000};
};

class Attack {
public:
    explicit Attack(AttackPlan plan);
    ~Attack();
    Attack(const Attack&) = delete;
    Attack& operator=(const Attack&) = delete;

    // Ends every connection and joins the threads.
    void stop();

    // Connections that hold what this attack aims at right now: a key
    // exchange kept open, a session, a reply not taken.
    int holding() const { return holding_.load(); }
    // Connections the server ended, and of them those it refused with 401.
    int ended() const { return ended_.load(); }
    int refused_401() const { return refused_401_.load(); }
    // True once `count` connections hold at once, within `limit`.
    bool wait_holding(int count, std::chrono::milliseconds limit) const;

private:
    void run(int index);
    void one_connection(const std::string& source);

    AttackPlan plan_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> holding_{0};
    std::atomic<int> ended_{0};
    std::atomic<int> refused_401_{0};
    std::vector<std::thread> threads_;
};

}  // namespace recepcao::teste
