// The sealed-file library through its exports, as declaration programs and
// the core call it, under the offscreen platform.
#include "outside/pkwin32/pkwin32.h"
#include "platform/gui/qt_text.hpp"
#include "packaging/sealed/progress_dialog.hpp"
#include "packaging/sealed/tests/sealed_fixture.hpp"
#include "packaging/sealed/tramelon.h"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace qnd::sealed::testing {
namespace {

// Reads four little-endian bytes, the order put_le writes them in. The loop starts at the highest
// byte, so the bytes 0x0A 0x01 0x00 0x00 give 0x010A = 266.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}
// Reads eight little-endian bytes the same way, for the total at the very end of the file.
std::uint64_t u64_at(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

// ---------------------------------------------------------------- recording

TEST(Recording, SealsRecordsWithTheTrailerTheReaderExpects) {
    const auto dir = scratch_folder("seal");
    // The stem "12345678901" is cut to eight characters, so the entry is "12345678.TMP". No file
    // of that name beside the target may remain.
    const auto target = dir / "12345678901.SEL";
    const auto records = declaration(50);
    ASSERT_EQ(seal(target, records), 0);
    EXPECT_FALSE(fs::exists(dir / "12345678.TMP"));

    const std::string file = read_file(target);
    // The header text is the first record without its ten CRC digits.
    const std::string header = records[0].substr(0, records[0].size() - 10);
    const std::size_t m = header.size();
    // Trailer: header text (CRC at 101-110) + its CRC text + u32 m+10 + u64 total.
    ASSERT_GT(file.size(), m + 22);
    // The trailer is m header characters, 10 CRC digits, a 4-byte length and an 8-byte total, so
    // the file must be longer than m + 22. The total is the uncompressed size: every body plus 2.
    EXPECT_EQ(u64_at(file, file.size() - 8), content_of(records).size());
    // The stored length counts the header text and its CRC digits, which is how a reader finds
    // where the trailer starts.
    EXPECT_EQ(u32_at(file, file.size() - 12), m + 10);
    std::string expected_text = header;
    char running[16];
    std::snprintf(running, sizeof running, "%010lu", static_cast<unsigned long>(running_crc_of(records)));
    // The running CRC of every record replaces the ten characters at offset 101. The 160-character
    // header body has room for them.
    expected_text.replace(101, 10, running);
    EXPECT_EQ(file.substr(file.size() - 12 - m - 10, m), expected_text);
    // The trailer's CRC digits cover the header after the replacement, not the header as it was
    // recorded.
    EXPECT_EQ(file.substr(file.size() - 12 - 10, 10), crc_digits(expected_text));

    char out[4096];
    // BuscarCabecalho gives back that altered header text, not the first record as it was passed
    // in.
    EXPECT_EQ(BuscarCabecalho(target.c_str(), out), 0);
    EXPECT_EQ(std::string(out), expected_text);

    // The entry is named after the temporary file and holds every body + CR LF.
    ASSERT_EQ(_init_pkd(target.c_str()), 0);
    // The entry name is the one set by _hdr_pkc at the start, taken from the target's stem.
    EXPECT_STREQ(_get_fn_pkd(), "12345678.TMP");
    EXPECT_EQ(_end_pkd(), 0);
}

TEST(Recording, RefusedRecordsEndTheRecordingAndLeaveNothing) {
    const auto dir = scratch_folder("refused");
    const auto target = dir / "DECL.SEL";
    // A 122-character body is the shortest header these cases accept. A body of 121 is refused.
    const std::string good_header = with_crc(header_body(122));
    std::string bad_crc = with_crc("R1 CONTRIBUINTE");
    // Swapping the last digit between '0' and '1' always makes the CRC text differ from the
    // correct one.
    bad_crc.back() = bad_crc.back() == '0' ? '1' : '0';
    // The expected codes follow write_record's checks. Under ten characters fails the length
    // check. header_body(132) has no CRC appended, so its last ten 'H' characters cannot match. A
    // 4095-character body plus CR LF is 4097 bytes and overflows the buffer, while 4094 + 2 = 4096
    // fits.
    struct Case {
        const char* name;
        std::vector<std::string> records;
        int expected;
    } cases[] = {
        {"header of 121 characters", {with_crc(header_body(121))}, 6003},
        {"record under 10 characters", {good_header, "123456789"}, 6003},
        {"record CRC wrong", {good_header, bad_crc}, 6005},
        {"header CRC wrong", {header_body(132)}, 6005},
        {"record too long for its buffer", {good_header, with_crc(std::string(4095, 'x'))}, 6003},
    };
    for (const auto& c : cases) {
        // Every case can start a new recording because the failure in the previous case already
        // abandoned the old one.
        ASSERT_EQ(IniciarGravacao(target.c_str()), 0) << c.name;
        int result = 0;
        for (const auto& r : c.records)
            if ((result = GravarRegistro(r.c_str())) != 0) break;
        EXPECT_EQ(result, c.expected) << c.name;
        // Even a good header gets 6004 here, which shows the refused record ended the recording
        // rather than leaving it open.
        EXPECT_EQ(GravarRegistro(good_header.c_str()), 6004) << c.name << ": the recording must be over";
        EXPECT_FALSE(fs::exists(dir / "DECL.TMP")) << c.name;
        // abandon released the replacement, so neither our work file nor a target exists.
        EXPECT_FALSE(fs::exists(target)) << c.name;
    }
    // 122 characters is a header; 4094 a record.
    EXPECT_EQ(seal(target, {good_header, with_crc(std::string(4094, 'y'))}), 0);
}

TEST(Recording, CallsOutOfOrder) {
    const auto dir = scratch_folder("order");
    // Cancelling with nothing open succeeds. abandon ends the compression session only while a
    // recording is open.
    EXPECT_EQ(CancelarGravacao(), 0);
    EXPECT_EQ(GravarRegistro(with_crc(header_body(150)).c_str()), 6004);
    EXPECT_EQ(FinalizarGravacao(), 6004);
    ASSERT_EQ(seal(dir / "A.SEL", declaration(2)), 0);
    // A successful finish clears the recording flag, so a second finish is refused.
    EXPECT_EQ(FinalizarGravacao(), 6004);
    // A finish with no record at all makes no sealed file.
    ASSERT_EQ(IniciarGravacao((dir / "EMPTY.SEL").c_str()), 0);
    // Without a header record, finish abandons instead of sealing, and it leaves neither the
    // target nor a work file.
    EXPECT_NE(FinalizarGravacao(), 0);
    EXPECT_FALSE(fs::exists(dir / "EMPTY.SEL"));
    EXPECT_FALSE(fs::exists(dir / "EMPTY.TMP"));
    // A folder that does not exist.
    EXPECT_EQ(IniciarGravacao((dir / "none" / "B.SEL").c_str()), 6001);
}

TEST(Recording, AnExistingTargetIsReplacedOnlyAtTheSuccessfulFinish) {
    const auto dir = scratch_folder("replace");
    const auto target = dir / "OLD.SEL";
    write_file(target, "previous sealed file");
    const auto records = declaration(3);
    ASSERT_EQ(IniciarGravacao(target.c_str()), 0);
    ASSERT_EQ(GravarRegistro(records[0].c_str()), 0);
    // Records go to our own file beside the target, so the target keeps its old bytes until the
    // finish.
    EXPECT_EQ(read_file(target), "previous sealed file");
    EXPECT_EQ(CancelarGravacao(), 0);
    EXPECT_EQ(read_file(target), "previous sealed file");
    // The only entry left in the folder is the old target, which shows the cancel removed our
    // file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no file of ours stays";

    ASSERT_EQ(seal(target, records), 0);
    // The finish renamed the whole new sealed file over the old one.
    EXPECT_EQ(ValidarArquivo(nullptr, target.c_str()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(Recording, AFileOrALinkUnderTheEntrysNameBesideTheTargetIsLeftAlone) {
    // The entry is named "DECL.TMP"; a user's file of that name, or a link
    // there to another file, must come out of a recording untouched.
    const auto records = declaration(3);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        const auto dir = scratch_folder(link ? "link_beside" : "file_beside");
        write_file(dir / "elsewhere", "the link's target");
        if (link) {
            // The link sits at the entry's name and points to another file whose content must
            // survive.
            fs::create_symlink(dir / "elsewhere", dir / "DECL.TMP");
        } else {
            write_file(dir / "DECL.TMP", "the user's own");
        }
        // Sealing still succeeds because the work file is created for this recording alone and
        // never opened by the entry's name.
        ASSERT_EQ(seal(dir / "DECL.SEL", records), 0);
        EXPECT_EQ(ValidarArquivo(nullptr, (dir / "DECL.SEL").c_str()), 0);
        EXPECT_EQ(read_file(dir / "elsewhere"), "the link's target");
        // The link stays a link and is not replaced by a regular file.
        EXPECT_EQ(fs::is_symlink(dir / "DECL.TMP"), link);
        if (!link) {
            EXPECT_EQ(read_file(dir / "DECL.TMP"), "the user's own");
        }
        ASSERT_EQ(_init_pkd((dir / "DECL.SEL").c_str()), 0);
        // The entry is still named DECL.TMP: the name is only a label inside the archive, not a
        // file that was used.
        EXPECT_STREQ(_get_fn_pkd(), "DECL.TMP");
        EXPECT_EQ(_end_pkd(), 0);
        // A cancelled recording leaves them too.
        ASSERT_EQ(IniciarGravacao((dir / "DECL.SEL").c_str()), 0);
        EXPECT_EQ(CancelarGravacao(), 0);
        EXPECT_EQ(read_file(dir / "elsewhere"), "the link's target");
        // The cancel removes only our own work file, so the user's file or link is still there.
        EXPECT_EQ(fs::exists(dir / "DECL.TMP"), true);
    }
}

TEST(Recording, ALinkInTheTargetsPlaceIsReplacedNotWrittenThrough) {
    const auto dir = scratch_folder("link_target");
    write_file(dir / "elsewhere", "not a sealed file of ours");
    fs::create_symlink(dir / "elsewhere", dir / "DECL.SEL");
    ASSERT_EQ(seal(dir / "DECL.SEL", declaration(3)), 0);
    // The rename replaces the link itself, so the target becomes a regular file and the file the
    // link pointed to keeps its content.
    EXPECT_FALSE(fs::is_symlink(dir / "DECL.SEL"));
    EXPECT_EQ(ValidarArquivo(nullptr, (dir / "DECL.SEL").c_str()), 0);
    EXPECT_EQ(read_file(dir / "elsewhere"), "not a sealed file of ours");
}

TEST(Recording, ATargetNamedLikeItsTemporaryFileIsKeptUntilTheFinish) {
    const auto dir = scratch_folder("tmp_target");
    // Stem "OLD" plus ".TMP" gives back the target's own name, so the entry name and the target
    // coincide.
    const auto target = dir / "OLD.TMP";
    write_file(target, "previous sealed file");
    const auto records = declaration(3);
    ASSERT_EQ(IniciarGravacao(target.c_str()), 0);
    ASSERT_EQ(GravarRegistro(records[0].c_str()), 0);
    // The target is not used as the work file, so it keeps the old bytes until the finish.
    EXPECT_EQ(read_file(target), "previous sealed file");
    EXPECT_EQ(CancelarGravacao(), 0);
    EXPECT_EQ(read_file(target), "previous sealed file");

    ASSERT_EQ(seal(target, records), 0);
    EXPECT_EQ(fs::directory_iterator(dir)->path().filename(), "OLD.TMP");
    // Once the rename is done, the folder holds only the target and no second file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_EQ(ValidarArquivo(nullptr, target.c_str()), 0);
    ASSERT_EQ(_init_pkd(target.c_str()), 0);
    EXPECT_STREQ(_get_fn_pkd(), "OLD.TMP");
    EXPECT_EQ(_end_pkd(), 0);
}

// ------------------------------------------------------------------ reading

struct Sealed {
    // Holds a sealed file's path, the records written into it and its bytes as written, so damaged
    // copies can be built from the bytes.
    fs::path path;
    std::vector<std::string> records;
    std::string bytes;
};

Sealed make_sealed(const fs::path& dir, const std::string& name, std::size_t count, std::uint32_t seed = 1) {
    Sealed s{dir / name, declaration(count, seed), {}};
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failure is still reported.
    EXPECT_EQ(seal(s.path, s.records), 0);
    s.bytes = read_file(s.path);
    return s;
}

// The stored length is m + 10, and 12 more bytes hold the length and the total. A 160-character
// header gives 170 + 12 = 182 bytes.
std::size_t trailer_size(const Sealed& s) { return u32_at(s.bytes, s.bytes.size() - 12) + 12; }

TEST(Reading, ValidatesDecompressesAndCopiesWithCrc) {
    const auto dir = scratch_folder("read");
    const Sealed s = make_sealed(dir, "GOOD.SEL", 400);
    EXPECT_EQ(ValidarArquivo(nullptr, s.path.c_str()), 0);

    EXPECT_EQ(DescompactarArquivo(nullptr, s.path.c_str(), (dir / "GOOD.TXT").c_str()), 0);
    EXPECT_EQ(read_file(dir / "GOOD.TXT"), content_of(s.records));

    char crc[11] = "xxxxxxxxxx";
    // The copy writes the CRC of the whole sealed file's bytes into `crc` as ten digits.
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, s.path.c_str(), (dir / "COPY.SEL").c_str(), crc), 0);
    EXPECT_EQ(read_file(dir / "COPY.SEL"), s.bytes);
    EXPECT_EQ(std::string(crc), crc_digits(s.bytes));

    // Onto itself: the file stays whole and its CRC is given.
    char own[11] = "xxxxxxxxxx";
    // Source and destination are the same path here.
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, s.path.c_str(), s.path.c_str(), own), 0);
    EXPECT_EQ(read_file(s.path), s.bytes);
    EXPECT_EQ(std::string(own), crc_digits(s.bytes));
    EXPECT_EQ(ValidarArquivo(nullptr, s.path.c_str()), 0);
}

