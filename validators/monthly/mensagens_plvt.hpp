#pragma once
// The validator's result codes and their messages, and the fixed texts of its
// error report. All texts are Latin-1.
#include <string_view>

namespace qnd::umbrevix {

enum CodigoPlvt : int {
    kAceita = 0,
    kDeclaracaoNaoAbre = 2,
    kCopiaNaoCriada = 3,
    kRelatorioNaoCriado = 4,
    kSistemaInvalido = 5,
    kCrcCabecalho = 6,
    kCabecalhoAusente = 7,
    kTabelaNaoCarregada = 8,
    kCrcRegistro = 9,
    kCrcArquivo = 10,
    kTraillerAusente = 11,
    kCrcTraillerRecibo = 12,
    kCrcRecibo = 13,
    kTraillerReciboAusente = 14,
    kTipoInexistente = 15,
    kCnpjInvalido = 16,
    kSituacaoInvalida = 17,
    kPeriodoInvalido = 18,
    kTipoDeclaracaoInvalido = 19,
    kDataEventoInvalida = 20,
    kTamanhoInvalido = 21,
    kTipoRegistroInvalido = 23,
    kListaDeErros = 27,
};

// The message of a code; empty for a code without one.
[[nodiscard]] std::string_view mensagem_do_codigo(int codigo);

// The report's heading: two title lines and the 70-dash rule, each with CR LF.
[[nodiscard]] std::string_view titulo_relatorio();
[[nodiscard]] std::string_view linha_tracejada();

}  // namespace qnd::umbrevix
