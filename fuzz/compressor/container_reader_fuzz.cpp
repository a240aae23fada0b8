// The compressor's readers over arbitrary volume files: the plain reader,
// the KMRO reader and the receipt-only reader, each into a folder of its
// own. Every prompt is answered as a user who gives up would, so a set that
// asks for another volume ends there.
#include "packaging/compressor/operacoes.hpp"
#include "fuzz/compressor/conjuntos_fuzz.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;
namespace conjuntos = qnd::fuzz::conjuntos;

const fs::path& pasta() {
    static const fs::path p = conjuntos::preparar("compressor");
    return p;
}

// The total a plain set's volume header gives (the sum of its members'
// sizes), or 0 when the bytes hold no header.
std::uint64_t total_do_cabecalho(const std::uint8_t* data, std::size_t size) {
    if (size < 31) return 0;
    std::uint64_t total = 0;
    for (int i = 7; i >= 0; --i) total = total << 8 | data[19 + i];
    return total;
}

// The bytes of the files an unpacking left in `saida`.
std::uint64_t bytes_em(const fs::path& saida) {
    std::uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(saida, ec)) n += e.is_regular_file(ec) ? e.file_size(ec) : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)pasta();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path volume = pasta() / "VOLUME.DEC";
    if (!qnd::fuzz::write_input(volume, data, size)) return 0;
    // A plain set reported done has restored every member whole, each under
    // a name of its own: at least the header's total is there.
    const std::uint64_t total = total_do_cabecalho(data, size);
    conjuntos::desempacotar(pasta(), volume, [total](const char* origem, const char* saida) {
        if (qnd::compressor::descomprimir(origem, saida, nullptr) == 1 && bytes_em(saida) < total) __builtin_trap();
    });
    using Leitor = int (*)(const char*, const char*, qnd::compressor::Progresso);
    for (const Leitor ler :
         {Leitor{&qnd::compressor::descomprimir_kmro}, Leitor{&qnd::compressor::descomprimir_recibo_kmro}}) {
        conjuntos::desempacotar(pasta(), volume,
                                [ler](const char* origem, const char* saida) { ler(origem, saida, nullptr); });
    }
    std::remove(volume.c_str());
    return 0;
}
