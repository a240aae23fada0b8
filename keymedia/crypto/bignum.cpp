// The general routines of the arithmetic, on 32-bit words: any length that
// is a multiple of 4 bytes, within the operand limits.
#include "keymedia/crypto/bignum.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;
using U64 = std::uint64_t;
__extension__ typedef unsigned __int128 U128;

// Work areas: a divisor of up to 256 bytes and a dividend of up to 512 bytes
// are accepted (twice the operand limits), anything longer is refused.
constexpr int kMaxDivisorWords = 64;
constexpr int kMaxDividendWords = 128;

int significant_words(int words, const U32* x) {
    while (words > 0 && x[words - 1] == 0) --words;
    return words;
}

int leading_zeros(U32 x) { return __builtin_clz(x); }

// Work copies may hold a prime of the key or a private exponent being
// derived: each routine zeroes the part of its work area it used.
void zero_words(U32* words, int count) {
    volatile U32* p = words;
    for (int i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace

void bn_import(int length, const std::uint8_t* big_endian, std::uint32_t* words) {
    const int count = (length + 3) / 4;
    U32 gathered[kMaxDividendWords];
    std::fill(gathered, gathered + count, 0u);
    for (int k = 0; k < length; ++k) gathered[k / 4] |= U32{big_endian[length - 1 - k]} << (8 * (k % 4));
    std::copy(gathered, gathered + count, words);
}

void bn_export(int length, const std::uint32_t* words, std::uint8_t* big_endian) {
    std::uint8_t gathered[4 * kMaxDividendWords];
    for (int k = 0; k < length; ++k) gathered[length - 1 - k] = static_cast<std::uint8_t>(words[k / 4] >> (8 * (k % 4)));
    std::copy(gathered, gathered + length, big_endian);
}

void bn_copy(int length, const std::uint32_t* source, std::uint32_t* destination) {
    std::memmove(destination, source, static_cast<std::size_t>(length));
}

void bn_fill(int length, std::uint8_t value, std::uint32_t* destination) {
    std::memset(destination, value, static_cast<std::size_t>(length));
}

int bn_compare(int length, const std::uint32_t* a, const std::uint32_t* b) {
    for (int i = length / 4 - 1; i >= 0; --i) {
        if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
    }
    return 0;
}

void bn_signed_add(int length, const std::uint32_t* a, std::uint32_t* x) {
    U64 carry = 0;
    for (int i = 0; i <= length / 4; ++i) {
        carry += U64{x[i]} + a[i];
        x[i] = static_cast<U32>(carry);
        carry >>= 32;
    }
}

void bn_signed_subtract(int length, const std::uint32_t* a, std::uint32_t* x) {
    U64 borrow = 0;
    for (int i = 0; i <= length / 4; ++i) {
        const U64 t = U64{x[i]} - a[i] - borrow;
        x[i] = static_cast<U32>(t);
        borrow = (t >> 32) & 1;
    }
}

int bn_signed_compare(int length, const std::uint32_t* a, const std::uint32_t* b) {
    return bn_compare(length + 4, a, b);
}

void bn_halve(int length, std::uint32_t* x) {
    const int top = length / 4;
    for (int i = 0; i < top; ++i) x[i] = (x[i] >> 1) | (x[i + 1] << 31);
    x[top] = static_cast<U32>(static_cast<std::int32_t>(x[top]) >> 1);
}

bool bn_is_one(int length, const std::uint32_t* x) {
    if (x[0] != 1) return false;
    for (int i = 1; i < length / 4; ++i) {
        if (x[i] != 0) return false;
    }
    return true;
}

void bn_multiply(std::uint32_t* product, int len_a, const std::uint32_t* a, int len_b, const std::uint32_t* b) {
    const int wa = len_a / 4, wb = len_b / 4;
    U32 work[2 * kMaxDividendWords];
    std::fill(work, work + wa + wb, 0u);
    for (int i = 0; i < wa; ++i) {
        U64 carry = 0;
        const U64 ai = a[i];
        for (int j = 0; j < wb; ++j) {
            carry += ai * b[j] + work[i + j];
            work[i + j] = static_cast<U32>(carry);
            carry >>= 32;
        }
        work[i + wb] = static_cast<U32>(carry);
    }
    std::copy(work, work + wa + wb, product);
    zero_words(work, wa + wb);
}

int bn_divide(int* divisor_length, std::uint32_t* remainder, std::uint32_t* quotient, int len_d,
              const std::uint32_t* d, int len_n, const std::uint32_t* n) {
    const int dn = significant_words(len_d / 4, d);
    if (dn == 0 || dn > kMaxDivisorWords) return -1;
    const int nn = significant_words(len_n / 4, n);
    if (nn > kMaxDividendWords) return -1;
    if (divisor_length != nullptr) *divisor_length = dn * 4;
    const int remainder_words = len_d / 4;
    if (nn < dn) {
        // Zero, or shorter than the divisor: the dividend is the remainder.
        U32 copy[kMaxDividendWords];
        const int keep = std::min(remainder_words, len_n / 4);
        std::copy(n, n + keep, copy);
        std::copy(copy, copy + keep, remainder);
        std::fill(remainder + keep, remainder + remainder_words, 0u);
        zero_words(copy, keep);
        return 0;
    }

    const int shift = leading_zeros(d[dn - 1]);
    U32 v[kMaxDivisorWords];
    U32 u[kMaxDividendWords + 1];
    for (int i = dn - 1; i > 0; --i) v[i] = shift ? (d[i] << shift) | (d[i - 1] >> (32 - shift)) : d[i];
    v[0] = d[0] << shift;
    u[nn] = shift ? n[nn - 1] >> (32 - shift) : 0;
    for (int i = nn - 1; i > 0; --i) u[i] = shift ? (n[i] << shift) | (n[i - 1] >> (32 - shift)) : n[i];
    u[0] = n[0] << shift;

    const int qn = nn - dn + 1;
    U32 q[kMaxDividendWords];
    if (dn == 1) {
        U64 rest = u[nn];
        for (int j = nn - 1; j >= 0; --j) {
            const U64 num = (rest << 32) | u[j];
            q[j] = static_cast<U32>(num / v[0]);
            rest = num % v[0];
        }
        u[0] = static_cast<U32>(rest);
        u[1] = 0;
    } else {
        for (int j = nn - dn; j >= 0; --j) {
            const U64 num = (U64{u[j + dn]} << 32) | u[j + dn - 1];
            U64 qhat = num / v[dn - 1];
            U64 rhat = num % v[dn - 1];
            while (qhat >> 32 != 0 || qhat * v[dn - 2] > ((rhat << 32) | u[j + dn - 2])) {
                --qhat;
                rhat += v[dn - 1];
                if (rhat >> 32 != 0) break;
            }
            std::int64_t t = 0;
            U64 borrow = 0;
            for (int i = 0; i < dn; ++i) {
                const U64 p = qhat * v[i];
                t = static_cast<std::int64_t>(U64{u[i + j]} - borrow - (p & 0xffffffffu));
                u[i + j] = static_cast<U32>(t);
                borrow = (p >> 32) - static_cast<U64>(t >> 32);
            }
            t = static_cast<std::int64_t>(U64{u[j + dn]} - borrow);
            u[j + dn] = static_cast<U32>(t);
            q[j] = static_cast<U32>(qhat);
            if (t < 0) {
                --q[j];
                U64 carry = 0;
                for (int i = 0; i < dn; ++i) {
                    carry += U64{u[i + j]} + v[i];
                    u[i + j] = static_cast<U32>(carry);
                    carry >>= 32;
                }
                u[j + dn] = static_cast<U32>(u[j + dn] + carry);
            }
        }
    }

    U32 r[kMaxDivisorWords];
    for (int i = 0; i < dn; ++i) r[i] = shift ? (u[i] >> shift) | (u[i + 1] << (32 - shift)) : u[i];
    const int keep = std::min(dn, remainder_words);
    std::copy(r, r + keep, remainder);
    std::fill(remainder + keep, remainder + remainder_words, 0u);
    if (quotient != nullptr) std::copy(q, q + qn, quotient);
    zero_words(v, dn);
    zero_words(u, nn + 1);
    zero_words(q, qn);
    zero_words(r, dn);
    return qn * 4;
}

namespace {

int bit_length(int words, const U32* x) {
    return words == 0 ? 0 : 32 * words - leading_zeros(x[words - 1]);
}

// Bits [from, from + 64) of x (words long), zeros past its end.
U64 bits_at(const U32* x, int words, int from) {
    U64 v = 0;
    const int first = from / 32, shift = from % 32;
    for (int k = 2; k >= 0; --k) {
        const int i = first + k;
        const U64 w = i < words ? x[i] : 0;
        if (k == 2) {
            v = shift == 0 ? 0 : w << (64 - shift);
        } else if (k == 1) {
            v |= shift == 0 ? w << 32 : w << (32 - shift);
        } else {
            v |= w >> shift;
        }
    }
    return v;
}

// One step of Euclid when its quotient is known to fit a word or is found
// from the top 64 bits: rest = r0 - q r1 (rest has `words` words, zeroed
// past n0). The quotient estimated from the top bits is at most the true one
// and at most a few below it; the loop corrects it. False, writing nothing,
// when the quotient may be larger than a word: the long division takes it.
bool euclid_step(const U32* r0, int n0, const U32* r1, int n1, U32* rest, int words, U64& q) {
    const int l0 = bit_length(n0, r0), l1 = bit_length(n1, r1);
    if (l1 > l0) {
        q = 0;
        std::copy(r0, r0 + n0, rest);
        std::fill(rest + n0, rest + words, 0u);
        return true;
    }
    const int from = std::max(l0 - 64, 0);
    const U64 x = bits_at(r0, n0, from), y = bits_at(r1, n1, from);
    if (from == 0) {  // both fit 64 bits: the step is exact
        q = x / y;
        const U64 r = x % y;
        std::fill(rest, rest + words, 0u);
        rest[0] = static_cast<U32>(r);
        if (words > 1) rest[1] = static_cast<U32>(r >> 32);
        return true;
    }
    if (y < (U64{1} << 32)) return false;
    q = y == ~U64{0} ? (x == y ? 1 : 0) : x / (y + 1);  // below 2^32
    // rest = r0 - q r1; q is at most the true quotient, so nothing is borrowed past the top.
    U64 carry = 0;
    std::int64_t borrow = 0;
    for (int i = 0; i < n0; ++i) {
        carry += q * (i < n1 ? r1[i] : 0u);
        const std::int64_t t = std::int64_t{r0[i]} - static_cast<std::int64_t>(static_cast<U32>(carry)) - borrow;
        carry >>= 32;
        rest[i] = static_cast<U32>(t);
        borrow = t < 0 ? 1 : 0;
    }
    std::fill(rest + n0, rest + words, 0u);
    for (;;) {  // while rest >= r1
        int i = n0 - 1;
        while (i >= 0 && rest[i] == (i < n1 ? r1[i] : 0u)) --i;
        if (i >= 0 && rest[i] < (i < n1 ? r1[i] : 0u)) break;
        std::int64_t b = 0;
        for (int k = 0; k < n0; ++k) {
            const std::int64_t t = std::int64_t{rest[k]} - (k < n1 ? r1[k] : 0u) - b;
            rest[k] = static_cast<U32>(t);
            b = t < 0 ? 1 : 0;
        }
        ++q;
        if (i < 0) break;  // it was equal: rest is now zero
    }
    return true;
}

}  // namespace

void bn_mod_inverse(std::uint32_t* gcd, std::uint32_t* result, int len_m, const std::uint32_t* m, int len_a,
                    const std::uint32_t* a) {
    // Remainders r0, r1 and the magnitudes of a's coefficients s0, s1; the
    // coefficients alternate in sign, so the sign follows from the step.
    // Most quotients fit a word and come from the top bits of the remainders
    // (euclid_step); the others from the long division. The quotients, and so
    // every remainder and coefficient, are those of the textbook algorithm.
    const int words = std::max(len_m, len_a) / 4 + 2;
    const int bytes = 4 * words;
    U32 areas[6][kMaxDivisorWords + 2] = {};
    U32 q[kMaxDivisorWords + 2] = {}, step[2 * kMaxDivisorWords + 4] = {};
    U32 *r0 = areas[0], *r1 = areas[1], *rest = areas[2], *s0 = areas[3], *s1 = areas[4], *s2 = areas[5];
    std::copy(m, m + len_m / 4, r0);
    std::copy(a, a + len_a / 4, r1);
    s1[0] = 1;
    bool s0_negative = false;  // coefficient 0 of m is zero: treat as non-negative
    bool s1_negative = false;
    int n0 = significant_words(words, r0), n1 = significant_words(words, r1);
    int s_words = 1;  // the coefficients only grow: none has a word at or above this
    while (n1 != 0) {
        // s2 = s0 + q * s1 (magnitudes)
        U64 small_q = 0;
        if (euclid_step(r0, n0, r1, n1, rest, words, small_q)) {
            s_words = std::min(words, s_words + 3);
            std::copy(s0, s0 + s_words, s2);
            if (small_q >> 32 == 0) {  // the common case, in 64-bit arithmetic
                U64 carry = 0;
                for (int i = 0; i < s_words; ++i) {
                    carry += small_q * s1[i] + s2[i];
                    s2[i] = static_cast<U32>(carry);
                    carry >>= 32;
                }
            } else {
                U128 carry = 0;
                for (int i = 0; i < s_words; ++i) {
                    carry += static_cast<U128>(small_q) * s1[i] + s2[i];
                    s2[i] = static_cast<U32>(carry);
                    carry >>= 32;
                }
            }
            s_words = std::max(significant_words(s_words, s2), 1);
        } else {
            std::copy(s0, s0 + words, s2);
            const int q_bytes = bn_divide(nullptr, rest, q, bytes, r1, bytes, r0);
            if (q_bytes > 0) {
                bn_multiply(step, q_bytes, q, bytes, s1);
                U64 carry = 0;
                for (int i = 0; i < words; ++i) {
                    carry += U64{s2[i]} + step[i];
                    s2[i] = static_cast<U32>(carry);
                    carry >>= 32;
                }
            }
            s_words = std::max(significant_words(words, s2), 1);
        }
        U32* spare = r0;
        r0 = r1;
        r1 = rest;
        rest = spare;
        spare = s0;
        s0 = s1;
        s1 = s2;
        s2 = spare;
        n0 = n1;
        n1 = significant_words(n1, r1);
        s0_negative = s1_negative;
        s1_negative = !s1_negative;
    }
    if (gcd != nullptr) {
        const int field = std::min(len_m, len_a) / 4;
        std::fill(gcd, gcd + field, 0u);
        std::copy(r0, r0 + std::min(field, words), gcd);
    }
    // result = s0 mod m, made non-negative.
    U32 reduced[kMaxDivisorWords + 2] = {};
    bn_divide(nullptr, reduced, nullptr, len_m, m, bytes, s0);
    if (s0_negative && significant_words(len_m / 4, reduced) != 0) {
        U32 positive[kMaxDivisorWords + 2];
        std::int64_t borrow = 0;
        for (int i = 0; i < len_m / 4; ++i) {
            const std::int64_t t = std::int64_t{m[i]} - reduced[i] - borrow;
            positive[i] = static_cast<U32>(t);
            borrow = t < 0 ? 1 : 0;
        }
        std::copy(positive, positive + len_m / 4, result);
        zero_words(positive, len_m / 4);
    } else {
        std::copy(reduced, reduced + len_m / 4, result);
    }
    for (U32* area : areas) zero_words(area, words);
    zero_words(q, words);
    zero_words(reduced, words);
    zero_words(step, 2 * words);
}

std::uint32_t small_mod_inverse(std::uint32_t m, std::uint32_t a) {
    std::int64_t r0 = m, r1 = a % m, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        std::int64_t t = r0 - q * r1;
        r0 = r1;
        r1 = t;
        t = t0 - q * t1;
        t0 = t1;
        t1 = t;
    }
    if (t0 <= 0) t0 += m;
    return static_cast<U32>(t0);
}

void bn_mod_exp_plain(std::uint32_t* result, int len_m, const std::uint32_t* m, const std::uint32_t* base,
                      int len_e, const std::uint32_t* exponent) {
    const int words = len_m / 4;
    U32 acc[kMaxDivisorWords] = {}, product[2 * kMaxDivisorWords];
    int bit = significant_words(len_e / 4, exponent) * 32 - 1;
    while (bit >= 0 && ((exponent[bit / 32] >> (bit % 32)) & 1) == 0) --bit;
    if (bit < 0) {
        acc[0] = 1;
        std::copy(acc, acc + words, result);
        return;
    }
    std::copy(base, base + words, acc);
    for (--bit; bit >= 0; --bit) {
        bn_multiply(product, len_m, acc, len_m, acc);
        bn_divide(nullptr, acc, nullptr, len_m, m, 2 * len_m, product);
        if ((exponent[bit / 32] >> (bit % 32)) & 1) {
            bn_multiply(product, len_m, acc, len_m, base);
            bn_divide(nullptr, acc, nullptr, len_m, m, 2 * len_m, product);
        }
    }
    std::copy(acc, acc + words, result);
}

}  // namespace qnd::crypto
