#pragma once
// The declaration-type table and the extension table: constant data, sorted
// in byte order and searched by halving.
#include <array>
#include <cstdint>
#include <span>

namespace qnd::core {

struct TipoDeclaracao {
    const char* identificador;       // header identifier (key of the search)
    std::uint16_t codigo;            // type code; kCodigoDoArquivo: the header carries it
    const char* rotuloIdentificacao;
    const char* rotuloNome;
    const char* biblioteca;          // validator library base name (".DLL" is appended)
    const char* funcao;              // validator function
    std::uint16_t colunaControle;    // column of the control number; 0 for the 7-argument form
    int verifica_nome;               // 1: file name and taxpayer number must begin alike
};

struct Extensao {
    const char* extensao;
    int deslocada;  // 1: fixed fields 4 columns further right, 8-character marker
};

inline constexpr std::uint16_t kCodigoDoArquivo = 9999;

std::span<const TipoDeclaracao> tabela_tipos();
std::span<const Extensao> tabela_extensoes();

// The row whose identifier equals `chave`, or nullptr.
const TipoDeclaracao* buscar_tipo(const char* chave);
// The extension's row (compared as given: callers pass it upper-cased), or nullptr.
const Extensao* buscar_extensao(const char* extensao);

}  // namespace qnd::core
