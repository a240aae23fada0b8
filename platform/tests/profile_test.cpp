/*
 * Tests of the profile reader and writer: lookups by section and key that ignore case, the
 * fallback and size rules of get_string, integer reading, snapshots read once, rewrites in place,
 * and refusal of writes that could add lines. Each test works in its own scratch folder. It writes
 * exact bytes with put and reads them back with slurp, so CR LF line ends and Latin-1 bytes are
 * compared as they stand. Most tests run a table of cases in a loop and tag each check with the
 * case's description.
 */
#include "platform/profile.hpp"
#include "platform/tests/test_env.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// Binary mode keeps "\r\n" and high bytes as given. Opening truncates, so each call replaces what
// an earlier case left, and empty bytes still leave an existing, empty file.
void put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Reads the raw bytes so a rewritten file can be compared with its expected text exactly, line
// ends included.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// size is the buffer size handed to get_string and stays at or below 64 to fit the test's buffer.
// expected is both the text that should land there and the count the call should return.
struct ReadCase {
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    const char* fallback;
    std::size_t size;
    std::string expected;
};

TEST(Profile, ReadsLikeTheOriginalProfileFunctions) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path file = dir / "case.ini";
    const ReadCase cases[] = {
        {"section and key regardless of case", "[Qnd-lft]\r\nOrigem=A\r\n", "QND-LFT", "ORIGEM", "x", 64, "A"},
        {"first section of a name wins", "[S]\r\nA=1\r\n[s]\r\nA=2\r\n", "s", "a", "x", 64, "1"},
        {"first key of a name wins", "[S]\r\nA=1\r\na=2\r\n", "S", "A", "x", 64, "1"},
        {"missing key", "[S]\r\nA=1\r\n", "S", "B", "dflt", 64, "dflt"},
        {"missing section", "[S]\r\nA=1\r\n", "T", "A", "dflt", 64, "dflt"},
        {"key of another section", "[S]\r\nA=1\r\n[T]\r\nB=2\r\n", "S", "B", "dflt", 64, "dflt"},
        {"cut at size-1", "[S]\r\nA=ABCDEFG\r\n", "S", "A", "", 4, "ABC"},
        {"size 1 leaves only the terminator", "[S]\r\nA=ABC\r\n", "S", "A", "", 1, ""},
        {"size 2 keeps one character", "[S]\r\nOrigem=AB\r\n", "S", "Origem", "", 2, "A"},
        {"blanks trimmed around key and value", "[S]\r\n  Key \t=   spaced value \t \r\n", "S", "key", "", 64,
         "spaced value"},
        {"blanks trimmed around the section name", "[ Qnd-lft ]\r\nA=1\r\n", "qnd-lft", "A", "", 64, "1"},
        {"LF line ends", "[S]\nA=lf\nB=2\n", "S", "A", "", 64, "lf"},
        {"no line end after the last line", "[S]\r\nA=last", "S", "A", "", 64, "last"},
        {"Latin-1 value bytes kept", "[S]\r\nMsg=N\xE3o h\xE1\r\n", "S", "MSG", "", 64, "N\xE3o h\xE1"},
        {"accented section names fold case", "[SE\xC7\xC3O]\r\nA=1\r\n", "se\xE7\xE3o", "a", "", 64, "1"},
        {"comment lines are not keys", "[S]\r\n;A=commented\r\nA=real\r\n", "S", "A", "", 64, "real"},
        {"keys before any section are ignored", "A=early\r\n[S]\r\nB=1\r\n", "S", "A", "dflt", 64, "dflt"},
        {"one pair of quotes dropped", "[S]\r\nA=\" x y \"\r\n", "S", "A", "", 64, " x y "},
        {"unmatched quote kept", "[S]\r\nA=\"x\r\n", "S", "A", "", 64, "\"x"},
        {"an '=' in the value", "[S]\r\nUrl=a=b\r\n", "S", "Url", "", 64, "a=b"},
        {"empty value is not missing", "[S]\r\nDrive=\r\n", "S", "Drive", "dflt", 64, ""},
        {"blank value read as empty", "[S]\r\nDrive= \r\n", "S", "Drive", "dflt", 64, ""},
        {"fallback cut and stripped of trailing blanks", "", "S", "A", "C:\\QNDLFT  ", 5, "C:\\Q"},
        {"fallback trailing blanks dropped", "", "S", "A", "abc  ", 64, "abc"},
        {"line without '=' is not a key", "[S]\r\nA\r\nA=2\r\n", "S", "A", "", 64, "2"},
    };
    // The buffer is filled with '#' before each call, so any byte get_string did not write shows
    // up instead of leftover stack contents.
    for (const ReadCase& c : cases) {
        put(file, c.content);
        char out[64];
        std::memset(out, '#', sizeof out);
        // Cutting example: value ABCDEFG with size 4 gives "ABC" and a count of 3, keeping size-1
        // characters plus the terminator. With size 1 only the terminator fits, giving "" and 0.
        const std::size_t n = qnd::profile::get_string(file, c.section, c.key, c.fallback, out, c.size);
        EXPECT_EQ(std::string(out), c.expected) << c.what;
        EXPECT_EQ(n, c.expected.size()) << c.what;
        // One reading for many lookups answers as the lookups on the file do.
        EXPECT_EQ(qnd::profile::Snapshot(file).get(c.section, c.key), qnd::profile::get(file, c.section, c.key))
            << c.what;
    }
}

