/*
 * Checks a typed validation date field by field, returning the first refusal with the field that
 * should take the focus, and builds the DDMMYYYY text once the date is accepted. The limit is the
 * server's date, compared as a YYYYMMDD number.
 */
#include "client/regras_data_validacao.hpp"

#include "client/textos_dialogos.hpp"

#include <array>

namespace qnd::client {

namespace {

constexpr int kPrimeiroAno = 1989;

bool so_digitos(std::string_view t) {
    for (const char c : t) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Assumes digits only; every caller checks so_digitos first.
int numero(std::string_view t) {
    int n = 0;
    for (const char c : t) n = n * 10 + (c - '0');
    return n;
}

// Pads only a single digit; two-digit text is returned unchanged.
std::string dois_digitos(std::string_view t) { return t.size() == 1 ? "0" + std::string(t) : std::string(t); }

bool bissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

// YYYYMMDD of a DDMMYYYY text, as a number; 0 when it is no such text.
long aaaammdd(std::string_view ddmmaaaa) {
    if (ddmmaaaa.size() != 8 || !so_digitos(ddmmaaaa)) return 0;
    // Example: "25121999" gives 19991225, so numeric order is calendar order.
    return numero(ddmmaaaa.substr(4, 4)) * 10000L + numero(ddmmaaaa.substr(2, 2)) * 100L +
           numero(ddmmaaaa.substr(0, 2));
}

}  // namespace

std::optional<RecusaData> conferir_data_validacao(std::string_view dia, std::string_view mes, std::string_view ano,
                                                 std::string_view servidor) {
    // Empty fields are checked first, then year, month and day format, which decides which refusal
    // and field come out.
    if (dia.empty()) return RecusaData{texto::kEspecialDiaVazio, CampoData::Dia};
    if (mes.empty()) return RecusaData{texto::kEspecialMesVazio, CampoData::Mes};
    if (ano.empty()) return RecusaData{texto::kEspecialAnoVazio, CampoData::Ano};
    if (ano.size() != 4 || !so_digitos(ano)) return RecusaData{texto::kEspecialAnoInvalido, CampoData::Ano};
    if (mes.size() > 2 || !so_digitos(mes) || numero(mes) < 1 || numero(mes) > 12) {
        return RecusaData{texto::kEspecialMesInvalido, CampoData::Mes};
    }
    if (dia.size() > 2 || !so_digitos(dia) || numero(dia) < 1 || numero(dia) > 31) {
        return RecusaData{texto::kEspecialDiaInvalido, CampoData::Dia};
    }
    const int d = numero(dia);
    const int m = numero(mes);
    const int a = numero(ano);
    if (a < kPrimeiroAno) return RecusaData{texto::kEspecialAnoAntigo, CampoData::Ano};
    static constexpr std::array<int, 12> kDiasDoMes = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table allows 29 February, so 30/02 is refused here as an invalid day, while 29/02/2023
    // reaches the next line and gets the invalid-date text.
    if (d > kDiasDoMes[static_cast<std::size_t>(m - 1)]) return RecusaData{texto::kEspecialDiaInvalido, CampoData::Dia};
    if (m == 2 && d > (bissexto(a) ? 29 : 28)) return RecusaData{texto::kEspecialDataInvalida, CampoData::Dia};
    // A malformed server date gives 0, so any date is then refused as later. Example: 1/1/2024
    // against "31122023" is 20240101 > 20231231, refused.
    if (a * 10000L + m * 100L + d > aaaammdd(servidor)) {
        return RecusaData{texto::kEspecialPosterior, CampoData::Dia};
    }
    return std::nullopt;
}

std::string texto_data_validacao(std::string_view dia, std::string_view mes, std::string_view ano) {
    // Example: "5", "3", "2020" gives "05032020".
    return dois_digitos(dia) + dois_digitos(mes) + std::string(ano);
}

}  // namespace qnd::client
