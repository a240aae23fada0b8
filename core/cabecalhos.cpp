/*
 * Parses the header of a declaration file into a RegistroDeclaracao. LinhaCabecalho keeps a
 * bounded copy of one line and hands out column slices, and numero turns a digit slice into an int
 * or -1. Three readers cover the formats: ler_cabecalho_antigo for old headers at a column offset,
 * ler_cabecalho_colunas for the fixed-column header with type-specific fields from a table, and
 * ler_arquivo_especial for two-line files of three older generators. Each sets the receipt path
 * through definir_recibo and refuses names made from non-digit header bytes. aplicar_mascara_ni
 * then formats the taxpayer number from the type and nature the reader left.
 */
#include "core/cabecalhos.hpp"

#include "platform/text/fields.hpp"
#include "platform/text/masks.hpp"
#include "platform/paths.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace qnd::core {

// At most kTamanho - 1 bytes are copied, so a longer line is cut and the last byte of buf_ is
// never written here.
LinhaCabecalho::LinhaCabecalho(std::string_view linha) {
    // An empty view may hold no pointer at all, which memcpy must never see.
    const std::size_t n = std::min(linha.size(), kTamanho - 1);
    if (n > 0) std::memcpy(buf_.data(), linha.data(), n);
}

// Reads up to n bytes from column col, stopping early at the buffer's end or at a NUL. A short
// line therefore gives a shorter string, and a column past its end gives an empty one, which
// numero then rejects.
std::string LinhaCabecalho::campo(std::size_t col, std::size_t n) const {
    std::string out;
    for (std::size_t i = col; i < col + n && i < kTamanho && buf_[i] != '\0'; ++i) out += buf_[i];
    return out;
}

// Strips spaces at both ends; an empty or all-space slice yields an empty string, so "  AB "
// becomes "AB".
std::string LinhaCabecalho::campo_aparado(std::size_t col, std::size_t n) const {
    std::string s = campo(col, n);
    const auto fim = s.find_last_not_of(' ');
    if (fim == std::string::npos) return {};
    const auto inicio = s.find_first_not_of(' ');
    return s.substr(inicio, fim - inicio + 1);
}

// Compares the leading bytes of the line, NULs included, with prefixo.
bool LinhaCabecalho::comeca(std::string_view prefixo) const {
    return std::string_view(buf_.data(), std::min(prefixo.size(), kTamanho)) == prefixo;
}

