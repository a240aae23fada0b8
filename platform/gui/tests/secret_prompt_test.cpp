// Secret prompts (passwords): answered by a script in tests, by a box that
// echoes nothing otherwise, cancelled where no window can be shown.
#include "platform/gui/message_box.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/secret_text.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

namespace {

using qnd::testing::ScriptedResponder;

// Like `prompt_of`, with the fixed "Quendaloft" caption. A secret prompt sets no buttons.
qnd::SecretPrompt secret_prompt(std::string text) {
    qnd::SecretPrompt p;
    p.caption = "Quendaloft";
    p.text = std::move(text);
    return p;
}

// A moved-from SecretText is checked to be empty. `assign` replaces the content, so "outra" gives
// size 5. After `clear`, `c_str()` still gives an empty C string.
TEST(SecretText, HoldsTheSecretUntilClearedAndMovesWithoutACopy) {
    qnd::SecretText s("abre-te");
    EXPECT_EQ(s.view(), "abre-te");
    EXPECT_STREQ(s.c_str(), "abre-te");
    qnd::SecretText moved(std::move(s));
    EXPECT_EQ(moved.view(), "abre-te");
    EXPECT_TRUE(s.empty());  // NOLINT: the moved-from secret is empty by design
    moved.assign("outra");
    EXPECT_EQ(moved.size(), 5u);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_STREQ(moved.c_str(), "");
}

// Secret and ordinary expectations share one queue. "Antes" has to be answered before either
// secret prompt.
TEST(ScriptedResponder, AnswersSecretPromptsInTheScriptsOrder) {
    ScriptedResponder script;
    script.expect("Antes", qnd::IDOK).expect_secret("Senha:", "s3nh4").expect_secret_cancelled("Senha:");
    EXPECT_EQ(qnd::tell("Quendaloft", "Antes"), qnd::IDOK);
    // The secret starts filled, to show that an answered prompt replaces the old value and a
    // cancelled one empties it.
    qnd::SecretText secret("resto de antes");
    EXPECT_TRUE(qnd::ask_secret(secret_prompt("Senha:"), secret));
    EXPECT_EQ(secret.view(), "s3nh4");
    EXPECT_FALSE(qnd::ask_secret(secret_prompt("Senha:"), secret));
    EXPECT_TRUE(secret.empty()) << "a cancelled prompt leaves no secret behind";
    // Only the two secret prompts are counted, not the ordinary "Antes".
    EXPECT_EQ(script.secrets_asked().size(), 2u);
}

// With nothing scripted, a secret prompt is refused and `ask_secret` gives false.
TEST(ScriptedResponder, ASecretPromptOutOfTurnFailsTheTestAndCancels) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedResponder script;
            qnd::SecretText secret;
            EXPECT_FALSE(qnd::ask_secret(secret_prompt("Senha da chave:"), secret));
        },
        "unexpected secret prompt: \"Senha da chave:\"");
    // An ordinary prompt where a secret was expected is refused and answered IDOK. The secret
    // expectation stays, and it still answers the later secret prompt.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedResponder script;
            script.expect_secret("Senha:", "x");
            EXPECT_EQ(qnd::tell("Quendaloft", "Senha:"), qnd::IDOK);
            qnd::SecretText secret;
            EXPECT_TRUE(qnd::ask_secret(secret_prompt("Senha:"), secret));
        },
        "unexpected prompt: caption \"Quendaloft\", text \"Senha:\"");
    // A temporary script is destroyed at once with its secret expectation unmet, which is
    // reported.
    EXPECT_NONFATAL_FAILURE({ ScriptedResponder().expect_secret("Senha:", "x"); },
                            "expected secret prompt never came: \"Senha:\"");
}

// Asks with the real box and lets `act` handle it once it is up.
bool ask_in_box(const std::function<void(QDialog&)>& act, qnd::SecretText& secret) {
    // With a responder installed, it would answer and no box would show.
    EXPECT_EQ(qnd::set_prompt_responder(nullptr), nullptr);
    QTimer timer;
    int ticks = 0;
    // Polls every 10 ms for a modal QDialog. The timer stops before `act` runs, so `act` is called
    // at most once. After 500 ticks, about 5 seconds, the test gives up and records a failure.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer.stop();
            act(*box);
        } else if (++ticks > 500) {
            timer.stop();
            ADD_FAILURE() << "no box showed";
        }
    });
    timer.start(10);
    // The box itself: the prompt service shows none under a platform that
    // draws nowhere, as the tests' is.
    return qnd::gui::show_secret_box(secret_prompt("Digite a senha:"), secret);
}

TEST(SecretBox, GivesWhatWasTypedWithoutShowingItAndNothingWhenCancelled) {
    qnd::SecretText secret;
    EXPECT_TRUE(ask_in_box(
        [](QDialog& box) {
            // The box's input line is found by its object name "secret".
            auto* line = box.findChild<QLineEdit*>(QStringLiteral("secret"));
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->echoMode(), QLineEdit::Password);
            line->insert(QString::fromLatin1("p\xE1ssaro 1"));  // keyClicks knows only ASCII
            QTest::keyClick(line, Qt::Key_Return);
        },
        secret));
    // The secret comes back as Latin-1 bytes, not UTF-8.
    EXPECT_EQ(secret.view(), "p\xE1ssaro 1") << "Latin-1, as the system's texts";

    // An old value, to show that a cancelled box empties the secret.
    secret.assign("antiga");
    EXPECT_FALSE(ask_in_box(
        [](QDialog& box) {
            QTest::keyClicks(box.findChild<QLineEdit*>(QStringLiteral("secret")), QStringLiteral("digitada"));
            // Escape cancels the dialog. What was typed is dropped and `ask_in_box` gives false.
            QTest::keyClick(&box, Qt::Key_Escape);
        },
        secret));
    EXPECT_TRUE(secret.empty());
}

// A secret prompt off the GUI thread: no box, a false answer, and the prompt text on stderr.
TEST(SecretBox, AwayFromTheGuiThreadTheAnswerIsCancelAndTheTextGoesToStderr) {
    ::testing::internal::CaptureStderr();
    bool given = true;
    qnd::SecretText secret;
    std::thread([&] { given = qnd::ask_secret(secret_prompt("Digite a senha:"), secret); }).join();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(given);
    EXPECT_NE(err.find("Digite a senha:"), std::string::npos);
}

}  // namespace
