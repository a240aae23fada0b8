#include "core/trabalho_envio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/leftovers.hpp"

namespace qnd::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixoPasta = ".quendaloft-envio-";

// The names the model below gives: the prefix, the number of the process
// that made the folder, a dash and mkdtemp's six letters or digits. What
// the cleaner reads in them: whether the folder is a send's, and whose.
LeftoverName pasta_de_envio(std::string_view nome) {
    if (!nome.starts_with(kPrefixoPasta)) return {};
    const std::string_view resto = nome.substr(kPrefixoPasta.size());
    const std::size_t traco = resto.find('-');
    if (traco == std::string_view::npos || traco == 0 || traco > 9 || resto.size() != traco + 7) return {};
    for (const char c : resto.substr(0, traco)) {
        if (c < '0' || c > '9') return {};
    }
    for (const char c : resto.substr(traco + 1)) {
        const bool letra_ou_digito = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letra_ou_digito) return {};
    }
    return {true, static_cast<pid_t>(std::stol(std::string(resto.substr(0, traco))))};
}

}  // namespace

RunLock travar_declaracao(const fs::path& declaracao) {
    struct stat st {};
    if (::stat(declaracao.c_str(), &st) != 0) return RunLock();
    return RunLock::try_take(
        run_lock_path("envio-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino)));
}

PastaTrabalhoEnvio::PastaTrabalhoEnvio(PastaTrabalhoEnvio&& outra) noexcept
    : caminho_(std::exchange(outra.caminho_, {})), trava_(std::move(outra.trava_)) {}

PastaTrabalhoEnvio& PastaTrabalhoEnvio::operator=(PastaTrabalhoEnvio&& outra) noexcept {
    if (this != &outra) {
        remover();
        caminho_ = std::exchange(outra.caminho_, {});
        trava_ = std::move(outra.trava_);
    }
    return *this;
}

bool PastaTrabalhoEnvio::criar(const fs::path& pasta) {
    remover();
    // What killed sends left here, looked for once per folder and process:
    // a folder of many files is not listed again at every send.
    remove_abandoned_once(pasta, "envio", pasta_de_envio, LeftoverKind::Folders);
    const std::string prefixo = std::string(kPrefixoPasta) + std::to_string(::getpid()) + "-";
    for (int tentativa = 0; tentativa < 16; ++tentativa) {
        // mkdtemp makes the folder 0700 under a name no one else has; the
        // number in it tells other sends' cleaners that its maker runs, so
        // they leave it alone before its lock is taken.
        std::string modelo = (pasta / (prefixo + "XXXXXX")).string();
        if (::mkdtemp(modelo.data()) == nullptr) return false;
        UniqueFd trava(::open(modelo.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!trava) {
            // Taken away already by a cleaner that could not tell it was
            // fresh: another name is tried.
            if (errno == ENOENT) continue;
            ::rmdir(modelo.c_str());
            return false;
        }
        // Another send's cleaner may have found the fresh folder unlocked and
        // taken it; then it removes the folder, and this send makes another.
        if (!hold_while_alive(trava.get()) || !still_named(modelo, trava.get())) continue;
        caminho_ = modelo;
        trava_ = std::move(trava);
        return true;
    }
    return false;
}

void PastaTrabalhoEnvio::remover() {
    if (caminho_.empty()) return;
    std::error_code ec;
    fs::remove_all(caminho_, ec);
    caminho_.clear();
    trava_.reset();
}

}  // namespace qnd::core