TEST(Reading, ANamedPipeOrADeviceIsRefusedAtOnce) {
    const auto dir = scratch_folder("not_regular");
    const auto pipe = dir / "DECL.SEL";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    char out[4096];
    char crc[11] = {};
    // A pipe nobody writes to would hold every reader for ever.
    for (const fs::path& p : {pipe, fs::path("/dev/zero")}) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(BuscarCabecalho(p.c_str(), out), 6008);
        EXPECT_EQ(ValidarArquivo(nullptr, p.c_str()), 6008);
        EXPECT_EQ(DescompactarArquivo(nullptr, p.c_str(), (dir / "X.TXT").c_str()), 6008);
        EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, p.c_str(), (dir / "COPY").c_str(), crc), 6008);
        EXPECT_EQ(_init_pkd(p.c_str()), -1);
    }
    EXPECT_FALSE(fs::exists(dir / "X.TXT"));
    EXPECT_FALSE(fs::exists(dir / "COPY"));
}

TEST(Reading, DamagedFilesGiveTheirCodes) {
    const auto dir = scratch_folder("damaged");
    const Sealed s = make_sealed(dir, "A.SEL", 300, 1);
    // Every declaration starts with the same header_body(160), but a different seed gives other
    // records, so the running CRC and the trailer differ.
    const Sealed other = make_sealed(dir, "B.SEL", 300, 2);  // same header, other records
    const std::size_t tail = trailer_size(s);
    const std::string archive = s.bytes.substr(0, s.bytes.size() - tail);
    const std::string trailer = s.bytes.substr(s.bytes.size() - tail);

    // Overwrites only the little-endian length field at size - 12, leaving the header text and its
    // CRC as they were.
    auto with_length = [&](std::uint32_t k) {
        std::string b = s.bytes;
        for (int i = 0; i < 4; ++i) b[b.size() - 12 + i] = static_cast<char>((k >> (8 * i)) & 0xFF);
        return b;
    };
    // A trailer whose header text is `m` characters: the longest the
    // caller's buffer holds is 4,095.
    auto with_header_of = [&](std::size_t m) {
        std::string text = with_crc(std::string(m, 'H'));
        const auto k = static_cast<std::uint32_t>(text.size());
        for (int i = 0; i < 4; ++i) text += static_cast<char>((k >> (8 * i)) & 0xFF);
        // 4095 characters plus a terminator fill a 4096-byte buffer, so the header is read and
        // only validation fails. 4096 characters are refused with 6007.
        return archive + text + trailer.substr(trailer.size() - 8);
    };
    std::string header_altered = s.bytes;
    // Flips one bit at the sixth character of the header text, so its CRC digits no longer match.
    header_altered[archive.size() + 5] ^= 0x01;
    // A second archive that goes with a different trailer. Paired with s's trailer, only the
    // content check can notice.
    const std::string other_archive = other.bytes.substr(0, other.bytes.size() - trailer_size(other));

    // BuscarCabecalho reads only the trailer, so cases that damage only the archive give 0 there
    // and fail only at validation.
    struct Case {
        const char* name;
        std::string bytes;
        int header;      // BuscarCabecalho
        int validation;  // ValidarArquivo
    } cases[] = {
        {"header CRC wrong", header_altered, 6006, 6006},
        {"header length 0", with_length(0), 6007, 6007},
        {"header length 5", with_length(5), 6007, 6007},
        {"header length too large for the buffer", with_length(5000), 6007, 6007},
        {"header length past the start of the file", with_length(static_cast<std::uint32_t>(s.bytes.size())), 6007,
         6007},
        {"shorter than a trailer", "0123456789A", 6007, 6007},
        {"longest header the buffer holds", with_header_of(4095), 0, 6015},
        {"header one character longer", with_header_of(4096), 6007, 6007},
        {"records altered after sealing", other_archive + trailer, 0, 6015},
        {"stream cut", archive.substr(0, archive.size() - 40) + trailer, 0, 6014},
        {"no archive before the trailer", std::string(200, ' ') + trailer, 0, 6011},
    };
    for (const auto& c : cases) {
        const auto p = dir / "DAMAGED.SEL";
        write_file(p, c.bytes);
        char out[4096];
        EXPECT_EQ(BuscarCabecalho(p.c_str(), out), c.header) << c.name;
        EXPECT_EQ(ValidarArquivo(nullptr, p.c_str()), c.validation) << c.name;
        // Neither call may write to the file it reads.
        EXPECT_EQ(read_file(p), c.bytes) << c.name << ": reading never changes the file";
    }
    char out[4096];
    EXPECT_EQ(BuscarCabecalho((dir / "MISSING.SEL").c_str(), out), 6008);
    EXPECT_EQ(ValidarArquivo(nullptr, (dir / "MISSING.SEL").c_str()), 6008);
    EXPECT_EQ(DescompactarArquivo(nullptr, (dir / "MISSING.SEL").c_str(), (dir / "X.TXT").c_str()), 6008);

    write_file(dir / "CUT.SEL", archive.substr(0, archive.size() - 40) + trailer);
    // The cut stream gives 6014, and the partly written output is removed.
    EXPECT_EQ(DescompactarArquivo(nullptr, (dir / "CUT.SEL").c_str(), (dir / "CUT.TXT").c_str()), 6014);
    EXPECT_FALSE(fs::exists(dir / "CUT.TXT")) << "a failed decompression leaves no output";
    // The source is good, but the output folder does not exist, so the output cannot be created.
    EXPECT_EQ(DescompactarArquivo(nullptr, s.path.c_str(), (dir / "none" / "X.TXT").c_str()), 6013);
}

