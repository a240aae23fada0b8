// The twenty members: per form and base year, the layout rows (key and
// length with CR LF; a three-character key with a count is a run of numbered
// rows), the repeating groups, the header and trailer rules, the message
// table and the program the report names.
#include "validators/legacy/zehw/membro.hpp"

#include "platform/latin1.hpp"

namespace qnd::zehw {

namespace {

using namespace msg;

// Rows 5 and 6 of the message table as each validator words them.
constexpr auto kAno9899 = qnd::latin1(u8"Ano-Calendário diferente \"98\" ou \"99\" no registro Header");
// Each kAno text replaces row 5 (code "15") of the message table, and each kForm text replaces row
// 6 (code "16"), through Membro::linha5 and linha6. The quoting differs between members, for
// example "97" ou "98" against "97 ou 98", so each wording is a separate constant.
constexpr auto kAno9798 = qnd::latin1(u8"Ano-Calendário diferente \"97\" ou \"98\" no registro Header");
constexpr auto kAno9697 = qnd::latin1(u8"Ano-Calendário diferente \"96\" ou \"97\" no registro Header");
constexpr auto kAno96 = qnd::latin1(u8"Ano-Calendário diferente \"96\" no registro Header");
constexpr auto kAno98ou99 = qnd::latin1(u8"Ano-Calendário diferente \"98 ou 99\" no registro Header");
constexpr auto kAno97ou98 = qnd::latin1(u8"Ano-Calendário diferente \"97 ou 98\" no registro Header");
constexpr auto kForm12345 = qnd::latin1(u8"Tipo Form. diferente de \"1\", \"2\", \"3\", \"4\" ou \"5\" no Header");
constexpr auto kForm1 = qnd::latin1(u8"Tipo Formulário diferente de \"1\" no registro Header");
constexpr auto kForm2 = qnd::latin1(u8"Tipo Formulário diferente de \"2\" no registro Header");
constexpr auto kForm3 = qnd::latin1(u8"Tipo Formulário diferente de \"3\" no registro Header");
constexpr auto kForm4 = qnd::latin1(u8"Tipo Formulário diferente de \"4\" no registro Header");
constexpr auto kForm6 = qnd::latin1(u8"Tipo Formulário diferente de \"6\" no registro Header");
constexpr auto kForm7 = qnd::latin1(u8"Tipo Formulário diferente de \"7\" no registro Header");
constexpr auto kForm8 = qnd::latin1(u8"Tipo Formulário diferente de \"8\" no registro Header");

constexpr auto kSimples99 = qnd::latin1(u8"Declarações Simplificadas PJ99-Simples");
constexpr auto kSimples98 = qnd::latin1(u8"Declarações Simplificadas PJ98-Simples");
constexpr auto kImunes99 = qnd::latin1(u8"Declarações Simplificadas PJ99-Imunes/Isentas");
constexpr auto kImunes98 = qnd::latin1(u8"Declarações Simplificadas PJ98-Imunes/Isentas");
constexpr auto kInativas99 = qnd::latin1(u8"Declarações Simplificadas PJ99-Inativas");
constexpr auto kInativas98 = qnd::latin1(u8"Declarações Simplificadas PJ98-Inativas");
constexpr std::string_view kLucroReal = "Lucro Real.";
constexpr std::string_view kMicroempresa = "Microempresa.";
constexpr std::string_view kPresumido = "Lucro Presumido/Arbitrado.";
constexpr std::string_view kSociedadeCivil = "Sociedade Civil.";

// ---------------------------------------------------------------- form I

#define QND_ZEHW_FORM_I_9899(CHAVE)                                                                           \
    {CHAVE, 219}, {"R01000", 426}, {"R09", 368, 12}, {"R03", 424, 4}, {"R04", 634, 8}, {"R05", 634, 8},       \
        {"R06", 522, 8}, {"R13", 271, 4}, {"R14", 396, 4}, {"R07", 564, 8}, {"R15", 121, 12}, {"R08", 439, 4}, \
        {"R10000", 141}, {"R11", 509, 4}, {"R12", 130, 12}, {"R16", 714, 4}, {"R17", 636, 4}, {"R18", 690, 2},  \
        {"R19", 564, 2}, {"R20000", 278}, {"R24000", 165}, {"R25000", 186}, {"R26000", 314}, {"R27000", 277},   \
        {"R21001", 139}, {"R22001", 120}, {"R23001", 119}, {"99", 116}

constexpr Trecho kLeiaute99F1[] = {QND_ZEHW_FORM_I_9899("ZEHW99")};
constexpr Trecho kLeiaute98F1[] = {QND_ZEHW_FORM_I_9899("ZEHW98")};
#undef QND_ZEHW_FORM_I_9899

// The three groups follow the layout's last three rows before the trailer. The trailer columns 21,
// 24 and 27 hold the "%03d" counts of groups 0, 1 and 2, reported under kQuantidade1, kQuantidade2
// and kQuantidade4.
constexpr Grupo kGrupos9899F1[] = {{"R21", "R21001"}, {"R22", "R22001"}, {"R23", "R23001"}};
constexpr CampoContagem kContagens9899F1[] = {{21, 0, kQuantidade1}, {24, 1, kQuantidade2}, {27, 2, kQuantidade4}};

constexpr Trecho kLeiaute97F1[] = {
    {"ZEHW97", 212}, {"R01000", 344}, {"R03", 455, 12}, {"R04", 680, 24}, {"R05", 680, 24}, {"R06", 560, 24},
    {"R07", 605, 24}, {"R08", 366, 12}, {"R09", 230, 12}, {"R10000", 155}, {"R11", 471, 12}, {"R12", 80, 12},
    {"R16000", 150}, {"R17", 740, 2}, {"R18", 605, 2}, {"R19000", 245}, {"R20", 274, 12}, {"R21", 395, 12},
    {"R22", 131, 36}, {"R23000", 191}, {"R26000", 210}, {"R24", 320, 12}, {"R25001", 145}, {"R13001", 121},
    {"R14001", 121}, {"R15001", 126}, {"99", 121},
};
// In file order the groups are R25, R13, R14, R15. The counts map column 21 to group 1 (R13), 24
// to R14, 27 to R15 and 30 to group 0 (R25), so the trailer lists R25 last.
constexpr Grupo kGrupos97F1[] = {{"R25", "R25001"}, {"R13", "R13001"}, {"R14", "R14001"}, {"R15", "R15001"}};
constexpr CampoContagem kContagens97F1[] = {
    {21, 1, kQuantidade1}, {24, 2, kQuantidade2}, {27, 3, kQuantidade3}, {30, 0, kQuantidade4}};

// For 1996, a fourth value of 0 marks a repeating row. Here that is R34001, R13001, R14001, R15001
// and the trailer. Counting back from the trailer's row, offset 1 is R15001 and offset 4 is
// R34001, so column 30 counts R34.
constexpr Trecho kLeiaute96F1[] = {
    {"ZEHW96", 212}, {"R01000", 319}, {"R03000", 455}, {"R04", 695, 2}, {"R05", 470, 2}, {"R06000", 470},
    {"R07000", 590}, {"R08000", 320}, {"R09", 54, 12}, {"R10000", 155}, {"R11000", 380}, {"R12", 80, 12},
    {"R16000", 129}, {"R17", 740, 2}, {"R18", 575, 2}, {"R19000", 275}, {"R20000", 50}, {"R21000", 182},
    {"R22000", 275}, {"R23000", 275}, {"R24000", 193}, {"R25000", 170}, {"R26000", 230}, {"R27000", 293},
    {"R28000", 179}, {"R29", 808, 12}, {"R35000", 208}, {"R32", 260, 12}, {"R34001", 145, 1, 0},
    {"R13001", 121, 1, 0}, {"R14001", 121, 1, 0}, {"R15001", 126, 1, 0}, {"99", 121, 1, 0},
};
// Counted back from the trailer's row: R13, R14, R15, R34.
constexpr CampoContagem kContagens96F1[] = {
    {21, 3, kQuantidade3}, {24, 2, kQuantidade2}, {27, 1, kQuantidade1}, {30, 4, kQuantidade4}};

// For 1995, the fourth value is how many consecutive records a row takes: {"F1RT15", 75, 1, 12} is
// twelve 75-byte records. F1RT26 appears three times (13, 13 and 16 records of 72, 75 and 77
// bytes). In {"F1AA04,F1AB04,F1AC04", 540, 1, 2, 555}, F1AA04 is 540 bytes and F1AB04 and F1AC04
// are 555.
constexpr Trecho kLeiaute95F1[] = {
    {"KOLVEX", 87},
    {"F1RTDC", 350},
    {"F1RTIG", 128},
    {"F1RT15", 75, 1, 12},
    {"F1RT16", 45, 1, 12},
    {"F1RT17", 45, 1, 12},
    {"F1RT18", 68},
    {"F1RT19", 130},
    {"F1RT20", 60, 1, 12},
    {"F1RT21", 60, 1, 12},
    {"F1RT22", 21},
    {"F1RT23", 180},
    {"F1RT24", 75, 1, 64},
    {"F1RT25", 84, 1, 80},
    {"F1RT26", 72, 1, 13},
    {"F1RT26", 75, 1, 13},
    {"F1RT26", 77, 1, 16},
    {"F1RT27", 60},
    {"F1RT28", 208},
    {"F11A04,F11B04,F11C04", 810, 1, 12},
    {"F1A204", 795, 1, 12},
    {"F1A304", 315, 1, 12},
    {"F1A305", 360, 1, 12},
    {"F1A404", 170, 1, 12},
    {"F1A405", 285, 1, 12},
    {"F1A406", 135, 1, 12},
    {"F1A407", 187, 1, 12},
    {"F1A408", 165, 1, 12},
    {"F1A409", 240, 1, 12},
    {"F1A410", 270, 1, 12},
    {"F1A411", 186},
    {"F1A5CO", 210, 1, 12},
    {"F1A5DT", 210, 1, 12},
    {"F1A603", 75, 1, 12},
    {"F1A604", 75, 1, 12},
    {"F1A605", 75, 1, 12},
    {"F1A606", 75, 1, 12},
    {"F1A607", 75, 1, 12},
    {"F1A608", 75, 1, 12},
    {"F1AA03,F1AB03,F1AC03", 735, 1, 2},
    {"F1AA04,F1AB04,F1AC04", 540, 1, 2, 555},
    {"F1AA05,F1AB05,F1AC05", 270},
    {"F1AA06,F1AB06,F1AC06", 45},
    {"999999", 92},
};
constexpr Trecho kLeiaute95F1Curto[] = {
    {"KOLVEX", 87},
    {"F1RTDC", 350},
    {"F1RTIG", 128},
    {"F1RT28", 208},
    {"F11A04,F11B04,F11C04", 810, 1, 12},
    {"F1A204", 795, 1, 12},
    {"F1A304", 315, 1, 12},
    {"F1A305", 360, 1, 12},
    {"F1A404", 170, 1, 12},
    {"F1A405", 285, 1, 12},
    {"F1A406", 135, 1, 12},
    {"F1A407", 187, 1, 12},
    {"F1A408", 165, 1, 12},
    {"F1A409", 240, 1, 12},
    {"F1A410", 368, 1, 12},
    {"F1A411", 186},
    {"999999", 92},
};

// --------------------------------------------------------------- form II

constexpr Trecho kLeiaute99F2[] = {{"PJ99SI", 219}, {"S01000", 479}, {"S02", 51, 12},
                                   {"S03000", 132}, {"S04001", 117}, {"99", 116}};
// The one S04 group of form II 1999 is set here, but its trailer counts are cleared when the
// member is built.
constexpr Grupo kGrupos99F2[] = {{"S04", "S04001"}};
// Form II of 1998 has no repeating row, so its member is built with no groups and no trailer
// count.
constexpr Trecho kLeiaute98F2[] = {{"PJ98SI", 219}, {"S01000", 455}, {"S02", 51, 12}, {"S05000", 132}, {"99", 116}};
constexpr Trecho kLeiaute97F2[] = {{"ZEHW97", 212}, {"M01000", 280}, {"M09", 68, 12}, {"M10000", 92},
                                   {"M12000", 119}, {"M11001", 109}, {"99", 126}};
constexpr Grupo kGrupos97F2[] = {{"M11", "M11001"}};
// The two rows with a fourth value of 0, M11001 and the trailer, repeat. The single 1996 count
// (offset 1) therefore counts M11001.
constexpr Trecho kLeiaute96F2[] = {{"ZEHW96", 212}, {"M01000", 281}, {"M09", 68, 12}, {"M10000", 92},
                                   {"M12000", 117}, {"M11001", 109, 1, 0}, {"99", 121, 1, 0}};
// Six of the rows take 12 records each, F2RT15 takes 17, and the rest take one each.
constexpr Trecho kLeiaute95F2[] = {
    {"KOLVEX", 87},         {"F2RTDC", 345},        {"F2RTIG", 63}, {"F2RT09", 63, 1, 12},
    {"F2RT10", 51, 1, 12},  {"F2RT11", 63, 1, 12},  {"F2RT12", 60}, {"F2RT13", 21},
    {"F2RT14", 53},         {"F2RT15", 79, 1, 17},  {"F2RT17", 181}, {"999999", 92},
};

// -------------------------------------------------------------- form III

constexpr Trecho kLeiaute99F3[] = {{"PJ99II", 219}, {"S01000", 455}, {"S02000", 242}, {"S03000", 200},
                                   {"S04", 102, 12}, {"S05000", 132}, {"S06001", 103}, {"99", 116}};
// The header key "PJ98SI" is shared with forms II and IV of 1998, while 1999 form III has
// "PJ99II". Only the rows after the header tell these 1998 forms apart.
constexpr Trecho kLeiaute98F3[] = {{"PJ98SI", 219}, {"S01000", 455}, {"S02000", 194}, {"S03000", 161},
                                   {"S04", 84, 12},  {"S05000", 132}, {"S06001", 100}, {"99", 116}};
// Both 1998 and 1999 form III take their one group from S06001. This is the row just before the
// trailer in each layout.
constexpr Grupo kGrupos9899F3[] = {{"S06", "S06001"}};
// There are two 12-row runs, P10 and A10, with different prefixes, and a single P16 group before
// the trailer.
constexpr Trecho kLeiaute97F3[] = {{"ZEHW97", 212}, {"P01000", 299}, {"P10", 284, 12}, {"A10", 296, 12},
                                   {"P14000", 52},  {"P15000", 92},  {"P17000", 198}, {"P16001", 136},
                                   {"99", 126}};
constexpr Grupo kGrupos97F3[] = {{"P16", "P16001"}};
constexpr Trecho kLeiaute96F3[] = {{"ZEHW96", 212}, {"P01000", 295}, {"P10", 212, 12}, {"P14000", 92},
                                   {"P16000", 196}, {"P15001", 136, 1, 0}, {"99", 121, 1, 0}};
// The rows are not in key order: F3RT15 and F3RT16 come before F3RT11, and F3RT17 sits between
// F3RT14 and F3RT18.
constexpr Trecho kLeiaute95F3[] = {
    {"KOLVEX", 87},        {"F3RTDC", 357},       {"F3RTIG", 66},        {"F3RT15", 63, 1, 12},
    {"F3RT16", 63, 1, 12}, {"F3RT11", 55, 1, 12}, {"F3RT12", 55, 1, 12}, {"F3RT13", 55, 1, 12},
    {"F3RT14", 49, 1, 12}, {"F3RT17", 57},        {"F3RT18", 55, 1, 12}, {"F3RT19", 139},
    {"F3RT20", 120, 1, 12}, {"F3RT21", 63, 1, 12}, {"F3RT22", 45, 1, 12}, {"F3RT23", 45, 1, 12},
    {"F3RT24", 21},        {"F3RT25", 181},       {"F3A5CO", 155, 1, 12}, {"F3A5DT", 155, 1, 12},
    {"999999", 92},
};

// --------------------------------------------------------------- form IV

constexpr Trecho kLeiaute99F4[] = {{"PJ99SI", 219}, {"S01000", 479}, {"S03000", 132}, {"99", 116}};
// Form IV of 1998 and 1999 has no group, so membro_9899 leaves its trailer without counts.
constexpr Trecho kLeiaute98F4[] = {{"PJ98SI", 219}, {"S01000", 455}, {"S05000", 132}, {"99", 116}};
constexpr Trecho kLeiaute97F4[] = {{"ZEHW97", 212}, {"C01000", 274}, {"C09000", 708},
                                   {"C16000", 215}, {"C15001", 133}, {"99", 126}};
constexpr Grupo kGrupos97F4[] = {{"C15", "C15001"}};
constexpr Trecho kLeiaute96F4[] = {{"ZEHW96", 212}, {"C01000", 290}, {"C09000", 760},
                                   {"C16000", 213}, {"C15001", 133, 1, 0}, {"99", 121, 1, 0}};
// F4RT15 appears twice: a block of eight 126-byte records, then one 65-byte record.
constexpr Trecho kLeiaute95F4[] = {
    {"KOLVEX", 87},  {"F4RTDC", 331}, {"F4RTIG", 63},         {"F4RT09", 120},
    {"F4RT10", 165}, {"F4RT11", 232}, {"F4RT12", 360},        {"F4RT13", 60},
    {"F4RT14", 83},  {"F4RT15", 126, 1, 8}, {"F4RT15", 65},   {"F4RT16", 178},
    {"F4A5CO", 210, 1, 12}, {"F4A5DT", 210, 1, 12},           {"999999", 92},
};

// ------------------------------------------------- shared rules and counts

constexpr CampoContagem kUmaContagem[] = {{21, 0, kQuantidade1}};     // 1997-1999: the one group
// Offset 1 from the trailer is the row before it: M11001 for form II, P15001 for form III and
// C15001 for form IV.
constexpr CampoContagem kUmaContagem96[] = {{21, 1, kQuantidade1}};   // 1996: the row before the trailer
// Header columns 101 to 209 inclusive must be blanks or digits in every 1997 member.
constexpr Faixa kFiller97Cabecalho{101, 209};

// The declaration types are fixed to "01", and the generator's number is read at column 85 instead
// of the default 89. especial stays Nenhuma and situacao_ate_2 stays false.
Cabecalho cabecalho_97(std::string_view anos, std::string_view tipo, std::string_view situacoes) {
    Cabecalho c;
    c.anos = anos;
    c.tipos_formulario = tipo;
    c.tipos_declaracao = "01";
    c.situacoes = situacoes;
    c.coluna_cnpj_gerador = 85;
    c.brancos_ou_numeros = kFiller97Cabecalho;
    return c;
}

// Unlike cabecalho_97, this keeps column 89 for the generator and leaves no filler range (de is
// -1).
Cabecalho cabecalho_9899(std::string_view anos, std::string_view tipo, std::string_view declaracao,
                         std::string_view situacoes, RegraEspecial especial) {
    Cabecalho c;
    c.anos = anos;
    c.tipos_formulario = tipo;
    c.tipos_declaracao = declaracao;
    c.situacoes = situacoes;
    c.especial = especial;
    return c;
}

// A 1995 member gets no groups, no trailer counts, control column -1 (the chained value),
// limite_fim 0 and the shared message wording. Callers set linha5, linha6 and the other messages
// afterwards where needed.
Membro membro_1995(int formulario, std::span<const Trecho> leiaute, std::string_view programa) {
    Membro m{};
    m.ano = 95;
    m.formulario = formulario;
    m.geracao = Geracao::De1995;
    m.leiaute = leiaute;
    m.programa = programa;
    return m;
}

Membro membro_1996(int formulario, std::span<const Trecho> leiaute, std::string_view programa) {
    Membro m{};
    m.ano = 96;
    m.formulario = formulario;
    m.geracao = Geracao::De1996;
    m.leiaute = leiaute;
    m.trailer.contagens = kUmaContagem96;
    m.trailer.coluna_controle_arquivo = 97;
    m.programa = programa;
    return m;
}

Membro membro_1997(int formulario, std::span<const Trecho> leiaute, std::span<const Grupo> grupos,
                   Cabecalho cabecalho, Faixa filler_trailer, int limite, std::string_view linha5,
                   std::string_view linha6, std::string_view programa) {
    Membro m{};
    m.ano = 97;
    m.formulario = formulario;
    m.geracao = Geracao::De1997;
    m.leiaute = leiaute;
    m.grupos = grupos;
    m.grupos_opcionais = true;
    m.cabecalho = cabecalho;
    m.trailer.contagens = kUmaContagem;
    m.trailer.brancos_ou_numeros = filler_trailer;
    m.trailer.coluna_controle_arquivo = 102;
    m.limite_fim = limite;
    m.linha5 = linha5;
    m.linha6 = linha6;
    m.programa = programa;
    return m;
}

// geracao is De1999 only for 99; any other year gives De1998. A member passed no groups, as form
// IV and form II of 1998 are, gets no count. Every member starts with control column 94 and
// limite_fim 5.
Membro membro_9899(int ano, int formulario, std::span<const Trecho> leiaute, std::span<const Grupo> grupos,
                   Cabecalho cabecalho, std::string_view linha5, std::string_view linha6,
                   std::string_view programa) {
    Membro m{};
    m.ano = ano;
    m.formulario = formulario;
    m.geracao = ano == 99 ? Geracao::De1999 : Geracao::De1998;
    m.leiaute = leiaute;
    m.grupos = grupos;
    m.cabecalho = cabecalho;
    if (!grupos.empty()) m.trailer.contagens = kUmaContagem;
    m.trailer.coluna_controle_arquivo = 94;
    m.limite_fim = 5;
    m.linha5 = linha5;
    m.linha6 = linha6;
    m.programa = programa;
    return m;
}

// m is indexed by [year - 95][form - 1]; for example, 1997 form III is m[2][2].
struct Membros {
    Membro m[5][4];

