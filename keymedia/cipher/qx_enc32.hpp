#pragma once
// The stand-alone DES library: the kit's block-cipher mode engine on its own,
// with all four modes and a settable CBC starting value. One engine per
// process; one cipher run at a time.
//
// Ordinals: 1 init_encrypt, 2 cont_encrypt, 3 end_encrypt, 4 set_IV.
#include <cstdint>

extern "C" {

// Starts a run: mode 1000 (ECB), 1001 (CBC), 2 or 1004 (feedback stream);
// decrypt non-zero deciphers. 0, or 0xA021 for any other mode.
std::uint32_t init_encrypt(std::uint32_t mode, const std::uint8_t* key, std::int32_t decrypt);
// Processes length bytes (ECB and CBC: whole blocks only, the tail of out is
// left alone). 0, or 0xA021 when no run is going.
std::uint32_t cont_encrypt(const std::uint8_t* in, std::uint8_t* out, std::uint32_t length);
// Ends the run and wipes its key; returns the mode that was running.
std::uint32_t end_encrypt();
// Sets the starting value of later CBC runs from at most 8 bytes; returns
// how many it took.
std::uint32_t set_IV(const std::uint8_t* iv, std::uint32_t length);
}
