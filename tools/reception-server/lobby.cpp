/*
 * Runs the front room as one epoll loop, through which every connection passes until it reaches a
 * session or closes. Epoll ids are the listener indexes, then the wake-up eventfd, then each
 * guest's id. A connection moves from accept_from through admit, send_more, read_key and keyed to
 * the session pool; otherwise it ends in Refusing or Lingering, where discard waits for the close.
 * Other threads reach the loop only through post, which fills the inbox under a lock and bumps the
 * eventfd. Timers are keyed by (wake_time, id), so a guest's deadline or resume must change only
 * between drop_timer and set_timer.
 */
#include "tools/reception-server/lobby.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/reception-server/key_exchange.hpp"

namespace recepcao {

namespace {

// The pause between the halves of an opening block split on purpose.
constexpr std::chrono::milliseconds kScriptedPause{60};
// How long a stopping server still waits for a client's close.
constexpr std::chrono::milliseconds kStopGrace{1000};
// After running out of descriptors: the pause before accepting again, so
// that the pending connection is not taken up again at once, in a loop.
constexpr std::chrono::milliseconds kAcceptPause{50};
// Accepted in one turn of the loop, so that the connections already held
// are served between bursts.
constexpr int kAcceptBurst = 64;

constexpr std::uint32_t kReadable = EPOLLIN;
constexpr std::uint32_t kWritable = EPOLLOUT;

std::string limit_text(std::chrono::milliseconds limit) { return seconds_text(limit.count()); }

}  // namespace

// One atomic counter per listener, so accepted() can read it while the loop thread counts.
Lobby::Lobby(LobbySettings settings, std::vector<qnd::UniqueFd> listeners)
    : s_(std::move(settings)), listeners_(std::move(listeners)), accepted_(listeners_.size()) {
    next_id_ = listeners_.size() + 1;  // the listen sockets, then the wake-up
}

Lobby::~Lobby() {
    // Only a started lobby has guests to end; stop first, so finish joins a loop that is shutting
    // connections down rather than waiting.
    if (thread_.joinable()) {
        stop();
        finish();
    }
}

bool Lobby::start(std::string& error) {
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    // Non-blocking, so the loop's drain read never stalls when several bumps were merged into one
    // count.
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!epoll_ || !wake_) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    // The wake-up's id is the one right after the listener indexes, which is how run tells the
    // three kinds of event apart.
    e.data.u64 = listeners_.size();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wake_.get(), &e) != 0) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        // Added with no events; listen(true) then turns reading on, because listening_ starts
        // false and listen returns early when the state is unchanged.
        e.events = 0;
        e.data.u64 = i;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listeners_[i].get(), &e) != 0) {
            error = std::string("epoll: ") + std::strerror(errno);
            return false;
        }
    }
    listen(true);
    thread_ = std::thread([this] { run(); });
    return true;
}

int Lobby::accepted(std::size_t listener) const {
    // An index past the listeners reads as 0 rather than failing.
    return listener < accepted_.size() ? accepted_[listener].load() : 0;
}

int Lobby::per_address() const { return s_.config.limites.sessoes_por_endereco; }

