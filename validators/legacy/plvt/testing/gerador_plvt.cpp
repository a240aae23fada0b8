/*
 * Builds test declarations for the engines. Builder methods fill fixed-width bodies, and each
 * linhas() appends every line's CRC text and computes the counts and control values that the
 * engines check. When the caller added no records, a copy of the builder gets default records, so
 * the builder itself stays unchanged. The optional controle_, contagem_ and geral values replace
 * the computed ones, so tests can inject wrong values. Declaracao99 takes field places and record
 * lengths from tables indexed by mode. Declaracao9897 chains CRC texts, Declaracao9694 uses a
 * weighted byte sum, and Pequena builds the OVU and PAR layouts. gravar writes the joined lines to
 * a file.
 */
#include "validators/legacy/plvt/testing/gerador_plvt.hpp"

#include "platform/paths.hpp"
#include "platform/text/crc32.hpp"
#include "validators/legacy/plvt/motores.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qnd::testing::plvt_antigo {

namespace {

// Gives five digits padded with zeros, so 42 gives "00042".
std::string tres(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%05d", n);
    return b;
}

// Keeps the part before the last dot, cut to 8 characters, and the extension with its dot, cut so
// the whole is at most 12; then upper-cases it. "declaracao.plv" gives "DECLARAC.PLV". With no
// dot, the whole name is the base.
std::string nome_controle(std::string_view nome) {
    const std::string n(nome);
    const auto ponto = n.rfind('.');
    std::string base = n.substr(0, ponto);
    if (base.size() > 8) base.resize(8);
    std::string ext = ponto == std::string::npos ? std::string() : n.substr(ponto);
    if (base.size() + ext.size() > 12) ext.resize(12 - base.size());
    return paths::upper_copy(base + ext);
}

std::uint32_t crc_de(std::string_view s) { return crc32_of(s.data(), s.size()); }

// Header places by generation: year of the form, kind, situation, CNPJ,
// name, generator, declared control, quarter "0Q", year, start, end, event.
enum Campo { kAno2, kTipo, kSituacao, kCnpjCab, kNome, kGerador, kControle, kTrimestre, kAno, kInicio, kFim, kEvento };
// Each table is indexed by Campo. pos() uses kPos0 for mode 0, kPos12 for modes 1 and 2, and
// kPos345 for modes 3 to 5.
constexpr std::size_t kPos0[] = {6, 9, 10, 11, 25, 89, 137, 147, 149, 154, 162, 170};
constexpr std::size_t kPos12[] = {10, 13, 14, 15, 29, 93, 141, 151, 153, 172, 180, 188};
constexpr std::size_t kPos345[] = {14, 20, 112, 21, 39, 0, 101, 117, 113, 130, 138, 146};

struct Tamanho {
    const char* chave;
    std::size_t porModo[6];
};
// Full line lengths per mode. 0 means the record does not exist in that mode, and registro then
// throws. Bodies are built 12 shorter, leaving room for the CRC text.
constexpr Tamanho kTamanhos[] = {
    {"R01", {412, 412, 412, 414, 419, 73}}, {"R02", {488, 488, 488, 488, 488, 396}},
    {"R03", {90, 90, 90, 90, 90, 340}},    {"R10", {74, 74, 74, 79, 79, 83}},
    {"R20", {0, 0, 0, 0, 172, 83}},        {"R99", {104, 104, 104, 104, 104, 0}},
    {"T9", {0, 0, 0, 0, 0, 103}},          {"R04", {172, 172, 172, 172, 172, 0}},
};
// Header line length per mode; the body gets 12 fewer.
constexpr std::size_t kTamanhoCabecalho[] = {219, 223, 223, 250, 250, 250};
constexpr const char* kMarca[] = {"PLVT10", "PLVT11", "PLVT12", "PLVT2002", "PLVT2102", "PLVT"};

}  // namespace

std::string com_crc(std::string_view corpo) { return std::string(corpo) + crc_text(crc_de(corpo)); }

std::string juntar(const std::vector<std::string>& linhas) {
    std::string out;
    for (const std::string& l : linhas) out += l + "\r\n";
    return out;
}

std::filesystem::path gravar(const std::filesystem::path& pasta, std::string_view nome,
                             const std::vector<std::string>& linhas) {
    const std::filesystem::path p = pasta / std::string(nome);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f << juntar(linhas);
    return p;
}

// ---- 1999-2002 ----

