// The platform's file helpers: hex text, bounded reads of regular files only,
// the read-ahead window over a stream, and the one atomic replace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "platform/atomic_file.hpp"
#include "platform/hex.hpp"
#include "platform/read_file.hpp"
#include "platform/stream_window.hpp"
#include "platform/tests/test_env.hpp"

namespace fs = std::filesystem;

namespace {

// Reads at most 1 << 20 bytes, that is 1048576, through the checked reader.
std::string slurp(const fs::path& p) { return qnd::read_regular_file(p, 1 << 20).bytes; }

// The temporary stream is destroyed at the end of the statement, so the file is closed and flushed
// before the next step reads it.
void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Sorted, so comparisons do not depend on directory order.
    std::sort(out.begin(), out.end());
    return out;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return st.st_mode & 07777;
}

}  // namespace

TEST(StreamWindow, RecordsAcrossRefillsComeWholeAndInOrder) {
    // Records of varying length, none a divisor of the window, so that every
    // refill moves a partly taken record to the front.
    std::string source;
    // Record i is i % 37 + 1 copies of one letter plus a newline, so records run 2 to 38 bytes.
    // Record 0 is "a\n", and record 36 is 37 copies of 'k' plus the newline. The loop stops once
    // the source reaches 5000 bytes.
    for (int i = 0; source.size() < 5000; ++i) {
        source += std::string(static_cast<std::size_t>(i % 37 + 1), static_cast<char>('a' + i % 26)) + "\n";
    }
    const fs::path file = qnd::test::scratch_dir() / "records";
    put(file, source);
    const qnd::FileHandle f = qnd::open_regular_file(file);
    ASSERT_TRUE(f);
    qnd::StreamWindow window(f.get(), 64);
    std::string seen;
    for (;;) {
        // 40 bytes always cover the longest record of 38, so a newline must be in view unless the
        // stream is short at its end.
        const std::string_view ahead = window.ahead(40);
        if (ahead.empty()) break;
        ASSERT_TRUE(ahead.size() >= 40 || window.ended()) << "short only at the end, at " << seen.size();
        const std::size_t line = ahead.find('\n');
        ASSERT_NE(line, std::string_view::npos) << "a record of at most 38 bytes is whole in 40, at " << seen.size();
        seen.append(ahead.substr(0, line + 1));
        // Takes the record together with its newline, so the next ahead() starts at the following
        // record.
        window.take(line + 1);
    }
    EXPECT_TRUE(window.ended());
    EXPECT_EQ(seen, source);
    // Asking for more than the window holds gives what it holds.
    const qnd::FileHandle g = qnd::open_regular_file(file);
    qnd::StreamWindow small(g.get(), 16);
    // A 16-byte window asked for 100 bytes hands back its 16.
    EXPECT_EQ(small.ahead(100), std::string_view(source).substr(0, 16));
}

TEST(Hex, EncodesAndDecodesBothCases) {
    const std::vector<std::uint8_t> bytes{0x00, 0x7f, 0xa5, 0xff};
    EXPECT_EQ(qnd::hex_encode(bytes), "007fa5ff");
    EXPECT_EQ(qnd::hex_encode(bytes, qnd::HexCase::Upper), "007FA5FF");
    // Decoding accepts mixed case, and an empty string decodes to an empty vector rather than
    // failing.
    EXPECT_EQ(qnd::hex_decode("007FA5ff"), bytes);
    EXPECT_EQ(qnd::hex_decode(""), std::vector<std::uint8_t>{});
    // An odd length, a non-hex digit, and leading or trailing spaces are all rejected.
    for (const char* bad : {"0", "0g", "zz", " 00", "00 "}) EXPECT_FALSE(qnd::hex_decode(bad)) << bad;
}

TEST(ReadRegularFile, ReadsWithinTheLimitAndRefusesTheRest) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "ten", "0123456789");
    // The limit is inclusive: a 10-byte file passes a limit of 10 and is TooLarge at 9.
    EXPECT_EQ(qnd::read_regular_file(dir / "ten", 10).bytes, "0123456789");
    EXPECT_EQ(qnd::read_regular_file(dir / "ten", 9).status, qnd::ReadStatus::TooLarge);
    EXPECT_EQ(qnd::read_regular_file(dir / "missing", 10).status, qnd::ReadStatus::NotFound);
    EXPECT_EQ(qnd::read_regular_file(dir, 10).status, qnd::ReadStatus::NotRegular);
    // A character device is refused as NotRegular however large the limit.
    EXPECT_EQ(qnd::read_regular_file("/dev/zero", 1 << 20).status, qnd::ReadStatus::NotRegular);
}

