// Header fields (0-based): 20 declaration type, 21-34 CNPJ, 39-98 name,
// 112-113 special situation, 114-117 year, 118-119 period number, 147-154
// event date DDMMYYYY. Debit records: 1-2 kind number, 32-33 group, 34-39
// code, 40 periodicity, 41-48 period (kinds 10-16) or 41-46 year and month.
// A field the record does not reach reads as blanks.
#include "validators/monthly/declaracao_plvt.hpp"

#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/masks.hpp"
#include "platform/text/mod11.hpp"
#include "validators/monthly/mensagens_plvt.hpp"
#include "validators/monthly/texto_formatado.hpp"
#include "validators/tables/arquivo_tabela.hpp"
#include "validators/tables/datas.hpp"

#include <cassert>
#include <cstring>

namespace qnd::umbrevix {

namespace {

// fill_model fills each %s in order from the values it is given.
constexpr auto kNaoInformar = qnd::latin1(u8"O código %s não deve ser informado como débito na PLVT.");
constexpr auto kPeriodicidade = qnd::latin1(u8"A periodicidade do código %s deve ser %s.");
constexpr auto kVigencia = qnd::latin1(u8"O período de vigência do código %s é a partir %s.");
constexpr auto kQualificacao = qnd::latin1(u8"O código %s não é permitido para a qualificação %s.");
constexpr auto kObrigatorio = qnd::latin1(u8"Registro %s obrigatório ausente na declaração.");

// The names of header situations 0 to 6, in the order TextoSituacao picks them.
constexpr auto kNormal = qnd::latin1(u8"Normal");
constexpr auto kExtincao = qnd::latin1(u8"Extinção");
constexpr auto kFusao = qnd::latin1(u8"Fusão");
constexpr auto kIncorporada = qnd::latin1(u8"Incorporação/Incorporada");
constexpr auto kIncorporadora = qnd::latin1(u8"Incorporação/Incorporadora");
constexpr auto kCisaoTotal = qnd::latin1(u8"Cisão Total");
constexpr auto kCisaoParcial = qnd::latin1(u8"Cisão Parcial");

// Always n characters long. For example, a 100-character header read at 147 for 8 gives 8 blanks,
// which LerNumero then rejects.
std::string campo(std::string_view texto, std::size_t de, std::size_t n) {
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n && de + i < texto.size(); ++i) out[i] = texto[de + i];
    return out;
}

// Anything from -1 to 32767 is kept. Outside that it becomes -1, the same mark as a field that was
// not read (for example, 40000 gives -1).
short curto(long v) { return v < -1 || v > 32767 ? static_cast<short>(-1) : static_cast<short>(v); }

bool comeca(std::string_view texto, std::string_view prefixo) {
    if (texto.size() < prefixo.size()) return false;
    for (std::size_t i = 0; i < prefixo.size(); ++i) {
        if (texto[i] != prefixo[i]) return false;
    }
    return true;
}

// Whether the text reads as the number 0 the way atol reads it: blanks,
// a sign, then digits up to the first other character (none at all is 0).
bool le_zero(std::string_view texto) {
    std::size_t i = 0;
    while (i < texto.size() && (texto[i] == ' ' || (texto[i] >= '\t' && texto[i] <= '\r'))) ++i;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
        if (texto[i] != '0') return false;
    }
    return true;
}

bool digito(char c) { return c >= '0' && c <= '9'; }