std::size_t Declaracao99::pos(int campo) const {
    return modo_ == 0 ? kPos0[campo] : modo_ <= 2 ? kPos12[campo] : kPos345[campo];
}

// The header body is sized from kTamanhoCabecalho less 12. The trailer body is 91 characters in
// mode 5 and 92 otherwise.
Declaracao99::Declaracao99(int modo, std::string cnpj)
    : modo_(modo), cabecalho_(kTamanhoCabecalho[modo] - 12), trailler_(modo == 5 ? 91 : 92) {
    static constexpr const char* kAnos[] = {"1999", "2000", "2001", "2002", "2002", "2002"};
    cabecalho_.em(0, kMarca[modo]);
    // Modes 3 to 5 get extra fixed header columns. In mode 5 the column at 16 holds "1230" rather
    // than "1130".
    if (modo >= 3) {
        // The fixed columns the core reads: year, type, nature, version, responsible.
        cabecalho_.em(12, kAnos[modo]).em(16, modo == 5 ? "1230" : "1130").em(35, "2").em(36, "210");
        cabecalho_.em(111, "0").em(119, "12345678909");
    }
    // The type is the letter 'O' for modes 0 to 2 and the digit '0' for later modes.
    cabecalho_.em(pos(kTipo), modo >= 3 ? "0" : "O");
    cabecalho_.em(pos(kSituacao), "0");
    cabecalho_.em(pos(kCnpjCab), cnpj.substr(0, 14));
    cabecalho_.em(pos(kNome), "EMPRESA DE TESTE DO TRIMESTRE");
    if (modo <= 2) cabecalho_.em(pos(kGerador), cnpj.substr(0, 14));
    // By default the quarter is the second of the mode's year, and the event date is all zeros.
    competencia(kAnos[modo], '2');
    evento("00000000");
    trailler_.em(0, modo == 5 ? "T9" : "R99");
    recibo_ = {"R9 RECIBO DA DECLARACAO"};
}

Declaracao99& Declaracao99::tipo(char c) {
    cabecalho_.em(pos(kTipo), std::string(1, c));
    return *this;
}

Declaracao99& Declaracao99::situacao(char c) {
    cabecalho_.em(pos(kSituacao), std::string(1, c));
    return *this;
}

Declaracao99& Declaracao99::evento(std::string_view ddmmaaaa) {
    cabecalho_.em(pos(kEvento), ddmmaaaa);
    return *this;
}

Declaracao99& Declaracao99::gerador(std::string_view cnpj) {
    cabecalho_.em(pos(kGerador), cnpj);
    return *this;
}

Declaracao99& Declaracao99::competencia(std::string_view ano, char trimestre) {
    static constexpr const char* kInicios[] = {"0101", "0104", "0107", "0110"};
    static constexpr const char* kFins[] = {"3103", "3006", "3009", "3112"};
    // A quarter outside '1' to '4' takes the first quarter's dates but still writes the character
    // given. competencia("2001",'3') writes "01", "2001", "03", "01072001" and "30092001".
    const int t = trimestre >= '1' && trimestre <= '4' ? trimestre - '1' : 0;
    cabecalho_.em(pos(kAno2), ano.substr(2, 2));
    cabecalho_.em(pos(kAno), ano).em(pos(kTrimestre), std::string("0") + trimestre);
    cabecalho_.em(pos(kInicio), std::string(kInicios[t]) + std::string(ano));
    cabecalho_.em(pos(kFim), std::string(kFins[t]) + std::string(ano));
    return *this;
}

// Searches linearly for a key that has a nonzero length in this mode and returns a blank body with
// the key at column 0.
LinhaFixa Declaracao99::registro(std::string_view chave) const {
    for (const Tamanho& t : kTamanhos) {
        if (chave == t.chave && t.porModo[modo_] != 0) {
            LinhaFixa r(t.porModo[modo_] - 12);
            r.em(0, chave);
            return r;
        }
    }
    throw std::invalid_argument("no such record in this generation: " + std::string(chave));
}

// Marks the records as the caller's own, so linhas() adds no defaults.
Declaracao99& Declaracao99::mais(std::string corpo) {
    proprios_ = true;
    registros_.push_back(std::move(corpo));
    return *this;
}

Declaracao99& Declaracao99::r01_r02() {
    mais(registro("R01").em(3, "DADOS CADASTRAIS"));
    return mais(registro("R02").em(3, "RESPONSAVEL"));
}

