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

#include <cstring>

namespace qnd::umbrevix {

namespace {

constexpr auto kNaoInformar = qnd::latin1(u8"O código %s não deve ser informado como débito na PLVT.");
constexpr auto kPeriodicidade = qnd::latin1(u8"A periodicidade do código %s deve ser %s.");
constexpr auto kVigencia = qnd::latin1(u8"O período de vigência do código %s é a partir %s.");
constexpr auto kQualificacao = qnd::latin1(u8"O código %s não é permitido para a qualificação %s.");
constexpr auto kObrigatorio = qnd::latin1(u8"Registro %s obrigatório ausente na declaração.");

constexpr auto kNormal = qnd::latin1(u8"Normal");
constexpr auto kExtincao = qnd::latin1(u8"Extinção");
constexpr auto kFusao = qnd::latin1(u8"Fusão");
constexpr auto kIncorporada = qnd::latin1(u8"Incorporação/Incorporada");
constexpr auto kIncorporadora = qnd::latin1(u8"Incorporação/Incorporadora");
constexpr auto kCisaoTotal = qnd::latin1(u8"Cisão Total");
constexpr auto kCisaoParcial = qnd::latin1(u8"Cisão Parcial");

std::string campo(std::string_view texto, std::size_t de, std::size_t n) {
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n && de + i < texto.size(); ++i) out[i] = texto[de + i];
    return out;
}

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

}  // namespace

bool LerNumero(std::string_view texto, std::size_t largura, long& valor) {
    constexpr std::size_t kBuffer = 63;
    std::size_t n = largura == 0 ? texto.size() : std::min(largura, texto.size());
    n = std::min(n, kBuffer);
    long v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = texto[i];
        if (c < '0' || c > '9') {
            valor = -1;
            return false;
        }
        v = v > 99999999L ? v : v * 10 + (c - '0');
    }
    valor = v;
    return true;
}

void CDeclaracaoPlvt::VerificarCabecalho(std::string_view cabecalho) {
    const int linha = linhaAtual_;
    cnpj_ = campo(cabecalho, 21, 14);
    nome_ = campo(cabecalho, 39, 60);
    dataEvento_ = campo(cabecalho, 147, 8);

    if (!cnpj_check_digits_ok(cnpj_)) erros_.AdicionarErro(linha, kCnpjInvalido);

    long v = -1;
    const bool situacaoLida = LerNumero(campo(cabecalho, 112, 2), 2, v);
    situacao_ = curto(v);
    if (!situacaoLida || v < 0 || v > 6) erros_.AdicionarErro(linha, kSituacaoInvalida);

    const bool anoLido = LerNumero(campo(cabecalho, 114, 4), 4, v);
    ano_ = curto(v);
    if (!anoLido) erros_.AdicionarErro(linha, kPeriodoInvalido);

    const bool periodoLido = LerNumero(campo(cabecalho, 118, 2), 2, v);
    periodo_ = curto(v);
    if (!periodoLido || ano_ < 2005) erros_.AdicionarErro(linha, kPeriodoInvalido);

    const bool tipoLido = LerNumero(campo(cabecalho, 20, 1), 1, v);
    tipoDeclaracao_ = curto(v);
    if (!tipoLido || (v != 0 && v != 1)) erros_.AdicionarErro(linha, kTipoDeclaracaoInvalido);

    const bool evento = situacao_ == 0 ? dataEvento_ == "00000000" : tabelas::data_ddmmaaaa_valida(dataEvento_);
    if (!evento) erros_.AdicionarErro(linha, kDataEventoInvalida);
}

