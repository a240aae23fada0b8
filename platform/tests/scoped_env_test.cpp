// The tests' scoped environment variable: whatever the test does, the
// variable is as it was once the object is gone.
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Returns nullopt for an unset variable, so unset stays distinct from an empty value, which the
// last case relies on.
std::optional<std::string> value_of(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::nullopt : std::optional<std::string>(v);
}

TEST(ScopedEnv, PutsBackWhatWasThere) {
    const std::string name = "QND_SCOPED_ENV_" + std::to_string(getpid());
    const struct {
        std::optional<std::string> before;
        std::optional<std::string> during;
    } cases[] = {
        {std::nullopt, "set"},
        {std::nullopt, std::nullopt},
        {"old", "new"},
        {"old", std::nullopt},
        {"old", ""},
    };
    // Each case sets the starting state, with unsetenv for nullopt, before the guard applies its
    // own value or removal.
    for (const auto& c : cases) {
        if (c.before) setenv(name.c_str(), c.before->c_str(), 1);
        else unsetenv(name.c_str());
        {
            qnd::testing::ScopedEnv env(name.c_str(), c.during);
            EXPECT_EQ(value_of(name.c_str()), c.during);
        }
        EXPECT_EQ(value_of(name.c_str()), c.before) << c.before.value_or("(unset)");
    }
    // The name carries this pid; unsetting it keeps the test from leaving it in the environment.
    unsetenv(name.c_str());
}

}  // namespace
