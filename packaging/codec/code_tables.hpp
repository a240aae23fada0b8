#pragma once
// The fixed prefix codes of the implode stream, built at compile time.
//
// The format's codes are canonical codes given by their bit lengths: the
// codes of one length are consecutive, in symbol order, and the stream sends
// each code most significant bit first with every bit inverted. The bit
// stream itself is filled from the least significant bit of each byte, so a
// code goes into the stream as its inverted value with the bit order reversed;
// the tables below hold codes in that "stream order", ready to be or-ed into a
// little-endian bit accumulator or matched against the next bits of one.
//
// The bit lengths are written compactly: each byte is (count - 1) << 4 |
// length, for `count` consecutive symbols of that length.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qnd::codec::tables {

inline constexpr unsigned kMaxCodeBits = 13;

// Literal codes of ASCII mode (256 symbols).
inline constexpr unsigned char kLiteralLengths[] = {
    11, 124, 8,   7,   28,  7,   188, 13,  76,  4,   10,  8,   12,  10,  12,  10,  8,   23,  8,
    9,  7,   6,   7,   8,   7,   6,   55,  8,   23,  24,  12,  11,  7,   9,   11,  12,  6,   7,
    22, 5,   7,   24,  6,   11,  9,   6,   7,   22,  7,   11,  38,  7,   9,   8,   25,  11,  8,
    11, 9,   12,  8,   12,  5,   38,  5,   38,  5,   11,  7,   5,   6,   21,  6,   10,  53,  8,
    7,  24,  10,  27,  44,  253, 253, 253, 252, 252, 252, 13,  12,  45,  12,  45,  12,  61,  12,
    45, 44,  173};
// Length codes: symbol s stands for the lengths kLengthBase[s] ... + 2^kLengthExtra[s] - 1.
inline constexpr unsigned char kLengthLengths[] = {2, 35, 36, 53, 38, 23};
inline constexpr std::uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,   8,   9,
                                                  10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
// High part of the distance (64 symbols).
inline constexpr unsigned char kDistanceLengths[] = {2, 20, 53, 230, 247, 151, 248};

template <std::size_t N>
struct Code {
    std::array<std::uint16_t, N> bits{};    // stream-order code
    std::array<std::uint8_t, N> length{};   // in bits
};

template <std::size_t N, std::size_t R>
constexpr Code<N> build_code(const unsigned char (&compact)[R]) {
    Code<N> out{};
    std::size_t symbol = 0;
    for (unsigned char c : compact) {
        const unsigned count = (c >> 4) + 1u;
        for (unsigned k = 0; k < count && symbol < N; ++k) out.length[symbol++] = c & 15;
    }
    unsigned first = 0;  // first canonical code of the current length
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        unsigned code = first;
        for (std::size_t s = 0; s < N; ++s) {
            if (out.length[s] != len) continue;
            const unsigned inverted = ~code & ((1u << len) - 1u);
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b) reversed |= ((inverted >> b) & 1u) << (len - 1 - b);
            out.bits[s] = static_cast<std::uint16_t>(reversed);
            ++code;
        }
        first = code << 1;
    }
    return out;
}

inline constexpr Code<256> kLiteralCode = build_code<256>(kLiteralLengths);
inline constexpr Code<16> kLengthCode = build_code<16>(kLengthLengths);
inline constexpr Code<64> kDistanceCode = build_code<64>(kDistanceLengths);

// Decoding: a table indexed by the next `Bits` bits of the stream gives the
// symbol and the length of its code.
struct Decoded {
    std::uint8_t symbol;
    std::uint8_t length;
};

template <unsigned Bits, std::size_t N>
constexpr std::array<Decoded, (1u << Bits)> build_decoder(const Code<N>& code) {
    std::array<Decoded, (1u << Bits)> table{};
    for (std::size_t s = 0; s < N; ++s) {
        const unsigned len = code.length[s];
        for (unsigned fill = 0; fill < (1u << (Bits - len)); ++fill)
            table[code.bits[s] | (fill << len)] = {static_cast<std::uint8_t>(s),
                                                   static_cast<std::uint8_t>(len)};
    }
    return table;
}

inline constexpr auto kLiteralDecoder = build_decoder<kMaxCodeBits>(kLiteralCode);
inline constexpr auto kLengthDecoder = build_decoder<7>(kLengthCode);
inline constexpr auto kDistanceDecoder = build_decoder<8>(kDistanceCode);

}  // namespace qnd::codec::tables
