// The progress a long operation reports: whole 64 KiB units of the size,
// only on change; a size under one unit leaves the bar at 0.
#include "outside/pkwin32/pkwin32.h"
#include "packaging/sealed/engine.hpp"
#include "packaging/sealed/tests/sealed_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace qnd::sealed::testing {
namespace {

class SeenPercents : public ProgressSink {
public:
    void set_percent(int percent) override { seen.push_back(percent); }
    std::vector<int> seen;
};

int run_on(Operation op, const fs::path& source, const fs::path& destination, SeenPercents& sink) {
    engine().source = source.string();
    engine().destination = destination.string();
    char crc[11];
    engine().crc_out = crc;
    engine().cancel = kRunning;
    return run(op, sink);
}

TEST(Progress, AFileUnder64KiBLeavesTheBarAtZero) {
    const auto dir = scratch_folder("progress_small");
    ASSERT_EQ(seal(dir / "S.SEL", declaration(100)), 0);
    ASSERT_LT(content_of(declaration(100)).size(), 65536u);
    for (Operation op : {Operation::Validate, Operation::Decompress, Operation::Copy}) {
        SeenPercents sink;
        EXPECT_EQ(run_on(op, dir / "S.SEL", dir / "S.OUT", sink), kOk);
        EXPECT_TRUE(sink.seen.empty());
    }
}

TEST(Progress, RisesStepByStepToOneHundred) {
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

TEST(Progress, ALineLongerThanAnyRecordFailsTheContentCheckWithoutOverflow) {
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

// The decompressed stream is worked 64 KiB at a time: records whose CR LF
// lies on either side of a boundary (the CR the last byte of one buffer, the
// LF the first of the next), a lone CR inside a record as a buffer's last
// byte, "CR CR LF", and records of the longest length all validate, and
// decompress to the content the writer compressed.
TEST(Reading, RecordEndsOnEitherSideOfEveryBufferBoundary) {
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

}  // namespace
}  // namespace qnd::sealed::testing
