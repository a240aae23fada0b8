#include "transmission/preparo.hpp"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <system_error>

#include "transmission/ligacao.hpp"

namespace kv {

namespace {

void preparar() {
    // Nothing of the throwaway stream is ever sent; ending it wipes it.
    const FuncoesCripto& f = funcoes_ligadas();
    if (f.completas()) preparar_fluxo(f);
    // Qt reads the font configuration when the first widget is laid out;
    // fontconfig keeps one configuration per process, made once.
    FcInit();
}

}  // namespace

PreparoAntecipado::PreparoAntecipado() {
    static std::atomic<bool> feito{false};
    if (feito.exchange(true)) return;
    try {
        trabalho_ = std::thread(preparar);
    } catch (const std::system_error&) {
        // No thread to spare: the work is done where it is first needed.
    }
}

PreparoAntecipado::~PreparoAntecipado() {
    aguardar();
}

void PreparoAntecipado::aguardar() {
    if (trabalho_.joinable()) trabalho_.join();
}

}  // namespace kv
