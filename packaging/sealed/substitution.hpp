#pragma once
// The byte substitution applied to every record before it is compressed.
// Nothing reads sealed files back through an inverse, so the table maps each
// byte to itself: validation then checks exactly what was written.
#include <array>
#include <cstdint>

namespace qnd::sealed {

inline constexpr std::array<unsigned char, 256> kSubstitution = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
    return t;
}();

}  // namespace qnd::sealed