TEST(Reading, AFolderCannotBeOpenedAsASealedFile) {
    const auto dir = scratch_folder("folder");
    const auto folder = dir / "DECL.SEL";
    fs::create_directories(folder);
    char out[4096];
    char crc[11] = {};
    EXPECT_EQ(BuscarCabecalho(folder.c_str(), out), 6008);
    EXPECT_EQ(ValidarArquivo(nullptr, folder.c_str()), 6008);
    EXPECT_EQ(DescompactarArquivo(nullptr, folder.c_str(), (dir / "X.TXT").c_str()), 6008);
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, folder.c_str(), (dir / "COPY").c_str(), crc), 6008);
    EXPECT_FALSE(fs::exists(dir / "X.TXT"));
    // The source is refused first, so no output is created for it.
    EXPECT_FALSE(fs::exists(dir / "COPY")) << "the source is opened before the destination is made";
}

TEST(Reading, CopyFailures) {
    const auto dir = scratch_folder("copy");
    write_file(dir / "EMPTY", "");
    char crc[11] = {};
    write_file(dir / "OUT", "an earlier copy");
    // An empty source is refused with 6016, and the earlier output keeps its bytes.
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, (dir / "EMPTY").c_str(), (dir / "OUT").c_str(), crc), 6016);
    EXPECT_EQ(read_file(dir / "OUT"), "an earlier copy") << "a failed copy replaces nothing";
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, (dir / "NONE").c_str(), (dir / "OUT").c_str(), crc), 6008);
    write_file(dir / "SOME", "abc");
    // A good source with a missing destination folder gives 6013.
    EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, (dir / "SOME").c_str(), (dir / "no" / "OUT").c_str(), crc),
              6013);
}

