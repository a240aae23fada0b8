#pragma once
// Masks: fixed texts in which each '9' takes the next character of a number
// ("999.999.999-99", "99.999.999/9999-99", "9999999-9", "99/99/9999",
// "99/99/99", "99:99:99", "99.99.99.99.99").
namespace qnd {

inline constexpr char kMascaraCpf[] = "999.999.999-99";
inline constexpr char kMascaraCnpj[] = "99.999.999/9999-99";
inline constexpr char kMascaraImovel[] = "9999999-9";
inline constexpr char kMascaraData[] = "99/99/9999";
inline constexpr char kMascaraDataCurta[] = "99/99/99";
inline constexpr char kMascaraHora[] = "99:99:99";

// Writes `mask` into `out` with every '9' replaced by the next character of
// `digits`; `out` must hold the mask. When `digits` runs out before the mask
// does, `out` ends there.
void AplicarMascara(const char* digits, const char* mask, char* out);

// Rewrites `text` through `mask` in place; `text` must have room for the
// mask. A text longer than 64 characters is left as it is.
void AplicarMascaraNoLugar(char* text, const char* mask);

}  // namespace qnd
