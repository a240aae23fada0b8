#pragma once
// Sample declarations that their validators accept, written with every line's
// control value: for the demo program that plays a declaration-producing
// program (installed with the system) and for the tests that send a
// declaration end to end.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qnd::amostras {

struct Amostra {
    std::filesystem::path arquivo;
    int tipo = 0;
    int ano = 0;
    std::string ni;            // the taxpayer number, digits
    std::string rotulo;        // "CPF", "CNPJ"
    std::string ni_formatado;  // through its mask
    std::string controle;      // the control number the header carries
    std::string cauda;         // the identification string's part of the type
    std::string texto1111;     // type 1111: the text its program hands over ("" for the others)
    std::string recibo;        // the name its receipt takes beside it
    std::string descricao;     // what it is, in words
};

// The types a sample can be written of: 1800 (a person's return), 61 (a
// company's return of an older family, whose receipt can be printed), 1716 (a
// statement that the client sends only signed) and 1111 (a statement whose
// program hands the core a text of its own).
const std::vector<int>& tipos_de_amostra();

// Writes the sample of `tipo` into `pasta` (which must exist); nothing when
// the type has no sample or the file cannot be written.
std::optional<Amostra> escrever_amostra(int tipo, const std::filesystem::path& pasta);

}  // namespace qnd::amostras