// The `n` (at most 8) characters at `de` into `out`, blanks where the text
// does not reach, as campo() gives them.
void copiar_campo(std::string_view texto, std::size_t de, std::size_t n, char* out) {
    // When the whole field lies inside the text, one copy is enough; only a field crossing the end
    // is filled byte by byte.
    if (de + n <= texto.size()) {
        std::memcpy(out, texto.data() + de, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = de + i < texto.size() ? texto[de + i] : ' ';
}

// The 8 characters at `de` as one word, blanks where the text does not reach.
std::uint64_t palavra_em(std::string_view texto, std::size_t de) {
    char oito[8];
    copiar_campo(texto, de, 8, oito);
    std::uint64_t w;
    // The copy builds the word without reading through a misaligned pointer. Its value depends on
    // byte order, but it is only ever compared for equality.
    std::memcpy(&w, oito, 8);
    return w;
}

std::size_t posicao_lembrada(std::uint64_t chave) {
    // The product's top 6 bits give 0 to 63, one of the 64 slots of each remembered array.
    return static_cast<std::size_t>((chave * 0x9E3779B97F4A7C15ull) >> 58);  // 64 places
}

}  // namespace

// Reads at most 63 characters whatever the width. Once the value passes 99999999 it stops growing,
// though later characters must still be digits. For example, "123456789012" yields 123456789 after
// the ninth digit, and no overflow occurs. Empty text gives 0 and true.
bool LerNumero(std::string_view texto, std::size_t largura, long& valor) {
    constexpr std::size_t kBuffer = 63;
    std::size_t n = largura == 0 ? texto.size() : std::min(largura, texto.size());
    n = std::min(n, kBuffer);
    long v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = texto[i];
        if (c < '0' || c > '9') {
            // Blanks, as campo pads with, count as non-digits here.
            valor = -1;
            return false;
        }
        v = v > 99999999L ? v : v * 10 + (c - '0');
    }
    valor = v;
    return true;
}

void CDeclaracaoPlvt::VerificarCabecalho(std::string_view cabecalho) {
    const int linha = linha_atual_;
    cnpj_ = campo(cabecalho, 21, 14);
    nome_ = campo(cabecalho, 39, 60);
    data_evento_ = campo(cabecalho, 147, 8);

    if (!cnpj_check_digits_ok(cnpj_)) erros_.AdicionarErro(linha, kCnpjInvalido);

    long v = -1;
    const bool situacao_lida = LerNumero(campo(cabecalho, 112, 2), 2, v);
    // The situation is stored even when out of range, so a 9 reaches TextoSituacao and prints as
    // blanks.
    situacao_ = curto(v);
    if (!situacao_lida || v < 0 || v > 6) erros_.AdicionarErro(linha, kSituacaoInvalida);

    const bool ano_lido = LerNumero(campo(cabecalho, 114, 4), 4, v);
    ano_ = curto(v);
    if (!ano_lido) erros_.AdicionarErro(linha, kPeriodoInvalido);

    const bool periodo_lido = LerNumero(campo(cabecalho, 118, 2), 2, v);
    periodo_ = curto(v);
    // A year read without fault but below 2005, such as 2004, still brings the period code here.
    if (!periodo_lido || ano_ < 2005) erros_.AdicionarErro(linha, kPeriodoInvalido);

    const bool tipo_lido = LerNumero(campo(cabecalho, 20, 1), 1, v);
    tipo_declaracao_ = curto(v);
    if (!tipo_lido || (v != 0 && v != 1)) erros_.AdicionarErro(linha, kTipoDeclaracaoInvalido);

    // Situation 0 requires the date to be all zeros. Any other, including -1 for an unread
    // situation, requires a valid DDMMYYYY date.
    const bool evento = situacao_ == 0 ? data_evento_ == "00000000" : tabelas::data_ddmmaaaa_valida(data_evento_);
    if (!evento) erros_.AdicionarErro(linha, kDataEventoInvalida);
}

bool CDeclaracaoPlvt::CarregarTabela() {
    // Each call builds a fresh table object in place of the earlier one.
    tabela_ = std::make_unique<tabelas::CTabelaCodigos>(tabelas::caminho_tabela(tabelas::kTabela2005));
    return tabela_->Carregar();
}

bool CDeclaracaoPlvt::VerificarFinal() {
    bool completa = true;
    for (const TipoRegistroPlvt& t : tipos_) {
        if (t.obrigatorio == 0 || t.quantidade > 0) continue;
        completa = false;
        erros_.AdicionarErroTexto(0, fill_model(kObrigatorio.view(), {t.chave}));
    }
    return completa;
}

