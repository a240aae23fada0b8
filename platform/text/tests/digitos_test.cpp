#include "platform/text/digitos.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(DigitosModulo11, KnownNumbers) {
    const struct { const char* numero; bool cpf; bool valido; } casos[] = {
        {"11144477735", true, true},
        {"52998224725", true, true},
        {"12345678909", true, true},
        {"00000000191", true, true},     // right digits; refusing it is the form's business
        {"10000000108", true, true},     // first digit from a remainder of 1
        {"11144477736", true, false},    // second digit off
        {"11144477745", true, false},    // first digit off
        {"12345678900", true, false},
        {"1114447773", true, false},     // one short
        {"111.444.777-35", true, false}, // punctuation is not cleaned here
        {"11222333000181", false, true},
        {"11444777000161", false, true},
        {"00000000000191", false, true},
        {"33000167000101", false, true},
        {"11222347000103", false, true}, // thirteenth digit 0 from a remainder of 1
        {"11222333000182", false, false},
        {"11222333000191", false, false},
        {"11222333000081", false, false},
        {"1122233300018", false, false},
        {"11.222.333/0001-81", false, false},
        {"1122233300018a", false, false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.cpf ? qnd::digitos_cpf_conferem(c.numero) : qnd::digitos_cnpj_conferem(c.numero), c.valido)
            << c.numero;
    }
}

TEST(DigitosModulo11, WeightsRestartAfterTheTopWeight) {
    // Ten nines: weights 2..9 then 2, 3 give a remainder of 1 (digit 0);
    // weights 2..11 give 9.
    EXPECT_EQ(qnd::digito_modulo11("9999999999", qnd::kPesoMaximoCnpj), 0);
    EXPECT_EQ(qnd::digito_modulo11("9999999999", qnd::kPesoMaximoCpf), 9);
    // A unit code of seven digits weighted 8..2: its digit is 9.
    EXPECT_EQ(qnd::digito_modulo11("1234567", 8), 9);
    EXPECT_EQ(qnd::digito_modulo11("1", 9), 9);
}

TEST(DigitosModulo11, RefusesWhatIsNotDigits) {
    EXPECT_EQ(qnd::digito_modulo11("", 9), -1);
    EXPECT_EQ(qnd::digito_modulo11("12a4", 9), -1);
    EXPECT_EQ(qnd::digito_modulo11("12 4", 9), -1);
    EXPECT_EQ(qnd::digito_modulo11("1234", 1), -1);
    EXPECT_FALSE(qnd::confere_digito_modulo11("7", 9));
    EXPECT_FALSE(qnd::confere_digito_modulo11("", 9));
    EXPECT_FALSE(qnd::confere_digito_modulo11("123-", 9));
}

// The other reading of the rule, as a form walks it: the sum with the check
// digit weighted 1 is a multiple of 11, or leaves 1 with a check digit of 0.
TEST(DigitosModulo11, AgreesWithTheSumOverTheWholeNumber) {
    std::mt19937 gerador(20240611);
    std::uniform_int_distribution<int> digito(0, 9);
    std::uniform_int_distribution<int> tamanho(1, 17);
    for (int i = 0; i < 5000; ++i) {
        std::string numero;
        for (int n = tamanho(gerador); n > 0; --n) numero += static_cast<char>('0' + digito(gerador));
        for (const int topo : {9, qnd::kPesoMaximoCpf}) {
            long soma = 0;
            int peso = 1;
            for (auto it = numero.rbegin(); it != numero.rend(); ++it) {
                soma += (*it - '0') * peso;
                peso = peso < topo ? peso + 1 : 2;
            }
            const bool inteiro = soma % 11 == 0 || (soma % 11 == 1 && numero.back() == '0');
            EXPECT_EQ(qnd::confere_digito_modulo11(numero, topo), numero.size() >= 2 && inteiro) << numero;
        }
    }
}

}  // namespace
