// The message box behind the prompt service, shown directly: under the
// offscreen platform the service itself answers without a box.
#include "platform/gui/message_box.hpp"
#include "platform/gui/prompt.hpp"
#include "platform/latin1.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using SB = QMessageBox::StandardButton;

// Asks with the real box and, once it is up, lets `act` answer it. A box
// that never shows fails the test instead of hanging it.
int ask_and_act(const qnd::Prompt& prompt, const std::function<void(QMessageBox&)>& act) {
    // The default responder must be in place: a scripted one left behind would answer without a
    // box. Passing nullptr also restores the default.
    EXPECT_EQ(qnd::set_prompt_responder(nullptr), nullptr);
    QTimer timer;
    // The timer checks every 10 ms and gives up after 500 ticks, about 5 seconds.
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The box's exec runs a nested event loop, which keeps this timer firing while the box is
        // up.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer.stop();
            act(*box);
        } else if (++ticks > 500) {
            timer.stop();
            ADD_FAILURE() << "no message box showed";
        }
    });
    timer.start(10);
    // Calls the box directly, skipping the service, which under offscreen answers without showing
    // one.
    return qnd::gui::show_message_box(prompt);
}

qnd::Prompt prompt_with(qnd::Buttons buttons) {
    qnd::Prompt p;
    p.caption = "Quendaloft";
    p.text = "Deseja continuar?";
    p.buttons = buttons;
    return p;
}

TEST(MessageBox, EachButtonGivesItsAnswerAndEscapeTheCancellingOne) {
    struct Case {
        qnd::Buttons buttons;
        SB pressed;  // NoButton: Escape
        int answer;
    };
    // Escape gives the cancelling answer: IDOK for Ok alone, IDABORT for AbortRetryIgnore, and
    // IDCANCEL or IDNO for the others.
    const Case cases[] = {
        {qnd::Buttons::Ok, SB::Ok, qnd::IDOK},
        {qnd::Buttons::Ok, SB::NoButton, qnd::IDOK},
        {qnd::Buttons::OkCancel, SB::Ok, qnd::IDOK},
        {qnd::Buttons::OkCancel, SB::Cancel, qnd::IDCANCEL},
        {qnd::Buttons::OkCancel, SB::NoButton, qnd::IDCANCEL},
        {qnd::Buttons::YesNo, SB::Yes, qnd::IDYES},
        {qnd::Buttons::YesNo, SB::No, qnd::IDNO},
        {qnd::Buttons::YesNo, SB::NoButton, qnd::IDNO},
        {qnd::Buttons::YesNoCancel, SB::Yes, qnd::IDYES},
        {qnd::Buttons::YesNoCancel, SB::No, qnd::IDNO},
        {qnd::Buttons::YesNoCancel, SB::Cancel, qnd::IDCANCEL},
        {qnd::Buttons::YesNoCancel, SB::NoButton, qnd::IDCANCEL},
        {qnd::Buttons::RetryCancel, SB::Retry, qnd::IDRETRY},
        {qnd::Buttons::RetryCancel, SB::Cancel, qnd::IDCANCEL},
        {qnd::Buttons::RetryCancel, SB::NoButton, qnd::IDCANCEL},
        {qnd::Buttons::AbortRetryIgnore, SB::Abort, qnd::IDABORT},
        {qnd::Buttons::AbortRetryIgnore, SB::Retry, qnd::IDRETRY},
        {qnd::Buttons::AbortRetryIgnore, SB::Ignore, qnd::IDIGNORE},
        {qnd::Buttons::AbortRetryIgnore, SB::NoButton, qnd::IDABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "buttons " << static_cast<int>(c.buttons) << ", pressed "
                                          << static_cast<int>(c.pressed));
        const int answer = ask_and_act(prompt_with(c.buttons), [&](QMessageBox& box) {
            // The box shows exactly the buttons that prompt_buttons lists for the set.
            EXPECT_EQ(box.buttons().size(), static_cast<qsizetype>(qnd::gui::prompt_buttons(c.buttons).size()));
            if (c.pressed == SB::NoButton) {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                // ASSERT inside the lambda returns only from the lambda, so the case still ends
                // without a click, and the timer's 5-second limit then applies.
                ASSERT_NE(box.button(c.pressed), nullptr);
                box.button(c.pressed)->click();
            }
        });
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(MessageBox, ShowsLatin1TextsWithTheIconAndDefaultButton) {
    struct Case {
        qnd::Icon icon;
        QMessageBox::Icon shown;
        qnd::Buttons buttons;
        int default_button;
        SB expected_default;
    };
    // default_button indexes the set's buttons: for YesNo, 1 gives No; for OkCancel, 7 is out of
    // range and falls back to the first, Ok.
    const Case cases[] = {
        {qnd::Icon::None, QMessageBox::NoIcon, qnd::Buttons::Ok, 0, SB::Ok},
        {qnd::Icon::Information, QMessageBox::Information, qnd::Buttons::YesNo, 1, SB::No},
        {qnd::Icon::Warning, QMessageBox::Warning, qnd::Buttons::YesNoCancel, 2, SB::Cancel},
        {qnd::Icon::Error, QMessageBox::Critical, qnd::Buttons::AbortRetryIgnore, 1, SB::Retry},
        {qnd::Icon::Question, QMessageBox::Question, qnd::Buttons::OkCancel, 7, SB::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.icon));
        qnd::Prompt prompt = prompt_with(c.buttons);
        // Latin-1 bytes go in, and the box must show them as the matching Unicode text.
        prompt.caption = qnd::latin1(u8"Atenção").str();
        prompt.text = qnd::latin1(u8"Não foi possível gravar o recibo.").str();
        prompt.icon = c.icon;
        prompt.default_button = c.default_button;
        ask_and_act(prompt, [&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QString::fromUtf8(u8"Atenção"));
            EXPECT_EQ(box.text(), QString::fromUtf8(u8"Não foi possível gravar o recibo."));
            EXPECT_EQ(box.icon(), c.shown);
            EXPECT_EQ(box.defaultButton(), box.button(c.expected_default));
            // A prompt that is not system modal does not stay on top.
            EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            box.defaultButton()->click();
        });
    }
}

TEST(MessageBox, SystemModalStaysOnTopOfTheWholeApplication) {
    qnd::Prompt prompt = prompt_with(qnd::Buttons::Ok);
    prompt.system_modal = true;
    ask_and_act(prompt, [](QMessageBox& box) {
        // A system-modal prompt blocks the whole application and stays on top.
        EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box.button(SB::Ok)->click();
    });
}

// The box is a child of its owner, so deleting the owner while the box is up deletes the box too.
// show_message_box must survive that and return IDNO, the cancelling answer for YesNo.
TEST(MessageBox, OwnedByTheGivenWindowAndSafeWhenItCloses) {
    auto* owner = new QWidget;
    owner->show();
    qnd::Prompt prompt = prompt_with(qnd::Buttons::YesNo);
    prompt.owner = owner;
    QPointer<QWidget> watched = owner;
    const int answer = ask_and_act(prompt, [&](QMessageBox& box) {
        EXPECT_EQ(box.parentWidget(), owner);
        delete owner;  // takes the box with it
    });
    // Shows the owner really was destroyed.
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(answer, qnd::IDNO);
}

}  // namespace
