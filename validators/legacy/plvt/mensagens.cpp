/*
 * Supplies the message entry a validator reports for a place of the table. One constant table of
 * 39 pairs serves all three generations. mensagem copies the entry for a place, then swaps in the
 * texts that differ for the two older generations; the two-digit numbers never change. Every text
 * is converted to Latin-1 when it is built.
 */
#include "validators/legacy/plvt/mensagens.hpp"

#include "platform/latin1.hpp"

namespace qnd::plvt {

namespace {

// Every text is a constant of static storage, so views of them stay valid.
constexpr auto kT1 = qnd::latin1(u8"Erro na Chave do registro Header");
constexpr auto kT2 = qnd::latin1(u8"Erro no tamanho do registro Header");
constexpr auto kT3 = qnd::latin1(u8"Hash inválido no registro Header");
constexpr auto kT4 = qnd::latin1(u8"Registro Header fora de sequência");
constexpr auto kT5 = qnd::latin1(u8"Ano-Calendário diferente \"98\" ou \"99\" no registro Header");
constexpr auto kT7 = qnd::latin1(u8"Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header");
constexpr auto kT8 = qnd::latin1(u8"Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header");
constexpr auto kT9 = qnd::latin1(u8"CNPJ inválido no registro Header");
constexpr auto kT10 = qnd::latin1(u8"CNPJ Responsável Gerador inválido no registro Header");
constexpr auto kT11 = qnd::latin1(u8"Chave do registro inválida");
constexpr auto kT12 = qnd::latin1(u8"Tamanho do registro inválido");
constexpr auto kT13 = qnd::latin1(u8"Hash do registro inválido");
constexpr auto kT14 = qnd::latin1(u8"Registro fora de sequência");
constexpr auto kT15 = qnd::latin1(u8"Chave do registro trailler inválida");
constexpr auto kT16 = qnd::latin1(u8"Tamanho do registro trailler inválido");
constexpr auto kT17 = qnd::latin1(u8"Hash do registro trailler inválido");
constexpr auto kT18 = qnd::latin1(u8"registro trailler fora de sequência");
constexpr auto kT19 = qnd::latin1(u8"CNPJ do Trailler diferente do CNPJ do Header");
constexpr auto kT20 = qnd::latin1(u8"Quantidade de registros do arquivo inválido");
constexpr auto kT24 = qnd::latin1(u8"Hash do Arquivo inválido");
constexpr auto kT25 = qnd::latin1(u8"Erro na abertura do Arquivo-Declaração");
constexpr auto kT26 = qnd::latin1(u8"Erro na leitura dos registro do Arquivo");
constexpr auto kT27 = qnd::latin1(u8"Declaracao sem erro ( OK )");
// The long text of place 28, with its closing clause. It is used by the 1999 and 1994-1996
// generations.
constexpr auto kT28 = qnd::latin1(
    u8"O prazo de entrega de PLVT retificadora é até a data prevista para entrega tempestiva da declaração original. "
    u8"Este pedido de alteração deve ser solicitado em processo administrativo (inc III do art. 8º da IN ZOL 126, de "
    u8"30/10/98).");
// Place 28 for the 1997-1998 generation: the same sentence without the clause that follows it.
constexpr auto kT28curta =
    qnd::latin1(u8"O prazo de entrega de PLVT retificadora é até a data prevista para entrega tempestiva da declaração original.");
constexpr auto kT29 = qnd::latin1(u8"Data de apresentação da declaração anterior ao início do trimestre declarado.");
constexpr auto kT30 = qnd::latin1(
    u8"PLVT complementar apresentada antes do prazo fixado para sua aceitação (Inc II do art. 8º da IN ZOL 126/98). Se "
    u8"necessário apresente uma PLVT retificadora.");
constexpr auto kT31 = qnd::latin1(u8"TOFG do Trailler diferente do TOFG do Header");
constexpr auto kT32 = qnd::latin1(u8"DATA DO EVENTO do Trailler diferente da DATA DO EVENTO do Header");
constexpr auto kT34 = qnd::latin1(u8"Erro de CNPJ/CPF");
constexpr auto kT35 = qnd::latin1(u8"Erro Ano Calendario nos DADOS CADASTRAIS");
constexpr auto kT36 = qnd::latin1(u8"FILLER diferente de Brancos ou Numerico");
constexpr auto kT37 = qnd::latin1(u8"Ausencia de Registros");
constexpr auto kT38 = qnd::latin1(u8"Recibo da Declaração corrompido");
constexpr auto kT39 = qnd::latin1(u8"DATA DO EVENTO inválida");

// The oldest table: its header texts end in "Header9694".
constexpr auto kV1 = qnd::latin1(u8"Erro na Chave do registro Header9694");
constexpr auto kV2 = qnd::latin1(u8"Erro no tamanho do registro Header9694");
constexpr auto kV3 = qnd::latin1(u8"Hash inválido no registro Header9694");
constexpr auto kV5 = qnd::latin1(u8"Ano-Calendário diferente \"94\", \"95\" ou \"96\" no registro Header9694");
constexpr auto kV7 = qnd::latin1(u8"Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header9694");
constexpr auto kV8 = qnd::latin1(u8"Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header9694");
constexpr auto kV9 = qnd::latin1(u8"CNPJ inválido no registro Header9694");
constexpr auto kV10 = qnd::latin1(u8"CNPJ Responsável Gerador inválido no registro Header9694");

// Indexed by place minus one, so the numbers do not follow the order of the places. Place 25 is
// "01", place 27 is "00" (the no-error entry), and place 28 is "40". Places 6, 21, 22, 23 and 33
// have empty texts here; the callers supply those texts.
constexpr Mensagem kTabela99[kTotalMensagens] = {
    {"11", kT1},  {"12", kT2},  {"13", kT3},  {"14", kT4},  {"15", kT5},  {"16", ""},  {"17", kT7},  {"18", kT8},
    {"19", kT9},  {"20", kT10}, {"21", kT11}, {"22", kT12}, {"23", kT13}, {"24", kT14}, {"31", kT15}, {"32", kT16},
    {"33", kT17}, {"34", kT18}, {"35", kT19}, {"36", kT20}, {"37", ""},  {"38", ""},  {"39", ""},  {"41", kT24},
    {"01", kT25}, {"02", kT26}, {"00", kT27}, {"40", kT28}, {"99", kT29}, {"98", kT30}, {"97", kT31}, {"96", kT32},
    {"95", ""},  {"94", kT34}, {"93", kT35}, {"92", kT36}, {"91", kT37}, {"42", kT38}, {"69", kT39},
};

}  // namespace

Mensagem mensagem(Geracao g, int posicao) {
    // Place 0 (kNaoCatalogado), negative places and places above 39 all give an empty Mensagem,
    // with both views empty.
    if (posicao < 1 || posicao > kTotalMensagens) return {};
    // The entry is copied, so the replacements below never alter the shared table.
    Mensagem m = kTabela99[posicao - 1];
    // The only change for 1997-1998 is the shorter text of place 28.
    if (g == Geracao::Plvt9897 && posicao == 28) m.texto = kT28curta;
    // The 1994-1996 generation replaces the header texts of places 1, 2, 3, 5, 7, 8, 9 and 10.
    // Place 4 keeps its 1999 text, and so does every place from 11 on.
    if (g == Geracao::Plvt9694) {
        switch (posicao) {
            case 1: m.texto = kV1; break;
            case 2: m.texto = kV2; break;
            case 3: m.texto = kV3; break;
            case 5: m.texto = kV5; break;
            case 7: m.texto = kV7; break;
            case 9: m.texto = kV9; break;
            case 10: m.texto = kV10; break;
            case 8: m.texto = kV8; break;
            default: break;
        }
    }
    // The returned views point into static constants, so they stay valid after the call.
    return m;
}

}  // namespace qnd::plvt
