/*
 * Tests TViewWidget on a TView filled through a TPacketManager. It covers painting of marker and
 * entry colours, the scroll bar range, collapsing method blocks, selection by mouse and keys, the
 * popup request, and dropping a view that is destroyed. Add stores each entry in the packet
 * manager and hands the view a reference to it, so the manager owns every entry the view shows. A
 * second fixture places the widget in a tab sheet of a page control with the shared data module
 * loaded. It compares row and tab pictures with the module's light and dark collections as the
 * style changes.
 */
#include "ui/ViewWidgetUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <QTemporaryDir>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/PacketStoreUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/SharedUnit.h"
#include "WidgetTestApp.h"

namespace {

using namespace console;

// The fixture's widgets need the application before they are constructed.
struct TWithApp {
    // Used as a private base, so it is constructed before the fixture's members and the
    // application exists before any widget does.
    TWithApp() { WidgetTestApp(); }
};

// Events sent straight to the widget, with Qt's primary devices.
void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    // Press then release, both with the left button; the release carries no held buttons. The
    // events are sent directly, so no event loop or window focus is involved.
    const QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
    // Only a key press is sent.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// Every entry shares origin, process and time; the thread id is 2 for messages and 1 otherwise.
// The reference is taken before the move, and the packets keep ownership of the entry the view
// receives.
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
        // Colour values are stored with red in the low byte: 0x009E9AFF is expected on screen as
        // QColor(0xFF, 0x9A, 0x9E).
        FView.Markers().Add("errors").SetColor(0x009E9AFF); // red swatch
        // With hiding off, the type list selects entries, so the first marker matches ltError and
        // the second ltWarning.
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
    // Shows the widget and processes events so it lays out and paints. Only the viewport is
    // grabbed, so image row 0 is the top line.
    QImage Grab() {
        FWidget.show();
        QApplication::processEvents();
        return FWidget.viewport()->grab().toImage();
    }
    QRgb PixelOfLine(const QImage& image, TLineIndex line) {
        const int y = (line - FView.TopLine()) * FView.RowHeight() + 2;
        return image.pixel(image.width() - 30, y);
    }
    // Members are destroyed in reverse order, so the widget goes first, then the view, then the
    // packets.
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

TEST_F(ViewWidgetFixture, TheScrollBarShowsWhenABatchOverflowsTheRows) {
    // Shown and laid out while empty, so the bar is hidden at first.
    Grab();
    QScrollBar* bar = FWidget.verticalScrollBar();
    EXPECT_FALSE(bar->isVisible());
    FView.BeginUpdate();
    // The 200 entries arrive inside one batch, so the bar must update when EndUpdate runs. Its
    // maximum is the line count minus one page, for example 180 with 20 lines per page.
    for (int i = 0; i < 200; ++i)
        Add(FPackets, FView, ltMessage, QString("entry %1").arg(i));
    FView.EndUpdate();
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 200 - bar->pageStep());
    // And it goes again when the rows fit.
    FView.ClearLogEntries();
    QApplication::processEvents();
    EXPECT_FALSE(bar->isVisible());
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
    // Clicks land 5 pixels into rows 2 and 4. Shift extends the selection from the active row 2
    // through row 4, which is three rows.
    Click(FWidget.viewport(), QPoint(400, rowHeight * 2 + 5));
    EXPECT_EQ(FView.ActiveRow(), 2);
    Click(FWidget.viewport(), QPoint(400, rowHeight * 4 + 5), Qt::ShiftModifier);
    EXPECT_EQ(FView.Rows().SelectedCount(), 3);
    // Down without Shift moves to row 5 and leaves only that row selected. Ctrl+End then goes to
    // the last line, 11.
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
    // Counts the popup requests: a right press and release must select row 3 and emit exactly
    // once.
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
    // The bar works in lines even for 100000 rows. Its maximum is the line count minus the lines
    // per page, and setting its value moves TopLine to that same line, which LineAt(0) reports.
    for (int i = 0; i < 100000; ++i)
        Add(FPackets, FView, ltMessage, QString("row %1").arg(i));
    Grab();
    QScrollBar* bar = FWidget.verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 100000 - FView.PageLines());
    bar->setValue(54321);
    EXPECT_EQ(FView.TopLine(), 54321);
    EXPECT_EQ(FWidget.LineAt(0), 54321);
    // A second grab paints at the new position.
    Grab();
}