    Membros() {
        // Form I.
        Membro& f99 = m[4][0];
        // f99 gets its extra counts, the filler 33 to 96, the chained receipt, limite_fim 111 and
        // programa_por_tributacao. It also keeps the generic kForm12345 wording.
        f99 = membro_9899(99, 1, kLeiaute99F1, kGrupos9899F1,
                          cabecalho_9899("9899", "12345", "01", "012345", RegraEspecial::Situacao), kAno9899,
                          kForm12345, "ZEHW99 ");
        f99.trailer.contagens = kContagens9899F1;
        f99.trailer.brancos_ou_numeros = {33, 96};
        f99.recibo = Recibo::Encadeado;
        f99.limite_fim = 111;
        f99.programa_por_tributacao = true;
        Membro& f98 = m[3][0];
        // f98 copies every field of f99, so all changes to f99 must come before this line. Only
        // the fields reassigned below differ, and geracao must be reset from De1999.
        f98 = f99;
        f98.ano = 98;
        f98.geracao = Geracao::De1998;
        f98.leiaute = kLeiaute98F1;
        f98.cabecalho.anos = "9798";
        f98.recibo = Recibo::Nenhum;
        f98.mensagens = VarianteMensagens::Cgc38;
        f98.linha5 = kAno9798;
        f98.programa = "ZEHW98 ";
        Membro& f97 = m[2][0];
        f97 = membro_1997(1, kLeiaute97F1, kGrupos97F1, cabecalho_97("9697", "1", "012345"), {33, 96}, 244,
                          kAno9697, kForm1, kLucroReal);
        f97.trailer.contagens = kContagens97F1;
        f97.trailer.coluna_controle_arquivo = 97;
        f97.mensagens = VarianteMensagens::Cgc37;
        Membro& f96 = m[1][0];
        f96 = membro_1996(1, kLeiaute96F1, kLucroReal);
        f96.trailer.contagens = kContagens96F1;
        f96.linha5 = kAno9697;
        f96.linha6 = kForm1;
        Membro& f95 = m[0][0];
        // f95 is the only member with a leiaute_alternativo; it shares the Cgc37 table and the row
        // 5 and 6 texts of f96 and f97.
        f95 = membro_1995(1, kLeiaute95F1, kLucroReal);
        f95.leiaute_alternativo = kLeiaute95F1Curto;
        f95.mensagens = VarianteMensagens::Cgc37;
        f95.linha5 = kAno9697;
        f95.linha6 = kForm1;

        // Form II.
        m[4][1] = membro_9899(99, 2, kLeiaute99F2, kGrupos99F2,
                              cabecalho_9899("9899", "6", "OR", "0123456", RegraEspecial::Nenhuma), kAno98ou99,
                              kForm6, kSimples99);
        m[4][1].trailer.contagens = {};
        m[4][1].trailer.coluna_controle_arquivo = -1;
        m[4][1].recibo = Recibo::Simples;
        // With situacoes empty and situacao_ate_2 set, column 10 passes for any character up to
        // '2'. RegraEspecial::Ano98 may then end validation after the header.
        m[3][1] = membro_9899(98, 2, kLeiaute98F2, {}, cabecalho_9899("9798", "6", "01", "", RegraEspecial::Ano98),
                              kAno97ou98, kForm6, kSimples98);
        m[3][1].cabecalho.situacao_ate_2 = true;
        // Form II of 1997 allows only year "96", which matches the kAno96 wording. Its filler
        // range in the trailer is 24 to 118, and limite_fim is 17.
        m[2][1] = membro_1997(2, kLeiaute97F2, kGrupos97F2, cabecalho_97("96", "2", "01"), {24, 118}, 17, kAno96,
                              kForm2, kMicroempresa);
        m[1][1] = membro_1996(2, kLeiaute96F2, kMicroempresa);
        m[0][1] = membro_1995(2, kLeiaute95F2, kMicroempresa);

        // Form III.
        m[4][2] = membro_9899(99, 3, kLeiaute99F3, kGrupos9899F3,
                              cabecalho_9899("9899", "7", "01", "012345", RegraEspecial::Situacao), kAno98ou99,
                              kForm7, kImunes99);
        m[4][2].recibo = Recibo::Encadeado;
        // Form III of 1998 narrows the situations to "01", unlike the "012345" of 1999.
        m[3][2] = membro_9899(98, 3, kLeiaute98F3, kGrupos9899F3,
                              cabecalho_9899("9798", "7", "01", "01", RegraEspecial::Ano98), kAno97ou98, kForm7,
                              kImunes98);
        m[2][2] = membro_1997(3, kLeiaute97F3, kGrupos97F3, cabecalho_97("9697", "3", "012345"), {24, 118}, 17,
                              kAno9697, kForm3, kPresumido);
        m[1][2] = membro_1996(3, kLeiaute96F3, kPresumido);
        m[0][2] = membro_1995(3, kLeiaute95F3, kPresumido);

        // Form IV.
        m[4][3] = membro_9899(99, 4, kLeiaute99F4, {},
                              cabecalho_9899("9899", "8", "OR", "012345", RegraEspecial::Nenhuma), kAno98ou99,
                              kForm8, kInativas99);
        // Like form II of 1999, this member uses the chained trailer value and the simple receipt.
        // Having no groups, it also has no count.
        m[4][3].trailer.coluna_controle_arquivo = -1;
        m[4][3].recibo = Recibo::Simples;
        m[3][3] = membro_9899(98, 4, kLeiaute98F4, {}, cabecalho_9899("9798", "8", "01", "01", RegraEspecial::Ano98),
                              kAno97ou98, kForm8, kInativas98);
        // Form IV of 1997 allows only year "96" and situation "0", with limite_fim 5.
        m[2][3] = membro_1997(4, kLeiaute97F4, kGrupos97F4, cabecalho_97("96", "4", "0"), {33, 96}, 5, kAno96,
                              kForm4, kSociedadeCivil);
        m[1][3] = membro_1996(4, kLeiaute96F4, kSociedadeCivil);
        m[0][3] = membro_1995(4, kLeiaute95F4, kSociedadeCivil);
    }
};

}  // namespace

// The table is a function-local static, built once on the first call. The range check comes before
// indexing, so (97, 3) gives m[2][2] and (94, 1) or (99, 5) gives nullptr.
const Membro* membro_zehw(int ano, int formulario) {
    static const Membros kMembros;
    if (ano < 95 || ano > 99 || formulario < 1 || formulario > 4) return nullptr;
    return &kMembros.m[ano - 95][formulario - 1];
}

}  // namespace qnd::zehw
