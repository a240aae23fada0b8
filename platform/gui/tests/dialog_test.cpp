// The pattern every GUI test follows: a dialog under the offscreen platform,
// its message boxes answered by a script, a screenshot when asked for.
#include "platform/gui/prompt.hpp"
#include "platform/latin1.hpp"
#include "platform/testing/gui_testing.hpp"
#include "platform/testing/scoped_env.hpp"
#include "platform/testing/scripted_responder.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The same Latin-1 bytes feed both the prompt and the script's expectations, so they match byte
// for byte.
constexpr auto kQuestion = qnd::latin1(u8"Confirma a transmissão da declaração?");

// Asks before doing anything, as the client's pages do.
class SendDialog : public QDialog {
public:
    SendDialog() {
        setWindowTitle(QStringLiteral("Quendaloft"));
        auto* layout = new QVBoxLayout(this);
        status = new QLabel(QString::fromUtf8(u8"Declaração pronta para envio."), this);
        send = new QPushButton(QStringLiteral("Transmitir"), this);
        layout->addWidget(status);
        layout->addWidget(send);
        QObject::connect(send, &QPushButton::clicked, this, [this] {
            qnd::Prompt prompt;
            prompt.caption = "Quendaloft";
            prompt.text = kQuestion.str();
            prompt.icon = qnd::Icon::Question;
            prompt.buttons = qnd::Buttons::YesNo;
            // The dialog is handed over as the owner, so the script can record it.
            prompt.owner = this;
            // Any answer other than IDYES counts as cancelled.
            const bool yes = qnd::ask(prompt) == qnd::IDYES;
            status->setText(yes ? QStringLiteral("Transmitida.") : QStringLiteral("Cancelada."));
        });
    }
    QLabel* status;
    QPushButton* send;
};

TEST(GuiTest, DialogPromptIsAnsweredByTheScript) {
    SendDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    qnd::testing::ScriptedResponder script;
    // Expectations are used in order: the first click gets IDNO, the second IDYES.
    script.expect(kQuestion.str(), qnd::IDNO).expect(kQuestion.str(), qnd::IDYES);
    QTest::mouseClick(dialog.send, Qt::LeftButton);
    EXPECT_EQ(dialog.status->text(), QStringLiteral("Cancelada."));
    QTest::mouseClick(dialog.send, Qt::LeftButton);
    EXPECT_EQ(dialog.status->text(), QStringLiteral("Transmitida."));
    ASSERT_EQ(script.seen().size(), 2u);
    // The owner reaches the responder unchanged.
    EXPECT_EQ(script.seen()[0].owner, &dialog);

    // Writes a file only when QND_SCREENSHOTS names a folder, as a later test checks.
    qnd::testing::save_screenshot(&dialog, "platform-send-dialog");
}

TEST(GuiTest, PromptInsideAModalDialogDoesNotBlock) {
    SendDialog dialog;
    qnd::testing::ScriptedResponder script;
    script.expect(kQuestion.str(), qnd::IDYES);
    // A zero-delay shot runs once exec's loop has started, so the click and its prompt happen
    // inside the modal loop.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.send->click();
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.status->text(), QStringLiteral("Transmitida."));
}

TEST(GuiTest, UnexpectedPromptInADialogFailsTheTest) {
    SendDialog dialog;
    dialog.show();
    // No expectation is set, so the responder reports "unexpected prompt" as a nonfatal failure,
    // and its answer is not IDYES, as the status shows.
    EXPECT_NONFATAL_FAILURE(
        {
            qnd::testing::ScriptedResponder script;
            dialog.send->click();
        },
        "unexpected prompt");
    EXPECT_EQ(dialog.status->text(), QStringLiteral("Cancelada."));
}

TEST(GuiTest, ScreenshotIsSavedOnlyWhenAFolderIsNamed) {
    SendDialog dialog;
    dialog.resize(320, 120);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // The folder does not exist yet, so save_screenshot must create it.
    const fs::path folder = fs::path(qnd::testing::temp_folder("shots")) / "not-yet-there";
    {
        const qnd::testing::ScopedEnv env("QND_SCREENSHOTS", folder.string());
        qnd::testing::save_screenshot(&dialog, "send-dialog");
    }
    const QImage shot(QString::fromStdString((folder / "send-dialog.png").string()), "PNG");
    ASSERT_FALSE(shot.isNull());
    // The saved image has the size of the widget's own grab.
    EXPECT_EQ(shot.size(), dialog.grab().size());

    {
        // With the variable unset nothing is written.
        const qnd::testing::ScopedEnv env("QND_SCREENSHOTS", std::nullopt);
        qnd::testing::save_screenshot(&dialog, "not-saved");
    }
    EXPECT_FALSE(fs::exists(folder / "not-saved.png"));
}

TEST(GuiTest, WaitUntilRunsTheEventLoop) {
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    // The 20 ms timer fires only because wait_until runs the event loop while it waits.
    EXPECT_TRUE(qnd::testing::wait_until([&] { return fired; }, 2000));
    // A predicate that never holds gives false once the 50 ms are up.
    EXPECT_FALSE(qnd::testing::wait_until([] { return false; }, 50));
}

}  // namespace
