#pragma once
// Numbers of the messages in fixed widths; the messages' templates are
// filled through platform/text/fill.hpp.
#include <string>

namespace qnd::umbrevix {

// A number in at least `largura` digits, zero-padded ("%0Ni"); a negative
// number keeps its sign in front.
[[nodiscard]] std::string com_zeros(long valor, int largura);

}  // namespace qnd::umbrevix
