// The log of clients let go and of sessions without a delivery: at most one
// line a second per reason, the lines in between counted and the count
// written once the second is over, or when the server stops; and which
// connection's line goes where, counted for the stop line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/reception-server/refusals.hpp"
#include "tools/reception-server/session_record.hpp"

namespace {

using namespace std::chrono_literals;
using recepcao::Refusal;
using recepcao::RefusalLog;

class RefusalLogTest : public ::testing::Test {
protected:
    RefusalLog::Clock::time_point at(std::chrono::milliseconds t) const { return start_ + t; }
    std::vector<std::string> written_;
    RefusalLog log_{[this](std::string_view line) { written_.emplace_back(line); }};

private:
    RefusalLog::Clock::time_point start_ = RefusalLog::Clock::now();
};

TEST_F(RefusalLogTest, WritesOneLineASecondPerReasonAndCountsTheRest) {
    EXPECT_FALSE(log_.refused(Refusal::AddressConnections, "first", at(0ms)));
    EXPECT_EQ(log_.write_due(at(0ms)), std::nullopt) << "nothing held";
    // The next ones within the second are counted; the first of them says a
    // count is due, so that a thread of its own can wake the writer.
    EXPECT_TRUE(log_.refused(Refusal::AddressConnections, "second", at(100ms)));
    for (int i = 0; i < 500; ++i) EXPECT_FALSE(log_.refused(Refusal::AddressConnections, "more", at(200ms)));
    // Another reason has a second of its own.
    EXPECT_FALSE(log_.refused(Refusal::HandshakeTime, "other reason", at(300ms)));
    EXPECT_EQ(log_.write_due(at(999ms)), at(1000ms));
    EXPECT_EQ(written_, (std::vector<std::string>{"first", "other reason"}));

    EXPECT_EQ(log_.write_due(at(1000ms)), std::nullopt);
    ASSERT_EQ(written_.size(), 3u);
    EXPECT_EQ(written_[2],
              "reception-server: 501 more clients let go for connections per address in 1 s, not logged one by one");

    // Within a second of the count, a line is held again; alone in its
    // second, it is written as it is.
    EXPECT_TRUE(log_.refused(Refusal::AddressConnections, "alone", at(1500ms)));
    EXPECT_EQ(log_.write_due(at(1700ms)), at(2000ms));
    EXPECT_EQ(log_.write_due(at(2250ms)), std::nullopt);
    EXPECT_EQ(written_.back(), "alone");
    // A second after it, the next line is written at once.
    EXPECT_FALSE(log_.refused(Refusal::AddressConnections, "later", at(3250ms)));
    EXPECT_EQ(written_.back(), "later");
    EXPECT_EQ(written_.size(), 5u);
}

// A count nobody wrote in time goes out before the line that finds it due,
// and that line begins the next count; the stop writes what is held.
TEST_F(RefusalLogTest, ACountDueIsWrittenByTheNextLineOrTheStop) {
    (void)log_.refused(Refusal::UploadPace, "first", at(0ms));
    (void)log_.refused(Refusal::UploadPace, "held", at(10ms));
    (void)log_.refused(Refusal::UploadPace, "held", at(20ms));
    EXPECT_TRUE(log_.refused(Refusal::UploadPace, "late", at(1500ms)));
    EXPECT_EQ(written_, (std::vector<std::string>{
                            "first", "reception-server: 2 more clients let go for upload pace in 1.5 s, not logged one by one"}));
    (void)log_.refused(Refusal::FailedHandshake, "a", at(1600ms));
    (void)log_.refused(Refusal::FailedHandshake, "b", at(1601ms));
    (void)log_.refused(Refusal::FailedHandshake, "c", at(1602ms));
    log_.write_all(at(1700ms));
    EXPECT_EQ(written_, (std::vector<std::string>{
                            "first", "reception-server: 2 more clients let go for upload pace in 1.5 s, not logged one by one",
                            "a", "late",
                            "reception-server: 2 more clients let go for failed handshakes in 0.1 s, not logged one by one"}));
    EXPECT_EQ(log_.write_due(at(5000ms)), std::nullopt);
}

// Sessions that end without a delivery (a key exchange closed at once, a
// header that never came) are held as a reason of their own.
TEST_F(RefusalLogTest, SessionsWithoutADeliveryAreCountedApartFromTheRefusals) {
    EXPECT_FALSE(log_.undelivered("session one", at(0ms)));
    EXPECT_TRUE(log_.undelivered("session two", at(100ms)));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(log_.undelivered("more", at(200ms)));
    EXPECT_FALSE(log_.refused(Refusal::FailedHandshake, "a refusal", at(300ms)));
    EXPECT_EQ(log_.write_due(at(1000ms)), std::nullopt);
    EXPECT_EQ(written_, (std::vector<std::string>{
                            "session one", "a refusal",
                            "reception-server: 4 more sessions ended without a delivery in 1 s, not logged one by one"}));
}

// Each kind of connection's line, twice in one instant: written at once
// both times, or the second held; and what the stop line counts of it.
TEST(ConnectionLines, EachGoesWhereItsKindGoesAndIsCountedOnce) {
    struct Row {
        const char* name;
        bool session;
        std::uint64_t delivery;
        std::optional<Refusal> refusal;
        std::size_t written;  // of the two lines, at once
        std::uint64_t delivered, undelivered;
    };
    const Row rows[] = {
        {"before its key exchange, a scripted close", false, 0, std::nullopt, 2, 0, 0},
        {"a session with its delivery", true, 17, std::nullopt, 2, 2, 0},
        {"a session that ended without one", true, 0, std::nullopt, 1, 0, 2},
        {"a session let go during its upload", true, 0, Refusal::UploadPace, 1, 0, 0},
        {"a delivery let go in its close", true, 17, Refusal::CloseTime, 1, 2, 0},
    };
    for (const Row& row : rows) {
        std::vector<std::string> written;
        RefusalLog log([&](std::string_view line) { written.emplace_back(line); });
        recepcao::RefusalCounts counts;
        recepcao::SessionRecord record;
        record.peer = "127.0.0.1:4000";
        record.address = "127.0.0.1";
        record.session = row.session;
        record.delivery = row.delivery;
        const auto now = RefusalLog::Clock::now();
        record.accepted = now;
        if (row.refusal) {
            counts.count(*row.refusal);  // where the limit let it go
            record.refused(*row.refusal);
        }
        for (int i = 0; i < 2; ++i) (void)recepcao::log_ended(record, log, counts, now);
        EXPECT_EQ(written.size(), row.written) << row.name;
        EXPECT_EQ(counts.delivered(), row.delivered) << row.name;
        EXPECT_EQ(counts.undelivered(), row.undelivered) << row.name;
        EXPECT_EQ(counts.of(Refusal::UploadPace), row.refusal == Refusal::UploadPace ? 1u : 0u) << row.name;
        log.write_all(now);
        EXPECT_EQ(written.size(), 2u) << row.name << ": the held line is written at the stop";
    }
}

}  // namespace
