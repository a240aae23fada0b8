// The log of clients let go: at most one line a second per reason, the
// lines in between counted and the count written once the second is over,
// or when the server stops.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/reception-server/refusals.hpp"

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

}  // namespace
