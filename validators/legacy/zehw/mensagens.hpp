#pragma once
// The message tables of the error report. A check names its error by the
// 1-based row of its message; the report prints the row's two-character code
// and its text. Rows 5 and 6 (year and form type) carry each validator's own
// wording, so every validation gets a table of its own.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qnd::zehw {

struct LinhaMensagem {
    std::string_view codigo;  // two characters
    std::string_view texto;   // Latin-1, at most 60 bytes
};

enum class VarianteMensagens {
    Compartilhada,  // 38 rows: the 1999 form I and forms II to IV
    Cgc38,          // 38 rows with the older "CGC" wording: the 1998 form I
    Cgc37,          // the same without the receipt row: the 1995 and 1997 forms I
};

class TabelaMensagens {
public:
    // The variant as a fresh library holds it, with rows 5 and 6 replaced
    // when texts are given.
    explicit TabelaMensagens(VarianteMensagens variante, std::string_view linha5 = {},
                             std::string_view linha6 = {});

    std::size_t linhas() const { return linhas_.size(); }
    // Row `indice` (1-based); nullptr outside the table.
    const LinhaMensagem* linha(int indice) const;

private:
    std::vector<LinhaMensagem> linhas_;
};

// Message rows the checks use.
namespace msg {
inline constexpr int kChaveCabecalho = 1;
inline constexpr int kTamanhoCabecalho = 2;
inline constexpr int kControleCabecalho = 3;
inline constexpr int kSequenciaCabecalho = 4;
inline constexpr int kAno = 5;
inline constexpr int kTipoFormulario = 6;
inline constexpr int kTipoDeclaracao = 7;
inline constexpr int kSituacao = 8;
inline constexpr int kCnpj = 9;
inline constexpr int kCnpjGerador = 10;
inline constexpr int kChave = 11;
inline constexpr int kTamanho = 12;
inline constexpr int kControle = 13;
inline constexpr int kSequencia = 14;
inline constexpr int kChaveTrailer = 15;
inline constexpr int kTamanhoTrailer = 16;
inline constexpr int kControleTrailer = 17;
inline constexpr int kSequenciaTrailer = 18;
inline constexpr int kCnpjTrailer = 19;
inline constexpr int kQuantidade = 20;
inline constexpr int kQuantidade1 = 21;
inline constexpr int kQuantidade2 = 22;
inline constexpr int kQuantidade3 = 23;
inline constexpr int kControleArquivo = 24;
inline constexpr int kAbertura = 25;
inline constexpr int kLeitura = 26;
inline constexpr int kQuantidade4 = 28;
inline constexpr int kCaracteres = 29;
inline constexpr int kBrancosOuNumeros = 36;
inline constexpr int kAusencia = 37;
inline constexpr int kRecibo = 38;
}  // namespace msg

}  // namespace qnd::zehw
