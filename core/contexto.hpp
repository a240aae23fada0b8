#pragma once
// The per-call context of the core's exports: the caller's record, the
// working extension of the declaration file, the operations the call may use
// and the call's work folder. Nothing survives the call.
#include "core/operacoes.hpp"
#include "core/registro_declaracao.hpp"

#include <filesystem>

namespace qnd::core {

class CContextoDeclaracao {
public:
    CContextoDeclaracao(RegistroDeclaracao* registro, OperacoesPreparacao& operacoes);
    CContextoDeclaracao(const CContextoDeclaracao&) = delete;
    CContextoDeclaracao& operator=(const CContextoDeclaracao&) = delete;
    virtual ~CContextoDeclaracao() = default;

    RegistroDeclaracao& registro() const { return *registro_; }
    OperacoesPreparacao& operacoes() const { return operacoes_; }

    // Upper case, at most 3 characters.
    char extensao[256] = {};
    // Where the call's work files go (the validated copy, the sealed file,
    // the report): the caller's current folder, where a declaration program
    // finds the sealed file and the client keeps its work folder.
    std::filesystem::path pasta_trabalho;

    // Identification (the body of IdentificarDeclaracao, without the export's
    // final mapping).
    int IdentificarDeclaracao(void* owner);

private:
    RegistroDeclaracao* registro_;
    OperacoesPreparacao& operacoes_;
};

// The record's consistency as identification demands it (the numbers that
// must be known, the taxpayer number and the dates made of digits).
bool registro_consistente(const RegistroDeclaracao& r);

}  // namespace qnd::core
