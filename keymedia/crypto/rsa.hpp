#pragma once
// RSA public and private operations, and the message redundancy of the
// kit's signatures (ISO/IEC 9796-1).
//
// Blocks are L bytes, big-endian, L the modulus length; input and output may
// be the same buffer. The private key is p followed by q, L/2 bytes each,
// big-endian; no private exponent is kept: the operation derives what it
// needs from p, q and the public exponent on every call.
#include <cstdint>

namespace qnd::crypto {

// out = in^exponent mod modulus. 0 done; 1 when L is not a multiple of 4 or
// above 128, the modulus is zero, or the exponent is empty or longer than L
// (nothing written).
// The input is not reduced first: the caller keeps it below the modulus.
int rsa_public_operation(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* modulus, int modulus_length,
                         const std::uint8_t* exponent, int exponent_length);

// out = in^d mod pq through the Chinese remainder theorem. 0 done; 1 when
// L is not 32, 48, 64, 96 or 128, p or q is even, or the exponent is empty or
// longer than L (nothing written).
int rsa_private_operation(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* private_key,
                          int modulus_length, const std::uint8_t* exponent, int exponent_length);

// Builds the 2t-byte block of a message of message_bits bits
// (ceil(message_bits / 8) bytes, at most t). Returns false, writing nothing,
// for an empty message or one that does not fit.
bool add_redundancy(int message_bits, int block_length, const std::uint8_t* message, std::uint8_t* block);

// 1 when the block carries valid redundancy: message (at least t bytes) and
// message_bits receive the message; 0 otherwise (outputs untouched). The
// block itself is never changed.
int check_redundancy(int* message_bits, int block_length, const std::uint8_t* block, std::uint8_t* message);

}  // namespace qnd::crypto