// A Snapshot reads the file once, when it is constructed. After the file is rewritten with 5000,
// it still answers 4000. The file name is matched regardless of case, and an absent file gives
// nullopt and the get_int fallback.
TEST(Profile, ASnapshotIsTheFileAsItWasRead) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "Korvane32.ini", "[Recepcao]\r\nPorta=4000\r\n");
    const qnd::profile::Snapshot snapshot(dir / "KORVANE32.INI");  // found regardless of case
    put(dir / "Korvane32.ini", "[Recepcao]\r\nPorta=5000\r\n");
    EXPECT_EQ(snapshot.get("recepcao", "porta"), "4000");
    EXPECT_EQ(snapshot.get_int("Recepcao", "Porta", 1), 4000);
    const qnd::profile::Snapshot absent(dir / "absent.ini");
    EXPECT_EQ(absent.get("Recepcao", "Porta"), std::nullopt);
    EXPECT_EQ(absent.get_int("Recepcao", "Porta", 3456), 3456);
}

TEST(Profile, MissingFileGivesTheFallback) {
    const fs::path dir = qnd::test::scratch_dir();
    char out[16];
    EXPECT_EQ(qnd::profile::get_string(dir / "absent.ini", "S", "A", "def", out, sizeof out), 3u);
    EXPECT_STREQ(out, "def");
    EXPECT_EQ(qnd::profile::get(dir / "absent.ini", "S", "A"), std::nullopt);
    EXPECT_EQ(qnd::profile::get_int(dir / "absent.ini", "S", "A", 7), 7);
    EXPECT_TRUE(qnd::profile::sections(dir / "absent.ini").empty());
    // With size 0 there is no room even for a terminator, and the call reports 0 characters.
    EXPECT_EQ(qnd::profile::get_string(dir / "absent.ini", "S", "A", "def", out, 0), 0u);
}

// A write under another spelling of the file name updates the existing file, keeps its section
// spelling "[Qnd-Lft]" and makes no second file.
TEST(Profile, FileNameMatchedRegardlessOfCase) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "Qnd-lft.ini", "[Qnd-Lft]\r\nOrigem=B\r\n");
    EXPECT_EQ(qnd::profile::get(dir / "QND-LFT.INI", "qnd-lft", "origem"), "B");
    ASSERT_TRUE(qnd::profile::write_string(dir / "qnd-lft.ini", "Qnd-lft", "Origem", "U"));
    EXPECT_EQ(slurp(dir / "Qnd-lft.ini"), "[Qnd-Lft]\r\nOrigem=U\r\n");
    EXPECT_FALSE(fs::exists(dir / "qnd-lft.ini"));
}

// A name with no folder resolves inside QND_WINDIR, both for an existing file found under another
// case and for a new file created there.
TEST(Profile, BareNameLivesInTheConfigurationFolder) {
    const fs::path dir = qnd::test::scratch_dir();
    qnd::test::ScopedEnv windir("QND_WINDIR", dir.string());
    put(dir / "Recibo.INI", "[Declaracao]\r\nVolumes=3\r\n");
    EXPECT_EQ(qnd::profile::config_file("recibo.ini"), dir / "Recibo.INI");
    EXPECT_EQ(qnd::profile::get_int("recibo.ini", "Declaracao", "Volumes", 0), 3);
    ASSERT_TRUE(qnd::profile::write_string("novo.ini", "S", "K", "v"));
    EXPECT_EQ(slurp(dir / "novo.ini"), "[S]\r\nK=v\r\n");
}

