#pragma once
// The kit's unsigned multi-precision arithmetic, sized for RSA moduli of at
// most 1024 bits.
//
// Outside, a number is a big-endian byte string; inside, an array of 32-bit
// words, least significant first. Lengths are in bytes and, for every word
// routine, multiples of 4. Leading zero words are allowed everywhere. Results
// go to buffers the caller owns; nothing allocates.
//
// Signed work numbers (extended Euclid, CRT recombination, Miller-Rabin
// halving, prime search) are `len` bytes followed by one extra word holding
// the carry, borrow or sign: 0 non-negative, anything else below zero (two's
// complement across the whole).
#include <cstdint>

namespace qnd::crypto {

inline constexpr int kMaxModulusBytes = 128;
inline constexpr int kMaxDividendBytes = 256;

// Byte string <-> internal form; length bytes, a multiple of 4.
void bn_import(int length, const std::uint8_t* big_endian, std::uint32_t* words);
void bn_export(int length, const std::uint32_t* words, std::uint8_t* big_endian);
void bn_copy(int length, const std::uint32_t* source, std::uint32_t* destination);
void bn_fill(int length, std::uint8_t value, std::uint32_t* destination);

// 0 when equal, 1 when b is greater, -1 when a is greater.
int bn_compare(int length, const std::uint32_t* a, const std::uint32_t* b);

// Signed work numbers: len bytes plus the top word.
void bn_signed_add(int length, const std::uint32_t* a, std::uint32_t* x);       // x += a
void bn_signed_subtract(int length, const std::uint32_t* a, std::uint32_t* x);  // x -= a
int bn_signed_compare(int length, const std::uint32_t* a, const std::uint32_t* b);  // top word first, unsigned
void bn_halve(int length, std::uint32_t* x);                                     // arithmetic shift right
bool bn_is_one(int length, const std::uint32_t* x);

// product (len_a + len_b bytes) = a * b; both lengths non-zero.
void bn_multiply(std::uint32_t* product, int len_a, const std::uint32_t* a, int len_b, const std::uint32_t* b);

// remainder (len_d bytes) = n mod d; quotient = n div d when asked for.
// Returns the quotient's length in bytes (its words, lowest first, are what
// is written), 0 when n is zero or shorter than d (quotient untouched), or -1
// when d is zero (nothing written). divisor_length, when given, receives d's
// significant length in bytes. Any buffer may overlap n or d.
int bn_divide(int* divisor_length, std::uint32_t* remainder, std::uint32_t* quotient, int len_d,
              const std::uint32_t* d, int len_n, const std::uint32_t* n);

// result (len_m bytes) = a^-1 mod m by the extended Euclidean algorithm. No
// error when the inverse does not exist: pass gcd (as long as the shorter of
// m and a) and test it against one.
void bn_mod_inverse(std::uint32_t* gcd, std::uint32_t* result, int len_m, const std::uint32_t* m, int len_a,
                    const std::uint32_t* a);

// a^-1 mod m on single words, in 1..m-1.
std::uint32_t small_mod_inverse(std::uint32_t m, std::uint32_t a);

// Left-to-right square-and-multiply with the general multiply and division:
// result (len_m bytes) = base^exponent mod m. The base (len_m bytes) is not
// reduced first. An all-zero exponent gives 1.
void bn_mod_exp_plain(std::uint32_t* result, int len_m, const std::uint32_t* m, const std::uint32_t* base,
                      int len_e, const std::uint32_t* exponent);

// The size-specialised routines for the operand sizes 16, 24, 32, 48 and 64
// bytes (the halves of 256- to 1024-bit moduli). Any other size has no
// short-remainder entry: callers treat it as unsupported.
struct ModulusContext;
struct SizeRecord {
    void (*square)(std::uint64_t* product, const std::uint64_t* a);
    void (*multiply)(std::uint64_t* product, const std::uint64_t* a, const std::uint64_t* b);
    void (*short_remainder)(const ModulusContext& modulus, std::uint64_t* number);
    void (*fold)(const ModulusContext& modulus, const std::uint64_t* product, std::uint64_t* result);
    int size;
};
void size_record_lookup(int size, SizeRecord& record);

// Sliding-window exponentiation: an exponent is compiled into a plan over
// numbered power slots, then the plan runs for a modulus of a supported size.
inline constexpr int kPlanCapacity = 4096;
int window_width(int exponent_length);
// Writes the plan (at most kPlanCapacity bytes); returns the slot count.
int exponent_plan(std::uint8_t* plan, int exponent_length, const std::uint32_t* exponent);
// result = base^exponent mod modulus, both of record.size bytes; the base must
// already be below the modulus.
void run_plan(std::uint32_t* result, const std::uint32_t* modulus, const std::uint32_t* base,
              const std::uint8_t* plan, int slot_count, const SizeRecord& record);

// Convenience: plan and run in one call; false when the modulus size has no
// size record (nothing written).
bool bn_mod_exp(std::uint32_t* result, int size, const std::uint32_t* modulus, const std::uint32_t* base,
                int exponent_length, const std::uint32_t* exponent);

}  // namespace qnd::crypto
