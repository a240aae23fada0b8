// The pieces of the rules on their own: numeric fields, validity of a period,
// the texts of a validity period, entry wrapping and the error list's limit.
#include "platform/latin1.hpp"
#include "validators/monthly/declaracao_plvt.hpp"
#include "validators/monthly/excecao_plvt.hpp"
#include "validators/monthly/regra_codigo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qnd::umbrevix::CRegraCodigo;

// The returned rule is for code 01123456 with every qualification allowed. inicio and fim must
// each hold at least 8 characters, because eight are read from each.
CRegraCodigo regra(char letra, std::string_view inicio, std::string_view fim) {
    qnd::tabelas::LinhaTabelaCodigos2005 linha;
    linha.periodicidade = letra;
    for (std::size_t i = 0; i < 8; ++i) {
        linha.inicio[i] = inicio[i];
        linha.fim[i] = fim[i];
        linha.qualificacoes[i] = 'S';
    }
    CRegraCodigo r;
    // The first two digits are the group and the last six the code, which CodigoFormatado shows as
    // 1234-56.
    r.DefinirCodigo("01123456");
    r.definir_regra(linha);
    return r;
}

// A width of 0 reads the whole text. The width otherwise limits how much is read: "0603" with
// width 2 gives 6, and "12a" with width 2 gives 12. A blank or a sign fails, and a failure sets
// the value to -1; an empty text gives 0. v starts at 99 so every case must write it.
TEST(Regras, NumericFields) {
    const struct {
        const char* texto;
        std::size_t largura;
        long valor;
        bool ok;
    } casos[] = {{"2006", 4, 2006, true}, {"0603", 2, 6, true},  {"", 0, 0, true},     {"12a", 0, -1, false},
                 {" 12", 3, -1, false},   {"12a", 2, 12, true},  {"-1", 2, -1, false}, {"007", 0, 7, true}};
    for (const auto& c : casos) {
        long v = 99;
        EXPECT_EQ(qnd::umbrevix::LerNumero(c.texto, c.largura, v), c.ok) << c.texto;
        EXPECT_EQ(v, c.valor) << c.texto;
    }
}

// Bounds and periods compare as year, month and day, and a bound of zeros is open.
// "20050300".."20050600" admits 20050400 but not 20050200 or 20050700. The last two cases show
// that a bound that is not all digits also acts as no limit.
TEST(Regras, ValidityOfAPeriod) {
    qnd::umbrevix::CPlvtMensal d;
    const struct {
        const char* inicio;
        const char* fim;
        const char* periodo;
        bool valido;
    } casos[] = {
        {"00000000", "00000000", "19000100", true},  {"20050100", "00000000", "20050100", true},
        {"20050100", "00000000", "20041200", false}, {"00000000", "20051200", "20051200", true},
        {"00000000", "20051200", "20060100", false}, {"20050300", "20050600", "20050400", true},
        {"20050300", "20050600", "20050700", false}, {"20050300", "20050600", "20050200", false},
        {"00000   ", "        ", "18000000", true},  {"20050100", "0000000A", "20060100", true},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(d.VigenciaValida(c.periodo, regra('M', c.inicio, c.fim)), c.valido)
            << c.inicio << ".." << c.fim << " at " << c.periodo;
    }
}

// The texts as the message templates give them, filled by hand.
TEST(Regras, ValidityTexts) {
    // A month of 13 leaves the month name empty ("de  de 2005"). An unknown letter, or both bounds
    // open, gives no text at all. An end without a start keeps the leading blank.
    const struct {
        char letra;
        const char* inicio;
        const char* fim;
        std::u8string_view texto;
    } casos[] = {
        {'A', "20050000", "20070000", u8"de 2005 até 2007"},
        {'B', "20050200", "20050600", u8"do 2º bimestre de 2005 até o 6º bimestre de 2005"},
        {'D', "20050315", "00000000", u8"do dia 15/03/2005"},
        {'E', "20050100", "20060200", u8"do 1º semestre de 2005 até o 2º semestre de 2006"},
        {'M', "20050100", "00000000", u8"de JAN de 2005"},
        {'M', "00000000", "20051200", u8" até DEZ de 2005"},
        {'M', "20051300", "00000000", u8"de  de 2005"},
        {'Q', "20050202", "20050301", u8"da 2ª quinzena de FEV de 2005 até a 1ª quinzena de MAR de 2005"},
        {'S', "20050403", "00000000", u8"da 3ª semana de ABR de 2005"},
        {'T', "20050300", "20060400", u8"do 3º trimestre de 2005 até o 4º trimestre de 2006"},
        {'U', "20050200", "00000000", u8"do 2º quadrimestre de 2005"},
        {'X', "20050903", "20051001", u8"do 3º decêndio de SET de 2005 até o 1º decêndio de OUT de 2005"},
        {'Z', "20050100", "00000000", u8""},
        {'M', "00000000", "00000000", u8""},
    };
    for (const auto& c : casos) {
        std::string latin1;
        // This turns two-byte UTF-8 into Latin-1. C2 xx becomes xx and C3 xx becomes xx+0x40, so
        // "é" (C3 A9) becomes E9 and "º" (C2 BA) stays BA. The texts must contain only characters
        // inside Latin-1.
        for (std::size_t i = 0; i < c.texto.size(); ++i) {
            const auto b = static_cast<unsigned char>(c.texto[i]);
            if (b == 0xC2 || b == 0xC3) {
                const auto seguinte = static_cast<unsigned char>(c.texto[++i]);
                latin1 += static_cast<char>(b == 0xC2 ? seguinte : seguinte + 0x40);
            } else {
                latin1 += static_cast<char>(b);
            }
        }
        EXPECT_EQ(regra(c.letra, c.inicio, c.fim).TextoVigencia(), latin1) << c.letra << " " << c.inicio;
    }
    // The eight-digit code without its group, with a hyphen before the last two digits.
    EXPECT_EQ(regra('M', "20050100", "00000000").CodigoFormatado(), "1234-56");
    EXPECT_EQ(std::string(CRegraCodigo::nome_periodicidade('D')), qnd::latin1(u8"Diário").str());
    // An unknown letter has an empty name rather than a null one.
    EXPECT_EQ(CRegraCodigo::nome_periodicidade('?'), "");
}

