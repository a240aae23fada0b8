#include "validators/legacy/plvt/mensagens.hpp"

#include "platform/latin1.hpp"

namespace qnd::plvt {

namespace {

// Every text is a constant of static storage, so views of them stay valid.
constexpr auto t1 = qnd::latin1(u8"Erro na Chave do registro Header");
constexpr auto t2 = qnd::latin1(u8"Erro no tamanho do registro Header");
constexpr auto t3 = qnd::latin1(u8"Hash inválido no registro Header");
constexpr auto t4 = qnd::latin1(u8"Registro Header fora de sequência");
constexpr auto t5 = qnd::latin1(u8"Ano-Calendário diferente \"98\" ou \"99\" no registro Header");
constexpr auto t7 = qnd::latin1(u8"Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header");
constexpr auto t8 = qnd::latin1(u8"Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header");
constexpr auto t9 = qnd::latin1(u8"CNPJ inválido no registro Header");
constexpr auto t10 = qnd::latin1(u8"CNPJ Responsável Gerador inválido no registro Header");
constexpr auto t11 = qnd::latin1(u8"Chave do registro inválida");
constexpr auto t12 = qnd::latin1(u8"Tamanho do registro inválido");
constexpr auto t13 = qnd::latin1(u8"Hash do registro inválido");
constexpr auto t14 = qnd::latin1(u8"Registro fora de sequência");
constexpr auto t15 = qnd::latin1(u8"Chave do registro trailler inválida");
constexpr auto t16 = qnd::latin1(u8"Tamanho do registro trailler inválido");
constexpr auto t17 = qnd::latin1(u8"Hash do registro trailler inválido");
constexpr auto t18 = qnd::latin1(u8"registro trailler fora de sequência");
constexpr auto t19 = qnd::latin1(u8"CNPJ do Trailler diferente do CNPJ do Header");
constexpr auto t20 = qnd::latin1(u8"Quantidade de registros do arquivo inválido");
constexpr auto t24 = qnd::latin1(u8"Hash do Arquivo inválido");
constexpr auto t25 = qnd::latin1(u8"Erro na abertura do Arquivo-Declaração");
constexpr auto t26 = qnd::latin1(u8"Erro na leitura dos registro do Arquivo");
constexpr auto t27 = qnd::latin1(u8"Declaracao sem erro ( OK )");
constexpr auto t28 = qnd::latin1(
    u8"O prazo de entrega de PLVT retificadora é até a data prevista para entrega tempestiva da declaração original. "
    u8"Este pedido de alteração deve ser solicitado em processo administrativo (inc III do art. 8º da IN ZOL 126, de "
    u8"30/10/98).");
constexpr auto t28curta =
    qnd::latin1(u8"O prazo de entrega de PLVT retificadora é até a data prevista para entrega tempestiva da declaração original.");
constexpr auto t29 = qnd::latin1(u8"Data de apresentação da declaração anterior ao início do trimestre declarado.");
constexpr auto t30 = qnd::latin1(
    u8"PLVT complementar apresentada antes do prazo fixado para sua aceitação (Inc II do art. 8º da IN ZOL 126/98). Se "
    u8"necessário apresente uma PLVT retificadora.");
constexpr auto t31 = qnd::latin1(u8"TOFG do Trailler diferente do TOFG do Header");
constexpr auto t32 = qnd::latin1(u8"DATA DO EVENTO do Trailler diferente da DATA DO EVENTO do Header");
constexpr auto t34 = qnd::latin1(u8"Erro de CNPJ/CPF");
constexpr auto t35 = qnd::latin1(u8"Erro Ano Calendario nos DADOS CADASTRAIS");
constexpr auto t36 = qnd::latin1(u8"FILLER diferente de Brancos ou Numerico");
constexpr auto t37 = qnd::latin1(u8"Ausencia de Registros");
constexpr auto t38 = qnd::latin1(u8"Recibo da Declaração corrompido");
constexpr auto t39 = qnd::latin1(u8"DATA DO EVENTO inválida");

// The oldest table: its header texts end in "Header9694".
constexpr auto v1 = qnd::latin1(u8"Erro na Chave do registro Header9694");
constexpr auto v2 = qnd::latin1(u8"Erro no tamanho do registro Header9694");
constexpr auto v3 = qnd::latin1(u8"Hash inválido no registro Header9694");
constexpr auto v5 = qnd::latin1(u8"Ano-Calendário diferente \"94\", \"95\" ou \"96\" no registro Header9694");
constexpr auto v7 = qnd::latin1(u8"Tipo Declaração diferente de \"O\",\"C\" ou \"R\" no registro Header9694");
constexpr auto v8 = qnd::latin1(u8"Situação Esp. não é \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header9694");
constexpr auto v9 = qnd::latin1(u8"CNPJ inválido no registro Header9694");
constexpr auto v10 = qnd::latin1(u8"CNPJ Responsável Gerador inválido no registro Header9694");

constexpr Mensagem kTabela99[kTotalMensagens] = {
    {"11", t1},  {"12", t2},  {"13", t3},  {"14", t4},  {"15", t5},  {"16", ""},  {"17", t7},  {"18", t8},
    {"19", t9},  {"20", t10}, {"21", t11}, {"22", t12}, {"23", t13}, {"24", t14}, {"31", t15}, {"32", t16},
    {"33", t17}, {"34", t18}, {"35", t19}, {"36", t20}, {"37", ""},  {"38", ""},  {"39", ""},  {"41", t24},
    {"01", t25}, {"02", t26}, {"00", t27}, {"40", t28}, {"99", t29}, {"98", t30}, {"97", t31}, {"96", t32},
    {"95", ""},  {"94", t34}, {"93", t35}, {"92", t36}, {"91", t37}, {"42", t38}, {"69", t39},
};

}  // namespace

Mensagem mensagem(Geracao g, int posicao) {
    if (posicao < 1 || posicao > kTotalMensagens) return {};
    Mensagem m = kTabela99[posicao - 1];
    if (g == Geracao::Plvt9897 && posicao == 28) m.texto = t28curta;
    if (g == Geracao::Plvt9694) {
        switch (posicao) {
            case 1: m.texto = v1; break;
            case 2: m.texto = v2; break;
            case 3: m.texto = v3; break;
            case 5: m.texto = v5; break;
            case 7: m.texto = v7; break;
            case 9: m.texto = v9; break;
            case 10: m.texto = v10; break;
            case 8: m.texto = v8; break;
            default: break;
        }
    }
    return m;
}

}  // namespace qnd::plvt
