/*
 * Drives the window callback loaded from the GUI library against a fresh software medium in a
 * temporary folder. The tests check the labels it shows, the keys it queues and the progress it
 * reports, and one test logs on by typing into it. SetUp gives each run its own shared-section
 * prefix from the process id, opens the medium and installs the callback; TearDown closes the
 * window, uninstalls the callback and closes the medium.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "keymedia/qxsoft32.h"
#include "platform/loader.hpp"
#include "platform/testing/gui_testing.hpp"

namespace {

QWidget* callback_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Callback Window")) return w;
    return nullptr;
}

bool shows(QWidget* w, const QString& text) {
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text() == text) return true;
    return false;
}

class CallbackWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The prefix includes the process id, so parallel test runs never share a medium entry.
        setenv("QND_SHM_PREFIX", ("kitgui" + std::to_string(getpid())).c_str(), 1);
        folder_ = qnd::testing::temp_folder("kitgui");
        const std::string path = folder_ + "/kvt.dat";
        ASSERT_EQ(qx_on(&h_, get_media_struct_addr(2), path.c_str()), 0u);
        gui_ = qnd::Library::open("QXSOFT32GUI");
        ASSERT_TRUE(gui_.ok()) << gui_.error();
        window_ = gui_.function<qx_callback_fn>("qxsoft_window_callback");
        ASSERT_NE(window_, nullptr);
        qx_set_callback(window_);
    }
    void TearDown() override {
        // Event 2 deletes the window, so the next test starts without one.
        if (window_) window_(h_, 2, nullptr, 0);
        qx_set_callback(nullptr);
        qx_off(h_);
    }
    std::string folder_;
    uint32_t h_ = 0;
    qnd::Library gui_;
    qx_callback_fn window_ = nullptr;
};

TEST_F(CallbackWindowTest, ShowsThePromptsAndHandsTypedKeysToTheKit) {
    EXPECT_EQ(window_(h_, 1, nullptr, 8), 0u);
    QWidget* w = callback_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(shows(w, QStringLiteral("Logon")));
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    std::strcpy(user.user_name, "Maria Silva");
    window_(h_, 3, &user, 8);
    EXPECT_TRUE(shows(w, QStringLiteral("User ID: USER01")));
    EXPECT_TRUE(shows(w, QStringLiteral("User name: Maria Silva")));
    window_(h_, 10, nullptr, 1);
    EXPECT_TRUE(shows(w, QStringLiteral("Please enter your password")));
    window_(h_, 4, nullptr, 0);
    window_(h_, 4, nullptr, 0);
    window_(h_, 5, nullptr, 0);
    // Two echoes and one backspace leave one star.
    EXPECT_TRUE(shows(w, QStringLiteral("*|")));
    window_(h_, 13, nullptr, 1);
    EXPECT_TRUE(shows(w, QStringLiteral("Wrong password, try again")));
    qnd::testing::save_screenshot(w, "kit-callback-logon");

    // An empty queue answers the poll at once with 0.
    EXPECT_EQ(window_(h_, 14, nullptr, 0x2000), 0u);
    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_7);
    QTest::keyClick(w, Qt::Key_Return);
    // F1 has no character, but it is still queued as 0.
    QTest::keyClick(w, Qt::Key_F1);  // no character
    EXPECT_EQ(window_(h_, 14, nullptr, 0x2000), static_cast<uint32_t>('A'));
    EXPECT_EQ(window_(h_, 14, nullptr, 0x2000), static_cast<uint32_t>('7'));
    EXPECT_EQ(window_(h_, 14, nullptr, 0x2000), 13u);
    // The queued F1 entry comes back as 0.
    EXPECT_EQ(window_(h_, 14, nullptr, 0x2000), 0u);

    window_(h_, 9, nullptr, 4);
    window_(h_, 7, nullptr, 0);
    QProgressBar* bar = w->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    // Event 9 set a total of 4 and one step was counted: 100/4.
    EXPECT_EQ(bar->value(), 25);
    EXPECT_TRUE(shows(w, QStringLiteral("Repeatedly press keys for random number generation")));

    window_(h_, 12, nullptr, 0);
    EXPECT_TRUE(shows(w, QStringLiteral("Please press CR to confirm signature, ESC to abort")));
    qnd::testing::save_screenshot(w, "kit-callback-signature");

    window_(h_, 2, nullptr, 0);
    EXPECT_EQ(callback_window(), nullptr);
}

TEST_F(CallbackWindowTest, OffscreenTheBuiltInCallbackNeverWaits) {
    // With no callback installed, the kit's own default answers. No window appears, and a
    // non-blocking poll gets 27 at once.
    qx_set_callback(nullptr);
    EXPECT_EQ(DefaultCallback(h_, 1, nullptr, 8), 0u);
    EXPECT_EQ(callback_window(), nullptr);
    EXPECT_EQ(DefaultCallback(h_, 14, nullptr, 0x2000), 27u);
}

TEST_F(CallbackWindowTest, APasswordTypedIntoTheWindowLogsOn) {
    // Format and key the medium without keys, then log on by typing.
    ASSERT_EQ(qx_format(h_), 0u);
    user_details user{};
    std::strcpy(user.user_id, "USER01");
    ASSERT_EQ(qx_generate(h_, &user, nullptr, 0, "SENHA1", nullptr, nullptr, nullptr), 0u);
    // The zero-delay timer fires once qx_logon waits in the event loop. The lowercase keys reach
    // the kit as uppercase letters, matching the password given to qx_generate.
    QTimer::singleShot(0, [] {
        QWidget* w = callback_window();
        if (!w) return;
        QTest::keyClicks(w, QStringLiteral("senha1"));
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(qx_logon(h_, nullptr), 0u);
    EXPECT_EQ(qx_is_logged_on(h_), 0u);
}

}  // namespace
