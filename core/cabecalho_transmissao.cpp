/*
 * Builds the colon-separated transmission header text from a declaration record and the caller's
 * transmission values. Eight base fields always come first. An origin part follows for 'R'
 * registries, then a signer part for signed declarations. A tail chosen by declaration type from a
 * range table comes last. Null strings in ValoresTransmissao become empty fields, and a type found
 * in no row gets no tail.
 */
#include "core/cabecalho_transmissao.hpp"

#include "platform/text/base64.hpp"
#include "platform/text/fill.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace qnd::core {

namespace {

// Each tag names one value the tail may carry. The switch below maps P to periodo, A to
// anoPeriodo, R to niResponsavel and so on. Vazio writes nothing, so it leaves an empty field
// between two colons.
enum class Campo { P, A, I, N, L, R, X, D, T, C2, DI, DF, DE, B64, Tentativa, Texto1111, Vazio, DB1, DB2, DB3, DB4, DB5 };

// One table row: every type code inside any of the inclusive ranges in tipos gets the fields of
// campos, written in that order.
struct Cauda {
    std::vector<std::pair<int, int>> tipos;
    std::vector<Campo> campos;  // each written as ":" and its value
};

const std::vector<Cauda>& caudas() {
    using C = Campo;
    // Built once, on first use. A type outside every range gets no tail at all; for example, type
    // 1022 ends the text after the base and optional parts.
    static const std::vector<Cauda> kTabela = {
        {{{9, 9}}, {C::C2}},
        {{{10, 10}, {15, 17}, {1034, 1034}, {1037, 1038}}, {C::P, C::A}},
        {{{32, 32}}, {C::I, C::P, C::A, C::DI, C::DF, C::DE}},
        {{{60, 60}, {1199, 1199}}, {C::N}},
        {{{531, 531}}, {C::I, C::P, C::A, C::DI, C::DF, C::DE, C::Tentativa}},
        {{{1000, 1000}, {1020, 1021}, {1100, 1100}}, {C::D, C::T}},
        {{{1009, 1009}, {1109, 1109}, {1209, 1209}}, {C::C2, C::N, C::R}},
        {{{1023, 1023}}, {C::I, C::P, C::A, C::R, C::DE}},
        {{{1025, 1025}}, {C::I, C::R, C::X}},
        {{{1029, 1029}}, {C::DB1, C::DB2, C::DB3, C::DB4, C::DB5, C::R, C::I, C::N}},
        {{{1081, 1089}, {1096, 1096}, {1098, 1098}, {1181, 1189}, {1196, 1196}, {1198, 1198}, {1281, 1289}, {1296, 1296}, {1298, 1298}},
         {C::R, C::L, C::B64}},
        {{{1111, 1111}}, {C::R, C::Texto1111}},
        {{{1112, 1112}}, {C::R, C::P, C::A}},
        {{{1114, 1114}, {1116, 1116}, {1339, 1339}}, {C::R}},
        {{{1117, 1119}, {1124, 1124}}, {C::N, C::Vazio, C::Vazio, C::B64}},
        {{{1126, 1126}}, {C::R, C::X}},
        {{{1127, 1127}, {1137, 1137}}, {C::I, C::P, C::A, C::R}},
        {{{1128, 1128}}, {C::R, C::P, C::A, C::B64}},
        {{{1130, 1130}}, {C::I, C::P, C::A, C::DI, C::DF, C::DE, C::Tentativa, C::R}},
        {{{1131, 1131}, {1612, 1612}, {1627, 1627}, {1637, 1638}, {1641, 1642}, {1717, 1717}}, {C::P, C::A, C::B64}},
        {{{1200, 1200}}, {C::D, C::X, C::T}},
        {{{1220, 1221}}, {C::D, C::X}},
        {{{1230, 1230}}, {C::I, C::P, C::A, C::DI, C::DF, C::DE, C::Tentativa, C::R, C::X}},
        {{{1300, 1300}, {1430, 1430}, {1432, 1432}, {1500, 1500}, {1520, 1521}, {1600, 1600}, {1700, 1700}, {1720, 1721},
          {1730, 1730}, {1745, 1746}, {1800, 1800}, {1820, 1820}},
         {C::B64}},
        {{{1309, 1309}, {1509, 1509}, {1609, 1609}, {1709, 1709}}, {C::C2, C::N, C::B64}},
        {{{1320, 1321}, {1420, 1421}}, {C::D, C::X, C::B64}},
        {{{1338, 1338}}, {C::P, C::A, C::R}},
        {{{1381, 1389}, {1396, 1396}, {1398, 1398}, {1481, 1489}, {1496, 1496}, {1581, 1589}, {1596, 1596}, {1781, 1789},
          {1796, 1796}, {1896, 1896}},
         {C::L, C::B64}},
        {{{1429, 1429}, {1517, 1519}, {1524, 1524}, {1540, 1540}, {1744, 1744}}, {C::N, C::B64}},
        {{{1515, 1515}}, {C::N, C::P, C::A, C::B64}},
        {{{1643, 1643}}, {C::N, C::L, C::B64}},
        {{{1716, 1716}, {1826, 1826}}, {C::A, C::B64}},
        {{{1725, 1725}}, {C::I, C::R, C::B64}},
        {{{1880, 1880}}, {C::N, C::R, C::L, C::B64}},
    };
    return kTabela;
}

// Linear scan that returns the first row whose range holds tipo. For example, 1118 falls in 1117
// to 1119 and yields N, Vazio, Vazio, B64, written as ":2:::" followed by the base64 text when
// naturezaDeclarante is 2.
const Cauda* cauda_do_tipo(int tipo) {
    for (const auto& c : caudas()) {
        for (const auto& [de, ate] : c.tipos) {
            if (tipo >= de && tipo <= ate) return &c;
        }
    }
    return nullptr;
}

// Lets fill_model and the string appends take the ValoresTransmissao pointers without a null check
// at each use.
const char* ou_vazio(const char* s) { return s ? s : ""; }

}  // namespace

