#pragma once
// Helpers for the platform tests: a scratch folder per test and an
// environment variable set for the length of one test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/scoped_env.hpp"

namespace qnd::test {

inline std::filesystem::path scratch_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(QND_TEST_TMP) / "platform" /
                                (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

using ScopedEnv = qnd::testing::ScopedEnv;

}  // namespace qnd::test
