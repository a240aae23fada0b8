// The long operations through the engine, over both ways the decompressed
// stream can come (blocks from the compression library's own export, or
// one byte at a time through the vendor's interface): the same results,
// codes, output, progress and cancel. The progress a long operation
// reports: whole 64 KiB units of the size, only on change; a size under
// one unit leaves the bar at 0.
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/delivery.hpp"
#include "packaging/sealed/engine.hpp"
#include "packaging/sealed/tests/sealed_fixture.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

namespace qnd::sealed::testing {
namespace {

class SeenPercents : public ProgressSink {
public:
    void set_percent(int percent) override {
        seen.push_back(percent);
        if (cancel_at_first) engine().cancel = kCancelAsked;
    }
    std::vector<int> seen;
    bool cancel_at_first = false;
};

int run_on(Operation op, const fs::path& source, const fs::path& destination, SeenPercents& sink) {
    engine().source = source.string();
    engine().destination = destination.string();
    char crc[11];
    engine().crc_out = crc;
    engine().cancel = kRunning;
    return run(op, sink);
}

class EitherDelivery : public ::testing::TestWithParam<Delivery> {
protected:
    void SetUp() override { engine().delivery = GetParam(); }
    void TearDown() override { engine().delivery = available_delivery(); }
};

std::string delivery_name(const ::testing::TestParamInfo<Delivery>& info) {
    return info.param == Delivery::Blocks ? "blocks" : "bytes";
}

INSTANTIATE_TEST_SUITE_P(Delivery, EitherDelivery, ::testing::Values(Delivery::Blocks, Delivery::Bytes),
                         delivery_name);

TEST(Delivery, BlocksWhereTheLoadedLibraryHasThemAndBytesWhereItHasNot) {
    EXPECT_EQ(available_delivery(), Delivery::Blocks);
    EXPECT_EQ(block_export_beside(reinterpret_cast<const void*>(&_do_pkd)),
              reinterpret_cast<PkdBlocksFunction>(&qnd_do_pkd_blocks));
    // zlib's library has no such export; nor does it pass one on from the
    // libraries it depends on.
    EXPECT_EQ(block_export_beside(reinterpret_cast<const void*>(&::crc32)), nullptr);
    EXPECT_EQ(block_export_beside(nullptr), nullptr);
}

TEST_P(EitherDelivery, AFileUnder64KiBLeavesTheBarAtZero) {
    const auto dir = scratch_folder("progress_small");
    ASSERT_EQ(seal(dir / "S.SEL", declaration(100)), 0);
    ASSERT_LT(content_of(declaration(100)).size(), 65536u);
    for (Operation op : {Operation::Validate, Operation::Decompress, Operation::Copy}) {
        SeenPercents sink;
        EXPECT_EQ(run_on(op, dir / "S.SEL", dir / "S.OUT", sink), kOk);
        EXPECT_TRUE(sink.seen.empty());
    }
}

TEST_P(EitherDelivery, RisesStepByStepToOneHundred) {
    const auto dir = scratch_folder("progress_big");
    const auto records = declaration(6000);
    ASSERT_EQ(seal(dir / "B.SEL", records), 0);
    ASSERT_GT(content_of(records).size(), 10u * 65536u);
    for (Operation op : {Operation::Validate, Operation::Decompress, Operation::Copy}) {
        SeenPercents sink;
        EXPECT_EQ(run_on(op, dir / "B.SEL", dir / "B.OUT", sink), kOk);
        ASSERT_FALSE(sink.seen.empty());
        EXPECT_TRUE(std::is_sorted(sink.seen.begin(), sink.seen.end()));
        EXPECT_EQ(std::adjacent_find(sink.seen.begin(), sink.seen.end()), sink.seen.end()) << "only on change";
        EXPECT_EQ(sink.seen.back(), 100);
    }
}

TEST_P(EitherDelivery, ALineLongerThanAnyRecordFailsTheContentCheckWithoutOverflow) {
    // A sealed file whose entry holds one endless line (written around the
    // recording exports), behind a well-formed trailer.
    const auto dir = scratch_folder("progress_line");
    ASSERT_EQ(seal(dir / "G.SEL", declaration(1)), 0);
    const std::string good = read_file(dir / "G.SEL");
    const std::uint32_t k = static_cast<unsigned char>(good[good.size() - 12]) |
                            (static_cast<unsigned char>(good[good.size() - 11]) << 8);
    const std::string trailer = good.substr(good.size() - 12 - k);
    ASSERT_EQ(_init_pkc((dir / "L.SEL").c_str()), 0);
    ASSERT_EQ(_hdr_pkc("L.TMP"), 0);
    const std::string endless(20000, 'x');
    ASSERT_EQ(_do_pkc(endless.data(), static_cast<unsigned>(endless.size())), 0);
    ASSERT_EQ(_do_pkc("\r\n", 2), 0);
    ASSERT_EQ(_fls_pkc(), 0);
    ASSERT_EQ(_end_pkc(), 0);
    write_file(dir / "L.SEL", read_file(dir / "L.SEL") + trailer);
    SeenPercents sink;
    EXPECT_EQ(run_on(Operation::Validate, dir / "L.SEL", dir / "L.OUT", sink), kContentCrcMismatch);
}

// The decompressed stream is worked a piece at a time (64 KiB on the byte
// path, the codec's blocks on the other, whose bounds include every 64 KiB
// one): records whose CR LF lies on either side of a boundary (the CR the
// last byte of one piece, the LF the first of the next), a lone CR inside a
// record as a piece's last byte, "CR CR LF", and records of the longest
// length all validate, and decompress to the content the writer compressed.
TEST_P(EitherDelivery, RecordEndsOnEitherSideOfEveryBufferBoundary) {
    const auto dir = scratch_folder("boundaries");
    for (int shift = -3; shift <= 3; ++shift) {
        SCOPED_TRACE(shift);
        std::vector<std::string> records = {with_crc(header_body(160))};
        std::size_t content = 162;
        auto add = [&](const std::string& body) {
            records.push_back(with_crc(body));
            content += body.size() + 2;
        };
        // Filler records up to exactly `at` bytes of content.
        auto fill_to = [&](std::size_t at) {
            while (content + 3002 < at) add(std::string(3000, 'F'));
            add(std::string(at - content - 2, 'G'));
        };
        const std::size_t k = 65536;
        fill_to(k + static_cast<std::size_t>(shift) - 40);
        add(std::string(38, 'E'));  // its LF is byte k + shift - 1
        fill_to(2 * k + static_cast<std::size_t>(shift) - 20);
        add(std::string(19, 'L') + "\r" + std::string(10, 'M'));  // a lone CR at byte 2k + shift - 1
        fill_to(3 * k + static_cast<std::size_t>(shift) - 30);
        add(std::string(27, 'D') + "\r");  // CR CR LF, around the boundary
        add(std::string(4094, 'X'));       // the longest record
        add("\n" + std::string(20, 'N'));  // a record that starts with a lone LF
        const auto path = dir / ("B" + std::to_string(shift + 3) + ".SEL");
        ASSERT_EQ(seal(path, records), 0);
        SeenPercents sink;
        EXPECT_EQ(run_on(Operation::Validate, path, dir / "B.OUT", sink), kOk);
        EXPECT_EQ(run_on(Operation::Decompress, path, dir / "B.OUT", sink), kOk);
        EXPECT_TRUE(read_file(dir / "B.OUT") == content_of(records));
    }
}

// Both deliveries report the same percents, and the same codes on damaged
// files; a cancel asked at the first report stops either with 6009 and
// leaves no decompressed file.
TEST(Delivery, BothWaysGiveTheSameResultsProgressAndCancel) {
    const auto dir = scratch_folder("both_ways");
    const auto records = declaration(6000, 3);
    ASSERT_EQ(seal(dir / "W.SEL", records), 0);
    const std::string good = read_file(dir / "W.SEL");
    const std::uint32_t k = static_cast<unsigned char>(good[good.size() - 12]) |
                            (static_cast<unsigned char>(good[good.size() - 11]) << 8);
    const std::string archive = good.substr(0, good.size() - 12 - k);
    const std::string trailer = good.substr(good.size() - 12 - k);
    write_file(dir / "CUT.SEL", archive.substr(0, archive.size() - 40) + trailer);
    ASSERT_EQ(seal(dir / "OTHER.SEL", declaration(6000, 4)), 0);
    const std::string other = read_file(dir / "OTHER.SEL");
    const std::uint32_t k2 = static_cast<unsigned char>(other[other.size() - 12]) |
                             (static_cast<unsigned char>(other[other.size() - 11]) << 8);
    write_file(dir / "SWAPPED.SEL", other.substr(0, other.size() - 12 - k2) + trailer);

    struct Outcome {
        int result;
        std::vector<int> percents;
        bool output;
    };
    auto outcome = [&](Delivery d, Operation op, const char* name, bool cancel) {
        engine().delivery = d;
        fs::remove(dir / "OUT.TXT");
        SeenPercents sink;
        sink.cancel_at_first = cancel;
        const int r = run_on(op, dir / name, dir / "OUT.TXT", sink);
        return Outcome{r, sink.seen, fs::exists(dir / "OUT.TXT")};
    };
    struct Case {
        Operation op;
        const char* file;
        bool cancel;
        int expected;
    } cases[] = {
        {Operation::Validate, "W.SEL", false, kOk},
        {Operation::Decompress, "W.SEL", false, kOk},
        {Operation::Validate, "W.SEL", true, kCancelled},
        {Operation::Decompress, "W.SEL", true, kCancelled},
        {Operation::Validate, "CUT.SEL", false, kDecompressionFailed},
        {Operation::Decompress, "CUT.SEL", false, kDecompressionFailed},
        {Operation::Validate, "SWAPPED.SEL", false, kContentCrcMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.op == Operation::Validate ? " validated" : " decompressed") +
                     (c.cancel ? ", cancelled" : ""));
        const Outcome blocks = outcome(Delivery::Blocks, c.op, c.file, c.cancel);
        const Outcome bytes = outcome(Delivery::Bytes, c.op, c.file, c.cancel);
        EXPECT_EQ(blocks.result, c.expected);
        EXPECT_EQ(bytes.result, c.expected);
        EXPECT_EQ(blocks.output, c.op == Operation::Decompress && c.expected == kOk);
        EXPECT_EQ(bytes.output, blocks.output);
        if (c.cancel) {
            EXPECT_EQ(blocks.percents, std::vector<int>{blocks.percents.front()}) << "nothing after the cancel";
            EXPECT_EQ(bytes.percents, blocks.percents);
        } else {
            EXPECT_EQ(bytes.percents, blocks.percents);
        }
    }
    engine().delivery = available_delivery();
    EXPECT_EQ(run_on(Operation::Decompress, dir / "W.SEL", dir / "OUT.TXT", *std::make_unique<SeenPercents>()), kOk);
    EXPECT_TRUE(read_file(dir / "OUT.TXT") == content_of(records));
}

}  // namespace
}  // namespace qnd::sealed::testing