std::string montar_cabecalho_transmissao(const RegistroDeclaracao& r, const ValoresTransmissao& v) {
    // The fixed order of the base fields. A null origem or codigo_origem gives an empty field
    // rather than shifting the later ones.
    std::string t = fill_model("%s:%i:%s:%s:%s:%i:%s:%i",
                               {r.numeroControle, r.situacaoDeclaracao, r.crcSelado, ou_vazio(v.origem),
                                r.campoCabecalho1, r.anoExercicio, ou_vazio(v.codigo_origem), v.modo_inicio});
    // Only a registry whose origem starts with 'R' carries the options and the two agents,
    // followed by a constant 000000 field.
    if (r.origem[0] == 'R') {
        t += fill_model(":%i:%s:%s:000000", {v.opcoes, ou_vazio(v.agente1), ou_vazio(v.agente2)});
    }
    // A nonzero tipoCertificado marks a signed declaration. Its signer identity and sealed size go
    // after the origin part and before the type tail.
    if (r.tipoCertificado != 0) {
        t += fill_model(":%s:%u", {r.identidadeAssinante, static_cast<unsigned>(r.tamanhoSelado)});
    }

    char b64[1024];
    // textoLivre is measured against its buffer size rather than trusting a terminator. The base64
    // text is made even when the tail has no B64 field, and 511 matches the header's allowance of
    // up to 511 base64 characters in a 1024-byte buffer.
    const int n = CodificarBase64(r.textoLivre, static_cast<int>(strnlen(r.textoLivre, sizeof r.textoLivre)), b64, 511);
    b64[n] = '\0';

    if (const Cauda* cauda = cauda_do_tipo(r.tipoDeclaracao)) {
        for (const Campo c : cauda->campos) {
            t += ':';
            switch (c) {
                case Campo::P: t += std::to_string(r.periodo); break;
                case Campo::A: t += std::to_string(r.anoPeriodo); break;
                case Campo::I: t += std::to_string(r.indicadorPeriodo); break;
                case Campo::N: t += std::to_string(r.naturezaDeclarante); break;
                case Campo::L: t += std::to_string(r.numeroLeiaute); break;
                case Campo::T: t += std::to_string(r.indicadorTipo); break;
                case Campo::Tentativa: t += std::to_string(v.tentativa); break;
                case Campo::R: t += r.niResponsavel; break;
                case Campo::X: t += r.numeroAuxiliar; break;
                case Campo::D: t += r.dataNascimento; break;
                case Campo::C2: t += r.campoCabecalho2; break;
                case Campo::DI: t += r.dataInicio; break;
                case Campo::DF: t += r.dataFim; break;
                case Campo::DE: t += r.dataEvento; break;
                case Campo::B64: t += b64; break;
                // Only the first 31 characters of texto1111 are used; strnlen stops earlier at a
                // terminator.
                case Campo::Texto1111: t += std::string(ou_vazio(v.texto1111), strnlen(ou_vazio(v.texto1111), 31)); break;
                case Campo::Vazio: break;
                case Campo::DB1: t += r.dadosBaixa1; break;
                case Campo::DB2: t += r.dadosBaixa2; break;
                case Campo::DB3: t += r.dadosBaixa3; break;
                case Campo::DB4: t += r.dadosBaixa4; break;
                case Campo::DB5: t += r.dadosBaixa5; break;
            }
        }
    }
    return t;
}

}  // namespace qnd::core
