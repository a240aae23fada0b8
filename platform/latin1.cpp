/*
 * Converts UTF-8 to Latin-1 at run time and compares Latin-1 texts ignoring case through a
 * one-byte fold.
 */
#include "platform/latin1.hpp"

namespace qnd {

namespace {

// Lowers by adding 32: ASCII A to Z and 0xC0 to 0xDE except 0xD7, so 0xC7 becomes 0xE7; other
// bytes stay as they are.
unsigned char fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

}  // namespace

std::string latin1_from_utf8(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        unsigned cp = c;
        if (c >= 0x80) {
            // The lead byte gives the length: F0 to F4 four, E0 and up three, C2 to DF two; C0, C1
            // and continuation bytes get 0 and count as malformed.
            length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
            bool well_formed = length != 0 && i + length <= utf8.size();
            cp = length == 2 ? c & 0x1Fu : length == 3 ? c & 0x0Fu : c & 0x07u;
            for (std::size_t k = 1; well_formed && k < length; ++k) {
                const auto next = static_cast<unsigned char>(utf8[i + k]);
                well_formed = (next & 0xC0) == 0x80;
                cp = (cp << 6) | (next & 0x3Fu);
            }
            // Overlong forms are malformed, not a second spelling of a Latin-1 letter.
            if (well_formed && ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000))) well_formed = false;
            // One replacement and one byte on, so what follows is read afresh: C3 41 gives "?A".
            if (!well_formed) {
                out.push_back(replacement);
                i += 1;
                continue;
            }
        }
        // C3 A3 gives 0xE3; E2 82 AC decodes to 0x20AC, above 0xFF, so it becomes the replacement.
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : replacement);
        i += length;
    }
    return out;
}

bool latin1_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace qnd
