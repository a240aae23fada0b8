#pragma once
// The kit's 16-byte digests: MD5 (RFC 1321), MDC-2 with DES (ISO/IEC 10118-2)
// and the kit hash, a DES-based 128-bit hash used for certificate
// fingerprints. Each is a small value type: start, update any number of
// times, finish.
#include <cstddef>
#include <cstdint>

#include "keymedia/crypto/des.hpp"

namespace qnd::crypto {

class Md5 {
public:
    Md5() { reset(); }
    void reset();
    void update(const std::uint8_t* data, std::size_t length);
    void finish(std::uint8_t out[16]);

private:
    std::uint32_t state_[4];
    std::uint64_t bytes_;
    std::uint8_t buffer_[64];
};

// MDC-2's two standard initial values; the first is also the CBC starting
// value of the key-media kit's cipher engine.
inline constexpr std::uint8_t kMdc2FirstInitialValue[8] = {0x52, 0x52, 0x52, 0x52, 0x52, 0x52, 0x52, 0x52};
inline constexpr std::uint8_t kMdc2SecondInitialValue[8] = {0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25, 0x25};

// A last block shorter than 8 bytes is padded with zero bytes; the result is
// the two chaining values, first then second.
class Mdc2 {
public:
    Mdc2() { reset(); }
    void reset();
    void update(const std::uint8_t* data, std::size_t length);
    void finish(std::uint8_t out[16]);

private:
    void block(const std::uint8_t in[8]);
    std::uint8_t first_[8], second_[8];
    std::uint8_t buffer_[8];
    std::size_t filled_;
};

// The kit hash: DES under the all-zero key over 8-byte blocks, the last one
// zero-padded, no length appended; the empty message hashes to 16 zero bytes.
class KitHash {
public:
    KitHash() { reset(); }
    void reset();
    void update(const std::uint8_t* data, std::size_t length);
    void finish(std::uint8_t out[16]);

private:
    void block(const std::uint8_t in[8]);
    std::uint32_t a_[2], b_[2];  // the halves A and B, as big-endian words
    std::uint8_t buffer_[8];
    std::size_t filled_;
};

// The fingerprint of a certified key (digest type 4): the kit hash of a
// blank-filled field holding the user identifier (at most L1 characters) and,
// from L1, the user name (at most L2), its first L1 + L2 bytes followed by the
// modulus. L1/L2 are 12/20 for certificate type 1 and 32/32 for type 2; false
// for any other type. Texts end at their terminator or at their limit.
bool certificate_fingerprint(std::uint32_t certificate_type, const char* user_id, const char* user_name,
                             const std::uint8_t* modulus, std::size_t modulus_length, std::uint8_t out[16]);

void md5(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]);
void mdc2(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]);
void kit_hash(const std::uint8_t* data, std::size_t length, std::uint8_t out[16]);

}  // namespace qnd::crypto
