/*
 * Checks the two helpers every record goes through: qnd::reset must set the first listed ints to
 * -1, the second to 0, and every byte from dataServidor to the end to zero; qnd::copiar_campo must
 * cut text to the field's size less one and keep the terminator inside the field.
 */
#include "core/registro_declaracao.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Registro, ResetMarksUnknownFieldsAndClearsTheRest) {
    RegistroDeclaracao r;
    // Filling with 0x5A first makes any byte reset leaves alone show up as non-zero.
    std::memset(&r, 0x5A, sizeof r);
    qnd::reset(r);
    for (const int v : {r.modoChamada, r.anoExercicio, r.tipoDeclaracao, r.naturezaDeclarante, r.indicadorAuxiliar,
                        r.situacaoDeclaracao, r.periodo, r.anoPeriodo, r.indicadorPeriodo, r.colunaControle,
                        r.indicadorTipo}) {
        EXPECT_EQ(v, -1);
    }
    for (const int v : {r.entregaEmUnidade, r.volumeSeguinte, r.reciboDataCurta, r.permiteComprovante,
                        r.somenteComprovante, r.versaoPrograma, r.geradorNaoOficial, r.tipoCertificado,
                        r.tamanhoSelado, r.numeroLeiaute}) {
        EXPECT_EQ(v, 0);
    }
    // Every byte from dataServidor to the end of the struct, padding included, must be zero.
    const auto* texto = reinterpret_cast<const unsigned char*>(&r.dataServidor);
    const std::size_t resto = sizeof r - offsetof(RegistroDeclaracao, dataServidor);
    for (std::size_t i = 0; i < resto; ++i) ASSERT_EQ(texto[i], 0u) << "byte " << i;
}

TEST(Registro, SixtyCharacterNameEndsWithItsTerminatorInTheLastByte) {
    RegistroDeclaracao r;
    qnd::reset(r);
    std::memset(r.niContribuinte, 'X', sizeof r.niContribuinte);  // the next field must stay untouched
    // 63 characters leave only index 63 for the terminator.
    const std::string nome(63, 'N');
    qnd::copiar_campo(r.nomeContribuinte, nome);
    EXPECT_EQ(std::strlen(r.nomeContribuinte), 63u);
    EXPECT_EQ(r.nomeContribuinte[63], '\0');
    // The four extra characters are dropped, not spilled into niContribuinte.
    qnd::copiar_campo(r.nomeContribuinte, nome + "MAIS");
    EXPECT_EQ(std::strlen(r.nomeContribuinte), 63u);
    EXPECT_EQ(r.niContribuinte[0], 'X');
}

}  // namespace
