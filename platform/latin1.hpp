#pragma once
// Texts that leave the program as bytes (files, frames, exported buffers,
// message boxes) are Latin-1. Sources are UTF-8, and not every compiler we
// build with can change its execution character set, so the conversion is
// done here, at compile time, and both compilers give the same bytes.
//
//   static constexpr auto kAviso = qnd::latin1(u8"Não");   // 4E E3 6F
//   std::fputs(kAviso.c_str(), f);
//
// A character outside Latin-1 (above U+00FF) or malformed UTF-8 stops the
// build.
#include <cstddef>
#include <string>
#include <string_view>

namespace qnd {

template <std::size_t N>
struct Latin1Text {
    char bytes[N]{};        // zero-terminated; at most N-1 bytes used
    std::size_t length = 0;

    constexpr const char* c_str() const { return bytes; }
    constexpr std::size_t size() const { return length; }
    constexpr std::string_view view() const { return {bytes, length}; }
    std::string str() const { return std::string(bytes, length); }
    constexpr operator std::string_view() const { return view(); }
};

namespace detail {
[[noreturn]] inline void latin1_error(const char*) { throw "not Latin-1"; }
}  // namespace detail

template <std::size_t N>
consteval Latin1Text<N> latin1(const char8_t (&utf8)[N]) {
    Latin1Text<N> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i < N && utf8[i] != 0;) {
        const unsigned c = utf8[i];
        if (c < 0x80) {
            out.bytes[o++] = static_cast<char>(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < N) {
            const unsigned c2 = utf8[i + 1];
            if ((c2 & 0xC0) != 0x80) detail::latin1_error("malformed UTF-8");
            const unsigned cp = ((c & 0x1F) << 6) | (c2 & 0x3F);
            if (cp < 0x80 || cp > 0xFF) detail::latin1_error("outside Latin-1");
            out.bytes[o++] = static_cast<char>(static_cast<unsigned char>(cp));
            i += 2;
        } else {
            detail::latin1_error("outside Latin-1");
        }
    }
    out.bytes[o] = 0;
    out.length = o;
    return out;
}

// At run time, for texts that come from outside as UTF-8 (certificate
// names): each character outside Latin-1, and each malformed byte, becomes
// `replacement`.
std::string latin1_from_utf8(std::string_view utf8, char replacement = '?');

// Equal regardless of case, accented Latin-1 letters included ("AÇÃO" and
// "ação"): how the system compares the names of files, sections and keys.
bool latin1_iequals(std::string_view a, std::string_view b);

}  // namespace qnd
