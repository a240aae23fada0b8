// The 1997-1998 engine (and, with its own key table, the form of type 531).
// Lines: the header "0PLVT60" (its control value covers its text less the
// last 14 characters); the '1' record: CNPJ 1-14, year 15-18, quarter 19,
// event date YYYYMMDD 20-27, kind 28-29 ("00" original, "10" rectifying,
// "01" complementary), special situation 30, name 31-90; '2' debits: group
// 28-29, code 30-34, periodicity 35, day 36-37 and month 38-39 of the debit
// in the declaration's year; the trailer '9': CNPJ 1-14, year and quarter
// 15-19, event date 20-27, its own line number 36-40, and at 45-54 the file
// control value F, chained over every line after the header (F becomes the
// CRC text of F followed by the CRC text of the line's body; of the trailer
// only its first 45 characters).
#include "platform/latin1.hpp"
#include "platform/text/crc32.hpp"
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

// The most bytes one line may take.
constexpr std::size_t kLinhaMaxima = 2048;
constexpr auto kTrim = qnd::latin1(u8"° Trim  ");

class Motor9897 {
public:
    Motor9897(const ArgumentosPlvt& a, TabelaChaves chaves)
        : chaves_(chaves), e_(a, Geracao::Plvt9897, [this] { return resumo(); }) {}

    int executar() {
        if (!abrir_declaracao(e_, tabela_, tabelas::kTabela97)) return e_.terminar(kRejeitada, {});
        LeitorAntigo leitor(e_.entrada(), kLinhaMaxima);
        std::string_view lida;
        if (!ler_cabecalho(e_, leitor, lida)) return e_.terminar(kRejeitada, {});
        linha_ = 1;
        cabecalho_lido_ = true;
        // No alternative line end is accepted in this generation.
        const LinhaAntiga h = LinhaAntiga::de(lida);
        conferir_chave_cabecalho(e_, chaves_, h);
        // The header's control value skips the last 14 characters of its body. A body of 150
        // characters is checked over its first 136; a body shorter than 14 is checked over
        // nothing.
        const std::string_view coberto = h.corpo.substr(0, h.corpo.size() >= 14 ? h.corpo.size() - 14 : 0);
        if (!h.tem_controle || h.controle != texto_crc(crc32_of(coberto.data(), coberto.size()))) {
            erro_controle(e_, kHashCabecalho, 1);
        }
        if (e_.erros() == 0) e_.copiar(h.corpo);
        const int rc = ler_registros(leitor);
        // The closing value is the chained file control f_. It stays empty when no line follows
        // the header.
        return e_.terminar(rc != kAceita ? rc : e_.erros() > 0 ? kRejeitada : kAceita, f_);
    }

private:
    std::string d(std::size_t de, std::size_t n) const { return campo(dados_, de, n); }

    // An unknown kind gives an empty name, which verificar_dados reports.
    std::string tipo() const {
        const std::string t = d(28, 2);
        return t == "00" ? "Orig." : t == "10" ? "Retif" : t == "01" ? "Compl" : "";
    }

    std::string resumo() const {
        if (!cabecalho_lido_) return resumo_sem_cabecalho(e_);
        // The CNPJ and name come from the '1' record, so they are blanks before it is read.
        const std::string cnpj = d(1, 14);
        return cnpj_pontuado(cnpj) + " - " + d(31, 42) + "\r\n" + d(19, 1) + kTrim.str() + d(15, 4) +
               kSituacao.str() + nome_situacao_antiga(d(30, 1)[0]) + "  Tipo: " + tipo() + "  ID:  \r\n";
    }

    void encadear(std::string_view corpo) {
        // f_ starts empty. The first step is therefore the CRC text of the body's CRC text alone.
        std::string juntos = f_;
        juntos += texto_crc(crc32_of(corpo.data(), corpo.size()));
        f_ = texto_crc(crc32_of(juntos.data(), juntos.size()));
    }

    int ler_registros(LeitorAntigo& leitor) {
        const std::size_t trailler = chaves_.size() - 1;
        std::size_t ultima = 0;
        std::string_view lida;
        for (;;) {
            if (!ler_registro(e_, leitor, linha_, lida)) return kAceita;
            const LinhaAntiga l = LinhaAntiga::de(lida);
            const std::size_t pos = conferir_chave(e_, chaves_, l, linha_, ultima);
            if (pos == trailler) {
                // The trailer adds only its first 45 characters, those before its own file control
                // at 45. The chain must be updated before verificar_trailler compares f_.
                encadear(l.texto.substr(0, 45));
                verificar_trailler(l);
                if (e_.erros() == 0) e_.copiar(l.corpo);
                return kAceita;
            }
            // Every line is chained before its own control is checked, so a line with a bad
            // control value still counts in f_.
            encadear(l.corpo);
            if (!l.controle_confere()) erro_controle(e_, kHashRegistro, linha_);
            if (pos == 1) {
                if (const int rc = verificar_dados(l); rc != kAceita) return rc;
            }
            if (pos == 2) verificar_debito(l);
            if (e_.erros() == 0) e_.copiar(l.corpo);
        }
    }