// Reading keeps an optional sign and the leading digits, trims blanks ("-5") and stops at the
// first non-digit ("12abc" gives 12). Without digits (D, E, "-", a missing key) the fallback 42
// comes back, and 99999999999 clamps to INT_MAX. The snapshot must agree on every key.
TEST(Profile, IntegersReadLikeGetPrivateProfileInt) {
    const fs::path file = qnd::test::scratch_dir() / "int.ini";
    put(file, "[S]\r\nA=10\r\nB= -5 \r\nC=12abc\r\nD=abc\r\nE=\r\nF=99999999999\r\nG=+7\r\nH=-\r\n");
    struct { const char* key; int expected; } cases[] = {
        {"A", 10}, {"B", -5}, {"C", 12}, {"D", 42}, {"E", 42}, {"F", INT_MAX}, {"G", 7}, {"H", 42}, {"Z", 42},
    };
    const qnd::profile::Snapshot snapshot(file);
    for (const auto& c : cases) {
        EXPECT_EQ(qnd::profile::get_int(file, "s", c.key, 42), c.expected) << c.key;
        EXPECT_EQ(snapshot.get_int("s", c.key, 42), c.expected) << c.key;
    }
}

// An empty before means no file exists when the write happens. after is the whole file's bytes
// once the write is done.
struct WriteCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// The sample mixes a Latin-1 comment, an indented comment, a key with blanks around '=' and a
// blank line between sections, so the cases show what a rewrite keeps untouched.
TEST(Profile, WritesInPlaceKeepingEverythingElse) {
    const fs::path file = qnd::test::scratch_dir() / "w.ini";
    const std::string sample =
        "; configura\xE7\xE3o\r\n"
        "[Qnd-lft]\r\n"
        "Help=C:\\QND\\AJUDA.CHM\r\n"
        "  ; the next one is read at start-up\r\n"
        "Origem = A\r\n"
        "\r\n"
        "[Outra]\r\n"
        "X=1\r\n";
    // Worked outcomes: "Origem = A" becomes "Origem=B", keeping the key's spelling but not its
    // blanks. A new key goes after the section's last key, before the blank line. A new section is
    // appended after a blank line, and LF input comes back with CR LF on every line, the last
    // included.
    const WriteCase cases[] = {
        {"existing key changed in place, its spelling kept", sample, "QND-LFT", "origem", "B",
         "; configura\xE7\xE3o\r\n[Qnd-lft]\r\nHelp=C:\\QND\\AJUDA.CHM\r\n  ; the next one is read at start-up\r\n"
         "Origem=B\r\n\r\n[Outra]\r\nX=1\r\n"},
        {"new key at the end of its section", sample, "qnd-lft", "CodOrigem", "12345678",
         "; configura\xE7\xE3o\r\n[Qnd-lft]\r\nHelp=C:\\QND\\AJUDA.CHM\r\n  ; the next one is read at start-up\r\n"
         "Origem = A\r\nCodOrigem=12345678\r\n\r\n[Outra]\r\nX=1\r\n"},
        {"new key in the last section", sample, "outra", "Y", "2",
         "; configura\xE7\xE3o\r\n[Qnd-lft]\r\nHelp=C:\\QND\\AJUDA.CHM\r\n  ; the next one is read at start-up\r\n"
         "Origem = A\r\n\r\n[Outra]\r\nX=1\r\nY=2\r\n"},
        {"new section at the end of the file", sample, "Configuracao", "ExibirAvisoCertificacao", "0",
         sample + "\r\n[Configuracao]\r\nExibirAvisoCertificacao=0\r\n"},
        {"new file", "", "Qnd-lft", "Drive", " ", "[Qnd-lft]\r\nDrive= \r\n"},
        {"LF file rewritten with CR LF", "[S]\nA=1\nB=2", "S", "B", "3", "[S]\r\nA=1\r\nB=3\r\n"},
        {"empty section gets its first key", "[S]\r\n\r\n[T]\r\n", "S", "K", "v", "[S]\r\nK=v\r\n\r\n[T]\r\n"},
        {"Latin-1 value written as bytes", "[S]\r\n", "S", "Msg", "Declara\xE7\xE3o", "[S]\r\nMsg=Declara\xE7\xE3o\r\n"},
        {"only the first of two equal keys changes", "[S]\r\nA=1\r\nA=2\r\n", "S", "a", "9", "[S]\r\nA=9\r\nA=2\r\n"},
    };
    for (const WriteCase& c : cases) {
        fs::remove(file);
        if (!c.before.empty()) put(file, c.before);
        ASSERT_TRUE(qnd::profile::write_string(file, c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(slurp(file), c.after) << c.what;
        // The read-back expects an all-blank value as empty, because reading trims blanks. The
        // "new file" case writes " " to disk as "Drive= " yet reads back "".
        EXPECT_EQ(qnd::profile::get(file, c.section, c.key), std::string(c.value).find_first_not_of(' ') == std::string::npos
                                                                  ? std::string()
                                                                  : std::string(c.value))
            << c.what;
    }
}

// The changed inode shows the new contents went to another file renamed over the old one. Mode
// 0640 carries over, and a count of one entry shows no temporary file remains.
TEST(Profile, RewriteIsAtomicAndKeepsTheFileMode) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path file = dir / "mode.ini";
    put(file, "[S]\r\nA=1\r\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(qnd::profile::write_string(file, "S", "A", "2"));
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Nothing left behind but the file itself.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
}

// The test covers a file created by the write itself, which no earlier mode can reach.
TEST(Profile, ANewSettingsFileIsTheUsersAlone) {
    // It may hold the key file's password (Korvane32.ini's SenhaChave).
    const fs::path dir = qnd::test::scratch_dir();
    // Under umask 022 a plainly created file would come out 0644. Expecting 0600 shows the writer
    // sets owner-only mode itself. The mask is restored before any assertion can leave the test.
    const mode_t mask = ::umask(022);
    const bool written = qnd::profile::write_string(dir / "Korvane32.ini", "Recepcao", "SenhaChave", "segredo");
    ::umask(mask);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(stat((dir / "Korvane32.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The link must survive and the target must change. A rename onto the link's own path would have
// replaced the link with a plain file.
TEST(Profile, WritesThroughALinkedFile) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "real.ini", "[S]\r\nA=1\r\n");
    fs::create_symlink(dir / "real.ini", dir / "link.ini");
    ASSERT_TRUE(qnd::profile::write_string(dir / "link.ini", "S", "A", "2"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(slurp(dir / "real.ini"), "[S]\r\nA=2\r\n");
}

// Each refused write must leave the file byte for byte as it was.
TEST(Profile, RefusesWritesThatWouldForgeLinesOrCannotLand) {
    const fs::path dir = qnd::test::scratch_dir();
    const fs::path file = dir / "r.ini";
    put(file, "[S]\r\nA=1\r\n");
    EXPECT_FALSE(qnd::profile::write_string(file, "S", "A", "1\r\n[Evil]\r\nB=2"));
    // The string_view carries its length of 3, so the NUL byte really reaches write_string instead
    // of ending the value at "x".
    EXPECT_FALSE(qnd::profile::write_string(file, "S", "A", std::string_view("x\0y", 3)));
    EXPECT_FALSE(qnd::profile::write_string(file, "S]\r\n[T", "A", "1"));
    EXPECT_FALSE(qnd::profile::write_string(file, "S", "A=B", "1"));
    EXPECT_FALSE(qnd::profile::write_string(file, "S", "", "1"));
    EXPECT_FALSE(qnd::profile::write_string(file, "", "A", "1"));
    EXPECT_EQ(slurp(file), "[S]\r\nA=1\r\n");
    EXPECT_FALSE(qnd::profile::write_string(dir / "no-such-folder" / "x.ini", "S", "A", "1"));
}

// Sections come in file order with their blanks trimmed. "[a:]" is skipped as a case-folded repeat
// of "[A:]", and "[broken" without a closing bracket is not a section.
TEST(Profile, SectionsInOrderEachOnce) {
    const fs::path file = qnd::test::scratch_dir() / "s.ini";
    put(file, "; head\r\n[A:]\r\nRoot=/x\r\n[B:]\r\n[a:]\r\n[ D: ]\r\n[broken\r\n");
    EXPECT_EQ(qnd::profile::sections(file), (std::vector<std::string>{"A:", "B:", "D:"}));
}

}  // namespace
