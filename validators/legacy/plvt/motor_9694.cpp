// The 1994-1996 engine (forms of 1993 to 1996, one month each). Lines: the
// header "KOLVEX" (CNPJ at 34-47, where identification reads it); the '1'
// record: year YY 15-16 and month 17-18 of the taxable event, kind 19 (O, R),
// name 20-69, special situation 103 (blank or 1-6), event date DDMMYY
// 104-109; '2' debits: a count n (one digit) at 19 and n items of 35
// characters from 22, each beginning with a 5-digit tax code; the control
// record '3', whose 7 characters at 4-10 check the running positional total
// of the lines before it; the trailer "99": CNPJ 23-36, the number of lines
// before it at 43-47. The last line may end in CR and 0x1A.
#include "platform/latin1.hpp"
#include "platform/text/mod11.hpp"
#include "validators/legacy/plvt/linha_antiga.hpp"
#include "validators/legacy/plvt/motor_comum.hpp"
#include "validators/legacy/plvt/motores.hpp"
#include "validators/legacy/plvt/textos.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/datas.hpp"
#include "validators/tables/nome_controle.hpp"
#include "validators/tables/tabela_plvt.hpp"

#include <cstdio>

namespace qnd::plvt {

namespace {

// The most bytes one line may take. LeitorAntigo cuts any longer run of bytes at this size.
constexpr std::size_t kLinhaMaxima = 2048;
// Debit items start at position 22 and take 35 characters each. A body of 127 characters therefore
// holds (127 - 22) / 35 = 3 items.
constexpr std::size_t kInicioItens = 22;
constexpr std::size_t kTamanhoItem = 35;
constexpr auto kMofg = qnd::latin1(u8"° Mofg. ");

// Anything other than a digit gives -1, so a blank count skips the debit checks.
int digito(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

class Motor9694 {
public:
    // The summary is built on demand from this engine's fields. It shows whatever header and '1'
    // record had been read when it is asked for.
    explicit Motor9694(const ArgumentosPlvt& a) : e_(a, Geracao::Plvt9694, [this] { return resumo(); }) {}

    int executar() {
        if (!abrir_declaracao(e_, tabela_, tabelas::kTabela96)) return e_.terminar(kRejeitada, {});
        LeitorAntigo leitor(e_.entrada(), kLinhaMaxima);
        std::string_view lida;
        if (!ler_cabecalho(e_, leitor, lida)) return e_.terminar(kRejeitada, {});
        linha_ = 1;
        cabecalho_ = std::string(lida);
        cabecalhoLido_ = true;
        // Passing true lets the header also end in CR and 0x1A.
        const LinhaAntiga h = LinhaAntiga::de(cabecalho_, true);
        conferir_chave_cabecalho(e_, chaves_, h);
        if (!h.controle_confere()) erro_controle(e_, kHashCabecalho, 1);
        if (!cnpj_check_digits_ok(h.campo(34, 14))) e_.erro(kCnpj, 1);
        // Each line's body is copied out only while no error has been recorded. After the first
        // error, copying stops for good.
        if (e_.erros() == 0) e_.copiar(h.corpo);
        const int rc = ler_registros(leitor);
        // A stop code from ler_registros wins. Otherwise any recorded error rejects the file. The
        // closing value is "000" plus the seven characters of the '3' record, or "000" and seven
        // blanks when no '3' record was seen.
        return e_.terminar(rc != kAceita ? rc : e_.erros() > 0 ? kRejeitada : kAceita, "000" + controle_);
    }

private:
    std::string d(std::size_t de, std::size_t n) const { return campo(dados_, de, n); }

    std::string resumo() const {
        if (!cabecalhoLido_) return resumo_sem_cabecalho(e_);
        const std::string cnpj = campo(LinhaAntiga::de(cabecalho_, true).texto, 34, 14);
        // Before a '1' record is read, dados_ is empty, so these fields are blanks. A month that
        // is not two digits is shown as 0.
        const char tipo = d(19, 1)[0];
        const char situacao = d(103, 1)[0];  // blank: normal
        const int mes = tabelas::digitos(d(17, 2), 0, 2);
        return cnpj_pontuado(cnpj) + " - " + d(20, 42) + "\r\n" + std::to_string(mes < 0 ? 0 : mes) + kMofg.str() +
               d(15, 2) + kSituacao.str() + nome_situacao_antiga(situacao == ' ' ? '0' : situacao) + "  Tipo: " +
               (tipo == 'O' ? "Orig." : tipo == 'R' ? "Retif" : "") + "  ID:  \r\n";
    }

    int ler_registros(LeitorAntigo& leitor) {
        // The trailer is the last key of the table. Reaching it ends the loop.
        const std::size_t trailler = chaves_.size() - 1;
        std::size_t ultima = 0;
        std::string_view lida;
        for (;;) {
            // When the lines run out before a trailer, the result rests only on the errors
            // recorded so far.
            if (!ler_registro(e_, leitor, linha_, lida)) return kAceita;
            const LinhaAntiga l = LinhaAntiga::de(lida, true);
            const std::size_t pos = conferir_chave(e_, chaves_, l, linha_, ultima);
            if (pos == trailler) {
                verificar_trailler(l);
                if (e_.erros() == 0) e_.copiar(l.corpo);
                return kAceita;
            }
            if (!l.controle_confere()) erro_controle(e_, kHashRegistro, linha_);
            // The '3' record is not added to the total, and no line after it is added either. The
            // header never is, because it is read before this loop.
            if (pos == 3) {
                verificar_controle(l);
            } else if (!controleVisto_) {
                for (std::size_t i = 0; i < l.texto.size(); ++i) {
                    // Each character is weighted by its 1-based position in the text, line end
                    // excluded. For example, "AB" adds 1*65 + 2*66 = 197.
                    total_ += (i + 1) * static_cast<unsigned char>(l.texto[i]);
                }
            }
            if (pos == 1) {
                // A special situation or a bad server date stops reading at once, and executar
                // returns that code.
                if (const int rc = verificar_dados(l); rc != kAceita) return rc;
            }
            if (pos == 2) verificar_debitos(l);
            if (e_.erros() == 0) e_.copiar(l.corpo);
        }
    }

    int verificar_dados(const LinhaAntiga& l) {
        dados_ = std::string(l.texto);
        const std::string ano = d(15, 2);
        // The years are compared as strings, so only "93" to "96" pass, and only if both
        // characters are digits.
        if (ano < "93" || ano > "96" || tabelas::digitos(ano, 0, 2) < 0) e_.erro(kAnoCalendario, linha_);
        const char tipo = d(19, 1)[0];
        if (tipo != 'O' && tipo != 'R') e_.erro(kTipoDeclaracao, linha_);
        const char situacao = d(103, 1)[0];
        if (situacao != ' ' && (situacao < '1' || situacao > '6')) e_.erro(kSituacaoEspecial, linha_);
        // A special situation leaves by another route unless area 9 holds 'R'.
        if (situacao >= '1' && situacao <= '6' && e_.area(9) != 'R') return kEspecial;
        const std::string servidor = data_servidor(e_);
        if (!oito_digitos(servidor)) return kDataServidor;
        e_.area(48, '0');
        const std::string evento = d(104, 6);
        const bool sem = situacao == ' ';
        // A blank situation requires a blank event date. Any other situation requires a valid
        // DDMMYY date, read as 19YY.
        bool eventoBom = evento == "      ";
        if (!sem) {
            const int aa = tabelas::digitos(evento, 4, 2);
            eventoBom = aa >= 0 &&
                        tabelas::data_valida(tabelas::digitos(evento, 0, 2), tabelas::digitos(evento, 2, 2), 1900 + aa);
        }
        if (!eventoBom) e_.erro(kDataEvento, linha_);
        // YYMM of the period; the event date as DDMM19YY, where the core reads 8 characters.
        e_.area(18, d(15, 4));
        // An event date of "150395" becomes "15031995".
        e_.area(39, sem ? std::string(8, ' ') : evento.substr(0, 4) + "19" + evento.substr(4, 2));
        e_.area(47, situacao);
        return kAceita;
    }

    // The items a '2' record counts; a count the record cannot hold is
    // reported and only the items inside the record are read.
    void verificar_debitos(const LinhaAntiga& l) {
        const int n = digito(l.campo(19, 1)[0]);
        if (n <= 0) return;
        // The count may claim more items than the body holds. That is reported once, and only the
        // items that fit are checked.
        const std::size_t cabem = l.corpo.size() > kInicioItens ? (l.corpo.size() - kInicioItens) / kTamanhoItem : 0;
        if (static_cast<std::size_t>(n) > cabem) e_.erro(kTamanhoRegistro, linha_);
        // Each code is tested at the first day of the declaration's month.
        const std::string data = d(15, 2) + d(17, 2) + "01";
        for (std::size_t k = 0; k < static_cast<std::size_t>(n) && k < cabem; ++k) {
            const std::string codigo = l.campo(kInicioItens + k * kTamanhoItem, 5);
            const std::size_t achado = tabela_.buscar_codigo(codigo, 0, 5);
            if (achado == tabelas::TabelaPlvt::npos) {
                e_.erro(kCodigoNaoPermitido, linha_, kCodigoTolmira.str() + codigo + kNaoDebito.str());
            } else if (!tabela_.vigente(achado, data, 6)) {
                e_.erro(kVigencia, linha_,
                        kTextoVigencia.str() + codigo + kE.str() + texto_vigencia_96(tabela_.inicio(achado), tabela_.fim(achado)));
            }
        }
    }

    void verificar_controle(const LinhaAntiga& l) {
        controleVisto_ = true;
        controle_ = l.campo(4, 7);
        // The seven characters must equal texto_controle_9694 of the total gathered up to this
        // record.
        if (controle_ != texto_controle_9694(total_)) erro_controle(e_, kHashArquivo, linha_);
    }

    void verificar_trailler(const LinhaAntiga& t) {
        if (t.campo(23, 14) != campo(LinhaAntiga::de(cabecalho_, true).texto, 34, 14)) e_.erro(kCnpjTrailler, linha_);
        char numero[16];
        std::snprintf(numero, sizeof numero, "%.5d", linha_ - 1);
        if (t.campo(43, 5) != numero) e_.erro(kQuantidadeRegistros, linha_);
        if (!t.controle_confere()) erro_controle(e_, kHashTrailler, linha_);
    }

    TabelaChaves chaves_ = chaves_9694();
    ExecucaoPlvt e_;
    tabelas::TabelaPlvt tabela_{tabelas::LeiauteTabela::Plvt96};
    std::string cabecalho_;
    std::string dados_;
    // Seven blanks until a '3' record is read. executar reports them when none is seen.
    std::string controle_ = "       ";
    unsigned long long total_ = 0;
    bool controleVisto_ = false;
    bool cabecalhoLido_ = false;
    int linha_ = 0;
};

}  // namespace

std::string texto_controle_9694(unsigned long long total) {
    // Starts from the value mod11_weighted_sum gives for the decimal text of the total.
    unsigned long long v = static_cast<unsigned long long>(mod11_weighted_sum(std::to_string(total), 9));
    const auto passo = [](unsigned long long x) {
        // One step appends a digit: x*10 plus the mod-11 digit mod11_digit_of_number gives for x.
        return x * 10 + static_cast<unsigned long long>(mod11_digit_of_number(x));
    };
    v = passo(v);
    // A second step is taken whenever one step does not give exactly five digits. So v = 123
    // becomes 123d and then 123dd, while v = 1234 stops at 1234d.
    if (std::to_string(v).size() != 5) v = passo(v);
    char texto[32];
    // "%.5llu" pads to at least five digits, and "01" is appended. For example, v = 5 steps to 5dd
    // and prints as "005dd01".
    std::snprintf(texto, sizeof texto, "%.5llu01", v);
    return texto;
}

int validar_9694(const ArgumentosPlvt& a) {
    Motor9694 motor(a);
    return motor.executar();
}

}  // namespace qnd::plvt
