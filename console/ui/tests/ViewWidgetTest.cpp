#include "ui/ViewWidgetUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>

#include "console/PacketStoreUnit.h"
#include "WidgetTestApp.h"

namespace {

using namespace console;

// The fixture's widgets need the application before they are constructed.
struct TWithApp {
    TWithApp() { WidgetTestApp(); }
};

// Events sent straight to the widget, with Qt's primary devices.
void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

TLogEntry& Add(TPacketManager& packets, TView& view, TLogEntryType type, const QString& title,
               uint32_t color = varlo::clDefaultColor) {
    auto entry = std::make_unique<TLogEntry>();
    entry->SetLogEntryTypeValue(type);
    entry->SetTitle(title);
    entry->SetOrigin("shop", "pc1", "Main");
    entry->SetProcessId(4711);
    entry->SetThreadId(type == ltMessage ? 2 : 1);
    entry->SetColorValue(color);
    entry->SetTime(46000.5);
    TLogEntry& stored = *entry;
    packets.Add(std::move(entry));
    view.AddLogEntry(stored);
    return stored;
}

class ViewWidgetFixture : public ::testing::Test, private TWithApp {
protected:
    ViewWidgetFixture() {
        FView.Markers().Add("errors").SetColor(0x009E9AFF); // red swatch
        FView.Markers().Markers(0).Rules().SetLogEntryTypeFilterHides(false);
        FView.Markers().Markers(0).Rules().LogEntryTypeFilter() = {ltError};
        TMarker& warnings = FView.Markers().Add("warnings");
        warnings.SetColor(0x009AEBFF); // gold
        warnings.Rules().SetLogEntryTypeFilterHides(false);
        warnings.Rules().LogEntryTypeFilter() = {ltWarning};
        FWidget.resize(900, 420);
        FWidget.SetView(&FView);
    }
    void Fill() {
        Add(FPackets, FView, ltEnterMethod, "TOrderService.PlaceOrder");
        Add(FPackets, FView, ltMessage, "Validating order 1042");
        Add(FPackets, FView, ltEnterMethod, "TStock.Reserve");
        Add(FPackets, FView, ltWarning, "Stock low for item 77");
        Add(FPackets, FView, ltLeaveMethod, "TStock.Reserve");
        Add(FPackets, FView, ltError, "Payment gateway timed out");
        Add(FPackets, FView, ltComment, "Retry scheduled");
        Add(FPackets, FView, ltLeaveMethod, "TOrderService.PlaceOrder");
        Add(FPackets, FView, ltSeparator, "");
        Add(FPackets, FView, ltMessage, "Own colour from the application", 0x00E0FFE0);
        Add(FPackets, FView, ltResetCallstack, "");
        Add(FPackets, FView, ltDebug, "Idle");
    }
    QImage Grab() {
        FWidget.show();
        QApplication::processEvents();
        return FWidget.viewport()->grab().toImage();
    }
    QRgb PixelOfLine(const QImage& image, TLineIndex line) {
        const int y = (line - FView.TopLine()) * FView.RowHeight() + 2;
        return image.pixel(image.width() - 30, y);
    }
    TPacketManager FPackets;
    TView FView{&FPackets};
    ui::TViewWidget FWidget;
};

TEST_F(ViewWidgetFixture, PaintsMarkerAndOwnColours) {
    Fill();
    const QImage image = Grab();
    EXPECT_EQ(QColor(PixelOfLine(image, 5)), QColor(0xFF, 0x9A, 0x9E)); // error marker
    EXPECT_EQ(QColor(PixelOfLine(image, 3)), QColor(0xFF, 0xEB, 0x9A)); // warning marker
    EXPECT_EQ(QColor(PixelOfLine(image, 9)), QColor(0xE0, 0xFF, 0xE0)); // the entry's own
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        FWidget.resize(1300, 320);
        FView.SelectOnly(1);
        FView.ToggleBookmark(3);
        FView.SetExpanded(2, false);
        FWidget.setFocus();
        QApplication::processEvents();
        FWidget.grab().save(QString::fromLocal8Bit(dir) + "/view-widget.png");
    }
}

TEST_F(ViewWidgetFixture, ClickOnTheExpanderCollapses) {
    Fill();
    Grab();
    const int y = FView.RowHeight() / 2;
    const int x = FWidget.Header()->sectionViewportPosition(vcTitle) + 4 + 4;
    Click(FWidget.viewport(), QPoint(x, y));
    EXPECT_FALSE(FView.Rows().Expanded(0));
    EXPECT_EQ(FView.Rows().LineCount(), 12 - 6);
    EXPECT_EQ(FView.CellText(0, vcTitle), "TOrderService.PlaceOrder (5)");
    Click(FWidget.viewport(), QPoint(x, y));
    EXPECT_EQ(FView.Rows().LineCount(), 12);
}

TEST_F(ViewWidgetFixture, ClicksAndKeysSelect) {
    Fill();
    Grab();
    const int rowHeight = FView.RowHeight();
    Click(FWidget.viewport(), QPoint(400, rowHeight * 2 + 5));
    EXPECT_EQ(FView.ActiveRow(), 2);
    Click(FWidget.viewport(), QPoint(400, rowHeight * 4 + 5), Qt::ShiftModifier);
    EXPECT_EQ(FView.Rows().SelectedCount(), 3);
    Key(&FWidget, Qt::Key_Down);
    EXPECT_EQ(FView.ActiveRow(), 5);
    EXPECT_EQ(FView.Rows().SelectedCount(), 1);
    Key(&FWidget, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(FView.ActiveRow(), 11);
}

TEST_F(ViewWidgetFixture, RightClickSelectsTheRowAndAsksForThePopup) {
    Fill();
    Grab();
    int popups = 0;
    QObject::connect(&FWidget, &ui::TViewWidget::PopupMenuRequested, [&](const QPoint&) { ++popups; });
    const QPoint at(400, FView.RowHeight() * 3 + 5);
    const QPointF global = FWidget.viewport()->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(FWidget.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::RightButton, Qt::NoButton, {});
    QApplication::sendEvent(FWidget.viewport(), &release);
    EXPECT_EQ(FView.ActiveRow(), 3);
    EXPECT_EQ(popups, 1);
}

TEST_F(ViewWidgetFixture, ScrollBarMovesTheTopLineOverManyRows) {
    for (int i = 0; i < 100000; ++i)
        Add(FPackets, FView, ltMessage, QString("row %1").arg(i));
    Grab();
    QScrollBar* bar = FWidget.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 100000 - FView.PageLines());
    bar->setValue(54321);
    EXPECT_EQ(FView.TopLine(), 54321);
    EXPECT_EQ(FWidget.LineAt(0), 54321);
    Grab();
}

TEST_F(ViewWidgetFixture, ForgetsAViewThatIsDestroyed) {
    auto view = std::make_unique<TView>(&FPackets);
    FWidget.SetView(view.get());
    Add(FPackets, *view, ltMessage, "x");
    view.reset();
    EXPECT_EQ(FWidget.View(), nullptr);
    Grab(); // paints nothing, touches nothing
}

} // namespace
