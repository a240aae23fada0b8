// The operations identification uses in this build. The transmission
// library and the sealed-file library are bound at run time, so the core
// loads without them; what they would answer is told next to each step.
#include "core/contexto.hpp"
#include "core/operacoes_reais.hpp"
#include "core/preparacao.hpp"
#include "platform/text/fields.hpp"
#include "platform/loader.hpp"
#include "platform/paths.hpp"
#include "platform/volumes.hpp"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace qnd::core {

namespace {

namespace fs = std::filesystem;

using FnDataHora = int (*)(std::time_t*);
using FnVersaoQuendaloft = int (*)();
using FnBuscarCabecalho = int (*)(const char*, char*);

class OperacoesPadrao final : public OperacoesPreparacao {
public:
    int dataServidor(RegistroDeclaracao& r) override {
        std::time_t agora = std::time(nullptr);
        const Library korvane = Library::open("KORVANE32.DLL");
        if (const auto kv = korvane.function<FnDataHora>("KVDataHora")) {
            switch (const int rc = kv(&agora)) {
                case 200: break;
                case 1001: case 1005: case 1011: case 1012: return rc;
                case 1004: case 2000: return 5030;
                default: return 5031;
            }
        }
        // Without the server's clock the local one stands in, so that the
        // declaration can still be identified; the server checks the dates again.
        std::tm data{};
        localtime_r(&agora, &data);
        char texto[16];
        std::strftime(texto, sizeof texto, "%d%m%Y", &data);
        copiar_campo(r.dataServidor, texto);
        return 200;
    }

    void versaoTabelaValidador(RegistroDeclaracao& r) override {
        copiar_campo(r.versaoValidador, "         ");
    }

    int atualizarTabelaTributos(void*, RegistroDeclaracao&) override {
        return 200;  // the table in place is taken as current
    }

    int espacoLivre(const CContextoDeclaracao& ctx) override {
        // Without a working folder the sealed file goes to the current one.
        std::error_code ec;
        const fs::path pasta = ctx.pastaTrabalho.empty() ? fs::current_path(ec) : ctx.pastaTrabalho;
        return EspacoLivre(ctx.registro(), pasta);
    }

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
        const Library korvane = Library::open("KORVANE32.DLL");
        if (const auto kv = korvane.function<FnVersaoQuendaloft>("KVVersaoQuendaloft")) return kv();
        return 0;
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

    int validarESelar(void*, CContextoDeclaracao&) override { return 0; }

    // No receipt check in this build: a receipt beside the declaration is
    // neither believed nor thrown away.
    int conferirRecibo(RegistroDeclaracao&) override { return -1; }

    int dataHoraServidor(std::time_t* agora) override {
        const Library korvane = Library::open("KORVANE32.DLL");
        if (const auto kv = korvane.function<FnDataHora>("KVDataHora")) return kv(agora);
        return 1005;
    }
};

}  // namespace

OperacoesPreparacao& operacoes_padrao() {
    static OperacoesPadrao operacoes;
    static OperacoesReais reais(operacoes);
    return reais;
}

}  // namespace qnd::core
