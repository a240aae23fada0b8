#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "transmission/korvane32.hpp"

TEST(EnvironmentType, BothNamesAnswerTheConfiguredType) {
    EXPECT_EQ(KVVersaoQuendaloft(), QND_EXPECTED_ENVIRONMENT_TYPE);
    EXPECT_EQ(KVVERSAOQUENDALOFT(), QND_EXPECTED_ENVIRONMENT_TYPE);
}

TEST(Loading, NothingThatMayWaitRunsWhileTheLibraryLoads) {
    // A slow resolver would stall every program that loads the library (the
    // client's start, the core's calls): no host-name lookup and no library
    // of the key medium or the stream cipher until a call needs them.
    const std::string command = std::string(QND_LOAD_PROBE) + " " + QND_OUTPUT_DIR + "/libKorvane32.so";
    std::FILE* probe = ::popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, probe) != nullptr;
    EXPECT_EQ(::pclose(probe), 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "0 0 0\n");
}
