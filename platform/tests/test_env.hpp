#pragma once
// Helpers for the platform tests: a scratch folder per test and an
// environment variable set for the length of one test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scratch.hpp"

namespace qnd::test {

inline std::filesystem::path scratch_dir() { return qnd::testing::scratch_folder(); }

using ScopedEnv = qnd::testing::ScopedEnv;

}  // namespace qnd::test