// Mode 5 writes the debit as R10 with the group at 31; other modes use R03 with the group at 32.
// The header's year and quarter digit are copied to columns 17 and 21.
Declaracao99& Declaracao99::debito(std::string_view grupo, std::string_view codigo, char letra, std::string_view data) {
    LinhaFixa r = registro(modo_ == 5 ? "R10" : "R03");
    r.em(17, cabecalho_.corpo().substr(pos(kAno), 4)).em(21, cabecalho_.corpo().substr(pos(kTrimestre) + 1, 1));
    const std::size_t g = modo_ == 5 ? 31 : 32;
    r.em(g, grupo).em(g + 2, codigo).em(g + 7, std::string(1, letra)).em(g + 8, data);
    return mais(r);
}

Declaracao99& Declaracao99::cota(std::string_view grupo, std::string_view codigo) {
    // Mode 5 uses R20, which the length table has only for modes 4 and 5; other modes use R10. The
    // letter "T" marks the quota.
    LinhaFixa r = registro(modo_ == 5 ? "R20" : "R10");
    r.em(17, cabecalho_.corpo().substr(pos(kAno), 4)).em(21, cabecalho_.corpo().substr(pos(kTrimestre) + 1, 1));
    const std::size_t g = modo_ == 5 ? 31 : 32;
    r.em(g, grupo).em(g + 2, codigo).em(g + 7, "T");
    return mais(r);
}

std::vector<std::string> Declaracao99::linhas(std::string_view nome) const {
    std::vector<std::string> corpos = registros_;
    if (!proprios_) {
        Declaracao99 padrao = *this;
        // The default date is year-first in mode 5 and day-first otherwise.
        padrao.r01_r02().debito("21", "12345", 'M', modo_ == 5 ? "20020515" : "15052002");
        corpos = padrao.registros_;
    }
    const std::string h = cabecalho_.corpo();
    const std::string evento = h.substr(pos(kEvento), 8);
    LinhaFixa t = trailler_;
    const std::size_t base = modo_ == 5 ? 2 : 3;
    const std::size_t at = modo_ == 5 ? 16 : 17, ev = modo_ == 5 ? 22 : 24, ct = modo_ == 5 ? 30 : 32;
    // Trailer fields are filled from the header only while still blank, so a test may preset them.
    if (t.corpo().substr(base, 14) == std::string(14, ' ')) t.em(base, h.substr(pos(kCnpjCab), 14));
    if (t.corpo().substr(at, 5) == std::string(5, ' ')) t.em(at, h.substr(pos(kAno), 4) + h.substr(pos(kTrimestre) + 1, 1));
    // Reorders the event from day-month-year to year-month-day, so "15052002" gives "20020515".
    if (t.corpo().substr(ev, 8) == std::string(8, ' ')) t.em(ev, evento.substr(4, 4) + evento.substr(2, 2) + evento.substr(0, 2));
    // The count is the records plus the header and trailer: 3 records give "00005".
    t.em(ct, contagem_.value_or(tres(static_cast<int>(corpos.size()) + 2)));

    std::vector<std::string> out;
    // The header slot is filled last, because its control value covers the records and the
    // trailer.
    out.emplace_back();
    std::uint32_t arquivo = 0;
    for (const std::string& c : corpos) {
        out.push_back(com_crc(c));
        // The file CRC chains over the complete record and trailer lines, CRC text included.
        // Receipt lines are left out.
        crc32(out.back().data(), static_cast<std::uint32_t>(out.back().size()), &arquivo);
    }
    out.push_back(com_crc(t.corpo()));
    crc32(out.back().data(), static_cast<std::uint32_t>(out.back().size()), &arquivo);
    for (const std::string& r : recibo_) out.push_back(com_crc(r));

    LinhaFixa cab = cabecalho_;
    cab.em(pos(kControle), controle_.value_or(crc_text(arquivo)));
    std::uint32_t crcCab = 0;
    // From mode 3 on, the header's CRC starts with the upper-cased file name from nome_controle.
    if (modo_ >= 3) {
        const std::string n = nome_controle(nome);
        crc32(n.data(), static_cast<std::uint32_t>(n.size()), &crcCab);
    }
    crc32(cab.corpo().data(), static_cast<std::uint32_t>(cab.corpo().size()), &crcCab);
    // The header's own CRC covers its body after the control value has been written into it.
    out[0] = cab.corpo() + crc_text(crcCab);
    return out;
}

// ---- 1997-1998 ----

