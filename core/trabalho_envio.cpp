#include "core/trabalho_envio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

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

// The names mkdtemp gives from the model below: the prefix and six letters or digits.
bool pasta_de_envio(std::string_view nome) {
    if (nome.size() != kPrefixoPasta.size() + 6 || !nome.starts_with(kPrefixoPasta)) return false;
    for (const char c : nome.substr(kPrefixoPasta.size())) {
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
    remove_abandoned(pasta, pasta_de_envio, LeftoverKind::Folders);
    for (int tentativa = 0; tentativa < 16; ++tentativa) {
        // mkdtemp makes the folder 0700 under a name no one else has.
        std::string modelo = (pasta / (std::string(kPrefixoPasta) + "XXXXXX")).string();
        if (::mkdtemp(modelo.data()) == nullptr) return false;
        UniqueFd trava(::open(modelo.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!trava) {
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
