// The table-driven engine of 1997 to 1999. Every record is checked for its
// key, its place in the layout, its length and its control value; a check
// reports and lets the loop go on. Records of a repeating group share one
// layout row; the groups of a form follow one another in a fixed order just
// before the trailer. The 1999 members read a receipt part after the trailer.
#include "validators/legacy/zehw/cnpj.hpp"
#include "validators/legacy/zehw/controle.hpp"
#include "validators/legacy/zehw/execucao.hpp"
#include "validators/legacy/zehw/formato.hpp"

#include "platform/text/crc32.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qnd::zehw {

namespace {

struct Linha {
    std::string chave;
    int tamanho;
};

std::vector<Linha> expandir(std::span<const Trecho> trechos) {
    std::vector<Linha> linhas;
    for (const Trecho& t : trechos) {
        if (t.linhas == 1) {
            linhas.push_back({std::string(t.chave), t.tamanho});
            continue;
        }
        for (int k = 1; k <= t.linhas; ++k) {
            linhas.push_back({std::string(t.chave) + com_zeros(k, 3), t.tamanho});
        }
    }
    return linhas;
}

bool um_dos(std::string_view permitidos, char c) {
    return c != '\0' && permitidos.find(c) != std::string_view::npos;
}

bool um_dos_pares(std::string_view pares, std::string_view valor) {
    if (valor.size() != 2) return false;
    for (std::size_t i = 0; i + 1 < pares.size(); i += 2) {
        if (pares.substr(i, 2) == valor) return true;
    }
    return false;
}

// ConferirBrancosOuNumeros: every character of the range a blank or a digit
// (a record too short to hold the range fails).
bool brancos_ou_numeros(const Registro& r, Faixa f) {
    if (f.de < 0) return true;
    const auto n = static_cast<std::size_t>(f.ate - f.de + 1);
    const std::string_view campo = r.campo(static_cast<std::size_t>(f.de), n);
    if (campo.size() != n) return false;
    return std::all_of(campo.begin(), campo.end(), [](char c) { return c == ' ' || (c >= '0' && c <= '9'); });
}

char caractere(const Registro& r, std::size_t coluna) {
    const std::string_view c = r.campo(coluna, 1);
    return c.empty() ? '\0' : c[0];
}

std::string_view tributacao(char tipo) {
    switch (tipo) {
        case '1': return "Lucro Real.";
        case '2': return "Presumido.";
        case '3': return "Arbitrado.";
        case '4': return "Real/Arbitrado.";
        case '5': return "Presumido/Arbitrado.";
        default: return {};
    }
}

enum class Tipo { Cabecalho, Trailer, Outro };

constexpr std::size_t kCorteControle = 12;  // control value and CR LF

class Motor {
public:
    explicit Motor(Execucao& ex)
        : ex_(ex), m_(ex.membro()), linhas_(expandir(m_.leiaute)), n_(static_cast<int>(linhas_.size())),
          contagens_(m_.grupos.size(), 0) {}

    void executar();

private:
    bool de_1997() const { return m_.geracao == Geracao::De1997; }
    bool encadeado() const { return m_.trailer.coluna_controle_arquivo < 0; }
    // Past the trailer's row, the trailer's row stands for the place.
    const Linha& linha(int p) const { return linhas_[static_cast<std::size_t>(std::clamp(p, 1, n_) - 1)]; }
    std::size_t leitura(int p) const {
        return de_1997() ? kMaxRegistro : static_cast<std::size_t>(linha(p).tamanho);
    }

    bool ler(std::size_t limite, Registro& r);
    int linha_da_chave(const Registro& r) const;
    void conferir_chave(const Registro& r);
    void conferir_lugar(const Registro& r);
    void conferir_tamanho(const Registro& r);
    void conferir_controle(const Registro& r, Tipo tipo);
    void conferir_cabecalho(const Registro& r);
    bool situacao_especial(const Registro& r) const;
    bool executar_grupos(Registro& r);
    std::optional<std::size_t> grupo_seguinte(std::size_t g, const Registro& r) const;
    int linha_do_grupo(std::size_t g) const;
    void conferir_trailer(const Registro& r);
    void parte_recibo();

