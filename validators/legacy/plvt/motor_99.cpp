// The 1999-2002 engine. Header layouts (0-based):
//
//   field                      mode 0    modes 1-2   modes 3-5
//   year of the form (2)       6         10          14
//   kind                       9 O/R/C   13 O/R/C    20 0/1/2
//   special situation          10 0-5    14 0-5      112 0-6
//   CNPJ                       11        15          21
//   name (60)                  25        29          39
//   CNPJ of the generator      89        93          -
//   declared file control      137       141         101
//   quarter "0Q"               147       151         117
//   year                       149       153         113
//   period start, end, event   154..     172..       130..  (DDMMYYYY each)
//
// Debits R03 (modes 0-4): year 17, quarter 21, group 32, code 34 (5),
// periodicity 39, date DDMMYYYY 40. Mode 5's R10: year 17, quarter 21, group
// 31, code 33, periodicity 38, date YYYYMMDD 39. Quotas (R10 in modes 3-4,
// R20 in mode 5) sit where the debits of their mode do. Trailer R99: CNPJ 3,
// year and quarter 17, event date YYYYMMDD 24, line count 32; mode 5's T9:
// CNPJ 2, year and quarter 16, event date 22, line count 30.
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

constexpr std::size_t kLinhaMaxima = 2048;
// Marks a field that a layout does not have, such as the generator CNPJ in modes 3-5.
constexpr std::size_t kNada = static_cast<std::size_t>(-1);

constexpr auto kNaoCota = qnd::latin1(u8" não deve ser informado como COTA na PLVT");
constexpr auto kUltimo = qnd::latin1(u8"O último Trimestre/Ano para entrega de declaração é ");
constexpr auto kTrim = qnd::latin1(u8"° Trim  ");

struct LeiauteCabecalho {
    std::size_t ano2, tipo, situacao, cnpj, nome, cnpj_gerador, controle, trimestre, ano, inicio, fim, evento;
};
constexpr LeiauteCabecalho kCabecalho0 = {6, 9, 10, 11, 25, 89, 137, 147, 149, 154, 162, 170};
constexpr LeiauteCabecalho kCabecalho12 = {10, 13, 14, 15, 29, 93, 141, 151, 153, 172, 180, 188};
// Modes 3 to 5 put the situation after the control value and the year.
constexpr LeiauteCabecalho kCabecalho345 = {14, 20, 112, 21, 39, kNada, 101, 117, 113, 130, 138, 146};

struct LeiauteDebito {
    std::size_t ano, trimestre, grupo, codigo, letra, data;
};
constexpr LeiauteDebito kDebito = {17, 21, 32, 34, 39, 40};
// Mode 5 moves every debit field one place left, and its date is already YYYYMMDD.
constexpr LeiauteDebito kDebito5 = {17, 21, 31, 33, 38, 39};

struct LeiauteTrailler {
    std::size_t cnpj, ano_trimestre, evento, linhas;
};
constexpr LeiauteTrailler kR99 = {3, 17, 24, 32};
// Mode 5's T9 shifts every trailer field one place left of R99.
constexpr LeiauteTrailler kT9 = {2, 16, 22, 30};

class Motor99 {
public:
    // Mode 0, modes 1-2 and any mode above 2 select the three header layouts.
    Motor99(const ArgumentosPlvt& a, int modo, TabelaChaves chaves)
        : modo_(modo), chaves_(chaves), l_(modo == 0 ? kCabecalho0 : modo <= 2 ? kCabecalho12 : kCabecalho345),
          e_(a, Geracao::Plvt99, [this] { return resumo(); }) {}