TEST(Crc, MatchesZlib) {
    const std::string text = "123456789";
    unsigned running = 0;
    // A running value of 0 gives the same result as zlib starting from 0.
    EXPECT_EQ(Crc32(text.data(), 4, &running), ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), 4));
    // Continuing from the first call's value over the last five characters gives the known CRC-32
    // check value of "123456789". The parts chain exactly as one pass would.
    EXPECT_EQ(Crc32(text.data() + 4, 5, &running), 0xCBF43926u);
    EXPECT_EQ(running, 0xCBF43926u);
}

// ------------------------------------------------------------------ dialogs

// Watches for the progress dialog; notes what it shows, every value its bar
// takes, and optionally presses its Cancelar as soon as it appears. The
// dialog appears at once while it watches (unless `at_once` is false: then
// only after the usual moment).
class DialogWatch : public QObject {
public:
    // With at_once, the delay variable is set to "0" for the watch's lifetime, so the dialog
    // appears without waiting.
    explicit DialogWatch(bool cancel, bool at_once = true)
        : delay_("QND_PROGRESS_DELAY_MS", at_once ? std::optional<std::string>("0") : std::nullopt), cancel_(cancel) {
        // A filter on the application sees the Show event of every object, the dialog included,
        // wherever it is created.
        qApp->installEventFilter(this);
    }
    // Removed in the destructor, so a watch never sees dialogs from later cases.
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    QString title, text, button;
    int bar_minimum = -1, bar_maximum = -1, bar_value = -1;
    std::vector<int> bar_values;
    bool modal = false;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Only the Show event of the dialog named CProgressoDlg is examined. Returning false lets
        // every event through unchanged.
        if (event->type() != QEvent::Show || object->objectName() != QLatin1String("CProgressoDlg")) return false;
        auto* dialog = static_cast<QDialog*>(object);
        title = dialog->windowTitle();
        modal = dialog->isModal();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("text"))) text = label->text();
        auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("progress"));
        if (bar != nullptr) {
            bar_minimum = bar->minimum();
            bar_maximum = bar->maximum();
            bar_value = bar->value();
            // The connection is made after the starting value is read, so bar_values holds only
            // the changes that follow. The watch is the connection's context, so the connection
            // ends with it.
            QObject::connect(bar, &QProgressBar::valueChanged, this, [this](int v) { bar_values.push_back(v); });
        }
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancel"));
        if (cancel != nullptr) button = cancel->text();
        // The click happens while the dialog is being shown, so the cancel is asked for before any
        // progress.
        if (cancel_ && cancel != nullptr) cancel->click();
        qnd::testing::save_screenshot(dialog, "sealed_progress");
        return false;
    }

