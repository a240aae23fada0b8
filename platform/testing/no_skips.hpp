#pragma once
// Installed by every test main: a case that skips itself ends the program
// as a failure. A skip passes under CTest, so a broken kit or a missing
// library that made a case skip would go unseen. The listener hears of the
// end of a case before the default printer does, so "SKIPPED" never reaches
// the output that CTest reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qnd::testing {

class NoSkips : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Skipped()) return;
        std::printf("[  FAILED  ] %s.%s skipped itself; a skip is a failure here\n", info.test_suite_name(),
                    info.name());
        for (int i = 0; i < info.result()->total_part_count(); ++i) {
            const char* why = info.result()->GetTestPartResult(i).message();
            if (why != nullptr && *why != '\0') std::printf("  %s\n", why);
        }
        std::fflush(stdout);
        std::exit(1);
    }
};

inline void refuse_skips() { ::testing::UnitTest::GetInstance()->listeners().Append(new NoSkips); }

}  // namespace qnd::testing
