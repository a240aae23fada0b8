/*
 * Builds declaration files of each year and form for the validators to read. gerar expands a
 * member's layout string into records, fills the header's and trailer's fields, and calls selar to
 * write the fields that depend on other records. arquivo then appends each record's control value
 * and CR LF, both computed by controle. For the 1999 members whose header declares the CRC of the
 * whole file, selar uses ajustar, which solves a linear system over GF(2) to set free header bits
 * so that a CRC hits a chosen value. After records are changed by hand, selar must run again
 * before arquivo.
 */
#include "validators/legacy/zehw/testing/gerador_zehw.hpp"

#include "platform/text/crc32.hpp"
#include "platform/text/mod11.hpp"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace qnd::zehw::teste {

namespace {

// Each member's records in file order: "KEY:LEN" one record, "KEY:LEN*N" N
// records with that key, "PFX001..PFX012:LEN" numbered keys, "[PFX:LEN]" a
// repeating group, "[PFX:LEN?]" a group the file may leave out.
struct Modelo {
    int ano;
    int formulario;
    const char* leiaute;
    const char* leiaute_curto = nullptr;  // the 1995 form I's short table
};

// The body shared by the 1998 and 1999 forms I. Its leading blank joins it to the header item and
// leaves an empty item, which gerar skips.
constexpr const char* kForm1De9899 =
    " R01000:426 R09001..R09012:368 R03001..R03004:424 R04001..R04008:634 R05001..R05008:634"
    " R06001..R06008:522 R13001..R13004:271 R14001..R14004:396 R07001..R07008:564 R15001..R15012:121"
    " R08001..R08004:439 R10000:141 R11001..R11004:509 R12001..R12012:130 R16001..R16004:714"
    " R17001..R17004:636 R18001..R18002:690 R19001..R19002:564 R20000:278 R24000:165 R25000:186"
    " R26000:314 R27000:277 [R21:139] [R22:120] [R23:119] 99:116";

const std::string kLeiaute99F1 = std::string("ZEHW99:219") + kForm1De9899;
const std::string kLeiaute98F1 = std::string("ZEHW98:219") + kForm1De9899;

const Modelo kModelos[] = {
    {95, 1,
     "KOLVEX:87 F1RTDC:350 F1RTIG:128 F1RT15:75*12 F1RT16:45*12 F1RT17:45*12 F1RT18:68 F1RT19:130 F1RT20:60*12"
     " F1RT21:60*12 F1RT22:21 F1RT23:180 F1RT24:75*64 F1RT25:84*80 F1RT26:72*13 F1RT26:75*13 F1RT26:77*16"
     " F1RT27:60 F1RT28:208 F11A04:810*4 F11B04:810*4 F11C04:810*4 F1A204:795*12 F1A304:315*12 F1A305:360*12"
     " F1A404:170*12 F1A405:285*12 F1A406:135*12 F1A407:187*12 F1A408:165*12 F1A409:240*12 F1A410:270*12"
     " F1A411:186 F1A5CO:210*12 F1A5DT:210*12 F1A603:75*12 F1A604:75*12 F1A605:75*12 F1A606:75*12 F1A607:75*12"
     " F1A608:75*12 F1AA03:735 F1AC03:735 F1AA04:540 F1AB04:555 F1AB05:270 F1AC06:45 999999:92",
     "KOLVEX:87 F1RTDC:350 F1RTIG:128 F1RT28:208 F11A04:810*5 F11B04:810*4 F11C04:810*3 F1A204:795*12"
     " F1A304:315*12 F1A305:360*12 F1A404:170*12 F1A405:285*12 F1A406:135*12 F1A407:187*12 F1A408:165*12"
     " F1A409:240*12 F1A410:368*12 F1A411:186 999999:92"},
    {95, 2,
     "KOLVEX:87 F2RTDC:345 F2RTIG:63 F2RT09:63*12 F2RT10:51*12 F2RT11:63*12 F2RT12:60 F2RT13:21 F2RT14:53"
     " F2RT15:79*17 F2RT17:181 999999:92"},
    {95, 3,
     "KOLVEX:87 F3RTDC:357 F3RTIG:66 F3RT15:63*12 F3RT16:63*12 F3RT11:55*12 F3RT12:55*12 F3RT13:55*12"
     " F3RT14:49*12 F3RT17:57 F3RT18:55*12 F3RT19:139 F3RT20:120*12 F3RT21:63*12 F3RT22:45*12 F3RT23:45*12"
     " F3RT24:21 F3RT25:181 F3A5CO:155*12 F3A5DT:155*12 999999:92"},
    {95, 4,
     "KOLVEX:87 F4RTDC:331 F4RTIG:63 F4RT09:120 F4RT10:165 F4RT11:232 F4RT12:360 F4RT13:60 F4RT14:83"
     " F4RT15:126*8 F4RT15:65 F4RT16:178 F4A5CO:210*12 F4A5DT:210*12 999999:92"},
    {96, 1,
     "ZEHW96:212 R01000:319 R03000:455 R04001..R04002:695 R05001..R05002:470 R06000:470 R07000:590 R08000:320"
     " R09001..R09012:54 R10000:155 R11000:380 R12001..R12012:80 R16000:129 R17001..R17002:740"
     " R18001..R18002:575 R19000:275 R20000:50 R21000:182 R22000:275 R23000:275 R24000:193 R25000:170"
     " R26000:230 R27000:293 R28000:179 R29001..R29012:808 R35000:208 R32001..R32012:260 [R34:145] [R13:121]"
     " [R14:121] [R15:126] 99:121"},
    {96, 2, "ZEHW96:212 M01000:281 M09001..M09012:68 M10000:92 M12000:117 [M11:109] 99:121"},
    {96, 3, "ZEHW96:212 P01000:295 P10001..P10012:212 P14000:92 P16000:196 [P15:136] 99:121"},
    {96, 4, "ZEHW96:212 C01000:290 C09000:760 C16000:213 [C15:133] 99:121"},
    {97, 1,
     "ZEHW97:212 R01000:344 R03001..R03012:455 R04001..R04024:680 R05001..R05024:680 R06001..R06024:560"
     " R07001..R07024:605 R08001..R08012:366 R09001..R09012:230 R10000:155 R11001..R11012:471 R12001..R12012:80"
     " R16000:150 R17001..R17002:740 R18001..R18002:605 R19000:245 R20001..R20012:274 R21001..R21012:395"
     " R22001..R22036:131 R23000:191 R26000:210 R24001..R24012:320 [R25:145] [R13:121?] [R14:121?] [R15:126?]"
     " 99:121"},
    {97, 2, "ZEHW97:212 M01000:280 M09001..M09012:68 M10000:92 M12000:119 [M11:109] 99:126"},
    {97, 3,
     "ZEHW97:212 P01000:299 P10001..P10012:284 A10001..A10012:296 P14000:52 P15000:92 P17000:198 [P16:136]"
     " 99:126"},
    {97, 4, "ZEHW97:212 C01000:274 C09000:708 C16000:215 [C15:133] 99:126"},
    {98, 1, kLeiaute98F1.c_str()},
    {98, 2, "PJ98SI:219 S01000:455 S02001..S02012:51 S05000:132 99:116"},
    {98, 3, "PJ98SI:219 S01000:455 S02000:194 S03000:161 S04001..S04012:84 S05000:132 [S06:100] 99:116"},
    {98, 4, "PJ98SI:219 S01000:455 S05000:132 99:116"},
    {99, 1, kLeiaute99F1.c_str()},
    {99, 2, "PJ99SI:219 S01000:479 S02001..S02012:51 S03000:132 [S04:117] 99:116"},
    {99, 3, "PJ99II:219 S01000:455 S02000:242 S03000:200 S04001..S04012:102 S05000:132 [S06:103] 99:116"},
    {99, 4, "PJ99SI:219 S01000:479 S03000:132 99:116"},
};

// Throws invalid_argument for a year and form with no model, such as year 94.
const Modelo& modelo(int ano, int formulario) {
    for (const Modelo& m : kModelos) {
        if (m.ano == ano && m.formulario == formulario) return m;
    }
    throw std::invalid_argument("no such member");
}

// Zero-pads to at least largura digits and never cuts: numero(7, 3) is "007", numero(1234, 3) is
// "1234".
std::string numero(long v, int largura) {
    char t[32];
    std::snprintf(t, sizeof t, "%0*ld", largura, v);
    return t;
}

// Text that changes from record to record, upper case, digits and blanks.
std::string preenchimento(std::size_t semente, std::size_t n) {
    static constexpr std::string_view kLetras = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    std::string s(n, ' ');
    for (std::size_t j = 0; j < n; ++j) s[j] = kLetras[(semente * 7 + j * 13 + j * j) % kLetras.size()];
    return s;
}

// Overwrites in place, so a record keeps its length; a field running past the end throws instead
// of growing it.
void por(std::string& texto, std::size_t coluna, std::string_view valor) {
    if (texto.size() < coluna + valor.size()) throw std::logic_error("field past the record");
    texto.replace(coluna, valor.size(), valor);
}

// False for the 1999 forms II and IV, whose file control value selar places in the header rather
// than the trailer.
bool controle_coletado(const Declaracao& d) { return !(d.ano == 99 && (d.formulario == 2 || d.formulario == 4)); }

struct Contagem {
    int coluna;
    std::string prefixo;
};

// Keyed by year times ten plus form, so 99 and 1 give 991. Each entry pairs a trailer column with
// the three-character prefix whose records it counts; members not listed have no counts.
std::vector<Contagem> contagens(int ano, int formulario) {
    switch (ano * 10 + formulario) {
        case 991: case 981: return {{21, "R21"}, {24, "R22"}, {27, "R23"}};
        case 971: return {{21, "R13"}, {24, "R14"}, {27, "R15"}, {30, "R25"}};
        case 961: return {{21, "R13"}, {24, "R14"}, {27, "R15"}, {30, "R34"}};
        case 962: case 972: return {{21, "M11"}};
        case 963: return {{21, "P15"}};
        case 973: return {{21, "P16"}};
        case 964: case 974: return {{21, "C15"}};
        case 983: case 993: return {{21, "S06"}};
        default: return {};
    }
}

int coluna_controle_arquivo(int ano, int formulario) {
    if (ano == 96 || (ano == 97 && formulario == 1)) return 97;
    if (ano == 97) return 102;
    return 94;
}

const std::string kCnpj = cnpj(12345678, 1);
const std::string kCnpjGerador = cnpj(87654321, 1);

// Works on the header's content, which is tamanho less its control value and CR LF. A 1995 header
// holds the 34-character fixed text, the CNPJ at 34, and "000" (full table) or "123" at 48, which
// the 1995 engine reads to choose its table.
std::string cabecalho(const Declaracao& d, const Opcoes& o, int tamanho, std::string_view chave) {
    std::string h = preenchimento(1, static_cast<std::size_t>(conteudo(d.ano, tamanho)));
    if (d.ano == 95) {
        static constexpr std::string_view kTitulos[] = {"RUV 95 - FORM. I    ", "RUV 95 - FORM. II   ",
                                                        "RUV 95 - FORM. III  ", "RUV 95 - FORM. IV   "};
        por(h, 0, std::string("KOLVEX95013104") + std::string(kTitulos[d.formulario - 1]));
        por(h, 34, kCnpj);
        por(h, 48, o.tabela_completa_1995 ? "000" : "123");
        return h;
    }
    por(h, 0, chave);
    static constexpr char kTipos[5][4] = {{}, {'1', '2', '3', '4'}, {'1', '2', '3', '4'}, {'1', '6', '7', '8'},
                                          {'1', '6', '7', '8'}};
    const int i = d.ano - 95;
    const char* anos[] = {"95", "96", "97", "98", "99"};
    std::string ano = anos[i];
    // The 1997 forms II and IV declare the year "96".
    if (d.ano == 97 && d.formulario != 1 && d.formulario != 3) ano = "96";
    por(h, 6, ano);
    por(h, 8, std::string(1, kTipos[i][d.formulario - 1]));
    por(h, 9, d.ano == 99 && (d.formulario == 2 || d.formulario == 4) ? "O" : "0");
    por(h, 10, std::string(1, o.situacao));
    por(h, 11, kCnpj);
    // 1996 asks only for check digits of the generator; give it a branch.
    por(h, d.ano <= 97 ? 85 : 89, d.ano == 96 ? cnpj(87654321, 2) : kCnpjGerador);
    // From column 101 to the end the 1997 header holds only blanks, then ten digits at 150.
    if (d.ano == 97) por(h, 101, std::string(h.size() - 101, ' '));
    if (d.ano == 97) por(h, 150, "0123456789");
    return h;
}

// Builds only the record's content, without its control value; gerar writes the 1995 key "999999"
// and selar the counts and control values.
std::string trailer(const Declaracao& d, int tamanho) {
    // 1995: 80 bytes of text, then the control value and the file's number.
    std::string t = preenchimento(2, d.ano == 95 ? 80 : static_cast<std::size_t>(conteudo(d.ano, tamanho)));
    if (d.ano == 95) return t;
    por(t, 0, "99");
    // Everything after the counts blank or digits, where the fillers are.
    por(t, 21, std::string(t.size() - 21, ' '));
    por(t, 40, "31415926");
    return t;
}

}  // namespace

