// The outside validator over arbitrary declaration files: line splitting,
// the per-line CRC, the header marker and the control number. The first byte
// picks the control number's column, so short and long headers both reach it.
#include "outside/veltra32/veltra32.h"
#include "fuzz/fuzz_files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string base = qnd::fuzz::scratch_base("veltra32");
    static const std::string declaracao = base + ".DEC";
    static const std::string trabalho = base + ".LMP";
    static const std::string erros = base + ".TXT";
    if (size < 1) return 0;
    (void)qnd::fuzz::write_input(declaracao, data + 1, size - 1);

    char controle[11] = "          ";
    char areaA[16] = "               ";
    const int coluna = data[0] % 2 == 0 ? 101 : data[0];
    (void)VLValida(declaracao.c_str(), trabalho.c_str(), erros.c_str(), controle, areaA, coluna, 1800, "ZEHQ2008",
                   "T9", "R9");
    if (controle[10] != '\0' || areaA[15] != '\0') __builtin_trap();  // written past the caller's buffers
    std::remove(declaracao.c_str());
    std::remove(trabalho.c_str());
    std::remove(erros.c_str());
    return 0;
}
