// qnd-code-table: makes a code-table file from its plain-text source.
//
//   qnd-code-table <source.txt> <TABLE.DAT>
//
// The source holds the table's lines as they read unscrambled, one a line
// (LF or CR LF); lines beginning with '#' are notes of the source and are
// left out. The table gets CR LF lines, scrambled, and replaces the output
// file whole.
#include "platform/read_file.hpp"
#include "validators/tables/escritor_tabela.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: %s <source.txt> <TABLE.DAT>\n", argv[0]);
        return 0;
    }
    if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "%s: unknown option: %s\nusage: %s <source.txt> <TABLE.DAT>\n", argv[0], argv[1], argv[0]);
        return 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "%s: a source and a table are needed\nusage: %s <source.txt> <TABLE.DAT>\n", argv[0], argv[0]);
        return 2;
    }
    const qnd::ReadResult fonte = qnd::read_regular_file(argv[1], 16u << 20);
    if (!fonte.ok()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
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
    if (const int erro = qnd::tabelas::escrita::gravar_tabela(argv[2], qnd::tabelas::escrita::linhas_crlf(sem_notas))) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], std::strerror(erro));
        return 1;
    }
    return 0;
}
