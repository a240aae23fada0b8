/*
 * Tests of the scripted responder that answers prompts in tests, and of the prompt service when no
 * responder is set. A `ScriptedResponder` takes over answering for its lifetime and gives back the
 * one it replaced. It answers prompts in the order they were scripted, matching the whole text or
 * a fragment, and runs an optional action before it answers. It reports an unexpected prompt, or
 * an expected one that never came, as a non-fatal test failure. Without a responder, a prompt
 * asked away from the GUI thread, or under the offscreen platform, gets the cancelling answer and
 * its text is written to stderr.
 */
#include "platform/gui/prompt.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using qnd::testing::ScriptedResponder;

// Every prompt gets the caption "Quendaloft", which the failure messages below quote. Buttons
// default to Ok.
qnd::Prompt prompt_of(std::string text, qnd::Buttons buttons = qnd::Buttons::Ok) {
    qnd::Prompt p;
    p.caption = "Quendaloft";
    p.text = std::move(text);
    p.buttons = buttons;
    return p;
}

// The same question is scripted with two different answers, first IDNO and later IDYES. Both come
// out right only if expectations are used up in the order they were given, not looked up by text.
TEST(ScriptedResponder, AnswersExpectedPromptsInOrder) {
    const auto question = qnd::latin1(u8"Deseja gravar o recibo em disquete?");
    ScriptedResponder script;
    // `expect` and `expect_containing` return the responder, so a whole script can be chained in
    // one statement.
    script.expect(question.str(), qnd::IDNO)
        .expect_containing("recibo", qnd::IDRETRY)
        .expect(question.str(), qnd::IDYES);

    EXPECT_EQ(qnd::ask(prompt_of(question.str(), qnd::Buttons::YesNo)), qnd::IDNO);
    EXPECT_EQ(qnd::ask(prompt_of("Falha ao gravar o recibo.", qnd::Buttons::RetryCancel)), qnd::IDRETRY);
    EXPECT_EQ(qnd::ask(prompt_of(question.str(), qnd::Buttons::YesNo)), qnd::IDYES);

    // `seen()` records every prompt the script answered, with its text and buttons, in the order
    // asked.
    ASSERT_EQ(script.seen().size(), 3u);
    EXPECT_EQ(script.seen()[1].text, "Falha ao gravar o recibo.");
    EXPECT_EQ(script.seen()[1].buttons, qnd::Buttons::RetryCancel);
}

TEST(ScriptedResponder, RunsTheActionOfAPromptBeforeAnswering) {
    // The action sees the world before the answer reaches the caller, and may
    // script the next prompt itself.
    std::vector<std::string> events;
    ScriptedResponder script;
    // The action runs inside the first `ask` and adds the expectation that the second prompt has
    // to meet. Scripting it here, rather than up front, still works because it is in place before
    // the second prompt arrives.
    script.expect("Insira o disco 2.", qnd::IDOK, [&] {
        events.push_back("disk changed");
        script.expect_containing("disco 3", qnd::IDCANCEL, [&] { events.push_back("gave up"); });
    });
    EXPECT_EQ(qnd::ask(prompt_of("Insira o disco 2.", qnd::Buttons::OkCancel)), qnd::IDOK);
    events.push_back("answered");
    EXPECT_EQ(qnd::ask(prompt_of("Insira o disco 3.", qnd::Buttons::OkCancel)), qnd::IDCANCEL);
    // "disk changed" comes before "answered", which shows the action ran before `ask` returned to
    // the caller.
    EXPECT_EQ(events, (std::vector<std::string>{"disk changed", "answered", "gave up"}));
}

TEST(ScriptedResponder, TellIsAnOkPromptWithItsIcon) {
    ScriptedResponder script;
    // No answer is given, so the expectation's default answer is used. `tell` builds an Ok prompt,
    // and IDOK is the answer checked for it.
    script.expect(qnd::latin1(u8"Declaração transmitida.").str());
    EXPECT_EQ(qnd::tell("Quendaloft", qnd::latin1(u8"Declaração transmitida.").str(), qnd::Icon::Warning),
              qnd::IDOK);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].icon, qnd::Icon::Warning);
    EXPECT_EQ(script.seen()[0].buttons, qnd::Buttons::Ok);
}

