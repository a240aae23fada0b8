#pragma once
// DES (FIPS 46): key schedule and the single-block function.
//
// The schedule keeps each 48-bit subkey as two 32-bit words laid out for the
// combined S-box/permutation tables, so a round is eight table look-ups.
#include <cstdint>

namespace qnd::crypto {

struct DesKeySchedule {
    std::uint32_t words[32];  // subkeys in the order the rounds use them
};

// Builds the schedule for enciphering (decrypt == false, subkeys 1..16) or
// deciphering (16..1). The low (parity) bit of every key byte is ignored.
void des_key_schedule(const std::uint8_t key[8], bool decrypt, DesKeySchedule& schedule);

// One block through the 16 rounds; in and out may be the same buffer.
void des_block(const DesKeySchedule& schedule, const std::uint8_t in[8], std::uint8_t out[8]);

// The same on the block held as two big-endian words (left, right): the form
// the chaining modes keep between blocks.
void des_block_words(const DesKeySchedule& schedule, std::uint32_t& left, std::uint32_t& right);

// Overwrites a schedule so no subkey stays in memory.
void wipe(DesKeySchedule& schedule);

}  // namespace qnd::crypto
