/*
 * Checks fill_model against a table of cases built when the array is initialised. Markers take the
 * values in order, and a value's own text is never read as a marker. Markers without a value and
 * percent signs that start no marker stay as written. Extra values are dropped. %02 pads only a
 * one-digit non-negative number, not a text.
 */
#include "platform/text/fill.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qnd::fill_model;

TEST(FillModel, MarkersTakeTheValuesInTurn) {
    // Each `got` is computed while the array is built, before any comparison runs.
    const struct {
        const char* name;
        std::string got;
        const char* want;
    } cases[] = {
        {"texts", fill_model("Esta declaração (%s %s) foi transmitida.", {"CPF", "123.456.789-09"}),
         "Esta declaração (CPF 123.456.789-09) foi transmitida."},
        {"numbers and texts", fill_model("[%i : %s] %d%u", {-7, "falha", 3, 4u}), "[-7 : falha] 34"},
        {"marker at both ends", fill_model("%s-%s", {"a", "b"}), "a-b"},
        {"a one-digit number padded", fill_model("(%02i/%i)", {3, 2006}), "(03/2006)"},
        {"a two-digit number not", fill_model("(%02d)", {12}), "(12)"},
        {"a negative number not", fill_model("(%02i)", {-3}), "(-3)"},
        {"a one-digit text not", fill_model("(%02i)", {"3"}), "(3)"},
        {"a value is data", fill_model("%s|%s", {"%s%d", "x"}), "%s%d|x"},
        {"markers left over stay", fill_model("de %s de %s", {"maio"}), "de maio de %s"},
        {"values left over unused", fill_model("Versão %s", {"1.0", "sobra"}), "Versão 1.0"},
        {"no values", fill_model("%s%02i", {}), "%s%02i"},
        {"other percent signs stay", fill_model("100% %c: %%s %", {"x"}), "100% %c: %x %"},
        {"a marker cut short", fill_model("fim %", {"x"}), "fim %"},
        {"empty model", fill_model("", {"x"}), ""},
        {"empty value", fill_model("<%s>", {""}), "<>"},
    };
    // Failures print the case's name, since the table carries no index.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
