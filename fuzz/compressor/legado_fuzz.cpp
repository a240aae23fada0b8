// The reader of older sets over arbitrary volume files, with and without the
// key and the kept folders. Every prompt is answered as a user who gives up
// would, so a set that asks for another volume ends there.
#include "packaging/compressor/legado.hpp"
#include "packaging/compressor/operacoes.hpp"
#include "fuzz/compressor/conjuntos_fuzz.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace conjuntos = qnd::fuzz::conjuntos;

const fs::path& pasta() {
    static const fs::path kPasta = conjuntos::preparar("legado");
    return kPasta;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)pasta();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path volume = pasta() / "ANTIGO.DAT";
    if (!qnd::fuzz::write_input(volume, data, size)) return 0;
    for (const int variante : {0, 1, 2, 3}) {
        conjuntos::desempacotar(pasta(), volume, [variante](const char* origem, const char* saida) {
            LEGADO::PreservaDiretorio(variante & 2);
            qnd::compressor::descomprimir_legado(origem, saida, variante & 1);
        });
    }
    std::remove(volume.c_str());
    return 0;
}
