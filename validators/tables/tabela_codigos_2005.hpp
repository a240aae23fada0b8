#pragma once
// The tax-code table of the monthly and semiannual declarations
// (PLVT2005.DAT): rows of group, code, periodicity, validity bounds and the
// qualifications that may report the code.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qnd::tabelas {

// One row as the file gives it; every text is NUL-terminated.
struct LinhaTabelaCodigos2005 {
    std::array<char, 3> grupo{};
    std::array<char, 7> codigo{};  // the six digits joined ("9999-99" shows them)
    char periodicidade = ' ';
    std::array<char, 9> inicio{};
    std::array<char, 9> fim{};
    std::array<char, 9> qualificacoes{};  // 'S' at k: qualification k+1 may report it
};

class CTabelaCodigos {
public:
    explicit CTabelaCodigos(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {}

    // Reads and unscrambles the file and keeps its rows; true when at least
    // one row was loaded.
    [[nodiscard]] bool Carregar();

    // The same from the plain text (the unscrambled file).
    [[nodiscard]] bool carregar_texto(std::string_view plano);

    // The first row, in file order, of that group (2 characters) and code
    // (6 characters); null when there is none.
    [[nodiscard]] const LinhaTabelaCodigos2005* BuscarRegra(std::string_view grupo, std::string_view codigo) const;

    [[nodiscard]] std::size_t quantidade() const noexcept { return linhas_.size(); }
    [[nodiscard]] const std::filesystem::path& arquivo() const noexcept { return arquivo_; }

private:
    void acrescentar(std::string_view linha);

    std::filesystem::path arquivo_;
    std::vector<LinhaTabelaCodigos2005> linhas_;
    std::unordered_map<std::uint64_t, std::uint32_t> primeira_;  // group and code -> first row
};

}  // namespace qnd::tabelas