    int executar() {
        if (!abrir_declaracao(e_, tabela_, tabelas::kTabela99)) return e_.terminar(kRejeitada, {});
        LeitorAntigo leitor(e_.entrada(), kLinhaMaxima);
        std::string_view lida;
        if (!ler_cabecalho(e_, leitor, lida)) return e_.terminar(kRejeitada, {});
        cabecalho_ = std::string(lida);
        const LinhaAntiga h = LinhaAntiga::de(cabecalho_);
        cabecalho_lido_ = true;
        linha_ = 1;
        // On an early stop, the closing value comes from crc_arquivo_ before any record has fed
        // it.
        if (const int rc = verificar_cabecalho(h); rc != kAceita) return e_.terminar(rc, texto_crc(crc_arquivo_));
        if (e_.erros() == 0) e_.copiar(h.corpo);

        // ler_registros returns no code. The verdict comes only from the errors recorded.
        ler_registros(leitor);
        return e_.terminar(e_.erros() > 0 ? kRejeitada : kAceita, texto_crc(crc_arquivo_));
    }

private:
    // The stored header is parsed again on each call, so h() works wherever the header copy is
    // set.
    std::string h(std::size_t de, std::size_t n) const { return campo(LinhaAntiga::de(cabecalho_).texto, de, n); }

    std::string resumo() const {
        if (!cabecalho_lido_) return resumo_sem_cabecalho(e_);
        const std::string cnpj = h(l_.cnpj, 14);
        const char tipo = h(l_.tipo, 1)[0];
        std::string nome_tipo;
        // Modes 0-2 write the kind as a letter, and later modes as a digit. The summary accepts
        // both.
        if (tipo == 'O' || tipo == '0') nome_tipo = "Orig.";
        if (tipo == 'R' || tipo == '1') nome_tipo = "Retif";
        if (tipo == 'C' || tipo == '2') nome_tipo = "Compl";
        // The quarter is stored as "0Q", so its digit is at trimestre + 1.
        return cnpj_pontuado(cnpj) + " - " + h(l_.nome, 42) + "\r\n" + h(l_.trimestre + 1, 1) + kTrim.str() +
               h(l_.ano, 4) + kSituacao.str() + nome_situacao(h(l_.situacao, 1)[0]) + "  Tipo: " + nome_tipo +
               "  ID:  " + h(l_.controle, 10) + "\r\n";
    }

    int verificar_cabecalho(const LinhaAntiga& c) {
        // 1. Key, length, year of the form.
        conferir_chave_cabecalho(e_, chaves_, c);
        const std::string ano2 = h(l_.ano2, 2);
        if (ano2 != "98" && ano2 != "99" && "20" + ano2 < std::string("2000")) e_.erro(kAnoCalendario, 1);
        // 2. The header's control value; from generation 3 on it covers the file name too.
        std::uint32_t crc = 0;
        if (modo_ >= 3) {
            const std::string nome = tabelas::nome_para_controle(e_.caminho() ? e_.caminho() : "");
            // The same running CRC is passed to both calls, so in modes 3 and up the value covers
            // the file name followed by the body.
            crc32(nome.data(), static_cast<std::uint32_t>(nome.size()), &crc);
        }
        crc32(c.corpo.data(), static_cast<std::uint32_t>(c.corpo.size()), &crc);
        if (!c.tem_controle || c.controle != texto_crc(crc)) erro_controle(e_, kHashCabecalho, 1);
        // 3. Kind and special situation.
        const char tipo = h(l_.tipo, 1)[0], situacao = h(l_.situacao, 1)[0];
        const bool antigo = modo_ <= 2;
        if (antigo ? (tipo != 'O' && tipo != 'R' && tipo != 'C') : (tipo < '0' || tipo > '2')) {
            e_.erro(kTipoDeclaracao, 1);
        }
        // The highest situation is '5' in modes 0-2 and '6' after them.
        if (situacao < '0' || situacao > (antigo ? '5' : '6')) e_.erro(kSituacaoEspecial, 1);
        // 4. A special situation goes another way, unless the caller is a tax office.
        if (antigo && situacao >= '1' && situacao <= '5' && e_.area(9) != 'R') return kEspecial;
        // 5. The company numbers.
        if (!cnpj_head_office_ok(h(l_.cnpj, 14))) e_.erro(kCnpj, 1);
        if (antigo) {
            const std::string gerador = h(l_.cnpj_gerador, 14);
            // The generator CNPJ also passes when it equals kCnpjOrganizacao.
            if (!cnpj_head_office_ok(gerador) && gerador != kCnpjOrganizacao) e_.erro(kCnpjGerador, 1);
        }
        // 6. The server's date, and the quarter's first delivery date.
        const std::string servidor = data_servidor(e_);
        if (!oito_digitos(servidor)) return kDataServidor;
        // Mode 5 skips the delivery date check.
        if (modo_ != 5) {
            // The lookup key is year then "0Q", for example "2001" + "03" = "200103".
            const auto entrega = tabela_.data_entrega(h(l_.ano, 4) + h(l_.trimestre, 2));
            if (!entrega.achado) {
                e_.erro(kUltimoTrimestre, 1, kUltimo.str() + entrega.trimestre + "/" + entrega.ano);
            }
            // Both dates are YYYYMMDD strings of equal length, so comparing the strings orders
            // them by date.
            if (aaaammdd(servidor) < entrega.data) e_.erro(kApresentacaoAnterior, 1);
        }
        // 7. The event date.
        e_.area(48, '0');
        const std::string evento = h(l_.evento, 8);
        if (situacao == '0') {
            if (evento != "00000000") e_.erro(kNaoCatalogado, 1);
        } else if (!tabelas::data_ddmmaaaa_valida(evento)) {
            e_.erro(kDataEvento, 1);
        }
        // 8. What the core reads back.
        e_.area(18, h(l_.trimestre + 1, 1) + h(l_.ano, 4) + h(l_.inicio, 8) + h(l_.fim, 8) + evento + situacao);
        return kAceita;
    }