void Lobby::post(Message message) {
    {
        std::lock_guard lock(inbox_mutex_);
        // Pushed under the lock, then the eventfd bump makes epoll_wait return so take_messages
        // sees the message on the next turn.
        inbox_.push_back(std::move(message));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void Lobby::session_ended(const std::string& client, std::optional<Lingering> lingering) {
    post(Message{Message::Kind::SessionEnded, client, std::move(lingering)});
}

void Lobby::stop() { post(Message{Message::Kind::Stop, {}, std::nullopt}); }

void Lobby::wake() {
    // Only interrupts the wait, so the loop recomputes the refusal log's due time in its timeout.
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void Lobby::finish() {
    post(Message{Message::Kind::Finish, {}, std::nullopt});
    // The loop returns only once finishing_ is set and no guest is left, so this join can wait for
    // the last lingering close or its timer.
    if (thread_.joinable()) thread_.join();
}

void Lobby::listen(bool on) {
    // A no-op when the state is unchanged, which lets run call this every turn.
    if (on == listening_) return;
    listening_ = on;
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        // Listeners closed by a stop are skipped.
        if (!listeners_[i]) continue;
        epoll_event e{};
        e.events = on ? kReadable : 0;
        e.data.u64 = i;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, listeners_[i].get(), &e);
    }
}

void Lobby::run() {
    std::array<epoll_event, 256> events{};
    for (;;) {
        // Messages come first, so a stop or finish takes effect before this turn's accept decision
        // and exit check.
        take_messages();
        if (finishing_ && guests_.empty()) return;
        const auto now = Clock::now();
        if (accept_paused_until_ && now >= *accept_paused_until_) accept_paused_until_.reset();
        // With a cap of 1024, 1000 guests plus 24 sessions reach it and accepting stops; new
        // clients wait in the listen backlog until one ends.
        listen(!stopping_ && !accept_paused_until_ && held() < s_.connection_cap);

        std::optional<Clock::time_point> next = s_.refusal_log.write_due(now);
        if (!timers_.empty() && (!next || timers_.begin()->first < *next)) next = timers_.begin()->first;
        if (accept_paused_until_ && (!next || *accept_paused_until_ < *next)) next = accept_paused_until_;
        int timeout = -1;
        if (next) {
            // Rounded up, so the loop does not wake just before a timer is due; a time already
            // past gives 0, and the clamp caps a wait at 60 s.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
            timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
        }
        const int n = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), timeout);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t id = events[static_cast<std::size_t>(i)].data.u64;
            if (id < listeners_.size()) {
                accept_from(static_cast<std::size_t>(id));
            } else if (id == listeners_.size()) {
                // The eventfd's count is only drained; the inbox holds the actual messages.
                std::uint64_t count = 0;
                (void)!::read(wake_.get(), &count, sizeof count);
            } else {
                on_event(id, events[static_cast<std::size_t>(i)].events);
            }
        }
        // A fresh time after the wait; each entry is removed before on_timer runs, so a timer that
        // on_timer sets again is not fired twice in this pass unless it is already due.
        const auto after = Clock::now();
        while (!timers_.empty() && timers_.begin()->first <= after) {
            const auto [when, id] = *timers_.begin();
            timers_.erase(timers_.begin());
            on_timer(id, when);
        }
    }
}

void Lobby::take_messages() {
    std::vector<Message> messages;
    {
        std::lock_guard lock(inbox_mutex_);
        // Swapped out under the lock, so the handlers below run without it and may call post
        // themselves.
        messages.swap(inbox_);
    }
    for (Message& m : messages) {
        switch (m.kind) {
            case Message::Kind::SessionEnded: {
                --sessions_;
                const auto it = tally_.find(m.client);
                if (it != tally_.end()) {
                    --it->second.sessions;
                    // An address's entry goes once both counts are 0, so the map holds only
                    // addresses with something live.
                    if (it->second.sessions == 0 && it->second.waiting == 0) tally_.erase(it);
                }
                if (m.lingering) {
                    Guest g;
                    g.fd = std::move(m.lingering->fd);
                    g.client = m.client;
                    g.record = std::move(m.lingering->record);
                    // A lingering connection counts as waiting against the per-address limit, as
                    // it did before its session.
                    ++tally_[g.client].waiting;
                    const std::uint64_t id = add(std::move(g));
                    Guest& added = guests_.at(id);
                    linger(added, m.lingering->after_reply);
                    watch(id, added, kReadable);
                    set_timer(id, added);
                    discard(id, added);  // the client may have closed already
                }
                break;
            }
            case Message::Kind::Stop: {
                // A second stop changes nothing.
                if (stopping_) break;
                stopping_ = true;
                listen(false);
                for (auto& l : listeners_) {
                    if (l) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, l.get(), nullptr);
                    l.reset();  // new clients are refused from here on
                }
                std::vector<std::uint64_t> ending;
                for (auto& [id, g] : guests_) {
                    // Connections still in the handshake end at once; lingering ones get the
                    // stop's shorter grace, with their timer dropped first since its key depends
                    // on the deadline.
                    if (g.stage != Stage::Lingering) {
                        ending.push_back(id);
                    } else if (!g.stop_grace) {
                        drop_timer(id, g);
                        linger(g, g.after_reply);
                        set_timer(id, g);
                    }
                }
                // Collected first because end erases from guests_, which the loop above walks.
                for (const std::uint64_t id : ending) end(id, "server stopping");
                break;
            }
            case Message::Kind::Finish:
                finishing_ = true;
                break;
        }
    }
}

void Lobby::accept_from(std::size_t listener) {
    // The burst also stops as soon as a pause or the cap turns listening off.
    for (int n = 0; n < kAcceptBurst && listening_ && held() < s_.connection_cap; ++n) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listeners_[listener].get(), reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors or memory: accepting pauses for kAcceptPause, and dropping read
            // interest keeps the same pending connection from waking the loop again at once.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                accept_paused_until_ = Clock::now() + kAcceptPause;
                listen(false);
            }
            // Only these two are retried; any other error, including an empty backlog, ends the
            // burst.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        accepted_[listener].fetch_add(1);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // "?" stays as the address if inet_ntop fails; the peer text adds the port, while the bare
        // IP keys the per-address tally.
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        admit(qnd::UniqueFd(fd), listener, std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port)), ip);
    }
}

