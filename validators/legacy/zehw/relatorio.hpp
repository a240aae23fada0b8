#pragma once
// The error report (ERRO.TXT): at the first error a line that asks for the
// declaration to be recorded again by its program, then one line per error,
// "cc - nnnn text" with the message row's code and the record number.
#include "validators/legacy/zehw/mensagens.hpp"

#include <cstdio>
#include <string_view>

namespace qnd::zehw {

enum class EstiloRegravacao {
    Programa,        // "... pelo programa %s"         (1998-1999)
    ProgramaZehw97,  // "... pelo programa ZEHW/97 %s" (1995-1997)
};

class RelatorioErros {
public:
    // `limite_linhas` 0 lists every error; otherwise later errors are
    // counted but not listed.
    RelatorioErros(std::FILE* arquivo, const TabelaMensagens& mensagens, EstiloRegravacao estilo,
                   int limite_linhas)
        : arquivo_(arquivo), mensagens_(mensagens), estilo_(estilo), limite_(limite_linhas) {}

    // Writes error `indice` for record `registro`; `primeiro` says that it is
    // the validation's first error, `programa` names the program that wrote
    // the declaration.
    void registrar(int indice, long registro, bool primeiro, std::string_view programa);

    int erros() const { return erros_; }

private:
    std::FILE* arquivo_;
    const TabelaMensagens& mensagens_;
    EstiloRegravacao estilo_;
    int limite_;
    int erros_ = 0;
};

}  // namespace qnd::zehw
