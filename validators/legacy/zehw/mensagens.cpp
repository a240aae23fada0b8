/*
 * Builds each validator's message table by copying the shared 38-row table of codes and texts. It
 * then swaps in the older CGC wording of four rows, drops the last row for one variant, and
 * replaces rows 5 and 6 with the caller's texts. linha reads rows 1-based.
 */
#include "validators/legacy/zehw/mensagens.hpp"

#include "platform/latin1.hpp"

namespace qnd::zehw {

namespace {

constexpr auto k01 = qnd::latin1(u8"Erro na Chave do registro Header");
constexpr auto k02 = qnd::latin1(u8"Erro no tamanho do registro Header");
constexpr auto k03 = qnd::latin1(u8"Hash inválido no registro Header");
constexpr auto k04 = qnd::latin1(u8"Registro Header fora de sequência");
constexpr auto k05 = qnd::latin1(u8"Ano-Calendário diferente \"98\" ou \"99\" no registro Header");
constexpr auto k06 = qnd::latin1(u8"Tipo Form. diferente de \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header");
constexpr auto k07 = qnd::latin1(u8"Tipo Declaração diferente de \"0\" ou \"1\" no registro Header");
constexpr auto k08 = qnd::latin1(u8"Situação Esp. não e \"0\", \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header");
constexpr auto k09 = qnd::latin1(u8"CNPJ inválido no registro Header");
constexpr auto k10 = qnd::latin1(u8"CNPJ Responsável Gerador inválido no registro Header");
constexpr auto k11 = qnd::latin1(u8"Chave do registro inválida");
constexpr auto k12 = qnd::latin1(u8"Tamanho do registro inválido");
constexpr auto k13 = qnd::latin1(u8"Hash do registro inválido");
constexpr auto k14 = qnd::latin1(u8"Registro fora de sequência");
constexpr auto k15 = qnd::latin1(u8"Chave do registro trailler inválida");
constexpr auto k16 = qnd::latin1(u8"Tamanho do registro trailler inválido");
constexpr auto k17 = qnd::latin1(u8"Hash do registro trailler inválido");
constexpr auto k18 = qnd::latin1(u8"registro trailler fora de sequência");
constexpr auto k19 = qnd::latin1(u8"CNPJ do Trailler diferente do CNPJ do Header");
constexpr auto k20 = qnd::latin1(u8"Quantidade de registros do arquivo inválido");
constexpr auto k21 = qnd::latin1(u8"Quantidade de registros Sócios 1 inválido");
constexpr auto k22 = qnd::latin1(u8"Quantidade de registros Sócios 2 inválido");
constexpr auto k23 = qnd::latin1(u8"Quantidade de registros Sócios 3 inválido");
constexpr auto k24 = qnd::latin1(u8"Hash do Arquivo inválido");
constexpr auto k25 = qnd::latin1(u8"Erro na abertura do Arquivo-Declaração");
constexpr auto k26 = qnd::latin1(u8"Erro na leitura dos registro do Arquivo");
constexpr auto k27 = qnd::latin1(u8"Declaracao sem erro ( OK )");
constexpr auto k28 = qnd::latin1(u8"Quantidade de registros Socios 4 inválido");
constexpr auto k29 = qnd::latin1(u8"Erro em campo de valores em REAL");
constexpr auto k30 = qnd::latin1(u8"Erro em campo NUMERICO");
constexpr auto k31 = qnd::latin1(u8"Erro em campo ALFANUMERICO");
constexpr auto k32 = qnd::latin1(u8"Erro de PERCENTUAL1");
constexpr auto k33 = qnd::latin1(u8"Erro de PERCENTUAL2");
constexpr auto k34 = qnd::latin1(u8"Erro de CNPJ/CPF");
constexpr auto k35 = qnd::latin1(u8"Erro Ano Calendario nos DADOS CADASTRAIS");
constexpr auto k36 = qnd::latin1(u8"FILLER diferente de Brancos ou Numerico");
constexpr auto k37 = qnd::latin1(u8"Ausencia de Registros");
constexpr auto k38 = qnd::latin1(u8"Recibo da Declaração corrompido");

// The older wording of the rows that name the company's number.
constexpr auto k09Cgc = qnd::latin1(u8"CGC inválido no registro Header");
constexpr auto k10Cgc = qnd::latin1(u8"CGC Responsável Gerador inválido no registro Header");
constexpr auto k19Cgc = qnd::latin1(u8"CGC do Trailler diferente do CGC do Header");
constexpr auto k34Cgc = qnd::latin1(u8"Erro de CGC/CPF");

// TabelaMensagens patches rows by position, so this order must hold. Index 8 is code "19", 9 is
// "20", 18 is "35", 33 is "94", and the last row, "42", is the one popped. The codes are not in
// numeric order; "01", "02" and "00" follow "41".
constexpr LinhaMensagem kCompartilhada[] = {
    {"11", k01}, {"12", k02}, {"13", k03}, {"14", k04}, {"15", k05}, {"16", k06}, {"17", k07},
    {"18", k08}, {"19", k09}, {"20", k10}, {"21", k11}, {"22", k12}, {"23", k13}, {"24", k14},
    {"31", k15}, {"32", k16}, {"33", k17}, {"34", k18}, {"35", k19}, {"36", k20}, {"37", k21},
    {"38", k22}, {"39", k23}, {"41", k24}, {"01", k25}, {"02", k26}, {"00", k27}, {"40", k28},
    {"99", k29}, {"98", k30}, {"97", k31}, {"96", k32}, {"95", k33}, {"94", k34}, {"93", k35},
    {"92", k36}, {"91", k37}, {"42", k38},
};

}  // namespace

TabelaMensagens::TabelaMensagens(VarianteMensagens variante, std::string_view linha5, std::string_view linha6)
    : linhas_(std::begin(kCompartilhada), std::end(kCompartilhada)) {
    // Both Cgc37 and Cgc38 get the CGC wording of the four rows; only Cgc37 also loses a row.
    if (variante != VarianteMensagens::Compartilhada) {
        linhas_[8].texto = k09Cgc;
        linhas_[9].texto = k10Cgc;
        linhas_[18].texto = k19Cgc;
        linhas_[33].texto = k34Cgc;
    }
    // After pop_back the table has 37 rows, so linha(38) returns nullptr for Cgc37. The patched
    // indices all lie below 37 and survive.
    if (variante == VarianteMensagens::Cgc37) linhas_.pop_back();
    // An empty text keeps the shared wording of row 5 (code "15") or row 6 (code "16").
    if (!linha5.empty()) linhas_[4].texto = linha5;
    if (!linha6.empty()) linhas_[5].texto = linha6;
}

// linha(1) gives code "11" and linha(27) gives "00". Zero, negative indices and anything past the
// size give nullptr; the < 1 test runs before the cast, so a negative value never wraps.
const LinhaMensagem* TabelaMensagens::linha(int indice) const {
    if (indice < 1 || static_cast<std::size_t>(indice) > linhas_.size()) return nullptr;
    return &linhas_[static_cast<std::size_t>(indice) - 1];
}

}  // namespace qnd::zehw
