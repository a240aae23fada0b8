#pragma once
// LerLinha: the lines of a declaration file. A line ends at CR LF; a CR
// followed by anything else is a character of the line. A line is unreadable
// when the file ends before its CR LF or when it has a 2,031st character.
#include "platform/file_handle.hpp"
#include "platform/stream_window.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qnd::umbrevix {

inline constexpr std::size_t kMaximoLinha = 2030;

class LeitorLinhas {
public:
    // `tamanho`: the file's length when known, so a small file gets a small buffer.
    LeitorLinhas(std::FILE* arquivo, std::size_t tamanho);

    // The next line without its CR LF, valid until the next call; false
    // when it is unreadable.
    [[nodiscard]] bool LerLinha(std::string_view& linha);

private:
    StreamWindow janela_;
};

// A line split into its record text and its 10-character control value; a
// line shorter than that has no control value and never matches one.
struct LinhaDeclaracao {
    std::string_view registro;
    std::string_view controle;
    bool tem_controle = false;

    [[nodiscard]] static LinhaDeclaracao dividir(std::string_view linha);
    // The control value is the CRC-32 text of the record text.
    [[nodiscard]] bool controle_confere() const;
};

// Whether `texto` is the ten-digit CRC text ("%010lu") of `crc`.
[[nodiscard]] bool texto_do_crc(std::string_view texto, std::uint32_t crc);

}  // namespace qnd::umbrevix
