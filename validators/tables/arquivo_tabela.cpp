/*
 * Finds a code-table file and reads it as unscrambled plain text. caminho_tabela prefers the data
 * folder's copy and falls back to the shipped copy only on an installed system. ler_tabela reads
 * at most a byte limit and unscrambles the bytes with DesembaralharTabelaCodigos. versao_tabela
 * reuses it for only the first 20 bytes.
 */
#include "validators/tables/arquivo_tabela.hpp"

#include "platform/paths.hpp"
#include "platform/read_file.hpp"
#include "validators/tables/chave_tabela.hpp"

#include <cstdio>

namespace qnd::tabelas {

std::filesystem::path caminho_tabela(std::string_view nome) {
    const auto propria = paths::find_ignoring_case(qnd::paths::installation_data_dir(), nome);
    // An installed system ships its tables read-only beside its other files;
    // the data folder's copy (a downloaded update) comes first. The build's
    // out/ folder is no installation: there only the data folder counts.
    std::error_code ec;
    // When neither copy exists, the data-folder path is still returned, so a later read reports
    // Ausente for it.
    if (std::filesystem::exists(propria, ec) || !paths::installed()) return propria;
    const auto enviada = paths::find_ignoring_case(paths::shared_data_dir() / "tabelas", nome);
    return std::filesystem::exists(enviada, ec) ? enviada : propria;
}

TabelaLida ler_tabela(const std::filesystem::path& arquivo, std::size_t limite) {
    TabelaLida out;
    FileHandle f = open_regular_file(arquivo, "rb");
    if (!f) {
        std::error_code ec;
        // An open that fails on a file that exists is Falha; a file that is not there is Ausente.
        out.carga = std::filesystem::exists(arquivo, ec) ? Carga::Falha : Carga::Ausente;
        return out;
    }
    const bool cortar = limite < kMaximoTabela;
    const std::size_t maximo = cortar ? limite : kMaximoTabela;
    std::string bytes;
    char bloco[65536];
    // Reading stops once more than maximo bytes are held, so one extra block is enough to show the
    // file is too long. For example, with a limit of 20, the first block already passes 20 and is
    // cut back to 20.
    while (bytes.size() <= maximo) {
        const std::size_t n = std::fread(bloco, 1, sizeof bloco, f.get());
        if (n == 0) break;
        bytes.append(bloco, n);
    }
    // On a read error, out keeps its default carga of Falha.
    if (std::ferror(f.get()) != 0) return out;
    if (bytes.size() > maximo) {
        if (!cortar) return out;
        bytes.resize(maximo);
    }
    // The key is applied only after the cut, starting at key position 0, which is the file's first
    // byte.
    DesembaralharTabelaCodigos(bytes);
    out.carga = Carga::Ok;
    out.plano = std::move(bytes);
    return out;
}

std::optional<std::string> versao_tabela(const std::filesystem::path& arquivo) {
    TabelaLida t = ler_tabela(arquivo, 20);
    if (t.carga != Carga::Ok || t.plano.size() < 10) return std::nullopt;
    // Offset 0 holds the version line's kind character, so the version is at offsets 1 to 9.
    return t.plano.substr(1, 9);
}

}  // namespace qnd::tabelas
