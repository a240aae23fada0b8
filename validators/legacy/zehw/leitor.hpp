#pragma once
// Reading a declaration file record by record. A read takes up to a given
// number of bytes from where the last record ended; the record is the bytes
// up to and including the first CR LF among them, or all of them when there
// is none (the length check then rejects it and reading goes on after them).
#include "platform/stream_window.hpp"

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace qnd::zehw {

inline constexpr std::size_t kMaxRegistro = 1024;

struct Registro {
    std::array<char, kMaxRegistro> bytes{};
    std::size_t tamanho = 0;  // CR LF included when there is one

    std::string_view texto() const { return {bytes.data(), tamanho}; }
    bool termina_em_crlf() const {
        return tamanho >= 2 && bytes[tamanho - 2] == '\r' && bytes[tamanho - 1] == '\n';
    }
    bool comeca_com(std::string_view prefixo) const { return texto().substr(0, prefixo.size()) == prefixo; }
    // Up to n bytes from column `coluna` (0-based), fewer where the record
    // ends first: a short record never lends bytes it does not have.
    std::string_view campo(std::size_t coluna, std::size_t n) const {
        const std::string_view t = texto();
        return coluna >= t.size() ? std::string_view() : t.substr(coluna, n);
    }
    // The text without its line end.
    std::string_view sem_crlf() const { return texto().substr(0, termina_em_crlf() ? tamanho - 2 : tamanho); }
};

class LeitorRegistros {
public:
    explicit LeitorRegistros(std::FILE* arquivo);

    // The next record, read with at most `limite` bytes (1 to 1,024); false
    // when nothing is left (end of file or a read error).
    bool ler(std::size_t limite, Registro& registro);

private:
    StreamWindow janela_;
};

}  // namespace qnd::zehw
