/*
 * Raw RSA on big-endian byte strings, plus the ISO/IEC 9796-1 redundancy that expands a short
 * message into a full block. The public operation is one modular exponentiation. The private one
 * derives exponents modulo p - 1 and q - 1 from the public exponent, then combines the two
 * half-size results by the Chinese remainder theorem. check_redundancy accepts a block only if
 * re-encoding the message it extracts gives the same block.
 */
#include "keymedia/crypto/rsa.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "keymedia/crypto/bignum.hpp"
#include "keymedia/crypto/secure_zero.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;

constexpr int kWords = kMaxModulusBytes / 4;

int round_up4(int n) { return (n + 3) / 4 * 4; }

// ISO/IEC 9796-1's nibble permutation and its inverse.
constexpr std::uint8_t kPermutation[16] = {0xE, 0x3, 0x5, 0x8, 0x9, 0x4, 0x2, 0xF,
                                           0x0, 0xD, 0xB, 0x6, 0x7, 0xA, 0xC, 0x1};
constexpr auto kInverse = [] {
    std::array<std::uint8_t, 16> inverse{};
    for (int i = 0; i < 16; ++i) inverse[kPermutation[i]] = static_cast<std::uint8_t>(i);
    return inverse;
}();

std::uint8_t shadow(std::uint8_t b) {
    return static_cast<std::uint8_t>((kPermutation[b >> 4] << 4) | kPermutation[b & 15]);
}

}  // namespace

int rsa_public_operation(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* modulus, int modulus_length,
                         const std::uint8_t* exponent, int exponent_length) {
    const int length = modulus_length;
    if (length <= 0 || length % 4 != 0 || length > kMaxModulusBytes) return 1;
    if (exponent_length <= 0 || exponent_length > length) return 1;
    // e starts zeroed, so any words above the imported exponent read as zero.
    U32 base[kWords], m[kWords], e[kWords] = {}, result[kWords];
    bn_import(length, in, base);
    bn_import(length, modulus, m);
    bn_import(exponent_length, exponent, e);
    // A zero modulus (a peer's key can be anything) has no result to give.
    if (std::all_of(m, m + length / 4, [](U32 w) { return w == 0; })) return 1;
    bn_mod_exp_plain(result, length, m, base, round_up4(exponent_length), e);
    bn_export(length, result, out);
    return 0;
}

int rsa_private_operation(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* private_key,
                          int modulus_length, const std::uint8_t* exponent, int exponent_length) {
    const int length = modulus_length;
    const int h = length / 2;
    SizeRecord record;
    size_record_lookup(h, record);
    if (length % 2 != 0 || record.short_remainder == nullptr) return 1;
    if (exponent_length <= 0 || exponent_length > length) return 1;
    const int hw = h / 4;
    const int e_len = round_up4(exponent_length);

    struct Work {
        U32 p[kWords], q[kWords], c[kWords], cp[kWords], cq[kWords], e[kWords];
        U32 dp[kWords + 1], dq[kWords + 1], mp[kWords], mq[kWords], qinv[kWords + 1];
        U32 x[kWords + 1], product[2 * kWords];
    } w = {};
    bn_import(h, private_key, w.p);
    bn_import(h, private_key + h, w.q);
    if ((w.p[0] & 1) == 0 || (w.q[0] & 1) == 0) {  // a damaged key: its halves must be odd primes
        secure_zero(&w, sizeof w);
        return 1;
    }
    bn_import(length, in, w.c);
    bn_import(exponent_length, exponent, w.e);
    bn_divide(nullptr, w.cp, nullptr, h, w.p, length, w.c);
    bn_divide(nullptr, w.cq, nullptr, h, w.q, length, w.c);

    // p is odd, so clearing its low bit gives p - 1, and the inverse of e modulo p - 1 is the
    // half-size exponent dp. p is restored before it serves as the modulus.
    w.p[0] &= ~1u;
    bn_mod_inverse(nullptr, w.dp, h, w.p, e_len, w.e);
    w.p[0] |= 1u;
    bn_mod_exp(w.mp, h, w.p, w.cp, h, w.dp);

    w.q[0] &= ~1u;
    bn_mod_inverse(nullptr, w.dq, h, w.q, e_len, w.e);
    w.q[0] |= 1u;
    bn_mod_exp(w.mq, h, w.q, w.cq, h, w.dq);

    bn_mod_inverse(nullptr, w.qinv, h, w.p, h, w.q);

    // x = (mp - mq) mod p, as a signed work number brought up by p.
    U32 signed_mq[kWords + 1] = {}, signed_p[kWords + 1] = {};
    std::copy(w.mp, w.mp + hw, w.x);
    w.x[hw] = 0;
    std::copy(w.mq, w.mq + hw, signed_mq);
    std::copy(w.p, w.p + hw, signed_p);
    // x has a sign word at index hw. Adding p while that word is nonzero brings a negative
    // difference back into the range 0 to p - 1.
    bn_signed_subtract(h, signed_mq, w.x);
    while (w.x[hw] != 0) bn_signed_add(h, signed_p, w.x);

    // x times qinv, reduced modulo p by dividing the double-length product.
    bn_multiply(w.product, h, w.x, h, w.qinv);
    bn_divide(nullptr, w.x, nullptr, h, w.p, length, w.product);

    // m = mq + q x
    bn_multiply(w.product, h, w.q, h, w.x);
    std::uint64_t carry = 0;
    for (int i = 0; i < 2 * hw; ++i) {
        carry += std::uint64_t{w.product[i]} + (i < hw ? w.mq[i] : 0u);
        w.product[i] = static_cast<U32>(carry);
        carry >>= 32;
    }
    bn_export(length, w.product, out);
    secure_zero(&w, sizeof w);
    secure_zero(signed_mq, sizeof signed_mq);
    secure_zero(signed_p, sizeof signed_p);
    return 0;
}