Declaracao9897::Declaracao9897(bool tipo531, std::string cnpj)
    : tipo531_(tipo531), cabecalho_(56), dados_(881), trailler_(80) {
    cabecalho_.em(0, tipo531 ? "0PLVT61" : "0PLVT60").em(7, "PROGRAMA PLVT").em(35, cnpj.substr(0, 14));
    dados_.em(0, "1").em(1, cnpj.substr(0, 14)).em(28, "00").em(30, "0").em(31, "EMPRESA DE TESTE DE 1998");
    competencia("1998", '2');
    evento("00000000");
    trailler_.em(0, "9");
}

// Year at column 15, quarter character at 19.
Declaracao9897& Declaracao9897::competencia(std::string_view ano, char trimestre) {
    dados_.em(15, ano).em(19, std::string(1, trimestre));
    return *this;
}

// Record lengths include the CRC text. Type 531 records '3' and '4' are two characters longer.
LinhaFixa Declaracao9897::registro(char chave) const {
    std::size_t total = 0;
    switch (chave) {
        case '2': total = 140; break;
        case '3': total = tipo531_ ? 171 : 169; break;
        case '4': total = tipo531_ ? 188 : 186; break;
        default: throw std::invalid_argument("no such record");
    }
    LinhaFixa r(total - 12);
    r.em(0, std::string(1, chave));
    return r;
}

Declaracao9897& Declaracao9897::mais(std::string corpo) {
    proprios_ = true;
    registros_.push_back(std::move(corpo));
    return *this;
}

Declaracao9897& Declaracao9897::debito(std::string_view grupo, std::string_view codigo, char letra,
                                       std::string_view dia, std::string_view mes) {
    LinhaFixa r = registro('2');
    r.em(28, grupo).em(30, codigo).em(35, std::string(1, letra)).em(36, dia).em(38, mes);
    return mais(r.corpo());
}

std::vector<std::string> Declaracao9897::linhas() const {
    std::vector<std::string> corpos = registros_;
    if (!proprios_) {
        Declaracao9897 padrao = *this;
        padrao.debito("21", "12345", 'M', "15", "05");
        padrao.mais(registro('3').em(1, "TOTAIS").corpo()).mais(registro('4').em(1, "COMPENSACOES").corpo());
        corpos = padrao.registros_;
    }
    // The data record always goes first, before the caller's records or the defaults.
    corpos.insert(corpos.begin(), dados_.corpo());
    std::vector<std::string> out;
    const std::string h = cabecalho_.corpo();
    // The header's CRC leaves out its last 14 body characters.
    const std::string coberto = h.substr(0, h.size() - 14);
    out.push_back(h + crc_text(crc_de(coberto)));
    std::string f;
    // Each step makes f the CRC text of f followed by the body's CRC text. The first step starts
    // from an empty f.
    auto encadear = [&f](std::string_view corpo) {
        const std::string juntos = f + crc_text(crc_de(corpo));
        f = crc_text(crc_de(juntos));
    };
    for (const std::string& c : corpos) {
        out.push_back(com_crc(c));
        encadear(c);
    }
    LinhaFixa t = trailler_;
    const std::string d = dados_.corpo();
    if (t.corpo().substr(1, 14) == std::string(14, ' ')) t.em(1, d.substr(1, 14));
    if (t.corpo().substr(15, 5) == std::string(5, ' ')) t.em(15, d.substr(15, 5));
    if (t.corpo().substr(20, 8) == std::string(8, ' ')) t.em(20, d.substr(20, 8));
    // The count includes the trailer itself. With the defaults (header, data and three records) it
    // gives "00006".
    t.em(36, tres(static_cast<int>(out.size()) + 1));
    // Only the first 45 trailer characters enter the chain, written before the control value goes
    // to column 45.
    encadear(t.corpo().substr(0, 45));
    t.em(45, controle_.value_or(f));
    out.push_back(com_crc(t.corpo()));
    return out;
}

// ---- 1994-1996 ----

Declaracao9694::Declaracao9694(std::string cnpj) : cabecalho_(70), dados_(300), trailler_(69) {
    cabecalho_.em(0, "KOLVEX").em(6, "12345678").em(14, "PLVT-D 4.X").em(34, cnpj.substr(0, 14));
    dados_.em(0, "1").em(19, "O").em(20, "EMPRESA DE TESTE DE 1996");
    competencia("96", "03");
    trailler_.em(0, "99").em(23, cnpj.substr(0, 14));
}

