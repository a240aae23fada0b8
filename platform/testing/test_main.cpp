// The main of every test that needs no GUI.
#include <gtest/gtest.h>

#include "platform/testing/no_skips.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qnd::testing::refuse_skips();
    return RUN_ALL_TESTS();
}