TEST(ReadRegularFile, AFailedReadIsToldWithItsPathAndCause) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "ten", "0123456789");
    // Each expected text begins "cannot read " and the path. Missing, wrong-type and folder paths
    // add the system's own wording; a device and an oversized file get fixed wording, the latter
    // naming the limit.
    const struct {
        fs::path path;
        std::size_t limit;
        std::string text;
    } cases[] = {
        {dir / "missing", 10, "cannot read " + (dir / "missing").string() + ": No such file or directory"},
        {dir / "ten" / "x", 10, "cannot read " + (dir / "ten" / "x").string() + ": Not a directory"},
        {dir, 10, "cannot read " + dir.string() + ": Is a directory"},
        {"/dev/null", 10, "cannot read /dev/null: not a regular file"},
        {dir / "ten", 9, "cannot read " + (dir / "ten").string() + ": larger than 9 bytes"},
    };
    for (const auto& c : cases) {
        const qnd::ReadResult r = qnd::read_regular_file(c.path, c.limit);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(qnd::read_failure_text(c.path, r, c.limit), c.text);
    }
}

TEST(ReadRegularFile, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    const fs::path fifo = qnd::test::scratch_dir() / "pipe";
    // Opening a FIFO for reading normally blocks until a writer appears; the five-second bound
    // checks that the reader refuses it without opening it that way.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(qnd::read_regular_file(fifo, 10).status, qnd::ReadStatus::NotRegular);
    EXPECT_FALSE(qnd::open_regular_file(fifo));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "r.REC", "old");
    EXPECT_EQ(qnd::replace_file(dir / "r.REC", "new content", qnd::NewFileMode::UserDefault).error, 0);
    EXPECT_EQ(slurp(dir / "r.REC"), "new content");
    // Only the target is left, so no temporary stayed behind.
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"r.REC"});
}

TEST(AtomicFile, AnAbandonedOrFailedWriteLeavesTheOldFileWhole) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "key.dat", "the old key");
    {
        // Destroyed at the closing brace without a commit.
        qnd::AtomicFile out(dir / "key.dat", qnd::NewFileMode::Private);
        ASSERT_TRUE(out.open());
        out.write("half");
    }  // never committed
    EXPECT_EQ(slurp(dir / "key.dat"), "the old key");

    // A file-size limit makes the write itself fail, as a full disk would.
    struct sigaction ignore {}, previous {};
    // The default action of SIGXFSZ ends the process. Ignored, the oversized write fails with
    // EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // A 4-byte cap, far below the 100000 bytes about to be written.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The old limit and handler are put back right after the call, before any expectation checks
    // the result.
    const qnd::ReplaceResult r = qnd::replace_file(dir / "key.dat", std::string(100000, 'x'), qnd::NewFileMode::Private);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(r.error, EFBIG);
    EXPECT_FALSE(r.replaced());
    EXPECT_EQ(slurp(dir / "key.dat"), "the old key");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"key.dat"});
}

TEST(AtomicFile, ALinkInTheTargetsPlaceIsReplacedNotFollowed) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "elsewhere", "not ours");
    // The target's name is a symbolic link to another file.
    fs::create_symlink(dir / "elsewhere", dir / "x.SEL");
    // The link itself is replaced by a regular file, and the file it pointed to keeps its content.
    EXPECT_EQ(qnd::replace_file(dir / "x.SEL", "sealed", qnd::NewFileMode::UserDefault).error, 0);
    EXPECT_EQ(slurp(dir / "elsewhere"), "not ours");
    EXPECT_FALSE(fs::is_symlink(dir / "x.SEL"));
    EXPECT_EQ(slurp(dir / "x.SEL"), "sealed");
}

TEST(AtomicFile, ModesFollowTheRequest) {
    const fs::path dir = qnd::test::scratch_dir();
    // The umask is fixed at 022, so UserDefault gives 0666 & ~022 = 0644. Private gives 0600, and
    // the old mask is restored at the end.
    const mode_t mask = ::umask(022);
    EXPECT_EQ(qnd::replace_file(dir / "private", "p", qnd::NewFileMode::Private).error, 0);
    EXPECT_EQ(mode_of(dir / "private"), 0600u);
    EXPECT_EQ(qnd::replace_file(dir / "user", "u", qnd::NewFileMode::UserDefault).error, 0);
    EXPECT_EQ(mode_of(dir / "user"), 0644u);
    put(dir / "kept", "k");
    ::chmod((dir / "kept").c_str(), 0640);
    // KeepExisting carries the old file's 0640 over to the new content.
    EXPECT_EQ(qnd::replace_file(dir / "kept", "k2", qnd::NewFileMode::KeepExisting).error, 0);
    EXPECT_EQ(mode_of(dir / "kept"), 0640u);
    ::umask(mask);
}

