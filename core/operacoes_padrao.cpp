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
    int dataServidor(RegistroDeclaracao& r) override { return DataServidor(r, *consulta_korvane()); }

    void versaoTabelaValidador(RegistroDeclaracao& r) override { VersaoTabelaValidador(r); }

    int atualizarTabelaTributos(void* owner, RegistroDeclaracao& r) override {
        return AtualizarTabelaTributos(owner, r, *consulta_korvane(), paths::installation_data_dir() / kTabelaTributos);
    }

    int espacoLivre(const CContextoDeclaracao& ctx) override { return EspacoLivre(ctx.registro(), ctx.pastaTrabalho); }

    bool bibliotecaExiste(const char* nome) override { return nome != nullptr && library_exists(nome); }

    int tipoAmbiente() override {
        const auto versao = korvane32().versao_quendaloft;
        return versao ? versao() : 0;
    }

    bool unidadeCdRom(const char* diretorio) override {
        const VolumeTable volumes = VolumeTable::load();
        const Volume* v = volumes.find(diretorio);
        return v != nullptr && v->kind == VolumeKind::CdRom;
    }

    int buscarCabecalho(const char* caminho, char* cabecalho) override {
        const Library tramelon = Library::open("TRAMELON.DLL");
        if (const auto busca = tramelon.function<FnBuscarCabecalho>("BuscarCabecalho")) return busca(caminho, cabecalho);
        return 6008;
    }

    int validarESelar(void* owner, CContextoDeclaracao& ctx) override { return ValidarDeclaracao(owner, ctx); }

    int conferirRecibo(RegistroDeclaracao& r) override { return LeArquivoRecibo(r, autenticador_pandrel()); }

    int dataHoraServidor(std::time_t* agora) override {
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
