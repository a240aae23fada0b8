#pragma once
// A member's stored name becomes a file name in the destination folder: the
// one rule that packing and both readers share, so that a set this library
// reports as made can always be restored by it.
#include <string_view>

namespace qnd::compressor {

// Refused: empty, "." or "..", or holding '/', '\', ':' or a control byte
// (below 32, or 127). Dots elsewhere ("A..B.TXT"), blanks and accented
// letters are names like any other.
[[nodiscard]] bool nome_de_membro_valido(std::string_view nome);

}  // namespace qnd::compressor
