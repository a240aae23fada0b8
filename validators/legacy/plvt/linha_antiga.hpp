#pragma once
// The lines of the older declarations: read up to the first CR LF within a
// bounded number of bytes (the file position then moves past it); the 10
// characters before the line end are the line's control value, the CRC-32
// text of everything before them.
#include "platform/stream_window.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qnd::plvt {

class LeitorAntigo {
public:
    // `maximo`: the most bytes one line may take (2,048 or 1,024).
    LeitorAntigo(std::FILE* arquivo, std::size_t maximo);

    // The next line with its CR LF (none when the bytes ran out before one,
    // or the file ended); false when the file has no more bytes. Valid until
    // the next call.
    [[nodiscard]] bool proxima(std::string_view& linha);

private:
    StreamWindow janela_;
    std::size_t maximo_;
};

struct LinhaAntiga {
    std::string_view inteira;  // as read, with its line end
    std::string_view texto;    // without the line end
    std::string_view corpo;    // before the control value
    std::string_view controle;
    bool tem_fim = false;       // ends in CR LF (or, where allowed, CR and 0x1A)
    bool tem_controle = false;  // long enough for a control value

    // `fimAlternativo`: CR followed by 0x1A also ends a line (the last line of
    // the oldest files).
    [[nodiscard]] static LinhaAntiga de(std::string_view linha, bool fim_alternativo = false);

    // Whether the control value is the CRC text of the body; a line too
    // short to hold one never matches.
    [[nodiscard]] bool controle_confere() const;
    // The line as long as its row says: `tamanho` bytes, line end included.
    [[nodiscard]] bool tamanho_confere(std::size_t tamanho) const { return tem_fim && inteira.size() == tamanho; }
    // A field of the text; blanks where the text does not reach.
    [[nodiscard]] std::string campo(std::size_t de, std::size_t n) const;
    [[nodiscard]] bool comeca(std::string_view prefixo) const {
        return texto.size() >= prefixo.size() && texto.substr(0, prefixo.size()) == prefixo;
    }
};

// A field of a text, blanks past its end.
[[nodiscard]] std::string campo(std::string_view texto, std::size_t de, std::size_t n);

// Ten digits of a CRC-32 ("%.10lu").
[[nodiscard]] std::string texto_crc(std::uint32_t crc);

}  // namespace qnd::plvt
