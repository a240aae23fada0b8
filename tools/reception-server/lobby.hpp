#pragma once
// The server's front room: one thread over an epoll set that accepts every
// connection, sends the opening block, takes the client's key frame and
// opens it, and later waits for the close of clients that have their last
// reply. None of these waits holds a session: a client that connects and
// says nothing, sends its key frame a byte a second, or takes its receipt
// and never closes costs a descriptor and a timer here, no session thread,
// and only until its time limit. A connection whose key exchange is done
// goes on to the session pool.
//
// The limits per client address are kept here, where every connection
// starts and ends: a client address may hold `sessoes_por_endereco`
// connections in the key exchange or in the wait for its close (beyond
// that a new one is closed at once: before the key exchange nothing can be
// enciphered), and as many sessions, running or waiting for a free one
// (beyond that the client gets reply 401 as soon as its key is known).
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"
#include "tools/reception-server/chaves_servidor.hpp"
#include "tools/reception-server/protocolo.hpp"
#include "tools/reception-server/refusals.hpp"
#include "tools/reception-server/servidor.hpp"
#include "tools/reception-server/session_record.hpp"

namespace recepcao {

// A connection whose key exchange is done, on its way to a session.
struct KeyedConnection {
    qnd::UniqueFd fd;
    ChaveSessao key{};
    SessionRecord record;
    std::string client;        // the client's IP address
    std::size_t listener = 0;  // the listen address it reached
    // The handshake's end as the front room set it; a session moves it on
    // by the time the connection waited for a free session.
    std::chrono::steady_clock::time_point handshake_deadline{};
};

// A connection a session hands back: nothing more is sent on it and only
// the client's close is awaited.
struct Lingering {
    qnd::UniqueFd fd;
    SessionRecord record;
    bool after_reply = true;  // a reply went out: not closing in time is a refusal
};

struct LobbySettings {
    const Configuracao& config;
    const ChavesServidor& keys;
    RefusalCounts& refusals;
    // Where every connection's line goes: those of clients let go and of
    // sessions without a delivery a few a second at most.
    RefusalLog& refusal_log;
    // Connections held at once, sessions included; beyond it new ones wait
    // in the listen backlog.
    std::size_t connection_cap = 1024;
    // Called on the front room's thread.
    std::function<void(KeyedConnection)> to_session;
};

class Lobby {
public:
    Lobby(LobbySettings settings, std::vector<qnd::UniqueFd> listeners);
    ~Lobby();
    Lobby(const Lobby&) = delete;
    Lobby& operator=(const Lobby&) = delete;

    [[nodiscard]] bool start(std::string& error);

    // From any thread: a session of `client` has ended. With a lingering
    // connection the front room waits for the client's close and writes the
    // session's line then; without one the session wrote its line.
    void session_ended(const std::string& client, std::optional<Lingering> lingering);
    // From any thread: a count of the refusals' log began, which the front
    // room writes once its second is over.
    void wake();
    // Stops accepting (the listen sockets close), ends the connections still
    // in their key exchange, and gives those awaiting a close a moment more.
    void stop();
    // Once no session is left: lets the last lingering connections end and
    // joins the thread.
    void finish();

    // Connections accepted so far on the listen address of that index.
    int accepted(std::size_t listener) const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Stage { Opening, Paused, KeyFrame, Refusing, Lingering };
    struct Guest {
        qnd::UniqueFd fd;
        Stage stage = Stage::Opening;
        std::string client;
        SessionRecord record;
        std::size_t listener = 0;
        Clock::time_point deadline{};  // the limit of the current wait
        std::optional<Clock::time_point> resume;  // the end of a scripted pause
        Bytes out;                     // Opening, Refusing: what goes out
        std::size_t sent = 0;
        std::size_t pause_at = 0;      // a scripted split: where the pause comes (0: none)
        bool close_after_pause = false;
        std::array<unsigned char, 16> server_random{};
        std::array<unsigned char, kTamanhoQuadroChave> key_frame{};
        std::size_t key_bytes = 0;
        bool after_reply = false;      // Lingering
        bool stop_grace = false;       // Lingering: the deadline is the stop's
        bool registered = false;       // with epoll
        std::uint32_t events = 0;      // what epoll reports for it
    };
    struct Tally {
        int waiting = 0;   // in the key exchange or awaiting a close
        int sessions = 0;  // running or waiting for a free session
    };
    struct Message {
        enum class Kind { SessionEnded, Stop, Finish } kind;
        std::string client;
        std::optional<Lingering> lingering;
    };

    void post(Message message);
    void run();
    void take_messages();
    void accept_from(std::size_t listener);
    void admit(qnd::UniqueFd fd, std::size_t listener, const std::string& peer, const std::string& client);
    void on_event(std::uint64_t id, std::uint32_t events);
    void on_timer(std::uint64_t id, Clock::time_point when);
    void send_more(std::uint64_t id, Guest& g);
    void read_key(std::uint64_t id, Guest& g);
    void keyed(std::uint64_t id, Guest& g);
    void discard(std::uint64_t id, Guest& g);
    void linger(Guest& g, bool after_reply);
    void end(std::uint64_t id, const std::string& reason);
    void refuse(Guest& g, Refusal why);
    void log(const SessionRecord& record);
    std::uint64_t add(Guest guest);
    void watch(std::uint64_t id, Guest& g, std::uint32_t events);
    void set_timer(std::uint64_t id, Guest& g);
    void drop_timer(std::uint64_t id, const Guest& g);
    void listen(bool on);
    std::size_t held() const { return guests_.size() + static_cast<std::size_t>(sessions_); }
    Clock::time_point wake_time(const Guest& g) const;
    int per_address() const;

    LobbySettings s_;
    std::vector<qnd::UniqueFd> listeners_;
    std::vector<std::atomic<int>> accepted_;
    qnd::UniqueFd epoll_;
    qnd::UniqueFd wake_;
    std::thread thread_;

    std::mutex inbox_mutex_;
    std::vector<Message> inbox_;

    // Touched by the front room's thread alone.
    std::map<std::uint64_t, Guest> guests_;
    std::set<std::pair<Clock::time_point, std::uint64_t>> timers_;
    std::map<std::string, Tally> tally_;
    int sessions_ = 0;
    std::uint64_t next_id_ = 0;
    bool listening_ = false;
    bool stopping_ = false;
    bool finishing_ = false;
    std::optional<Clock::time_point> accept_paused_until_;
};

}  // namespace recepcao
