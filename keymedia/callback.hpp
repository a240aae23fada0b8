#pragma once
// The user-interface callback: one per process, the built-in one at load.
// The kit draws nothing itself; every prompt, echo and key read is an event.
#include <cstddef>
#include <cstdint>

#include "keymedia/qxsoft32.h"

namespace qnd::keymedia {

namespace event {
inline constexpr std::uint32_t kOpen = 1;
inline constexpr std::uint32_t kClose = 2;
inline constexpr std::uint32_t kShowUser = 3;
inline constexpr std::uint32_t kEcho = 4;
inline constexpr std::uint32_t kErase = 5;
inline constexpr std::uint32_t kRefuse = 6;
inline constexpr std::uint32_t kProgressStep = 7;
inline constexpr std::uint32_t kInputDone = 8;
inline constexpr std::uint32_t kProgressStart = 9;
inline constexpr std::uint32_t kPrompt = 10;
inline constexpr std::uint32_t kEntryError = 11;
inline constexpr std::uint32_t kConfirmSignature = 12;
inline constexpr std::uint32_t kMessage = 13;
inline constexpr std::uint32_t kKey = 14;
}  // namespace event

inline constexpr std::uint32_t kPollKey = 0x2000;
inline constexpr std::uint32_t kEscape = 27;

qx_callback_fn install_callback(qx_callback_fn callback);  // nullptr restores the built-in one
std::uint32_t notify(std::uint32_t h, std::uint32_t ev, void* data, std::uint32_t value);

// Polls keys until one arrives.
std::uint32_t next_key(std::uint32_t h);

// Reads a typed password (at most 16 characters, a..z made upper case) into
// `text`; 0 or QX_E_ESCAPE (the typed text is wiped).
std::uint32_t read_typed_password(std::uint32_t h, char text[17], std::size_t* length);

// Fills `seed` for key generation from the system's random source, sending
// the callback the key and progress events of a keyboard-timing collection:
// a caller's window that counts them as keystrokes still fills its bar.
void collect_seed(std::uint32_t h, std::uint8_t* seed, std::uint32_t length);

// Bytes from the system's random source.
void system_random(std::uint8_t* out, std::size_t length);

// The callback used when a GUI exists (the small Qt piece registers it).
using GuiCallbackFn = std::uint32_t (*)(std::uint32_t handle, std::uint32_t event, void* data,
                                        std::uint32_t value, int* handled);

}  // namespace qnd::keymedia
