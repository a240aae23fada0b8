// The OVU and PAR validators of 1999: the line and general control values,
// the PAR receipt lines, their reports byte for byte, and their results.
#include "platform/text/crc32.hpp"
#include "validators/legacy/plvt/tests/chamada_plvt.hpp"

#include <functional>

namespace {

namespace fs = std::filesystem;
using qnd::plvt::testes::Chamada;
using qnd::plvt::testes::Resultado;
using qnd::testing::plvt_antigo::Pequena;

// Changes the last character so the line's control value no longer matches: '9' wraps to '0', and
// any other character moves up by one. For example, "...12345" becomes "...12346".
void estragar(std::string& linha) { linha.back() = linha.back() == '9' ? '0' : static_cast<char>(linha.back() + 1); }

// One case: `par` picks `ValidaPar99` or `ValidaOvu99`, `montar` builds the lines from a fresh
// `Pequena`, and `codigo` is the expected result. `arquivo` is the name the file is saved under,
// which can differ from the name its controls were computed over.
struct Caso {
    const char* nome;
    bool par;
    std::function<std::vector<std::string>(Pequena&)> montar;
    int codigo;
    std::string relatorio;  // the whole report when rejected
    const char* arquivo = "11222333.OVU";
};

// Changes the `Pequena` before building, so every control value is computed over the changed
// content and still matches.
std::function<std::vector<std::string>(Pequena&)> com(std::function<void(Pequena&)> a,
                                                     const char* nome = "11222333.OVU") {
    return [a, nome](Pequena& p) {
        a(p);
        return p.linhas(nome);
    };
}
// Builds the lines first and edits them afterwards, so the stored control values no longer match
// the edited text.
std::function<std::vector<std::string>(Pequena&)> linhas(std::function<void(std::vector<std::string>&)> a,
                                                        const char* nome = "11222333.OVU") {
    return [a, nome](Pequena& p) {
        auto l = p.linhas(nome);
        a(l);
        return l;
    };
}

TEST(OvuPar, EachCheck) {
    // `nada` leaves the `Pequena` untouched and yields its default, accepted lines.
    const auto nada = [](Pequena&) {};
    const std::string geral = "36  CAMPO CONTROLE GERAL INVALIDO\r\n";
    const std::vector<Caso> casos = {
        {"OVU accepted", false, com(nada), 0, ""},
        {"OVU first record", false, linhas([](auto& l) { estragar(l[0]); }), 1,
         "IP  CAMPO CONTROLE NO PRIMEIRO REGISTRO INVALIDO\r\n"},
        {"OVU data record", false, linhas([](auto& l) { estragar(l[1]); }), 1,
         "D1  CAMPO CONTROLE NO REGISTRO DA DECLARACAO INVALIDO\r\n"},
        {"OVU trailer", false, linhas([](auto& l) { estragar(l[3]); }), 1,
         "TD  CAMPO CONTROLE NO ULTIMO REGISTRO INVALIDO\r\n"},
        {"OVU general control", false, com([](Pequena& p) { p.geral = "0000000001"; }), 1,
         "TD  CAMPO CONTROLE GERAL INVALIDO\r\n"},
        {"OVU trailer too short for its general control", false,
         linhas([](auto& l) { l[3] = qnd::testing::plvt_antigo::com_crc("TD CURTO"); }), 1,
         "TD  CAMPO CONTROLE GERAL INVALIDO\r\n"},
        {"OVU without a trailer", false, linhas([](auto& l) { l.pop_back(); }), 1, geral},
        {"a line of 12 characters ends the reading", false, linhas([](auto& l) { l.insert(l.begin() + 2, "0123456789"); }),
         1, geral},
        {"beyond the 4,500 lines of the old buffer", false,
         com([](Pequena& p) { p.registros.assign(5000, "D9 REGISTRO DE DADOS"); }), 0, ""},
        {"sixteen entries at most", false,
         [](Pequena& p) {
             // Twenty data records lie between the first line and the trailer, giving 22 lines.
             p.registros.assign(20, "D9 REGISTRO DE DADOS");
             auto l = p.linhas("11222333.OVU");
             for (std::size_t i = 1; i + 1 < l.size(); ++i) estragar(l[i]);
             return l;
         },
         1, ""},
        {"PAR accepted", true, com(nada, "11222333.PAR"), 0, "", "11222333.PAR"},
        {"PAR: the name is taken upper-cased", true, com(nada, "11222333.PAR"), 0, "", "11222333.par"},
        {"PAR: another name", true, com(nada, "11222333.PAR"), 1, "TD  CAMPO CONTROLE GERAL INVALIDO\r\n",
         "11222334.PAR"},
        {"PAR: the name's last 12 characters", true, com(nada, "DECLARACAO99.PAR"), 0, "", "declaracao99.par"},
        {"PAR: the control over the name as written", true,
         com([](Pequena& p) { p.nome_maiusculo = false; }, "11222333.par"), 0, "", "11222333.par"},
        {"PAR: the control over the name in another case", true,
         com([](Pequena& p) { p.nome_maiusculo = false; }, "11222333.Par"), 1, "TD  CAMPO CONTROLE GERAL INVALIDO\r\n",
         "11222333.par"},
        {"PAR: two receipt lines", true, com([](Pequena& p) { p.recibo.pop_back(); }, "11222333.PAR"), 1,
         "01  Recibo corrompido\r\n", "11222333.PAR"},
        {"PAR: four receipt lines", true, com([](Pequena& p) { p.recibo.push_back("R4 MAIS"); }, "11222333.PAR"), 1,
         "01  Recibo corrompido\r\n", "11222333.PAR"},
        {"PAR: a receipt line's control", true, linhas([](auto& l) { estragar(l.back()); }, "11222333.PAR"), 1,
         "01  Recibo corrompido\r\n", "11222333.PAR"},
        {"PAR: a data line's control ends without the trailer", true,
         linhas([](auto& l) { estragar(l[1]); }, "11222333.PAR"), 1,
         "D1  CAMPO CONTROLE NO REGISTRO DA DECLARACAO INVALIDO\r\n" + geral, "11222333.PAR"},
        {"PAR: the PA record's control", true, linhas([](auto& l) { estragar(l[0]); }, "11222333.PAR"), 1,
         "PA  CAMPO CONTROLE NO PRIMEIRO REGISTRO INVALIDO\r\n" + geral, "11222333.PAR"},
        {"PAR: general control", true, com([](Pequena& p) { p.geral = "0000000001"; }, "11222333.PAR"), 1,
         "TD  CAMPO CONTROLE GERAL INVALIDO\r\n", "11222333.PAR"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        Chamada c;
        Pequena p;
        // `par` is set before `montar` runs, so the lines are built in the PAR or OVU form.
        p.par = caso.par;
        const auto l = caso.montar(p);
        // The name saved under can differ from the one used for the controls. For example, lines
        // built for "11222333.PAR" but saved as "11222334.PAR" fail the general control.
        const fs::path dec = qnd::testing::plvt_antigo::gravar(c.pasta, caso.arquivo, l);
        const Resultado r = c.validar(caso.par ? "ValidaPar99" : "ValidaOvu99", dec);
        ASSERT_EQ(r.codigo, caso.codigo);
        // `area[0]` mirrors the result as the digit '0' or '1'.
        EXPECT_EQ(r.area[0], caso.codigo == 0 ? '0' : '1');
        // Only the first byte of the area may change; the rest must stay as the call filled it.
        EXPECT_EQ(r.area.substr(1), std::string(8, ' ') + "A15082002" + std::string(237, ' ')) << "only [0] is written";
        // The copy survives only on acceptance, and the report only on rejection.
        EXPECT_EQ(r.copia, caso.codigo == 0);
        EXPECT_EQ(r.relatorio, caso.codigo != 0);
        if (caso.codigo == 0) {
            // The first ten characters of `saida15` are the CRC text of the copy's exact bytes.
            EXPECT_EQ(r.saida15.substr(0, 10), qnd::crc_text(qnd::crc32_of(r.textoCopia.data(), r.textoCopia.size())));
            // Through the trailer, without control values; receipt lines are not copied.
            std::string copia;
            // Each line loses its ten-character control value and gains CR LF. PAR files drop
            // their last three lines, which are the receipt.
            for (std::size_t i = 0; i < l.size() - (caso.par ? 3 : 0); ++i) copia += l[i].substr(0, l[i].size() - 10) + "\r\n";
            EXPECT_EQ(r.textoCopia, copia);
        } else if (!caso.relatorio.empty()) {
            // The report is compared byte for byte, CR LF included.
            EXPECT_EQ(r.textoRelatorio, caso.relatorio);
        } else {
            // Twenty bad lines: sixteen entries written.
            EXPECT_EQ(r.textoRelatorio.size(), 16 * std::string("D9  CAMPO CONTROLE NO REGISTRO DA DECLARACAO INVALIDO\r\n").size());
        }
    }
}

// Covers calls whose report folder, or whose declaration, does not exist.
TEST(OvuPar, FilesThatCannotBeOpened) {
    Chamada c;
    const auto ovu = c.biblioteca().function<qnd::plvt::testes::Fn7>("ValidaOvu99");
    const auto par = c.biblioteca().function<qnd::plvt::testes::Fn7>("ValidaPar99");
    ASSERT_TRUE(ovu && par);
    // The buffers hold 10 and 15 characters plus a terminator. The area holds 255 blanks and a
    // NUL.
    char s10[11], s15[16], area[256];
    std::memset(area, ' ', 255);
    area[255] = '\0';
    // The report path lies in the missing folder "nao", so the report cannot be created.
    const std::string copia = (c.pasta / "X.LMP").string(), semPasta = (c.pasta / "nao" / "ERRO.TXT").string();
    const std::string dec = qnd::testing::plvt_antigo::gravar(c.pasta, "11222333.OVU", Pequena().linhas("11222333.OVU")).string();
    // OVU returns 3 when its report cannot be created, and still writes '1' into `area[0]`.
    EXPECT_EQ(ovu(dec.c_str(), copia.c_str(), semPasta.c_str(), s10, s15, area, 0), 3);
    EXPECT_EQ(area[0], '1');
    // PAR returns 4 for the same failure.
    EXPECT_EQ(par(dec.c_str(), copia.c_str(), semPasta.c_str(), s10, s15, area, 0), 4) << "PAR: the report";
    const std::string relatorio = (c.pasta / "ERRO.TXT").string();
    // With a usable report but a declaration that does not exist, PAR returns 3.
    EXPECT_EQ(par((c.pasta / "NADA.PAR").c_str(), copia.c_str(), relatorio.c_str(), s10, s15, area, 0), 3);
    // None of the three failed calls leaves a copy behind.
    EXPECT_FALSE(fs::exists(copia));
}

}  // namespace