void Lobby::admit(qnd::UniqueFd fd, std::size_t listener, const std::string& peer, const std::string& client) {
    Guest g;
    g.fd = std::move(fd);
    g.client = client;
    g.listener = listener;
    g.record.peer = peer;
    g.record.address = s_.config.enderecos[listener];
    g.record.accepted = Clock::now();

    // Creates the address's entry if it has none.
    Tally& tally = tally_[client];
    // A limit of 0 means none; with a limit of 4 and 4 connections already waiting, this fifth one
    // is refused before any byte is sent and is never added as a guest.
    if (per_address() > 0 && tally.waiting >= per_address()) {
        refuse(g, Refusal::AddressConnections);
        g.record.add_reason("refused: " + std::to_string(tally.waiting) + " connections from " + client +
                            " in the handshake or awaiting their close already");
        log(g.record);
        return;
    }
    const Roteiro& script = roteiro_para(s_.config, g.record.address);
    // Logged without counting as waiting, so the entry just made is removed if nothing else holds
    // it.
    if (script.cenario == Cenario::Fechar) {
        g.record.add_reason("scenario: closed at once");
        if (tally.waiting == 0 && tally.sessions == 0) tally_.erase(client);
        log(g.record);
        return;
    }
    // From here until end or keyed, this connection counts as waiting.
    ++tally.waiting;
    // Silent: nothing is sent, and after_reply false makes its timeout end quietly rather than as
    // a refusal.
    if (script.cenario == Cenario::SilencioInicial) {
        g.record.add_reason("scenario: silent");
        const std::uint64_t id = add(std::move(g));
        Guest& added = guests_.at(id);
        linger(added, false);
        watch(id, added, kReadable);
        set_timer(id, added);
        return;
    }
    std::string why;
    const auto block = make_opening_block(s_.keys, script.cenario == Cenario::ChaveErrada, why);
    // Added even when the block failed, so end logs it and takes back the waiting count above.
    const std::uint64_t id = add(std::move(g));
    Guest& added = guests_.at(id);
    if (!block) {
        end(id, why);
        return;
    }
    added.out.assign(block->bytes.begin(), block->bytes.end());
    added.server_random = block->server_random;
    if (script.cenario == Cenario::Dividido || script.cenario == Cenario::AberturaParcial) {
        // A 100-byte block pauses after 50 bytes; AberturaParcial then closes instead of sending
        // the rest.
        added.pause_at = added.out.size() / 2;
        added.close_after_pause = script.cenario == Cenario::AberturaParcial;
    }
    added.stage = Stage::Opening;
    // The handshake limit counts from the accept, not from now.
    added.deadline = added.record.accepted + s_.config.limites.acordo;
    set_timer(id, added);
    send_more(id, added);
}

std::uint64_t Lobby::add(Guest guest) {
    // Ids are never reused, so a leftover timer or event for an ended guest finds nothing.
    const std::uint64_t id = next_id_++;
    guests_.emplace(id, std::move(guest));
    return id;
}

void Lobby::watch(std::uint64_t id, Guest& g, std::uint32_t events) {
    // Skips the system call when epoll already has these events.
    if (g.registered && events == g.events) return;
    epoll_event e{};
    e.events = events;
    e.data.u64 = id;
    ::epoll_ctl(epoll_.get(), g.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, g.fd.get(), &e);
    g.registered = true;
    g.events = events;
}

Lobby::Clock::time_point Lobby::wake_time(const Guest& g) const {
    // The timer key is the earlier of a scripted pause's end and the deadline; on_timer tells them
    // apart by checking resume.
    return g.resume ? std::min(*g.resume, g.deadline) : g.deadline;
}

void Lobby::set_timer(std::uint64_t id, Guest& g) { timers_.emplace(wake_time(g), id); }

// Erases only if wake_time still matches the stored key, hence the call before any change to
// deadline or resume.
void Lobby::drop_timer(std::uint64_t id, const Guest& g) { timers_.erase({wake_time(g), id}); }

