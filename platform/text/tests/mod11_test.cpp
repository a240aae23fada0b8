/*
 * Tests the mod-11 functions on known CNPJ numbers, on generated numbers and on their edge rules.
 * Generated CNPJs must pass their own check and fail with every other last digit. Positions
 * outside the text must fail. The weighted sum and the digit of a whole number are checked on
 * fixed values.
 */
#include "platform/text/mod11.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Published numbers of well-known companies and persons' test numbers, with
// the reason each is in the table.
TEST(Mod11, CnpjCheckDigitsOfKnownNumbers) {
    const struct {
        const char* cnpj;
        bool valid;
        const char* why;
    } cases[] = {
        {"11222333000181", true, "textbook number"},
        {"00000000000191", true, "leading zeros count as digits"},
        {"33000167000101", true, "first remainder 0, digit 0"},
        {"60701190000104", true, "first remainder 1, digit 0"},
        {"60701190000114", false, "first remainder 1 allows only 0"},
        {"10000017000100", true, "remainder 1 at the first digit"},
        {"10000001000190", true, "remainder 1 at the second digit"},
        {"10000001000191", false, "remainder 1 at the second digit allows only 0"},
        {"11222333000182", false, "second digit wrong"},
        {"11222333000171", false, "first digit wrong"},
        {"1122233300018", false, "13 digits"},
        {"112223330001810", false, "15 digits"},
        {"11222333 00181", false, "a blank inside"},
        {"11.222.333/0001-81", false, "punctuation is not cleaned"},
        {"", false, "empty"},
    };
    // Each failing row prints its number and the reason from its row.
    for (const auto& c : cases) EXPECT_EQ(qnd::cnpj_check_digits_ok(c.cnpj), c.valid) << c.cnpj << ": " << c.why;
}

TEST(Mod11, HeadOfficeNeedsBranchOneAndBothDigits) {
    const struct {
        const char* cnpj;
        bool head_office;
    } cases[] = {
        {"11222333000181", true},
        {"12345678000276", false},  // digits right, branch 0002
        {"11222333000180", false},  // branch 0001, second digit wrong
        {"1122233300018", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qnd::cnpj_head_office_ok(c.cnpj), c.head_office) << c.cnpj;
}

TEST(Mod11, CheckDigitMakesTheNumberPassItsOwnTest) {
    // CNPJ digits (top weight 9) and CPF digits (top weight 11, no wrap).
    EXPECT_EQ(qnd::mod11_check_digit("112223330001", 9), 8);
    // The second digit covers thirteen digits, so the weights 2..9 wrap once, to 2..6.
    EXPECT_EQ(qnd::mod11_check_digit("1122233300018", 9), 1);
    // With top weight 11, nine digits weigh 10..2 and ten weigh 11..2, so nothing wraps.
    EXPECT_EQ(qnd::mod11_check_digit("529982247", 11), 2);
    EXPECT_EQ(qnd::mod11_check_digit("5299822472", 11), 5);
    // Weights 10..2 give a sum of 210, which leaves 1 modulo 11, so the digit is 0.
    EXPECT_EQ(qnd::mod11_check_digit("123456789", 11), 0);
    EXPECT_EQ(qnd::mod11_check_digit("12a", 9), -1);
    for (int n = 0; n < 2000; ++n) {
        // n * 7919 stays below 16 million, so the number keeps eight digits and, with branch 0001,
        // the base has twelve.
        const std::string base = std::to_string(10000000 + n * 7919) + "0001";
        std::string cnpj = base + std::to_string(qnd::mod11_check_digit(base, 9));
        cnpj += std::to_string(qnd::mod11_check_digit(cnpj, 9));
        ASSERT_TRUE(qnd::cnpj_check_digits_ok(cnpj)) << cnpj;
        // Only the digit mod11_check_digit made may pass at position 14. Every other digit in that
        // place must fail.
        for (char d = '0'; d <= '9'; ++d) {
            if (d == cnpj[13]) continue;
            std::string outro = cnpj;
            outro[13] = d;
            ASSERT_FALSE(qnd::ConferirDigitoModulo11(outro, 14, 9)) << outro;
        }
    }
}

// Positions count from 1. Position 13 of a valid CNPJ is its first check digit, right over the
// twelve before it.
TEST(Mod11, PositionOutsideTheTextIsNotValid) {
    EXPECT_FALSE(qnd::ConferirDigitoModulo11("0", 0, 9));
    EXPECT_FALSE(qnd::ConferirDigitoModulo11("11222333000181", 15, 9));
    EXPECT_TRUE(qnd::ConferirDigitoModulo11("0", 1, 9)) << "a lone 0 weighs nothing";
    EXPECT_TRUE(qnd::ConferirDigitoModulo11("11222333000181", 13, 9)) << "the digits after the position are not read";
}

// The older quarterly declarations check a total's weighted sum, and then
// that sum taken whole, by the same remainder rule.
TEST(Mod11, WeightedSumAndTheDigitOfANumber) {
    EXPECT_EQ(qnd::mod11_weighted_sum("123456", 9), 77);          // 6*2 + 5*3 + 4*4 + 3*5 + 2*6 + 1*7
    EXPECT_EQ(qnd::mod11_weighted_sum("11111111", 5), 2 + 3 + 4 + 5 + 2 + 3 + 4 + 5) << "weights wrap after 5";
    // An empty text sums to 0; only a non-digit gives -1.
    EXPECT_EQ(qnd::mod11_weighted_sum("", 9), 0);
    EXPECT_EQ(qnd::mod11_weighted_sum("12 3", 9), -1);
    // Each digit follows the remainder: 10 leaves 10 and gives 1, 12 leaves 1 and gives 0, 13
    // leaves 2 and gives 9.
    const struct {
        unsigned long long number;
        int digit;
    } cases[] = {
        {0, 0}, {1, 0}, {2, 9}, {10, 1}, {11, 0}, {12, 0}, {13, 9}, {77, 0}, {78, 0}, {79, 9},
        {18446744073709551615ull, 7},  // the largest number leaves 4
    };
    for (const auto& c : cases) EXPECT_EQ(qnd::mod11_digit_of_number(c.number), c.digit) << c.number;
}

}  // namespace