TEST_F(ViewWidgetFixture, ForgetsAViewThatIsDestroyed) {
    // The view is owned here and destroyed while the widget still refers to it. The widget must
    // drop the pointer, so the following grab paints nothing.
    auto view = std::make_unique<TView>(&FPackets);
    FWidget.SetView(view.get());
    Add(FPackets, *view, ltMessage, "x");
    view.reset();
    EXPECT_EQ(FWidget.View(), nullptr);
    Grab(); // paints nothing, touches nothing
}

// A view tab as the main window makes it, with the shared data module's pictures.
class SharedImagesFixture : public ::testing::Test, private TWithApp {
protected:
    // Light is loaded before the widget is built, so the first icons come from the light
    // collection. The sheet gets a layout holding the widget and becomes the page control's page,
    // and FollowAppearance ties the widget and the sheet to later style changes.
    SharedImagesFixture() {
        FConfig.SetFollowSystemStyle(false);
        FConfig.SetStyleName("Light");
        FAppearance.LoadStyle();
        FView.SetViewType(vtThreadView);
        auto* layout = new QVBoxLayout(FSheet);
        FWidget = new ui::TViewWidget(FSheet);
        layout->addWidget(FWidget);
        FWidget->SetView(&FView);
        FPages.resize(900, 400);
        FPages.AddPage(FSheet);
        ui::FollowAppearance(*FWidget, *FSheet);
    }
    ~SharedImagesFixture() override { SwitchTo("Light"); } // the style is the application's
    // LoadStyle applies the named style and PropagateChanges passes it on to the widgets that
    // follow the appearance; every switch uses both.
    void SwitchTo(const char* style) {
        FConfig.SetStyleName(style);
        FAppearance.LoadStyle();
        FAppearance.PropagateChanges();
    }
    // The 16 x 16 pixels where line 0 shows its type icon.
    QImage IconOfFirstLine() {
        FPages.show();
        QApplication::processEvents();
        const QImage image = FWidget->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The icon's left edge is the title column's start plus 4, 9 and 3 pixels, and it is
        // centred vertically in the row. The grab is converted to RGB32 so it compares with Drawn.
        const int x = FWidget->Header()->sectionViewportPosition(vcTitle) + 4 + 9 + 3;
        return image.copy(x, (FView.RowHeight() - 16) / 2, 16, 16);
    }
    // What the icon looks like on the row's background.
    QImage Drawn(const QIcon& icon, QRgb background) {
        // Transparent icon pixels take the background colour, as they do when the widget paints
        // the row.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(background);
        QPainter painter(&image);
        painter.drawPixmap(0, 0, icon.pixmap(16, 16));
        return image;
    }
    QRgb RowBackground() {
        return FWidget->viewport()->grab().toImage().pixel(FWidget->viewport()->width() - 30, 2);
    }

    // Declaration order is construction order: the folder before the config, the config before the
    // appearance and the module, the packets before the view. FWidget is assigned in the
    // constructor body.
    QTemporaryDir FDir;
    console::TConfigFile FConfig{FDir.filePath("Config.ini"), FDir.path()};
    ui::TAppearanceManager FAppearance{FConfig, [] { return false; }};
    ui::TSharedDataModule FModule{FConfig, FAppearance};
    TPacketManager FPackets;
    TView FView{&FPackets};
    inhouse::TOstrelPageControl FPages;
    inhouse::TOstrelTabSheet* FSheet = new inhouse::TOstrelTabSheet;
    ui::TViewWidget* FWidget;
};

