/*
 * Computes mod-11 weighted sums and check digits, and checks a digit at a given position, CNPJ
 * digits and the head-office branch.
 */
#include "platform/text/mod11.hpp"

namespace qnd {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

long mod11_weighted_sum(std::string_view digits, int top_weight) {
    long sum = 0;
    int weight = 2;
    // Counting down from size() stops after index 0 without the unsigned index wrapping. A top
    // weight below 2 keeps every weight at 2.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (!is_digit(digits[i])) return -1;
        sum += static_cast<long>(digits[i] - '0') * weight;
        weight = weight >= top_weight ? 2 : weight + 1;
    }
    return sum;
}

int mod11_digit_of_number(unsigned long long number) {
    const unsigned long long r = number % 11;
    // A remainder of 0 or 1 gives check digit 0, and any other remainder r gives 11 - r.
    return r < 2 ? 0 : static_cast<int>(11 - r);
}

int mod11_check_digit(std::string_view digits, int top_weight) {
    const long sum = mod11_weighted_sum(digits, top_weight);
    if (sum < 0) return -1;
    return mod11_digit_of_number(static_cast<unsigned long long>(sum));
}

// position is 1-based and names the check digit, which only the digits before it weight. Digits
// after it are ignored.
bool ConferirDigitoModulo11(std::string_view digits, std::size_t position, int top_weight) {
    if (position == 0 || position > digits.size()) return false;
    const char check = digits[position - 1];
    if (!is_digit(check)) return false;
    const long sum = mod11_weighted_sum(digits.substr(0, position - 1), top_weight);
    if (sum < 0) return false;
    // The check digit is weighted 1. For example, in "124" the sum 2*2 + 1*3 = 7 plus 4 is 11, so
    // the remainder is 0 and the check passes.
    const long r = (sum + (check - '0')) % 11;
    return r == 0 || (r == 1 && check == '0');
}

bool cnpj_check_digits_ok(std::string_view cnpj) {
    return cnpj.size() == 14 && ConferirDigitoModulo11(cnpj, 13, 9) && ConferirDigitoModulo11(cnpj, 14, 9);
}

bool cnpj_head_office_ok(std::string_view cnpj) {
    // Characters 8 to 11, the four after the first eight digits, must read "0001".
    return cnpj_check_digits_ok(cnpj) && cnpj.substr(8, 4) == "0001";
}

}  // namespace qnd
