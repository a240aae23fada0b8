#pragma once
// Prime and RSA key generation: two strong primes by Gordon's method from a
// caller's seed, candidates sieved over 1024 small primes and accepted after
// four Miller-Rabin rounds. Deterministic: the same seed and exponent give
// the same key pair. Nothing survives a call.
#include <cstdint>

namespace qnd::crypto {

inline constexpr int kSmallPrimeCount = 1024;  // the odd primes 3 .. 8167
inline constexpr int kSieveBits = 8192;
inline constexpr int kMaxGaps = 200;
inline constexpr int kDefaultRestartLimit = 1000;

// The key buffer holds L seed bytes (L = 64, 96 or 128) and receives p (first
// half) and q (second half), big-endian. 0 done; 1 when L is not 64, 96 or
// 128; 2 when a prime search restarted more than restart_limit times. On 1
// and 2 the buffer is unchanged.
int generate_rsa_primes(std::uint8_t* key, int length, const std::uint8_t* exponent, int exponent_length,
                        int restart_limit = kDefaultRestartLimit);

// modulus (L bytes, big-endian) = p * q from the key buffer. 0 done; 1 when
// L/2 is not a multiple of 4 (or L is above 128).
int rsa_modulus(const std::uint8_t* key, std::uint8_t* modulus, int length);

// The strong prime of h bytes grown from the seed in `number` (internal form,
// h bytes), written back into it; exponent in internal form of
// exponent_length bytes (a multiple of 4). False, number unchanged, when the
// search restarted more than restart_limit times.
bool find_strong_prime(int exponent_length, const std::uint32_t* exponent, int h, std::uint32_t* number,
                       int restart_limit = kDefaultRestartLimit);

// The first kSmallPrimeCount odd primes, ascending, by trial division.
void build_small_primes(std::uint32_t* table);

// Searches from `candidate` (length bytes plus one overflow word) upward
// (direction 0) or downward (1) in steps of 2, or of 2 * step_factor when
// one is given, skipping sieved-out candidates and, with an exponent, those
// where gcd(e, c - 1) is not one. 1: candidate holds a probable prime;
// 0: it left its range (only with a step factor).
int next_prime(const std::uint32_t* small_primes, int exponent_length, const std::uint32_t* exponent,
               int direction, const std::uint32_t* step_factor, int length, std::uint32_t* candidate);

// Sieves kSieveBits positions from `start` and lists up to kMaxGaps gaps
// between the surviving positions (the first one counted from position 0);
// a gap g moves the candidate by g, or by g * step_factor. Returns the count.
int sieve_candidates(std::uint32_t* gaps, const std::uint32_t* small_primes, int direction,
                     const std::uint32_t* step_factor, int length, const std::uint32_t* start);

// Four Miller-Rabin rounds; length must be one of the arithmetic's five sizes.
int is_probable_prime(int length, const std::uint32_t* number);

}  // namespace qnd::crypto