private:
    // Declared before cancel_, so the variable is set before the filter is installed in the
    // constructor body.
    qnd::testing::ScopedEnv delay_;
    bool cancel_;
};

TEST(Dialog, EachOperationShowsItsCaptionAndText) {
    const auto dir = scratch_folder("dialog");
    const Sealed s = make_sealed(dir, "D.SEL", 20);
    struct Case {
        const char* name;
        std::function<int()> call;
        std::string caption, text;
    } cases[] = {
        {"validation", [&] { return ValidarArquivo(nullptr, s.path.c_str()); },
         qnd::latin1(u8"Validação de arquivo").str(), qnd::latin1(u8"Verificando Integridade do Arquivo . . .").str()},
        {"decompression", [&] { return DescompactarArquivo(nullptr, s.path.c_str(), (dir / "D.TXT").c_str()); },
         qnd::latin1(u8"Descompactação de arquivo").str(), qnd::latin1(u8"Descompactando Arquivo . . .").str()},
        {"copy",
         [&] {
             // Ten CRC digits plus the terminator.
             char crc[11];
             return CriarCalcularCRCArquivoSelado(nullptr, s.path.c_str(), (dir / "C.SEL").c_str(), crc);
         },
         qnd::latin1(u8"Descompactação de arquivo").str(),
         qnd::latin1(u8"Preparando arquivo para transmissão . . .").str()},
    };
    for (const auto& c : cases) {
        DialogWatch watch(false);
        EXPECT_EQ(c.call(), 0) << c.name;
        // The expected Latin-1 text is turned into a QString so it can be compared with the window
        // title.
        EXPECT_EQ(watch.title, qnd::gui::from_latin1(c.caption)) << c.name;
        EXPECT_EQ(watch.text, qnd::gui::from_latin1(c.text)) << c.name;
        EXPECT_EQ(watch.button, QStringLiteral("&Cancelar"));
        EXPECT_TRUE(watch.modal);
        EXPECT_EQ(watch.bar_minimum, 0);
        EXPECT_EQ(watch.bar_maximum, 100);
        EXPECT_EQ(watch.bar_value, 0);
    }
}

