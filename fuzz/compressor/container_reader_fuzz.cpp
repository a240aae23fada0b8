// The compressor's readers over arbitrary volume files: the plain reader,
// the KMRO reader and the receipt-only reader, each into a folder of its
// own. Every prompt is answered as a user who gives up would, so a set that
// asks for another volume ends there.
#include "packaging/compressor/operacoes.hpp"
#include "fuzz/compressor/conjuntos_fuzz.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace conjuntos = qnd::fuzz::conjuntos;

const fs::path& pasta() {
    static const fs::path p = conjuntos::preparar("compressor");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)pasta();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path volume = pasta() / "VOLUME.DEC";
    if (!qnd::fuzz::write_input(volume, data, size)) return 0;
    using Leitor = int (*)(const char*, const char*, qnd::compressor::Progresso);
    for (const Leitor ler : {Leitor{&qnd::compressor::descomprimir}, Leitor{&qnd::compressor::descomprimir_kmro},
                             Leitor{&qnd::compressor::descomprimir_recibo_kmro}}) {
        conjuntos::desempacotar(pasta(), volume,
                                [ler](const char* origem, const char* saida) { ler(origem, saida, nullptr); });
    }
    std::remove(volume.c_str());
    return 0;
}
