#pragma once
// The special-user-data file at 1792: u32 length, then the data, stored plain,
// in a checked slot or enciphered under the password, as its descriptor says.
#include <cstdint>

namespace qnd::keymedia {

// `key` is needed only when the file is enciphered. `room` bounds what is
// copied; a longer file gives QX_E_SUD_BUFFER_SMALL with its length in *length.
[[nodiscard]] std::uint32_t read_sud(std::uint32_t h, const std::uint8_t key[8], std::uint8_t* out, std::uint32_t room,
                       std::uint32_t* length);
[[nodiscard]] std::uint32_t write_sud(std::uint32_t h, const std::uint8_t key[8], const std::uint8_t* data,
                        std::uint32_t length);

}  // namespace qnd::keymedia