// An 8-digit base (taken mod 100000000), a 4-digit branch and two mod-11 check digits, the second
// computed over the first as well: cnpj(12345678, 1) starts "123456780001".
std::string cnpj(std::uint32_t base, int filial) {
    std::string n = numero(base % 100000000, 8) + numero(filial, 4);
    for (int k = 0; k < 2; ++k) n += static_cast<char>('0' + qnd::mod11_check_digit(n, 9));
    return n;
}

// The record's length less its control value and CR LF: 5 + 2 in 1995, 12 + 2 in 1996, 10 + 2
// later. A 212-byte 1996 header has 198 bytes of content.
int conteudo(int ano, int tamanho) { return tamanho - (ano == 95 ? 7 : ano == 96 ? 14 : 12); }

std::string controle(int ano, std::string_view c) {
    if (ano >= 97) return qnd::crc_text(qnd::crc32_of(c.data(), c.size()));
    if (ano == 95) {
        const auto m = static_cast<std::int64_t>(c.size());
        std::int64_t s = 0;
        // For 1995, each byte less 31 is weighted by its 1-based position. "AB" gives 34·1 + 35·2
        // = 104, and 104 / 2 + 104 % 2 = 52 prints "00052". A result above five digits keeps its
        // first five.
        for (std::int64_t i = 1; i <= m; ++i) s += i * (static_cast<unsigned char>(c[static_cast<std::size_t>(i - 1)]) - 31);
        char t[16];
        std::snprintf(t, sizeof t, "%05u", static_cast<unsigned>(static_cast<std::uint32_t>(s / m + s % m)));
        return std::string(t, 5);
    }
    // For 1996, each byte less 32 is weighted by i % 21 + 1, so the weights run 2 to 21 and then
    // 1. "AB" gives 33·2 + 34·3 = 168, which becomes "0000000168" plus two mod-11 digits.
    std::int64_t s = 0;
    for (std::size_t i = 1; i <= c.size(); ++i) {
        s += (static_cast<unsigned char>(c[i - 1]) - 32) * static_cast<std::int64_t>(i % 21 + 1);
    }
    std::string t = numero(static_cast<long>(s), 10);
    for (int k = 0; k < 2; ++k) t += static_cast<char>('0' + qnd::mod11_check_digit(t, 9));
    return t;
}

