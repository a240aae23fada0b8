#pragma once
// The kit's tunable settings: integer and string parameters by number, and
// the caption table of the built-in callback window.
#include <cstdint>
#include <string_view>

#include "keymedia/kit_state.hpp"

namespace qnd::keymedia {

namespace param {
inline constexpr std::uint32_t kAttemptLimit = 1;
inline constexpr std::uint32_t kClearBeforeFormat = 3;
inline constexpr std::uint32_t kMinPasswordLength = 4;
inline constexpr std::uint32_t kConfirmSignature = 6;
inline constexpr std::uint32_t kSudLength = 7;
inline constexpr std::uint32_t kSudEnciphered = 8;
inline constexpr std::uint32_t kSudChecked = 9;
inline constexpr std::uint32_t kTriesPerCall = 11;
inline constexpr std::uint32_t kValidityDays = 12;
inline constexpr std::uint32_t kShowUserName = 65;
inline constexpr std::uint32_t kShowUserId = 66;
inline constexpr std::uint32_t kFirstCaption = 40;
inline constexpr std::uint32_t kLastCaption = 64;
}  // namespace param

// Writes every default into the section (the first qx_on of an entry).
void reset_parameters(SharedData& d);

std::int32_t int_param(std::uint32_t index);
// Caption string 40..64 as stored (at most 64 characters).
std::string_view caption(std::uint32_t index);
// Replaces a caption for one call (used by certifying); no range check.
void put_caption(std::uint32_t index, std::string_view text);

std::uint32_t change_int_param(std::uint32_t h, std::uint32_t index, std::int32_t value);
std::uint32_t get_int_param(std::uint32_t index, std::uint32_t* out);
std::uint32_t change_str_param(std::uint32_t h, std::uint32_t index, const char* value);
std::uint32_t get_str_param(std::uint32_t index, char* out);

}  // namespace qnd::keymedia
