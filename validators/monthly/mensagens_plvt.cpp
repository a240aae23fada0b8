// Messages 2, 17, 19 and 20 are the system's texts with their slips mended
// (a missing verb, a stray blank, quotes run together, "Dara" for "Data").
#include "validators/monthly/mensagens_plvt.hpp"

#include "platform/latin1.hpp"

namespace qnd::umbrevix {

namespace {

// Each message is a constexpr Latin-1 text, as the header requires. mensagem_do_codigo hands out
// views of this static storage, which stay valid for the whole run.
constexpr auto k2 = qnd::latin1(u8"Não foi possível abrir o arquivo da declaração.");
constexpr auto k3 = qnd::latin1(u8"Não foi possível criar o arquivo validado.");
constexpr auto k4 = qnd::latin1(u8"Não foi possível criar o arquivo de erro.");
constexpr auto k5 = qnd::latin1(u8"Sistema inválido.");
constexpr auto k6 = qnd::latin1(u8"CRC do registro header inválido.");
constexpr auto k7 = qnd::latin1(u8"Registro header ausente.");
constexpr auto k8 = qnd::latin1(u8"Não foi possível carregar a tabela de códigos de tributos para validação.");
constexpr auto k9 = qnd::latin1(u8"CRC do registro inválido.");
constexpr auto k10 = qnd::latin1(u8"CRC do arquivo declaração inválido.");
constexpr auto k11 = qnd::latin1(u8"Registro trailler da declaração ausente.");
constexpr auto k12 = qnd::latin1(u8"CRC do registro trailler do recibo inválido.");
constexpr auto k13 = qnd::latin1(u8"CRC do registro de recibo inválido.");
constexpr auto k14 = qnd::latin1(u8"Registro trailler do recibo ausente.");
constexpr auto k15 = qnd::latin1(u8"O tipo de declaração informado como parâmetro para validação não existe.");
constexpr auto k16 = qnd::latin1(u8"CNPJ inválido no registro Header.");
constexpr auto k17 = qnd::latin1(
    u8"A Situação Especial não é \"0\", \"1\", \"2\", \"3\", \"4\", \"5\" ou \"6\" no registro Header da declaração.");
constexpr auto k18 = qnd::latin1(u8"Período de competência inválido no registro Header da declaração.");
constexpr auto k19 = qnd::latin1(u8"Tipo Declaração diferente de \"0\" ou \"1\" no registro Header");
constexpr auto k20 = qnd::latin1(u8"Data do Evento inválida no registro Header.");
constexpr auto k21 = qnd::latin1(u8"Tamanho do registro inválido.");
// Code 22 has no message, so mensagem_do_codigo(22) takes the default branch.
constexpr auto k23 = qnd::latin1(u8"Tipo de registro inválido.");

// In Latin-1 each accented letter is one byte, so each title line is exactly 70 characters before
// its CR LF. That matches the dash rule and the 70-column wrap of report entries.
constexpr auto kTitulo = qnd::latin1(
    u8"MINISTÉRIO DA BREVONI     DECL.DÉBITOS E CRÉDITOS TRIBUTÁRIOS FEDERAIS\r\n"
    u8"SECRETARIA DA TOLMIRA VOVARUR           RELATÓRIO DE ERROS NA RECEPÇÃO\r\n"
    u8"----------------------------------------------------------------------\r\n");
// The rule is plain ASCII, so no Latin-1 conversion is needed. Its 70 dashes equal the third line
// of the title.
constexpr std::string_view kTracejado = "----------------------------------------------------------------------\r\n";

}  // namespace

// The list code 27 has no case here. texto_codigo() of such an exception stays empty and is looked
// up again on each call, because only a non-empty result is cached.
std::string_view mensagem_do_codigo(int codigo) {
    switch (codigo) {
        case 2: return k2;
        case 3: return k3;
        case 4: return k4;
        case 5: return k5;
        case 6: return k6;
        case 7: return k7;
        case 8: return k8;
        case 9: return k9;
        case 10: return k10;
        case 11: return k11;
        case 12: return k12;
        case 13: return k13;
        case 14: return k14;
        case 15: return k15;
        case 16: return k16;
        case 17: return k17;
        case 18: return k18;
        case 19: return k19;
        case 20: return k20;
        case 21: return k21;
        case 23: return k23;
        // Codes 0, 1, 22, 27 and any unknown value reach this branch and get an empty view.
        default: return {};
    }
}

// Both texts are static, so callers may keep the views.
std::string_view titulo_relatorio() { return kTitulo; }
std::string_view linha_tracejada() { return kTracejado; }

}  // namespace qnd::umbrevix
