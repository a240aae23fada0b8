/*
 * Lays digits into a mask in a separate buffer, or in place through a stack copy.
 */
#include "platform/text/masks.hpp"

#include <cstring>

namespace qnd {

void AplicarMascara(const char* digits, const char* mask, char* out) {
    std::size_t d = 0;
    std::size_t o = 0;
    for (const char* m = mask; *m != '\0'; ++m) {
        if (*m == '9') {
            // Literals before the first unfilled '9' are still written, so "1234" in "99/99/9999"
            // gives "12/34/". Digits beyond the mask are ignored.
            if (digits[d] == '\0') break;
            out[o++] = digits[d++];
        } else {
            out[o++] = *m;
        }
    }
    out[o] = '\0';
}

void AplicarMascaraNoLugar(char* text, const char* mask) {
    constexpr std::size_t kMaximo = 64;
    if (std::strlen(text) > kMaximo) return;
    // The output grows ahead of the input, so reading from text while writing to it would
    // overwrite digits not yet used.
    char copia[kMaximo + 1];
    std::strcpy(copia, text);
    AplicarMascara(copia, mask, text);
}

}  // namespace qnd
