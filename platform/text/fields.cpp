/*
 * Trims blanks, copies and appends with bounds, and tests for digits in C text fields.
 */
#include "platform/text/fields.hpp"

#include <cstring>

namespace qnd {

void aparar(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    // An all-blank text is empty by now, which also keeps the leading-blank loop from running past
    // the end.
    if (n == 0) return;
    std::size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The length n - lead + 1 includes the terminator.
    if (lead > 0) std::memmove(text, text + lead, n - lead + 1);
}

void copiar_limitado(char* dst, const char* src, std::size_t n) {
    std::size_t i = 0;
    for (; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
    // i is at most n, which is why dst needs n + 1 characters.
    dst[i] = '\0';
}

void anexar_limitado(char* dst, const char* src, std::size_t n) {
    // dst needs room for its own length plus n plus the terminator.
    copiar_limitado(dst + std::strlen(dst), src, n);
}

bool digitos_exceto_ultimo(const char* text) {
    const std::size_t n = std::strlen(text);
    // Writing i + 1 < n keeps the empty text from wrapping around.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace qnd