// Layout items are separated by blanks; the first record built, whatever its key, is the header.
Declaracao gerar(int ano, int formulario, const Opcoes& o) {
    const Modelo& m = modelo(ano, formulario);
    Declaracao d;
    d.ano = ano;
    d.formulario = formulario;
    const std::string leiaute = m.leiaute_curto != nullptr && !o.tabela_completa_1995 ? m.leiaute_curto : m.leiaute;
    std::size_t de = 0;
    while (de < leiaute.size()) {
        std::size_t ate = leiaute.find(' ', de);
        if (ate == std::string::npos) ate = leiaute.size();
        std::string item = leiaute.substr(de, ate - de);
        de = ate + 1;
        if (item.empty()) continue;
        // "[R13:121?]" loses its brackets and then its '?', leaving "R13:121".
        const bool grupo = item.front() == '[';
        if (grupo) item = item.substr(1, item.size() - 2);
        const bool opcional = item.back() == '?';
        if (opcional) item.pop_back();
        const std::size_t dois_pontos = item.find(':');
        const std::string chave = item.substr(0, dois_pontos);
        std::string resto = item.substr(dois_pontos + 1);
        int vezes = 1;
        // "F1RT15:75*12" gives 12 records with key F1RT15 and length 75.
        if (const std::size_t x = resto.find('*'); x != std::string::npos) {
            vezes = std::stoi(resto.substr(x + 1));
            resto = resto.substr(0, x);
        }
        const int tamanho = std::stoi(resto);
        const auto n = static_cast<std::size_t>(conteudo(ano, tamanho));
        std::vector<std::string> chaves;
        if (grupo) {
            // A group gets registros_por_grupo records numbered from 001, so a count of 0 gives
            // none. An optional group is left out unless asked for.
            if (opcional && !o.grupos_opcionais) continue;
            for (int k = 1; k <= o.registros_por_grupo; ++k) chaves.push_back(chave + numero(k, 3));
        } else if (const std::size_t pontos = chave.find(".."); pontos != std::string::npos) {
            const std::string prefixo = chave.substr(0, 3);
            const int ultimo = std::stoi(chave.substr(pontos + 5, 3));
            for (int k = 1; k <= ultimo; ++k) chaves.push_back(prefixo + numero(k, 3));
        } else {
            chaves.assign(static_cast<std::size_t>(vezes), chave);
        }
        for (const std::string& c : chaves) {
            std::string r;
            if (d.registros.empty()) {
                r = cabecalho(d, o, tamanho, c);
            } else if (c == "99" || c == "999999") {
                r = trailer(d, tamanho);
                if (ano == 95) por(r, 0, "999999");
            } else {
                // A body record is its key, then filler up to the content length, seeded by the
                // record's index so neighbours differ.
                r = c + preenchimento(d.registros.size() + 3, n - c.size());
            }
            d.registros.push_back(std::move(r));
        }
    }
    if (ano == 99) {
        for (int k = 1; k <= o.linhas_recibo; ++k) {
            const bool ultimo = k == o.linhas_recibo;
            std::string linha = (ultimo ? std::string("REC999") : "REC" + numero(k, 3)) + preenchimento(50 + k, 40);
            if (ultimo && (formulario == 1 || formulario == 3)) linha += std::string(10, '0');
            d.recibo.push_back(std::move(linha));
        }
    }
    selar(d);
    return d;
}

