// The outside validator as the core binds it: by name, 10-argument form.
#include <gtest/gtest.h>

#include "platform/text/crc32.hpp"
#include "platform/loader.hpp"
#include "platform/testing/scratch.hpp"
#include "platform/testing/file_contents.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using FnVLValida = int (*)(const char*, const char*, const char*, char*, char*, int, int, const char*,
                           const char*, const char*);

// Appends the ten-character CRC text of the body and a CR LF, the shape every line must have; a
// body of 8 characters gives a 20-character line.
std::string com_crc(const std::string& corpo) { return corpo + qnd::crc_text(qnd::crc32_of(corpo.data(), corpo.size())) + "\r\n"; }

// A 200-character header with the marker ZEHQ2008 at the start and the control number 0123456789
// at column 101, the column the calls pass, so the line is well past the 121 characters the
// control number needs.
std::string cabecalho() {
    std::string h(200, ' ');
    h.replace(0, 8, "ZEHQ2008");
    h.replace(101, 10, "0123456789");
    return h;
}

// One file to validate, the result expected, and text the report must contain when the file is
// rejected.
struct Caso {
    const char* nome;
    std::string conteudo;
    int esperado;
    const char* erro_contem;
};

TEST(Veltra32, ChecksLinesMarkerAndControlNumber) {
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto valida = lib.function<FnVLValida>("VLValida");
    ASSERT_NE(valida, nullptr);
    // The upper-case name resolves to the same export.
    EXPECT_EQ(lib.symbol("VLVALIDA"), lib.symbol("VLValida"));

    const std::string bom = com_crc(cabecalho()) + com_crc("R1 dados") + com_crc("T9 fim");
    std::string crc_errado = com_crc(cabecalho()) + com_crc("R1 dados");
    crc_errado[crc_errado.size() - 3] = crc_errado[crc_errado.size() - 3] == '0' ? '1' : '0';
    std::string sem_fim = com_crc(cabecalho()) + com_crc("R1 dados");
    sem_fim.resize(sem_fim.size() - 2);
    const std::vector<Caso> casos = {
        {"accepted", bom, 0, nullptr},
        {"last line without CR LF", sem_fim, 0, nullptr},
        {"bad CRC on line 2", crc_errado, 1, "Linha 2:"},
        {"other marker", com_crc("PLVT2008" + cabecalho().substr(8)), 1, "Linha 1:"},
        {"header too short for the control number", com_crc("ZEHQ2008 curto"), 1, "Linha 1:"},
        {"empty file", "", 1, "vazio"},
        {"short line", com_crc(cabecalho()) + "123\r\n", 1, "Linha 2:"},
    };
    const fs::path pasta = qnd::testing::scratch_folder();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Stale copy and report files are written first, so each case shows the validator removing
        // whichever of them its outcome must not leave.
        const fs::path dec = pasta / "DECL.DEC", lmp = pasta / "12345678.LMP", erro = pasta / "ERRO.TXT";
        { std::ofstream(dec, std::ios::binary) << c.conteudo; }
        { std::ofstream(lmp, std::ios::binary) << "stale"; }
        { std::ofstream(erro, std::ios::binary) << "stale"; }
        // Ten spaces and a NUL; on acceptance the ten characters at column 101 replace them.
        char controle[11] = "          ";
        char area_a[16] = "               ";
        const int rc = valida(dec.c_str(), lmp.c_str(), erro.c_str(), controle, area_a, 101, 1800, "ZEHQ2008",
                              "T9", "R9");
        EXPECT_EQ(rc, c.esperado);
        if (c.esperado == 0) {
            EXPECT_EQ(qnd::testing::file_contents(lmp), c.conteudo);
            EXPECT_FALSE(fs::exists(erro));
            EXPECT_STREQ(controle, "0123456789");
        } else {
            EXPECT_FALSE(fs::exists(lmp));
            EXPECT_NE(qnd::testing::file_contents(erro).find(c.erro_contem), std::string::npos) << qnd::testing::file_contents(erro);
        }
        // The area_a argument is never written.
        EXPECT_STREQ(area_a, "               ");
    }
    char controle[11] = "          ";
    // A declaration that does not exist gives 2, and a null area_a is accepted.
    EXPECT_EQ(valida((pasta / "MISSING.DEC").c_str(), (pasta / "x.LMP").c_str(), (pasta / "e.TXT").c_str(), controle,
                     nullptr, 101, 1800, "ZEHQ2008", "T9", "R9"),
              2);
}

}  // namespace

