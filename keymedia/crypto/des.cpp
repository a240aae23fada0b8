/*
 * Implements DES with each round's S-box and P step folded into eight 64-entry tables built at
 * compile time. des_key_schedule packs each 48-bit subkey into two words, with the six-bit groups
 * of the even S-boxes in one word and the odd S-boxes in the other, and stores them in the order
 * the rounds read them. des_block_words runs the initial permutation, sixteen rounds two per pass,
 * and the final permutation, and des_block wraps it for byte buffers. During the rounds both
 * halves are held rotated left by one bit, so every S-box input is a byte-aligned six-bit window.
 */
#include "keymedia/crypto/des.hpp"

#include <array>
#include <cstring>

#include "keymedia/crypto/byte_order.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;

// Each box is four rows of 16 entries; make_sp_tables picks the row and column from the six-bit
// input.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};

// Output bit j (counted from 0) is input bit kP[j], with input bits numbered from 1 at the most
// significant end.
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                                 2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

// Key bits are numbered 1 to 64 from the top of the first byte; the first 28 picks form C and the
// rest form D.
constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
                                   10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
                                   14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
                                   23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, one full turn of each 28-bit half.
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr U32 rotl(U32 x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr U32 rotr(U32 x, int n) { return (x >> n) | (x << (32 - n)); }

// S-box i followed by P, for every 6-bit input (bits in expansion order,
// first bit most significant). The halves are kept rotated left by one bit
// through the rounds, so the table entries are too.
using SpTables = std::array<std::array<U32, 64>, 8>;
constexpr SpTables make_sp_tables() {
    SpTables sp{};
    for (int box = 0; box < 8; ++box) {
        for (int v = 0; v < 64; ++v) {
            // The row comes from outer bits 5 and 0 and the column from bits 4 to 1: v = 33
            // (100001) gives row 3, column 0, entry 48, which is 15 in box 0.
            const int row = ((v >> 4) & 2) | (v & 1);
            const int col = (v >> 1) & 15;
            // Box i's output goes in nibble i from the top, so box 0 lands in bits 31 to 28.
            const U32 s_out = U32{kSBoxes[box][row * 16 + col]} << (28 - 4 * box);
            U32 permuted = 0;
            for (int j = 0; j < 32; ++j) {
                if (s_out & (0x80000000u >> (kP[j] - 1))) permuted |= 0x80000000u >> j;
            }
            sp[box][v] = rotl(permuted, 1);
        }
    }
    return sp;
}
constexpr SpTables kSp = make_sp_tables();

inline U32 f_left(U32 r, const U32* k) {
    // Rotating the stored half right by four leaves the expansion bits of boxes 0, 2, 4 and 6 in
    // the low six bits of bytes 3, 2, 1 and 0, where k[0] holds their subkey chunks.
    U32 work = rotr(r, 4) ^ k[0];
    U32 f = kSp[6][work & 0x3f] | kSp[4][(work >> 8) & 0x3f] | kSp[2][(work >> 16) & 0x3f] |
            kSp[0][(work >> 24) & 0x3f];
    // Unrotated, the same windows hold boxes 1, 3, 5 and 7, matching the layout of k[1].
    work = r ^ k[1];
    f |= kSp[7][work & 0x3f] | kSp[5][(work >> 8) & 0x3f] | kSp[3][(work >> 16) & 0x3f] |
         kSp[1][(work >> 24) & 0x3f];
    return f;
}

}  // namespace

