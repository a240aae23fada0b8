// The main of every GUI test: the offscreen platform unless the caller chose
// another, one QApplication for the whole run, then the tests.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "platform/testing/no_skips.hpp"

namespace {

QtMessageHandler qt_default_handler = nullptr;

// The offscreen platform notes on every dialog that it cannot pass size
// hints on; that says nothing about the test.
void quieter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    qt_default_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qnd::testing::refuse_skips();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qt_default_handler = qInstallMessageHandler(quieter);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