    void ler_registros(LeitorAntigo& leitor) {
        const std::size_t trailler = chaves_.size() - 1;
        std::size_t ultima = 0;
        // Starts at 1 and counts R01 and R02 lines. The trailer receives contagem + 1 and requires
        // 4, so one R01 and one R02 (3, plus 1) pass.
        int contagem = 1;
        std::string_view lida;
        for (;;) {
            if (!ler_registro(e_, leitor, linha_, lida)) return;
            const LinhaAntiga l = LinhaAntiga::de(lida);
            if (l.comeca("R01") || l.comeca("R02")) ++contagem;
            const std::size_t pos = conferir_chave(e_, chaves_, l, linha_, ultima);
            // A line whose key is not found skips the debit and quota checks but still feeds the
            // file CRC.
            if (pos != kSemChave) {
                const std::string_view chave = chaves_[pos].chave;
                if (chave == (modo_ == 5 ? "R10" : "R03")) verificar_debito(l);
                if ((modo_ == 3 || modo_ == 4) && chave == "R10") verificar_cota(l);
                if (modo_ == 5 && chave == "R20") verificar_cota(l);
            }
            // The file CRC runs over each record's text without its line end, trailer included and
            // header excluded. It is updated before verificar_trailler compares it.
            crc32(l.texto.data(), static_cast<std::uint32_t>(l.texto.size()), &crc_arquivo_);
            if (pos == trailler) {
                verificar_trailler(l, contagem + 1);
                if (e_.erros() == 0) e_.copiar(l.corpo);
                verificar_recibo(leitor);
                return;
            }
            // The trailer's own control is checked inside verificar_trailler instead.
            if (!l.controle_confere()) erro_controle(e_, kHashRegistro, linha_);
            if (e_.erros() == 0) e_.copiar(l.corpo);
        }
    }

    void verificar_debito(const LinhaAntiga& l) {
        const LeiauteDebito& d = modo_ == 5 ? kDebito5 : kDebito;
        const std::string grupo = l.campo(d.grupo, 2), codigo = l.campo(d.codigo, 5);
        const char letra = l.campo(d.letra, 1)[0];
        const std::size_t achado = tabela_.buscar_codigo(grupo + codigo + letra, 0, 8);
        if (achado == tabelas::TabelaPlvt::kNpos) {
            codigo_fora_da_tabela(e_, tabela_, grupo, codigo, linha_);
            return;
        }
        const bool trimestral = letra == 'T';
        // Quarterly dates become "YYYY0Q". Mode 5 already stores YYYYMMDD, and the other modes
        // convert their DDMMYYYY.
        const std::string data = trimestral   ? l.campo(d.ano, 4) + "0" + l.campo(d.trimestre, 1)
                                 : modo_ == 5 ? l.campo(d.data, 8)
                                              : aaaammdd(l.campo(d.data, 8));
        if (!tabela_.vigente(achado, data, trimestral ? 6 : 8)) vigencia(codigo, achado);
    }

