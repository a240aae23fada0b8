// The general routines of the arithmetic, on 32-bit words: any length that
// is a multiple of 4 bytes, within the operand limits.
#include "keymedia/crypto/bignum.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace qnd::crypto {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Work areas: a divisor of up to 256 bytes and a dividend of up to 512 bytes
// are accepted (twice the operand limits), anything longer is refused.
constexpr int kMaxDivisorWords = 64;
constexpr int kMaxDividendWords = 128;

int significant_words(int words, const u32* x) {
    while (words > 0 && x[words - 1] == 0) --words;
    return words;
}

int leading_zeros(u32 x) { return __builtin_clz(x); }

// Work copies may hold a prime of the key or a private exponent being
// derived: each routine zeroes the part of its work area it used.
void zero_words(u32* words, int count) {
    volatile u32* p = words;
    for (int i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace

void bn_import(int length, const std::uint8_t* big_endian, std::uint32_t* words) {
    const int count = (length + 3) / 4;
    u32 gathered[kMaxDividendWords];
    std::fill(gathered, gathered + count, 0u);
    for (int k = 0; k < length; ++k) gathered[k / 4] |= u32{big_endian[length - 1 - k]} << (8 * (k % 4));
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
    u64 carry = 0;
    for (int i = 0; i <= length / 4; ++i) {
        carry += u64{x[i]} + a[i];
        x[i] = static_cast<u32>(carry);
        carry >>= 32;
    }
}

void bn_signed_subtract(int length, const std::uint32_t* a, std::uint32_t* x) {
    u64 borrow = 0;
    for (int i = 0; i <= length / 4; ++i) {
        const u64 t = u64{x[i]} - a[i] - borrow;
        x[i] = static_cast<u32>(t);
        borrow = (t >> 32) & 1;
    }
}

int bn_signed_compare(int length, const std::uint32_t* a, const std::uint32_t* b) {
    return bn_compare(length + 4, a, b);
}

void bn_halve(int length, std::uint32_t* x) {
    const int top = length / 4;
    for (int i = 0; i < top; ++i) x[i] = (x[i] >> 1) | (x[i + 1] << 31);
    x[top] = static_cast<u32>(static_cast<std::int32_t>(x[top]) >> 1);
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
    u32 work[2 * kMaxDividendWords];
    std::fill(work, work + wa + wb, 0u);
    for (int i = 0; i < wa; ++i) {
        u64 carry = 0;
        const u64 ai = a[i];
        for (int j = 0; j < wb; ++j) {
            carry += ai * b[j] + work[i + j];
            work[i + j] = static_cast<u32>(carry);
            carry >>= 32;
        }
        work[i + wb] = static_cast<u32>(carry);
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
        u32 copy[kMaxDividendWords];
        const int keep = std::min(remainder_words, len_n / 4);
        std::copy(n, n + keep, copy);
        std::copy(copy, copy + keep, remainder);
        std::fill(remainder + keep, remainder + remainder_words, 0u);
        zero_words(copy, keep);
        return 0;
    }

    const int shift = leading_zeros(d[dn - 1]);
    u32 v[kMaxDivisorWords];
    u32 u[kMaxDividendWords + 1];
    for (int i = dn - 1; i > 0; --i) v[i] = shift ? (d[i] << shift) | (d[i - 1] >> (32 - shift)) : d[i];
    v[0] = d[0] << shift;
    u[nn] = shift ? n[nn - 1] >> (32 - shift) : 0;
    for (int i = nn - 1; i > 0; --i) u[i] = shift ? (n[i] << shift) | (n[i - 1] >> (32 - shift)) : n[i];
    u[0] = n[0] << shift;

    const int qn = nn - dn + 1;
    u32 q[kMaxDividendWords];
    if (dn == 1) {
        u64 rest = u[nn];
        for (int j = nn - 1; j >= 0; --j) {
            const u64 num = (rest << 32) | u[j];
            q[j] = static_cast<u32>(num / v[0]);
            rest = num % v[0];
        }
        u[0] = static_cast<u32>(rest);
        u[1] = 0;
    } else {
        for (int j = nn - dn; j >= 0; --j) {
            const u64 num = (u64{u[j + dn]} << 32) | u[j + dn - 1];
            u64 qhat = num / v[dn - 1];
            u64 rhat = num % v[dn - 1];
            while (qhat >> 32 != 0 || qhat * v[dn - 2] > ((rhat << 32) | u[j + dn - 2])) {
                --qhat;
                rhat += v[dn - 1];
                if (rhat >> 32 != 0) break;
            }
            std::int64_t t = 0;
            u64 borrow = 0;
            for (int i = 0; i < dn; ++i) {
                const u64 p = qhat * v[i];
                t = static_cast<std::int64_t>(u64{u[i + j]} - borrow - (p & 0xffffffffu));
                u[i + j] = static_cast<u32>(t);
                borrow = (p >> 32) - static_cast<u64>(t >> 32);
            }
            t = static_cast<std::int64_t>(u64{u[j + dn]} - borrow);
            u[j + dn] = static_cast<u32>(t);
            q[j] = static_cast<u32>(qhat);
            if (t < 0) {
                --q[j];
                u64 carry = 0;
                for (int i = 0; i < dn; ++i) {
                    carry += u64{u[i + j]} + v[i];
                    u[i + j] = static_cast<u32>(carry);
                    carry >>= 32;
                }
                u[j + dn] = static_cast<u32>(u[j + dn] + carry);
            }
        }
    }

    u32 r[kMaxDivisorWords];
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

void bn_mod_inverse(std::uint32_t* gcd, std::uint32_t* result, int len_m, const std::uint32_t* m, int len_a,
                    const std::uint32_t* a) {
    // Remainders r0, r1 and the magnitudes of a's coefficients s0, s1; the
    // coefficients alternate in sign, so the sign follows from the step.
    const int words = std::max(len_m, len_a) / 4 + 2;
    const int bytes = 4 * words;
    u32 r0[kMaxDivisorWords + 2] = {}, r1[kMaxDivisorWords + 2] = {}, s0[kMaxDivisorWords + 2] = {},
        s1[kMaxDivisorWords + 2] = {}, q[kMaxDivisorWords + 2] = {}, rest[kMaxDivisorWords + 2] = {},
        step[2 * kMaxDivisorWords + 4] = {};
    std::copy(m, m + len_m / 4, r0);
    std::copy(a, a + len_a / 4, r1);
    s1[0] = 1;
    bool s0_negative = false;  // coefficient 0 of m is zero: treat as non-negative
    bool s1_negative = false;
    while (significant_words(words, r1) != 0) {
        const int q_bytes = bn_divide(nullptr, rest, q, bytes, r1, bytes, r0);
        // s2 = s0 + q * s1 (magnitudes)
        u32 s2[kMaxDivisorWords + 2];
        std::copy(s0, s0 + words, s2);
        if (q_bytes == 4) {
            // One-word quotients are the common case: multiply-add in one pass.
            u64 carry = 0;
            for (int i = 0; i < words; ++i) {
                carry += u64{q[0]} * s1[i] + s2[i];
                s2[i] = static_cast<u32>(carry);
                carry >>= 32;
            }
        } else if (q_bytes > 0) {
            bn_multiply(step, q_bytes, q, bytes, s1);
            u64 carry = 0;
            for (int i = 0; i < words; ++i) {
                carry += u64{s2[i]} + step[i];
                s2[i] = static_cast<u32>(carry);
                carry >>= 32;
            }
        }
        std::copy(r1, r1 + words, r0);
        std::copy(rest, rest + words, r1);
        std::copy(s1, s1 + words, s0);
        std::copy(s2, s2 + words, s1);
        zero_words(s2, words);
        s0_negative = s1_negative;
        s1_negative = !s1_negative;
    }
    if (gcd != nullptr) {
        const int field = std::min(len_m, len_a) / 4;
        std::fill(gcd, gcd + field, 0u);
        std::copy(r0, r0 + std::min(field, words), gcd);
    }
    // result = s0 mod m, made non-negative.
    u32 reduced[kMaxDivisorWords + 2] = {};
    bn_divide(nullptr, reduced, nullptr, len_m, m, bytes, s0);
    if (s0_negative && significant_words(len_m / 4, reduced) != 0) {
        u32 positive[kMaxDivisorWords + 2];
        std::int64_t borrow = 0;
        for (int i = 0; i < len_m / 4; ++i) {
            const std::int64_t t = std::int64_t{m[i]} - reduced[i] - borrow;
            positive[i] = static_cast<u32>(t);
            borrow = t < 0 ? 1 : 0;
        }
        std::copy(positive, positive + len_m / 4, result);
        zero_words(positive, len_m / 4);
    } else {
        std::copy(reduced, reduced + len_m / 4, result);
    }
    for (u32* area : {r0, r1, s0, s1, q, rest, reduced}) zero_words(area, words);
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
    return static_cast<u32>(t0);
}

void bn_mod_exp_plain(std::uint32_t* result, int len_m, const std::uint32_t* m, const std::uint32_t* base,
                      int len_e, const std::uint32_t* exponent) {
    const int words = len_m / 4;
    u32 acc[kMaxDivisorWords] = {}, product[2 * kMaxDivisorWords];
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