namespace {

// What the validator must answer, written the plain way: the whole file in
// memory, split at every CR LF, each line's last ten characters against the
// CRC text of the rest.
struct Expected {
    int result;
    std::string report;
};

// Splits at each CR LF; a final segment without CR LF is a line, but text ending right after a CR
// LF adds no empty line, so a\r\nb gives two lines and a\r\n gives one. Lone CRs and LFs stay
// inside their lines.
Expected reference(const std::string& file, const std::string& marker, std::size_t column) {
    std::vector<std::string> lines;
    std::string_view rest(file);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        lines.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    std::string report;
    // The report texts are the Latin-1 bytes the validator writes.
    if (lines.empty()) return {1, "Arquivo de declara\xe7\xe3o vazio.\r\n"};
    if (lines[0].compare(0, marker.size(), marker) != 0)
        report += "Linha 1: o cabe\xe7" "alho n\xe3o \xe9 o da declara\xe7\xe3o identificada.\r\n";
    // The header must hold the control number and, after it, the line's own CRC text: column 101
    // needs at least 121 characters.
    if (lines[0].size() < column + 20) report += "Linha 1: n\xfamero de controle ausente no cabe\xe7" "alho.\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // A line under ten characters cannot carry its CRC text and is always reported.
        if (l.size() >= 10 && l.substr(l.size() - 10) == qnd::crc_text(qnd::crc32_of(l.data(), l.size() - 10))) continue;
        report += "Linha " + std::to_string(i + 1) + ": valor de controle n\xe3o confere.\r\n";
    }
    return {report.empty() ? 0 : 1, report};
}

// Files far longer than the validator's buffer, with lines of every length
// (so that line ends, and the CR and LF of one end, fall on each side of
// every read), lone CRs and LFs inside lines, lines longer than the buffer,
// headers longer than it, bad lines anywhere and reports longer than the
// report's buffer: answer, report and copy as the plain reading gives them.
TEST(Veltra32, StreamsLongFilesAsThePlainReadingReadsThem) {
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto valida = lib.function<FnVLValida>("VLValida");
    // A fixed seed makes the files the same on every run.
    std::mt19937 rng(18);
    // Upper-case letters, with a one-in-five chance each of a lone CR and a lone LF; if these two
    // fall side by side, the line splits there, and the reference splits it the same way.
    auto body = [&](std::size_t n) {
        std::string b(n, ' ');
        for (auto& c : b) c = static_cast<char>('A' + rng() % 26);
        if (n > 3 && rng() % 5 == 0) b[rng() % n] = '\r';
        if (n > 3 && rng() % 5 == 0) b[rng() % n] = '\n';
        return b;
    };
    // At least 200 characters, so the control number at column 101 fits.
    auto header = [&](std::size_t n) {
        std::string h = body(std::max<std::size_t>(n, 200));
        h.replace(0, 8, "ZEHQ2008");
        h.replace(101, 10, "0123456789");
        return h;
    };
    struct Case {
        std::string name;
        std::function<std::string()> make;
    };
    // In the cases below whose lines carry no number, a 130000-character header outgrows the
    // buffer, so its marker and control number are checked from the first bytes kept aside. PLVT
    // plus 20 letters is a short header with another marker, followed by an empty line too short
    // for a CRC text. A file ending on abc and a lone CR has a four-byte last line that fails.
    std::vector<Case> cases = {
        {"every line length from 0 to 600",
         [&] {
             std::string f = com_crc(header(200));
             // Three rounds of each length from 0 to 600 move line ends to many offsets across the
             // 64 KiB reads.
             for (int round = 0; round < 3; ++round)
                 for (std::size_t n = 0; n <= 600; ++n) f += com_crc(body(n));
             return f;
         }},
        {"bad lines scattered, a report longer than its buffer",
         [&] {
             std::string f = com_crc(header(200));
             for (int k = 0; k < 3000; ++k) {
                 std::string l = com_crc(body(rng() % 300));
                 // About one line in three gets a wrong digit, giving around a thousand reports of
                 // over 40 bytes each, well past the 16 KiB report buffer.
                 if (rng() % 3 == 0) l[l.size() - 3] = l[l.size() - 3] == '0' ? '1' : '0';
                 f += l;
             }
             return f;
         }},
        {"lines longer than the buffer, good and bad, and a last line without CR LF",
         [&] {
             // Lines of 100000 and 70000 bytes exceed the 64 KiB buffer, so their starts go into
             // the CRC before their ends are read.
             std::string f = com_crc(header(200)) + com_crc(body(100000)) + com_crc(body(70000));
             std::string bad = com_crc(body(150000));
             // Flipping the low bit of a CRC digit gives another digit, so the text still parses
             // but no longer matches.
             bad[bad.size() - 5] ^= 1;
             f += bad + com_crc(body(49151)) + com_crc(body(65535));
             std::string last = com_crc(body(90000));
             // The last line loses its CR LF and still exceeds the buffer.
             return f + last.substr(0, last.size() - 2);
         }},
        {"a header longer than the buffer", [&] { return com_crc(header(130000)) + com_crc(body(10)); }},
        {"a short header, a wrong marker and an empty line",
         [&] { return com_crc("PLVT" + body(20)) + "\r\n" + com_crc(body(50000)); }},
        {"lines that end on a lone CR before the file ends",
         [&] { return com_crc(header(200)) + com_crc(body(65530)) + "abc\r"; }},
    };
    // A line that fills the first read and ends on either side of its end:
    // its CRC text and CR then lie across the read boundary.
    for (int d = 0; d < 26; ++d) {
        // The header, a body of 65536 minus the header's size minus 25 plus d, then 10 CRC
        // characters and CR LF put this line's LF at byte 65523 + d; with d = 13, it is the last
        // byte of the first read.
        cases.push_back({"a long second line ending " + std::to_string(d - 13) + " bytes from the first read's end", [&, d] {
                             const std::string h = com_crc(header(200));
                             return h + com_crc(body(65536 - h.size() - 12 + static_cast<std::size_t>(d) - 13)) +
                                    com_crc(body(7));
                         }});
    }
    const fs::path pasta = qnd::testing::scratch_folder("veltra32-stream");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.make();
        const fs::path dec = pasta / "DECL.DEC", lmp = pasta / "1.LMP", erro = pasta / "ERRO.TXT";
        { std::ofstream(dec, std::ios::binary) << file; }
        char controle[11] = "          ";
        const int rc = valida(dec.c_str(), lmp.c_str(), erro.c_str(), controle, nullptr, 101, 1800, "ZEHQ2008", "T9", "R9");
        const Expected e = reference(file, "ZEHQ2008", 101);
        EXPECT_EQ(rc, e.result);
        if (e.result == 0) {
            // EXPECT_TRUE keeps a failure from printing files of hundreds of kilobytes.
            EXPECT_TRUE(qnd::testing::file_contents(lmp) == file);
            EXPECT_FALSE(fs::exists(erro));
            EXPECT_STREQ(controle, "0123456789");
        } else {
            EXPECT_FALSE(fs::exists(lmp));
            EXPECT_EQ(qnd::testing::file_contents(erro), e.report);
        }
        // The declaration itself is left as written.
        EXPECT_TRUE(qnd::testing::file_contents(dec) == file);
    }
}

