#pragma once
// Base64 (RFC 4648 alphabet, '=' padding) with the identification string's
// character limit.
namespace qnd {

// Encodes `length` bytes of `data` into `out` and returns the number of
// characters written. No terminator is written. Returns 0 at once when length
// or limit is 0; with a positive limit it stops as soon as `limit` characters
// are out (possibly inside a group); a negative limit means no limit.
int CodificarBase64(const char* data, int length, char* out, int limit);

}  // namespace qnd