TEST(AtomicFile, AMissingFolderIsAnError) {
    const fs::path dir = qnd::test::scratch_dir();
    EXPECT_EQ(qnd::replace_file(dir / "no" / "such", "x", qnd::NewFileMode::Private).error, ENOENT);
}

TEST(AtomicFile, ANewEntryNeverReplacesAndCanTakeAnotherName) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "1.sel", "the first delivery");
    qnd::AtomicFile out(dir / "1.sel", qnd::NewFileMode::Private);
    ASSERT_TRUE(out.open());
    out.write("the second delivery");
    // commit_new refuses a name that already exists, with EEXIST, and leaves the existing file as
    // it was.
    EXPECT_FALSE(out.commit_new());
    EXPECT_EQ(out.error(), EEXIST);
    EXPECT_EQ(slurp(dir / "1.sel"), "the first delivery");

    // The written content stays with the object, so it can be committed under another name.
    out.retarget(dir / "2.sel");
    ASSERT_TRUE(out.commit_new()) << out.error();
    EXPECT_EQ(slurp(dir / "2.sel"), "the second delivery");
    EXPECT_EQ(mode_of(dir / "2.sel"), 0600u);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"1.sel", "2.sel"}));
}

TEST(AtomicFile, ANewEntryLeftUncommittedLeavesNothing) {
    const fs::path dir = qnd::test::scratch_dir();
    {
        qnd::AtomicFile out(dir / "1.sel", qnd::NewFileMode::Private);
        ASSERT_TRUE(out.open());
        out.write("x");
        // Another writer takes the name after open and before the commit, so commit_new must fail
        // rather than overwrite.
        put(dir / "1.sel", "someone else's");
        EXPECT_FALSE(out.commit_new());
    }  // the flushed temporary goes with its owner
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"1.sel"});
}

TEST(AtomicFile, AFileWrittenByNameElsewhereReplacesTheTargetOnlyAtTheCommit) {
    const fs::path dir = qnd::test::scratch_dir();
    put(dir / "DECL.SEL", "old sealed");
    {
        qnd::AtomicFile out(dir / "DECL.SEL", qnd::NewFileMode::UserDefault);
        ASSERT_TRUE(out.open());
        // hand_over gives the temporary's path so that other code can write it by name; the target
        // keeps its old content until commit.
        const fs::path temporary = out.hand_over();
        ASSERT_FALSE(temporary.empty());
        put(temporary, "written by another library");
        EXPECT_EQ(slurp(dir / "DECL.SEL"), "old sealed");
        ASSERT_TRUE(out.commit());
    }
    EXPECT_EQ(slurp(dir / "DECL.SEL"), "written by another library");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"DECL.SEL"});

    {
        qnd::AtomicFile out(dir / "DECL.SEL", qnd::NewFileMode::UserDefault);
        ASSERT_TRUE(out.open());
        // Filled but never committed; the destructor removes the temporary, so only the target
        // remains.
        put(out.hand_over(), "abandoned halfway");
    }  // never committed
    EXPECT_EQ(slurp(dir / "DECL.SEL"), "written by another library");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"DECL.SEL"});
}

TEST(AtomicFile, AKeyFileKeepsItsModeAndANewOneIsPrivate) {
    const fs::path dir = qnd::test::scratch_dir();
    const mode_t mask = ::umask(022);
    // A new file gets 0600, while the existing file below keeps its 0640.
    EXPECT_EQ(qnd::replace_file(dir / "new.dat", "n", qnd::NewFileMode::KeepExistingElsePrivate).error, 0);
    EXPECT_EQ(mode_of(dir / "new.dat"), 0600u);
    put(dir / "shared.dat", "s");
    ::chmod((dir / "shared.dat").c_str(), 0640);
    EXPECT_EQ(qnd::replace_file(dir / "shared.dat", "s2", qnd::NewFileMode::KeepExistingElsePrivate).error, 0);
    EXPECT_EQ(mode_of(dir / "shared.dat"), 0640u);
    ::umask(mask);
}
