/*
 * Turns random seed bytes into the two primes of an RSA key, and multiplies primes into a modulus.
 * generate_rsa_primes seeds p from the first half of the key buffer and q from the second.
 * find_strong_prime builds primes t, r and s from seed halves, with r ≡ 1 mod 2t, then searches
 * down from just below 2^(8h) for p ≡ 1 mod r and p ≡ -1 mod s. Every search goes through
 * next_prime, which walks the gaps sieve_candidates leaves, skips candidates whose c - 1 shares a
 * factor with the exponent, and confirms with is_probable_prime. Numbers are arrays of 32-bit
 * words, least significant first.
 */
#include "keymedia/crypto/keygen.hpp"

#include <algorithm>
#include <cstring>

#include "keymedia/crypto/bignum.hpp"
#include "keymedia/crypto/secure_zero.hpp"

namespace qnd::crypto {
namespace {

using U32 = std::uint32_t;
using U64 = std::uint64_t;

// This is the word count of the largest modulus; arrays of kWords + 1 leave one word above the
// top.
constexpr int kWords = kMaxModulusBytes / 4;

// Uses Horner's rule from the top word; rest stays below p, so (rest << 32) | x[i] fits in 64
// bits.
U32 remainder_small(int words, const U32* x, U32 p) {
    U64 rest = 0;
    for (int i = words - 1; i >= 0; --i) rest = ((rest << 32) | x[i]) % p;
    return static_cast<U32>(rest);
}

std::uint8_t get_byte(const U32* x, int k) { return static_cast<std::uint8_t>(x[k / 4] >> (8 * (k % 4))); }

void set_byte(U32* x, int k, std::uint8_t value) {
    const int shift = 8 * (k % 4);
    x[k / 4] = (x[k / 4] & ~(U32{0xFF} << shift)) | (U32{value} << shift);
}

}  // namespace

// Collects the first kSmallPrimeCount odd primes by trial division by the primes already found, up
// to the square root; 2 is omitted since candidates stay odd.
void build_small_primes(std::uint32_t* table) {
    int count = 0;
    for (U32 n = 3; count < kSmallPrimeCount; n += 2) {
        bool prime = true;
        for (int i = 0; i < count && table[i] * table[i] <= n; ++i) {
            if (n % table[i] == 0) {
                prime = false;
                break;
            }
        }
        if (prime) table[count++] = n;
    }
}

// Marks the positions k in a window of kSieveBits where start + 2kx (direction 0) or start - 2kx
// (direction 1) is divisible by a small prime, with x being step_factor mod p, or 1 without a
// factor. It then returns the unmarked positions as gaps: unmarked 0, 3, 4 give 0, 6, 2, so a
// first gap of 0 tests start itself.
int sieve_candidates(std::uint32_t* gaps, const std::uint32_t* small_primes, int direction,
                     const std::uint32_t* step_factor, int length, const std::uint32_t* start) {
    const int words = length / 4;
    U32 marked[kSieveBits / 32] = {};
    for (int i = 0; i < kSmallPrimeCount; ++i) {
        const U32 p = small_primes[i];
        const U32 x = step_factor != nullptr ? remainder_small(words, step_factor, p) : 1;
        U32 a = remainder_small(words, start, p);
        // Going up, the candidate is divisible when 2kx ≡ -start, so a is negated.
        if (direction == 0) a = (p - a) % p;
        if (x == 0) {
            // The step is a multiple of p: every position or none.
            if (a == 0) std::fill(marked, marked + kSieveBits / 32, ~U32{0});
            continue;
        }
        // If small_mod_inverse yields the inverse of 2x mod p, k is the first hit and every p-th
        // position after it is another. For example, p = 3, start ≡ 1, x = 1 going upward gives a
        // = 2 and k = 2·2 mod 3 = 1, and start + 2 ≡ 0.
        const U32 k = static_cast<U32>(U64{a} * small_mod_inverse(p, (2 * x) % p) % p);
        for (U32 position = k; position < static_cast<U32>(kSieveBits); position += p) {
            marked[position / 32] |= U32{1} << (position % 32);
        }
    }
    int count = 0, previous = 0;
    for (int position = 0; position < kSieveBits && count < kMaxGaps; ++position) {
        if (marked[position / 32] & (U32{1} << (position % 32))) continue;
        gaps[count++] = static_cast<U32>(2 * (position - previous));
        previous = position;
    }
    return count;
}

// Runs Miller–Rabin with four bases, writing n - 1 = d · 2^s with d odd; a base passes if base^d
// is 1, or if squaring reaches 1 only from n - 1. Returns 1 for probably prime, and 0 for
// composite, for n = 1, or when size_record_lookup leaves short_remainder null.
int is_probable_prime(int length, const std::uint32_t* number) {
    SizeRecord record;
    size_record_lookup(length, record);
    if (record.short_remainder == nullptr) return 0;
    const int words = length / 4;
    U32 d[kWords] = {}, n_minus_one[kWords] = {};
    std::copy(number, number + words, n_minus_one);
    for (int i = 0; i < words; ++i) {  // n - 1
        if (n_minus_one[i]-- != 0) break;
    }
    std::copy(n_minus_one, n_minus_one + words, d);
    if (std::all_of(d, d + words, [](U32 w) { return w == 0; })) return 0;
    int s = 0;
    while ((d[0] & 1) == 0) {
        for (int i = 0; i < words; ++i) d[i] = (d[i] >> 1) | (i + 1 < words ? d[i + 1] << 31 : 0);
        ++s;
    }
    U32 base[kWords] = {};
    for (int i = 0; i + 1 < words; ++i) base[i] = d[words - 1 - i];
    std::uint8_t plan[kPlanCapacity];
    const int slots = exponent_plan(plan, length, d);
    U32 x[kWords], product[2 * kWords];
    // The candidate may become a key's prime: leave none of it behind.
    auto wipe = [&] {
        secure_zero(d, sizeof d);
        secure_zero(base, sizeof base);
        secure_zero(x, sizeof x);
        secure_zero(product, sizeof product);
        secure_zero(n_minus_one, sizeof n_minus_one);
    };
    int verdict = 1;
    for (int round = 0; round < 4 && verdict == 1; ++round) {
        // Only the base's low byte is bumped, wrapping inside that byte, so the four rounds use
        // four different bases.
        base[0] = (base[0] & ~U32{0xFF}) | ((base[0] + 1) & 0xFF);
        run_plan(x, number, base, plan, slots, record);
        if (bn_is_one(length, x)) continue;
        bool passed = false;
        // Never reaching 1 in s squarings means base^(n-1) ≠ 1 mod n, and reaching 1 from anything
        // but n - 1 finds a nontrivial root; either proves n composite.
        for (int i = 0; i < s; ++i) {
            const bool was_minus_one = bn_compare(length, x, n_minus_one) == 0;
            bn_multiply(product, length, x, length, x);
            bn_divide(nullptr, x, nullptr, length, number, 2 * length, product);
            if (bn_is_one(length, x)) {
                passed = was_minus_one;
                break;
            }
        }
        if (!passed) verdict = 0;
    }
    wipe();
    return verdict;
}

// Steps candidate up (direction 0) or down (direction 1) by sieve gaps, times step_factor when
// given, until a candidate passes, then returns 1 with it left in place. Steps are even multiples
// of the factor, so the residue mod 2·factor holds. With a factor it returns 0 once the candidate
// leaves length bytes or, going down, its top bit clears; without a factor only a prime ends the
// loop.
int next_prime(const std::uint32_t* small_primes, int exponent_length, const std::uint32_t* exponent,
               int direction, const std::uint32_t* step_factor, int length, std::uint32_t* candidate) {
    const int words = length / 4;
    U32 gaps[kMaxGaps];
    int count = 0, used = 0;
    for (;;) {
        U32 gap;
        if (used == count) {
            count = sieve_candidates(gaps, small_primes, direction, step_factor, length, candidate);
            used = 0;
        }
        if (count == 0) {
            gap = 2 * kSieveBits;  // every position sieved out: move past them all
        } else {
            gap = gaps[used++];
        }
        // step = gap (times the factor), on words + 1 words
        U32 step[kWords + 1] = {};
        if (step_factor != nullptr) {
            U64 carry = 0;
            for (int i = 0; i < words; ++i) {
                carry += U64{step_factor[i]} * gap;
                step[i] = static_cast<U32>(carry);
                carry >>= 32;
            }
            step[words] = static_cast<U32>(carry);
        } else {
            step[0] = gap;
        }
        if (direction == 0) {
            bn_signed_add(length, step, candidate);
        } else {
            bn_signed_subtract(length, step, candidate);
        }
        if (step_factor != nullptr) {
            if (direction == 1 && (candidate[words - 1] >> 31) == 0) return 0;
            if (candidate[words] != 0) return 0;
        }
        if (exponent != nullptr) {
            U32 even[kWords] = {}, gcd[kWords] = {}, unused[kWords + 1];
            std::copy(candidate, candidate + words, even);
            // Candidates are odd, so this is c - 1; a common factor with the exponent would leave
            // the exponent no inverse mod p - 1.
            even[0] &= ~U32{1};
            bn_mod_inverse(gcd, unused, exponent_length, exponent, length, even);
            const bool coprime = bn_is_one(std::min(exponent_length, length), gcd);
            secure_zero(even, sizeof even);  // c - 1 of what may become a key's prime
            if (!coprime) continue;
        }
        if (is_probable_prime(length, candidate)) return 1;
    }
}

// Replaces the h seed bytes in number with a strong prime of h bytes. It makes up to restart_limit
// + 1 attempts, changing the seed after each failure, and returns false with number untouched if
// all fail.
bool find_strong_prime(int exponent_length, const std::uint32_t* exponent, int h, std::uint32_t* number,
                       int restart_limit) {
    const int half = h / 2;
    const int half_words = half / 4;
    const int words = h / 4;
    U32 small_primes[kSmallPrimeCount];
    build_small_primes(small_primes);
    // Every number below says something about the prime: all are wiped on return.
    struct Work {
        U32 seed[kWords];
        U32 t[kWords + 1], r[kWords + 1], s[kWords + 1];
        U32 rs[kWords], r_full[kWords], s_full[kWords], r_exp[kWords], s_exp[kWords], u[kWords], v[kWords];
        U32 power[kWords + 1], remainder[kWords + 1], p0[kWords + 1];
        U32 signed_rs[kWords + 1], signed_u[kWords + 1], signed_v[kWords + 1];
    } w;
    std::copy(number, number + words, w.seed);
    bool found = false;

    for (int restart = 0; restart <= restart_limit && !found; ++restart) {
        // Clears all members after seed, which comes first in this all-U32 struct.
        std::memset(&w.t, 0, sizeof w - sizeof w.seed);
        // t: the low half of the seed, odd, between 2^(8 half - 16) and 2^(8 half - 14).
        std::copy(w.seed, w.seed + half_words, w.t);
        w.t[0] |= 1;
        set_byte(w.t, half - 1, 0);
        set_byte(w.t, half - 2, static_cast<std::uint8_t>((get_byte(w.t, half - 2) & 2) | 1));
        next_prime(small_primes, 0, nullptr, 0, nullptr, half, w.t);

        // r = 1 mod 2t
        for (int i = half_words - 1; i >= 0; --i) w.r[i] = (w.t[i] << 1) | (i > 0 ? w.t[i - 1] >> 31 : 0);
        w.r[0] |= 1;
        const bool r_found = next_prime(small_primes, 0, nullptr, 0, w.t, half, w.r) == 1;

        // s: the high half of the seed, odd, its top byte 4 or 5.
        std::copy(w.seed + half_words, w.seed + words, w.s);
        w.s[0] |= 1;
        set_byte(w.s, half - 1, static_cast<std::uint8_t>((get_byte(w.s, half - 1) & 1) | 4));
        next_prime(small_primes, 0, nullptr, 0, nullptr, half, w.s);

        if (r_found) {
            // v - u is 1 mod r and -1 mod s.
            bn_multiply(w.rs, half, w.r, half, w.s);
            std::copy(w.r, w.r + half_words, w.r_full);
            std::copy(w.s, w.s + half_words, w.s_full);
            std::copy(w.r, w.r + half_words, w.r_exp);
            std::copy(w.s, w.s + half_words, w.s_exp);
            w.r_exp[0] &= ~U32{1};
            w.s_exp[0] &= ~U32{1};
            // Since r and s are odd primes and r_exp and s_exp are r - 1 and s - 1, u ≡ 0 mod r
            // and 1 mod s, while v ≡ 1 mod r and 0 mod s.
            bn_mod_exp(w.u, h, w.rs, w.r_full, half, w.s_exp);
            bn_mod_exp(w.v, h, w.rs, w.s_full, half, w.r_exp);

            // p0 = 2^(8h) - (2^(8h) mod rs) - rs + v - u, made odd.
            w.power[words] = 1;
            bn_divide(nullptr, w.remainder, nullptr, h, w.rs, h + 4, w.power);
            std::copy(w.rs, w.rs + words, w.signed_rs);
            std::copy(w.u, w.u + words, w.signed_u);
            std::copy(w.v, w.v + words, w.signed_v);
            // 2^(8h) minus its remainder is the largest multiple of rs not above it. One rs less,
            // plus v - u (which lies between -rs and rs), stays below 2^(8h) with p0 ≡ v - u mod
            // rs.
            w.p0[words] = 1;
            bn_signed_subtract(h, w.remainder, w.p0);
            bn_signed_subtract(h, w.signed_rs, w.p0);
            bn_signed_add(h, w.signed_v, w.p0);
            bn_signed_subtract(h, w.signed_u, w.p0);
            // rs is odd, so subtracting it fixes parity and keeps the residue.
            if ((w.p0[0] & 1) == 0) bn_signed_subtract(h, w.signed_rs, w.p0);

            if (next_prime(small_primes, exponent_length, exponent, 1, w.rs, h, w.p0) == 1) {
                std::copy(w.p0, w.p0 + words, number);
                found = true;
                break;
            }
        }
        // Out of range: change the seed's lowest bytes and build again.
        for (int k = 0; k < h / 4; ++k) set_byte(w.seed, k, static_cast<std::uint8_t>(get_byte(w.seed, k) + 1));
    }
    secure_zero(&w, sizeof w);
    return found;
}

// Reads length seed bytes from key and, on success, overwrites them with p then q, h bytes each.
// Returns 0 on success; 1 for a length other than 64, 96 or 128 or an exponent length outside 1 to
// h + 4; and 2 when no prime is found, leaving key unchanged.
int generate_rsa_primes(std::uint8_t* key, int length, const std::uint8_t* exponent, int exponent_length,
                        int restart_limit) {
    if (length != 64 && length != 96 && length != 128) return 1;
    const int h = length / 2;
    if (exponent_length <= 0 || exponent_length > h + 4) return 1;
    U32 e[kWords / 2 + 1] = {};
    bn_import(exponent_length, exponent, e);
    const int e_length = (exponent_length + 3) / 4 * 4;
    U32 p[kWords / 2], q[kWords / 2], q_seed[kWords / 2];
    bn_import(h, key, p);
    bn_import(h, key + h, q_seed);
    bool found = find_strong_prime(e_length, e, h, p, restart_limit);
    // Halves that lead to the same prime (a stuck random source) would make
    // the modulus p^2, which no private operation serves: q's seed then
    // changes as after a search that left its range, within the same bound.
    for (int restart = 0; found; ++restart) {
        std::copy(q_seed, q_seed + h / 4, q);
        found = find_strong_prime(e_length, e, h, q, restart_limit);
        if (!found || !std::equal(p, p + h / 4, q)) break;
        // Matching p again on the last allowed restart ends in failure.
        if (restart == restart_limit) found = false;
        for (int k = 0; k < h / 4; ++k) set_byte(q_seed, k, static_cast<std::uint8_t>(get_byte(q_seed, k) + 1));
    }
    if (found) {
        bn_export(h, p, key);
        bn_export(h, q, key + h);
    }
    secure_zero(p, sizeof p);
    secure_zero(q, sizeof q);
    secure_zero(q_seed, sizeof q_seed);
    return found ? 0 : 2;
}

// Multiplies key's two halves into length bytes of modulus; returns 1 unless each half is a
// positive multiple of four bytes and length fits within kMaxModulusBytes.
int rsa_modulus(const std::uint8_t* key, std::uint8_t* modulus, int length) {
    const int h = length / 2;
    if (h <= 0 || h % 4 != 0 || length > kMaxModulusBytes) return 1;
    U32 p[kWords / 2], q[kWords / 2], n[kWords];
    bn_import(h, key, p);
    bn_import(h, key + h, q);
    bn_multiply(n, h, p, h, q);
    bn_export(length, n, modulus);
    secure_zero(p, sizeof p);
    secure_zero(q, sizeof q);
    return 0;
}

}  // namespace qnd::crypto