TEST_F(SharedImagesFixture, RowsShowTheSharedIconsAndFollowTheAppearance) {
    Add(FPackets, FView, ltWarning, "Stock low");
    // Both themes' icons for the warning type, picked by its image index.
    const QIcon light = FModule.LogEntryCollectionLightTheme().Icon(LogEntryTypeImageIndex(ltWarning));
    const QIcon dark = FModule.LogEntryCollectionDarkTheme().Icon(LogEntryTypeImageIndex(ltWarning));
    const QColor lightBackground = inhouse::ToQColor(FAppearance.ContentBackgroundColor());
    EXPECT_EQ(IconOfFirstLine(), Drawn(light, lightBackground.rgb()));
    EXPECT_EQ(QColor(RowBackground()), lightBackground);
    SwitchTo("Dark");
    const QColor darkBackground = inhouse::ToQColor(FAppearance.ContentBackgroundColor());
    // The two styles must differ, or the comparison after the switch would prove nothing.
    ASSERT_NE(darkBackground, lightBackground);
    EXPECT_EQ(IconOfFirstLine(), Drawn(dark, darkBackground.rgb())); // light text needs the dark background
    EXPECT_EQ(QColor(RowBackground()), darkBackground);
    // Switching back checks that the change works in both directions.
    SwitchTo("Light");
    EXPECT_EQ(IconOfFirstLine(), Drawn(light, lightBackground.rgb()));
}

TEST_F(SharedImagesFixture, ATypeWithoutAPictureDrawsNothing) {
    Add(FPackets, FView, ltAdjacentVirtualFileReference, "next file");
    // For this type the icon area must equal a square of plain row background.
    const QImage icon = IconOfFirstLine();
    QImage empty(16, 16, QImage::Format_RGB32);
    empty.fill(RowBackground());
    EXPECT_EQ(icon, empty); // no stand-in square
}

// Whether the picture's opaque pixels appear somewhere in the image.
bool Shows(const QImage& image, const QIcon& icon) {
    // Slides a 16 by 16 window over every position and returns at the first match. Only fully
    // opaque picture pixels must match in RGB; the others blend with the background and are
    // ignored.
    const QImage picture = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int top = 0; top + 16 <= image.height(); ++top)
        for (int left = 0; left + 16 <= image.width(); ++left) {
            bool same = true;
            for (int y = 0; y < 16 && same; ++y)
                for (int x = 0; x < 16 && same; ++x) {
                    const QRgb p = picture.pixel(x, y);
                    same = qAlpha(p) != 255 || (image.pixel(left + x, top + y) & 0xFFFFFF) == (p & 0xFFFFFF);
                }
            if (same)
                return true;
        }
    return false;
}

TEST_F(SharedImagesFixture, TheTabShowsTheViewTypesPicture) {
    // The sheet carries the thread view's image index, and the first tab's width leaves room for a
    // 16-pixel image.
    EXPECT_EQ(FSheet->ImageIndex(), ViewTypeImageIndex(vtThreadView));
    EXPECT_EQ(FPages.Rules().TabWidthOf(0), inhouse::TPageControlRules::TabWidth(0, 16)); // room for it
    // Grabs the top left 200 by 40 pixels of the page control, where the tab row is drawn.
    const auto tabRow = [this] {
        FPages.show();
        QApplication::processEvents();
        return FPages.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, 200, 40);
    };
    const int thread = ViewTypeImageIndex(vtThreadView);
    EXPECT_TRUE(Shows(tabRow(), FModule.ViewCollectionLightTheme().Icon(thread)));
    // The session view's picture must not appear, so the check tells view types apart.
    EXPECT_FALSE(Shows(tabRow(), FModule.ViewCollectionLightTheme().Icon(ViewTypeImageIndex(vtSessionView))));
    SwitchTo("Dark");
    // After the switch, the dark collection's picture is the one shown.
    EXPECT_TRUE(Shows(tabRow(), FModule.ViewCollectionDarkTheme().Icon(thread)));
}

} // namespace
