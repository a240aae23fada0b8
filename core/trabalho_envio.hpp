#pragma once
// What keeps two sends apart, in one process or in several of the user's:
// one send of a declaration at a time, and the work files of each send (the
// validated copy, the validator's report, the sealed file) in a folder of
// its own, so that no two sends ever meet on a name.
#include "platform/run_lock.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>

namespace qnd::core {

// The result of a send that finds the declaration being sent already.
inline constexpr int kDeclaracaoEmUso = 1007;

// Takes the declaration's lock, named after the file's device and inode so
// that every path to it meets the same lock. Busy: another send of it is
// under way; failed: no lock can be had (the send then goes on without it).
[[nodiscard]] RunLock travar_declaracao(const std::filesystem::path& declaracao);

// A send's own work folder: made afresh inside `pasta` under a unique
// hidden name (".quendaloft-envio-<pid>-XXXXXX"), closed to everyone else,
// made under `pasta`'s birth lock and held under an advisory lock while the
// send lives (platform/leftovers.hpp), and removed with whatever the send
// left in it when the object goes. A send that was killed cannot remove its
// folder; the first send into the same folder of a later process removes
// such folders once nobody holds their lock or `pasta`'s birth lock, in
// whatever pid namespace they were made and whatever process their number
// now names.
class PastaTrabalhoEnvio {
public:
    PastaTrabalhoEnvio() = default;
    PastaTrabalhoEnvio(PastaTrabalhoEnvio&& outra) noexcept;
    PastaTrabalhoEnvio& operator=(PastaTrabalhoEnvio&& outra) noexcept;
    PastaTrabalhoEnvio(const PastaTrabalhoEnvio&) = delete;
    PastaTrabalhoEnvio& operator=(const PastaTrabalhoEnvio&) = delete;
    ~PastaTrabalhoEnvio() { remover(); }

    // False (and nothing made) when `pasta` takes no folder.
    [[nodiscard]] bool criar(const std::filesystem::path& pasta);
    // Empty before criar and after remover.
    [[nodiscard]] const std::filesystem::path& caminho() const { return caminho_; }
    void remover();

private:
    std::filesystem::path caminho_;
    UniqueFd trava_;
};

}  // namespace qnd::core
