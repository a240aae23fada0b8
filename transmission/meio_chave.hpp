#pragma once
// The key medium open for one key exchange and no longer. The kit keeps its
// open media in a section shared by every process of the user, with one
// entry for every caller: two processes that opened it on different key
// files, or one that closed it while another was in the middle of its
// exchange, would undo each other's work. So every program of the user
// that opens the medium takes one lock first (platform/key_medium.hpp),
// opens the medium, runs its kit calls, closes the medium and lets go;
// connecting, uploading and waiting for the reply happen without either.
// The lock is tried, never waited on here: the session waits between tries
// as it waits for anything else, so its runner stays free to cancel.
#include <string>

#include "platform/run_lock.hpp"
#include "transmission/cripto.hpp"

namespace kv {

// The medium or the lock held elsewhere for too long: another program of
// the user is using it with another key file, or has stopped while it held
// the lock.
inline constexpr int kMeioEmUso = 1007;
// A try that found the lock held elsewhere: try again a little later.
inline constexpr int kTravaOcupada = -1;

// What the user is told for what the kit answers to opening the medium.
// The kit gives 0xA027 both for a path it does not take and for a medium
// open on another key file; the path is looked at first, so 0xA027 from
// the kit means the second.
//   a path the kit does not take        6496 (the settings cannot be used)
//   0xA027: open on another key file    1007 (close the other programs)
//   any other answer                    1009 (the medium does not open)
[[nodiscard]] int resultado_abertura(bool caminho_aceito, int resposta_kit);

// Whether a kit call's answer says that another program kept the kit busy
// for the kit's whole wait (the kit answers 0xA027 then, as for a medium
// open on another key file): the user is told to close the other programs.
[[nodiscard]] bool kit_em_uso(int resposta_kit);

class AcessoMeioChave {
public:
    explicit AcessoMeioChave(CCripto& cripto) : cripto_(cripto) {}
    // Closes the medium, then lets go of the lock.
    ~AcessoMeioChave();
    AcessoMeioChave(const AcessoMeioChave&) = delete;
    AcessoMeioChave& operator=(const AcessoMeioChave&) = delete;

    // One try at the lock and, with it, the medium on the key file: 0 when
    // the medium is open; kTravaOcupada when another holder has the lock;
    // otherwise what resultado_abertura gives, or 1009 when the lock cannot
    // be had at all.
    [[nodiscard]] int tentar(const std::string& arquivo_chave);

private:
    CCripto& cripto_;
    qnd::RunLock trava_;
};

}  // namespace kv
