/*
 * Holds the constant rows that map a declaration header identifier to its type code, the two
 * labels shown for it, the validator library and function, the control-number column and the name
 * check. Beside them sits the table of recognised extensions, each with its shifted-layout flag.
 * Both arrays are kept in byte order by hand and are read only through one halving search, so a
 * row out of place is missed without any error. Lookups return pointers into the arrays
 * themselves, which last for the whole program, and the two span accessors hand out the same rows
 * to callers that walk every entry.
 */
#include "core/tabelas.hpp"

#include "platform/latin1.hpp"

#include <cstring>

namespace qnd::core {

namespace {

// The labels are spelled as UTF-8 literals and passed through qnd::latin1 into constant objects at
// namespace scope. The rows of kTipos keep the c_str() pointers of these objects, which a
// constexpr array can hold only because the objects have static storage, so they must stay at
// namespace scope and constexpr.
inline constexpr auto kCnpj = qnd::latin1(u8"CNPJ");
inline constexpr auto kCpf = qnd::latin1(u8"CPF");
// CNPJ/CPF and CPF/CNPJ are separate labels: PARB99P uses this one and PARC99P the reversed one,
// with the name labels swapped to match.
inline constexpr auto kCnpjCpf = qnd::latin1(u8"CNPJ/CPF");
inline constexpr auto kCpfCnpj = qnd::latin1(u8"CPF/CNPJ");
// Used only by the TERV rows, always paired with the property-name label below.
inline constexpr auto kNumeroImovel = qnd::latin1(u8"Número do Imóvel");
inline constexpr auto kRazaoSocial = qnd::latin1(u8"Razão Social");
inline constexpr auto kNomeEmpresarial = qnd::latin1(u8"Nome Empresarial");
// Every ZEHQ row pairs this label with the CPF label; the ZEHW rows use CNPJ with the
// business-name label instead.
inline constexpr auto kNomeContribuinte = qnd::latin1(u8"Nome do Contribuinte");
inline constexpr auto kNomeEmpresarialNome = qnd::latin1(u8"Nome Empresarial/Nome");
inline constexpr auto kNomeNomeEmpresarial = qnd::latin1(u8"Nome/Nome Empresarial");
inline constexpr auto kNomeImovel = qnd::latin1(u8"Nome do Imóvel");

// Sorted by identifier in byte order; the search below relies on it.
constexpr TipoDeclaracao kTipos[] = {
    {"0PLVT61", 531, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaPlvt61", 0, 0},
    {"BAIX01A", 1029, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"BAIX2002", 1117, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2005", 1429, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2006", 1517, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2007", 1744, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2102", 1118, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2106", 1518, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2202", 1119, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2206", 1519, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2302", 1124, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"BAIX2306", 1524, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ISEN981", 1, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN982", 2, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN983", 3, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN984", 4, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN985", 5, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN986", 6, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ISEN987", 7, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"KMRO2008", 1880, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "ZEZUZOV08", "Validacao", 101, 1},
    {"KOLV961", 61, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 0},
    {"KOLV962", 62, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 0},
    {"KOLV963", 63, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 0},
    {"KOLV964", 64, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 0},
    {"KOLVEX6", 32, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaPlvt9694", 0, 0},
    {"MORW2001J", 1081, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001K", 1082, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001L", 1083, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001M", 1084, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001N", 1085, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001P", 1086, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001Q", 1087, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001R", 1088, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001S", 1089, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2001T", 1089, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"MORW2002", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2003", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2004", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2005", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2006", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2007", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"MORW2008", 9999, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"OVUB99O", 39, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaOvu99", 0, 1},
    {"PARB99P", 60, kCnpjCpf.c_str(), kNomeEmpresarialNome.c_str(), "TESVARIN", "ValidaPar99", 0, 1},
    {"PARC99P", 60, kCpfCnpj.c_str(), kNomeNomeEmpresarial.c_str(), "TESVARIN", "ValidaPar99", 0, 1},
    {"PJ2000SI1", 1096, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"PJ2000SI2", 1098, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"PLVT", 1230, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaPlvt30", 0, 1},
    {"PLVT2002", 1130, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaPlvt20", 0, 1},
    {"PLVT2102", 1130, kCnpj.c_str(), kRazaoSocial.c_str(), "TESVARIN", "ValidaPlvt21", 0, 1},
    {"PLVTM", 9999, kCnpj.c_str(), kRazaoSocial.c_str(), "UMBREVIX", "VLValida", 101, 1},
    {"PLVTS", 9999, kCnpj.c_str(), kRazaoSocial.c_str(), "UMBREVIX", "VLValida", 101, 1},
    {"QAJU2007", 1745, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QANU2008", 1826, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QCOM2002", 1128, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QCOM2007", 1627, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QFON2002", 1131, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QFON2007", 1637, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QIMPO2006", 1540, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QINA2002", 1126, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QINA2007", 1725, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QMES2002", 1127, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QMES2007", 1612, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QPER991", 10, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"QPER992", 11, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"QREG2007", 1746, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QSOC2002", 1114, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QSOC2007", 1641, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QSOC2102", 1116, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QSOC2107", 1642, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QTRI2002", 1137, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QTRI2007", 1638, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QTRI991", 15, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"QTRI992", 16, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"QTRI993", 17, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"QTRIB2001", 1023, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"QTRIM2006", 1643, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"REDI02R", 1111, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"RENDA2001", 1025, kCnpj.c_str(), kRazaoSocial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV011", 1009, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"TERV2002", 1109, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV2003", 1209, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV2004", 1309, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV2006", 1509, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV2007", 1609, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV2008", 1709, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TERV991", 9, kNumeroImovel.c_str(), kNomeImovel.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"TOSBMC001", 1037, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"TOSBMJ001", 1038, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 141, 1},
    {"TOSBTRIB", 1716, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TOSBTRIC", 1717, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"TOSBTRIM", 1515, kCnpj.c_str(), kNomeEmpresarial.c_str(), "Tramelon", "ValidarArquivo", 101, 1},
    {"VELP015", 1034, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"VELP016", 1037, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"VELP017", 1038, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"VELP018", 1035, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"VELP2002", 1112, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"VELP2004", 1338, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"VELPA2004", 1339, kCnpj.c_str(), kNomeEmpresarial.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ001", 1000, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ002", 1020, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ003", 1021, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ004", 1022, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ011", 1100, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ2003", 1200, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ2004", 1300, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ2006", 1500, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ2007", 1600, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ2008", 1800, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ201", 20, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ2107", 1700, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQ211", 21, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 137, 1},
    {"ZEHQ991", 0, kCpf.c_str(), kNomeContribuinte.c_str(), "TESVARIN", "ValidaPf99", 0, 1},
    {"ZEHQE2003", 1220, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQE2004", 1320, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQE2005", 1420, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQE2006", 1520, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQE2007", 1720, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQE2008", 1820, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQF2003", 1221, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQF2004", 1321, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQF2005", 1421, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQF2006", 1521, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHQF2007", 1721, kCpf.c_str(), kNomeContribuinte.c_str(), "VELTRA32", "VLValida", 101, 1},
    {"ZEHW96E", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj96F1", 0, 1},
    {"ZEHW96F", 72, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj96F2", 0, 1},
    {"ZEHW96G", 73, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj96F3", 0, 1},
    {"ZEHW96S", 74, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj96F4", 0, 1},
    {"ZEHW97E", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj97F1", 0, 1},
    {"ZEHW97F", 72, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj97F2", 0, 1},
    {"ZEHW97G", 73, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj97F3", 0, 1},
    {"ZEHW97S", 74, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj97F4", 0, 1},
    {"ZEHW981", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F1", 0, 1},
    {"ZEHW982", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F1", 0, 1},
    {"ZEHW983", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F1", 0, 1},
    {"ZEHW98E", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F1", 0, 1},
    {"ZEHW98F", 72, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F2", 0, 1},
    {"ZEHW98G", 73, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F3", 0, 1},
    {"ZEHW98S", 74, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F4", 0, 1},
    {"ZEHW98Z", 71, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj98F1", 0, 1},
    {"ZEHW99F", 72, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj99F2", 0, 1},
    {"ZEHW99S", 74, kCnpj.c_str(), kNomeEmpresarial.c_str(), "TESVARIN", "ValidaPj99F4", 0, 1},
};
// Pins the row count at 142, so a row added or dropped must also be counted here. It checks
// nothing about order, so a new row has to be placed by byte comparison, where digits sort before
// letters and a shorter prefix sorts first. For example, PLVT comes before PLVT2002, BAIX01A
// before BAIX2002, and ZEHQ2008 before ZEHQ201 because their seventh characters are '0' and '1'.
static_assert(std::size(kTipos) == 142);

// Sorted in byte order.
constexpr Extensao kExtensoes[] = {
    {"150", 0}, {"151", 0}, {"160", 0}, {"161", 0}, {"170", 0}, {"171", 0},
    {"180", 0}, {"181", 0}, {"190", 0}, {"191", 0}, {"250", 0}, {"251", 0},
    {"260", 0}, {"261", 0}, {"270", 0}, {"271", 0}, {"280", 0}, {"281", 0},
    {"290", 0}, {"291", 0}, {"350", 0}, {"351", 0}, {"360", 0}, {"361", 0},
    {"370", 0}, {"371", 0}, {"380", 0}, {"381", 0}, {"390", 0}, {"391", 0},
    {"450", 0}, {"451", 0}, {"460", 0}, {"461", 0}, {"470", 0}, {"471", 0},
    {"480", 0}, {"481", 0}, {"490", 0}, {"491", 0}, {"550", 0}, {"551", 0},
    {"560", 0}, {"561", 0}, {"570", 0}, {"571", 0}, {"580", 0}, {"581", 0},
    {"590", 0}, {"591", 0}, {"650", 0}, {"651", 0}, {"660", 0}, {"661", 0},
    {"670", 0}, {"671", 0}, {"680", 0}, {"681", 0}, {"690", 0}, {"691", 0},
    {"750", 0}, {"751", 0}, {"760", 0}, {"761", 0}, {"770", 0}, {"771", 0},
    {"780", 0}, {"781", 0}, {"790", 0}, {"791", 0}, {"850", 0}, {"851", 0},
    {"860", 0}, {"861", 0}, {"870", 0}, {"871", 0}, {"880", 0}, {"881", 0},
    {"890", 0}, {"891", 0}, {"A10", 0}, {"A11", 0}, {"A12", 0}, {"A13", 0},
    {"C00", 1}, {"C01", 1}, {"C10", 1}, {"C11", 1}, {"C20", 1}, {"C21", 1},
    {"C30", 1}, {"C31", 1}, {"C40", 1}, {"C41", 1}, {"C50", 1}, {"C51", 1},
    {"C60", 1}, {"C61", 1}, {"C70", 1}, {"C71", 1}, {"C80", 1}, {"C81", 1},
    {"C90", 1}, {"C91", 1}, {"DCZ", 0}, {"DEC", 0}, {"DFN", 1}, {"DFR", 1},
    {"DFS", 1}, {"E0O", 0}, {"E0R", 0}, {"E1O", 0}, {"E1R", 0}, {"E9O", 0},
    {"E9R", 0}, {"F0O", 0}, {"F0R", 0}, {"F1O", 0}, {"F1R", 0}, {"F9O", 0},
    {"F9R", 0}, {"G0O", 0}, {"G0R", 0}, {"G1O", 0}, {"G1R", 0}, {"G9O", 0},
    {"G9R", 0}, {"J00", 1}, {"J01", 1}, {"J10", 1}, {"J11", 1}, {"K00", 1},
    {"K01", 1}, {"K10", 1}, {"K11", 1}, {"L00", 1}, {"L01", 1}, {"L10", 1},
    {"L11", 1}, {"M00", 1}, {"M01", 1}, {"M10", 1}, {"M11", 1}, {"N00", 1},
    {"N01", 1}, {"N10", 1}, {"N11", 1}, {"OVU", 0}, {"P00", 1}, {"P01", 1},
    {"P10", 1}, {"P11", 1}, {"PAR", 0}, {"Q00", 1}, {"Q01", 1}, {"Q10", 1},
    {"Q11", 1}, {"R00", 1}, {"R01", 1}, {"R10", 1}, {"R11", 1}, {"REF", 0},
    {"S00", 1}, {"S01", 1}, {"S0O", 0}, {"S10", 1}, {"S11", 1}, {"S1O", 0},
    {"S9O", 0}, {"T00", 1}, {"T01", 1}, {"T10", 1}, {"T11", 1}, {"U00", 1},
    {"U01", 1}, {"U10", 1}, {"U11", 1}, {"V00", 1}, {"V01", 1}, {"V10", 1},
    {"V11", 1}, {"Z0R", 0}, {"Z1R", 0}, {"Z9R", 0},
};
// Pins 184 extensions, again in byte order: every digit-led extension comes before A10, and the S
// rows run S01, S0O, S10 because '1' sorts before 'O'. The shifted layout (deslocada 1) belongs to
// the C and the J-to-V letters followed by two digits, and to DFN, DFR and DFS. All other rows,
// including S0O, S1O, S9O, OVU, PAR and REF, use the unshifted one.
static_assert(std::size(kExtensoes) == 184);

// Halving search with fixed bounds over a sorted table.
template <class Row, std::size_t N, class Key>
const Row* buscar(const Row (&tabela)[N], const char* chave, Key key) {
    // The bounds are inclusive indexes, and alto starts at the last row. With tables of 142 and
    // 184 rows, int has ample room.
    int baixo = 0;
    int alto = static_cast<int>(N) - 1;
    // The loop runs while the range holds at least one row and halves it on each probe, so a
    // lookup in either table takes at most 8 comparisons.
    while (baixo <= alto) {
        // The sum stays below twice the last index (at most 366 here), so the midpoint cannot
        // overflow.
        const int meio = (baixo + alto) / 2;
        // strcmp compares whole strings byte by byte and is case-sensitive, so chave must be
        // non-null and NUL-terminated. Example with kExtensoes and "A10": the first probe at 91
        // (C31) moves alto to 90. Probes at 45 (571), 68 (790) and 79 (891) each move baixo up.
        // Then 85 (C01) and 82 (A12) move alto down, and the probe at 80 finds A10.
        const int c = std::strcmp(chave, key(tabela[meio]));
        // The result points into the static table, so callers may keep it for the life of the
        // program.
        if (c == 0) return &tabela[meio];
        // The key sorts before this row, so only rows below meio can still match.
        if (c < 0) {
            alto = meio - 1;
        } else {
            baixo = meio + 1;
        }
    }
    // The range is empty: the key is absent. This is also what a correct key gets when its row
    // sits out of order.
    return nullptr;
}

}  // namespace

// The spans cover whole arrays with static storage, so they stay valid at every point in the
// program and list the rows in their sorted order.
std::span<const TipoDeclaracao> tabela_tipos() { return kTipos; }
std::span<const Extensao> tabela_extensoes() { return kExtensoes; }

// Only an exact identifier matches: "PLVT" finds the PLVT row, never PLVT2002. Type codes are not
// unique across rows (71, 60, 1089 and 1130 each appear more than once), so the identifier is the
// only key. A returned row may carry kCodigoDoArquivo (9999, as for MORW2002 to MORW2008, PLVTM
// and PLVTS), and the header says that code is taken from the file's header instead.
const TipoDeclaracao* buscar_tipo(const char* chave) {
    return buscar(kTipos, chave, [](const TipoDeclaracao& t) { return t.identificador; });
}

const Extensao* buscar_extensao(const char* extensao) {
    // Extensions are compared exactly as given. A lower-case "c31" sorts after every upper-case
    // row, so the search runs off the right end and returns nullptr.
    return buscar(kExtensoes, extensao, [](const Extensao& e) { return e.extensao; });
}

}  // namespace qnd::core