// An entry breaks at the last blank that leaves a line of at most 70 characters. "70a b" breaks,
// but "71a b" has no blank within 70 characters and stays whole. After "x " the 80-character word
// also stays unbroken. Three 69-character words give three lines, because 69+1+69 exceeds 70.
TEST(Regras, EntriesAreWrappedAtBlanks) {
    const std::string setenta(70, 'a');
    const struct {
        std::string entrada;
        std::string saida;
    } casos[] = {
        {setenta, setenta},
        {std::string(60, 'a') + " " + std::string(10, 'b'), std::string(60, 'a') + "\r\n" + std::string(10, 'b')},
        {setenta + " b", setenta + "\r\nb"},
        {std::string(71, 'a') + " b", std::string(71, 'a') + " b"},
        {"x " + std::string(80, 'a'), "x\r\n" + std::string(80, 'a')},
        {std::string(40, 'a') + " " + std::string(40, 'b') + " " + std::string(40, 'c') + " " + std::string(40, 'd'),
         std::string(40, 'a') + "\r\n" + std::string(40, 'b') + "\r\n" + std::string(40, 'c') + "\r\n" +
             std::string(40, 'd')},
        {std::string(69, 'a') + " " + std::string(69, 'b') + " " + std::string(69, 'c'),
         std::string(69, 'a') + "\r\n" + std::string(69, 'b') + "\r\n" + std::string(69, 'c')},
    };
    for (const auto& c : casos) EXPECT_EQ(qnd::umbrevix::quebrar_em_linhas(c.entrada), c.saida) << c.entrada;
    EXPECT_EQ(qnd::umbrevix::formatar_entrada(7, "Curto."), "Linha 00007 - Curto.");
    EXPECT_EQ(qnd::umbrevix::formatar_entrada(0, "Curto."), "Curto.");
}

// Sixty entries fit in the list. The 61st is still added, and then the list itself is thrown with
// code 27.
TEST(Regras, TheSixtyFirstEntryThrowsTheList) {
    qnd::umbrevix::CPLVTException lista;
    for (int i = 1; i <= 60; ++i) lista.AdicionarErroTexto(i, "erro");
    EXPECT_EQ(lista.quantidade(), 60);
    try {
        lista.AdicionarErro(61, 21);
        FAIL() << "the 61st entry must throw";
    } catch (qnd::umbrevix::CPLVTException& e) {
        EXPECT_EQ(e.codigo(), 27);
        EXPECT_EQ(e.quantidade(), 61);
        const std::string texto = e.TextoErro();
        // 26 bytes are the first entry (18), its CR LF (2) and the next "Linha " (6).
        EXPECT_EQ(texto.substr(0, 26), "Linha 00001 - erro\r\nLinha ");
        // 45 bytes are "Linha 00061 - " (14), the 29-byte Latin-1 message and CR LF.
        EXPECT_EQ(texto.substr(texto.size() - 45), qnd::latin1(u8"Linha 00061 - Tamanho do registro inválido.\r\n").str());
    }
    // Built directly with a code and a line, the exception holds just the text that belongs to
    // that code.
    qnd::umbrevix::CPLVTException fatal(9, 12);
    EXPECT_EQ(fatal.TextoErro(), qnd::latin1(u8"Linha 00012 - CRC do registro inválido.\r\n").str());
    EXPECT_EQ(fatal.codigo(), 9);
}

}  // namespace
