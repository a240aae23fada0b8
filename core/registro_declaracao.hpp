/*
 * Defines the fixed-layout record that crosses library boundaries, and a reset that prepares it
 * for each declaration. The static_asserts pin every field's offset and the total size, so a
 * change to any field's type, length or order fails to compile until they are updated. Because the
 * client and the core are separate libraries, both must be built against the same layout.
 */
#pragma once
// The declaration record: the one block of data that the client, the send
// pipeline and every export of the declaration core pass around. The client
// and the core are separate libraries, so the layout is fixed field for field
// (no gaps, checked below); texts are zero-terminated Latin-1 in fixed arrays.
//
// Depends on nothing but the standard library, so that any library of the
// system can include it.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {

// Twenty-one int32 fields come first (offsets 0 to 80) and only char arrays follow, so no padding
// falls between fields; the arrays' odd lengths put later fields at odd offsets.
struct RegistroDeclaracao {
    std::int32_t entregaEmUnidade;
    std::int32_t volumeSeguinte;
    // Non-zero means the receipt's date has six digits instead of eight, which moves the receipt's
    // time and authentication code two places earlier in its RC line.
    std::int32_t reciboDataCurta;
    std::int32_t permiteComprovante;
    std::int32_t somenteComprovante;
    // With a short receipt date, the value 2 keeps the six-digit form instead of widening the year
    // to four digits.
    std::int32_t modoChamada;
    std::int32_t versaoPrograma;
    std::int32_t geradorNaoOficial;
    std::int32_t anoExercicio;
    std::int32_t numeroLeiaute;
    // Below 1000 the receipt uses the first authentication entry; from 1500 on, the receipt CRCs
    // run on over all lines; 1880 triples the space espaco_livre asks for.
    std::int32_t tipoDeclaracao;
    std::int32_t naturezaDeclarante;
    std::int32_t tipoCertificado;
    std::int32_t indicadorAuxiliar;
    std::int32_t situacaoDeclaracao;
    std::int32_t periodo;
    std::int32_t anoPeriodo;
    std::int32_t indicadorPeriodo;
    std::int32_t colunaControle;
    std::int32_t indicadorTipo;
    std::int32_t tamanhoSelado;
    // Eight digits (day, month, year) plus the terminator, as gravar_data writes them.
    char dataServidor[9];
    char origem[2];
    char diretorio[260];
    char caminhoDeclaracao[516];
    // An empty path makes the receipt check reject, with the receipt fields cleared.
    char caminhoRecibo[516];
    char nomeArquivo[256];
    char nomeSelado[256];
    // The library opened for "VersaoPlvt"; its size limits the name to 31 characters.
    char bibliotecaValidador[32];
    char funcaoValidador[32];
    // Sixteen bytes, but only nine characters are kept, the form compared with the server's table
    // version.
    char versaoValidador[16];
    char marcaCabecalho[16];
    char niContribuinte[16];
    char niFormatado[32];
    char identidadeAssinante[36];
    char nomeContribuinte[64];
    char rotuloIdentificacao[32];
    char rotuloNome[32];
    char campoCabecalho1[3];
    char campoCabecalho2[3];
    char nomePrograma[16];
    char numeroControle[11];
    char crcSelado[11];
    char numeroAuxiliar[11];
    char dataInicio[9];
    char dataFim[9];
    char dataEvento[9];
    // Both are filled through a mask only when the receipt is accepted, and cleared when it is
    // rejected.
    char horaRecibo[16];
    char dataRecibo[16];
    // Ten characters from the RC line plus the terminator.
    char codigoAutenticacao[11];
    char niResponsavel[16];
    char textoLivre[413];
    char dataTransmissao[9];
    char dadosBaixa1[9];
    char dadosBaixa2[5];
    char dadosBaixa3[8];
    char dadosBaixa4[15];
    char dadosBaixa5[2];
    char dataNascimento[16];
    // The MC line's text without its two-letter prefix, trailing blanks and CRC digits; when
    // several MC lines come, the last one stays.
    char mensagemRecibo[512];
};

}  // extern "C"

