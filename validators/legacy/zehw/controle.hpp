#pragma once
// The control value every record carries just before its CR LF, in the three
// forms the generations of the validators use.
#include <cstdint>
#include <string>
#include <string_view>

namespace qnd::zehw {

struct ValorControle {
    bool calculado = false;  // false: the record is too short to carry one
    std::string texto;       // the value as the record must carry it
    bool confere = false;    // the record carries it where it belongs
};

// 1997-1999: the ten-digit CRC-32 text of the record's bytes before its last
// 12 (the control value and CR LF).
ValorControle controle_crc(std::string_view registro);

// 1995: over the first m = tamanho - 7 bytes, the sum of i * (byte i - 31);
// quotient plus remainder of that sum divided by m, as five digits at column
// m. `tamanho` is the record's length, or the fixed 87 of the trailer.
struct ValorControle95 : ValorControle {
    std::uint32_t valor = 0;
};
ValorControle95 controle_soma_1995(std::string_view registro, std::size_t tamanho);

// 1996: over the first m = length - 14 bytes, the sum of (byte i - 32) *
// (i mod 21 + 1) as ten digits and two mod-11 check digits, at column m. The
// number in digits 6 to 10 goes to the file's running total. A negative sum
// (bytes below the blank) has no such digits: the record carries no valid
// value.
struct ValorControle96 : ValorControle {
    long parcela = 0;
};
ValorControle96 controle_soma_1996(std::string_view registro);

}  // namespace qnd::zehw
