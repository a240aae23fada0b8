#include "transmission/meio_chave.hpp"

#include "platform/key_medium.hpp"
#include "transmission/configuracao.hpp"

namespace kv {

namespace {

// What the kit answers when its entry is open on another key file, when
// another program kept it busy all its wait (and when it does not take the
// path).
constexpr int kOutroArquivoChave = 0xA027;
constexpr int kFalhaMeio = 1009;

}  // namespace

bool kit_em_uso(int resposta_kit) { return resposta_kit == kOutroArquivoChave; }

int resultado_abertura(bool caminho_aceito, int resposta_kit) {
    if (!caminho_aceito) return kConfiguracaoIlegivel;
    if (resposta_kit == 0) return 0;
    return kit_em_uso(resposta_kit) ? kMeioEmUso : kFalhaMeio;
}

int AcessoMeioChave::tentar(const std::string& arquivo_chave) {
    // A path the kit does not take is the settings' fault, not a reason to
    // tell the user to close other programs; nor is it worth the lock.
    if (!arquivo_chave_aceito(arquivo_chave)) return resultado_abertura(false, 0);
    trava_ = qnd::try_take_key_medium_lock();
    switch (trava_.outcome()) {
    case qnd::RunLock::Outcome::Held: break;
    case qnd::RunLock::Outcome::Busy: return kTravaOcupada;
    case qnd::RunLock::Outcome::Failed: return kFalhaMeio;
    }
    return resultado_abertura(true, cripto_.abrir_meio(arquivo_chave));
}

AcessoMeioChave::~AcessoMeioChave() {
    cripto_.fechar_meio();
    trava_.release();
}

}  // namespace kv
