#include "core/trabalho_envio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/leftovers.hpp"

namespace qnd::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefixoPasta = ".quendaloft-envio-";

// The names criar gives: the prefix, the number of the process that made
// the folder, a dash and six letters or digits. The number only keeps two
// processes' names apart; whether the folder's send still runs is told by
// its locks alone (platform/leftovers.hpp).
bool pasta_de_envio(std::string_view nome) {
    if (!nome.starts_with(kPrefixoPasta)) return false;
    const std::string_view resto = nome.substr(kPrefixoPasta.size());
    const std::size_t traco = resto.find('-');
    if (traco == std::string_view::npos || traco == 0 || traco > 9 || resto.size() != traco + 7) return false;
    for (const char c : resto.substr(0, traco)) {
        if (c < '0' || c > '9') return false;
    }
    for (const char c : resto.substr(traco + 1)) {
        const bool letra_ou_digito = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letra_ou_digito) return false;
    }
    return true;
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
    // Closed to everyone else, made under the folder's birth lock and held
    // before it is let go: no other send's clean-up takes it, even before
    // its lock is taken.
    HeldEntry feita = make_held(pasta, NewEntry::Folder, 0700, [&] { return prefixo + random_name_part(6); });
    if (!feita) return false;
    caminho_ = std::move(feita.path);
    trava_ = std::move(feita.fd);
    return true;
}

void PastaTrabalhoEnvio::remover() {
    if (caminho_.empty()) return;
    std::error_code ec;
    fs::remove_all(caminho_, ec);
    caminho_.clear();
    trava_.reset();
}

}  // namespace qnd::core
