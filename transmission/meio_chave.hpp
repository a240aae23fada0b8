#pragma once
// The key medium open for one key exchange and no longer. The kit keeps its
// open media in a section shared by every process of the user, with one
// entry for every caller: two processes that opened it on different key
// files, or one that closed it while another was in the middle of its
// exchange, would undo each other's work. So every process of the user
// takes one lock first, opens the medium, runs the exchange's kit calls,
// closes the medium and lets go; connecting, uploading and waiting for the
// reply happen without either.
#include <chrono>
#include <functional>
#include <string>

#include "platform/run_lock.hpp"
#include "transmission/cripto.hpp"

namespace kv {

// The medium or the lock held elsewhere for too long: another program of
// the user is sending with another key file, or has stopped while it held them.
inline constexpr int kMeioEmUso = 1007;

class AcessoMeioChave {
public:
    // Takes the lock, waiting at most `limite`; between two tries it calls
    // `aguardar`, which lets the caller's events run for a moment and answers
    // false once the user has cancelled. Then opens the medium on the key file.
    AcessoMeioChave(CCripto& cripto, const std::string& arquivo_chave, std::chrono::milliseconds limite,
                    const std::function<bool()>& aguardar);
    // Closes the medium, then lets go of the lock.
    ~AcessoMeioChave();
    AcessoMeioChave(const AcessoMeioChave&) = delete;
    AcessoMeioChave& operator=(const AcessoMeioChave&) = delete;

    // 0 when the medium is open; 1007 when the lock was not had in time or
    // the medium is open on another key file; 1004 when the user cancelled
    // the wait; 1009 when there is no key file or the medium does not open.
    [[nodiscard]] int codigo() const { return codigo_; }

private:
    CCripto& cripto_;
    qnd::RunLock trava_;
    int codigo_ = 0;
};

}  // namespace kv
