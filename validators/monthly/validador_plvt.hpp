#pragma once
// The engine of one VLValida call: it reads the declaration line by line,
// proves every control value, runs the rules of the declaration's kind,
// writes the validated copy, and leaves either that copy (accepted) or the
// error report (rejected).
#include "platform/file_handle.hpp"
#include "validators/monthly/declaracao_plvt.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qnd::umbrevix {

struct ArgumentosValidacao {
    const char* declaracao = nullptr;       // read
    const char* copia = nullptr;            // the validated copy, written
    const char* relatorio = nullptr;        // the error report, written first
    char* controle = nullptr;               // out: 10 characters and a NUL
    int coluna = 0;                         // of the declared file control value in the header
    int tipo = 0;                           // 1430 and 1730 monthly, 1432 semiannual
    const char* marca_cabecalho = nullptr;  // the header begins with it
    const char* marca_trailler = nullptr;   // "T9"
    const char* marca_recibo = nullptr;     // "R9"
};

// The validated copy, gathered into large blocks before it is written: two
// stream calls per record cost about a tenth of a whole validation.
class CopiaValidada {
public:
    // Creates the copy ("wb"); false when it cannot be. `tamanho`: the
    // declaration's length, so a small one gets a small block.
    [[nodiscard]] bool criar(const char* caminho, std::size_t tamanho);
    // A record's text and CR LF.
    void escrever(std::string_view registro);
    // Writes what is gathered and closes; false when any of it failed.
    [[nodiscard]] bool concluir();
    // Writes what is gathered and closes, when the call fails before the
    // copy is complete (the copy is then deleted).
    void fechar() noexcept;

private:
    void despejar() noexcept;

    FileHandle arquivo_;
    std::unique_ptr<char[]> bloco_;
    std::size_t capacidade_ = 0;
    std::size_t usado_ = 0;
};

class CValidadorPlvt {
public:
    // 0 accepted; else the code of the first fatal condition, or 27 when
    // rule violations were collected. Never throws.
    [[nodiscard]] int Validar(const ArgumentosValidacao& a) noexcept;

private:
    void executar(const ArgumentosValidacao& a);
    void escrever_relatorio(CPLVTException& e) noexcept;
    void fechar_tudo() noexcept;

    std::unique_ptr<CDeclaracaoPlvt> declaracao_;
    FileHandle relatorio_;
    FileHandle entrada_;
    CopiaValidada copia_;
    bool copia_criada_ = false;
};

}  // namespace qnd::umbrevix
