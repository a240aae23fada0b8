#pragma once
// The system's CRC-32: the reflected CRC of ISO 3309 / V.42 (polynomial
// 0xEDB88320), chainable through a running value, and its ten-digit text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace qnd {

// Crc32 as every library of the system exports it:
// - length 0 returns 0 and leaves *running as it is;
// - a null data pointer returns *running (0 without running);
// - otherwise, when running is given, *running becomes the result, so a chain
//   that starts with *running = 0 ends with the CRC of the concatenation.
std::uint32_t crc32(const void* data, std::uint32_t length, std::uint32_t* running);

// The CRC of a whole buffer, no chaining.
std::uint32_t crc32_of(const void* data, std::size_t length);

// The CRC of A followed by B, from the CRC of A, the CRC of B and B's
// length, without reading the bytes again. A combiner keeps the operator
// of the last length it was given, so a run of equally long pieces (the
// records of a file) costs one carry-less multiplication each.
class Crc32Combiner {
public:
    std::uint32_t combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b);

private:
    std::uint64_t length_ = 0;
    std::uint32_t shift_ = 0x80000000u;  // x^(8 * length_) mod P; x^0 for length 0
};

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b);

// The CRC of everything `stream` still holds, read in blocks of 4,095 bytes
// as the system's file CRCs are chained; nullopt on a read error.
std::optional<std::uint32_t> crc32_of_stream(std::FILE* stream);

// Ten decimal digits with leading zeros, as records and frames carry it.
// `out` receives 10 characters and a terminator.
void crc_text(std::uint32_t crc, char out[11]);
std::string crc_text(std::uint32_t crc);

}  // namespace qnd
