// Qt's own texts in Portuguese where this system makes the application, and
// a caller's application left with the translators it chose.
#include "platform/gui/application.hpp"
#include "platform/gui/qt_translations.hpp"
#include "platform/gui/tests/probe_process.hpp"
#include "platform/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace {

QString cancel_text() {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

QStringList yes_no_texts() {
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()};
}

// Takes this system's translator out of the test program's application again.
class Translated : public ::testing::Test {
protected:
    void TearDown() override {
        for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
};

TEST_F(Translated, InstalledOncePerApplication) {
    EXPECT_EQ(cancel_text(), QStringLiteral("Cancel"));
    // The test program made its own application: the platform leaves it alone.
    ASSERT_TRUE(qnd::gui::ensure_application());
    EXPECT_EQ(cancel_text(), QStringLiteral("Cancel"));

    ASSERT_TRUE(qnd::gui::install_qt_translations(*qApp));
    EXPECT_EQ(cancel_text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(yes_no_texts(), QStringList({QStringLiteral("&Sim"), QString::fromUtf8("&Não")}));
    ASSERT_TRUE(qnd::gui::install_qt_translations(*qApp));
    EXPECT_EQ(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(QtTranslations, AnApplicationTheLibrariesMakeSpeaksPortuguese) {
    const qnd::testing::ScopedEnv display("DISPLAY", std::nullopt);
    const qnd::testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const qnd::testing::ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
    // Whatever the user's locale: the system's texts are Portuguese anyway.
    const qnd::testing::ScopedEnv language("LANGUAGE", "en_US");
    const qnd::testing::ScopedEnv lang("LANG", "C.UTF-8");
    qnd::testing::ProbeProcess probe("cancel", "-");
    EXPECT_EQ(probe.read_line(), "Cancelar");
    EXPECT_EQ(probe.wait(), 0);
}

}  // namespace