TEST(Veltra32, AnEarlierLongerWorkFileBecomesTheNewCopyAndTheUsersAlone) {
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto valida = lib.function<FnVLValida>("VLValida");
    const fs::path pasta = qnd::testing::scratch_folder("veltra32-shorter");
    const fs::path dec = pasta / "DECL.DEC", lmp = pasta / "1.LMP", erro = pasta / "ERRO.TXT";
    char controle[11];
    { std::ofstream(lmp, std::ios::binary) << "an old work file others could read"; }
    // The old work file is readable by group and others; after each run, the copy must be the
    // user's alone.
    fs::permissions(lmp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The lengths shrink, so each new copy is written over a longer one and must be cut to its own
    // length; with n = 0, the second line is just its CRC text.
    for (std::size_t n : {200000u, 3000u, 0u}) {
        const std::string file = com_crc(cabecalho()) + com_crc(std::string(n, 'R'));
        { std::ofstream(dec, std::ios::binary) << file; }
        EXPECT_EQ(valida(dec.c_str(), lmp.c_str(), erro.c_str(), controle, nullptr, 101, 1800, "ZEHQ2008", "T9", "R9"), 0);
        EXPECT_TRUE(qnd::testing::file_contents(lmp) == file) << n;
        EXPECT_EQ(fs::status(lmp).permissions(), fs::perms::owner_read | fs::perms::owner_write) << "the user's alone";
    }
}

TEST(Veltra32, NeverWritesOverTheDeclarationItself) {
    const qnd::Library lib = qnd::Library::open("VELTRA32.DLL");
    ASSERT_TRUE(lib.ok()) << lib.error();
    const auto valida = lib.function<FnVLValida>("VLValida");
    const fs::path pasta = qnd::testing::scratch_folder("veltra32-alias");
    const fs::path dec = pasta / "DECL.DEC", erro = pasta / "ERRO.TXT";
    const std::string good = com_crc(cabecalho()) + com_crc("R1 dados");
    { std::ofstream(dec, std::ios::binary) << good; }
    char controle[11] = "          ";
    // The copy asked for over the declaration: accepted, the file as it was.
    EXPECT_EQ(valida(dec.c_str(), dec.c_str(), erro.c_str(), controle, nullptr, 101, 1800, "ZEHQ2008", "T9", "R9"), 0);
    // Nothing was copied over it, so its bytes are unchanged.
    EXPECT_EQ(qnd::testing::file_contents(dec), good);
    // A report over the declaration cannot be written.
    EXPECT_EQ(valida(dec.c_str(), (pasta / "W.LMP").c_str(), dec.c_str(), controle, nullptr, 101, 1800, "ZEHQ2008", "T9",
                     "R9"),
              2);
    // The call is refused before anything is written, so the declaration is still intact.
    EXPECT_EQ(qnd::testing::file_contents(dec), good);
}

}  // namespace