// The comparison is on text. With the year first and fixed widths, text order is date order. For
// example, "20050300" against a start of "20050401" compares as less, so it is outside the
// validity.
bool CDeclaracaoPlvt::VigenciaValida(std::string_view data, const CRegraCodigo& regra) const {
    const std::string_view inicio = regra.texto_inicio(), fim = regra.texto_fim();
    const bool sem_inicio = le_zero(inicio);
    const bool sem_fim = le_zero(fim);
    const std::string periodo = campo(data, 0, 8);
    if (sem_inicio && sem_fim) return true;
    if (sem_inicio) return periodo.compare(fim) <= 0;
    if (sem_fim) return periodo.compare(inicio) >= 0;
    return periodo.compare(inicio) >= 0 && periodo.compare(fim) <= 0;
}

// Kinds 20 to 25 carry codes only in the monthly declaration, where debitos_mensais_ is true.
bool CDeclaracaoPlvt::tipo_com_codigo(long numero) const {
    return (numero >= 10 && numero <= 16) || (numero >= 30 && numero <= 33) ||
           (debitos_mensais_ && numero >= 20 && numero <= 25);
}

TipoRegistroPlvt* CDeclaracaoPlvt::tipo_do_registro(std::string_view registro) {
    auto procurar = [&]() -> int {
        for (std::size_t i = 0; i < tipos_.size(); ++i) {
            if (comeca(registro, tipos_[i].chave)) return static_cast<int>(i);
        }
        return -1;
    };
    // Under three characters there is no full key to remember, so the rows are searched directly.
    if (registro.size() < 3) {
        const int i = procurar();
        return i < 0 ? nullptr : &tipos_[static_cast<std::size_t>(i)];
    }
    // Bit 24 makes every stored key non-zero, keeping 0 as the empty slot. A "T9" record still
    // maps correctly, because its row depends only on its first two characters.
    const std::uint32_t prefixo = static_cast<unsigned char>(registro[0]) |
                                  (static_cast<std::uint32_t>(static_cast<unsigned char>(registro[1])) << 8) |
                                  (static_cast<std::uint32_t>(static_cast<unsigned char>(registro[2])) << 16) |
                                  (1u << 24);
    TipoLembrado& lembrado = tipos_lembrados_[posicao_lembrada(prefixo)];
    // A collision simply overwrites the slot, and the next miss repeats the linear search.
    if (lembrado.prefixo != prefixo) {
        lembrado.prefixo = prefixo;
        lembrado.indice = procurar();
    }
    return lembrado.indice < 0 ? nullptr : &tipos_[static_cast<std::size_t>(lembrado.indice)];
}

