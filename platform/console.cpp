#include "platform/console.hpp"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cstdlib>
#include <filesystem>

namespace qnd::console {

namespace {

// The plain letters of Latin-1's letters 0xC0-0xFF, for a terminal that
// shows only ASCII; "?" where there is none (the multiplication and
// division signs).
constexpr std::array<const char*, 64> kPlainLetters = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "?", "o", "u", "u", "u", "u", "y", "th", "y",
};

std::string ascii_of(unsigned char c) {
    if (c >= 0xC0) return kPlainLetters[c - 0xC0];
    switch (c) {
        case 0xA0: return " ";   // no-break space
        case 0xAA: return "a";   // feminine ordinal, as in "1ª"
        case 0xBA: return "o";   // masculine ordinal, as in "1º"
        default: return "?";
    }
}

// "UTF-8", "utf8", "ISO-8859-1", "iso88591" -> "utf8", "iso88591".
std::string normalised(std::string_view codeset) {
    std::string out;
    for (const char c : codeset) {
        if (c == '-' || c == '_') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

Encoding from_codeset(std::string_view codeset) {
    const std::string n = normalised(codeset);
    if (n == "utf8") return Encoding::Utf8;
    if (n == "iso88591" || n == "iso885915") return Encoding::Latin1;
    return Encoding::Ascii;
}

// The locale name that decides the character set, by POSIX precedence.
std::string locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The character set a locale's name carries: "pt_BR.ISO-8859-1@euro" ->
// "ISO-8859-1"; none for a name without one.
std::string_view codeset_in_name(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    const auto at = name.find('@', dot);
    return name.substr(dot + 1, at == std::string_view::npos ? std::string_view::npos : at - dot - 1);
}

}  // namespace

Encoding terminal_encoding() {
    const std::string name = locale_name();
    // The installed locale answers for itself ("pt_BR" alone is Latin-1);
    // newlocale leaves the process's own locale alone.
    if (const locale_t loaded = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
        const Encoding e = from_codeset(::nl_langinfo_l(CODESET, loaded));
        ::freelocale(loaded);
        return e;
    }
    return from_codeset(codeset_in_name(name));
}

std::string from_latin1(std::string_view latin1, Encoding encoding) {
    if (encoding == Encoding::Latin1) return std::string(latin1);
    std::string out;
    out.reserve(latin1.size() + latin1.size() / 8);
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (encoding == Encoding::Utf8) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += c < 0xA0 ? "?" : ascii_of(c);
        }
    }
    return out;
}

std::string from_latin1(std::string_view latin1) { return from_latin1(latin1, terminal_encoding()); }

std::string program_name(const char* argv0, std::string_view fallback) {
    if (argv0 == nullptr || *argv0 == '\0') return std::string(fallback);
    const std::string name = std::filesystem::path(argv0).filename().string();
    return name.empty() ? std::string(fallback) : name;
}

}  // namespace qnd::console