// Returns the index of the first record beginning with chave, or the record count when none does.
std::size_t indice(const Declaracao& d, std::string_view chave) {
    for (std::size_t i = 0; i < d.registros.size(); ++i) {
        if (std::string_view(d.registros[i]).substr(0, chave.size()) == chave) return i;
    }
    return d.registros.size();
}

// The header is the first record and the trailer the last.
void selar(Declaracao& d) {
    std::string& t = d.registros.back();
    const std::size_t n = d.registros.size();
    if (d.ano != 95) {
        por(t, 2, d.registros.front().substr(11, 14));
        // The record count includes the header and the trailer; each prefix count covers only the
        // records between them.
        por(t, 16, numero(static_cast<long>(n), 5));
        for (const Contagem& c : contagens(d.ano, d.formulario)) {
            long quantos = 0;
            for (std::size_t i = 1; i + 1 < n; ++i) quantos += d.registros[i].compare(0, 3, c.prefixo) == 0;
            por(t, static_cast<std::size_t>(c.coluna), numero(quantos, 3));
        }
    }
    if (d.ano == 96) {
        long total = 0;
        // Digits 5 to 9 of each record's 10-digit sum, that is the sum mod 100000, over every
        // record but the trailer. The total is divided by the count with the trailer and written
        // right-aligned in 10 at column 97.
        for (std::size_t i = 0; i + 1 < n; ++i) total += std::stol(controle(96, d.registros[i]).substr(5, 5));
        char v[16];
        std::snprintf(v, sizeof v, "%10ld", total / static_cast<long>(n));
        por(t, 97, v);
    } else if (d.ano >= 97 && controle_coletado(d)) {
        // A CRC-32 chained over the 10-character control value of every record but the trailer.
        std::uint32_t crc = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const std::string cv = controle(d.ano, d.registros[i]);
            qnd::crc32(cv.data(), 10, &crc);
        }
        por(t, static_cast<std::size_t>(coluna_controle_arquivo(d.ano, d.formulario)), qnd::crc_text(crc));
    }
    // The REC999 line's last ten characters take the CRC of the earlier receipt lines' control
    // values. The 1999 engine reads it 22 bytes from the line's end, before its control value and
    // CR LF.
    if (d.ano == 99 && (d.formulario == 1 || d.formulario == 3) && !d.recibo.empty()) {
        std::uint32_t crc = 0;
        for (std::size_t i = 0; i + 1 < d.recibo.size(); ++i) {
            const std::string cv = controle(99, d.recibo[i]);
            qnd::crc32(cv.data(), 10, &crc);
        }
        std::string& final = d.recibo.back();
        if (final.size() >= 10) por(final, final.size() - 10, qnd::crc_text(crc));
    }
    if (d.ano == 99 && !controle_coletado(d)) {
        // The header declares the CRC of the whole file, itself included. The
        // file's CRC depends on the header only through the header's own
        // control value (the running CRC at the end of its text), so that
        // value is chosen, the file's CRC follows from it and is declared, and
        // free bits of the header's name bring its control value back.
        std::string& h = d.registros.front();
        const std::uint32_t proprio = 2718281828u;
        std::uint32_t cadeia = proprio;
        // The chain continues from the header's CRC through its control text and every later
        // record with its control value, in the order the file is read.
        std::string resto = qnd::crc_text(proprio);
        for (std::size_t i = 1; i < n; ++i) resto += d.registros[i] + controle(99, d.registros[i]);
        qnd::crc32(resto.data(), static_cast<std::uint32_t>(resto.size()), &cadeia);
        // Declared at column 137, inside the header's text, which changes the header's CRC;
        // ajustar brings that CRC back to proprio by changing columns 30 to 41, which give 48 free
        // bits.
        por(h, 137, qnd::crc_text(cadeia));
        std::array<std::size_t, 12> posicoes{};
        for (std::size_t k = 0; k < posicoes.size(); ++k) posicoes[k] = 30 + k;
        if (!ajustar(h, posicoes, [&h] { return std::uint64_t{qnd::crc32_of(h.data(), h.size())}; }, proprio)) {
            throw std::logic_error("no header reaches the declared control value");
        }
    }
}

