#pragma once
// The scrambling of the validators' code-table files: every byte of a file is
// XORed with a repeating 40-byte key, and the same operation unscrambles it.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qnd::tabelas {

inline constexpr std::size_t kTamanhoChave = 40;

// XORs the bytes with the key, in place. `posicao` is the place in the file
// of the first byte, so a file can be treated in pieces.
void DesembaralharTabelaCodigos(std::span<char> bytes, std::size_t posicao = 0) noexcept;

// The scrambled form of a plain text (the table writer's half).
[[nodiscard]] std::string embaralhar(std::string_view plano);

}  // namespace qnd::tabelas