TEST(Dialog, CancelStopsEachOperation) {
    const auto dir = scratch_folder("cancel");
    // 20000 records keep the work going long enough for the dialog to appear and cancel it.
    const Sealed s = make_sealed(dir, "BIG.SEL", 20000);
    {
        DialogWatch watch(true);
        EXPECT_EQ(ValidarArquivo(nullptr, s.path.c_str()), 6009);
    }
    {
        DialogWatch watch(true);
        EXPECT_EQ(DescompactarArquivo(nullptr, s.path.c_str(), (dir / "BIG.TXT").c_str()), 6009);
        EXPECT_FALSE(fs::exists(dir / "BIG.TXT")) << "a cancelled decompression leaves no output";
    }
    {
        DialogWatch watch(true);
        // After the cancel, the output buffer must still hold its earlier text: no CRC is written.
        char crc[11] = "untouched";
        write_file(dir / "COPY.SEL", "an earlier copy");
        EXPECT_EQ(CriarCalcularCRCArquivoSelado(nullptr, s.path.c_str(), (dir / "COPY.SEL").c_str(), crc), 6009);
        EXPECT_EQ(read_file(dir / "COPY.SEL"), "an earlier copy") << "a cancelled copy replaces nothing";
        EXPECT_STREQ(crc, "untouched");
    }
    // The next operation runs normally.
    EXPECT_EQ(ValidarArquivo(nullptr, s.path.c_str()), 0);
}

