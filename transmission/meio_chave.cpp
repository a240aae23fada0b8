#include "transmission/meio_chave.hpp"

namespace kv {

namespace {

// What the kit answers when its entry is open on another key file.
constexpr int kOutroArquivoChave = 0xA027;
constexpr int kFalhaMeio = 1009;

}  // namespace

int AcessoMeioChave::tentar(const std::string& arquivo_chave) {
    // The kit answers an empty path as it answers a busy medium; it is no
    // reason to tell the user to close other programs.
    if (arquivo_chave.empty()) return kFalhaMeio;
    trava_ = qnd::RunLock::try_take(qnd::run_lock_path("korvane32-meio-chave"));
    switch (trava_.outcome()) {
    case qnd::RunLock::Outcome::Held: break;
    case qnd::RunLock::Outcome::Busy: return kTravaOcupada;
    case qnd::RunLock::Outcome::Failed: return kFalhaMeio;
    }
    const int r = cripto_.abrir_meio(arquivo_chave);
    if (r == 0) return 0;
    return r == kOutroArquivoChave ? kMeioEmUso : kFalhaMeio;
}

AcessoMeioChave::~AcessoMeioChave() {
    cripto_.fechar_meio();
    trava_.release();
}

}  // namespace kv
