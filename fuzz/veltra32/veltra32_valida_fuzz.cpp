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
    static const std::string kBase = qnd::fuzz::scratch_base("veltra32");
    static const std::string kDeclaracao = kBase + ".DEC";
    static const std::string kTrabalho = kBase + ".LMP";
    static const std::string kErros = kBase + ".TXT";
    if (size < 1) return 0;
    (void)qnd::fuzz::write_input(kDeclaracao, data + 1, size - 1);

    char controle[11] = "          ";
    char area_a[16] = "               ";
    const int coluna = data[0] % 2 == 0 ? 101 : data[0];
    (void)VLValida(kDeclaracao.c_str(), kTrabalho.c_str(), kErros.c_str(), controle, area_a, coluna, 1800, "ZEHQ2008",
                   "T9", "R9");
    if (controle[10] != '\0' || area_a[15] != '\0') __builtin_trap();  // written past the caller's buffers
    std::remove(kDeclaracao.c_str());
    std::remove(kTrabalho.c_str());
    std::remove(kErros.c_str());
    return 0;
}