void CDeclaracaoPlvt::verificar_registro(std::string_view registro) {
    TipoRegistroPlvt* tipo = tipo_do_registro(registro);
    // A record of no known kind has no expected length either, so both codes are added.
    if (tipo == nullptr) {
        erros_.AdicionarErro(linha_atual_, kTipoRegistroInvalido);
        erros_.AdicionarErro(linha_atual_, kTamanhoInvalido);
    } else {
        // The count stops at 32767, the largest value of the short.
        if (tipo->quantidade < 32767) ++tipo->quantidade;
        // The record text excludes the 10 control characters and CR LF, hence the 12. For example,
        // a monthly R01 with tamanho 72 must bring 60 characters.
        if (registro.size() + 12 != static_cast<std::size_t>(tipo->tamanho)) {
            erros_.AdicionarErro(linha_atual_, kTamanhoInvalido);
        }
    }

    // An R01 too short to reach the qualification leaves the one read
    // before: later debits are judged by it, not by a qualification of none.
    if (comeca(registro, "R01") && registro.size() > posicao_qualificacao_) qualificacao_ = registro[posicao_qualificacao_];

    // The kind number: the two characters after the first, both digits.
    if (registro.size() < 3 || !digito(registro[1]) || !digito(registro[2])) return;
    // For example, "R12..." gives 12. Keys such as "T9" fail the digit test above and are never
    // code-checked.
    const long numero = (registro[1] - '0') * 10 + (registro[2] - '0');
    if (!tipo_com_codigo(numero)) return;
    // The check's findings follow from the characters 32 to 48 (group and
    // code, periodicity, the period's 8 or 6 of them), whether the period
    // has 8, and the qualification.
    const bool periodo_de_oito = numero <= 16;
    // Positions past the record end read as blanks. resto holds the periodicity in bits 0-7, the
    // qualification in bits 8-15, and bit 16 or 17 for the period length, so a filled key is never
    // 0.
    const CodigoConferido chave{palavra_em(registro, 32), palavra_em(registro, 41),
                                static_cast<unsigned char>(registro.size() > 40 ? registro[40] : ' ') |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(qualificacao_)) << 8) |
                                    (periodo_de_oito ? 1u << 16 : 1u << 17)};
    CodigoConferido& lembrado =
        codigos_conferidos_[posicao_lembrada(chave.grupo_codigo ^ (chave.periodo * 31) ^ chave.resto)];
    // An equal key means an earlier identical check added nothing, so skipping it cannot lose a
    // finding.
    if (lembrado.grupo_codigo == chave.grupo_codigo && lembrado.periodo == chave.periodo &&
        lembrado.resto == chave.resto) {
        return;
    }
    char grupo_codigo[8];
    char periodo[8];
    char periodicidade;
    copiar_campo(registro, 32, 8, grupo_codigo);
    copiar_campo(registro, 40, 1, &periodicidade);
    if (periodo_de_oito) {
        copiar_campo(registro, 41, 8, periodo);
    } else {
        copiar_campo(registro, 41, 6, periodo);
        // A six-character year and month gets day "00", so "200503" becomes "20050300", comparable
        // with the table's eight-character dates.
        periodo[6] = periodo[7] = '0';
    }
    const int antes = erros_.quantidade();
    VerificarCodigo({grupo_codigo, 8}, periodicidade, {periodo, 8});
    // The key is remembered only when nothing was added, so a failing code is reported again every
    // time it appears.
    if (erros_.quantidade() == antes) lembrado = chave;
}

void CDeclaracaoPlvt::VerificarCodigo(std::string_view grupo_codigo, char periodicidade, std::string_view periodo) {
    CRegraCodigo regra;
    regra.DefinirCodigo(grupo_codigo);
    // Without a loaded table no rule is found, and every code gets the not-to-be-informed message.
    const tabelas::LinhaTabelaCodigos2005* linha =
        tabela_ ? tabela_->BuscarRegra({regra.grupo.data(), 2}, {regra.codigo.data(), 6}) : nullptr;
    if (linha == nullptr) {
        erros_.AdicionarErroTexto(linha_atual_, fill_model(kNaoInformar.view(), {regra.CodigoFormatado()}));
        return;
    }
    regra.definir_regra(*linha);
    // The three checks are independent, so one code can add up to three messages.
    if (periodicidade != regra.periodicidade) {
        erros_.AdicionarErroTexto(linha_atual_,
                                  fill_model(kPeriodicidade.view(), {regra.CodigoFormatado(), regra.NomePeriodicidade()}));
    }
    if (!VigenciaValida(periodo, regra)) {
        erros_.AdicionarErroTexto(linha_atual_,
                                  fill_model(kVigencia.view(), {regra.CodigoFormatado(), regra.TextoVigencia()}));
    }
    // A qualification outside '1'-'8' (none read yet among them) permits no code.
    const char q = qualificacao_;
    // '1' to '8' index the rule's letters 0 to 7; for example, qualification '3' reads letter 2,
    // and only an 'S' permits the code.
    const bool permitido = q >= '1' && q <= '8' && regra.qualificacoes[static_cast<std::size_t>(q - '1')] == 'S';
    if (!permitido) {
        erros_.AdicionarErroTexto(linha_atual_,
                                  fill_model(kQualificacao.view(), {regra.CodigoFormatado(), nome_qualificacao(q)}));
    }
}

