#pragma once
// The preparation operations of this build over the ones that reach the
// other libraries: the server's date and the tax table through the
// transmission library, free space through the volume table, and, for a
// declaration that already has a receipt, validation with sealing and the
// receipt check. Everything else goes to the base operations.
#include "core/operacoes.hpp"

namespace qnd::core {

class OperacoesReais final : public OperacoesPreparacao {
public:
    explicit OperacoesReais(OperacoesPreparacao& base) : base_(base) {}

    int dataServidor(RegistroDeclaracao& r) override;
    void versaoTabelaValidador(RegistroDeclaracao& r) override;
    int atualizarTabelaTributos(void* owner, RegistroDeclaracao& r) override;
    int espacoLivre(const CContextoDeclaracao& ctx) override;
    int validarESelar(void* owner, CContextoDeclaracao& ctx) override;
    int conferirRecibo(RegistroDeclaracao& r) override;

    bool bibliotecaExiste(const char* nome) override { return base_.bibliotecaExiste(nome); }
    int tipoAmbiente() override { return base_.tipoAmbiente(); }
    bool unidadeCdRom(const char* diretorio) override { return base_.unidadeCdRom(diretorio); }
    int buscarCabecalho(const char* caminho, char* cabecalho) override { return base_.buscarCabecalho(caminho, cabecalho); }
    int dataHoraServidor(std::time_t* agora) override { return base_.dataHoraServidor(agora); }

private:
    OperacoesPreparacao& base_;
};

}  // namespace qnd::core