// A negative contagem writes the real number of codes. Each code takes a 35-column slot from
// column 22, with an amount 5 columns after the code. Two codes sit at 22 and 57.
Declaracao9694& Declaracao9694::debitos(const std::vector<std::string>& codigos, int contagem) {
    LinhaFixa r(300);
    r.em(0, "2").em(19, std::to_string(contagem < 0 ? static_cast<int>(codigos.size()) : contagem));
    for (std::size_t k = 0; k < codigos.size(); ++k) r.em(22 + k * 35, codigos[k]).em(22 + k * 35 + 5, "000000012345");
    debitos_.push_back(r.corpo());
    return *this;
}

// The header is not part of the weighted total.
std::vector<std::string> Declaracao9694::linhas() const {
    std::vector<std::string> out;
    out.push_back(com_crc(cabecalho_.corpo()));
    std::vector<std::string> antes = {dados_.corpo()};
    if (debitos_.empty()) {
        Declaracao9694 padrao = *this;
        padrao.debitos({"01234"});
        antes.insert(antes.end(), padrao.debitos_.begin(), padrao.debitos_.end());
    } else {
        antes.insert(antes.end(), debitos_.begin(), debitos_.end());
    }
    unsigned long long total = 0;
    for (const std::string& c : antes) {
        out.push_back(com_crc(c));
        // Adds each byte times its 1-based position over the full data and debit lines, CRC text
        // included.
        for (std::size_t i = 0; i < out.back().size(); ++i) total += (i + 1) * static_cast<unsigned char>(out.back()[i]);
    }
    LinhaFixa controle(300);
    controle.em(0, "3").em(4, controle_.value_or(plvt::texto_controle_9694(total)));
    out.push_back(com_crc(controle.corpo()));
    LinhaFixa t = trailler_;
    // The count covers the lines before the trailer, so header, data, one debit and the control
    // give "00004".
    t.em(43, tres(static_cast<int>(out.size())));
    out.push_back(com_crc(t.corpo()));
    return out;
}

std::string Declaracao9694::arquivo() const {
    std::string a = juntar(linhas());
    // Replaces the final line-feed byte with 0x1A.
    if (fimAntigo_) a.back() = '\x1A';
    return a;
}

// ---- OVU and PAR ----

std::vector<std::string> Pequena::linhas(std::string_view nome) const {
    std::vector<std::string> out;
    // OVU's general value chains the CRC only over each line's appended control text, not its
    // body.
    if (!par) {
        std::uint32_t soma = 0;
        std::vector<std::string> corpos;
        if (cabecalho) corpos.push_back(*cabecalho);
        corpos.push_back("IP PRIMEIRO REGISTRO DA OVU 1999");
        corpos.insert(corpos.end(), registros.begin(), registros.end());
        for (const std::string& c : corpos) {
            out.push_back(com_crc(c));
            const std::string ctl = out.back().substr(c.size());
            crc32(ctl.data(), static_cast<std::uint32_t>(ctl.size()), &soma);
        }
        LinhaFixa t(60);
        // The general value sits at trailer column 44.
        t.em(0, "TD TRAILLER").em(44, geral.value_or(crc_text(soma)));
        out.push_back(com_crc(t.corpo()));
        return out;
    }
    // PAR heads the chain with the last 12 characters of the file name, upper-cased when
    // nome_maiusculo is set.
    std::string n = std::filesystem::path(std::string(nome)).filename().string();
    if (n.size() > 12) n = n.substr(n.size() - 12);
    if (nome_maiusculo) n = paths::upper_copy(n);
    std::vector<std::string> depois;
    for (const std::string& c : registros) depois.push_back(com_crc(c));
    LinhaFixa t(40);
    t.em(0, "TD TRAILLER PAR");
    depois.push_back(com_crc(t.corpo()));
    std::uint32_t soma = 0;
    crc32(n.data(), static_cast<std::uint32_t>(n.size()), &soma);
    // The chain covers the name, then the records after PA and the trailer. The receipt lines come
    // after and are not covered.
    for (const std::string& l : depois) crc32(l.data(), static_cast<std::uint32_t>(l.size()), &soma);
    LinhaFixa pa(160);
    pa.em(0, "PA PRIMEIRO REGISTRO DA PAR 1999").em(141, geral.value_or(crc_text(soma)));
    // An optional extra line is placed before the PA record.
    if (cabecalho) out.push_back(com_crc(*cabecalho));
    out.push_back(com_crc(pa.corpo()));
    out.insert(out.end(), depois.begin(), depois.end());
    for (const std::string& r : recibo) out.push_back(com_crc(r));
    return out;
}

}  // namespace qnd::testing::plvt_antigo