void Lobby::linger(Guest& g, bool after_reply) {
    g.stage = Stage::Lingering;
    g.after_reply = after_reply;
    g.resume.reset();
    const auto now = Clock::now();
    if (stopping_) {
        // The client hears the end of the stream at once and has a moment
        // to read the last reply before the close.
        g.stop_grace = true;
        ::shutdown(g.fd.get(), SHUT_WR);
        // A deadline 5 s away becomes now plus 1 s; one already past also gets the full 1 s.
        g.deadline = g.deadline > now ? std::min(g.deadline, now + kStopGrace) : now + kStopGrace;
    } else {
        g.deadline = now + s_.config.limites.fechamento;
    }
}

void Lobby::on_event(std::uint64_t id, std::uint32_t events) {
    const auto it = guests_.find(id);
    // Events for a guest ended earlier in the same batch are ignored.
    if (it == guests_.end()) return;
    Guest& g = it->second;
    switch (g.stage) {
        case Stage::Opening:
        case Stage::Refusing:
            // Errors and hang-ups go to send_more too, so the failed send reports them and ends
            // the guest.
            if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) send_more(id, g);
            break;
        case Stage::KeyFrame:
            read_key(id, g);
            break;
        case Stage::Lingering:
            discard(id, g);
            break;
        case Stage::Paused:
            break;
    }
}

void Lobby::on_timer(std::uint64_t id, Clock::time_point when) {
    const auto it = guests_.find(id);
    // A stale entry whose wake time no longer matches is dropped here.
    if (it == guests_.end() || wake_time(it->second) != when) return;  // not its timer any more
    Guest& g = it->second;
    const auto now = Clock::now();
    if (g.resume && now >= *g.resume) {
        g.resume.reset();
        if (g.close_after_pause) {
            end(id, "scenario: closed in the middle of a reply");
            return;
        }
        // The pause is over: sending resumes under the handshake deadline alone.
        g.stage = Stage::Opening;
        set_timer(id, g);
        send_more(id, g);
        return;
    }
    const std::string limit = limit_text(s_.config.limites.acordo);
    switch (g.stage) {
        case Stage::Opening:
        case Stage::Paused:
            refuse(g, Refusal::HandshakeTime);
            end(id, "handshake: the opening block was not taken within " + limit + " of the accept");
            return;
        case Stage::KeyFrame:
            refuse(g, Refusal::HandshakeTime);
            end(id, "handshake: no key frame within " + limit + " of the accept");
            return;
        case Stage::Refusing:
            refuse(g, Refusal::CloseTime);
            end(id, "close: the reply was not taken within " + limit_text(s_.config.limites.fechamento));
            return;
        case Stage::Lingering:
            // Only a client that had a reply and did not close in time counts as refused; silent
            // guests and stop-grace ends close with no reason added.
            if (g.after_reply && !g.stop_grace) {
                refuse(g, Refusal::CloseTime);
                end(id, "close: no close within " + limit_text(s_.config.limites.fechamento) + " of the last reply");
            } else {
                end(id, "");
            }
            return;
    }
}

void Lobby::send_more(std::uint64_t id, Guest& g) {
    // Out of 100 bytes with pause_at 50, the first call sends up to 50; once the pause clears
    // pause_at, the next sends to 100.
    const std::size_t until = g.pause_at > g.sent ? g.pause_at : g.out.size();
    while (g.sent < until) {
        const ssize_t k = ::send(g.fd.get(), g.out.data() + g.sent, until - g.sent, MSG_NOSIGNAL);
        if (k > 0) {
            g.sent += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(id, g, kWritable);
            return;
        }
        // A send of 0 bytes is taken as the client's close.
        const bool closed = k == 0 || errno == EPIPE || errno == ECONNRESET;
        if (g.stage != Stage::Refusing) refuse(g, Refusal::FailedHandshake);
        const char* what = g.stage == Stage::Refusing ? "reply: 401 not sent: " : "handshake: opening block not sent: ";
        end(id, std::string(what) + (closed ? "connection closed by the client" : "socket error"));
        return;
    }
    // Short of the end here only because the scripted split stopped the loop.
    if (g.sent < g.out.size()) {
        // The scripted split: the rest after a pause.
        g.pause_at = 0;
        g.stage = Stage::Paused;
        drop_timer(id, g);
        g.resume = Clock::now() + kScriptedPause;
        set_timer(id, g);
        // Epoll events 0 keep the descriptor registered but quiet through the pause.
        watch(id, g, 0);
        return;
    }
    // The refusal reply is fully sent: the connection waits for the client's close as an
    // after-reply linger.
    if (g.stage == Stage::Refusing) {
        g.record.reply = kRespostaExcessoUsuarios;
        drop_timer(id, g);
        linger(g, true);
        set_timer(id, g);
        watch(id, g, kReadable);
        discard(id, g);
        return;
    }
    // Stage KeyFrame reads exactly kTamanhoQuadroChave bytes.
    g.out.clear();
    g.stage = Stage::KeyFrame;
    watch(id, g, kReadable);
}

