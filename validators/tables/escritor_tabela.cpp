/*
 * Builds the plain text of the four table layouts from row structs and counts the code rows the
 * validators would accept. It also writes the scrambled file. Every field passes through largura,
 * so each kind of line has a fixed width. gravar_tabela scrambles with embaralhar and hands the
 * result to replace_file.
 */
#include "validators/tables/escritor_tabela.hpp"

#include "platform/atomic_file.hpp"
#include "platform/paths.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/chave_tabela.hpp"

#include <algorithm>

namespace qnd::tabelas::escrita {

namespace {

// Cuts or pads with spaces to exactly n characters. With n = 5, "AB" becomes "AB   " and "ABCDEFG"
// becomes "ABCDE".
std::string largura(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, std::min(s.size(), n)));
    out.resize(n, ' ');
    return out;
}

std::string linha_codigo99(const Codigo99& c) {
    // 2 + 5 + 1 + 8 + 8 = 24 characters, the Plvt97 width; with PLVT99's '2' kind character in
    // front it is 25.
    return largura(c.grupo, 2) + largura(c.codigo, 5) + c.periodicidade + largura(c.inicio, 8) + largura(c.fim, 8);
}

}  // namespace

std::string linha_2005(const Codigo2005& c) {
    // The code is padded to 6 first so that substr(4, 2) stays in range; "123456" is shown as
    // "1234-56".
    const std::string codigo = largura(c.codigo, 6);
    // 1 + 2 + 1 + 4 + 1 + 2 + 1 + 1 + 1 + 8 + 1 + 8 + 1 + 8 = 40 characters, the width
    // linhas_de_codigo counts.
    return "1" + largura(c.grupo, 2) + " " + codigo.substr(0, 4) + "-" + codigo.substr(4, 2) + " " +
           c.periodicidade + " " + largura(c.inicio, 8) + " " + largura(c.fim, 8) + " " +
           largura(c.qualificacoes, 8);
}

std::string texto_2005(std::string_view versao, const std::vector<Codigo2005>& codigos) {
    // '0' followed by 9 version characters, which is where versao_tabela reads offsets 1 to 9.
    std::string out = "0" + largura(versao, 9) + "\r\n";
    for (const Codigo2005& c : codigos) out += linha_2005(c) + "\r\n";
    return out;
}

std::string texto_99(std::string_view versao, const std::vector<Periodo99>& periodos,
                     const std::vector<Codigo99>& codigos) {
    std::string out = "0" + largura(versao, 9) + "\r\n";
    for (const Periodo99& p : periodos) {
        // 1 + 4 + 2 + 8 + 8 = 23 characters: the kind character and a 22-character period.
        out += "1" + largura(p.ano, 4) + largura(p.trimestre, 2) + largura(p.entrega, 8) + largura(p.segunda, 8) +
               "\r\n";
    }
    for (const Codigo99& c : codigos) out += "2" + linha_codigo99(c) + "\r\n";
    return out;
}

// Plvt97 has no version line, and its rows have no kind character.
std::string texto_97(const std::vector<Codigo99>& codigos) {
    std::string out;
    for (const Codigo99& c : codigos) out += linha_codigo99(c) + "\r\n";
    return out;
}

std::string texto_96(const std::vector<Codigo96>& codigos) {
    std::string out;
    // 5 + 6 + 6 = 17 characters, the Plvt96 width.
    for (const Codigo96& c : codigos) out += largura(c.codigo, 5) + largura(c.inicio, 6) + largura(c.fim, 6) + "\r\n";
    return out;
}

std::string linhas_crlf(std::string_view fonte) {
    std::string out;
    // The extra reserve is only an estimate for the CR each line gains.
    out.reserve(fonte.size() + fonte.size() / 16);
    while (!fonte.empty()) {
        const auto fim = fonte.find('\n');
        std::string_view linha = fonte.substr(0, fim);
        // A CR before the LF is dropped so that CR LF input does not turn into CR CR LF.
        if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
        out.append(linha);
        out += "\r\n";
        // A last line with no LF still gets CR LF, and a source that ends in LF adds no empty
        // line: "a\nb" gives "a\r\nb\r\n", and "a\n" gives "a\r\n".
        if (fim == std::string_view::npos) break;
        fonte.remove_prefix(fim + 1);
    }
    return out;
}

std::optional<std::size_t> linhas_de_codigo(std::string_view nome_tabela, std::string_view plano) {
    // A row: its kind character ('\0' for none) and its line's width.
    struct Leiaute {
        const char* nome;
        char tipo;
        std::size_t largura;
        std::size_t lido;  // the bytes of the table the validators read
    };
    static constexpr std::size_t kTudo = static_cast<std::size_t>(-1);
    static constexpr Leiaute kLeiautes[] = {
        {kTabela2005, '1', 40, kTudo},
        {kTabela99, '2', 25, kTudo},
        {kTabela97, '\0', 24, 3600},
        {kTabela96, '\0', 17, 3600},
    };
    for (const Leiaute& l : kLeiautes) {
        if (!paths::iequals(nome_tabela, l.nome)) continue;
        // The two older tables are counted only within the bytes the validators read of them.
        std::string_view resto = plano.substr(0, std::min(plano.size(), l.lido));
        std::size_t linhas = 0;
        // Only lines ended by CR LF are counted; a final line without one is not.
        for (std::size_t fim; (fim = resto.find("\r\n")) != std::string_view::npos; resto.remove_prefix(fim + 2)) {
            const std::string_view linha = resto.substr(0, fim);
            // A row counts only at exactly its layout's width and, where the layout has one, with
            // its kind character.
            if (linha.size() == l.largura && (l.tipo == '\0' || linha[0] == l.tipo)) ++linhas;
        }
        return linhas;
    }
    // An empty plano with a known name gives 0, not nullopt, so the tool can test a name this way.
    return std::nullopt;
}

int gravar_tabela(const std::filesystem::path& arquivo, std::string_view plano, PastaTabela pasta) {
    std::error_code ec;
    // With Existente, no folder is made, and replace_file reports the missing folder. Errors from
    // create_directories are ignored here for the same reason.
    if (pasta == PastaTabela::FazerSeFaltar && arquivo.has_parent_path()) {
        std::filesystem::create_directories(arquivo.parent_path(), ec);
    }
    return replace_file(arquivo, embaralhar(plano), NewFileMode::UserDefault).error;
}

}  // namespace qnd::tabelas::escrita
