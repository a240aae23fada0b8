// The operations identification uses: the server's date and the tax table
// through the transmission library, free space through the volume table,
// validation with sealing and the receipt check for a declaration that
// already has a receipt. The transmission library and the sealed-file
// library are bound at run time, so the core loads without them.
#include "core/contexto.hpp"
#include "core/ligacao_korvane.hpp"
#include "core/pasta_instalacao.hpp"
#include "core/preparacao.hpp"
#include "core/recibo.hpp"
#include "core/validacao.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/volumes.hpp"

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

using FnBuscarCabecalho = int (*)(const char*, char*);

class OperacoesPadrao final : public OperacoesPreparacao {
public:
    int dataServidor(RegistroDeclaracao& r) override { return DataServidor(r, *consulta_korvane()); }

    void versaoTabelaValidador(RegistroDeclaracao& r) override { VersaoTabelaValidador(r); }

    int atualizarTabelaTributos(void* owner, RegistroDeclaracao& r) override {
        return AtualizarTabelaTributos(owner, r, *consulta_korvane(), pasta_instalacao() / kTabelaTributos);
    }

    int espacoLivre(const CContextoDeclaracao& ctx) override { return EspacoLivre(ctx.registro(), ctx.pastaTrabalho); }

    bool bibliotecaExiste(const char* nome) override {
        std::string base = nome;
        if (base.size() > 4 && paths::iequals(std::string_view(base).substr(base.size() - 4), ".DLL")) {
            base.resize(base.size() - 4);
        }
        if (base.empty() || base.find('/') != std::string::npos) return false;
        std::error_code ec;
        return fs::is_regular_file(paths::find_ignoring_case(paths::library_dir(), "lib" + base + ".so"), ec);
    }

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
