#pragma once
// What the three engines of the quarterly forms (1994-1996, 1997-1998,
// 1999-2002) do alike around one validation: the opening up to the header
// line, a record's key and length, a control value that fails, the server's
// date in the return area, and the summary line of the report.
#include "validators/legacy/plvt/chaves.hpp"
#include "validators/legacy/plvt/execucao.hpp"
#include "validators/legacy/plvt/linha_antiga.hpp"
#include "validators/tables/tabela_plvt.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace qnd::plvt {

// Opens the files, marks the file unaltered so far (area 49) and loads the
// code table `nome_tabela`; then the header line is read into `cabecalho`.
// Each answers false after the failure is reported; the engine then ends
// rejected.
[[nodiscard]] bool abrir_declaracao(ExecucaoPlvt& e, tabelas::TabelaPlvt& tabela, const char* nome_tabela);
[[nodiscard]] bool ler_cabecalho(ExecucaoPlvt& e, LeitorAntigo& leitor, std::string_view& cabecalho);

// The next record line into `lida`, counted in `linha`; false when the file
// ends first (before its trailer), which is reported.
[[nodiscard]] bool ler_registro(ExecucaoPlvt& e, LeitorAntigo& leitor, int& linha, std::string_view& lida);

// The header line's key, then its length, against the first row of `chaves`.
void conferir_chave_cabecalho(ExecucaoPlvt& e, TabelaChaves chaves, const LinhaAntiga& h);

// Looks the line's key up and reports a key out of place (judged by the last
// row seen, `ultima`, which moves to this line's) or a length other than its
// row's. The row, or kSemChave.
[[nodiscard]] std::size_t conferir_chave(ExecucaoPlvt& e, TabelaChaves chaves, const LinhaAntiga& l, int linha,
                                         std::size_t& ultima);

// A debit whose group, code and periodicity are not in `tabela`: its code
// unknown, in another group, or with another periodicity; `periodo`, when
// given, names the period the debit is for.
void codigo_fora_da_tabela(ExecucaoPlvt& e, const tabelas::TabelaPlvt& tabela, const std::string& grupo,
                           const std::string& codigo, int linha, const std::string& periodo = {});

// A control value that does not match: reported, and the area says the file
// was altered.
void erro_controle(ExecucaoPlvt& e, int posicao, int linha);

// The server's date as the caller put it in the area (characters 10 to 17).
[[nodiscard]] std::string data_servidor(const ExecucaoPlvt& e);

// "CNPJ: 12.345.678/0001-95" from the 14 digits.
[[nodiscard]] std::string cnpj_pontuado(const std::string& cnpj);
// The summary before the header was read: the first digits of the number
// from the declaration's file name, and blank fields.
[[nodiscard]] std::string resumo_sem_cabecalho(const ExecucaoPlvt& e);

}  // namespace qnd::plvt
