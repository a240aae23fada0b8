#pragma once
// The message tables of the quarterly PLVT validators: 39 entries, each a
// two-digit number and a text; errors name an entry by its place (from 1).
// Places 6, 21, 22, 23 and 33 are templates: the entry is reported with its
// message formatted for the case.
#include <string_view>

namespace qnd::plvt {

enum class Geracao { Plvt99, Plvt9897, Plvt9694 };

struct Mensagem {
    std::string_view numero;  // two digits
    std::string_view texto;
};

inline constexpr int kTotalMensagens = 39;

// The entry at `posicao` (1 to 39) of a generation's table; {} outside it.
[[nodiscard]] Mensagem mensagem(Geracao g, int posicao);

// Places the engines name.
enum Posicao : int {
    kChaveCabecalho = 1,
    kTamanhoCabecalho = 2,
    kHashCabecalho = 3,
    kAnoCalendario = 5,
    kCodigoNaoPermitido = 6,
    kTipoDeclaracao = 7,
    kSituacaoEspecial = 8,
    kCnpj = 9,
    kCnpjGerador = 10,
    kChaveRegistro = 11,
    kTamanhoRegistro = 12,
    kHashRegistro = 13,
    kChaveTrailler = 15,
    kTamanhoTrailler = 16,
    kHashTrailler = 17,
    kCnpjTrailler = 19,
    kQuantidadeRegistros = 20,
    kPeriodicidade = 21,
    kGrupo = 22,
    kVigencia = 23,
    kHashArquivo = 24,
    kAberturaArquivo = 25,
    kLeituraRegistros = 26,
    kApresentacaoAnterior = 29,
    kTrimestreTrailler = 31,
    kEventoTrailler = 32,
    kUltimoTrimestre = 33,
    kReciboCorrompido = 38,
    kDataEvento = 39,
    kNaoCatalogado = 0,  // no place of the table: "Erro não catalogado"
};

}  // namespace qnd::plvt