// Nothing is scripted. The YesNoCancel prompt gets IDCANCEL, and the failure message quotes both
// the caption and the text.
TEST(ScriptedResponder, UnexpectedPromptFailsTheTestAndCancels) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedResponder script;
            EXPECT_EQ(qnd::ask(prompt_of("Arquivo inexistente.", qnd::Buttons::YesNoCancel)), qnd::IDCANCEL);
        },
        "unexpected prompt: caption \"Quendaloft\", text \"Arquivo inexistente.\"");
}

// The messages of the failures that `body` reports, caught so they do not
// fail this test.
template <class F>
std::vector<std::string> failures_of(F&& body) {
    ::testing::TestPartResultArray results;
    {
        // While `spy` is alive, failures reported on this thread go into `results` instead of
        // failing the running test. The scope ends before the messages are read.
        const ::testing::ScopedFakeTestPartResultReporter spy(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

// Case by case: "Arquivo" is not the whole of "Arquivo inexistente.". "Arquivo inexistente" lacks
// the final dot. The fragment match is case-sensitive, so "Arquivo" is not found in "arquivo
// inexistente.".
TEST(ScriptedResponder, TextMustMatchWhollyOrContainTheFragment) {
    // A prompt that does not match is refused, and the expectation it did
    // not meet is still reported at the end of the script.
    struct Case {
        bool whole;
        const char* wanted;
        const char* shown;
        const char* failure;
    };
    const Case cases[] = {
        {true, "Arquivo", "Arquivo inexistente.", "expected \"Arquivo\""},
        {true, "Arquivo inexistente", "Arquivo inexistente.", "expected \"Arquivo inexistente\""},
        {false, "Arquivo", "arquivo inexistente.", "expected one containing \"Arquivo\""},
    };
    // Each case expects exactly two failures: the refused prompt, naming the expectation it
    // missed, then the unmet expectation when the script ends. So a refused prompt does not use up
    // the expectation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        int answer = 0;
        const auto failures = failures_of([&] {
            ScriptedResponder script;
            if (c.whole) {
                script.expect(c.wanted, qnd::IDYES);
            } else {
                script.expect_containing(c.wanted, qnd::IDYES);
            }
            answer = qnd::ask(prompt_of(c.shown, qnd::Buttons::YesNo));
        });
        // IDNO is the cancelling answer for YesNo, the same pair listed in the table further down.
        EXPECT_EQ(answer, qnd::IDNO);
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_NE(failures[0].find(std::string("unexpected prompt: caption \"Quendaloft\", text \"") + c.shown),
                  std::string::npos);
        EXPECT_NE(failures[0].find(c.failure), std::string::npos);
        EXPECT_NE(failures[1].find("expected prompt never came"), std::string::npos);
    }
}

// Destroying a script that still holds an expectation is itself a failure, quoting the expected
// text.
TEST(ScriptedResponder, PromptThatNeverCameFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedResponder script;
            script.expect("Deseja imprimir o recibo?", qnd::IDYES);
        },
        "expected prompt never came: \"Deseja imprimir o recibo?\"");
}

// `inner` answers for as long as it lives. Afterwards `outer` answers again, and it saw only
// "depois", so the inner prompt never reached it.
TEST(ScriptedResponder, RestoresTheResponderItReplaced) {
    ScriptedResponder outer;
    outer.expect("depois");
    {
        ScriptedResponder inner;
        inner.expect("durante", qnd::IDCANCEL);
        EXPECT_EQ(qnd::ask(prompt_of("durante", qnd::Buttons::OkCancel)), qnd::IDCANCEL);
    }
    EXPECT_EQ(qnd::ask(prompt_of("depois")), qnd::IDOK);
    EXPECT_TRUE(outer.seen().size() == 1);
}

// The library is loaded with RTLD_LOCAL, so its copy of the prompt service does not share symbols
// with this program's copy. The script must still reach it.
TEST(ScriptedResponder, AnswersPromptsRaisedInsideAnotherLibrary) {
    // Each library links its own copy of the prompt service; the script must
    // still answer what they ask.
    void* lib = ::dlopen(QND_PROMPT_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto* probe_ask = reinterpret_cast<int (*)(const char*)>(::dlsym(lib, "probe_ask"));
    ASSERT_NE(probe_ask, nullptr);
    // Were the library's copy on its own, a real box would show: close it
    // rather than hang.
    QTimer closer;
    // Every 50 ms, if a modal widget is up, the test records a failure and closes it so the modal
    // loop returns and the test can go on.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "a message box showed instead of the script answering";
            box->close();
        }
    });
    closer.start(50);
    {
        ScriptedResponder script;
        script.expect("de dentro da biblioteca", qnd::IDYES);
        EXPECT_EQ(probe_ask("de dentro da biblioteca"), qnd::IDYES);
    }
    ::dlclose(lib);
}

