// The engine of 1995 and 1996. A layout row may take several consecutive
// records, offer up to three alternative keys, or repeat (a group whose
// records share a three-character prefix); the row index moves on when a row
// has taken its records, or when a record no longer fits a repeating row.
// Control values are position-weighted sums rather than CRCs.
#include "validators/legacy/zehw/cnpj.hpp"
#include "platform/text/mod11.hpp"
#include "validators/legacy/zehw/controle.hpp"
#include "validators/legacy/zehw/execucao.hpp"
#include "validators/legacy/zehw/formato.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qnd::zehw {

namespace {

// One layout row after expansion: the keys it accepts, its record lengths, the record number that
// closes it and how many records it has taken.
struct Linha {
    std::vector<std::string> chaves;
    int tamanho;
    // The length for keys that match the second or a later alternative; 0 sends every key to
    // tamanho.
    int tamanho_demais;
    int ultimo_lugar;  // 0: a repeating row (and the 1996 trailer's row)
    // Raised by executar for each record placed on this row, header included; the 1996 trailer
    // checks its group counts against it.
    int ocorrencias = 0;

    bool repetida() const { return ultimo_lugar == 0; }
    // The key, as long as it is given, begins one of the alternatives.
    int alternativa(std::string_view chave) const {
        if (chave.empty()) return -1;
        for (std::size_t k = 0; k < chaves.size(); ++k) {
            // A prefix match: at a repeating row the prefix "R34" of a record "R34002" matches the
            // alternative "R34". A key longer than an alternative never matches it, and an empty
            // key matches nothing.
            if (chave.size() <= chaves[k].size() && std::string_view(chaves[k]).substr(0, chave.size()) == chave) {
                return static_cast<int>(k);
            }
        }
        return -1;
    }
    bool tem(std::string_view chave) const { return alternativa(chave) >= 0; }
    int tamanho_para(std::string_view chave) const {
        // Only an alternative past the first takes tamanho_demais; the first alternative and an
        // unmatched key (-1) take tamanho.
        return tamanho_demais != 0 && alternativa(chave) > 0 ? tamanho_demais : tamanho;
    }
};

// Gives one Linha per record row. A Trecho of N rows yields N rows whose key text is followed by
// com_zeros(k, 3) for k = 1..N, and commas split the key text into alternatives.
std::vector<Linha> expandir(std::span<const Trecho> trechos) {
    std::vector<Linha> linhas;
    int lugar = 0;
    for (const Trecho& t : trechos) {
        for (int k = 1; k <= t.linhas; ++k) {
            Linha l{{}, t.tamanho, t.tamanho_demais, 0};
            std::string chaves(t.chave);
            if (t.linhas > 1) {
                chaves += com_zeros(k, 3);
            }
            for (std::size_t de = 0;;) {
                const std::size_t virgula = chaves.find(',', de);
                l.chaves.push_back(chaves.substr(de, virgula - de));
                if (virgula == std::string::npos) break;
                de = virgula + 1;
            }
            // lugar is the running count of records the fixed rows take, so ultimo_lugar is the
            // record number that closes the row. A header of 1 place and a row of 2 give 1 and 3,
            // so that row takes records 2 and 3. A Trecho with no places leaves the count alone
            // and the row repeating.
            if (t.lugares > 0) {
                lugar += t.lugares;
                l.ultimo_lugar = lugar;
            }
            linhas.push_back(std::move(l));
        }
    }
    return linhas;
}

// The program's fixed text that opens a 1995 file: the maker's word, the
// program's number and the form's title.
constexpr std::string_view kFabricante = "KOLVEX";
constexpr std::string_view kNumeroPrograma95 = "95013104";

// Makes the 34 characters compared with a 1995 header's start: 6 of kFabricante, 8 of the program
// number and a 20-character title. formulario must be 1 to 4, since it indexes the titles.
std::string texto_fixo_1995(int formulario) {
    static constexpr std::string_view kTitulos[] = {"RUV 95 - FORM. I    ", "RUV 95 - FORM. II   ",
                                                    "RUV 95 - FORM. III  ", "RUV 95 - FORM. IV   "};
    return std::string(kFabricante) + std::string(kNumeroPrograma95) +
           std::string(kTitulos[static_cast<std::size_t>(formulario - 1)]);
}

// 1996 headers hold upper-case text only: 0x20 to 0x5A, '\', '_', '`' and
// 0x7B to 0x7E.
bool caractere_1996(unsigned char c) {
    return (c >= 0x20 && c <= 0x5A) || c == 0x5C || c == 0x5F || c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

bool situacao_1996(int formulario, char s) {
    switch (formulario) {
        case 1: return s >= '0' && s <= '5';
        case 2:
        case 3: return s == '0' || s == '1';
        default: return s >= '0' && s <= '6';
    }
}

// Walks one file record by record. i_ is the current layout row, total_ sums the 1996 control
// parcels for the trailer's mean, and cnpj_ keeps the header's CNPJ for the 1996 trailer to match.
class Motor {
public:
    explicit Motor(Execucao& ex) : ex_(ex), m_(ex.membro()) {}
    void executar();

private:
    bool de_1995() const { return m_.geracao == Geracao::De1995; }
    // The index of the trailer's row; executar touches linhas_[0], so the layout must have at
    // least one row.
    int ultima() const { return static_cast<int>(linhas_.size()) - 1; }
    // Clamps at the trailer's row, so records past the layout all stay on it.
    void avancar() { i_ = std::min(i_ + 1, ultima()); }
    // The part of the key compared: the whole key, the three-character prefix
    // at a repeating row, "99" at the 1996 trailer's row.
    std::string_view chave(const Registro& r) const {
        const Linha& l = linhas_[static_cast<std::size_t>(i_)];
        if (!l.repetida()) return r.campo(0, 6);
        return r.campo(0, l.chaves.front() == "99" ? 2 : 3);
    }
    void conferir_geral(const Registro& r, bool chave_do_cabecalho);
    void conferir_controle(const Registro& r, int mensagem);
    void conferir_cabecalho(const Registro& r);
    void conferir_trailer(const Registro& r);
    // The count passed to gravar: the control value plus CR LF at a record's end, 5 + 2 in 1995
    // and 12 + 2 in 1996, the same amounts the generator's conteudo subtracts.
    std::size_t corte() const { return de_1995() ? 7 : 14; }

    Execucao& ex_;
    const Membro& m_;
    std::vector<Linha> linhas_;
    int i_ = 0;
    // Takes the parcela of every 1996 record that passes through conferir_controle, header
    // included and trailer not.
    long total_ = 0;
    std::string cnpj_;
};

// Key, place and length of the record at row i.
void Motor::conferir_geral(const Registro& r, bool chave_do_cabecalho) {
    const Linha& l = linhas_[static_cast<std::size_t>(i_)];
    const std::string_view k = chave(r);
    const bool cabecalho = i_ == 0;
    const bool trailer = i_ == ultima();
    if (chave_do_cabecalho && !l.tem(k)) {
        ex_.erro(cabecalho ? msg::kChaveCabecalho : trailer ? msg::kChaveTrailer : msg::kChave);
    }
    int achada = -1;
    // The first row of the whole layout that takes this key at this length tells where the record
    // belongs. Found at a row other than i_, the record is out of order: a record fitting row 5,
    // read while i_ is 3, gives kSequencia.
    for (int j = 0; j <= ultima(); ++j) {
        const Linha& candidata = linhas_[static_cast<std::size_t>(j)];
        if (candidata.tem(k) && static_cast<std::size_t>(candidata.tamanho_para(k)) == r.tamanho) {
            achada = j;
            break;
        }
    }
    if (achada < 0) {
        // No row takes the key at this length, so the message is kChave whatever the position, on
        // top of any key error above.
        ex_.erro(msg::kChave);
    } else if (achada != i_) {
        ex_.erro(cabecalho ? msg::kSequenciaCabecalho : trailer ? msg::kSequenciaTrailer : msg::kSequencia);
    }
    // The length wanted is the current row's for this key, and the record must end in CR LF; the
    // trailer's message is picked by the record's first byte, not by the row.
    if (r.tamanho != static_cast<std::size_t>(l.tamanho_para(k)) || !r.termina_em_crlf()) {
        ex_.erro(cabecalho ? msg::kTamanhoCabecalho : r.bytes[0] == '9' ? msg::kTamanhoTrailer : msg::kTamanho);
    }
}

void Motor::conferir_controle(const Registro& r, int mensagem) {
    bool confere = false;
    if (de_1995()) {
        confere = controle_soma_1995(r.texto(), r.tamanho).confere;
    } else {
        const ValorControle96 v = controle_soma_1996(r.texto());
        // Added whether or not the record's control value agrees.
        total_ += v.parcela;
        confere = v.confere;
    }
    if (!confere) ex_.erro(mensagem);
}

void Motor::conferir_cabecalho(const Registro& r) {
    if (de_1995()) {
        // The fixed text stands for the header's key.
        if (r.campo(0, 34) != texto_fixo_1995(m_.formulario)) ex_.erro(msg::kChaveCabecalho);
        conferir_geral(r, false);
        cnpj_ = std::string(r.campo(34, 14));
        if (!ConferirCnpjMatriz(cnpj_)) ex_.erro(msg::kCnpj);
        conferir_controle(r, msg::kControleCabecalho);
        return;
    }
    conferir_geral(r, true);
    const std::string_view t = r.texto();
    // The last two bytes (CR LF) are left out of the character check; a record shorter than two
    // bytes checks nothing.
    const std::size_t ate = t.size() >= 2 ? t.size() - 2 : 0;
    if (!std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(ate),
                     [](char c) { return caractere_1996(static_cast<unsigned char>(c)); })) {
        ex_.erro(msg::kCaracteres);
    }
    const std::string_view ano = r.campo(6, 2);
    if (ano != "95" && ano != "96") ex_.erro(msg::kAno);
    const std::string_view tipo = r.campo(8, 1);
    if (tipo.empty() || tipo[0] != static_cast<char>('0' + m_.formulario)) ex_.erro(msg::kTipoFormulario);
    const std::string_view declaracao = r.campo(9, 1);
    if (declaracao != "0" && declaracao != "1") ex_.erro(msg::kTipoDeclaracao);
    const std::string_view situacao = r.campo(10, 1);
    if (situacao.empty() || !situacao_1996(m_.formulario, situacao[0])) ex_.erro(msg::kSituacao);
    cnpj_ = std::string(r.campo(11, 14));
    if (!ConferirCnpjMatriz(cnpj_)) ex_.erro(msg::kCnpj);
    // The generator's CNPJ at columns 85 to 98 needs only correct check digits, not the test
    // applied to the declarant's CNPJ.
    if (!qnd::cnpj_check_digits_ok(r.campo(85, 14))) ex_.erro(msg::kCnpjGerador);
    conferir_controle(r, msg::kControleCabecalho);
}

void Motor::conferir_trailer(const Registro& r) {
    if (de_1995()) {
        // The trailer's control value covers its first 80 bytes, as if it
        // were 87 long; the five digits after it are the file's control number.
        if (!controle_soma_1995(r.texto(), 87).confere) ex_.erro(msg::kControleTrailer);
        // Columns 85 to 89. strtol reads digits up to the first non-digit and gives 0 when there
        // are none; a negative number becomes 0, ten digits wide.
        const long numero = std::strtol(std::string(r.campo(85, 5)).c_str(), nullptr, 10);
        ex_.controle_arquivo = com_zeros(numero < 0 ? 0 : numero, 10);
        // Keeps only the first 80 bytes: for a 92-byte trailer the count is 12. A trailer of 80
        // bytes or fewer passes its own length.
        ex_.gravar(r, r.tamanho > 80 ? r.tamanho - 80 : r.tamanho);
        return;
    }
    if (r.campo(2, 14) != cnpj_) ex_.erro(msg::kCnpjTrailer);
    // At this point ex_.numero counts the header and the trailer itself.
    if (r.campo(16, 5) != com_zeros(ex_.numero, 5)) ex_.erro(msg::kQuantidade);
    const int t = ultima();
    for (const CampoContagem& c : m_.trailer.contagens) {
        // c.grupo counts rows back from the trailer, so grupo 1 is the row right before it. A row
        // index below 0 expects a count of zero.
        const int linha = t - c.grupo;
        const long ocorrencias = linha >= 0 ? linhas_[static_cast<std::size_t>(linha)].ocorrencias : 0;
        if (r.campo(static_cast<std::size_t>(c.coluna), 3) != com_zeros(ocorrencias, 3)) ex_.erro(c.mensagem);
    }
    // An integer mean over all records, trailer included, while total_ leaves the trailer out: 4
    // records whose parcels sum to 5000 give 1250. ex_.numero is at least 2 here. The report keeps
    // the value zero-padded, but the file holds it right-aligned in blanks.
    const long valor = total_ / ex_.numero;
    ex_.controle_arquivo = com_zeros(valor < 0 ? 0 : valor, 10);
    if (r.campo(static_cast<std::size_t>(m_.trailer.coluna_controle_arquivo), 10) != com_brancos(valor, 10)) {
        ex_.erro(msg::kControleArquivo);
    }
    if (!controle_soma_1996(r.texto()).confere) ex_.erro(msg::kControleTrailer);
    ex_.gravar(r, corte());
}

void Motor::executar() {
    Registro r;
    ex_.numero = 1;
    if (!ex_.leitor().ler(kMaxRegistro, r)) {
        ex_.erro(msg::kLeitura);
        return;
    }
    // The 1995 form I takes its full table when the header says "000" or "999".
    const std::string_view tabela = r.campo(48, 3);
    // Members with no alternative layout ignore columns 48 to 50.
    const bool alternativo = !m_.leiaute_alternativo.empty() && tabela != "000" && tabela != "999";
    linhas_ = expandir(alternativo ? m_.leiaute_alternativo : m_.leiaute);
    i_ = 0;
    ++linhas_[0].ocorrencias;
    conferir_cabecalho(r);
    ex_.gravar(r, corte());
    // A header row that closes at record 1 lets the next record start at row 1.
    if (linhas_[0].ultimo_lugar == 1) avancar();

    for (;;) {
        ++ex_.numero;
        if (!ex_.leitor().ler(kMaxRegistro, r)) break;
        Linha* l = &linhas_[static_cast<std::size_t>(i_)];
        // A repeating row keeps taking records while they carry its key at its length. The first
        // record that does not moves i_ one row on and is checked against that row. The pointer is
        // fetched again because i_ may have changed.
        if (l->repetida()) {
            const std::string_view k = chave(r);
            if (!l->tem(k) || r.tamanho != static_cast<std::size_t>(l->tamanho_para(k))) avancar();
            l = &linhas_[static_cast<std::size_t>(i_)];
        }
        // Counted before the checks, so that the trailer's counts include this record.
        ++l->ocorrencias;
        conferir_geral(r, true);
        // The trailer ends the read: both "99" and the 1995 key "999999" start with "99", and
        // nothing after it is read.
        if (r.comeca_com("99")) {
            conferir_trailer(r);
            return;
        }
        conferir_controle(r, msg::kControle);
        ex_.gravar(r, corte());
        // Fixed rows close when the record number reaches their ultimo_lugar; repeating rows hold
        // 0, which a record number from 2 on never equals.
        if (ex_.numero == l->ultimo_lugar) avancar();
    }
    // The file ended with no trailer: kLeitura when it stopped at row 0 or 1 or past row 14,
    // kAusencia otherwise.
    ex_.erro(i_ < 2 || i_ > 14 ? msg::kLeitura : msg::kAusencia);
}

}  // namespace

void executar_1995_1996(Execucao& ex) {
    Motor(ex).executar();
}

}  // namespace qnd::zehw
