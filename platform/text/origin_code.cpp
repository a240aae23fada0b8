/*
 * Checks an installation's 8-digit origin code by the mod-11 rule, with weights 2, 3, ... from the
 * right. The top weight is one more than the digit count, so the weights never wrap. R and U codes
 * check one digit over seven. B codes first compute an unstored digit over seven, then check the
 * stored last digit over those eight.
 */
#include "platform/text/origin_code.hpp"

#include "platform/text/mod11.hpp"

#include <algorithm>
#include <string>

namespace qnd {

namespace {

// The digits never outnumber the weights, so the weights never wrap.
int check_digit_of(std::string_view digits) {
    // For seven digits the weights run 8 down to 2: "1234567" sums to 112, which leaves 2, so the
    // digit is 9.
    return mod11_check_digit(digits, static_cast<int>(digits.size()) + 1);
}

}  // namespace

bool VerificarCodigoOrigem(char origin, std::string_view code) {
    if (code.size() != 8) return false;
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int last = code[7] - '0';
    switch (origin) {
        case 'R':
        case 'U':
            return check_digit_of(code.substr(0, 7)) == last;
        case 'B': {
            std::string first_eight(code.substr(0, 7));
            // Every character was checked as a digit above, so this never gets -1.
            first_eight += static_cast<char>('0' + check_digit_of(first_eight));
            return check_digit_of(first_eight) == last;
        }
        default:
            return false;
    }
}

}  // namespace qnd
