#pragma once
// What the command-line programs write to a terminal. The system's own texts
// are Latin-1 bytes (platform/latin1.hpp); a terminal shows them right only
// in its own character set, which the user's locale names. Every program
// that prints a system text, and the prompt service when it has no window,
// converts through here.
#include <string>
#include <string_view>

namespace qnd::console {

enum class Encoding {
    Utf8,    // a UTF-8 terminal: accents as two-byte sequences
    Latin1,  // an ISO-8859-1 (or -15) terminal: the bytes as they are
    Ascii,   // the C locale, or a character set we do not write: accents dropped
};

// The terminal's character set as the locale of the environment gives it
// (LC_ALL, else LC_CTYPE, else LANG). A locale that is named but not
// installed is taken by the character set its name carries
// ("pt_BR.ISO-8859-1"), since the terminal is what the name says.
[[nodiscard]] Encoding terminal_encoding();

// A Latin-1 text in `encoding`. In ASCII an accented letter becomes its
// plain letter ("Não" -> "Nao"), and any other character above 0x7F a '?'.
[[nodiscard]] std::string from_latin1(std::string_view latin1, Encoding encoding);

// The same in the terminal's encoding.
[[nodiscard]] std::string from_latin1(std::string_view latin1);

// The name a program was started under (the last part of argv[0]), for its
// usage and messages: an installed program is known by its installed name.
// `fallback` when argv[0] is missing or empty.
[[nodiscard]] std::string program_name(const char* argv0, std::string_view fallback);

}  // namespace qnd::console