    void verificar_cota(const LinhaAntiga& l) {
        const LeiauteDebito& d = modo_ == 5 ? kDebito5 : kDebito;
        const std::string codigo = l.campo(d.codigo, 5);
        // Quotas are always looked up with the letter 'T' and dated by their quarter.
        const std::size_t achado = tabela_.buscar_codigo(l.campo(d.grupo, 2) + codigo + "T", 0, 8);
        if (achado == tabelas::TabelaPlvt::kNpos) {
            e_.erro(kCodigoNaoPermitido, linha_, kCodigoTolmira.str() + codigo + kNaoCota.str());
            return;
        }
        if (!tabela_.vigente(achado, l.campo(d.ano, 4) + "0" + l.campo(d.trimestre, 1), 6)) vigencia(codigo, achado);
    }

    void vigencia(const std::string& codigo, std::size_t linha) {
        // The eighth character of the table row, where the periodicity letter sits in the
        // 8-character key.
        const char letra = tabela_.codigos()[linha][7];
        e_.erro(kVigencia, linha_,
                kTextoVigencia.str() + codigo + kE.str() + texto_vigencia(letra, tabela_.inicio(linha), tabela_.fim(linha)));
    }

    void verificar_trailler(const LinhaAntiga& t, int contagem) {
        const LeiauteTrailler& r = modo_ == 5 ? kT9 : kR99;
        if (t.campo(r.cnpj, 14) != h(l_.cnpj, 14)) e_.erro(kCnpjTrailler, linha_);
        // The trailer must hold the header's year followed by its quarter digit.
        if (t.campo(r.ano_trimestre, 5) != h(l_.ano, 4) + h(l_.trimestre + 1, 1)) e_.erro(kTrimestreTrailler, linha_);
        // The header's DDMMYYYY event date is converted before comparing, since the trailer holds
        // YYYYMMDD.
        if (t.campo(r.evento, 8) != aaaammdd(h(l_.evento, 8))) e_.erro(kEventoTrailler, linha_);
        if (contagem != 4) e_.erro(kQuantidadeRegistros, linha_);
        char numero[16];
        std::snprintf(numero, sizeof numero, "%05d", linha_);
        // The trailer carries its own line number, with five digits.
        if (t.campo(r.linhas, 5) != numero) e_.erro(kQuantidadeRegistros, linha_);
        if (!t.controle_confere()) erro_controle(e_, kHashTrailler, linha_);
        // The file CRC must match the control value the header declares.
        if (texto_crc(crc_arquivo_) != h(l_.controle, 10)) erro_controle(e_, kHashArquivo, linha_);
    }

    // The receipt lines after the trailer: each with its control value, one
    // of them its trailer "R9" (or "REC999").
    void verificar_recibo(LeitorAntigo& leitor) {
        bool trailler = false, intacto = true;
        std::string_view lida;
        // Every remaining line is read. linha_ keeps counting, so the error names the last line.
        while (leitor.proxima(lida)) {
            ++linha_;
            const LinhaAntiga r = LinhaAntiga::de(lida);
            if (!r.controle_confere()) intacto = false;
            if (r.comeca("R9") || r.comeca("REC999")) trailler = true;
        }
        // An empty receipt also fails, because no trailer line was seen.
        if (!intacto || !trailler) e_.erro(kReciboCorrompido, linha_);
    }

    int modo_;
    TabelaChaves chaves_;
    LeiauteCabecalho l_;
    ExecucaoPlvt e_;
    tabelas::TabelaPlvt tabela_{tabelas::LeiauteTabela::Plvt99};
    std::string cabecalho_;
    bool cabecalho_lido_ = false;
    int linha_ = 0;
    std::uint32_t crc_arquivo_ = 0;
};

}  // namespace

int validar_99(const ArgumentosPlvt& a, int modo, TabelaChaves chaves) {
    Motor99 motor(a, modo, chaves);
    return motor.executar();
}

}  // namespace qnd::plvt
