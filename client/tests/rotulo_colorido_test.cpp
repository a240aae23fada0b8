/*
 * Checks CRotuloColorido, a label whose colours, font and clickability are set through its Definir
 * calls. It starts black on grey and only blinks after Piscar, swapping its text between the two
 * blink colours and showing itself if hidden. Size, weight and underline each change only their
 * own part of the font. It reports clicado only while a cursor is set.
 */
#include "client/rotulo_colorido.hpp"

#include "platform/testing/gui_testing.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace qnd::client {
namespace {

TEST(RotuloColorido, StartsBlackOnGreyAndKeepsItWithoutBlinking) {
    CRotuloColorido r;
    r.setText("x");
    r.show();
    EXPECT_EQ(r.cor_texto(), QColor(0, 0, 0));
    EXPECT_EQ(r.cor_fundo(), QColor(192, 192, 192));
    EXPECT_EQ(r.palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(r.piscando());
    // Blink colours alone start nothing.
    r.DefinirCorPiscar1(Qt::white);
    r.DefinirCorPiscar2(Qt::black);
    // A wait whose condition never holds is a 100 ms pause that keeps the event loop running, so a
    // timer started by setting the blink colours would have fired and changed the colours checked
    // below.
    qnd::testing::wait_until([] { return false; }, 100);
    EXPECT_EQ(r.cor_texto(), QColor(0, 0, 0));
    EXPECT_EQ(r.cor_fundo(), QColor(192, 192, 192));
}

TEST(RotuloColorido, FontFollowsSizeWeightAndUnderline) {
    CRotuloColorido r;
    r.DefinirTamanho(13);
    // The size is kept in tenths of a point: DefinirTamanho(13) stores 130, while the font gets
    // 13.0 points.
    EXPECT_EQ(r.tamanho_decimos(), 130);
    EXPECT_DOUBLE_EQ(r.font().pointSizeF(), 13.0);
    EXPECT_EQ(r.font().weight(), QFont::Normal);
    r.DefinirNegrito(true);
    EXPECT_EQ(r.font().weight(), QFont::Bold);
    EXPECT_FALSE(r.font().underline());
    r.DefinirSublinhado(true);
    EXPECT_TRUE(r.font().underline());
    // Turning bold off leaves underline and size as they were, because each setter touches only
    // its own font attribute.
    r.DefinirNegrito(false);
    EXPECT_EQ(r.font().weight(), QFont::Normal);
    EXPECT_TRUE(r.font().underline());
    EXPECT_DOUBLE_EQ(r.font().pointSizeF(), 13.0);
}

TEST(RotuloColorido, BlinksWhiteOnBlackAndShowsItself) {
    CRotuloColorido r;
    r.setText("aviso");
    r.hide();
    r.DefinirCorPiscar1(Qt::white);
    r.DefinirCorPiscar2(Qt::black);
    // The label is hidden just before, so the isVisible check after the first white frame shows
    // that blinking brings the label into view.
    r.Piscar(10);
    ASSERT_TRUE(qnd::testing::wait_until([&] { return r.cor_texto() == QColor(Qt::white); }));
    EXPECT_EQ(r.cor_fundo(), QColor(Qt::black));
    EXPECT_TRUE(r.isVisible());
    EXPECT_EQ(r.palette().color(QPalette::WindowText), QColor(Qt::white));
    ASSERT_TRUE(qnd::testing::wait_until([&] { return r.cor_texto() == QColor(Qt::black); }));
    EXPECT_EQ(r.cor_fundo(), QColor(Qt::black));  // the text vanishes into the background
    ASSERT_TRUE(qnd::testing::wait_until([&] { return r.cor_texto() == QColor(Qt::white); }));
}

TEST(RotuloColorido, ClicksReportOnlyWithACursor) {
    CRotuloColorido r;
    r.setText("link");
    r.resize(100, 20);
    r.show();
    QSignalSpy cliques(&r, &CRotuloColorido::clicado);
    // No cursor has been set yet, so the click is dropped and clicado is never emitted.
    QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(cliques.count(), 0);

    r.DefinirCursor(QCursor(Qt::PointingHandCursor));
    EXPECT_TRUE(r.clicavel());
    EXPECT_EQ(r.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(cliques.count(), 1);

    // Clearing the cursor with nullopt brings back the arrow and turns clicks off again, so this
    // click leaves the count at one.
    r.DefinirCursor(std::nullopt);
    EXPECT_FALSE(r.clicavel());
    EXPECT_EQ(r.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(cliques.count(), 1);
}

}  // namespace
}  // namespace qnd::client
