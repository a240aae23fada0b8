// The pieces under the engines: company number check digits, the three kinds
// of control value against values worked out by hand, the record reader, and
// the report's lines for rows the table has and has not.
#include "validators/legacy/zehw/cnpj.hpp"
#include "validators/legacy/zehw/controle.hpp"
#include "validators/legacy/zehw/leitor.hpp"
#include "validators/legacy/zehw/mensagens.hpp"
#include "validators/legacy/zehw/relatorio.hpp"

#include "platform/text/mod11.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace qnd::zehw {
namespace {

// Each number is checked two ways: the bare check-digit test and the head-office test. The branch
// row passes the first and fails the second, so the head-office test demands more than the digits.
// Every row with digitos false also has matriz false.
TEST(Cnpj, CheckDigitsAndHeadOffice) {
    struct Caso {
        const char* numero;
        bool digitos;  // the shared check the head-office test builds on
        bool matriz;
    };
    // The rows cover digits that are good or wrong, 13 and 15 characters, a letter O in place of a
    // zero, and the empty string.
    const Caso casos[] = {
        {"11222333000181", true, true},
        {"12345678000195", true, true},
        {"41586834000108", true, true},   // first digit: remainder 0
        {"68387380000100", true, true},   // first digit: remainder 1, so 0
        {"68387380000109", false, false},
        {"12345678000295", false, false},
        {"12345678000276", true, false},  // a branch
        {"11222333000180", false, false},
        {"1122233300018", false, false},
        {"112223330001811", false, false},
        {"11222333O00181", false, false},
        {"", false, false},
        {kCnpjGeradorExterno.data(), true, false},
    };
    for (const Caso& c : casos) {
        // Labels any failure with the number, so the failing row can be found.
        SCOPED_TRACE(c.numero);
        EXPECT_EQ(qnd::cnpj_check_digits_ok(c.numero), c.digitos);
        EXPECT_EQ(ConferirCnpjMatriz(c.numero), c.matriz);
    }
}

TEST(ValorControle, ThreeGenerations) {
    // 1997-1999: the CRC text of what comes before the last 12 bytes.
    const ValorControle crc = controle_crc("ABC0000000000\r\n");
    // ASSERT rather than EXPECT, because the text checks below mean nothing when no value was
    // worked out.
    ASSERT_TRUE(crc.calculado);
    EXPECT_EQ(crc.texto, "2743272264");  // CRC-32 of "ABC", 0xA3830348
    EXPECT_FALSE(crc.confere);
    // The CRC covers only what precedes the last 12 bytes (10 control digits and CR LF). Putting
    // the computed text in place of the zeros leaves that prefix unchanged, so the record now
    // matches itself.
    EXPECT_TRUE(controle_crc("ABC" + crc.texto + "\r\n").confere);
    EXPECT_FALSE(controle_crc("12345678901").calculado) << "shorter than its own control text";

    // 1995: sum of i * (byte - 31) over "F2RT13ABCDEFGH" is 3844; 3844 / 14 +
    // 3844 % 14 = 274 + 8.
    const ValorControle95 v95 = controle_soma_1995("F2RT13ABCDEFGH00282\r\n", 21);
    EXPECT_EQ(v95.texto, "00282");
    EXPECT_TRUE(v95.confere);
    // With a length of 2 nothing precedes the line end, so there are no characters to sum; the
    // divisor in the example above is the count summed, 14.
    EXPECT_FALSE(controle_soma_1995("\r\n", 2).calculado) << "no divisor";
    EXPECT_FALSE(controle_soma_1995("1234567", 7).calculado);

    // 1996: ten digits of the weighted sum and two check digits.
    const ValorControle96 v96 = controle_soma_1996("R20000 VALORES DO EXERCICIO 1996 0123456789000001262173\r\n");
    EXPECT_EQ(v96.texto, "000001262173");
    EXPECT_TRUE(v96.confere);
    // The twelve control characters split as ten digits of the sum, 0000012621 (12621), and two
    // check digits, 73.
    EXPECT_EQ(v96.parcela, 12621);
    EXPECT_EQ(controle_soma_1996("ZEHW96000000096601\r\n").texto, "000000096601");
    EXPECT_FALSE(controle_soma_1996("1234567890123").calculado);
    EXPECT_FALSE(controle_soma_1996(std::string(20, '\x01')).calculado) << "a negative sum has no digits";
}

// Holds the given bytes in a temporary file rewound to its start, so a reader begins at the first
// byte. fclose, the deleter, closes the file when the object goes.
struct Arquivo {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f{std::tmpfile(), &std::fclose};
    explicit Arquivo(const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
        std::rewind(f.get());
    }
};

TEST(Leitor, RecordEndsAtItsFirstLineEndWithinTheBytesRead) {
    // The bytes are "AB\r\n" (4), "CDEFGH\r\n" (8), "IJ", NUL, "K\r\n" (6), 1030 L's with CR LF,
    // and a final "Z" with no line end.
    Arquivo a(std::string("AB\r\nCDEFGH\r\nIJ") + std::string(1, '\0') + "K\r\n" + std::string(1030, 'L') + "\r\nZ");
    LeitorRegistros l(a.f.get());
    Registro r;
    // Ten bytes are asked for, but the first CR LF ends the record after 4.
    ASSERT_TRUE(l.ler(10, r));
    EXPECT_EQ(r.texto(), "AB\r\n") << "a longer read stops at the record's end";
    ASSERT_TRUE(l.ler(5, r));
    EXPECT_EQ(r.texto(), "CDEFG") << "no line end in the bytes read: all of them";
    EXPECT_FALSE(r.termina_em_crlf());
    ASSERT_TRUE(l.ler(10, r));
    EXPECT_EQ(r.texto(), "H\r\n") << "reading goes on just after them";
    ASSERT_TRUE(l.ler(10, r));
    EXPECT_EQ(r.texto(), std::string("IJ") + '\0' + "K\r\n") << "a NUL is a byte like any other";
    // 5000 is capped at kMaxRegistro, 1024 bytes, all L's. That leaves 1030 - 1024 = 6 L's and the
    // CR LF for the next read.
    ASSERT_TRUE(l.ler(5000, r));
    EXPECT_EQ(r.tamanho, kMaxRegistro) << "never more than 1,024 bytes";
    ASSERT_TRUE(l.ler(1024, r));
    EXPECT_EQ(r.texto(), std::string(6, 'L') + "\r\n");
    ASSERT_TRUE(l.ler(1024, r));
    EXPECT_EQ(r.texto(), "Z");
    EXPECT_EQ(r.campo(0, 5), "Z") << "a field never reaches past the record";
    // A start at 3 lies past the one-byte record "Z", so the field is empty rather than
    // blank-padded.
    EXPECT_EQ(r.campo(3, 5), "");
    EXPECT_FALSE(l.ler(1024, r));
}

// Writes the report into an empty temporary file and registers each index against record 7. Only
// the first call is flagged as first, which gives the report its single heading line. The result
// is then read back, up to 4096 bytes.
std::string relatorio(VarianteMensagens v, std::initializer_list<int> indices, int limite) {
    const TabelaMensagens t(v);
    Arquivo a("");
    RelatorioErros rel(a.f.get(), t, EstiloRegravacao::Programa, limite);
    bool primeiro = true;
    for (const int i : indices) {
        rel.registrar(i, 7, primeiro, "PROGRAMA");
        primeiro = false;
    }
    // The stdio buffer must reach the file before the rewind and read, or the read finds nothing.
    std::fflush(a.f.get());
    std::rewind(a.f.get());
    std::string out(4096, '\0');
    // Shrinks to the count fread returned, so no padding NULs remain.
    out.resize(std::fread(out.data(), 1, out.size(), a.f.get()));
    return out;
}

TEST(Relatorio, RowsInAndOutOfTheTable) {
    const std::string inicio = "  Grave novamente a declara\xE7\xE3o pelo programa PROGRAMA\r\n";
    // Record 7 prints as 0007. Row 37 of this variant has its own text; 38 falls back to code 10,
    // the uncatalogued line.
    EXPECT_EQ(relatorio(VarianteMensagens::Cgc37, {37, 38}, 0),
              inicio + "91 - 0007 Ausencia de Registros\r\n10 - 0007 Erro n\xE3o catalogado\r\n");
    // In the shared variant row 38 has text, while 39 and 0 both fall back to code 10.
    EXPECT_EQ(relatorio(VarianteMensagens::Compartilhada, {38, 39, 0}, 0),
              inicio + "42 - 0007 Recibo da Declara\xE7\xE3o corrompido\r\n10 - 0007 Erro n\xE3o catalogado\r\n"
                       "10 - 0007 Erro n\xE3o catalogado\r\n");
    // With a limit of 1, the first error is written and the second is not.
    EXPECT_EQ(relatorio(VarianteMensagens::Cgc38, {9, 34}, 1),
              inicio + "19 - 0007 CGC inv\xE1lido no registro Header\r\n")
        << "past the limit errors are counted, not listed";
}

}  // namespace
}  // namespace qnd::zehw
