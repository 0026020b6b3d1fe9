/*
 * Fills a virtual file dataset with 10,000 items and checks that the grid over it paints only the
 * panels in sight. It also checks that the painter is told which record is current, and that mouse
 * clicks, keys and the wheel keep the table's current record and the grid's top record in step.
 */
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "CloudTestSupport.h"
#include "WidgetTestApp.h"
#include "ui/VirtualFileGridViewerUnit.h"

namespace {

using namespace cloud;

// A grid over ten thousand files paints a screenful and follows its table's current record.
TEST(VirtualFileControlGrid, PaintsOnlyThePanelsInSightAndMovesTheCurrentRecord) {
    WidgetTestApp();
    QJsonArray items;
    for (int i = 1; i <= 10000; ++i)
        items.append(cloud_test::FileItem(QByteArray::number(i).constData()));
    TVirtualFileDataSet table;
    table.RefreshDataSet(items, 1);
    ui::TVirtualFileControlGrid grid;
    grid.resize(400, 350);
    grid.SetPanelHeight(100);
    grid.SetDataSource(&table);
    std::vector<int> painted;
    int current = -1;
    grid.SetPanelPainter([&](QPainter&, int record, const QRect&, bool isCurrent) {
        painted.push_back(record);
        if (isCurrent)
            current = record;
    });
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.viewport()->repaint();
    // Rows count whole panels: the viewport height divided by the 100-pixel panel height, rounded
    // down. One more, partly visible panel may also be painted.
    EXPECT_EQ(grid.RowCount(), grid.viewport()->height() / 100);
    EXPECT_LE(grid.PanelsPaintedLastTime(), grid.RowCount() + 1);
    EXPECT_EQ(painted.front(), 0);
    EXPECT_EQ(current, 0) << "the table's first record is current";
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible()) << "no scroll bar of its own";

    // y = 150 lies in the second panel (100 to 199), so the click makes record 1 current.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(10, 150));
    EXPECT_EQ(table.RecNo(), 1);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(table.RecNo(), 9999);
    // End moves to the last record and scrolls just far enough to make it the bottom panel.
    EXPECT_EQ(grid.TopRecord(), 10000 - grid.RowCount()) << "the current panel is in sight";
    painted.clear();
    grid.viewport()->repaint();
    EXPECT_EQ(painted.back(), 9999);
    EXPECT_LE(painted.size(), static_cast<size_t>(grid.RowCount() + 1));
    // PageUp moves the current record up by one screenful of rows.
    QTest::keyClick(&grid, Qt::Key_PageUp);
    EXPECT_EQ(table.RecNo(), 9999 - grid.RowCount());
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(grid.TopRecord(), 0);
    // A delta of -240 is two standard notches of 120, scrolling down. The top record moves to 2,
    // and the top-left point then hits it.
    QWheelEvent wheel(QPointF(5, 5), grid.viewport()->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    EXPECT_EQ(grid.TopRecord(), 2) << "a panel per notch";
    EXPECT_EQ(grid.RecordAt(QPoint(10, 10)), 2);
}

} // namespace
