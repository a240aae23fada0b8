#pragma once
// Filling the Latin-1 message templates: each "%s" of a template takes the
// next value in turn. Numbers are turned into text by the caller, so no
// template ever reaches printf.
#include <initializer_list>
#include <string>
#include <string_view>

namespace qnd::umbrevix {

[[nodiscard]] std::string preencher(std::string_view molde, std::initializer_list<std::string_view> valores);

// A number in at least `largura` digits, zero-padded ("%0Ni"); a negative
// number keeps its sign in front.
[[nodiscard]] std::string com_zeros(long valor, int largura);

}  // namespace qnd::umbrevix
