#include <gtest/gtest.h>

#include "transmission/korvane32.hpp"

TEST(EnvironmentType, BothNamesAnswerTheConfiguredType) {
    EXPECT_EQ(KVVersaoQuendaloft(), QND_EXPECTED_ENVIRONMENT_TYPE);
    EXPECT_EQ(KVVERSAOQUENDALOFT(), QND_EXPECTED_ENVIRONMENT_TYPE);
}
