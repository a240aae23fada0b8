#include "platform/gui/application.hpp"
#include "platform/gui/tests/probe_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using qnd::testing::ProbeProcess;

// Sets or clears environment variables for one scope.
class EnvironmentFor {
public:
    explicit EnvironmentFor(std::vector<std::pair<std::string, std::optional<std::string>>> values) {
        for (auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~EnvironmentFor() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    EnvironmentFor(const EnvironmentFor&) = delete;
    EnvironmentFor& operator=(const EnvironmentFor&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Application, TheTestMainsApplicationIsUsed) { EXPECT_TRUE(qnd::gui::ensure_application()); }

TEST(Application, MadeOnDemandOnlyWhereAGuiCanBeHad) {
    struct Case {
        const char* what;
        const char* mode;
        std::optional<std::string> display;
        std::optional<std::string> platform;
        std::string expected;  // "<gui> <answer>"
    };
    const Case cases[] = {
        {"no display: the cancelling answer", "ask", std::nullopt, std::nullopt, "0 7"},
        {"a local X display that is not there", "ask", ":987", std::nullopt, "0 7"},
        {"a platform named: a message box", "ask", std::nullopt, "offscreen", "1 6"},
        {"a console-only application already there", "ask-core", std::nullopt, "offscreen", "0 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EnvironmentFor env({{"DISPLAY", c.display},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"QT_QPA_PLATFORM", c.platform}});
        ProbeProcess probe(c.mode, "Deseja continuar?");
        EXPECT_EQ(probe.read_line(), c.expected);
        EXPECT_EQ(probe.wait(), 0);
    }
}

}  // namespace
