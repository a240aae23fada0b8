#pragma once
// Helpers for the fixed text fields of records: trimming, bounded copy and
// append that always terminate, and the digit test of record consistency.
#include <cstddef>
#include <string_view>

namespace qnd {

// Removes trailing blanks, then leading blanks, in place.
void aparar(char* text);

// Copies at most n characters of src into dst and terminates dst at the
// end of what was copied; dst must hold n + 1 characters.
void copiar_limitado(char* dst, const char* src, std::size_t n);

// Appends at most n characters of src to dst and terminates it.
void anexar_limitado(char* dst, const char* src, std::size_t n);

// The same into a fixed field: never more than the field's width less one.
template <std::size_t W>
void copiar_campo(char (&field)[W], std::string_view src) {
    const std::size_t n = src.size() < W - 1 ? src.size() : W - 1;
    for (std::size_t i = 0; i < n; ++i) field[i] = src[i];
    field[n] = '\0';
}

template <std::size_t W>
void anexar_campo(char (&field)[W], std::string_view src) {
    std::size_t at = 0;
    while (at < W - 1 && field[at] != '\0') ++at;
    for (std::size_t i = 0; i < src.size() && at < W - 1; ++i) field[at++] = src[i];
    field[at] = '\0';
}

// True when every character but the last is a decimal digit (the empty text
// passes; the last character is not looked at).
bool digitos_exceto_ultimo(const char* text);

}  // namespace qnd