// Builds t byte pairs, each a message byte preceded by its shadow. The message repeats cyclically
// so that its last byte lands in the last pair.
bool add_redundancy(int message_bits, int block_length, const std::uint8_t* message, std::uint8_t* block) {
    const int t = block_length / 2;
    const int z = (message_bits + 7) / 8;
    if (message_bits <= 0 || t <= 0 || z > t) return false;
    // r - 1 is the number of unused top bits in the first byte. For 20 bits, z = 3 and r = 5, and
    // the mask 0xFF >> 4 keeps 4 bits.
    const int r = 8 * z - message_bits + 1;
    const std::uint8_t first = static_cast<std::uint8_t>(message[0] & (0xFF >> (r - 1)));
    for (int k = 0; k < t; ++k) {
        const int index = z - 1 - k % z;
        const std::uint8_t b = index == 0 ? first : message[index];
        const int pair = t - 1 - k;
        block[2 * pair] = shadow(b);
        block[2 * pair + 1] = b;
    }
    // Marks where the last repetition of the message begins by XORing r into the shadow of its
    // first byte. With t = 4 and z = 3 that is byte 2.
    block[2 * (t - z)] ^= static_cast<std::uint8_t>(r);
    block[0] = static_cast<std::uint8_t>((block[0] & 0x1F) | 0x20);
    // The last byte becomes the final message byte's low nibble followed by 6. Together with the
    // 001 top bits set above, check_redundancy tests these marks first.
    block[2 * t - 1] = static_cast<std::uint8_t>((block[2 * t - 1] << 4) | 6);
    return true;
}

int check_redundancy(int* message_bits, int block_length, const std::uint8_t* block, std::uint8_t* message) {
    const int t = block_length / 2;
    if (t <= 0 || t > kMaxModulusBytes / 2) return 0;
    if ((block[0] & 0xE0) != 0x20 || (block[2 * t - 1] & 0x0F) != 6) return 0;
    std::uint8_t work[kMaxModulusBytes];
    std::memcpy(work, block, static_cast<std::size_t>(2 * t));
    // This last byte was overwritten. Its high nibble comes back from the inverse of the shadow's
    // high nibble, and its low nibble is the one that was moved up.
    work[2 * t - 1] = static_cast<std::uint8_t>((kInverse[work[2 * t - 2] >> 4] << 4) | (block[2 * t - 1] >> 4));
    int pair = t - 1;
    while (pair >= 0 && work[2 * pair] == shadow(work[2 * pair + 1])) --pair;
    if (pair < 0) return 0;
    const int r = (work[2 * pair] ^ shadow(work[2 * pair + 1])) & 0x0F;
    if (r == 0 || r > 8) return 0;
    const int z = t - pair;
    std::uint8_t extracted[kMaxModulusBytes / 2];
    for (int k = 0; k < z; ++k) extracted[k] = work[2 * (pair + k) + 1];
    // The unused bits above the message must be zero. The full re-encoding below checks every
    // other byte.
    if ((extracted[0] >> (9 - r)) != 0) return 0;
    const int bits = 8 * z - r + 1;
    std::uint8_t rebuilt[kMaxModulusBytes];
    add_redundancy(bits, 2 * t, extracted, rebuilt);
    if (std::memcmp(rebuilt, block, static_cast<std::size_t>(2 * t)) != 0) return 0;
    std::memcpy(message, extracted, static_cast<std::size_t>(z));
    *message_bits = bits;
    return 1;
}

}  // namespace qnd::crypto