// The table is the cancelling answer for each button set: Ok gives IDOK, AbortRetryIgnore gives
// IDABORT, YesNo gives IDNO, and the rest give IDCANCEL. A prompt asked on another thread must
// return exactly that.
TEST(PromptService, AwayFromTheGuiThreadGivesTheCancellingAnswerAndWritesTheText) {
    struct Case {
        qnd::Buttons buttons;
        int cancelling;
    };
    const Case cases[] = {
        {qnd::Buttons::Ok, qnd::IDOK},
        {qnd::Buttons::OkCancel, qnd::IDCANCEL},
        {qnd::Buttons::YesNo, qnd::IDNO},
        {qnd::Buttons::YesNoCancel, qnd::IDCANCEL},
        {qnd::Buttons::RetryCancel, qnd::IDCANCEL},
        {qnd::Buttons::AbortRetryIgnore, qnd::IDABORT},
    };
    // The Latin-1 bytes of the text, the form the prompt service is given.
    const auto text = qnd::latin1(u8"Não foi possível abrir o arquivo.");
    // Written for a Latin-1 terminal: the text's own bytes.
    const qnd::testing::ScopedEnv latin1_terminal("LC_ALL", "pt_BR.ISO-8859-1");
    for (const Case& c : cases) {
        EXPECT_EQ(qnd::cancelling_answer(c.buttons), c.cancelling);
        ::testing::internal::CaptureStderr();
        int answer = 0;
        // The thread is joined before the capture ends, so everything the prompt wrote is caught.
        std::thread([&] { answer = qnd::ask(prompt_of(text.str(), c.buttons)); }).join();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.cancelling);
        EXPECT_NE(err.find("Quendaloft"), std::string::npos);
        // Under the ISO-8859-1 locale, the Latin-1 bytes must appear unchanged. Under C.UTF-8,
        // only the UTF-8 spelling of the literal is looked for.
        EXPECT_NE(err.find(text.str()), std::string::npos);
    }
    // And for a UTF-8 terminal, in UTF-8.
    const qnd::testing::ScopedEnv utf8_terminal("LC_ALL", "C.UTF-8");
    ::testing::internal::CaptureStderr();
    std::thread([&] { (void)qnd::ask(prompt_of(text.str(), qnd::Buttons::Ok)); }).join();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Não foi possível abrir o arquivo."), std::string::npos);
}

// Runs on the GUI thread itself, so only the platform check keeps the prompt from opening a box.
TEST(PromptService, UnderAPlatformThatShowsNothingNoBoxWaits) {
    // The GUI thread of an offscreen application and no responder: a box
    // there would wait for ever. A timer fails the test if one ever shows.
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
    // `set_prompt_responder` returns the responder it replaces. Getting nullptr back asserts that
    // no responder is installed here.
    ASSERT_EQ(qnd::set_prompt_responder(nullptr), nullptr);
    QTimer watch;
    bool box_shown = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            box_shown = true;
            w->close();
        }
    });
    // The timer can only fire if something runs the event loop. A modal box would do so, and be
    // caught and closed here.
    watch.start(20);
    ::testing::internal::CaptureStderr();
    const int answer = qnd::ask(prompt_of("Deseja transmitir agora?", qnd::Buttons::YesNo));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(box_shown);
    // The cancelling answer for YesNo, with the text still written to stderr.
    EXPECT_EQ(answer, qnd::IDNO);
    EXPECT_NE(err.find("Deseja transmitir agora?"), std::string::npos);

    // A password prompt neither: it is cancelled and said on the terminal.
    qnd::SecretPrompt secret_prompt;
    secret_prompt.caption = "Quendaloft";
    secret_prompt.text = "Senha do arquivo de chaves:";
    qnd::SecretText secret;
    ::testing::internal::CaptureStderr();
    // The secret prompt is refused too: it returns false and writes its text to stderr, with no
    // box.
    EXPECT_FALSE(qnd::ask_secret(secret_prompt, secret));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Senha do arquivo de chaves:"), std::string::npos);
    EXPECT_FALSE(box_shown);
}

}  // namespace
