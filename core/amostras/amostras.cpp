/*
 * Writes sample declaration files of four types into a folder. escrever builds each type's header
 * with CabecalhoColunas or CabecalhoAntigo, fills an Amostra that describes it, and writes the
 * header and body lines through gravar_declaracao. escrever_amostra wraps it so that an unknown
 * type and a write failure both give nullopt. tipos_de_amostra lists the types that escrever
 * handles.
 */
#include "core/amostras/amostras.hpp"

#include "core/amostras/linhas_declaracao.hpp"

#include <exception>

namespace qnd::amostras {

namespace {

// Taxpayer numbers shared by the samples: kCpf for the person, kCnpj for the companies, and
// kCpfResponsavel for type 1111's header field at 158.
constexpr char kCpf[] = "12345678909";
constexpr char kCnpj[] = "12345678000195";
constexpr char kCpfResponsavel[] = "11122233344";
constexpr char kTexto1111[] = "COEFICIENTE 0,45 PROCESSO 00012";

// Returns a default Amostra, whose tipo is 0, for any type without a case; it throws when the file
// cannot be written.
Amostra escrever(int tipo, const std::filesystem::path& pasta) {
    Amostra a;
    switch (tipo) {
        case 1800: {
            CabecalhoColunas h("ZEHQ", 2008, 2008, 1800, kCpf, 1);
            h.em(111, "1").em(112, "01021970").em(121, "2").em(123, "0000012345").em(511, "   ");
            // The braced fields follow Amostra's member order: file, type, year, number, label,
            // formatted number, control number, tail, type-1111 text, receipt name, description.
            a = {pasta / "12345678.DEC", 1800, 2008, kCpf, "CPF", "123.456.789-09", "0123456789",
                 ":MTAxMDIxOTcwIDIgMDAwMDAxMjM0NQ==", "", "12345678.REC", "a person's income-tax return of 2008 (type 1800)"};
            gravar_declaracao(a.arquivo, {h.corpo(), "R1 rendimentos", "R2 deducoes"});
            break;
        }
        case 61: {
            // ano2 96 goes into the header's two-digit year, while the Amostra records the year as
            // 1996.
            CabecalhoAntigo h("KOLV96", 96, kCnpj);
            // Overwrites the header's control number so that it matches the Amostra's controle.
            h.controle("9876543210");
            a = {pasta / "12345678.130", 61, 1996, kCnpj, "CNPJ", "12.345.678/0001-95", "9876543210", "", "", "12345678.EAC",
                 "a company's return of 1996, of an older family (type 61)"};
            gravar_declaracao(a.arquivo, {h.corpo(), "R1 balanco"});
            break;
        }
        case 1716: {
            // A layout of 0 leaves header columns 8 to 11 blank.
            CabecalhoColunas h("TOSBTRIB", 0, 2007, 1716, kCnpj, 2);
            h.em(111, "0").em(123, "2007").em(361, "   ");
            a = {pasta / "12345678.DEC", 1716, 2007, kCnpj, "CNPJ", "12.345.678/0001-95", "0123456789",
                 ":2007:MCAgICAgICAgICAgMjAwNw==", "", "12345678.REC", "a company's statement of 2007 (type 1716)"};
            gravar_declaracao(a.arquivo, {h.corpo(), "R1 tributos"});
            break;
        }
        case 1111: {
            CabecalhoAntigo h("REDI02", 2, kCnpj);
            h.em(158, kCpfResponsavel);
            // The tail joins ':', the responsible CPF, ':' and the same text that texto1111 holds.
            a = {pasta / "12345678.R02", 1111, 2002, kCnpj, "CNPJ", "12.345.678/0001-95", "9876543210",
                 std::string(":") + kCpfResponsavel + ":" + kTexto1111, kTexto1111, "12345678.R0C",
                 "an import-tax reduction statement of 2002 (type 1111)"};
            gravar_declaracao(a.arquivo, {h.corpo(), "R1 coeficientes"});
            break;
        }
        default: break;
    }
    return a;
}

}  // namespace

// The order is fixed: 1800, 61, 1716, 1111.
const std::vector<int>& tipos_de_amostra() {
    static const std::vector<int> kTipos = {1800, 61, 1716, 1111};
    return kTipos;
}

std::optional<Amostra> escrever_amostra(int tipo, const std::filesystem::path& pasta) {
    try {
        Amostra a = escrever(tipo, pasta);
        // A tipo of 0 means escrever had no case for the type.
        if (a.tipo == 0) return std::nullopt;
        return a;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace qnd::amostras