// Accepts only one to nine ASCII digits, so the value always fits an int (at most 999999999).
// Anything else, a space or sign included, gives -1: "0042" gives 42 and " 42" gives -1.
int numero(std::string_view texto) {
    if (texto.empty() || texto.size() > 9) return -1;
    int v = 0;
    for (const char c : texto) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

namespace {

bool so_digitos(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name made from header bytes steers where receipts and sealed files go:
// it may only hold digits.
bool nome_seguro(std::string_view s) { return so_digitos(s); }

std::string inicio(const char* texto, std::size_t n) {
    return std::string(texto, strnlen(texto, n));
}

void definir_recibo(RegistroDeclaracao& r, const std::string& nome) {
    // A declaration named without a folder keeps its receipt beside it, in
    // the same relative folder.
    std::string caminho = r.diretorio;
    // A slash is added only when the folder is non-empty and lacks one, so diretorio "dados" and a
    // name give "dados/" followed by the name as upper_copy returns it.
    if (!caminho.empty() && caminho.back() != '/') caminho += '/';
    caminho += qnd::paths::upper_copy(nome);
    copiar_campo(r.caminhoRecibo, caminho);
}

// -2 lies outside the situations 0 to 2, so the caller can tell an unknown letter from a real
// situation and keep the previous value.
int situacao_antiga(char c) {
    switch (c) {
        case '0': case 'N': case 'O': return 0;
        case '1': case 'R': case 'S': return 1;
        case '2': case 'C': return 2;
        default: return -2;  // not one of the known letters: left as it was
    }
}

}  // namespace

// Needs tipoDeclaracao, nomeArquivo, marcaCabecalho and diretorio already set in r, since it reads
// them without writing them. Unreadable numbers are stored as -1 without failing. The only error
// is 5001, for a name built from non-digit taxpayer bytes.
int ler_cabecalho_antigo(RegistroDeclaracao& r, const LinhaCabecalho& h, int f) {
    // c(col) adds the offset f. The type-specific reads at 134, 136, 158 and beyond use fixed
    // columns without it.
    const auto c = [f](int col) { return static_cast<std::size_t>(f + col); };
    copiar_campo(r.niContribuinte, h.campo_aparado(c(11), 14));
    copiar_campo(r.nomeContribuinte, h.campo_aparado(c(25), 60));
    copiar_campo(r.campoCabecalho1, h.campo(c(85), 2));
    copiar_campo(r.campoCabecalho2, h.campo(c(87), 2));
    // Lines starting with OVUB get a blank ten-character control number instead of columns 137 to
    // 146.
    copiar_campo(r.numeroControle, h.comeca("OVUB") ? std::string(10, ' ') : h.campo(c(137), 10));
    r.naturezaDeclarante = numero(h.campo(c(136), 1));
    const int ano = numero(h.campo(c(6), 2));
    // Two-digit year pivoting at 50: "98" gives 1998 and "03" gives 2003. An unreadable year stays
    // -1.
    r.anoExercicio = ano < 0 ? -1 : ano + (ano < 50 ? 2000 : 1900);
    r.versaoPrograma = numero(h.campo(c(103), 3));
    // The situation is settled before the names below, because cd and several file-name endings
    // depend on it.
    if (const int s = situacao_antiga(h.em(c(9))); s != -2) r.situacaoDeclaracao = s;
    r.indicadorPeriodo = numero(h.campo(c(10), 1));
    r.permiteComprovante = 0;
    r.reciboDataCurta = 0;
    r.volumeSeguinte = 0;
    copiar_campo(r.nomePrograma, r.marcaCabecalho);

    const int tipo = r.tipoDeclaracao;
    const auto prefixo = [&r](std::size_t k) { return inicio(r.nomeArquivo, k); };
    // The first eight characters of the taxpayer number; these become the receipt name for types 1
    // to 7, 11 and 61 to 64.
    const std::string t8 = inicio(r.niContribuinte, 8);
    const bool situacao0 = r.situacaoDeclaracao == 0;
    const char* cd = situacao0 ? "c" : "d";
    // Period and period year at offset columns 147 and 149. Despite its name, the lambda also
    // serves types 1034, 1037 and 1038.
    auto periodo_15_17 = [&] {
        r.periodo = numero(h.campo(c(147), 2));
        r.anoPeriodo = numero(h.campo(c(149), 4));
    };
    auto responsavel = [&] { copiar_campo(r.niResponsavel, h.campo_aparado(158, 14)); };

    std::string nome;
    bool usa_t8 = false;
    // Each branch builds the receipt file name and reads any type-specific fields. Type 3 with
    // niContribuinte "12345678000190" gives "12345678.3jc". Type 1038 in situation 2 gives the
    // first eight characters of nomeArquivo plus ".dfe". Type 0 outside 1998 and 1999 builds no
    // name.
    if (tipo == 0) {
        if (r.anoExercicio == 1998) nome = prefixo(11) + "c";
        else if (r.anoExercicio == 1999) nome = prefixo(11) + cd;
    } else if (tipo >= 1 && tipo <= 7) {
        nome = t8 + "." + std::to_string(tipo) + "jc";
        usa_t8 = true;
    } else if (tipo == 10) {
        nome = prefixo(11) + "c";
        r.periodo = numero(h.campo(134, 2));
        r.anoPeriodo = numero(h.campo(136, 4));
    } else if (tipo == 11) {
        nome = t8 + ".8jc";
        usa_t8 = true;
    } else if (tipo >= 15 && tipo <= 17) {
        nome = prefixo(11) + "c";
        periodo_15_17();
    } else if (tipo == 20 || tipo == 21) {
        // Exercise 1999 always takes "c"; other years take "d" only for a nonzero situation.
        nome = prefixo(11) + (r.anoExercicio != 1999 && !situacao0 ? "d" : "c");
    } else if (tipo == 39) {
        nome = prefixo(9) + "rec";
    } else if (tipo >= 61 && tipo <= 64) {
        nome = t8 + ".eac";
        usa_t8 = true;
        r.permiteComprovante = 1;
    } else if (tipo >= 71 && tipo <= 74) {
        nome = prefixo(10) + "jc";
        // Only exercises 1996 and 1997 set reciboDataCurta.
        if (r.anoExercicio == 1996 || r.anoExercicio == 1997) r.reciboDataCurta = 1;
    } else if (tipo == 1000 || tipo == 1020 || tipo == 1021 || tipo == 1100) {
        nome = prefixo(11) + cd;
        copiar_campo(r.dataNascimento, h.campo(158, 8));
        r.indicadorTipo = numero(h.campo(166, 1));
    } else if (tipo == 1009) {
        nome = prefixo(8) + (situacao0 ? ".r1c" : ".r1d");
        responsavel();
    } else if (tipo == 1022) {
        nome = prefixo(11) + cd;
    } else if (tipo == 1029) {
        nome = prefixo(9) + "npc";
        responsavel();
        copiar_campo(r.dadosBaixa1, h.campo(172, 8));
        copiar_campo(r.dadosBaixa2, h.campo(180, 4));
        copiar_campo(r.dadosBaixa3, h.campo(184, 7));
        copiar_campo(r.dadosBaixa4, h.campo(190, 14));
        copiar_campo(r.dadosBaixa5, h.campo(205, 1));
    } else if (tipo == 1034) {
        nome = prefixo(11) + cd;
        periodo_15_17();
    } else if (tipo == 1037) {
        nome = prefixo(8) + ".rec";
        periodo_15_17();
    } else if (tipo == 1038) {
        nome = prefixo(8) + (r.situacaoDeclaracao == 1 ? ".dfd" : r.situacaoDeclaracao == 2 ? ".dfe" : ".dfc");
        periodo_15_17();
    } else if ((tipo >= 1081 && tipo <= 1089) || tipo == 1096 || tipo == 1098) {
        nome = prefixo(11) + cd;
        responsavel();
        // Types 1081 to 1089 keep the layout number at column 4; 1096 and 1098 keep it at column
        // 2.
        r.numeroLeiaute = numero(h.campo(tipo <= 1089 ? 4 : 2, 4));
        copiar_campo(r.textoLivre, h.campo_aparado(158, 39));
    } else if (tipo == 1111) {
        nome = prefixo(11) + "c";
        responsavel();
    } else {
        nome = prefixo(11) + "c";
    }
    // Only names built from the taxpayer number are checked. The check runs before the receipt
    // path is written, so a 5001 leaves caminhoRecibo as it was.
    if (usa_t8 && !nome_seguro(t8)) return 5001;
    definir_recibo(r, nome);
    return 0;
}

namespace {

// Tags for the type-specific fields of the column layout. LimpaX clears numeroAuxiliar and Volume
// sets volumeSeguinte. G and GContado read the generator number, and GContado also counts a
// non-numeric value as an error.
enum class Campo { I, X1, P, A, R, X, D, DT, T, N, C2, TXT, DI, DF, DE, G, GContado, LimpaX, Volume };

struct CampoTipo {
    Campo campo;
    int coluna;   // first column; for TXT the number of characters from column 111
    int ultima;   // last column (inclusive); unused for TXT and the markers
};

struct LeiauteTipo {
    std::vector<std::pair<int, int>> tipos;  // ranges of type codes
    bool limpa_assinante;                    // the types that also clear identidadeAssinante
    std::vector<CampoTipo> campos;
};

// txt(n) reads n characters starting at column 111. For example, txt(124) covers 111 to 234, which
// is why g(235) follows it, and txt(250) ends at 360 before g(361).
CampoTipo txt(int n) { return {Campo::TXT, n, 0}; }
// A generator field always spans three columns, col to col + 2.
CampoTipo g(int col, bool contado = false) { return {contado ? Campo::GContado : Campo::G, col, col + 2}; }

const std::vector<LeiauteTipo>& leiautes() {
    using C = Campo;
    // Built once. Rows are searched in order and the first range holding the type wins. Within a
    // row the fields are applied in the listed order.
    static const std::vector<LeiauteTipo> kTabela = {
        {{{1023, 1023}, {1130, 1130}}, false,
         {{C::I, 111, 112}, {C::A, 113, 116}, {C::P, 117, 118}, {C::R, 119, 129}, {C::DI, 130, 137}, {C::DF, 138, 145}, {C::DE, 146, 153}}},
        {{{1025, 1025}}, false, {{C::I, 111, 112}, {C::R, 113, 123}, {C::LimpaX, 0, 0}}},
        {{{1109, 1109}, {1209, 1209}}, false, {{C::C2, 111, 112}, {C::N, 113, 113}, {C::R, 114, 127}}},
        {{{1112, 1112}}, false, {{C::R, 111, 121}, {C::A, 122, 125}, {C::P, 126, 127}}},
        {{{1114, 1114}, {1116, 1116}}, false, {{C::R, 111, 121}}},
        {{{1117, 1119}, {1124, 1124}}, false, {{C::R, 111, 121}, {C::DT, 122, 129}, txt(124)}},
        {{{1126, 1126}}, false, {{C::R, 111, 121}, {C::LimpaX, 0, 0}}},
        {{{1127, 1127}}, false, {{C::I, 111, 112}, {C::A, 113, 116}, {C::P, 117, 118}, {C::R, 119, 129}}},
        {{{1128, 1128}}, false, {{C::R, 111, 121}, {C::P, 122, 122}, {C::A, 123, 126}, txt(27)}},
        {{{1131, 1131}}, false, {{C::I, 111, 112}, {C::R, 113, 123}, {C::P, 124, 124}, {C::A, 125, 128}, txt(54), g(235)}},
        {{{1137, 1137}}, false, {{C::I, 111, 112}, {C::A, 113, 116}, {C::P, 117, 118}, {C::R, 119, 129}, g(235)}},
        {{{1181, 1189}, {1196, 1196}, {1198, 1198}}, false, {{C::I, 111, 112}, {C::R, 113, 123}, txt(40)}},
        {{{1200, 1200}}, false, {{C::D, 111, 118}, {C::T, 120, 120}, {C::X, 122, 131}}},
        {{{1220, 1221}}, false, {{C::D, 111, 118}, {C::X, 121, 130}}},
        {{{1230, 1230}}, false,
         {{C::I, 111, 112}, {C::A, 113, 116}, {C::P, 117, 118}, {C::R, 119, 129}, {C::DI, 130, 137}, {C::DF, 138, 145}, {C::DE, 146, 153}, {C::X, 156, 165}, g(235)}},
        {{{1281, 1289}, {1296, 1296}, {1298, 1298}}, false, {{C::I, 111, 112}, {C::R, 113, 123}, txt(40)}},
        {{{1300, 1300}}, true, {g(235), txt(63), {C::D, 111, 118}, {C::T, 120, 120}, {C::X, 122, 131}}},
        {{{1309, 1309}}, false, {{C::C2, 111, 112}, {C::N, 113, 113}, {C::R, 114, 127}, txt(124), g(235)}},
        {{{1320, 1321}}, false, {{C::D, 111, 118}, {C::X, 122, 131}, txt(64), g(235)}},
        {{{1338, 1338}}, false, {{C::R, 111, 121}, {C::P, 122, 123}, {C::A, 124, 127}, g(235)}},
        {{{1339, 1339}}, false, {{C::R, 111, 121}, g(235)}},
        {{{1381, 1389}, {1396, 1396}, {1398, 1398}}, false, {{C::I, 111, 112}, {C::R, 113, 123}, txt(50), g(235)}},
        {{{1420, 1421}}, false, {{C::D, 112, 119}, {C::X, 123, 132}, txt(64), g(235)}},
        {{{1429, 1429}}, false, {{C::X1, 111, 111}, txt(124), g(235, true)}},
        {{{1430, 1430}, {1432, 1432}}, true,
         {{C::X1, 111, 111}, {C::I, 112, 113}, {C::A, 114, 117}, {C::P, 118, 119}, {C::R, 120, 130}, {C::DI, 131, 138}, {C::DF, 139, 146}, {C::DE, 147, 154}, txt(124), g(235, true)}},
        {{{1481, 1489}, {1496, 1496}}, false, {{C::X1, 111, 111}, {C::I, 112, 113}, {C::R, 114, 124}, txt(50), g(235, true)}},
        {{{1500, 1500}}, true, {{C::X1, 111, 111}, {C::D, 112, 119}, {C::T, 121, 121}, {C::X, 123, 132}, g(235, true), txt(112)}},
        {{{1509, 1509}}, false, {{C::X1, 111, 111}, {C::C2, 112, 113}, {C::N, 114, 114}, {C::R, 115, 128}, txt(124), g(235)}},
        {{{1515, 1515}}, false, {{C::X1, 111, 111}, {C::P, 123, 123}, {C::A, 124, 127}, txt(250), g(361)}},
        {{{1517, 1519}, {1524, 1524}}, false, {{C::X1, 111, 111}, g(361, true), {C::R, 112, 122}, {C::DT, 123, 130}, txt(250)}},
        {{{1520, 1521}, {1643, 1643}, {1720, 1721}, {1744, 1745}}, false, {{C::X1, 111, 111}, txt(250), g(361)}},
        {{{1540, 1540}}, false, {{C::X1, 111, 111}, g(361), txt(250)}},
        {{{1581, 1589}, {1596, 1596}}, false, {{C::X1, 111, 111}, {C::I, 112, 113}, {C::R, 114, 124}, txt(250), g(361, true)}},
        {{{1600, 1600}, {1700, 1700}}, true, {{C::X1, 111, 111}, {C::D, 112, 119}, {C::T, 121, 121}, {C::X, 123, 132}, g(361, true), txt(250)}},
        {{{1609, 1609}, {1709, 1709}}, false, {{C::X1, 111, 111}, {C::C2, 112, 113}, {C::N, 114, 114}, {C::R, 115, 128}, txt(250), g(361)}},
        {{{1612, 1612}, {1627, 1627}}, false, {{C::X1, 111, 111}, {C::A, 114, 117}, {C::P, 118, 119}, {C::R, 120, 130}, txt(250), g(361)}},
        {{{1637, 1637}}, false, {{C::X1, 111, 111}, {C::A, 114, 117}, {C::P, 118, 119}, txt(250), g(361)}},
        {{{1638, 1638}}, false, {{C::X1, 111, 111}, {C::P, 127, 128}, {C::A, 123, 126}, txt(250), g(361)}},
        {{{1641, 1641}}, false, {{C::X1, 111, 111}, {C::R, 114, 124}, {C::P, 125, 126}, {C::A, 127, 130}, txt(250), g(361)}},
        {{{1642, 1642}}, false, {{C::X1, 111, 111}, {C::R, 114, 124}, {C::P, 125, 125}, {C::A, 126, 129}, txt(250), g(361)}},
        {{{1716, 1716}}, false, {{C::X1, 111, 111}, {C::A, 123, 126}, txt(250), g(361)}},
        {{{1717, 1717}}, false, {{C::X1, 111, 111}, {C::P, 123, 124}, {C::A, 125, 128}, txt(250), g(361)}},
        {{{1725, 1725}, {1746, 1746}, {1781, 1789}, {1796, 1796}, {1896, 1896}}, false,
         {{C::X1, 111, 111}, {C::R, 114, 124}, txt(250), g(361, true)}},
        {{{1730, 1730}}, true,
         {{C::X1, 111, 111}, {C::I, 112, 113}, {C::A, 114, 117}, {C::P, 118, 119}, {C::R, 120, 130}, {C::DI, 131, 138}, {C::DF, 139, 146}, {C::DE, 147, 154}, txt(250), g(361, true)}},
        {{{1800, 1800}}, true, {{C::X1, 111, 111}, {C::D, 112, 119}, {C::T, 121, 121}, {C::X, 123, 132}, g(511, true), txt(400)}},
        {{{1820, 1820}}, false, {{C::X1, 111, 111}, txt(412), g(511, true)}},
        {{{1826, 1826}}, false, {{C::X1, 111, 111}, {C::R, 114, 124}, txt(250), {C::A, 123, 126}, g(361, true)}},
        {{{1880, 1880}}, false, {{C::X1, 111, 111}, txt(250), {C::R, 112, 122}, {C::Volume, 123, 123}, g(361, true)}},
    };
    return kTabela;
}

const LeiauteTipo* leiaute_do_tipo(int tipo) {
    for (const auto& l : leiautes()) {
        for (const auto& [de, ate] : l.tipos) {
            if (tipo >= de && tipo <= ate) return &l;
        }
    }
    return nullptr;
}

}  // namespace

// Reads the common fields at columns 0 to 110, then the fields of the type's row. Every field is
// written even when a number fails. A failed num call, or a non-numeric counted generator field,
// makes the result 5001 instead of 0.
int ler_cabecalho_colunas(RegistroDeclaracao& r, const LinhaCabecalho& h) {
    bool numero_invalido = false;
    // Wraps numero to remember any failure while still storing -1 into the field.
    auto num = [&](std::size_t col, std::size_t n) {
        const int v = numero(h.campo(col, n));
        if (v < 0) numero_invalido = true;
        return v;
    };
    // Resets the values a type row may set, so types whose row leaves them alone end with 0.
    r.volumeSeguinte = 0;
    r.reciboDataCurta = 0;
    r.permiteComprovante = 0;
    r.indicadorPeriodo = 0;
    copiar_campo(r.marcaCabecalho, h.campo_aparado(0, 8));
    // Older generators leave the layout number blank: that is layout 0.
    const std::string leiaute = h.campo_aparado(8, 4);
    r.numeroLeiaute = leiaute.empty() ? 0 : num(8, 4);
    if (r.numeroLeiaute > 0) {
        char programa[32];
        // For example, marca "ABC" with layout 12 gives "ABC 0012".
        std::snprintf(programa, sizeof programa, "%s %04i", r.marcaCabecalho, r.numeroLeiaute);
        copiar_campo(r.nomePrograma, programa);
    } else {
        copiar_campo(r.nomePrograma, r.marcaCabecalho);
    }
    r.anoExercicio = num(12, 4);
    r.tipoDeclaracao = num(16, 4);
    r.situacaoDeclaracao = num(20, 1);
    copiar_campo(r.niContribuinte, h.campo_aparado(21, 14));
    r.naturezaDeclarante = num(35, 1);
    r.versaoPrograma = num(36, 3);
    copiar_campo(r.nomeContribuinte, h.campo_aparado(39, 60));
    copiar_campo(r.campoCabecalho1, h.campo(99, 2));
    copiar_campo(r.numeroControle, h.campo(101, 10));
    {
        // Receipt name is the file name without its last extension plus .REC, so "DECL.TXT" gives
        // "DECL.REC"; a name without a dot keeps all of it.
        std::string nome = r.nomeArquivo;
        if (const auto ponto = nome.rfind('.'); ponto != std::string::npos) nome.resize(ponto);
        definir_recibo(r, nome + ".REC");
    }

    if (const LeiauteTipo* l = leiaute_do_tipo(r.tipoDeclaracao)) {
        // Rows flagged limpa_assinante clear the signer identity before their fields are read.
        if (l->limpa_assinante) std::memset(r.identidadeAssinante, 0, sizeof r.identidadeAssinante);
        for (const CampoTipo& c : l->campos) {
            const auto col = static_cast<std::size_t>(c.coluna);
            const auto n = static_cast<std::size_t>(c.ultima - c.coluna + 1);
            switch (c.campo) {
                case Campo::I: r.indicadorPeriodo = num(col, n); break;
                case Campo::X1: r.indicadorAuxiliar = num(col, n); break;
                case Campo::P: r.periodo = num(col, n); break;
                case Campo::A: r.anoPeriodo = num(col, n); break;
                case Campo::N: r.naturezaDeclarante = num(col, n); break;
                case Campo::T: r.indicadorTipo = num(col, n); break;
                case Campo::R: copiar_campo(r.niResponsavel, h.campo_aparado(col, n)); break;
                case Campo::X: copiar_campo(r.numeroAuxiliar, h.campo_aparado(col, n)); break;
                case Campo::LimpaX: std::memset(r.numeroAuxiliar, 0, sizeof r.numeroAuxiliar); break;
                case Campo::D: copiar_campo(r.dataNascimento, h.campo(col, n)); break;
                case Campo::DT: copiar_campo(r.dataTransmissao, h.campo(col, n)); break;
                case Campo::C2: copiar_campo(r.campoCabecalho2, h.campo(col, n)); break;
                // For TXT the coluna field holds the width, and the text is always read from
                // column 111.
                case Campo::TXT: copiar_campo(r.textoLivre, h.campo_aparado(111, col)); break;
                // Each date is first set to eight zeros, then the column text is copied over it.
                case Campo::DI: copiar_campo(r.dataInicio, "00000000"); copiar_campo(r.dataInicio, h.campo(col, n)); break;
                case Campo::DF: copiar_campo(r.dataFim, "00000000"); copiar_campo(r.dataFim, h.campo(col, n)); break;
                case Campo::DE: copiar_campo(r.dataEvento, "00000000"); copiar_campo(r.dataEvento, h.campo(col, n)); break;
                // Any character other than '0', a blank included, means a following volume exists.
                case Campo::Volume: r.volumeSeguinte = h.em(col) == '0' ? 0 : 1; break;
                case Campo::G:
                case Campo::GContado: {
                    // A blank generator field means 0, and a numeric one is stored. A non-numeric
                    // one leaves geradorNaoOficial as it was and fails the read only for GContado.
                    const std::string v = h.campo_aparado(col, 3);
                    if (v.empty()) {
                        r.geradorNaoOficial = 0;
                    } else if (const int x = numero(v); x >= 0) {
                        r.geradorNaoOficial = x;
                    } else if (c.campo == Campo::GContado) {
                        numero_invalido = true;
                    }
                    break;
                }
            }
        }
    }
    return numero_invalido ? 5001 : 0;
}

namespace {

int situacao_especial(char c) { return (c == '1' || c == 'R' || c == 'S') ? 1 : 0; }

}  // namespace

int ler_arquivo_especial(RegistroDeclaracao& r, const LinhaCabecalho& l1, const LinhaCabecalho& l2,
                         std::string& chave) {
    copiar_campo(r.marcaCabecalho, l1.campo(0, 6));
    copiar_campo(r.campoCabecalho1, "  ");
    copiar_campo(r.campoCabecalho2, "  ");
    copiar_campo(r.numeroControle, "          ");
    r.volumeSeguinte = 0;
    r.reciboDataCurta = 0;
    r.permiteComprovante = 1;

    std::size_t coluna_numero = 0;
    if (l1.comeca("0PLVT61")) {
        copiar_campo(r.nomePrograma, "PLVT61");
        coluna_numero = 35;
        copiar_campo(r.niContribuinte, l1.campo(35, 14));
        copiar_campo(r.nomeContribuinte, l2.campo(31, 60));
        // Years carry only two digits and are always taken as 19xx, so "97" gives 1997.
        r.anoExercicio = numero("19" + l2.campo(17, 2));
        const std::string par = l2.campo(28, 2);
        // The two-character code decides first. Any other value falls back to the single letter at
        // column 28.
        if (par == "00") r.situacaoDeclaracao = 0;
        else if (par == "01") r.situacaoDeclaracao = 2;
        else if (par == "10") r.situacaoDeclaracao = 1;
        else r.situacaoDeclaracao = situacao_especial(l2.em(28));
        r.indicadorPeriodo = numero(l2.campo(30, 1));
        chave = "0PLVT61";
    } else if (l1.comeca("KOLVEX") && l1.campo(14, 6) == "PLVT-D") {
        copiar_campo(r.nomePrograma, "PLVT4.X");
        coluna_numero = 34;
        copiar_campo(r.niContribuinte, l1.campo(34, 14));
        copiar_campo(r.nomeContribuinte, l2.campo(20, 60));
        r.anoExercicio = numero("19" + l2.campo(15, 2));
        r.situacaoDeclaracao = situacao_especial(l2.em(19));
        // The special-situation column is "blank or 1 to 6": blank is none.
        const std::string situacao = l2.campo(103, 1);
        r.indicadorPeriodo = situacao == " " ? 0 : numero(situacao);
        chave = "KOLVEX6";
    } else if (l1.comeca("KOLVEX") && l1.campo(14, 6) == "RUV 95") {
        copiar_campo(r.nomePrograma, "ZEHW95");
        coluna_numero = 34;
        copiar_campo(r.niContribuinte, l1.campo(34, 14));
        // Form F2 puts the name at column 52; the other forms put it at 38.
        copiar_campo(r.nomeContribuinte, l2.campo(l2.comeca("F2") ? 52 : 38, 60));
        r.anoExercicio = numero("19" + l2.campo(22, 2));
        r.indicadorPeriodo = 0;
        r.situacaoDeclaracao = situacao_especial(l2.em(36));
        const std::string forma = l2.campo(0, 2);
        // Only forms F1 to F4 are accepted. The key ends with the form's digit, so "F3" gives
        // "KOLVEX3".
        if (forma != "F1" && forma != "F2" && forma != "F3" && forma != "F4") return 5008;
        chave = "KOLVEX" + forma.substr(1);
    } else {
        return 5008;
    }
    r.naturezaDeclarante = 2;
    // These eight characters name both the receipt and the sealed file, so they must be digits.
    const std::string t8 = l1.campo(coluna_numero, 8);
    if (!nome_seguro(t8)) return 5001;
    definir_recibo(r, t8 + ".eac");
    copiar_campo(r.nomeSelado, t8 + ".SEL");
    // Name and number were copied untrimmed; t8 was read straight from the line, so trimming here
    // does not change it.
    aparar(r.nomeContribuinte);
    aparar(r.niContribuinte);
    return 0;
}

// Chooses the mask for niFormatado by declaration type: kMascaraImovel for the x09 types,
// kMascaraCpf for the listed individual types, and kMascaraCnpj for any other type. The mixed
// types pick CPF or CNPJ by naturezaDeclarante, and only they also set the two labels. Needs
// tipoDeclaracao and naturezaDeclarante already read.
void aplicar_mascara_ni(RegistroDeclaracao& r) {
    const int t = r.tipoDeclaracao;
    auto em = [t](std::initializer_list<int> tipos) {
        return std::find(tipos.begin(), tipos.end(), t) != tipos.end();
    };
    const char* mascara = kMascaraCnpj;
    if (em({9, 1009, 1109, 1209, 1309, 1509, 1609, 1709})) {
        mascara = kMascaraImovel;
    } else if (em({0, 20, 21, 1000, 1020, 1021, 1022, 1100, 1200, 1220, 1221, 1300, 1320, 1321, 1420, 1421,
                   1500, 1520, 1521, 1600, 1700, 1720, 1721, 1800, 1820})) {
        mascara = kMascaraCpf;
    } else if (em({60, 1029, 1117, 1118, 1119, 1124, 1199, 1429, 1517, 1518, 1519, 1524, 1744, 1880})) {
        if (r.naturezaDeclarante == 2) {
            mascara = kMascaraCnpj;
            copiar_campo(r.rotuloIdentificacao, "CNPJ");
            copiar_campo(r.rotuloNome, "Nome Empresarial");
        } else {
            mascara = kMascaraCpf;
            copiar_campo(r.rotuloIdentificacao, "CPF");
            copiar_campo(r.rotuloNome, "Nome");
        }
    }
    AplicarMascara(r.niContribuinte, mascara, r.niFormatado);
}

}  // namespace qnd::core