// The bar takes the work's percent a few times a second, however many
// 64 KiB steps the work has (about 55 here), and ends where the work ended.
TEST(Dialog, TheBarFollowsTheWorkAFewTimesASecondNotEveryStep) {
    const auto dir = scratch_folder("refresh");
    const Sealed s = make_sealed(dir, "BIG.SEL", 20000);
    // The content spans more than 50 steps of 64 KiB, far more steps than refreshes in a short
    // run.
    ASSERT_GT(content_of(s.records).size(), 50u * 65536u);
    // The copy works on the sealed bytes, so the sealed file itself must span several 64 KiB
    // steps.
    ASSERT_GT(s.bytes.size(), 4u * 65536u) << "the copy has steps of its own";
    struct Case {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"validation", [&] { return ValidarArquivo(nullptr, s.path.c_str()); }},
        {"decompression", [&] { return DescompactarArquivo(nullptr, s.path.c_str(), (dir / "BIG.TXT").c_str()); }},
        {"copy",
         [&] {
             char crc[11];
             return CriarCalcularCRCArquivoSelado(nullptr, s.path.c_str(), (dir / "COPY.SEL").c_str(), crc);
         }},
    };
    for (const auto& c : cases) {
        DialogWatch watch(false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.call(), 0) << c.name;
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(watch.bar_values.empty()) << c.name;
        EXPECT_EQ(watch.bar_values.back(), 100) << c.name;
        EXPECT_TRUE(std::is_sorted(watch.bar_values.begin(), watch.bar_values.end())) << c.name;
        // At most one value per refresh that could have come, and the last.
        const auto refreshes = static_cast<std::size_t>(took / CProgressoDlg::kRefresh);
        EXPECT_LE(watch.bar_values.size(), refreshes + 2) << c.name << " in " << refreshes << " refreshes";
    }
}

