#include "transmission/meio_chave.hpp"

namespace kv {

namespace {

// What the kit answers when its entry is open on another key file.
constexpr int kOutroArquivoChave = 0xA027;
constexpr int kCancelado = 1004;
constexpr int kFalhaMeio = 1009;

}  // namespace

AcessoMeioChave::AcessoMeioChave(CCripto& cripto, const std::string& arquivo_chave,
                                 std::chrono::milliseconds limite, const std::function<bool()>& aguardar)
    : cripto_(cripto) {
    // The kit answers an empty path as it answers a busy medium; it is no
    // reason to tell the user to close other programs.
    if (arquivo_chave.empty()) {
        codigo_ = kFalhaMeio;
        return;
    }
    const std::filesystem::path caminho = qnd::run_lock_path("korvane32-meio-chave");
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
        trava_ = qnd::RunLock::try_take(caminho);
        if (trava_.held()) break;
        if (trava_.outcome() == qnd::RunLock::Outcome::Failed) {
            codigo_ = kFalhaMeio;
            return;
        }
        if (std::chrono::steady_clock::now() >= prazo) {
            codigo_ = kMeioEmUso;
            return;
        }
        if (!aguardar()) {
            codigo_ = kCancelado;
            return;
        }
    }
    const int r = cripto_.AbrirMeio(arquivo_chave);
    if (r != 0) codigo_ = r == kOutroArquivoChave ? kMeioEmUso : kFalhaMeio;
}

AcessoMeioChave::~AcessoMeioChave() {
    cripto_.FecharMeio();
    trava_.release();
}

}  // namespace kv
