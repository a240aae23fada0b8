// What the 1998-1999 engine reports for files broken one way at a time: the
// header's fields, keys, places, lengths and control values, the trailer's
// fields, the groups, the receipt part and the end of the file.
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include <gtest/gtest.h>

namespace qnd::zehw::teste {
namespace {

// The 1999 form I as generated: header 1, fixed records 2-108, groups R21
// (109-110), R22 (111-112), R23 (113-114), trailer 115, receipt 116-118.
constexpr std::size_t kTrailer99F1 = 114;

// Overwrites header bytes from coluna on. The header is registros[0], and trocar's at() throws if
// the value runs past its end. Every caller passes it inside an antes_de_selar step.
void no_cabecalho(Declaracao& d, std::size_t coluna, std::string_view valor) { trocar(d.registros[0], coluna, valor); }

// Mixes 1998 and 1999 forms. Each case edits the header before conferir seals it, and every
// expectation is on record 0001. The short-header case removes byte 150, leaving the header one
// byte shorter than generated.
TEST(Mutacoes1999, HeaderFields) {
    conferir({
        {"header key unknown", 99, 1, [](Declaracao& d) { no_cabecalho(d, 0, "ZEHX99"); }, {}, {},
         {"11 - 0001", "14 - 0001"}},
        {"header carries another row's key", 99, 1, [](Declaracao& d) { no_cabecalho(d, 0, "R01000"); }, {}, {},
         {"14 - 0001"}},
        {"year", 99, 1, [](Declaracao& d) { no_cabecalho(d, 6, "97"); }, {}, {}, {"15 - 0001"}},
        {"form type", 99, 1, [](Declaracao& d) { no_cabecalho(d, 8, "6"); }, {}, {}, {"16 - 0001"}},
        {"declaration type", 99, 1, [](Declaracao& d) { no_cabecalho(d, 9, "2"); }, {}, {}, {"17 - 0001"}},
        {"special situation", 99, 1, [](Declaracao& d) { no_cabecalho(d, 10, "6"); }, {}, {}, {"18 - 0001"}},
        {"company number check digit", 99, 1, [](Declaracao& d) { no_cabecalho(d, 24, "0"); }, {}, {},
         {"19 - 0001"}},
        {"company number of a branch", 99, 1, [](Declaracao& d) { no_cabecalho(d, 11, cnpj(12345678, 2)); }, {}, {},
         {"19 - 0001"}},
        {"generator's number", 99, 1, [](Declaracao& d) { no_cabecalho(d, 89, cnpj(87654321, 3)); }, {}, {},
         {"20 - 0001"}},
        {"header control value", 99, 1, {}, {}, controle_errado(99, 1, 0), {"13 - 0001"}},
        {"header one byte short", 99, 1, [](Declaracao& d) { apagar(d.registros[0], 150, 1); }, {}, {},
         {"12 - 0001"}},
        {"1999 form II: declaration type 0 (O or R only)", 99, 2, [](Declaracao& d) { no_cabecalho(d, 9, "0"); },
         {}, {}, {"17 - 0001"}},
        {"1999 form II: situation 7", 99, 2, [](Declaracao& d) { no_cabecalho(d, 10, "7"); }, {}, {},
         {"18 - 0001"}},
        {"1998 form II: situation above 2", 98, 2, [](Declaracao& d) { no_cabecalho(d, 10, "9"); }, {}, {},
         {"18 - 0001"}},
        {"1998 form III: year 99", 98, 3, [](Declaracao& d) { no_cabecalho(d, 6, "99"); }, {}, {}, {"15 - 0001"}},
        {"1998 form IV: form type of form II", 98, 4, [](Declaracao& d) { no_cabecalho(d, 8, "6"); }, {}, {},
         {"16 - 0001"}},
        {"1999 form III: situation 9", 99, 3,
         [](Declaracao& d) { no_cabecalho(d, 10, "9"); }, {}, {}, {"18 - 0001"}},
    });
}

// Index 2 is record 3, and kTrailer99F1, 114, is the 0-based index of the trailer, record 115 of
// the 1999 form I. The trailer's byte is removed after sealing, so its shorter length reaches the
// file and two codes are expected on record 0115.
TEST(Mutacoes1999, KeysPlacesLengthsAndControlValues) {
    conferir({
        {"unknown key", 99, 1, [](Declaracao& d) { trocar(d.registros[2], 0, "R99999"); }, {}, {},
         {"21 - 0003", "24 - 0003"}},
        {"two records swapped", 99, 1, [](Declaracao& d) { std::swap(d.registros[2], d.registros[3]); }, {}, {},
         {"24 - 0003", "24 - 0004"}},
        {"record one byte short", 99, 1, [](Declaracao& d) { apagar(d.registros[2], 100, 1); }, {}, {}, {"22 - 0003"}},
        {"control value of record 5", 99, 1, {}, {}, controle_errado(99, 1, 4), {"23 - 0005"}},
        {"trailer's control value", 99, 1, {}, {}, controle_errado(99, 1, kTrailer99F1), {"33 - 0115"}},
        {"trailer one byte short", 99, 1, {}, [](Declaracao& d) { apagar(d.registros.back(), 50, 1); }, {},
         {"32 - 0115", "41 - 0115"}},
    });
}

// This is the same overwrite as no_trailer in the other files, kept local, and every use is in the
// depois_de_selar slot. The file control value is written at column 94 here, where the 1996 and
// 1997 trailers take it at 97.
TEST(Mutacoes1999, TrailerFields) {
    auto trailer = [](std::size_t coluna, std::string valor) {
        return [coluna, valor](Declaracao& d) { trocar(d.registros.back(), coluna, valor); };
    };
    conferir({
        {"company number", 99, 1, {}, trailer(2, cnpj(11111111, 1)), {}, {"35 - 0115"}},
        {"number of records", 99, 1, {}, trailer(16, "00114"), {}, {"36 - 0115"}},
        {"R21 count", 99, 1, {}, trailer(21, "003"), {}, {"37 - 0115"}},
        {"R22 count", 99, 1, {}, trailer(24, "001"), {}, {"38 - 0115"}},
        {"R23 count (row 28)", 99, 1, {}, trailer(27, "000"), {}, {"40 - 0115"}},
        {"filler not blank or digit", 99, 1, {}, trailer(60, "X"), {}, {"92 - 0115"}},
        {"file control value", 99, 1, {}, trailer(94, "0123456789"), {}, {"41 - 0115"}},
        {"1998 form II: file control value", 98, 2, {}, trailer(94, "0123456789"), {}, {"41 - 0016"}},
        {"1999 form III: S06 count", 99, 3, {}, trailer(21, "001"), {}, {"37 - 0020"}},
        {"1999 form II: declared control value", 99, 2, {}, [](Declaracao& d) {
             // For 1999 the header's bytes 137-146 carry the control value the core reports, as
             // nucleo_test reads it. Flipping byte 137 after sealing ('1' to '2', anything else to
             // '1') therefore leaves the declared value out of step with the file.
             char& c = d.registros[0][137];
             c = c == '1' ? '2' : '1';
         },
         {}, {"41 - 0018"}},
        {"1999 form IV: a record changed after the header declared the file", 99, 4, {},
         [](Declaracao& d) { trocar(d.registros[1], 30, "CHANGED"); }, {}, {"41 - 0004"}},
    });
}

TEST(Mutacoes1999, Groups) {
    conferir({
        // The first R23 record is taken for an R22 record and fails its
        // length; the second opens the R23 group under a key of no row.
        {"R22 group missing", 99, 1,
         [](Declaracao& d) {
             // Erases both R22 records, R22001 and the one after it, before sealing. The R23
             // records then stand at 111-112, where R22 was expected, and the trailer moves up to
             // 113.
             const std::size_t i = indice(d, "R22001");
             d.registros.erase(d.registros.begin() + static_cast<std::ptrdiff_t>(i),
                               d.registros.begin() + static_cast<std::ptrdiff_t>(i) + 2);
         },
         {}, {}, {"24 - 0111", "22 - 0111", "21 - 0112", "24 - 0112", "38 - 0113", "40 - 0113"}},
        {"file ends inside a group", 99, 1, {}, {},
         [](std::string& b) {
             // Cuts where R22002 would start, so the file ends after the first R22 record and the
             // report names record 0112, the missing one.
             const Declaracao d = gerar(99, 1);
             b.resize(inicio(d, indice(d, "R22002")));
         },
         {"02 - 0112"}},
    });
}

TEST(Mutacoes1999, EndOfFile) {
    conferir({
        {"empty file", 99, 1, {}, {}, [](std::string& b) { b.clear(); }, {"02 - 0001"}},
        {"header only", 99, 4, {}, {}, [](std::string& b) { b.resize(b.find("\r\n") + 2); }, {"91 - 0002"}},
        {"fixed records all there, then nothing", 99, 1, {}, {},
         [](std::string& b) {
             // Keeps the header and fixed records 1-108 and cuts where the first group record,
             // R21001 at 109, would begin.
             const Declaracao d = gerar(99, 1);
             b.resize(inicio(d, indice(d, "R21001")));
         },
         {"91 - 0109"}},
        {"another record at the trailer's row, then nothing", 99, 1, {},
         [](Declaracao& d) {
             // After sealing, the trailer's place gets a record keyed R27000 and padded with 98
             // zeros, and the receipt lines are cleared, so nothing follows record 115.
             d.registros.back() = "R27000" + std::string(98, '0');
             d.recibo.clear();
         },
         {}, {"24 - 0115", "02 - 0116"}},
        // The surplus record is read with the trailer's length and the rest
        // of it makes one more record; the trailer then stands two places late.
        {"form IV: surplus record before the trailer", 99, 4,
         [](Declaracao& d) { d.registros.insert(d.registros.end() - 1, "S03000" + std::string(114, '0')); }, {}, {},
         {"24 - 0004", "22 - 0004", "23 - 0004", "31 - 0005", "34 - 0005", "22 - 0005", "23 - 0005", "34 - 0006",
          "36 - 0006"}},
    });
}

TEST(Mutacoes1999, ReceiptPart) {
    conferir({
        {"chain of the closing line", 99, 1, {},
         [](Declaracao& d) { trocar(d.recibo.back(), d.recibo.back().size() - 10, "0000000001"); }, {},
         {"42 - 0118"}},
        {"control value of a receipt line", 99, 3, {}, {},
         [](std::string& b) {
             // Finds the first occurrence of REC001. The control value is taken as the last 10
             // bytes before the CRLF that ends that line, and its first digit is flipped between
             // '0' and '1'.
             const std::size_t fim = b.find("REC001");
             const std::size_t cv = b.find("\r\n", fim) - 10;
             b[cv] = b[cv] == '0' ? '1' : '0';
         },
         {"42 - 0021"}},
        {"nothing after the trailer", 99, 1, {}, [](Declaracao& d) { d.recibo.clear(); }, {}, {"42 - 0116"}},
        {"no closing line", 99, 1, {}, [](Declaracao& d) { trocar(d.recibo.back(), 0, "REC998"); }, {},
         {"42 - 0119"}},
        {"form IV: nothing after the trailer", 99, 4, {}, [](Declaracao& d) { d.recibo.clear(); }, {},
         {"42 - 0005"}},
    });
}

}  // namespace
}  // namespace qnd::zehw::teste
