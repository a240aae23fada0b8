/*
 * Checks that a record and the send's own values (ValoresTransmissao) become a colon-separated
 * transmission header. The header is a fixed base followed by a tail whose fields depend on the
 * declaration type. Every case starts from one fully filled record, so each tail shows exactly
 * which fields its type adds and in what order. Free text goes out in base64 and is capped in
 * length. An origin of "R" or a signer identity adds parts before the tail.
 */
#include "core/cabecalho_transmissao.hpp"
#include "platform/text/fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qnd::copiar_campo;

// Every field any tail can read gets a recognisable value: "abc" shows up as "YWJj" and the
// dadosBaixa fields as B1 to B5. Because 4 and 2005 recur, a tail such as ":4:2005" is matched
// only as text.
RegistroDeclaracao registro(int tipo) {
    RegistroDeclaracao r;
    qnd::reset(r);
    r.tipoDeclaracao = tipo;
    copiar_campo(r.numeroControle, "0123456789");
    r.situacaoDeclaracao = 0;
    copiar_campo(r.crcSelado, "1234567890");
    copiar_campo(r.campoCabecalho1, "00");
    r.anoExercicio = 2005;
    copiar_campo(r.origem, "A");
    r.periodo = 4;
    r.anoPeriodo = 2005;
    r.indicadorPeriodo = 1;
    r.naturezaDeclarante = 2;
    r.numeroLeiaute = 2005;
    copiar_campo(r.niResponsavel, "11122233344");
    copiar_campo(r.numeroAuxiliar, "X123");
    copiar_campo(r.dataNascimento, "01021970");
    r.indicadorTipo = 3;
    copiar_campo(r.campoCabecalho2, "AB");
    copiar_campo(r.dataInicio, "01012005");
    copiar_campo(r.dataFim, "31032005");
    copiar_campo(r.dataEvento, "15042005");
    copiar_campo(r.textoLivre, "abc");
    copiar_campo(r.dadosBaixa1, "B1");
    copiar_campo(r.dadosBaixa2, "B2");
    copiar_campo(r.dadosBaixa3, "B3");
    copiar_campo(r.dadosBaixa4, "B4");
    copiar_campo(r.dadosBaixa5, "5");
    return r;
}

// Values the record does not hold: texto1111 appears only in type 1111's tail and tentativa 7 only
// in the tails of 531, 1130 and 1230. opcoes 6 appears where the origin is "R".
qnd::core::ValoresTransmissao valores() {
    qnd::core::ValoresTransmissao v;
    v.origem = "A";
    v.texto1111 = "T1111";
    v.tentativa = 7;
    v.opcoes = 6;
    v.modo_inicio = 4;
    return v;
}

// The part every type's header begins with, for the record above.
const std::string kBase = "0123456789:0:1234567890:A:00:2005::4";

// Types 0 and 1099 add nothing to the base. 60 and 1199 share the tail ":2", as do 1081 and 1298.
TEST(CabecalhoTransmissao, OneRowPerTailFormat) {
    const struct { int tipo; const char* cauda; } casos[] = {
        {0, ""},
        {9, ":AB"},
        {10, ":4:2005"},
        {1038, ":4:2005"},
        {32, ":1:4:2005:01012005:31032005:15042005"},
        {60, ":2"},
        {531, ":1:4:2005:01012005:31032005:15042005:7"},
        {1000, ":01021970:3"},
        {1009, ":AB:2:11122233344"},
        {1023, ":1:4:2005:11122233344:15042005"},
        {1025, ":1:11122233344:X123"},
        {1029, ":B1:B2:B3:B4:5:11122233344:1:2"},
        {1081, ":11122233344:2005:YWJj"},
        {1298, ":11122233344:2005:YWJj"},
        {1111, ":11122233344:T1111"},
        {1112, ":11122233344:4:2005"},
        {1339, ":11122233344"},
        {1117, ":2:::YWJj"},
        {1126, ":11122233344:X123"},
        {1137, ":1:4:2005:11122233344"},
        {1128, ":11122233344:4:2005:YWJj"},
        {1130, ":1:4:2005:01012005:31032005:15042005:7:11122233344"},
        {1642, ":4:2005:YWJj"},
        {1200, ":01021970:X123:3"},
        {1221, ":01021970:X123"},
        {1230, ":1:4:2005:01012005:31032005:15042005:7:11122233344:X123"},
        {1746, ":YWJj"},
        {1709, ":AB:2:YWJj"},
        {1420, ":01021970:X123:YWJj"},
        {1338, ":4:2005:11122233344"},
        {1896, ":2005:YWJj"},
        {1540, ":2:YWJj"},
        {1515, ":2:4:2005:YWJj"},
        {1643, ":2:2005:YWJj"},
        {1826, ":2005:YWJj"},
        {1725, ":1:11122233344:YWJj"},
        {1880, ":2:11122233344:2005:YWJj"},
        {1199, ":2"},
        {1099, ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(qnd::core::montar_cabecalho_transmissao(registro(c.tipo), valores()), kBase + c.cauda) << c.tipo;
    }
}

// Origin "R" adds opcoes, both agents and "000000" after the base, even for type 0.
TEST(CabecalhoTransmissao, OriginAndSignerParts) {
    RegistroDeclaracao r = registro(0);
    copiar_campo(r.origem, "R");
    auto v = valores();
    v.agente1 = "AG1";
    v.agente2 = "AG2";
    EXPECT_EQ(qnd::core::montar_cabecalho_transmissao(r, v), kBase + ":6:AG1:AG2:000000");

    r = registro(1300);
    // With a certificate type set, type 1300 puts the signer identity and the sealed size before
    // its free text.
    r.tipoCertificado = 1;
    copiar_campo(r.identidadeAssinante, "1:12345678909:NOME");
    r.tamanhoSelado = 4096;
    EXPECT_EQ(qnd::core::montar_cabecalho_transmissao(r, valores()), kBase + ":1:12345678909:NOME:4096:YWJj");
}

TEST(CabecalhoTransmissao, FreeTextInBase64UpToItsLimit) {
    RegistroDeclaracao r = registro(1300);
    r.textoLivre[0] = '\0';
    // An empty free text still leaves its separating colon.
    EXPECT_EQ(qnd::core::montar_cabecalho_transmissao(r, valores()), kBase + ":");

    // 412 bytes would take 552 base64 characters, but exactly 511 are expected after the colon, so
    // the limit sets the length. ":enp6" is the colon and the encoding of the first three 'z'.
    copiar_campo(r.textoLivre, std::string(412, 'z'));
    const std::string t = qnd::core::montar_cabecalho_transmissao(r, valores());
    EXPECT_EQ(t.size(), kBase.size() + 1 + 511);
    EXPECT_EQ(t.substr(kBase.size(), 5), ":enp6");
}

}  // namespace
