// Fortnight, week and decêndio of a bound are read from its day: days 1-15
// are the first fortnight, each 7 days a week, each 10 days a decêndio (the
// third takes the month's last days).
#include "validators/legacy/plvt/textos.hpp"

#include "platform/latin1.hpp"
#include "validators/legacy/plvt/relatorio.hpp"
#include "validators/tables/datas.hpp"

namespace qnd::plvt {

namespace {

// Indexed by month - 1.
constexpr std::string_view kMeses[12] = {"JAN", "FEV", "MAR", "ABR", "MAI", "JUN",
                                         "JUL", "AGO", "SET", "OUT", "NOV", "DEZ"};
// These texts are kept as Latin-1 bytes.
constexpr auto kDiario = qnd::latin1(u8"Diário");
constexpr auto kAte = qnd::latin1(u8" até ");
constexpr auto kOrdinalM = qnd::latin1(u8"º");
constexpr auto kOrdinalF = qnd::latin1(u8"ª");
constexpr auto kDecenio = qnd::latin1(u8"º decênio de ");

// An empty view also counts as all zeros, so an empty bound is left out of the text.
bool zeros(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// A negative result from `digitos` becomes 0, so a bad month gives an empty month name.
int numero(std::string_view s, std::size_t de, std::size_t n) {
    const int v = tabelas::digitos(s, de, n);
    return v < 0 ? 0 : v;
}

std::string pedaco(std::string_view s, std::size_t de, std::size_t n) {
    // A bound shorter than `de` gives an empty piece instead of throwing; `substr` clamps `n`.
    return de >= s.size() ? std::string() : std::string(s.substr(de, n));
}

// The text of one bound without its lead ("d" + this for a start, " até " +
// a variant for an end).
std::string limite(char letra, std::string_view b, bool inicio, bool trimestre_por_mes) {
    // The bound is laid out as year in 0-3, month in 4-5 and day in 6-7.
    const std::string ano = pedaco(b, 0, 4), dia = pedaco(b, 6, 2);
    const std::string mes(nome_mes(numero(b, 4, 2)));
    const int d = numero(b, 6, 2);
    const std::string ate = kAte.str();
    switch (letra) {
        // The start text completes the caller's " a partir d": "e 2002" reads " a partir de 2002".
        case 'A': return inicio ? "e " + ano : ate + ano;
        case 'D': return (inicio ? "o " : ate + "o ") + dia + " de " + mes + " de " + ano;
        case 'M': return (inicio ? "e " : ate) + mes + " de " + ano;
        case 'Q':
            // Days 1-15 are the first fortnight and days 16 on the second; a day read as 0 also
            // gives the first.
            return (inicio ? "a " : ate + "a ") + std::to_string(d <= 15 ? 1 : 2) + kOrdinalF.str() + " quinzena de " +
                   mes + " de " + ano;
        case 'S':
            // For example, day 15 gives (14)/7 + 1 = 3, and days 29-31 give a fifth week.
            return (inicio ? "a " : ate + "a ") + std::to_string(d < 1 ? 1 : (d - 1) / 7 + 1) + kOrdinalF.str() +
                   " semana de " + mes + " de " + ano;
        case 'T': {
            // With `trimestre_por_mes`, month 11 gives (13)/3 = 4. Otherwise the month field
            // already holds the quarter.
            const int t = trimestre_por_mes ? (numero(b, 4, 2) + 2) / 3 : numero(b, 4, 2);
            return (inicio ? "o " : ate + "o ") + std::to_string(t) + kOrdinalM.str() + " trimestre de " + ano;
        }
        case 'X': {
            // Day 21 gives (20)/10 + 1 = 3, and day 31 is clamped to 3. A day read as 0 gives 1.
            const int x = d < 1 ? 1 : d > 30 ? 3 : (d - 1) / 10 + 1;
            return (inicio ? "o " : ate + "o ") + std::to_string(x) + kDecenio.str() + mes + " de " + ano;
        }
        // An unknown letter adds nothing after the lead.
        default: return {};
    }
}

}  // namespace

std::string nome_grupo(std::string_view grupo) {
    // A group shorter than two characters falls to the default and gives an empty name.
    switch (grupo.size() > 1 ? grupo[1] : ' ') {
        case '0': return std::string(30, ' ');
        case '1': return "ZEHW";
        case '2': return "IRRF";
        case '3': return "OVU";
        case '4': return "IOF";
        case '5': return "CSLL";
        case '6': return "PIS/PASEP";
        case '7': return "COFINS";
        case '8': return "TOSB";
        case '9': return "IPI";
        default: return {};
    }
}

std::string nome_periodicidade(char letra) {
    switch (letra) {
        case 'X': return "Decendial";
        case 'D': return kDiario.str();
        case 'S': return "Semanal";
        case 'Q': return "Quinzenal";
        case 'M': return "Mensal";
        case 'T': return "Trimestral";
        case 'A': return "Anual";
        default: return {};
    }
}

std::string_view nome_mes(int mes) { return mes >= 1 && mes <= 12 ? kMeses[mes - 1] : std::string_view(); }

std::string texto_vigencia(char letra, std::string_view inicio, std::string_view fim, bool trimestre_por_mes) {
    std::string t;
    if (!zeros(inicio)) t += " a partir d" + limite(letra, inicio, true, trimestre_por_mes);
    // The end text carries its own " até ", so it also reads correctly without a start.
    if (!zeros(fim)) t += limite(letra, fim, false, trimestre_por_mes);
    return t + ".";
}

std::string texto_vigencia_96(std::string_view inicio, std::string_view fim) {
    auto data = [](std::string_view b) {
        // YYMMDD bounds: the year is in 0-1, the month in 2-3 and the day in 4-5, always under
        // "19".
        return pedaco(b, 4, 2) + " de " + std::string(nome_mes(numero(b, 2, 2))) + " de 19" + pedaco(b, 0, 2);
    };
    std::string t;
    if (!zeros(inicio)) t += " a partir do " + data(inicio);
    if (!zeros(fim)) t += kAte.str() + data(fim);
    return t + ".";
}

std::string nome_situacao_antiga(char c) {
    switch (c) {
        // Old codes 0-2 match the current ones. Old 3 has its own text, and old 4 and 5 take the
        // current names of 5 and 6.
        case '0': case '1': case '2': return nome_situacao(c);
        case '3': return qnd::latin1(u8"Incorporação").str();
        case '4': return nome_situacao('5');
        case '5': return nome_situacao('6');
        default: return {};
    }
}

}  // namespace qnd::plvt
