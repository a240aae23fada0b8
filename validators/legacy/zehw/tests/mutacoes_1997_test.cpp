// What the 1997 engine reports: records read whole up to their line end, the
// groups after the first entered only by their own key, every error listed.
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include <gtest/gtest.h>

namespace qnd::zehw::teste {
namespace {

// The 1997 form I as generated: header 1, fixed records 2-239, groups R25
// (240-241), R13 (242-243), R14 (244-245), R15 (246-247), trailer 248.
void no_cabecalho(Declaracao& d, std::size_t coluna, std::string_view valor) { trocar(d.registros[0], coluna, valor); }

// Returns an after-sealing step that overwrites the trailer, the last record, from the given
// column. coluna and valor are copied into the closure because it runs later, in conferir.
std::function<void(Declaracao&)> no_trailer(std::size_t coluna, std::string valor) {
    return [coluna, valor](Declaracao& d) { trocar(d.registros.back(), coluna, valor); };
}

// Every change is made to the header before sealing, so each case isolates one wrong field and
// every expected error is on record 0001. Only the foreign-key case draws two codes.
TEST(Mutacoes1997, HeaderFields) {
    conferir({
        {"header key of another year", 97, 1, [](Declaracao& d) { no_cabecalho(d, 0, "ZEHW96"); }, {}, {},
         {"11 - 0001", "14 - 0001"}},
        {"year", 97, 1, [](Declaracao& d) { no_cabecalho(d, 6, "98"); }, {}, {}, {"15 - 0001"}},
        {"form type", 97, 1, [](Declaracao& d) { no_cabecalho(d, 8, "2"); }, {}, {}, {"16 - 0001"}},
        {"declaration type", 97, 1, [](Declaracao& d) { no_cabecalho(d, 9, "2"); }, {}, {}, {"17 - 0001"}},
        {"special situation", 97, 1, [](Declaracao& d) { no_cabecalho(d, 10, "6"); }, {}, {}, {"18 - 0001"}},
        {"form IV: special situation 1", 97, 4, [](Declaracao& d) { no_cabecalho(d, 10, "1"); }, {}, {},
         {"18 - 0001"}},
        {"form II: year 97", 97, 2, [](Declaracao& d) { no_cabecalho(d, 6, "97"); }, {}, {}, {"15 - 0001"}},
        {"company number", 97, 3, [](Declaracao& d) { no_cabecalho(d, 11, cnpj(55555555, 7)); }, {}, {},
         {"19 - 0001"}},
        {"generator's number", 97, 1, [](Declaracao& d) { no_cabecalho(d, 85, "ABCDEFGHIJKLMN"); }, {}, {},
         {"20 - 0001"}},
        {"header filler", 97, 1, [](Declaracao& d) { no_cabecalho(d, 120, "X"); }, {}, {}, {"92 - 0001"}},
    });
}

// Record indices are 0-based. Appending one byte to index 2, or swapping indices 2 and 3, gives
// errors on records 0003 and 0004, and index 247 is the trailer, record 248. The form II and IV
// trailer cases expect records 0019 and 0007 because the trailer is the last record of those
// shorter declarations.
TEST(Mutacoes1997, RecordsAndTrailer) {
    conferir({
        {"record one byte long", 97, 1, [](Declaracao& d) { d.registros[2] += "X"; }, {}, {}, {"22 - 0003"}},
        {"two records swapped", 97, 1, [](Declaracao& d) { std::swap(d.registros[2], d.registros[3]); }, {}, {},
         {"24 - 0003", "24 - 0004"}},
        {"control value of record 5", 97, 1, {}, {}, controle_errado(97, 1, 4), {"23 - 0005"}},
        {"trailer's control value", 97, 1, {}, {}, controle_errado(97, 1, 247), {"33 - 0248"}},
        {"trailer: company number", 97, 1, {}, no_trailer(2, cnpj(11111111, 1)), {}, {"35 - 0248"}},
        {"trailer: number of records", 97, 1, {}, no_trailer(16, "00249"), {}, {"36 - 0248"}},
        {"trailer: R13 count", 97, 1, {}, no_trailer(21, "001"), {}, {"37 - 0248"}},
        {"trailer: R14 count", 97, 1, {}, no_trailer(24, "003"), {}, {"38 - 0248"}},
        {"trailer: R15 count", 97, 1, {}, no_trailer(27, "000"), {}, {"39 - 0248"}},
        {"trailer: R25 count", 97, 1, {}, no_trailer(30, "009"), {}, {"40 - 0248"}},
        {"trailer: filler", 97, 1, {}, no_trailer(50, "X"), {}, {"92 - 0248"}},
        {"trailer: file control value", 97, 1, {}, no_trailer(97, "0123456789"), {}, {"41 - 0248"}},
        {"form II: trailer filler", 97, 2, {}, no_trailer(60, "-"), {}, {"92 - 0019"}},
        {"form IV: trailer filler", 97, 4, {}, no_trailer(40, "-"), {}, {"92 - 0007"}},
    });
}

TEST(Mutacoes1997, GroupsAndEndOfFile) {
    conferir({
        // After R25 the R14 group opens by its key; R13 after it opens no
        // group and stands at the trailer's place; what follows is out of
        // place, and the trailer, taken for an ordinary record, ends nothing.
        {"R13 group after R14", 97, 1,
         [](Declaracao& d) {
             // The rotate over the four records from R13001 brings the third one to the front.
             // With R13 at 242-243 and R14 at 244-245, the order R13, R13, R14, R14 becomes R14,
             // R14, R13, R13. The step runs before sealing, and the four records must exist from
             // r13 on.
             const auto r13 = static_cast<std::ptrdiff_t>(indice(d, "R13001"));
             std::rotate(d.registros.begin() + r13, d.registros.begin() + r13 + 2, d.registros.begin() + r13 + 4);
         },
         {}, {},
         {"24 - 0244", "31 - 0245", "34 - 0245", "34 - 0246", "22 - 0246", "31 - 0247", "34 - 0247", "22 - 0247",
          "34 - 0248", "02 - 0249"}},
        {"form II: file ends before the group", 97, 2, {}, {},
         [](std::string& b) {
             // gerar(97, 2) is run again only for offsets and must give the same records as the
             // declaration conferir builds. Resizing to the start of M12000 makes the file end
             // just before that record, so neither it nor anything after it is read.
             const Declaracao d = gerar(97, 2);
             b.resize(inicio(d, indice(d, "M12000")));
         },
         {"91 - 0016"}},
        {"form II: file ends inside the group", 97, 2, {}, {},
         [](std::string& b) {
             // Here the cut falls at M11002, inside the group, and the report names a different
             // code and record.
             const Declaracao d = gerar(97, 2);
             b.resize(inicio(d, indice(d, "M11002")));
         },
         {"02 - 0018"}},
        {"form III: file ends past the bound", 97, 3, {}, {},
         [](std::string& b) {
             // The form III file ends where P14000 would begin.
             const Declaracao d = gerar(97, 3);
             b.resize(inicio(d, indice(d, "P14000")));
         },
         {"02 - 0027"}},
    });
}

}  // namespace
}  // namespace qnd::zehw::teste
