#include "core/trabalho_envio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace qnd::core {

namespace fs = std::filesystem;

RunLock TravarDeclaracao(const fs::path& declaracao) {
    struct stat st {};
    if (::stat(declaracao.c_str(), &st) != 0) return RunLock();
    return RunLock::try_take(
        run_lock_path("envio-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino)));
}

PastaTrabalhoEnvio::PastaTrabalhoEnvio(PastaTrabalhoEnvio&& outra) noexcept
    : caminho_(std::exchange(outra.caminho_, {})) {}

PastaTrabalhoEnvio& PastaTrabalhoEnvio::operator=(PastaTrabalhoEnvio&& outra) noexcept {
    if (this != &outra) {
        remover();
        caminho_ = std::exchange(outra.caminho_, {});
    }
    return *this;
}

bool PastaTrabalhoEnvio::criar(const fs::path& pasta) {
    remover();
    // mkdtemp makes the folder 0700 under a name no one else has.
    std::string modelo = (pasta / ".quendaloft-envio-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) return false;
    caminho_ = modelo;
    return true;
}

void PastaTrabalhoEnvio::remover() {
    if (caminho_.empty()) return;
    std::error_code ec;
    fs::remove_all(caminho_, ec);
    caminho_.clear();
}

}  // namespace qnd::core