bool CDeclaracaoPlvt::CarregarTabela() {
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

bool CDeclaracaoPlvt::VigenciaValida(std::string_view data, const CRegraCodigo& regra) const {
    const std::string_view inicio = regra.texto_inicio(), fim = regra.texto_fim();
    const bool semInicio = le_zero(inicio);
    const bool semFim = le_zero(fim);
    const std::string periodo = campo(data, 0, 8);
    if (semInicio && semFim) return true;
    if (semInicio) return periodo.compare(fim) <= 0;
    if (semFim) return periodo.compare(inicio) >= 0;
    return periodo.compare(inicio) >= 0 && periodo.compare(fim) <= 0;
}

bool CDeclaracaoPlvt::tipo_com_codigo(long numero) const {
    return (numero >= 10 && numero <= 16) || (numero >= 30 && numero <= 33) ||
           (debitosMensais_ && numero >= 20 && numero <= 25);
}

void CDeclaracaoPlvt::verificar_registro(std::string_view registro) {
    TipoRegistroPlvt* tipo = nullptr;
    for (TipoRegistroPlvt& t : tipos_) {
        if (comeca(registro, t.chave)) {
            tipo = &t;
            break;
        }
    }
    if (tipo == nullptr) {
        erros_.AdicionarErro(linhaAtual_, kTipoRegistroInvalido);
        erros_.AdicionarErro(linhaAtual_, kTamanhoInvalido);
    } else {
        if (tipo->quantidade < 32767) ++tipo->quantidade;
        if (registro.size() + 12 != static_cast<std::size_t>(tipo->tamanho)) {
            erros_.AdicionarErro(linhaAtual_, kTamanhoInvalido);
        }
    }

    // An R01 too short to reach the qualification leaves the one read
    // before: later debits are judged by it, not by a qualification of none.
    if (comeca(registro, "R01") && registro.size() > posicaoQualificacao_) qualificacao_ = registro[posicaoQualificacao_];

    long numero = -1;
    if (LerNumero(campo(registro, 1, 2), 2, numero) && tipo_com_codigo(numero)) {
        const std::string periodo = numero <= 16 ? campo(registro, 41, 8) : campo(registro, 41, 6) + "00";
        VerificarCodigo(campo(registro, 32, 8), campo(registro, 40, 1)[0], periodo);
    }
}

void CDeclaracaoPlvt::VerificarCodigo(std::string_view grupoCodigo, char periodicidade, std::string_view periodo) {
    CRegraCodigo regra;
    regra.DefinirCodigo(grupoCodigo);
    const tabelas::LinhaTabelaCodigos2005* linha =
        tabela_ ? tabela_->BuscarRegra({regra.grupo.data(), 2}, {regra.codigo.data(), 6}) : nullptr;
    if (linha == nullptr) {
        erros_.AdicionarErroTexto(linhaAtual_, fill_model(kNaoInformar.view(), {regra.CodigoFormatado()}));
        return;
    }
    regra.DefinirRegra(*linha);
    if (periodicidade != regra.periodicidade) {
        erros_.AdicionarErroTexto(linhaAtual_,
                                  fill_model(kPeriodicidade.view(), {regra.CodigoFormatado(), regra.NomePeriodicidade()}));
    }
    if (!VigenciaValida(periodo, regra)) {
        erros_.AdicionarErroTexto(linhaAtual_,
                                  fill_model(kVigencia.view(), {regra.CodigoFormatado(), regra.TextoVigencia()}));
    }
    // A qualification outside '1'-'8' (none read yet among them) permits no code.
    const char q = qualificacao_;
    const bool permitido = q >= '1' && q <= '8' && regra.qualificacoes[static_cast<std::size_t>(q - '1')] == 'S';
    if (!permitido) {
        erros_.AdicionarErroTexto(linhaAtual_,
                                  fill_model(kQualificacao.view(), {regra.CodigoFormatado(), nome_qualificacao(q)}));
    }
}

std::string CDeclaracaoPlvt::TextoPeriodo() const {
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
    if (out.size() < 26) out.resize(26, ' ');
    return out;
}

std::string_view CDeclaracaoPlvt::TextoTipo() const {
    if (tipoDeclaracao_ == 0) return "Original";
    if (tipoDeclaracao_ == 1) return "Retificadora";
    return " ";
}

std::string CDeclaracaoPlvt::CnpjFormatado() const {
    char out[sizeof kMascaraCnpj];
    AplicarMascara(cnpj_.c_str(), kMascaraCnpj, out);
    return out;
}

// Key, whole line length, mandatory.
CPlvtMensal::CPlvtMensal()
    : CDeclaracaoPlvt({{"R01", 72, 1}, {"R02", 390, 1}, {"R03", 341, 1}, {"R10", 99, 0},  {"R11", 189, 0},
                       {"R12", 269, 0}, {"R13", 178, 0}, {"R14", 273, 0}, {"R15", 113, 0}, {"R16", 189, 0},
                       {"R20", 99, 0},  {"R21", 189, 0}, {"R22", 269, 0}, {"R23", 178, 0}, {"R24", 273, 0},
                       {"R25", 113, 0}, {"R30", 82, 0},  {"R31", 189, 0}, {"R32", 269, 0}, {"R33", 178, 0},
                       {"T9", 104, 1}},
                      54, true) {}

CPlvtSemestral::CPlvtSemestral()
    : CDeclaracaoPlvt({{"R01", 80, 1},  {"R02", 390, 1}, {"R03", 341, 1}, {"R10", 99, 0},  {"R11", 189, 0},
                       {"R12", 269, 0}, {"R13", 178, 0}, {"R14", 273, 0}, {"R15", 113, 0}, {"R16", 189, 0},
                       {"R30", 82, 0},  {"R31", 189, 0}, {"R32", 269, 0}, {"R33", 178, 0}, {"T9", 104, 1}},
                      56, false) {}

std::unique_ptr<CDeclaracaoPlvt> criar_declaracao(int tipo) {
    if (tipo == 1430 || tipo == 1730) return std::make_unique<CPlvtMensal>();
    if (tipo == 1432) return std::make_unique<CPlvtSemestral>();
    return nullptr;
}

}  // namespace qnd::umbrevix
