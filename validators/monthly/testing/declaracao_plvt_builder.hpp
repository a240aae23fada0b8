#pragma once
// Monthly and semiannual declaration files for tests: the fixed-column
// header, records of every kind at their right lengths, the declaration
// trailer, the receipt block, and every control value (line, header, file,
// receipt total) computed as the validator proves them. Mutators then break
// one thing each.
#include "core/testing/declaracao_builder.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qnd::testing::plvt {

enum class Periodicidade { Mensal, Semestral };

// The record text length of a kind (its whole line less control and CR LF).
[[nodiscard]] std::size_t tamanho_registro(std::string_view chave, Periodicidade p);

class DeclaracaoPlvt {
public:
    static constexpr std::size_t kColunaControle = 101;
    static constexpr const char* kCnpj = "11222333000181";

    explicit DeclaracaoPlvt(Periodicidade p = Periodicidade::Mensal, std::string cnpj = kCnpj);

    [[nodiscard]] Periodicidade periodicidade() const noexcept { return p_; }
    [[nodiscard]] const char* marca() const noexcept;
    [[nodiscard]] int tipo() const noexcept;  // 1430 or 1432

    // The header, to change any field; its control number (101-110) is filled
    // when the file is made, unless controle_declarado() set it.
    LinhaFixa& cabecalho() { return cabecalho_; }
    DeclaracaoPlvt& situacao(std::string_view dois) { cabecalho_.em(112, dois); return *this; }
    DeclaracaoPlvt& competencia(int ano, int periodo);
    DeclaracaoPlvt& evento(std::string_view ddmmaaaa) { cabecalho_.em(147, ddmmaaaa); return *this; }
    DeclaracaoPlvt& tipo_declaracao(char c) { cabecalho_.em(20, std::string(1, c)); return *this; }

    // A record of a kind at its right length, blank but for its key.
    [[nodiscard]] LinhaFixa registro(std::string_view chave) const;
    // A record as given.
    DeclaracaoPlvt& mais(std::string corpo);
    DeclaracaoPlvt& mais(const LinhaFixa& r) { return mais(r.corpo()); }
    // R01 with the declarant's qualification, R02, R03.
    DeclaracaoPlvt& r01(char qualificacao = '7');
    DeclaracaoPlvt& obrigatorios(char qualificacao = '7');
    // A debit record of kind R<numero>: group, six-digit code, periodicity
    // letter, and the period (8 characters for kinds 10-16, 6 for the others).
    DeclaracaoPlvt& debito(int numero, std::string_view grupo, std::string_view codigo, char letra,
                           std::string_view periodo);
    // A receipt line before the receipt trailer.
    DeclaracaoPlvt& recibo(std::string corpo) { recibo_.push_back(std::move(corpo)); return *this; }

    // Overrides that break one control each.
    DeclaracaoPlvt& controle_declarado(std::string dez) { controle_ = std::move(dez); return *this; }
    DeclaracaoPlvt& total_recibo(std::string dez) { total_ = std::move(dez); return *this; }

    // The lines of the file named `nome` (the header's control covers it),
    // each with its control value and without CR LF: header, records,
    // trailer T9, receipt lines, receipt trailer R9.
    [[nodiscard]] std::vector<std::string> linhas(std::string_view nome) const;

    // The number of lines up to the declaration trailer (its line number).
    [[nodiscard]] int linha_trailler() const { return static_cast<int>(registros_.size()) + 2; }

private:
    Periodicidade p_;
    LinhaFixa cabecalho_;
    std::vector<std::string> registros_;
    std::vector<std::string> recibo_;
    std::optional<std::string> controle_;
    std::optional<std::string> total_;
};

// The lines as a file: each followed by CR LF.
[[nodiscard]] std::string juntar(const std::vector<std::string>& linhas);

// Mutators over made lines.
// A digit of the line's control value changed; nothing else.
void estragar_controle(std::vector<std::string>& linhas, std::size_t indice);
// The record text changed at `coluna` and the line's own control value made
// right again (the file control and receipt total no longer hold).
void trocar_texto(std::vector<std::string>& linhas, std::size_t indice, std::size_t coluna, std::string_view novo);

// Writes `linhas` into `pasta / nome` and gives the path.
std::filesystem::path gravar(const std::filesystem::path& pasta, std::string_view nome,
                             const std::vector<std::string>& linhas);

// A code table PLVT2005.DAT in the data folder, for the codes the tests use.
struct CodigoTeste {
    std::string grupo;
    std::string codigo;
    char letra;
    std::string inicio;
    std::string fim;
    std::string qualificacoes;
};
void instalar_tabela(std::string_view versao, const std::vector<CodigoTeste>& codigos);

}  // namespace qnd::testing::plvt
