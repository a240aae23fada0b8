/*
 * Lays the user identifier and user name into one blank-filled field at fixed offsets, then runs
 * the kit hash over that field followed by the modulus.
 */
#include <cstring>

#include "keymedia/crypto/digest.hpp"

namespace qnd::crypto {

bool certificate_fingerprint(std::uint32_t certificate_type, const char* user_id, const char* user_name,
                             const std::uint8_t* modulus, std::size_t modulus_length, std::uint8_t out[16]) {
    std::size_t id_limit, name_limit;
    switch (certificate_type) {
    case 1: id_limit = 12; name_limit = 20; break;
    case 2: id_limit = 32; name_limit = 32; break;
    default: return false;
    }
    // The buffer is sized for type 2 (32 + 32 bytes); type 1 hashes only its first 32 bytes, with
    // the name starting at byte 12.
    std::uint8_t field[64];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, user_id, strnlen(user_id, id_limit));
    std::memcpy(field + id_limit, user_name, strnlen(user_name, name_limit));
    KitHash hash;
    hash.update(field, id_limit + name_limit);
    hash.update(modulus, modulus_length);
    hash.finish(out);
    return true;
}

}  // namespace qnd::crypto
