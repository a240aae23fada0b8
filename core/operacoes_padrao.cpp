// The operations identification uses: the server's date and the tax table
// through the transmission library, free space through the volume table,
// validation with sealing and the receipt check for a declaration that
// already has a receipt. The transmission library and the sealed-file
// library are bound at run time, so the core loads without them.
#include "core/contexto.hpp"
#include "core/ligacao_korvane.hpp"
#include "core/preparacao.hpp"
#include "core/recibo.hpp"
#include "core/validacao.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/volumes.hpp"

#include <ctime>
#include <string>

namespace qnd::core {

namespace {

using FnBuscarCabecalho = int (*)(const char*, char*);

class OperacoesPadrao final : public OperacoesPreparacao {
public:
    int data_servidor(RegistroDeclaracao& r) override { return core::data_servidor(r, *consulta_korvane()); }

    void versao_tabela_validador(RegistroDeclaracao& r) override { core::versao_tabela_validador(r); }

    int atualizar_tabela_tributos(void* owner, RegistroDeclaracao& r) override {
        return core::atualizar_tabela_tributos(owner, r, *consulta_korvane(),
                                               paths::installation_data_dir() / kTabelaTributos);
    }

    int espaco_livre(const CContextoDeclaracao& ctx) override {
        return core::espaco_livre(ctx.registro(), ctx.pasta_trabalho);
    }

    bool biblioteca_existe(const char* nome) override { return nome != nullptr && library_exists(nome); }

    int tipo_ambiente() override {
        const auto versao = korvane32().versao_quendaloft;
        return versao ? versao() : 0;
    }

    bool unidade_cd_rom(const char* diretorio) override {
        const VolumeTable volumes = VolumeTable::load();
        const Volume* v = volumes.find(diretorio);
        return v != nullptr && v->kind == VolumeKind::CdRom;
    }

    int buscar_cabecalho(const char* caminho, char* cabecalho) override {
        const Library tramelon = Library::open("TRAMELON.DLL");
        if (const auto busca = tramelon.function<FnBuscarCabecalho>("BuscarCabecalho")) return busca(caminho, cabecalho);
        return 6008;
    }

    int validar_e_selar(void* owner, CContextoDeclaracao& ctx) override { return ValidarDeclaracao(owner, ctx); }

    int conferir_recibo(RegistroDeclaracao& r) override { return LeArquivoRecibo(r, autenticador_pandrel()); }

    int data_hora_servidor(std::time_t* agora) override {
        const auto data_hora = korvane32().data_hora;
        return data_hora ? data_hora(agora) : 1005;
    }
};

}  // namespace

OperacoesPreparacao& operacoes_padrao() {
    static OperacoesPadrao operacoes;
    return operacoes;
}

}  // namespace qnd::core