void des_key_schedule(const std::uint8_t key[8], bool decrypt, DesKeySchedule& schedule) {
    std::uint64_t k64 = 0;
    for (int i = 0; i < 8; ++i) k64 = (k64 << 8) | key[i];
    U32 c = 0, d = 0;
    for (int i = 0; i < 28; ++i) {
        // PC-1 position n is bit 64 - n of k64, so kPC1[0] = 57 reads the top bit of the last key
        // byte.
        c = (c << 1) | static_cast<U32>((k64 >> (64 - kPC1[i])) & 1);
        d = (d << 1) | static_cast<U32>((k64 >> (64 - kPC1[28 + i])) & 1);
    }
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            // This is a 28-bit left rotation; the mask drops the bit pushed past bit 27.
            c = ((c << 1) | (c >> 27)) & 0x0fffffff;
            d = ((d << 1) | (d >> 27)) & 0x0fffffff;
        }
        const std::uint64_t cd = (std::uint64_t{c} << 28) | d;
        std::uint64_t sub = 0;
        for (int i = 0; i < 48; ++i) sub = (sub << 1) | ((cd >> (56 - kPC2[i])) & 1);
        U32 chunk[8];
        // Chunk j feeds S-box j; chunk 0 is the top six of the 48 bits.
        for (int j = 0; j < 8; ++j) chunk[j] = static_cast<U32>((sub >> (42 - 6 * j)) & 0x3f);
        // Storing the subkeys in reverse is all that deciphering changes, so the block function
        // takes no direction.
        const int slot = decrypt ? 15 - round : round;
        schedule.words[2 * slot] = (chunk[0] << 24) | (chunk[2] << 16) | (chunk[4] << 8) | chunk[6];
        schedule.words[2 * slot + 1] = (chunk[1] << 24) | (chunk[3] << 16) | (chunk[5] << 8) | chunk[7];
    }
}

void des_block_words(const DesKeySchedule& schedule, U32& left_io, U32& right_io) {
    U32 left = left_io, right = right_io, work;
    // Initial permutation as a sequence of bit-group swaps.
    work = ((left >> 4) ^ right) & 0x0f0f0f0fu; right ^= work; left ^= work << 4;
    work = ((left >> 16) ^ right) & 0x0000ffffu; right ^= work; left ^= work << 16;
    work = ((right >> 2) ^ left) & 0x33333333u; left ^= work; right ^= work << 2;
    work = ((right >> 8) ^ left) & 0x00ff00ffu; left ^= work; right ^= work << 8;
    right = rotl(right, 1);
    work = (left ^ right) & 0xaaaaaaaau; left ^= work; right ^= work;
    left = rotl(left, 1);

    const U32* k = schedule.words;
    // Each pass runs two Feistel rounds and advances four words (two subkeys), so the halves never
    // swap; after eight passes left holds L16 and right holds R16.
    for (int round = 0; round < 8; ++round, k += 4) {
        left ^= f_left(right, k);
        right ^= f_left(left, k + 2);
    }

    // The inverse permutation below takes right as the first word, because DES feeds R16 before
    // L16 into it; the outputs are exchanged to match.
    right = rotr(right, 1);
    work = (left ^ right) & 0xaaaaaaaau; left ^= work; right ^= work;
    left = rotr(left, 1);
    work = ((left >> 8) ^ right) & 0x00ff00ffu; right ^= work; left ^= work << 8;
    work = ((left >> 2) ^ right) & 0x33333333u; right ^= work; left ^= work << 2;
    work = ((right >> 16) ^ left) & 0x0000ffffu; left ^= work; right ^= work << 16;
    work = ((right >> 4) ^ left) & 0x0f0f0f0fu; left ^= work; right ^= work << 4;
    left_io = right;
    right_io = left;
}

void des_block(const DesKeySchedule& schedule, const std::uint8_t in[8], std::uint8_t out[8]) {
    U32 left = load_be(in), right = load_be(in + 4);
    des_block_words(schedule, left, right);
    store_be(left, out);
    store_be(right, out + 4);
}

void wipe(DesKeySchedule& schedule) {
    // The volatile pointer keeps the compiler from dropping these stores as dead; the 32 words
    // cover all 16 subkeys.
    volatile U32* p = schedule.words;
    for (int i = 0; i < 32; ++i) p[i] = 0;
}

}  // namespace qnd::crypto