    Execucao& ex_;
    const Membro& m_;
    std::vector<Linha> linhas_;
    int n_;
    std::vector<int> contagens_;
    std::string cnpj_;
    std::string controle_declarado_;
    std::uint32_t encadeado_ = 0;
};

bool Motor::ler(std::size_t limite, Registro& r) {
    if (!ex_.leitor().ler(limite, r)) return false;
    if (encadeado()) {
        const std::string_view t = r.sem_crlf();
        qnd::crc32(t.data(), static_cast<std::uint32_t>(t.size()), &encadeado_);
    }
    return true;
}

int Motor::linha_da_chave(const Registro& r) const {
    const std::string_view chave = r.campo(0, 6);
    for (int i = 0; i < n_; ++i) {
        if (linhas_[static_cast<std::size_t>(i)].chave == chave) return i + 1;
    }
    return 0;
}

void Motor::conferir_chave(const Registro& r) {
    if (r.comeca_com("99") || linha_da_chave(r) != 0) return;
    const int p = ex_.lugar;
    ex_.erro(p == 1 ? msg::kChaveCabecalho : p < n_ ? msg::kChave : msg::kChaveTrailer);
}

void Motor::conferir_lugar(const Registro& r) {
    const int p = ex_.lugar;
    const int achada = r.comeca_com("99") ? n_ : linha_da_chave(r);
    if (achada == p) return;
    ex_.erro(p == 1 ? msg::kSequenciaCabecalho : p <= n_ ? msg::kSequencia : msg::kSequenciaTrailer);
}

void Motor::conferir_tamanho(const Registro& r) {
    const int p = ex_.lugar;
    if (r.tamanho == static_cast<std::size_t>(linha(p).tamanho) && r.termina_em_crlf()) return;
    ex_.erro(p == 1 ? msg::kTamanhoCabecalho : r.bytes[0] == '9' ? msg::kTamanhoTrailer : msg::kTamanho);
}

void Motor::conferir_controle(const Registro& r, Tipo tipo) {
    const ValorControle v = controle_crc(r.texto());
    if (v.calculado && !encadeado()) ex_.coletar(v.texto);
    if (v.confere) return;
    ex_.erro(tipo == Tipo::Cabecalho ? msg::kControleCabecalho
             : tipo == Tipo::Trailer ? msg::kControleTrailer
                                     : msg::kControle);
}

bool Motor::situacao_especial(const Registro& r) const {
    if (ex_.n != 2 || ex_.retificadora_r) return false;
    switch (m_.cabecalho.especial) {
        case RegraEspecial::Situacao: {
            const char s = caractere(r, 10);
            return s >= '1' && s <= '5';
        }
        case RegraEspecial::Ano98:
            return r.campo(6, 2) == "98";
        case RegraEspecial::Nenhuma:
            break;
    }
    return false;
}

void Motor::conferir_cabecalho(const Registro& r) {
    const Cabecalho& c = m_.cabecalho;
    conferir_chave(r);
    conferir_lugar(r);
    conferir_tamanho(r);
    if (!um_dos_pares(c.anos, r.campo(6, 2))) ex_.erro(msg::kAno);
    const char tipo = caractere(r, 8);
    if (!um_dos(c.tipos_formulario, tipo)) {
        ex_.erro(msg::kTipoFormulario);
    } else if (m_.programa_por_tributacao) {
        ex_.programa += tributacao(tipo);
    }
    conferir_controle(r, Tipo::Cabecalho);
    if (!um_dos(c.tipos_declaracao, caractere(r, 9))) ex_.erro(msg::kTipoDeclaracao);
    const auto situacao = static_cast<unsigned char>(caractere(r, 10));
    const bool situacao_ok = c.situacao_ate_2 ? situacao != 0 && situacao <= '2'
                                              : um_dos(c.situacoes, static_cast<char>(situacao));
    if (!situacao_ok) ex_.erro(msg::kSituacao);
    if (situacao_especial(r)) {
        ex_.situacao_especial();
        return;
    }
    cnpj_ = std::string(r.campo(11, 14));
    if (!ConferirCnpjMatriz(cnpj_)) ex_.erro(msg::kCnpj);
    const std::string_view gerador = r.campo(static_cast<std::size_t>(c.coluna_cnpj_gerador), 14);
    if (!ConferirCnpjMatriz(gerador) && gerador != kCnpjGeradorExterno) ex_.erro(msg::kCnpjGerador);
    if (!brancos_ou_numeros(r, c.brancos_ou_numeros)) ex_.erro(msg::kBrancosOuNumeros);
    controle_declarado_ = std::string(r.campo(137, 10));
}

int Motor::linha_do_grupo(std::size_t g) const {
    for (int i = 0; i < n_; ++i) {
        if (linhas_[static_cast<std::size_t>(i)].chave == m_.grupos[g].chave) return i + 1;
    }
    return n_;
}

// The group a record that ends group g opens. From 1998 every group comes,
// whatever the record's key; in 1997 the groups after the first only when the
// record carries that group's first key.
std::optional<std::size_t> Motor::grupo_seguinte(std::size_t g, const Registro& r) const {
    if (!m_.grupos_opcionais) {
        if (g + 1 < m_.grupos.size()) return g + 1;
        return std::nullopt;
    }
    for (std::size_t h = g + 1; h < m_.grupos.size(); ++h) {
        if (r.campo(0, 6) == m_.grupos[h].chave) return h;
    }
    return std::nullopt;
}

// Runs the groups from their first record (which has had its checks at its
// place); leaves in r the record after them, its key checked at the trailer's
// place. False when the file ends inside a group.
bool Motor::executar_grupos(Registro& r) {
    std::size_t g = 0;
    for (;;) {
        ++contagens_[g];
        ex_.gravar(r, kCorteControle);
        // Read long enough for whatever follows the group: the next group's
        // first record or the trailer may be longer than the group's own.
        const std::size_t limite =
            de_1997() ? kMaxRegistro : std::max(leitura(ex_.lugar), leitura(ex_.lugar + 1));
        for (;;) {
            ++ex_.numero;
            if (!ler(limite, r)) {
                ex_.erro(msg::kLeitura);
                return false;
            }
            if (r.campo(0, 3) != m_.grupos[g].prefixo) break;
            conferir_tamanho(r);
            conferir_controle(r, Tipo::Outro);
            ++contagens_[g];
            ex_.gravar(r, kCorteControle);
        }
        const std::optional<std::size_t> seguinte = grupo_seguinte(g, r);
        if (!seguinte) {
            ex_.lugar = de_1997() ? n_ : ex_.lugar + 1;
            conferir_chave(r);
            conferir_lugar(r);
            return true;
        }
        g = *seguinte;
        ex_.lugar = de_1997() ? linha_do_grupo(g) : ex_.lugar + 1;
        conferir_chave(r);
        conferir_lugar(r);
        conferir_tamanho(r);
        conferir_controle(r, Tipo::Outro);
    }
}

void Motor::conferir_trailer(const Registro& r) {
    const Trailer& t = m_.trailer;
    if (r.campo(2, 14) != cnpj_) ex_.erro(msg::kCnpjTrailer);
    if (r.campo(16, 5) != com_zeros(ex_.numero, 5)) ex_.erro(msg::kQuantidade);
    for (const CampoContagem& c : t.contagens) {
        const long contagem = contagens_[static_cast<std::size_t>(c.grupo)];
        if (r.campo(static_cast<std::size_t>(c.coluna), 3) != com_zeros(contagem, 3)) ex_.erro(c.mensagem);
    }
    if (!brancos_ou_numeros(r, t.brancos_ou_numeros)) ex_.erro(msg::kBrancosOuNumeros);
    if (encadeado()) {
        conferir_controle(r, Tipo::Trailer);
        ex_.controle_arquivo = qnd::crc_text(encadeado_);
        if (controle_declarado_ != ex_.controle_arquivo) ex_.erro(msg::kControleArquivo);
    } else {
        ex_.controle_arquivo = qnd::crc_text(ex_.controles_coletados());
        if (r.campo(static_cast<std::size_t>(t.coluna_controle_arquivo), 10) != ex_.controle_arquivo) {
            ex_.erro(msg::kControleArquivo);
        }
        conferir_controle(r, Tipo::Trailer);
    }
    ex_.gravar(r, kCorteControle);
}

// The receipt the declaration program appended after the trailer: lines of
// up to 1,024 bytes, each with its control value, ended by a "REC999" line.
// With the chained check that line also carries the CRC of the control values
// of the receipt lines before it.
void Motor::parte_recibo() {
    ex_.limpar_coletados();
    bool fechado = false;
    Registro r;
    for (;;) {
        ++ex_.numero;
        if (!ex_.leitor().ler(kMaxRegistro, r)) break;
        const bool final = r.comeca_com("REC999");
        const ValorControle v = controle_crc(r.texto());
        bool confere = v.confere && r.termina_em_crlf();
        if (confere && final && m_.recibo == Recibo::Encadeado) {
            confere = r.tamanho >= 22 &&
                      r.campo(r.tamanho - 22, 10) == qnd::crc_text(ex_.controles_coletados());
        }
        if (v.calculado) ex_.coletar(v.texto);
        if (!confere) {
            ex_.erro(msg::kRecibo);
            return;
        }
        fechado = fechado || final;
    }
    if (!fechado) ex_.erro(msg::kRecibo);
}

void Motor::executar() {
    Registro r;
    ex_.lugar = 1;
    ex_.numero = 1;
    if (!ler(leitura(1), r)) {
        ex_.erro(msg::kLeitura);
        return;
    }
    conferir_cabecalho(r);
    if (ex_.resultado() == kSituacaoEspecial) return;
    ex_.gravar(r, kCorteControle);

    bool trailer = false;
    for (;;) {
        ++ex_.lugar;
        ++ex_.numero;
        if (!ler(leitura(ex_.lugar), r)) break;
        const bool sem_grupos = m_.grupos.empty();
        conferir_chave(r);
        conferir_lugar(r);
        conferir_tamanho(r);
        if (sem_grupos && r.comeca_com("99")) {
            conferir_trailer(r);
            trailer = true;
            break;
        }
        conferir_controle(r, Tipo::Outro);
        if (!sem_grupos && r.campo(0, 6) == m_.grupos[0].chave) {
            if (!executar_grupos(r)) return;  // the file ended inside a group: reported there
            if (r.comeca_com("99")) {
                conferir_tamanho(r);
                conferir_trailer(r);
                trailer = true;
                break;
            }
            continue;
        }
        ex_.gravar(r, kCorteControle);
    }
    if (!trailer) {
        ex_.erro(ex_.lugar == 1 || ex_.lugar > m_.limite_fim ? msg::kLeitura : msg::kAusencia);
        return;
    }
    if (m_.recibo != Recibo::Nenhum) parte_recibo();
}

}  // namespace

void executar_1997_1999(Execucao& ex) {
    Motor(ex).executar();
}

}  // namespace qnd::zehw
