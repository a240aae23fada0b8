/*
 * Checks when ensure_application makes a Qt application and what a prompt answers, running each
 * case in a separate probe process under its own DISPLAY and QT_QPA_PLATFORM.
 */
#include "platform/gui/application.hpp"
#include "platform/gui/tests/probe_process.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using qnd::testing::ProbeProcess;

TEST(Application, TheTestMainsApplicationIsUsed) { EXPECT_TRUE(qnd::gui::ensure_application()); }

TEST(Application, MadeOnDemandOnlyWhereAGuiCanBeHad) {
    struct Case {
        const char* what;
        const char* mode;
        std::optional<std::string> display;
        std::optional<std::string> platform;
        // "0 7": no GUI and IDNO, the cancelling answer for YesNo. "1 7": an offscreen application
        // was made, yet the answer is still IDNO. For the password cases "0 0" means no
        // application and no secret given.
        std::string expected;  // "<gui> <answer>"
    };
    const Case cases[] = {
        {"no display: the cancelling answer", "ask", std::nullopt, std::nullopt, "0 7"},
        {"a local X display that is not there", "ask", ":987", std::nullopt, "0 7"},
        {"a platform that draws nowhere: an application, yet the cancelling answer", "ask", std::nullopt,
         "offscreen", "1 7"},
        {"a console-only application already there", "ask-core", std::nullopt, "offscreen", "0 7"},
        // A library's prompt in a program without Qt and without a desktop:
        // answered on the terminal, no application made, never ended by Qt.
        {"a platform that does not exist", "library-ask", std::nullopt, "no-such-platform", "0 7"},
        {"a platform that draws nowhere, no application yet", "library-ask", std::nullopt, "offscreen", "0 7"},
        {"a password prompt under a platform that does not exist", "library-secret", std::nullopt,
         "no-such-platform", "0 0"},
        {"a password prompt under a platform that draws nowhere", "library-secret", std::nullopt, "offscreen",
         "0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qnd::testing::ScopedEnv display("DISPLAY", c.display);
        // Always unset, so only DISPLAY and the platform decide whether a GUI can be had.
        const qnd::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        const qnd::testing::ScopedEnv qpa("QT_QPA_PLATFORM", c.platform);
        ProbeProcess probe(c.mode, "Deseja continuar?");
        EXPECT_EQ(probe.read_line(), c.expected);
        // A probe that crashed would report 128 plus the signal here.
        EXPECT_EQ(probe.wait(), 0);
    }
}

}  // namespace
