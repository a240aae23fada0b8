// What the 1995-1996 engine reports: rows that take several records or any of
// three keys, repeating rows entered by prefix, the position-weighted control
// values and the trailer's counts of rows.
#include "validators/legacy/zehw/tests/mutacoes.hpp"

#include <gtest/gtest.h>

namespace qnd::zehw::teste {
namespace {

// The 1996 form I as generated: header 1, fixed records 2-76, repeating rows
// R34 (77-78), R13 (79-80), R14 (81-82), R15 (83-84), trailer 85.
void no_cabecalho(Declaracao& d, std::size_t coluna, std::string_view valor) { trocar(d.registros[0], coluna, valor); }

// Builds a step for the depois_de_selar slot: conferir runs it after any sealing, so the
// overwritten trailer bytes reach the file as written. The column and text are copied into the
// closure because it runs later, inside conferir. trocar writes through at(), so a column past the
// trailer's end throws std::out_of_range.
std::function<void(Declaracao&)> no_trailer(std::size_t coluna, std::string valor) {
    return [coluna, valor](Declaracao& d) { trocar(d.registros.back(), coluna, valor); };
}

// Erases quantos consecutive records, starting at the one indice finds for the key, and is meant
// for an antes_de_selar step so that the shortened declaration is sealed afterwards. With key
// R13001 and quantos 2 in the 1996 form I, records 79-80 go and the R14 row moves up to 79-80. The
// erased range must lie inside registros.
void remover(Declaracao& d, std::string_view chave, std::size_t quantos) {
    const auto i = static_cast<std::ptrdiff_t>(indice(d, chave));
    d.registros.erase(d.registros.begin() + i, d.registros.begin() + i + static_cast<std::ptrdiff_t>(quantos));
}

// Each case overwrites header columns before sealing, so only the altered field is wrong and every
// expected error names record 0001. The last case instead spoils the header's control value in the
// bytes.
TEST(Mutacoes1996, Header) {
    conferir({
        {"key of no row", 96, 1, [](Declaracao& d) { no_cabecalho(d, 0, "ZEHW95"); }, {}, {},
         {"11 - 0001", "21 - 0001"}},
        {"lower-case letter", 96, 1, [](Declaracao& d) { no_cabecalho(d, 30, "a"); }, {}, {}, {"99 - 0001"}},
        {"a '[' ", 96, 3, [](Declaracao& d) { no_cabecalho(d, 150, "["); }, {}, {}, {"99 - 0001"}},
        {"year", 96, 1, [](Declaracao& d) { no_cabecalho(d, 6, "97"); }, {}, {}, {"15 - 0001"}},
        {"form type", 96, 1, [](Declaracao& d) { no_cabecalho(d, 8, "2"); }, {}, {}, {"16 - 0001"}},
        {"declaration type", 96, 2, [](Declaracao& d) { no_cabecalho(d, 9, "2"); }, {}, {}, {"17 - 0001"}},
        {"form I: situation 6", 96, 1, [](Declaracao& d) { no_cabecalho(d, 10, "6"); }, {}, {}, {"18 - 0001"}},
        {"form II: situation 2", 96, 2, [](Declaracao& d) { no_cabecalho(d, 10, "2"); }, {}, {}, {"18 - 0001"}},
        {"form IV: situation 7", 96, 4, [](Declaracao& d) { no_cabecalho(d, 10, "7"); }, {}, {}, {"18 - 0001"}},
        {"company number of a branch", 96, 1, [](Declaracao& d) { no_cabecalho(d, 11, cnpj(12345678, 2)); }, {},
         {}, {"19 - 0001"}},
        {"generator's check digit", 96, 1,
         [](Declaracao& d) {
             // A '0' becomes '1' and any other byte becomes '0', so byte 98 always differs from
             // the generated one.
             char& c = d.registros[0][98];
             c = c == '0' ? '1' : '0';
         },
         {}, {}, {"20 - 0001"}},
        {"header control value", 96, 1, {}, {}, controle_errado(96, 1, 0), {"13 - 0001"}},
    });
}

// Expectations use 1-based record numbers, while controle_errado and swap take 0-based indices.
// Index 84 is the trailer, record 85, and swapping indices 10 and 11 gives errors on records 0011
// and 0012. The trailer edits run in the depois_de_selar slot, after sealing.
TEST(Mutacoes1996, RecordsRowsAndTrailer) {
    conferir({
        {"two one-place rows swapped", 96, 1, [](Declaracao& d) { std::swap(d.registros[10], d.registros[11]); }, {},
         {}, {"21 - 0011", "24 - 0011", "21 - 0012", "24 - 0012"}},
        {"control value of record 5", 96, 1, {}, {}, controle_errado(96, 1, 4), {"23 - 0005"}},
        {"trailer's control value", 96, 1, {}, {}, controle_errado(96, 1, 84), {"33 - 0085"}},
        {"trailer: company number", 96, 1, {}, no_trailer(2, cnpj(11111111, 1)), {}, {"35 - 0085"}},
        {"trailer: number of records", 96, 1, {}, no_trailer(16, "00084"), {}, {"36 - 0085"}},
        {"trailer: R13 count at 21 (row 23)", 96, 1, {}, no_trailer(21, "001"), {}, {"39 - 0085"}},
        {"trailer: R14 count at 24", 96, 1, {}, no_trailer(24, "001"), {}, {"38 - 0085"}},
        {"trailer: R15 count at 27", 96, 1, {}, no_trailer(27, "001"), {}, {"37 - 0085"}},
        {"trailer: R34 count at 30 (row 28)", 96, 1, {}, no_trailer(30, "001"), {}, {"40 - 0085"}},
        {"trailer: file control value", 96, 1, {}, no_trailer(97, "         1"), {}, {"41 - 0085"}},
        {"form III: P15 count", 96, 3, {}, no_trailer(21, "009"), {}, {"37 - 0019"}},
        // R14 meets the R13 row: counted there, out of place; the R14 row
        // then takes one record only.
        {"R13 missing before R14", 96, 1, [](Declaracao& d) { remover(d, "R13001", 2); }, {}, {},
         {"21 - 0079", "24 - 0079", "39 - 0083", "38 - 0083"}},
        {"ends at row 10", 96, 1, {}, {},
         [](std::string& b) {
             // A second gerar with the same year, form and default options supplies the offsets,
             // so the cut depends on it matching the declaration conferir built. Resizing to the
             // start of index 10 keeps records 1-10 and drops everything from record 11 on, which
             // is the record the report names.
             const Declaracao d = gerar(96, 1);
             b.resize(inicio(d, 10));
         },
         {"91 - 0011"}},
        {"ends at row 20", 96, 1, {}, {},
         [](std::string& b) {
             // Keeps records 1-20; the first missing record is 21, and it is reported under a
             // different code than the cut at 10.
             const Declaracao d = gerar(96, 1);
             b.resize(inicio(d, 20));
         },
         {"02 - 0021"}},
    });
}

TEST(Mutacoes1995, HeaderRecordsAndTrailer) {
    // These options are used only by the two full-table cases, passed in their opcoes slot; the
    // record numbers 0487 and 0488 expected there come from the declaration built with them.
    Opcoes completa;
    completa.tabela_completa_1995 = true;
    // Makes a step that changes the length of the record with the given key. A positive delta
    // appends that many '7' bytes, and a negative one cuts -delta bytes off the end: with 15 the
    // record grows by 15 bytes, with -15 it loses its last 15. A delta of 0 takes the cutting
    // branch and removes nothing.
    const auto tamanho_de = [](std::string chave, int delta) {
        return [chave, delta](Declaracao& d) {
            std::string& r = d.registros[indice(d, chave)];
            r = delta > 0 ? r + std::string(static_cast<std::size_t>(delta), '7')
                          : r.substr(0, r.size() - static_cast<std::size_t>(-delta));
        };
    };
    // In the 1995 form II the trailer is index 60, record 61. The header-only case keeps the bytes
    // up to and including the first CRLF, so the file holds just record 1 and the report names
    // record 0002.
    conferir({
        {"fixed text", 95, 2, [](Declaracao& d) { no_cabecalho(d, 14, "XUV"); }, {}, {}, {"11 - 0001"}},
        {"company number", 95, 2, [](Declaracao& d) { no_cabecalho(d, 34, cnpj(12345678, 2)); }, {}, {},
         {"19 - 0001"}},
        {"header control value", 95, 2, {}, {}, controle_errado(95, 2, 0), {"13 - 0001"}},
        {"control value of record 5", 95, 3, {}, {}, controle_errado(95, 3, 4), {"23 - 0005"}},
        {"trailer's control value", 95, 2, {}, {}, controle_errado(95, 2, 60), {"33 - 0061"}},
        {"two one-place rows swapped", 95, 2, [](Declaracao& d) { std::swap(d.registros[39], d.registros[40]); }, {},
         {}, {"21 - 0040", "24 - 0040", "22 - 0040", "21 - 0041", "24 - 0041", "22 - 0041"}},
        {"full table: F1AA04 at the other keys' length", 95, 1, tamanho_de("F1AA04", 15), {}, {},
         {"21 - 0487", "22 - 0487"}, completa},
        {"full table: F1AB04 at F1AA04's length", 95, 1, tamanho_de("F1AB04", -15), {}, {},
         {"21 - 0488", "22 - 0488"}, completa},
        {"header only", 95, 4, {}, {}, [](std::string& b) { b.resize(b.find("\r\n") + 2); }, {"02 - 0002"}},
    });
}

}  // namespace
}  // namespace qnd::zehw::teste