// Work of a few milliseconds ends before its dialog would appear: no
// dialog flashes, and the result is the work's, failures included.
TEST(Dialog, ShortWorkEndsBeforeItsDialogAppears) {
    const auto dir = scratch_folder("short");
    const Sealed s = make_sealed(dir, "S.SEL", 30);
    write_file(dir / "BAD.SEL", "not a sealed file at all, and too short to hold a trailer");
    // With the usual delay, a dialog that appeared would be cancelled and change the results, so
    // equal results mean none appeared.
    DialogWatch watch(true, false);  // would cancel any dialog that appeared
    EXPECT_EQ(ValidarArquivo(nullptr, s.path.c_str()), 0);
    EXPECT_EQ(DescompactarArquivo(nullptr, s.path.c_str(), (dir / "S.TXT").c_str()), 0);
    EXPECT_NE(ValidarArquivo(nullptr, (dir / "BAD.SEL").c_str()), 0);
    // An empty title means no Show event of the dialog was ever seen.
    EXPECT_TRUE(watch.title.isEmpty());
    EXPECT_EQ(read_file(dir / "S.TXT"), content_of(s.records));
}

TEST(Dialog, WithoutAGuiOnTheCallingThreadTheOperationRunsWithoutADialog) {
    const auto dir = scratch_folder("nogui");
    const Sealed s = make_sealed(dir, "N.SEL", 30);
    DialogWatch watch(true);  // would cancel any dialog that appeared
    int result = -1;
    // The call runs on a thread without the GUI. join makes `result` safe to read afterwards.
    std::thread([&] { result = ValidarArquivo(nullptr, s.path.c_str()); }).join();
    EXPECT_EQ(result, 0);
    // No dialog was shown, even though the watch would have cancelled one.
    EXPECT_TRUE(watch.title.isEmpty());
}

}  // namespace
}  // namespace qnd::sealed::testing
