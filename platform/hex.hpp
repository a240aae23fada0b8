#pragma once
// Hexadecimal text of bytes and back.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qnd {

enum class HexCase { Lower, Upper };

// Two digits per byte.
[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower);

// The bytes of an even-length run of hex digits (either case); nullopt for
// anything else, an odd length included.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

// The value of one hex digit, -1 for any other character.
[[nodiscard]] constexpr int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace qnd