void Lobby::read_key(std::uint64_t id, Guest& g) {
    for (;;) {
        // Reads at most the bytes still missing, so anything the client sends after the frame
        // stays in the socket for the session.
        const ssize_t k = ::recv(g.fd.get(), g.key_frame.data() + g.key_bytes, g.key_frame.size() - g.key_bytes, 0);
        if (k > 0) {
            g.key_bytes += static_cast<std::size_t>(k);
            g.record.bytes += static_cast<std::uint64_t>(k);
            if (g.key_bytes == g.key_frame.size()) {
                keyed(id, g);
                return;
            }
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        // Waits for more; the handshake deadline's timer still bounds a slow sender.
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        const bool closed = k == 0 || errno == ECONNRESET;
        refuse(g, Refusal::FailedHandshake);
        end(id, std::string("handshake: no key frame: ") + (closed ? "connection closed by the client" : "socket error"));
        return;
    }
}

void Lobby::keyed(std::uint64_t id, Guest& g) {
    std::string why;
    const auto key = open_key_frame(s_.keys, g.key_frame, g.server_random, why);
    if (!key) {
        refuse(g, Refusal::FailedHandshake);
        end(id, why);
        return;
    }
    Tally& tally = tally_[g.client];
    // Checked once the key is known, so the refusal can go out as an enciphered reply 401.
    if (per_address() > 0 && tally.sessions >= per_address()) {
        // The client reads this as "too many users".
        refuse(g, Refusal::AddressSessions);
        g.record.add_reason("refused: " + std::to_string(tally.sessions) + " sessions from " + g.client + " already");
        g.out = montar_quadro(*key, std::to_string(kRespostaExcessoUsuarios));
        g.sent = 0;
        g.stage = Stage::Refusing;
        drop_timer(id, g);
        // From here the close time bounds the reply's send, not the handshake limit.
        g.deadline = Clock::now() + s_.config.limites.fechamento;
        set_timer(id, g);
        send_more(id, g);
        return;
    }
    // The connection moves from waiting to sessions for its address, and into the held count.
    --tally.waiting;
    ++tally.sessions;
    ++sessions_;
    drop_timer(id, g);
    // Deregistered before the descriptor leaves, so this loop gets no more events for it.
    if (g.registered) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, g.fd.get(), nullptr);
    KeyedConnection c;
    c.fd = std::move(g.fd);
    c.key = *key;
    c.record = std::move(g.record);
    c.record.session = true;
    c.client = g.client;
    c.listener = g.listener;
    c.handshake_deadline = c.record.accepted + s_.config.limites.acordo;
    // Every field is moved or copied out first, since erasing invalidates g.
    guests_.erase(id);
    s_.to_session(std::move(c));
}

void Lobby::discard(std::uint64_t id, Guest& g) {
    std::array<unsigned char, 4096> bin;
    // A few reads a turn: a client that floods its close wait does not
    // hold the loop.
    for (int reads = 0; reads < 16; ++reads) {
        // The bytes are thrown away but counted on the connection's record.
        const ssize_t k = ::recv(g.fd.get(), bin.data(), bin.size(), 0);
        if (k > 0) {
            g.record.bytes += static_cast<std::uint64_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        end(id, "");  // closed, reset or failed: the wait is over
        return;
    }
}

void Lobby::end(std::uint64_t id, const std::string& reason) {
    const auto it = guests_.find(id);
    if (it == guests_.end()) return;
    Guest& g = it->second;
    // The timer goes first because its key is read from the guest about to be erased.
    drop_timer(id, g);
    if (g.registered) ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, g.fd.get(), nullptr);
    g.record.add_reason(reason);
    log(g.record);
    const auto t = tally_.find(g.client);
    if (t != tally_.end()) {
        // Every guest in guests_ was counted once as waiting, so each end takes one back.
        --t->second.waiting;
        if (t->second.waiting == 0 && t->second.sessions == 0) tally_.erase(t);
    }
    guests_.erase(it);
}

void Lobby::refuse(Guest& g, Refusal why) {
    // Counted in the shared totals and marked on this connection's record.
    s_.refusals.count(why);
    g.record.refused(why);
}

void Lobby::log(const SessionRecord& record) {
    // On this thread the loop asks for the counts due at its next turn.
    (void)log_ended(record, s_.refusal_log, s_.refusals, Clock::now());
}

}  // namespace recepcao
