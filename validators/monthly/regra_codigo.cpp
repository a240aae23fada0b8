/*
 * Turns one code-table rule into report texts. DefinirCodigo stores a group and a code, and
 * DefinirRegra adds periodicity, bounds and qualifications into fixed, NUL-ended char arrays.
 * TextoVigencia reads each 8-character bound through CPeriodo::ler, which splits it by the
 * periodicity letter. texto_periodo then fills the matching start or end template. Periodicity,
 * month and qualification names come from switch-based lookups that give an empty view for unknown
 * input.
 */
#include "validators/monthly/regra_codigo.hpp"

#include "platform/latin1.hpp"
#include "platform/text/fill.hpp"
#include "platform/text/masks.hpp"
#include "validators/monthly/texto_formatado.hpp"

#include <cstdlib>

namespace qnd::umbrevix {

namespace {

// Periodicity names are keyed by letter in nome_periodicidade. 'E' is the semester and 'U' the
// quadrimester.
constexpr auto kAnual = qnd::latin1(u8"Anual");
constexpr auto kBimestral = qnd::latin1(u8"Bimestral");
constexpr auto kDiario = qnd::latin1(u8"Diário");
constexpr auto kSemestral = qnd::latin1(u8"Semestral");
constexpr auto kMensal = qnd::latin1(u8"Mensal");
constexpr auto kQuinzenal = qnd::latin1(u8"Quinzenal");
constexpr auto kSemanal = qnd::latin1(u8"Semanal");
constexpr auto kTrimestral = qnd::latin1(u8"Trimestral");
constexpr auto kQuadrimestral = qnd::latin1(u8"Quadrimestral");
constexpr auto kDecendial = qnd::latin1(u8"Decendial");

// The suffix of each name is the qualification character it answers to, '1' to '8', in
// nome_qualificacao.
constexpr auto kQual1 = qnd::latin1(u8"Financeira");
constexpr auto kQual2 = qnd::latin1(
    u8"Sociedade Seguradora, de Capitalização ou Entidade Aberta de Previdência Complementar (com fins lucrativos)");
constexpr auto kQual3 = qnd::latin1(u8"Corretora Autônoma de Seguro");
constexpr auto kQual4 = qnd::latin1(u8"Cooperativa de Crédito");
constexpr auto kQual5 = qnd::latin1(u8"Entidade Fechada de Previdência Complementar");
constexpr auto kQual6 = qnd::latin1(u8"Sociedade Cooperativa");
constexpr auto kQual7 = qnd::latin1(u8"PJ em Geral");
constexpr auto kQual8 = qnd::latin1(u8"Sociedade Cooperativa de Produção Agropecuária ou de Consumo");

// Start and end texts of a validity period by periodicity.
constexpr auto kDeAno = qnd::latin1(u8"de %s");
// Each %s is filled from a list given in the same order as the markers. For example, the fortnight
// template takes the fortnight number, then the month name, then the year.
constexpr auto kAteAno = qnd::latin1(u8"até %s");
constexpr auto kDoBimestre = qnd::latin1(u8"do %sº bimestre de %s");
constexpr auto kAteBimestre = qnd::latin1(u8"até o %sº bimestre de %s");
constexpr auto kDoDia = qnd::latin1(u8"do dia %s");
constexpr auto kAteDia = qnd::latin1(u8"até o dia %s");
constexpr auto kDoSemestre = qnd::latin1(u8"do %sº semestre de %s");
constexpr auto kAteSemestre = qnd::latin1(u8"até o %sº semestre de %s");
constexpr auto kDeMes = qnd::latin1(u8"de %s de %s");
constexpr auto kAteMes = qnd::latin1(u8"até %s de %s");
constexpr auto kDaQuinzena = qnd::latin1(u8"da %sª quinzena de %s de %s");
constexpr auto kAteQuinzena = qnd::latin1(u8"até a %sª quinzena de %s de %s");
constexpr auto kDaSemana = qnd::latin1(u8"da %sª semana de %s de %s");
constexpr auto kAteSemana = qnd::latin1(u8"até a %sª semana de %s de %s");
constexpr auto kDoTrimestre = qnd::latin1(u8"do %sº trimestre de %s");
constexpr auto kAteTrimestre = qnd::latin1(u8"até o %sº trimestre de %s");
constexpr auto kDoQuadrimestre = qnd::latin1(u8"do %sº quadrimestre de %s");
constexpr auto kAteQuadrimestre = qnd::latin1(u8"até o %sº quadrimestre de %s");
constexpr auto kDoDecendio = qnd::latin1(u8"do %sº decêndio de %s de %s");
constexpr auto kAteDecendio = qnd::latin1(u8"até o %sº decêndio de %s de %s");

// Month abbreviations are indexed by month minus one.
constexpr std::string_view kMeses[12] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                         "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};

// The number of a piece of a bound as atoi reads it (0 when it has none).
int numero(std::string_view oito, std::size_t de, std::size_t n) {
    // substr throws when the start is past the end, so a short bound yields 0 instead. A start
    // equal to the size would give an empty piece, which atoi also reads as 0.
    if (de >= oito.size()) return 0;
    // substr clips n to what remains. atoi stops at the first non-digit, so "03" gives 3 and two
    // blanks give 0.
    return std::atoi(std::string(oito.substr(de, n)).c_str());
}

// Picks the template by the same letter CPeriodo::ler used. A unit the letter does not fill stays
// -1: nome_mes(-1) is empty, and std::to_string prints "-1".
std::string texto_periodo(const CPeriodo& p, char letra, bool inicio) {
    const std::string ano = std::to_string(p.ano);
    switch (letra) {
        // The annual bound uses only the year, which ler always fills.
        case 'A': return fill_model(inicio ? kDeAno.view() : kAteAno.view(), {ano});
        case 'B': return fill_model(inicio ? kDoBimestre.view() : kAteBimestre.view(), {std::to_string(p.bimestre), ano});
        case 'D': {
            // Day, month and year are zero-padded to 2, 2 and 4 digits, so day 5 of March 2006
            // prints as "05/03/2006".
            const std::string data = com_zeros(p.dia, 2) + "/" + com_zeros(p.mes, 2) + "/" + com_zeros(p.ano, 4);
            return fill_model(inicio ? kDoDia.view() : kAteDia.view(), {data});
        }
        case 'E': return fill_model(inicio ? kDoSemestre.view() : kAteSemestre.view(), {std::to_string(p.semestre), ano});
        case 'M': return fill_model(inicio ? kDeMes.view() : kAteMes.view(), {nome_mes(p.mes), ano});
        case 'Q':
            return fill_model(inicio ? kDaQuinzena.view() : kAteQuinzena.view(),
                              {std::to_string(p.quinzena), nome_mes(p.mes), ano});
        case 'S':
            return fill_model(inicio ? kDaSemana.view() : kAteSemana.view(),
                              {std::to_string(p.semana), nome_mes(p.mes), ano});
        case 'T':
            return fill_model(inicio ? kDoTrimestre.view() : kAteTrimestre.view(), {std::to_string(p.trimestre), ano});
        case 'U':
            return fill_model(inicio ? kDoQuadrimestre.view() : kAteQuadrimestre.view(),
                              {std::to_string(p.quadrimestre), ano});
        case 'X':
            return fill_model(inicio ? kDoDecendio.view() : kAteDecendio.view(),
                              {std::to_string(p.decendio), nome_mes(p.mes), ano});
        // An unknown periodicity letter gives an empty text.
        default: return {};
    }
}

template <std::size_t N>
void copiar(std::array<char, N>& destino, std::string_view origem) {
    // Copies up to N-1 characters, pads the rest with blanks and always ends with NUL. For the
    // 3-byte group, "1" becomes "1 " and "123" becomes "12".
    for (std::size_t i = 0; i + 1 < N; ++i) destino[i] = i < origem.size() ? origem[i] : ' ';
    destino[N - 1] = '\0';
}

}  // namespace

// Example: bound "20060315" read as 'Q' gives year 2006, month 3 and fortnight 15. The same bound
// read as 'T' gives trimester 3, and the last two digits go unused.
CPeriodo CPeriodo::ler(std::string_view oito, char periodicidade) {
    CPeriodo p;
    p.ano = numero(oito, 0, 4);
    const int sub = numero(oito, 4, 2);
    const int fino = numero(oito, 6, 2);
    switch (periodicidade) {
        case 'D': p.mes = sub; p.dia = fino; break;
        case 'M': p.mes = sub; break;
        case 'Q': p.mes = sub; p.quinzena = fino; break;
        case 'S': p.mes = sub; p.semana = fino; break;
        case 'X': p.mes = sub; p.decendio = fino; break;
        case 'B': p.bimestre = sub; break;
        case 'E': p.semestre = sub; break;
        case 'T': p.trimestre = sub; break;
        case 'U': p.quadrimestre = sub; break;
        default: break;
    }
    return p;
}

void CRegraCodigo::DefinirCodigo(std::string_view grupoCodigo) {
    // A group shorter than 2 characters is blank-padded by copiar.
    copiar(grupo, grupoCodigo.substr(0, std::min<std::size_t>(2, grupoCodigo.size())));
    // The code is the six characters after the group: "61001234" gives group "61" and code
    // "001234". A text of 2 characters or fewer leaves the code all blanks.
    copiar(codigo, grupoCodigo.size() > 2 ? grupoCodigo.substr(2, 6) : std::string_view());
}

void CRegraCodigo::DefinirRegra(const tabelas::LinhaTabelaCodigos2005& linha) {
    periodicidade = linha.periodicidade;
    inicio = linha.inicio;
    fim = linha.fim;
    qualificacoes = linha.qualificacoes;
}

std::string CRegraCodigo::CodigoFormatado() const {
    // sizeof the mask literal gives 8 bytes, the seven mask characters plus the terminator. codigo
    // is read as a NUL-ended six-character text.
    char out[sizeof "9999-99"];
    AplicarMascara(codigo.data(), "9999-99", out);
    return out;
}

std::string CRegraCodigo::TextoVigencia() const {
    std::string texto;
    // "00000000" marks an open bound, which adds no text. For example, 'M' with "20060100" and
    // "20061200" gives "de JAN de 2006" + ' ' + "até DEZ de 2006".
    if (texto_inicio() != "00000000") texto = texto_periodo(CPeriodo::ler(texto_inicio(), periodicidade), periodicidade, true);
    // With an open start the result begins with the blank that separates the two parts.
    if (texto_fim() != "00000000") {
        texto += ' ';
        texto += texto_periodo(CPeriodo::ler(texto_fim(), periodicidade), periodicidade, false);
    }
    return texto;
}

std::string_view CRegraCodigo::nome_periodicidade(char letra) {
    switch (letra) {
        case 'A': return kAnual;
        case 'B': return kBimestral;
        case 'D': return kDiario;
        case 'E': return kSemestral;
        case 'M': return kMensal;
        case 'Q': return kQuinzenal;
        case 'S': return kSemanal;
        case 'T': return kTrimestral;
        case 'U': return kQuadrimestral;
        case 'X': return kDecendial;
        default: return {};
    }
}

// Valid months are 1 to 12, and anything else, including the -1 of an unused unit, gives an empty
// view.
std::string_view nome_mes(int mes) { return mes >= 1 && mes <= 12 ? kMeses[mes - 1] : std::string_view(); }

// The qualification is matched as a character, so the digit '1' matches but the value 1 does not.
std::string_view nome_qualificacao(char qualificacao) {
    switch (qualificacao) {
        case '1': return kQual1;
        case '2': return kQual2;
        case '3': return kQual3;
        case '4': return kQual4;
        case '5': return kQual5;
        case '6': return kQual6;
        case '7': return kQual7;
        case '8': return kQual8;
        default: return {};
    }
}

}  // namespace qnd::umbrevix
