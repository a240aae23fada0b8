// The corporate-return validators over arbitrary declaration files. The first
// byte picks the member (form and year, so every engine generation), the
// argument n and whether the return area is marked 'R'; the rest is the file.
#include "validators/legacy/zehw/execucao.hpp"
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
    static const std::string kBase = qnd::fuzz::scratch_base("zehw");
    static const std::string kDeclaracao = kBase + ".DEC";
    static const std::string kCopia = kBase + ".LMP";
    static const std::string kRelatorio = kBase + ".TXT";
    if (size < 1) return 0;
    (void)qnd::fuzz::write_input(kDeclaracao, data + 1, size - 1);

    const int membro = (data[0] & 0x1F) % 20;
    const int ano = 95 + membro / 4;
    const int formulario = 1 + membro % 4;
    const int n = (data[0] & 0x20) != 0 ? 2 : 1;
    char controle[12] = "          ";
    char crc[17] = "               ";
    char area[257];
    std::memset(area, ' ', 255);
    area[9] = (data[0] & 0x40) != 0 ? 'R' : 'A';
    area[255] = '\0';
    area[256] = '\x7F';
    controle[11] = '\x7F';
    crc[16] = '\x7F';
    const int rc = qnd::zehw::validar_zehw(ano, formulario, kDeclaracao.c_str(), kCopia.c_str(), kRelatorio.c_str(),
                                           controle, crc, area, n);
    if (rc != 0 && rc != 1 && rc != 102) __builtin_trap();
    if (controle[11] != '\x7F' || crc[16] != '\x7F' || area[256] != '\x7F') __builtin_trap();  // past the buffers
    if (std::strlen(controle) > 10 || std::strlen(crc) > 15) __builtin_trap();
    std::remove(kDeclaracao.c_str());
    std::remove(kCopia.c_str());
    std::remove(kRelatorio.c_str());
    return 0;
}
