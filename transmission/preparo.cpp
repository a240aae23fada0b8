#include "transmission/preparo.hpp"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <system_error>

#include "transmission/ligacao.hpp"

namespace kv {

namespace {

void preparar_cripto() {
    // Nothing of the throwaway stream is ever sent; ending it wipes it.
    const FuncoesCripto& f = funcoes_ligadas();
    if (f.completas()) preparar_fluxo(f);
}

void preparar_fontes() {
    // Qt reads the font configuration when the first widget is laid out;
    // fontconfig keeps one configuration per process, made once.
    FcInit();
}

}  // namespace

PreparoAntecipado::PreparoAntecipado() {
    static std::atomic<bool> feito{false};
    if (feito.exchange(true)) return;
    // Two threads: the font configuration alone takes longer than the Qt
    // application and the dialog, so it does not wait behind the kit.
    try {
        fontes_ = std::thread(preparar_fontes);
        cripto_ = std::thread(preparar_cripto);
    } catch (const std::system_error&) {
        // No thread to spare: the work is done where it is first needed.
    }
}

PreparoAntecipado::~PreparoAntecipado() {
    aguardar();
}

void PreparoAntecipado::aguardar() {
    if (fontes_.joinable()) fontes_.join();
    if (cripto_.joinable()) cripto_.join();
}

}  // namespace kv