// Sets the low four bits of each character at posicoes so that funcao() returns alvo. This works
// when each input bit changes the output by a fixed XOR, as with a CRC over text of fixed length.
// Each free character ends between 0x40 and 0x4F. Returns whether alvo was reached.
bool ajustar(std::string& texto, std::span<const std::size_t> posicoes, const std::function<std::uint64_t()>& funcao,
             std::uint64_t alvo) {
    const std::size_t bits = posicoes.size() * 4;
    for (const std::size_t p : posicoes) texto[p] = 0x40;
    const std::uint64_t base = funcao();
    std::vector<std::uint64_t> colunas(bits);
    // Column b is the change in output from bit b alone: b = 5 sets bit 1 of posicoes[1], giving
    // 0x42.
    for (std::size_t b = 0; b < bits; ++b) {
        char& c = texto[posicoes[b / 4]];
        c = static_cast<char>(0x40 | (1 << (b % 4)));
        colunas[b] = funcao() ^ base;
        c = 0x40;
    }
    // Gaussian elimination over GF(2): rows are the 64 output bits, columns
    // the free input bits.
    std::vector<std::vector<std::uint8_t>> linhas(64, std::vector<std::uint8_t>(bits + 1));
    const std::uint64_t alvo_relativo = alvo ^ base;
    for (std::size_t r = 0; r < 64; ++r) {
        for (std::size_t b = 0; b < bits; ++b) linhas[r][b] = static_cast<std::uint8_t>((colunas[b] >> r) & 1);
        linhas[r][bits] = static_cast<std::uint8_t>((alvo_relativo >> r) & 1);
    }
    std::vector<std::size_t> pivos;
    std::size_t r = 0;
    // Reduces the system to row echelon form, one pivot per column that has a 1 at or below row r;
    // a column without one stays a free bit at 0.
    for (std::size_t b = 0; b < bits && r < 64; ++b) {
        std::size_t p = r;
        while (p < 64 && linhas[p][b] == 0) ++p;
        if (p == 64) continue;
        std::swap(linhas[p], linhas[r]);
        for (std::size_t q = 0; q < 64; ++q) {
            if (q != r && linhas[q][b] != 0) {
                for (std::size_t k = b; k <= bits; ++k) linhas[q][k] ^= linhas[r][k];
            }
        }
        pivos.push_back(b);
        ++r;
    }
    // A leftover row that asks for a 1 means no setting of the free bits reaches alvo; the free
    // characters are left at 0x40.
    for (std::size_t q = r; q < 64; ++q) {
        if (linhas[q][bits] != 0) return false;
    }
    // Each pivot bit takes its row's right-hand side, and the other bits stay 0.
    for (std::size_t k = 0; k < pivos.size(); ++k) {
        if (linhas[k][bits] != 0) {
            char& c = texto[posicoes[pivos[k] / 4]];
            c = static_cast<char>(c | (1 << (pivos[k] % 4)));
        }
    }
    return funcao() == alvo;
}

// Writes each record followed by its control value. The 1995 trailer also takes numero_1995, which
// the 1995 engine reads as five digits at column 85, and receipt lines carry 1999 control values.
std::string arquivo(const Declaracao& d) {
    std::string bytes;
    for (std::size_t i = 0; i < d.registros.size(); ++i) {
        const std::string& r = d.registros[i];
        bytes += r + controle(d.ano, r);
        if (d.ano == 95 && i + 1 == d.registros.size()) bytes += d.numero_1995;
        bytes += "\r\n";
    }
    for (const std::string& linha : d.recibo) bytes += linha + controle(99, linha) + "\r\n";
    return bytes;
}

// A CRC-32 chained over each record's content plus CR LF, without the control values.
std::uint32_t crc_da_copia(const Declaracao& d) {
    std::uint32_t crc = 0;
    for (const std::string& r : d.registros) {
        const std::string linha = r + "\r\n";
        qnd::crc32(linha.data(), static_cast<std::uint32_t>(linha.size()), &crc);
    }
    return crc;
}

}  // namespace qnd::zehw::teste
