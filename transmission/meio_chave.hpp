#pragma once
// The key medium open for one key exchange and no longer. The kit keeps its
// open media in a section shared by every process of the user, with one
// entry for every caller: two processes that opened it on different key
// files, or one that closed it while another was in the middle of its
// exchange, would undo each other's work. So every process of the user
// takes one lock first, opens the medium, runs the exchange's kit calls,
// closes the medium and lets go; connecting, uploading and waiting for the
// reply happen without either. The lock is tried, never waited on here: the
// session waits between tries as it waits for anything else, so its runner
// stays free to cancel.
#include <string>

#include "platform/run_lock.hpp"
#include "transmission/cripto.hpp"

namespace kv {

// The medium or the lock held elsewhere for too long: another program of
// the user is sending with another key file, or has stopped while it held them.
inline constexpr int kMeioEmUso = 1007;
// A try that found the lock held elsewhere: try again a little later.
inline constexpr int kTravaOcupada = -1;

class AcessoMeioChave {
public:
    explicit AcessoMeioChave(CCripto& cripto) : cripto_(cripto) {}
    // Closes the medium, then lets go of the lock.
    ~AcessoMeioChave();
    AcessoMeioChave(const AcessoMeioChave&) = delete;
    AcessoMeioChave& operator=(const AcessoMeioChave&) = delete;

    // One try at the lock and, with it, the medium on the key file: 0 when
    // the medium is open; kTravaOcupada when another holder has the lock;
    // 1007 when the medium is open on another key file; 1009 when there is
    // no key file, the lock cannot be had at all or the medium does not open.
    [[nodiscard]] int tentar(const std::string& arquivo_chave);

private:
    CCripto& cripto_;
    qnd::RunLock trava_;
};

}  // namespace kv
