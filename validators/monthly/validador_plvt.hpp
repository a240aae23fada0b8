#pragma once
// The engine of one VLValida call: it reads the declaration line by line,
// proves every control value, runs the rules of the declaration's kind,
// writes the validated copy, and leaves either that copy (accepted) or the
// error report (rejected).
#include "platform/file_handle.hpp"
#include "validators/monthly/declaracao_plvt.hpp"

#include <memory>
#include <string>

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
    FileHandle copia_;
    bool copia_criada_ = false;
};

}  // namespace qnd::umbrevix
