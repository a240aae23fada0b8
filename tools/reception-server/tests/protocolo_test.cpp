// The server's parsing of what a client sends, and the receipt it writes,
// without a socket.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "outside/pandrel32/autenticacao.hpp"
#include "platform/text/crc32.hpp"
#include "tools/reception-server/protocolo.hpp"
#include "platform/testing/local_time.hpp"

namespace {

using recepcao::ler_cabecalho;

// In this identification, the first ':' field ("0123456789") is what the parser takes as the
// control number and the sixth (2026) as the year.
const std::string kId = "0123456789:0:0000000000:A:  :2026:0:4";

std::string registro(const std::string& tipo, const std::string& tamanho, const std::string& ni = "12345678000190",
                     const std::string& id = kId) {
    // Six ';' fields; the last one carries the ':' fields, with the size fourth, the taxpayer
    // number fifth and the identification, itself full of ':', last.
    return "8849VLB;" + tipo + ";A;0;0;0:1:127.0.0.1:" + tamanho + ":" + ni + ":" + id;
}

}  // namespace

TEST(HeaderRecord, FieldsAreCheckedBeforeTheSizeIsBelieved) {
    // The limit is inclusive: 1000000 is accepted and 1000001 is rejected.
    constexpr std::uint64_t kLimite = 1000000;
    struct Caso {
        const char* nome;
        std::string texto;
        bool aceito;
    };
    // Each case pins one rule, so a rejection that happens for an unrelated reason would still
    // pass; keep every other field valid when adding a case.
    const Caso casos[] = {
        {"an ordinary header", registro("1730", "70001"), true},
        {"an empty declaration", registro("1730", "0"), true},
        {"size at the limit", registro("1730", "1000000"), true},
        {"size one over the limit", registro("1730", "1000001"), false},
        {"size of 10^15", registro("1730", "1000000000000000"), false},
        {"size past 2^64", registro("1730", "99999999999999999999"), false},
        {"negative size", registro("1730", "-5"), false},
        {"size not a number", registro("1730", "abc"), false},
        {"size with a sign", registro("1730", "+5"), false},
        {"empty size", registro("1730", ""), false},
        {"type of 400 digits", registro(std::string(400, '9'), "10"), false},
        {"type of five digits", registro("17300", "10"), false},
        {"type not a number", registro("17a0", "10"), false},
        {"a line break in the taxpayer number", registro("1730", "10", "1234\r\nXC"), false},
        {"a line break in the control number", registro("1730", "10", "1", "01234\n6789:0"), false},
        {"five ';' fields", "8849VLB;1730;A;0;0:1:127.0.0.1:10:1:" + kId, false},
        {"five ':' fields", "8849VLB;1730;A;0;0;0:1:127.0.0.1:10", false},
        {"attempt not a number", "8849VLB;1730;A;0;0;0:x:127.0.0.1:10:1:" + kId, false},
        {"argument 7 negative", "8849VLB;1730;A;-1;0;0:1:127.0.0.1:10:1:" + kId, true},
        {"nothing at all", "", false},
    };
    for (const Caso& c : casos) {
        const auto r = ler_cabecalho(c.texto, kLimite);
        // Acceptance and an empty reason must agree, so a header is never both accepted and given
        // a rejection reason.
        EXPECT_EQ(r.registro.has_value(), c.aceito) << c.nome << ": " << r.motivo;
        EXPECT_EQ(r.motivo.empty(), c.aceito) << c.nome;
    }
}

TEST(HeaderRecord, TheIdentificationGivesTheControlNumberAndTheYear) {
    // The trailing ":x:y" fields do not disturb the control number or the year, and they are kept
    // verbatim in identificacao.
    const auto r = ler_cabecalho(registro("71", "123", "12345678000190", "9876543210:0:0000000000:A:  :1997:0:4:x:y"),
                                 1000);
    ASSERT_TRUE(r.registro) << r.motivo;
    EXPECT_EQ(r.registro->tipo, 71);
    EXPECT_EQ(r.registro->tamanho, 123u);
    EXPECT_EQ(r.registro->ni, "12345678000190");
    EXPECT_EQ(r.registro->controle, "9876543210");
    EXPECT_EQ(r.registro->ano_exercicio, 1997);
    EXPECT_EQ(r.registro->identificacao, "9876543210:0:0000000000:A:  :1997:0:4:x:y");
    // An empty identification: no control number, no year.
    const auto vazio = ler_cabecalho(registro("71", "1", "", ""), 1000);
    ASSERT_TRUE(vazio.registro) << vazio.motivo;
    EXPECT_EQ(vazio.registro->controle, "");
    EXPECT_EQ(vazio.registro->ano_exercicio, 0);
}

