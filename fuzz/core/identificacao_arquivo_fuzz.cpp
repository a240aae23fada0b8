// Identification from a whole file: the first byte picks the file's name (an
// extension of the table, a column-header extension or one of the two special
// names), the rest is the file as written to a scratch folder. Line splitting,
// key lookup, header fields and the per-type checks all run; nothing reaches
// a server.
#include "core/contexto.hpp"
#include "core/operacoes.hpp"
#include "core/registro_declaracao.hpp"
#include "core/tabelas.hpp"
#include "platform/text/fields.hpp"
#include "fuzz/fuzz_files.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Every operation outside the file answers "unavailable".
class SemServidor final : public qnd::core::OperacoesPreparacao {
public:
    int data_servidor(RegistroDeclaracao&) override { return 0; }
    void versao_tabela_validador(RegistroDeclaracao&) override {}
    int atualizar_tabela_tributos(void*, RegistroDeclaracao&) override { return 0; }
    int espaco_livre(const qnd::core::CContextoDeclaracao&) override { return 0; }
    bool biblioteca_existe(const char*) override { return true; }
    int tipo_ambiente() override { return 0; }
    bool unidade_cd_rom(const char*) override { return false; }
    int buscar_cabecalho(const char*, char*) override { return -1; }
    int validar_e_selar(void*, qnd::core::CContextoDeclaracao&) override { return 0; }
    int conferir_recibo(RegistroDeclaracao&) override { return 0; }
    int data_hora_servidor(std::time_t*) override { return -1; }
};

const std::string& pasta() {
    static const std::string kBase = qnd::fuzz::scratch_base("identificacao");
    return kBase;
}

void remover_pasta() {
    std::error_code ec;
    std::filesystem::remove_all(pasta(), ec);
}

std::string nome_para(std::uint8_t escolha) {
    switch (escolha % 8) {
        case 0: return "KOLVEX.TXT";
        case 1: return "PLVT61.TXT";
        case 2: return "12345678000.DEC";
        default: {
            const auto extensoes = qnd::core::tabela_extensoes();
            if (extensoes.empty()) return "12345678000.DEC";
            return std::string("12345678000.") + extensoes[escolha % extensoes.size()].extensao;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool kPronta = [] {
        std::error_code ec;
        std::filesystem::create_directories(pasta(), ec);
        std::atexit(&remover_pasta);
        return true;
    }();
    (void)kPronta;
    if (size < 1) return 0;
    const std::string caminho = pasta() + "/" + nome_para(data[0]);
    if (!qnd::fuzz::write_input(caminho, data + 1, size - 1)) return 0;

    RegistroDeclaracao r;
    qnd::reset(r);
    qnd::copiar_campo(r.caminhoDeclaracao, caminho);
    SemServidor ops;
    qnd::core::CContextoDeclaracao ctx(&r, ops);
    (void)ctx.IdentificarDeclaracao(nullptr);
    std::remove(caminho.c_str());
    return 0;
}
