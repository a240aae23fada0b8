// qnd-code-table: makes a code-table file from its plain-text source.
//
//   qnd-code-table <source.txt> <TABLE.DAT>
//
// The source holds the table's lines as they read unscrambled, one a line
// (LF or CR LF); lines beginning with '#' are notes of the source and are
// left out. The table's name says its layout (PLVT2005.DAT, PLVT99.DAT,
// Plvt97.Dat or Plvt96.Dat, the names the validators read), and a source
// with no code row of that layout is refused: a table the validators find
// no code in would refuse every declaration. The table gets CR LF lines,
// scrambled, and replaces the output file whole, in a folder that must be
// there: a path mistyped makes no folder.
#include "platform/console.hpp"
#include "platform/read_file.hpp"
#include "validators/tables/escritor_tabela.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace escrita = qnd::tabelas::escrita;

void uso(std::FILE* saida, const std::string& nome) {
    std::fprintf(saida,
                 "usage: %s <source.txt> <TABLE.DAT>\n"
                 "TABLE.DAT is named PLVT2005.DAT, PLVT99.DAT, Plvt97.Dat or Plvt96.Dat, which gives its layout.\n",
                 nome.c_str());
}

int uso_errado(const std::string& nome, const std::string& problema) {
    std::fprintf(stderr, "%s: %s\n", nome.c_str(), problema.c_str());
    uso(stderr, nome);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string nome = qnd::console::program_name(argc > 0 ? argv[0] : nullptr, "qnd-code-table");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        uso(stdout, nome);
        return 0;
    }
    if (argc > 1 && argv[1][0] == '-') return uso_errado(nome, std::string("unknown option: ") + argv[1]);
    if (argc != 3) return uso_errado(nome, "a source and a table are needed");
    const std::string tabela = std::filesystem::path(argv[2]).filename().string();
    // A table of no layout is a command line wrong whatever the source holds.
    if (!escrita::linhas_de_codigo(tabela, {})) {
        return uso_errado(nome, tabela + " is none of the tables the validators read");
    }
    constexpr std::size_t kMaiorFonte = 16u << 20;
    const qnd::ReadResult fonte = qnd::read_regular_file(argv[1], kMaiorFonte);
    if (!fonte.ok()) {
        std::fprintf(stderr, "%s: %s\n", nome.c_str(), qnd::read_failure_text(argv[1], fonte, kMaiorFonte).c_str());
        return 1;
    }
    std::string sem_notas;
    std::string_view resto = fonte.bytes;
    while (!resto.empty()) {
        const auto fim = resto.find('\n');
        const std::string_view linha = resto.substr(0, fim == std::string_view::npos ? resto.size() : fim + 1);
        if (linha.empty() || linha[0] != '#') sem_notas.append(linha);
        resto.remove_prefix(linha.size());
    }
    const std::string plano = escrita::linhas_crlf(sem_notas);
    if (escrita::linhas_de_codigo(tabela, plano).value_or(0) == 0) {
        std::fprintf(stderr, "%s: %s holds no code row of %s's layout; %s is not written\n", nome.c_str(), argv[1],
                     tabela.c_str(), argv[2]);
        return 1;
    }
    if (const int erro = escrita::gravar_tabela(argv[2], plano, escrita::PastaTabela::Existente)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", nome.c_str(), argv[2], std::strerror(erro));
        return 1;
    }
    return 0;
}
