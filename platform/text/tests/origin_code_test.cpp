#include "platform/text/origin_code.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qnd::VerificarCodigoOrigem;

// The origin setup library's wording of the rule: remainder 0 or 1 gives 0,
// otherwise 11 minus the remainder.
int dv_independente(const std::string& digits) {
    int s = 0;
    const int n = static_cast<int>(digits.size()) + 1;
    for (std::size_t i = 0; i < digits.size(); ++i) s += (digits[i] - '0') * (n - static_cast<int>(i));
    const int r = s % 11;
    return r < 2 ? 0 : 11 - r;
}

struct Caso {
    char origem;
    const char* codigo;
    bool aceito;
};

TEST(CodigoOrigem, TableOfCodes) {
    const Caso casos[] = {
        {'R', "12345679", true},   // 1234567: sum 112, remainder 2, digit 9
        {'U', "12345679", true},
        {'R', "12345670", false},
        {'U', "12345678", false},
        {'R', "01839489", true},   // 0183948: sum 134, remainder 2, digit 9
        {'R', "01839483", false},  // the worked example's code fails its own rule
        {'B', "00112343", true},   // bank 001, agency 12343: d1 8 over 0011234, d2 3
        {'B', "00112340", false},
        {'B', "00112348", false},  // the first digit in place of the second
        {'R', "00000000", true},   // remainder 0 gives 0
        {'R', "1234567", false},   // seven digits
        {'R', "123456790", false}, // nine
        {'R', "1234567X", false},
        {'R', " 2345679", false},
        {'R', "", false},
        {'A', "12345679", false},  // no other origin has a code to check
        {'W', "12345679", false},  // read as U before the check
        {'J', "00112343", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(VerificarCodigoOrigem(c.origem, c.codigo), c.aceito) << c.origem << " " << c.codigo;
    }
}

TEST(CodigoOrigem, UnitCodesAgreeWithAnIndependentComputation) {
    unsigned semente = 12345;
    for (int i = 0; i < 300; ++i) {
        semente = semente * 1103515245u + 12345u;
        std::string base = std::to_string(1000000 + (semente >> 8) % 9000000);
        if (i % 3 == 0) base[0] = '0';
        const int dv = dv_independente(base);
        for (int d = 0; d <= 9; ++d) {
            const std::string codigo = base + static_cast<char>('0' + d);
            EXPECT_EQ(VerificarCodigoOrigem('R', codigo), d == dv) << codigo;
            EXPECT_EQ(VerificarCodigoOrigem('U', codigo), d == dv) << codigo;
        }
    }
}

TEST(CodigoOrigem, BankCodesAgreeWithAnIndependentComputation) {
    unsigned semente = 777;
    for (int i = 0; i < 300; ++i) {
        semente = semente * 1103515245u + 12345u;
        const std::string banco = std::to_string(100 + (semente >> 4) % 900).substr(i % 2);
        const std::string agencia4 = std::to_string(1000 + (semente >> 12) % 9000);
        std::string t = std::string(3 - banco.size(), '0') + banco + agencia4;
        const int d1 = dv_independente(t);
        const int d2 = dv_independente(t + static_cast<char>('0' + d1));
        for (int d = 0; d <= 9; ++d) {
            const std::string codigo = t + static_cast<char>('0' + d);
            EXPECT_EQ(VerificarCodigoOrigem('B', codigo), d == d2) << codigo;
        }
    }
}

}  // namespace