// Each offset is the previous one plus that field's size: dataServidor at 84 is 80 plus 4, and
// origem at 93 is 84 plus 9.
static_assert(offsetof(RegistroDeclaracao, entregaEmUnidade) == 0);
static_assert(offsetof(RegistroDeclaracao, volumeSeguinte) == 4);
static_assert(offsetof(RegistroDeclaracao, reciboDataCurta) == 8);
static_assert(offsetof(RegistroDeclaracao, permiteComprovante) == 12);
static_assert(offsetof(RegistroDeclaracao, somenteComprovante) == 16);
static_assert(offsetof(RegistroDeclaracao, modoChamada) == 20);
static_assert(offsetof(RegistroDeclaracao, versaoPrograma) == 24);
static_assert(offsetof(RegistroDeclaracao, geradorNaoOficial) == 28);
static_assert(offsetof(RegistroDeclaracao, anoExercicio) == 32);
static_assert(offsetof(RegistroDeclaracao, numeroLeiaute) == 36);
static_assert(offsetof(RegistroDeclaracao, tipoDeclaracao) == 40);
static_assert(offsetof(RegistroDeclaracao, naturezaDeclarante) == 44);
static_assert(offsetof(RegistroDeclaracao, tipoCertificado) == 48);
static_assert(offsetof(RegistroDeclaracao, indicadorAuxiliar) == 52);
static_assert(offsetof(RegistroDeclaracao, situacaoDeclaracao) == 56);
static_assert(offsetof(RegistroDeclaracao, periodo) == 60);
static_assert(offsetof(RegistroDeclaracao, anoPeriodo) == 64);
static_assert(offsetof(RegistroDeclaracao, indicadorPeriodo) == 68);
static_assert(offsetof(RegistroDeclaracao, colunaControle) == 72);
static_assert(offsetof(RegistroDeclaracao, indicadorTipo) == 76);
static_assert(offsetof(RegistroDeclaracao, tamanhoSelado) == 80);
static_assert(offsetof(RegistroDeclaracao, dataServidor) == 84);
static_assert(offsetof(RegistroDeclaracao, origem) == 93);
static_assert(offsetof(RegistroDeclaracao, diretorio) == 95);
static_assert(offsetof(RegistroDeclaracao, caminhoDeclaracao) == 355);
static_assert(offsetof(RegistroDeclaracao, caminhoRecibo) == 871);
static_assert(offsetof(RegistroDeclaracao, nomeArquivo) == 1387);
static_assert(offsetof(RegistroDeclaracao, nomeSelado) == 1643);
static_assert(offsetof(RegistroDeclaracao, bibliotecaValidador) == 1899);
static_assert(offsetof(RegistroDeclaracao, funcaoValidador) == 1931);
static_assert(offsetof(RegistroDeclaracao, versaoValidador) == 1963);
static_assert(offsetof(RegistroDeclaracao, marcaCabecalho) == 1979);
static_assert(offsetof(RegistroDeclaracao, niContribuinte) == 1995);
static_assert(offsetof(RegistroDeclaracao, niFormatado) == 2011);
static_assert(offsetof(RegistroDeclaracao, identidadeAssinante) == 2043);
static_assert(offsetof(RegistroDeclaracao, nomeContribuinte) == 2079);
static_assert(offsetof(RegistroDeclaracao, rotuloIdentificacao) == 2143);
static_assert(offsetof(RegistroDeclaracao, rotuloNome) == 2175);
static_assert(offsetof(RegistroDeclaracao, campoCabecalho1) == 2207);
static_assert(offsetof(RegistroDeclaracao, campoCabecalho2) == 2210);
static_assert(offsetof(RegistroDeclaracao, nomePrograma) == 2213);
static_assert(offsetof(RegistroDeclaracao, numeroControle) == 2229);
static_assert(offsetof(RegistroDeclaracao, crcSelado) == 2240);
static_assert(offsetof(RegistroDeclaracao, numeroAuxiliar) == 2251);
static_assert(offsetof(RegistroDeclaracao, dataInicio) == 2262);
static_assert(offsetof(RegistroDeclaracao, dataFim) == 2271);
static_assert(offsetof(RegistroDeclaracao, dataEvento) == 2280);
static_assert(offsetof(RegistroDeclaracao, horaRecibo) == 2289);
static_assert(offsetof(RegistroDeclaracao, dataRecibo) == 2305);
static_assert(offsetof(RegistroDeclaracao, codigoAutenticacao) == 2321);
static_assert(offsetof(RegistroDeclaracao, niResponsavel) == 2332);
static_assert(offsetof(RegistroDeclaracao, textoLivre) == 2348);
static_assert(offsetof(RegistroDeclaracao, dataTransmissao) == 2761);
static_assert(offsetof(RegistroDeclaracao, dadosBaixa1) == 2770);
static_assert(offsetof(RegistroDeclaracao, dadosBaixa2) == 2779);
static_assert(offsetof(RegistroDeclaracao, dadosBaixa3) == 2784);
static_assert(offsetof(RegistroDeclaracao, dadosBaixa4) == 2792);
static_assert(offsetof(RegistroDeclaracao, dadosBaixa5) == 2807);
static_assert(offsetof(RegistroDeclaracao, dataNascimento) == 2809);
static_assert(offsetof(RegistroDeclaracao, mensagemRecibo) == 2825);
// mensagemRecibo ends at 2825 + 512 = 3337; the int32 members give the struct an alignment of 4,
// so three trailing bytes round it up to 3340.
static_assert(sizeof(RegistroDeclaracao) == 3340);

namespace qnd {

// The state before each new declaration: all zero, then the fields that mean
// "not known yet" at -1.
inline void reset(RegistroDeclaracao& r) {
    // Zeroing makes every text an empty string and every other number 0; fields not set below,
    // such as reciboDataCurta and tamanhoSelado, start at 0.
    std::memset(&r, 0, sizeof r);
    // These eleven fields start at -1, the record's mark for not known yet.
    r.modoChamada = -1;
    r.anoExercicio = -1;
    r.tipoDeclaracao = -1;
    r.naturezaDeclarante = -1;
    r.indicadorAuxiliar = -1;
    r.situacaoDeclaracao = -1;
    r.periodo = -1;
    r.anoPeriodo = -1;
    r.indicadorPeriodo = -1;
    r.colunaControle = -1;
    r.indicadorTipo = -1;
}

}  // namespace qnd