    // The '1' record: the declaration's own data.
    int verificar_dados(const LinhaAntiga& l) {
        dados_ = std::string(l.texto);
        if (!cnpj_check_digits_ok(d(1, 14))) e_.erro(kCnpj, linha_);
        if (tipo().empty()) e_.erro(kTipoDeclaracao, linha_);
        const char situacao = d(30, 1)[0];
        // The situation must be '0' to '5'.
        if (situacao < '0' || situacao > '5') e_.erro(kSituacaoEspecial, linha_);
        const std::string ano = d(15, 4);
        // A year other than 1997 or 1998 is reported under place 29.
        if (ano != "1997" && ano != "1998") e_.erro(kApresentacaoAnterior, linha_);
        // Situations 1 to 5 go another way unless area 9 holds 'R'.
        if (situacao >= '1' && situacao <= '5' && e_.area(9) != 'R') return kEspecial;
        const std::string servidor = data_servidor(e_);
        if (!oito_digitos(servidor)) return kDataServidor;
        e_.area(48, '0');
        const std::string evento = d(20, 8);
        // Situation '0' requires "00000000". Any other situation requires a valid YYYYMMDD date.
        if (situacao == '0') {
            if (evento != "00000000") e_.erro(kNaoCatalogado, linha_);
        } else if (!tabelas::data_aaaammdd_valida(evento)) {
            e_.erro(kDataEvento, linha_);
        }
        // Year then quarter, the quarter's first and last days, the event date.
        static constexpr const char* kLimites[4][2] = {{"0101", "3103"}, {"0104", "3006"}, {"0107", "3009"},
                                                       {"0110", "3112"}};
        const char t = d(19, 1)[0];
        const bool trimestre = t >= '1' && t <= '4';
        e_.area(18, ano + d(19, 1));
        // Quarter '2' of 1998 gives "0104199830061998". A quarter outside 1 to 4 gives 16 blanks.
        e_.area(23, trimestre ? std::string(kLimites[t - '1'][0]) + ano + kLimites[t - '1'][1] + ano : std::string(16, ' '));
        // Zeros pass unchanged. A real date is converted with ddmmaaaa.
        e_.area(39, evento == "00000000" ? evento : ddmmaaaa(evento));
        e_.area(47, situacao);
        return kAceita;
    }

    void verificar_debito(const LinhaAntiga& l) {
        const std::string grupo = l.campo(28, 2), codigo = l.campo(30, 5);
        const char letra = l.campo(35, 1)[0];
        const std::string dia = l.campo(36, 2), mes = l.campo(38, 2), ano = d(15, 4);
        // The key is group, code and periodicity letter: eight characters.
        const std::size_t achado = tabela_.buscar_codigo(grupo + codigo + letra, 0, 8);
        if (achado == tabelas::TabelaPlvt::kNpos) {
            // The period shown depends on the periodicity. 'M' shows "MM/YYYY", 'A' shows "YYYY",
            // 'T' shows "Q/YYYY", and anything else shows "DD/MM/YYYY".
            std::string periodo = dia + "/" + mes + "/" + ano;
            if (letra == 'M') periodo = mes + "/" + ano;
            if (letra == 'A') periodo = ano;
            if (letra == 'T') periodo = d(19, 1) + "/" + ano;
            codigo_fora_da_tabela(e_, tabela_, grupo, codigo, linha_, periodo);
            return;
        }
        const bool trimestral = letra == 'T';
        // Quarterly debits are dated "YYYY0Q", for example "199802", and compared using six
        // characters. Other debits use the YYYYMMDD of the debit, compared using eight.
        const std::string data = trimestral ? ano + "0" + d(19, 1) : ano + mes + dia;
        if (!tabela_.vigente(achado, data, trimestral ? 6 : 8)) {
            e_.erro(kVigencia, linha_,
                    kTextoVigencia.str() + codigo + kE.str() +
                        texto_vigencia(tabela_.codigos()[achado][7], tabela_.inicio(achado), tabela_.fim(achado), true));
        }
    }

    void verificar_trailler(const LinhaAntiga& t) {
        // The trailer is compared with the '1' record. If no '1' record was read, d() gives
        // blanks.
        if (t.campo(1, 14) != d(1, 14)) e_.erro(kCnpjTrailler, linha_);
        if (t.campo(15, 5) != d(15, 5)) e_.erro(kTrimestreTrailler, linha_);
        if (t.campo(20, 8) != d(20, 8)) e_.erro(kEventoTrailler, linha_);
        char numero[16];
        std::snprintf(numero, sizeof numero, "%05d", linha_);
        if (t.campo(36, 5) != numero) e_.erro(kQuantidadeRegistros, linha_);
        if (!t.controle_confere()) erro_controle(e_, kHashTrailler, linha_);
        // f_ already includes the trailer's first 45 characters at this point.
        if (t.campo(45, 10) != f_) erro_controle(e_, kHashArquivo, linha_);
    }

    TabelaChaves chaves_;
    ExecucaoPlvt e_;
    tabelas::TabelaPlvt tabela_{tabelas::LeiauteTabela::Plvt97};
    std::string dados_;
    std::string f_;
    bool cabecalho_lido_ = false;
    int linha_ = 0;
};

}  // namespace

int validar_9897(const ArgumentosPlvt& a, TabelaChaves chaves) {
    Motor9897 motor(a, chaves);
    return motor.executar();
}

}  // namespace qnd::plvt