std::string CDeclaracaoPlvt::TextoPeriodo() const {
    // -1 marks a field unread or out of range. The 7 blanks match the width of "MM/YYYY", as in
    // "03/2005".
    if (periodo_ == -1 || ano_ == -1) return std::string(7, ' ');
    return com_zeros(periodo_, 2) + "/" + com_zeros(ano_, 4);
}

std::string CDeclaracaoPlvt::TextoSituacao() const {
    std::string_view nome;
    switch (situacao_) {
        case 0: nome = kNormal; break;
        case 1: nome = kExtincao; break;
        case 2: nome = kFusao; break;
        case 3: nome = kIncorporada; break;
        case 4: nome = kIncorporadora; break;
        case 5: nome = kCisaoTotal; break;
        case 6: nome = kCisaoParcial; break;
        default: break;
    }
    std::string out(nome);
    // Padded to 26, the length of the longest name, so the summary column keeps its width. An
    // unknown situation gives 26 blanks.
    if (out.size() < 26) out.resize(26, ' ');
    return out;
}

std::string_view CDeclaracaoPlvt::TextoTipo() const {
    if (tipo_declaracao_ == 0) return "Original";
    if (tipo_declaracao_ == 1) return "Retificadora";
    // Any value other than 0 or 1 prints as one blank.
    return " ";
}

std::string CDeclaracaoPlvt::CnpjFormatado() const {
    char out[sizeof kMascaraCnpj];
    AplicarMascara(cnpj_.c_str(), kMascaraCnpj, out);
    return out;
}

CDeclaracaoPlvt::CDeclaracaoPlvt(std::vector<TipoRegistroPlvt> tipos, std::size_t posicao_qualificacao,
                                 bool debitos_mensais)
    : tipos_(std::move(tipos)), posicao_qualificacao_(posicao_qualificacao), debitos_mensais_(debitos_mensais) {
    // A record's row is remembered by its first three characters.
    for ([[maybe_unused]] const TipoRegistroPlvt& t : tipos_) assert(t.chave.size() <= 3);
}

// Key, whole line length, mandatory.
CPlvtMensal::CPlvtMensal()
    : CDeclaracaoPlvt({{"R01", 72, 1}, {"R02", 390, 1}, {"R03", 341, 1}, {"R10", 99, 0},  {"R11", 189, 0},
                       {"R12", 269, 0}, {"R13", 178, 0}, {"R14", 273, 0}, {"R15", 113, 0}, {"R16", 189, 0},
                       {"R20", 99, 0},  {"R21", 189, 0}, {"R22", 269, 0}, {"R23", 178, 0}, {"R24", 273, 0},
                       {"R25", 113, 0}, {"R30", 82, 0},  {"R31", 189, 0}, {"R32", 269, 0}, {"R33", 178, 0},
                       {"T9", 104, 1}},
                      54, true) {}

// Semiannual: R01 lines of 80 and the qualification at 56. There are no R20 to R25 rows, so such
// records are reported as an invalid kind.
CPlvtSemestral::CPlvtSemestral()
    : CDeclaracaoPlvt({{"R01", 80, 1},  {"R02", 390, 1}, {"R03", 341, 1}, {"R10", 99, 0},  {"R11", 189, 0},
                       {"R12", 269, 0}, {"R13", 178, 0}, {"R14", 273, 0}, {"R15", 113, 0}, {"R16", 189, 0},
                       {"R30", 82, 0},  {"R31", 189, 0}, {"R32", 269, 0}, {"R33", 178, 0}, {"T9", 104, 1}},
                      56, false) {}

// Any other code gives null, which the caller must test before use.
std::unique_ptr<CDeclaracaoPlvt> criar_declaracao(int tipo) {
    if (tipo == 1430 || tipo == 1730) return std::make_unique<CPlvtMensal>();
    if (tipo == 1432) return std::make_unique<CPlvtSemestral>();
    return nullptr;
}

}  // namespace qnd::umbrevix
