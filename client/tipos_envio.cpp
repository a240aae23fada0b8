/*
 * Tells, for a declaration type code, which special handling the transmission page applies. Each
 * predicate checks the code against its own list of single codes and inclusive ranges through em,
 * and nome_declaracao maps the certificate types to display names. The lists are independent, so
 * one code can appear in several of them; for example, 1517 to 1519 appear in
 * sem_nao_criticar_original, transmite_sem_certificado and opcao_certificado.
 */
#include "client/tipos_envio.hpp"

#include "client/textos_envio.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qnd::client::tipos {

namespace {

// Single codes and closed ranges.
using Faixa = std::pair<int, int>;

// True when tipo lies in any of the ranges, both ends included. It is a linear scan, so an empty
// list gives false. Example: 1385 against {1381, 1389} is true.
bool em(int tipo, std::initializer_list<Faixa> faixas) {
    return std::any_of(faixas.begin(), faixas.end(),
                       [tipo](const Faixa& f) { return tipo >= f.first && tipo <= f.second; });
}

// A single code written as a range whose two ends are equal.
constexpr Faixa u(int t) { return {t, t}; }

}  // namespace

bool numero_recibo(int t) {
    return em(t, {u(1025), u(1126), u(1131), u(1200), u(1220), u(1221), u(1300), u(1309), u(1320), u(1321),
                  {1381, 1389}, u(1396), u(1398), u(1420), u(1421), {1481, 1489}, u(1496), u(1500), u(1515),
                  u(1520), u(1521), {1581, 1589}, u(1596), u(1600), u(1627), u(1638), u(1641), u(1642), u(1720),
                  u(1721), u(1725), {1744, 1746}, {1781, 1789}, u(1796), u(1820), u(1880), u(1896)});
}

bool sem_criticas_na_unidade(int t) {
    return em(t, {u(1029), u(1113), u(1128), u(1130), u(1131), u(1230), u(1429), u(1430), u(1432), u(1515),
                  {1517, 1519}, u(1524), u(1540), u(1612), u(1627), u(1637), u(1638), {1641, 1643}, u(1716),
                  u(1717), u(1730), u(1744), u(1826)});
}

bool sem_nao_criticar_original(int t) { return em(t, {{1517, 1519}, u(1524), u(1880)}); }

bool transmite_sem_certificado(int t) {
    return em(t, {{1517, 1519}, u(1524), u(1725), u(1746), {1781, 1789}, u(1880)});
}

bool exige_certificado(int t) {
    return em(t, {u(1430), u(1515), u(1540), u(1641), u(1643), u(1716), u(1717), u(1730), u(1744)});
}

// 1430 and 1730 share one name. Every code that exige_certificado accepts has a case here; any
// other code gets an empty string.
std::string nome_declaracao(int t) {
    switch (t) {
        case 1430:
        case 1730: return texto::kNomePlvtMensal.str();
        case 1515: return texto::kNomeTosbTrimestral.str();
        case 1716: return texto::kNomeTosbNaoIncidencia.str();
        case 1717: return texto::kNomeTosbConsolidada.str();
        case 1540: return texto::kNomeQimpo.str();
        case 1641: return texto::kNomeQsoc.str();
        case 1643: return texto::kNomeQtrim.str();
        case 1744: return texto::kNomeBaix.str();
        default: return {};
    }
}

// Code 1130 is exempt only when the program version is 210 or more. Since 1130 is not in the list,
// sem_situacao_especial(1130, 209) is false. Every other code ignores the version.
bool sem_situacao_especial(int t, int versao_programa) {
    if (t == 1130 && versao_programa >= 210) return true;
    return em(t, {u(1023), u(1025), u(1127), u(1131), u(1137), u(1230), {1281, 1289}, u(1296), u(1298),
                  {1381, 1389}, u(1396), u(1398), u(1430), u(1432), {1481, 1489}, u(1496), {1581, 1589}, u(1596),
                  u(1725), u(1730), u(1746), {1781, 1789}, u(1796), u(1880), u(1896)});
}

bool opcao_certificado(int t) {
    return em(t, {u(1430), u(1515), {1517, 1519}, u(1524), u(1540), u(1641), u(1643), u(1716), u(1717), u(1725),
                  u(1730), u(1744), u(1746), {1781, 1789}, u(1880)});
}

}  // namespace qnd::client::tipos
