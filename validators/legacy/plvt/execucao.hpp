#pragma once
// One validation of the quarterly PLVT validators: its three files (the
// report created first, the declaration, the validated copy), the report's
// entries, the copy with its running CRC, the return area, and the ending
// that keeps the copy (accepted) or the report (rejected).
#include "platform/file_handle.hpp"
#include "platform/read_file.hpp"
#include "validators/legacy/plvt/relatorio.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qnd::plvt {

// The seven arguments of the 7-argument call.
struct ArgumentosPlvt {
    const char* declaracao = nullptr;
    const char* copia = nullptr;
    const char* relatorio = nullptr;
    char* saida10 = nullptr;  // the file control value, 10 characters and a NUL
    char* saida15 = nullptr;  // the copy's CRC text, 10 characters and a NUL
    char* area = nullptr;     // AreaRetornoValidador
    int modo = 0;             // kept, not used
};

enum Resultado : int { kAceita = 0, kRejeitada = 1, kEspecial = 102, kDataServidor = 105 };

class ExecucaoPlvt {
public:
    ExecucaoPlvt(const ArgumentosPlvt& a, Geracao g, std::function<std::string()> resumo);
    ExecucaoPlvt(const ExecucaoPlvt&) = delete;
    ExecucaoPlvt& operator=(const ExecucaoPlvt&) = delete;

    // Creates the report, opens the declaration, creates the copy; a failure
    // is reported as entry 25 (when the report exists) and answers false.
    [[nodiscard]] bool abrir();

    void erro(int posicao, int linha, std::string_view texto = {}) { relatorio_.registrar(posicao, linha, texto); }
    [[nodiscard]] int erros() const noexcept { return relatorio_.quantidade(); }

    // A line of the copy: its text, then CR LF, chained into the copy's CRC.
    void copiar(std::string_view corpo);

    [[nodiscard]] std::FILE* entrada() const noexcept { return entrada_.get(); }
    [[nodiscard]] const char* caminho() const noexcept { return a_.declaracao; }

    // The return area; reads past a missing area give blanks.
    [[nodiscard]] char area(std::size_t i) const { return a_.area != nullptr ? a_.area[i] : ' '; }
    void area(std::size_t i, char c) {
        if (a_.area != nullptr) a_.area[i] = c;
    }
    void area(std::size_t i, std::string_view texto) {
        for (std::size_t k = 0; k < texto.size(); ++k) area(i + k, texto[k]);
    }

    // Ends the report with its two 0x1A bytes, closes the files, keeps the
    // copy (results 0, 102, 105: the report is deleted and the outputs
    // filled, `controle` into saida10) or the report (the copy this call
    // made is deleted), and puts '0' + result into the area.
    int terminar(int resultado, std::string_view controle);

private:
    ArgumentosPlvt a_;
    RelatorioPlvt relatorio_;
    FileHandle arquivo_relatorio_;
    FileHandle entrada_;
    FileHandle copia_;
    bool copia_criada_ = false;
    std::uint32_t crc_copia_ = 0;
};

// Whether a text has 8 decimal digits.
[[nodiscard]] bool oito_digitos(std::string_view s);

// DDMMYYYY as YYYYMMDD, and back.
[[nodiscard]] std::string aaaammdd(std::string_view ddmmaaaa);
[[nodiscard]] std::string ddmmaaaa(std::string_view aaaammdd);

// The company number the "responsible generator" field may always carry: an
// outside organisation that makes declarations for others. A value of ours.
inline constexpr std::string_view kCnpjOrganizacao = "12121212000378";

}  // namespace qnd::plvt
