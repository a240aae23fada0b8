/*
 * Shared steps for the engines, all working through the ExecucaoPlvt passed in. They open the run
 * and load the code table, read the header and record lines and report read failures, and check
 * each line's key and length against a key table. They also explain a debit code that the code
 * table rejects, mark control failures in the return area, and format the summary text. Area
 * position 49 is set to '0' when the declaration is opened and to '1' by erro_controle, so opening
 * must come before any control error.
 */
#include "validators/legacy/plvt/motor_comum.hpp"

#include "platform/latin1.hpp"
#include "validators/legacy/plvt/mensagens.hpp"
#include "validators/legacy/plvt/textos.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/nome_controle.hpp"

namespace qnd::plvt {

namespace {
constexpr auto kPeriodo = qnd::latin1(u8" para o período de ");
// Appended after the CNPJ digits in resumo_sem_cabecalho to stand for the fields that are still
// blank.
constexpr auto kAntesCabecalho = qnd::latin1(u8" ° Trim        Situação:         Tipo:         ID:  \r\n");
}  // namespace

bool abrir_declaracao(ExecucaoPlvt& e, tabelas::TabelaPlvt& tabela, const char* nome_tabela) {
    if (!e.abrir()) return false;
    e.area(49, '0');
    if (tabela.carregar(tabelas::caminho_tabela(nome_tabela)) != tabelas::Carga::Ok) {
        e.erro(kAberturaArquivo, 0);
        return false;
    }
    return true;
}

bool ler_cabecalho(ExecucaoPlvt& e, LeitorAntigo& leitor, std::string_view& cabecalho) {
    if (!leitor.proxima(cabecalho)) {
        e.erro(kLeituraRegistros, 0);
        return false;
    }
    return true;
}

// linha only grows after a successful read, so a failed read is reported with the number of the
// last line that was read.
bool ler_registro(ExecucaoPlvt& e, LeitorAntigo& leitor, int& linha, std::string_view& lida) {
    if (!leitor.proxima(lida)) {
        e.erro(kLeituraRegistros, linha);
        return false;
    }
    ++linha;
    return true;
}

void conferir_chave_cabecalho(ExecucaoPlvt& e, TabelaChaves chaves, const LinhaAntiga& h) {
    if (!h.comeca(chaves[0].chave)) {
        e.erro(kChaveCabecalho, 1);
    } else if (!h.tamanho_confere(chaves[0].tamanho)) {
        e.erro(kTamanhoCabecalho, 1);
    }
}

// Expects at least one row in chaves, because the last row is taken as the trailer's. An unknown
// key is judged by ultima: 0 gives the header message, a row below the trailer gives the record
// message, and the trailer row gives the trailer message. With 4 rows (trailer 3) and ultima 2, it
// gives kChaveRegistro. ultima does not move on an unknown key.
std::size_t conferir_chave(ExecucaoPlvt& e, TabelaChaves chaves, const LinhaAntiga& l, int linha,
                           std::size_t& ultima) {
    const std::size_t trailler = chaves.size() - 1;
    const std::size_t pos = buscar_chave(chaves, l.texto);
    if (pos == kSemChave) {
        e.erro(ultima == 0 ? kChaveCabecalho : ultima < trailler ? kChaveRegistro : kChaveTrailler, linha);
        return pos;
    }
    ultima = pos;
    if (!l.tamanho_confere(chaves[pos].tamanho)) {
        // A length error picks its message by row 0 for the header, by a line starting "9" for the
        // trailer, and otherwise the record message.
        e.erro(pos == 0 ? kTamanhoCabecalho : l.comeca("9") ? kTamanhoTrailler : kTamanhoRegistro, linha);
    }
    return pos;
}

// Table entries carry the group in their first two characters and a periodicity character at index
// 7, as read below.
void codigo_fora_da_tabela(ExecucaoPlvt& e, const tabelas::TabelaPlvt& tabela, const std::string& grupo,
                           const std::string& codigo, int linha, const std::string& periodo) {
    const std::size_t do_codigo = tabela.buscar_codigo(grupo + codigo, 2, 5);
    if (do_codigo == tabelas::TabelaPlvt::kNpos) {
        e.erro(kCodigoNaoPermitido, linha, kCodigoTolmira.str() + codigo + kNaoDebito.str());
    } else if (tabela.codigos()[do_codigo].compare(0, 2, grupo) != 0) {
        e.erro(kGrupo, linha, kCodigoTolmiraMinusculo.str() + codigo + kNaoPertence.str() + nome_grupo(tabela.codigos()[do_codigo]));
    } else {
        // An empty periodo leaves out the period phrase entirely.
        const std::string para = periodo.empty() ? std::string() : kPeriodo.str() + periodo;
        e.erro(kPeriodicidade, linha,
               kCodigoTolmiraMinusculo.str() + codigo + para + " tem periodicidade " +
                   nome_periodicidade(tabela.codigos()[do_codigo][7]));
    }
}

void erro_controle(ExecucaoPlvt& e, int posicao, int linha) {
    e.erro(posicao, linha);
    e.area(49, '1');
}

// Copies area characters 10 to 17, eight in all, one at a time.
std::string data_servidor(const ExecucaoPlvt& e) {
    std::string data;
    for (std::size_t i = 10; i < 18; ++i) data += e.area(i);
    return data;
}

// For "12345678000195" it gives "CNPJ: 12.345.678/0001-95". With fewer than 12 characters, substr
// throws std::out_of_range.
std::string cnpj_pontuado(const std::string& cnpj) {
    return "CNPJ: " + cnpj.substr(0, 2) + "." + cnpj.substr(2, 3) + "." + cnpj.substr(5, 3) + "/" + cnpj.substr(8, 4) +
           "-" + cnpj.substr(12, 2);
}

std::string resumo_sem_cabecalho(const ExecucaoPlvt& e) {
    // A null path is passed on as an empty string.
    const std::string base = tabelas::base_curta(e.caminho() ? e.caminho() : "");
    return "CNPJ: " + campo(base, 0, 2) + "." + campo(base, 2, 3) + "." + campo(base, 5, 3) + " - \r\n" +
           kAntesCabecalho.str();
}

}  // namespace qnd::plvt