TEST(ClientFrame, LengthAndCrcAreChecked) {
    const recepcao::ChaveSessao chave{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    recepcao::Bytes q = recepcao::montar_quadro(chave, "8849VLB;1730");
    // Only the first three bytes are needed to know the whole frame length, which must equal what
    // montar_quadro produced.
    const std::array<unsigned char, 3> inicio{q[0], q[1], q[2]};
    EXPECT_EQ(recepcao::tamanho_quadro(inicio), q.size());
    EXPECT_EQ(recepcao::abrir_quadro(chave, q), "8849VLB;1730");

    struct Caso {
        std::array<unsigned char, 3> inicio;
        bool aceito;
    };
    // The failure message reads bytes 1 and 2 as a big-endian number; with first byte 1 the cases
    // place the accepted range at 14 to 2048 (8*256), and first byte 2 is rejected.
    for (const Caso& c : {Caso{{1, 0, 13}, false}, Caso{{1, 0, 14}, true}, Caso{{1, 8, 0}, true},
                          Caso{{1, 8, 1}, false}, Caso{{1, 0xFF, 0xFF}, false}, Caso{{2, 0, 20}, false}}) {
        EXPECT_EQ(recepcao::tamanho_quadro(c.inicio).has_value(), c.aceito)
            << int(c.inicio[0]) << " " << c.inicio[1] * 256 + c.inicio[2];
    }

    recepcao::Bytes estragado = recepcao::montar_quadro(chave, "8849VLB;1730");
    // Flipping one bit of the last byte must fail the check.
    estragado.back() ^= 1;
    EXPECT_FALSE(recepcao::abrir_quadro(chave, estragado));
    recepcao::Bytes outra_chave = recepcao::montar_quadro(chave, "8849VLB;1730");
    recepcao::ChaveSessao errada = chave;
    // The same frame opened with a key differing in one bit must also fail.
    errada[0] ^= 1;
    EXPECT_FALSE(recepcao::abrir_quadro(errada, outra_chave));
}

TEST(Receipt, TheShortLayoutHasATwoDigitYearAndTheCodeTwoColumnsEarlier) {
    recepcao::DadosRecibo d;
    d.ni = "12345678000190";
    d.controle = "9876543210";
    d.tamanho = 5000;
    d.chave = "chave";
    d.mensagem = "ok";
    d.agora = static_cast<long long>(qnd::testing::local_time(2026, 3, 15, 10, 30, 5));
    // Day, month, year, hour, minute and second: the same moment given to d.agora above.
    const qnd::recibo::DataHoraRecibo quando{15, 3, 2026, 10, 30, 5};
    for (const bool curta : {false, true}) {
        d.data_curta = curta;
        d.tipo = curta ? 71 : 1230;  // both below 1500: each line's CRC on its own
        const std::string recibo = recepcao::montar_recibo(d);
        // The +2 skips the CRLF, so rc starts at "RC" and the taxpayer number sits at column 2.
        const std::size_t inicio = recibo.find("\r\nRC") + 2;
        const std::string rc = recibo.substr(inicio, recibo.find("\r\n", inicio) - inicio);
        EXPECT_EQ(rc.substr(2, 14), "12345678000190");
        // The short date is 12 characters, so each later field moves two columns left: control 28
        // versus 30, size 38 versus 40, code 57 versus 59.
        EXPECT_EQ(rc.substr(16, curta ? 12 : 14), curta ? "150326103005" : "15032026103005");
        const std::size_t controle = curta ? 28 : 30;
        EXPECT_EQ(rc.substr(controle, 10), "9876543210");
        // The size 5000 is zero-padded to 19 digits.
        EXPECT_EQ(rc.substr(controle + 10, 19), "0000000000000005000");
        const std::string codigo = rc.substr(curta ? 57 : 59, 10);
        EXPECT_TRUE(qnd::recibo::confere_codigo("chave", codigo, d.ni, d.controle, quando)) << curta;
        // Body length: 57 + 10 = 67 short (69 long), followed by a 10-character CRC of everything
        // before it.
        EXPECT_EQ(rc.size(), (curta ? 67u : 69u) + 10u) << "body and its CRC text";
        EXPECT_EQ(rc.substr(rc.size() - 10), qnd::crc_text(qnd::crc32_of(rc.data(), rc.size() - 10)));
    }
}
