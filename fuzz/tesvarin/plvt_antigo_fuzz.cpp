// The older validators over arbitrary declaration files: the first byte picks
// the engine (the six generations of 1999-2002, 1997-1998, type 531's form,
// 1994-1996, OVU, PAR) and the origin letter; the rest is the file.
#include "platform/paths.hpp"
#include "validators/legacy/plvt/chaves.hpp"
#include "validators/legacy/plvt/motores.hpp"
#include "validators/tables/escritor_tabela.hpp"
#include "fuzz/fuzz_files.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace esc = qnd::tabelas::escrita;

// The run's folder with the three code tables the declarations use.
struct Ambiente {
    // Members are built before the constructor body, so the folder and its config exist before the
    // tables are written.
    qnd::fuzz::ValidatorFolder pasta{"plvt_antigo"};

    // Writes the three tables once; gravar_tabela gives 0 on success, and any failure aborts so
    // that no run goes ahead without them.
    Ambiente() {
        const fs::path dados = qnd::paths::installation_data_dir();
        fs::create_directories(dados);
        const bool ok =
            esc::gravar_tabela(dados / "PLVT99.DAT",
                               esc::texto_99("200201fuz", {{"1999", "02", "19990701"}, {"2000", "02", "20000701"},
                                              {"2001", "02", "20010701"}, {"2002", "02", "20020701"}},
                                             {{"21", "12345", 'M', "19990101", "00000000"},
                                              {"21", "23456", 'T', "19990100", "20021200"},
                                              {"41", "56789", 'D', "19990101", "20011231"}})) == 0 &&
            esc::gravar_tabela(dados / "Plvt97.Dat", esc::texto_97({{"21", "12345", 'M', "19970101", "00000000"},
                                                                     {"21", "23456", 'X', "19970100", "00000000"}})) == 0 &&
            esc::gravar_tabela(dados / "Plvt96.Dat", esc::texto_96({{"01234", "930101", "000000"},
                                                                     {"05678", "970101", "961231"}})) == 0;
        if (!ok) std::abort();
    }
};

// Function-local static: built on first call and destroyed at process exit, when the
// ValidatorFolder member removes the whole folder.
const Ambiente& ambiente() {
    static const Ambiente a;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Called before the size check, so the setup happens even on an empty first input.
    const Ambiente& a = ambiente();
    if (size < 1) return 0;
    // The first byte only selects; the declaration file gets the remaining bytes.
    if (!qnd::fuzz::write_input(a.pasta.declaration(), data + 1, size - 1)) return 0;
    char saida10[16], saida15[16], area[256];
    // The '#' fill is the sentinel the check after the engines looks at.
    std::memset(saida10, '#', sizeof saida10);
    std::memset(saida15, '#', sizeof saida15);
    // The area is 255 spaces and a NUL, with the origin letter at index 9 and eight date
    // characters at 10 to 17.
    std::memset(area, ' ', 255);
    area[255] = '\0';
    area[9] = (data[0] & 0x80) != 0 ? 'R' : 'A';
    // Bit 0x40 swaps in a date text ending in a non-digit.
    std::memcpy(area + 10, (data[0] & 0x40) != 0 ? "1508199X" : "15082002", 8);
    qnd::plvt::ArgumentosPlvt args;
    args.declaracao = a.pasta.declaration().c_str();
    args.copia = a.pasta.copy().c_str();
    args.relatorio = a.pasta.report().c_str();
    args.saida10 = saida10;
    args.saida15 = saida15;
    args.area = area;
    // The low six bits modulo 11 pick the engine; for example data[0] = 0xC7 gives 'R', the
    // non-digit date and 0x07 = 7, so validar_9897 runs with chaves_61, while 0x0B gives 11 % 11 =
    // 0, generation 0 of validar_99.
    const int motor = (data[0] & 0x3F) % 11;
    int codigo = 0;
    if (motor <= 5) codigo = qnd::plvt::validar_99(args, motor, qnd::plvt::chaves_modo(motor));
    if (motor == 6) codigo = qnd::plvt::validar_9897(args, qnd::plvt::chaves_9897());
    if (motor == 7) codigo = qnd::plvt::validar_9897(args, qnd::plvt::chaves_61());
    if (motor == 8) codigo = qnd::plvt::validar_9694(args);
    if (motor == 9) codigo = qnd::plvt::validar_ovu(args);
    if (motor == 10) codigo = qnd::plvt::validar_par(args);
    // Written past the caller's buffers: 11 bytes each, 256 of the area.
    if (saida10[11] != '#' || saida15[11] != '#' || area[255] != '\0') __builtin_trap();
    // The copy stays when accepted or stopped early, the report otherwise.
    a.pasta.check_one_output(codigo != 1);
    return 0;
}
