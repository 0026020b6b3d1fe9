/*
 * Tests the cloud browser windows end to end against a TFakeCloudService and, for streaming, a
 * TFakePacketSender, both run from the test. The CloudBrowser fixture writes a config in a
 * temporary folder that points the regions address at the fake service, stores two access keys and
 * turns startup listening off. FDialogs records any dialog shown. MakeBrowser shows the first
 * window, asks for the regions and pumps events until the first page of eight cards is built.
 * Tests then click, hover and double-click on card and item rectangles and wait on the service's
 * recorded queries through PumpUntil. Screenshots are saved only when the screenshot folder
 * variable is set.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "CloudTestSupport.h"
#include "WidgetTestApp.h"
#include "cloud/CloudIntegrationUnit.h"
#include "cloud/VirtualFileCardGeometryUnit.h"
#include "console/ConfigUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/CloudIntegrationFormUnit.h"
#include "ui/ConfiguratorUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/VirtualFileCardViewerUnit.h"
#include "ui/VirtualFileGridViewerUnit.h"

namespace {

using namespace cloud;
using namespace cloud_test;

// Saves a grab of the widget as name.png in the folder named by the screenshot variable, creating
// the folder if needed.
void Screenshot(QWidget& widget, const char* name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The packet sender's side of a stream: the handshake, then the packets, each answered "OK".
TFakePacketSender::TScript Stream(std::vector<QByteArray> packets) {
    // Packets are captured by value so the script can run after the caller's vector is gone; the
    // connection index is ignored.
    return [packets](TSenderSide& side, int) {
        // One line in, the banner out, one more line in: the handshake comes before any packet.
        side.ReadLine();
        side.Write("banner\r\n");
        side.ReadLine();
        for (const QByteArray& packet : packets) {
            side.Write(packet);
            // Any reply but the two bytes "OK" ends the script and leaves the remaining packets
            // unsent.
            if (side.Read(2) != "OK") return;
        }
        side.Read(2); // stays open until the client leaves
    };
}

class CloudBrowser : public ::testing::Test {
protected:
    CloudBrowser() {
        WidgetTestApp();
        FConfig = std::make_unique<console::TConfigFile>(FDir.filePath("Config.ini"), FDir.path());
        // Startup listening over TCP and pipes is off in the config for every test window.
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        // The regions address points at this test's fake service.
        FConfig->SetStringOption("CloudIntegration", ui::kRegionsUrlKey, FService.RegionsUrl().toString());
        FConfig->SetWriteKey("W");
        FConfig->SetReadKey("R");
    }
    // The window with its first page of cards.
    std::unique_ptr<ui::TCloudIntegrationForm> MakeBrowser(QSize size = QSize(1100, 560)) {
        auto browser = std::make_unique<ui::TCloudIntegrationForm>(*FConfig);
        browser->resize(size);
        browser->show();
        browser->RequestRegions();
        ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
        // Eight cards make up the first page of the service's files. This is EXPECT rather than
        // ASSERT, since gtest's ASSERT cannot be used in a helper that returns a value.
        EXPECT_TRUE(PumpUntil([&] { return cards.CardCount() == 8; }));
        return browser;
    }
    TVirtualFileSelectionController& Controller(ui::TCloudIntegrationForm& browser) {
        return browser.VirtualFileSelectionViewer().Controller();
    }
    // A file of the test folder with these bytes.
    QString WrittenFile(const char* name, const QByteArray& bytes) {
        // The QFile closes when the function returns, so the bytes are on disk before the caller
        // uses the path.
        const QString fileName = FDir.filePath(QLatin1String(name));
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return fileName;
    }
    void DoubleClick(ui::TCloudIntegrationForm& browser, int card, const TVirtualFileItem* item) {
        ui::TVirtualFileCardViewer& cards = browser.VirtualFileSelectionViewer().CardViewer();
        // A null item means the whole card's rectangle. An empty rectangle, as for an item placed
        // nowhere, fails and returns from this helper without clicking.
        const QRect rect = item ? cards.ItemRectInView(card, item) : cards.CardRectInView(card);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseDClick(cards.viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir FDir;
    // Records the dialogs shown, which tests count and read.
    inhouse::TScriptedDialogs FDialogs;
    TFakeCloudService FService;
    // Created in the constructor after WidgetTestApp and shared by every window a test makes.
    std::unique_ptr<console::TConfigFile> FConfig;
};

TEST_F(CloudBrowser, CardsShowTheFilesOfThePageAndPaintOnlyThoseInSight) {
    // 300 files at eight a page make 38 pages: 300 / 8 is 37.5, rounded up.
    QJsonArray many = TFakeCloudService::SampleFiles(300);
    FService.SetFiles(many);
    auto browser = MakeBrowser();
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    ui::TVirtualFileCardViewer& cards = viewer.CardViewer();
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelFileCount")->text(), "300 files found");
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelCurrentPage")->text(), "1 of 38");
    EXPECT_EQ(viewer.findChild<QComboBox*>("ComboBoxRegion")->currentText(), "eu");
    EXPECT_EQ(viewer.findChild<QComboBox*>("ComboBoxAppId")->count(), 3);
    // Both keys are set in the fixture, so the key status stays empty.
    EXPECT_TRUE(viewer.findChild<QLabel*>("KeyStatusLabel")->text().isEmpty());
    const TVirtualFileViewer& root = *Controller(*browser).Root();
    const TVirtualFileItem* appId = root.GetColumn(0)->GetRow(0)->GetItem(0);
    // Column, row and item indexes reach the layout's items. Card 1 shows file-2, so file numbers
    // count from 1 on the first card.
    const TVirtualFileItem* id = root.GetColumn(2)->GetRow(1)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, appId), "orders");
    EXPECT_EQ(cards.ShownText(1, id), "file-2");
    // A framed label is cut at the window's 20 characters per field.
    const TVirtualFileItem* tag = root.GetColumn(0)->GetRow(1)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, tag), "env: prod");
    // The sort header of the timestamp column shows its field.
    EXPECT_NE(viewer.findChild<QToolButton*>(), nullptr);
    // A synchronous repaint, so the painted count describes this viewport now.
    cards.viewport()->repaint();
    EXPECT_GT(cards.CardsPaintedLastTime(), 0);
    // The bound allows one card per 85 pixels of viewport plus two partly shown ones. For example,
    // a 425-pixel viewport allows at most 425 / 85 + 2 = 7.
    EXPECT_LE(cards.CardsPaintedLastTime(), cards.viewport()->height() / (80 + 5) + 2);
    Screenshot(*browser, "cloud_cards");

    // Hovering marks the card in the strip on the left.
    const QPointF at = cards.CardRectInView(1).center();
    // A plain move with no button pressed, carrying global coordinates as a real event would.
    QMouseEvent move(QEvent::MouseMove, at, cards.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cards.viewport(), &move);
    EXPECT_EQ(cards.HoveredCard(), 1);
    auto* hover = viewer.findChild<QFrame*>("CardHoveringCell");
    EXPECT_TRUE(hover->isVisible());
    EXPECT_EQ(hover->height(), 81);
}

TEST_F(CloudBrowser, ADoubleClickedTagBecomesAChipAndPagingMoves) {
    auto browser = MakeBrowser();
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    const TVirtualFileViewer& root = *Controller(*browser).Root();
    DoubleClick(*browser, 0, root.GetColumn(0)->GetRow(1)->GetItem(0)); // "env: prod"
    // The second query carries the chip as env=prod, and cards return once its answer is shown.
    ASSERT_TRUE(PumpUntil([&] {
        const auto queries = FService.FileQueries();
        return queries.size() == 2 && queries.back().queryItemValue("env") == "prod" &&
               viewer.CardViewer().CardCount() > 0;
    }));
    EXPECT_EQ(Controller(*browser).Chips().Count(), 1);
    EXPECT_EQ(viewer.CardViewer().SelectedCard(), -1) << "a chip leaves the selection alone";
    ASSERT_EQ(viewer.FilterViewer().ChipRects().size(), 1u);
    EXPECT_NE(viewer.FilterViewer().findChild<QToolButton*>("FilterChipCross0"), nullptr);
    Screenshot(*browser, "cloud_chip");

    // Twenty files make three pages of eight, so the first card of page 2 is file-9.
    FService.SetFiles(TFakeCloudService::SampleFiles(20));
    viewer.findChild<QToolButton*>("ButtonNext")->click();
    const TVirtualFileItem* id = root.GetColumn(2)->GetRow(1)->GetItem(0);
    ASSERT_TRUE(PumpUntil([&] { return viewer.CardViewer().ShownText(0, id) == "file-9"; }));
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelCurrentPage")->text(), "2 of 3");
    EXPECT_TRUE(viewer.findChild<QToolButton*>("ButtonFirst")->isEnabled());
    Screenshot(*browser, "cloud_page2");

    // The cross removes the chip and asks again.
    viewer.FilterViewer().findChild<QToolButton*>("FilterChipCross0")->click();
    // Four queries in all: the first page, the chip, the next page, and the one after the chip is
    // removed.
    ASSERT_TRUE(PumpUntil([&] { return Controller(*browser).Chips().Count() == 0 && FService.FileQueries().size() == 4; }));
    EXPECT_FALSE(FService.FileQueries().back().hasQueryItem("env"));
}

TEST_F(CloudBrowser, TheLayoutButtonShowsOnlyForALayoutFileAndRefreshesAfterTheDesigner) {
    auto browser = MakeBrowser();
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    auto* button = viewer.findChild<QToolButton*>("ButtonConfig");
    EXPECT_FALSE(button->isVisible()) << "the console reads the shipped layout";
    // A layout read from a file on disk makes the button appear.
    viewer.SetConfigIniLocation(inifile);
    Controller(*browser).SetConfigIniFileLocation(FDir.filePath("layout.ini"));
    EXPECT_TRUE(button->isVisible());
    QStringList opened;
    bool confirm = false;
    // The prompt records the file it is asked about and answers with confirm as it stands at that
    // moment.
    viewer.SetDesignerPrompt([&](const QString& fileName) {
        opened << fileName;
        return confirm;
    });
    const size_t sent = FService.FileQueries().size();
    button->click(); // cancelled: nothing more
    // Events are processed so any query a cancel sent would already be recorded.
    QCoreApplication::processEvents();
    EXPECT_EQ(FService.FileQueries().size(), sent);
    confirm = true;
    button->click();
    // The prompt was asked both times, although only the second answer confirmed.
    EXPECT_EQ(opened, QStringList({FDir.filePath("layout.ini"), FDir.filePath("layout.ini")}));
    // A confirmed designer run refreshes the page with exactly one more query.
    EXPECT_TRUE(PumpUntil([&] { return FService.FileQueries().size() == sent + 1; }));
    viewer.SetConfigIniLocation(resource);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(CloudBrowser, ALayoutWithoutCardHeightShowsTheTextsButPlacesNothing) {
    // Row height 0 gives the cards no height to place items in.
    const QString fileName = WrittenFile(
        "flat.ini", "[Viewer]\nRowHeight=0\nRegions=0\n[Column1]\nRows=1\n[Column1.Row1]\nItems=1\n"
                    "[Column1.Row1.Item1]\nFormula=[Id]\n");
    TVirtualFileSelectionController controller;
    controller.SetConfigIniLocation(inifile);
    controller.SetConfigIniFileLocation(fileName);
    controller.LoadConfig();
    TVirtualFilesPage page;
    // The chained assignment sets the total pages, total items and current page all to 1.
    page.TotalPageCount = page.TotalItemCount = page.Page = 1;
    page.Items.append(FileItem("only-file"));
    ApplyVirtualFilesPage(*controller.Root(), page);
    // A card viewer built straight over the controller, with no window and no service.
    ui::TVirtualFileCardViewer cards(controller);
    cards.resize(600, 400);
    cards.BuildCards();
    const TVirtualFileItem* id = controller.Root()->GetColumn(0)->GetRow(0)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, id), "only-file");
    // The text is computed, but the item gets no rectangle, hit testing finds no card, and
    // painting draws none.
    EXPECT_TRUE(cards.ItemRectInView(0, id).isEmpty());
    EXPECT_EQ(cards.HitTest(QPoint(10, 10)).first, -1);
    cards.viewport()->repaint();
    EXPECT_EQ(cards.CardsPaintedLastTime(), 0);
}

TEST_F(CloudBrowser, TheSecondWindowOnlyListsTheRegionsAndSavesTheChosenOne) {
    ui::TCloudIntegrationForm2 second(*FConfig); // asks for the regions at once
    auto* combo = second.findChild<QComboBox*>("RegionCombo");
    ASSERT_TRUE(PumpUntil([&] { return combo->count() == 1; }));
    EXPECT_EQ(combo->currentText(), "eu");
    EXPECT_EQ(second.Regions().CurrentRegionName(), "eu");
    // Reading the config file anew shows the region was written, not only held in memory.
    console::TConfigFile saved(FDir.filePath("Config.ini"), FDir.path());
    saved.Load();
    EXPECT_EQ(saved.RegionName(), "eu");
    // Events processed so that a stray file or application request would be recorded before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FService.FileQueries().empty());
    EXPECT_EQ(FService.ApplicationRequests(), 0u);

    // A 503 answer for the next regions request. The status is built from its code and reason, and
    // the combo is emptied.
    FService.SetRegionsResponse(Response("503 Service Unavailable", "busy"));
    second.RequestRegions();
    ASSERT_TRUE(PumpUntil([&] { return !second.StatusText().isEmpty(); }));
    EXPECT_EQ(second.StatusText(), "StatusCode: 503, Text: Service Unavailable");
    EXPECT_EQ(combo->count(), 0);
}

// A picture of the window in the dark style for a look by eye when VARLO_SCREENSHOT_DIR is set.
TEST_F(CloudBrowser, GrabsTheDarkStyleOnRequest) {
    if (qEnvironmentVariableIsEmpty("VARLO_SCREENSHOT_DIR")) GTEST_SKIP() << "VARLO_SCREENSHOT_DIR not set";
    FConfig->SetFollowSystemStyle(false);
    FConfig->SetStyleName("Dark");
    // Dark style with the desktop ignored, and the browser's colours taken from this manager.
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance);
    ui::InstallCloudBrowserColors(appearance);
    {
        auto browser = MakeBrowser();
        Screenshot(*browser, "cloud_cards_dark");
        browser->resize(1400, 700);
        QCoreApplication::processEvents();
        Screenshot(*browser, "cloud_cards_dark_large");
        Controller(*browser).SetMode(vmGrid);
        QCoreApplication::processEvents();
        Screenshot(*browser, "cloud_grid_dark_large");
        // A service of its own: the fake serves one connection at a time, and the first
        // window's client may hold one open.
        TFakeCloudService service;
        FConfig->SetStringOption("CloudIntegration", ui::kRegionsUrlKey, service.RegionsUrl().toString());
        ui::TCloudIntegrationForm2 second(*FConfig);
        second.show();
        ASSERT_TRUE(PumpUntil([&] { return second.findChild<QComboBox*>("RegionCombo")->count() == 1; }));
        Screenshot(second, "cloud_second_window_dark");
    }
    // The browser colours are released and the config set back to light, so the next test starts
    // from the default look.
    ui::CloudBrowserAppearance().Release();
    FConfig->SetStyleName("Light");
    appearance.LoadStyle();
}

TEST_F(CloudBrowser, TheKeysDialogMasksTheKeysAndHoldsWhatWasTyped) {
    ui::TAccessKeysDialog dialog;
    dialog.SetWriteKey("write-secret");
    dialog.SetReadKey("read-secret");
    auto* edit1 = dialog.findChild<QLineEdit*>("Edit1");
    auto* edit2 = dialog.findChild<QLineEdit*>("Edit2");
    ASSERT_TRUE(edit1 && edit2);
    EXPECT_EQ(edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit2->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit1->text(), "write-secret");
    // Selecting all first makes the typed text replace the read key rather than add to it.
    edit2->selectAll();
    QTest::keyClicks(edit2, "typed");
    EXPECT_EQ(dialog.ReadKey(), "typed");
    EXPECT_EQ(dialog.WriteKey(), "write-secret");
    dialog.show();
    Screenshot(dialog, "cloud_keys_dialog");
}

TEST_F(CloudBrowser, ChangedKeysAreStoredProtectedReadBackAndNeverSelfLogged) {
    std::mutex lock;
    QStringList selfLog;
    // Each self-log text is recorded under a lock, so writes from more than one thread cannot
    // collide.
    console::SetSelfLogHandler([&](std::string_view, console::TSelfLogKind, const QString& text) {
        std::lock_guard guard(lock);
        selfLog << text;
    });
    console::TPacketDispatcher dispatcher;
    // A main form with no command-line arguments, which the browser is tied to below.
    auto form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, dispatcher);
    auto browser = MakeBrowser();
    form->SetCloudBrowser(browser.get());
    // The prompt answers as a user would, filling in both keys and confirming.
    browser->VirtualFileSelectionViewer().SetKeysPrompt([](QString& writeKey, QString& readKey) {
        writeKey = "new-write-key";
        readKey = "new-read-key";
        return true;
    });
    browser->VirtualFileSelectionViewer().findChild<QPushButton*>("KeysButton")->click();
    EXPECT_EQ(form->CloudIntegration().ReadKey(), "new-read-key");
    EXPECT_EQ(form->CloudStatusText(), "Cloud enabled");
    QFile file(FDir.filePath("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // The file holds neither key in plain text but a value with the vlprot1: prefix. A fresh
    // config reading it gets the plain keys back.
    EXPECT_FALSE(stored.contains("new-read-key"));
    EXPECT_FALSE(stored.contains("new-write-key"));
    EXPECT_TRUE(stored.contains("vlprot1:"));
    console::TConfigFile again(FDir.filePath("Config.ini"), FDir.path());
    again.Load();
    EXPECT_EQ(again.WriteKey(), "new-write-key");
    EXPECT_EQ(again.ReadKey(), "new-read-key");
    // The next queries carry the new keys.
    ASSERT_TRUE(PumpUntil([&] {
        // The fake service records request headers, and a later query carries the new read key.
        const auto headers = FService.Seen().Headers;
        return std::find(headers.begin(), headers.end(), "Varlo-Read-Key: new-read-key") != headers.end();
    }));
    // The browser is detached and the handler cleared before the captured lines are checked, so
    // nothing adds to them during the loop.
    form->SetCloudBrowser(nullptr);
    console::SetSelfLogHandler(nullptr);
    for (const QString& line : selfLog) EXPECT_FALSE(line.contains("new-read-key") || line.contains("new-write-key"));
}

// The file streams to its end and waits for more; the service then refuses the next file,
// and the windows stop saying that packets are awaited.
TEST_F(CloudBrowser, ADoubleClickedCardStreamsItsFileIntoTheConsole) {
    // The summary entry's text is built with a QChar inserted, so it goes through UTF-8. Three
    // entries follow it in the stream.
    const QByteArray summary =
        EntryBytes(302, "summary", QStringLiteral("packet%1ount=3\r\n").arg(QChar(0x0441)).toUtf8());
    const auto stream =
        Stream({summary, EntryBytes(100, "Order 4711 received"), EntryBytes(101, "Stock low for item 17"),
                EntryBytes(100, "Order 4711 shipped")});
    // Index 0 is the first connection made to the sender.
    TFakePacketSender sender("localhost", [stream](TSenderSide& side, int index) {
        if (index == 0)
            stream(side, index); // later connections are closed at once
    });
    // The fake service is given the sender's port, so a file it opens streams from this sender.
    TFakeCloudService service(sender.Port());
    FConfig->SetStringOption("CloudIntegration", ui::kRegionsUrlKey, service.RegionsUrl().toString());
    console::TPacketDispatcher dispatcher;
    auto form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, dispatcher);
    form->resize(900, 500);
    form->show();
    auto browser = std::make_unique<ui::TCloudIntegrationForm>(*FConfig);
    form->SetCloudBrowser(browser.get());
    browser->resize(1100, 560);
    browser->show();
    browser->RequestRegions();
    ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
    ASSERT_TRUE(PumpUntil([&] { return cards.CardCount() == 8; }));
    // The timestamp item at column 1, row 0 is a spot that every card has.
    const TVirtualFileItem* timestamp = Controller(*browser).Root()->GetColumn(1)->GetRow(0)->GetItem(0);
    DoubleClick(*browser, 2, timestamp);
    EXPECT_EQ(cards.SelectedCard(), 2);
    console::TView& view = *form->Project().ViewManager()->ActiveView();
    // The active view fills with the three entries sent after the summary.
    ASSERT_TRUE(PumpUntil([&] { return view.LogEntryCount() == 3; }));
    EXPECT_TRUE(PumpUntil([&] {
        return browser->windowTitle() == "Loading complete, waiting for new packets...";
    })) << browser->windowTitle().toStdString();
    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_EQ(form->CloudStatusHint(), "Cloud enabled (waiting for packets)");
    Screenshot(*browser, "cloud_selected");
    Screenshot(*form, "cloud_streamed_console");

    const auto shown = [&] {
        // Counts only the message dialogs among the recorded calls.
        return std::count_if(FDialogs.Calls.begin(), FDialogs.Calls.end(),
                             [](const auto& call) { return call.Kind == "message"; });
    };
    // Card 3 asks for another file, and the sender closes that connection.
    DoubleClick(*browser, 3, timestamp);
    ASSERT_TRUE(PumpUntil([&] { return shown() == 1; })) << "the refusal is shown";
    EXPECT_TRUE(PumpUntil([&] { return browser->windowTitle() == "Varlo Cloud Browser"; }))
        << browser->windowTitle().toStdString();
    EXPECT_EQ(form->CloudStatusText(), "Cloud enabled");
    EXPECT_FALSE(form->CloudStatusHint().contains("waiting")) << form->CloudStatusHint().toStdString();
    // The browser is detached before the form shuts down.
    form->SetCloudBrowser(nullptr);
    form->Shutdown();
}

TEST_F(CloudBrowser, TheDesignerEditsTheLayoutFileAndWritesItBack) {
    const QString fileName = WrittenFile("layout.ini", ShippedLayoutBytes());
    ui::TConfigurator designer;
    designer.LoadFromFile(fileName);
    auto* tabs = designer.findChild<QTabWidget*>("ViewerPageControl");
    ASSERT_EQ(tabs->count(), 4); // settings and three columns
    EXPECT_EQ(tabs->tabText(3), "Column 3");
    auto* columns = designer.findChild<QSpinBox*>("Columns");
    columns->setValue(0); // becomes 1
    EXPECT_EQ(columns->value(), 1);
    EXPECT_EQ(tabs->count(), 2);
    columns->setValue(2);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(designer.Layout().Columns[1].Width, 100) << "a new column takes the new-tab defaults";
    auto* pageSize = designer.findChild<QSpinBox*>("PageSize");
    // A negative page size is raised to 1.
    pageSize->setValue(-3);
    EXPECT_EQ(pageSize->value(), 1);
    tabs->setCurrentIndex(1);
    designer.show();
    Screenshot(designer, "cloud_designer");
    // Apply writes the file and accepts the dialog.
    designer.Apply();
    EXPECT_EQ(designer.result(), QDialog::Accepted);
    console::TIniImage written;
    // The written file is read back through an INI image, apart from the designer.
    ASSERT_TRUE(written.LoadFromFile(fileName));
    EXPECT_EQ(written.ReadInteger("Viewer", "Columns", 0), 2);
    EXPECT_EQ(written.ReadInteger("Viewer", "PageSize", 0), 1);
    EXPECT_EQ(written.ReadString("Column1.Row1.Item1", "Formula", ""), "[AppId]");
    // What the file held beyond the designer's keys stays.
    EXPECT_TRUE(written.SectionExists("Region2"));
}

// The average colour of a glyph's inked pixels.
QColor Ink(const QIcon& icon) {
    // Converted to ARGB32 at 16 by 16, so that pixelColor gives every pixel's alpha.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    long red = 0, green = 0, blue = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor color = image.pixelColor(x, y);
            // Pixels with alpha below 200 count as background or soft edge and are skipped.
            if (color.alpha() < 200)
                continue;
            red += color.red();
            green += color.green();
            blue += color.blue();
            ++count;
        }
    // With no inked pixel the result is an invalid colour. For example, two inked pixels with red
    // 0 and 100 average to red 50.
    return count ? QColor(int(red / count), int(green / count), int(blue / count)) : QColor();
}

// Lets a slow answer of the fake service go when the test says so, or when it ends.
class TGate {
public:
    // Opening on destruction releases a service thread still blocked in Wait when a test ends
    // early, for example through a failed ASSERT.
    ~TGate() { Open(); }
    void Wait() {
        std::unique_lock guard(FLock);
        // The predicate makes a Wait after Open return at once and ignores spurious wakeups.
        FOpened.wait(guard, [this] { return FOpen; });
    }
    void Open() {
        {
            std::lock_guard guard(FLock);
            // The flag is set under the lock; the notify follows once the lock is released.
            FOpen = true;
        }
        FOpened.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FOpened;
    bool FOpen = false;
};

// Exit ended the main window but not the program while the browser was open.
TEST_F(CloudBrowser, ExitEndsTheConsoleWhileTheBrowserIsOpen) {
    console::TPacketDispatcher dispatcher;
    auto form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, dispatcher);
    form->show();
    auto browser = MakeBrowser();
    form->SetCloudBrowser(browser.get());
    ASSERT_TRUE(browser->isVisible());
    // Posted with a zero delay, so Exit fires only once exec below is running the loop.
    QTimer::singleShot(0, form->findChild<QAction*>("ExitAction"), &QAction::trigger);
    // A console that stays up fails here instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    // After 60 seconds the guard ends the loop with code 1, so a return of 0 means Exit itself
    // ended it.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(browser->isVisible()) << "the console's end closes the browser";
    // The browser is detached before the form shuts down.
    form->SetCloudBrowser(nullptr);
    form->Shutdown();
}

TEST_F(CloudBrowser, GlyphsComeFromTheCollectionOfTheStyleAndFollowASwitch) {
    FConfig->SetFollowSystemStyle(false);
    FConfig->SetStyleName("Light");
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance);
    auto browser = MakeBrowser(QSize(946, 422));
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    QToolButton* sortHeader = nullptr;
    // The last button whose object name contains ItemHeader is taken as the sort header.
    for (QToolButton* button : viewer.findChildren<QToolButton*>())
        if (button->objectName().contains("ItemHeader"))
            sortHeader = button;
    ASSERT_NE(sortHeader, nullptr);
    auto* config = viewer.findChild<QToolButton*>("ButtonConfig");
    EXPECT_TRUE(config->text().isEmpty()) << "the layout button shows its glyph, not a word";
    // Ink of the refresh, keys, layout and sort-header glyphs, in that order.
    const auto inks = [&] {
        return std::vector<QColor>{Ink(viewer.findChild<QToolButton*>("ButtonRefresh")->icon()),
                                   Ink(viewer.findChild<QPushButton*>("KeysButton")->icon()),
                                   Ink(config->icon()), Ink(sortHeader->icon())};
    };
    const std::vector<QColor> light = inks();
    for (const QColor& ink : light)
        ASSERT_TRUE(ink.isValid()) << "every button shows a glyph";
    // The refresh glyph's average blue exceeds its red by more than 80.
    EXPECT_GT(light[0].blue(), light[0].red() + 80) << "the refresh arrow is blue";
    Screenshot(*browser, "cloud_glyphs_light");

    FConfig->SetStyleName("Dark");
    appearance.LoadStyle();
    appearance.PropagateChanges();
    const std::vector<QColor> dark = inks();
    // Each glyph must be more than 40 lightness units lighter in the dark style than in the light
    // one.
    for (size_t i = 0; i < dark.size(); ++i)
        EXPECT_GT(dark[i].lightness(), light[i].lightness() + 40)
            << "glyph " << i << " is drawn light on the dark style";
    QCoreApplication::processEvents();
    Screenshot(*browser, "cloud_glyphs_dark");

    FConfig->SetStyleName("Light");
    appearance.LoadStyle();
    appearance.PropagateChanges();
    // Switching back gives exactly the same colours, so nothing of the dark style stays.
    EXPECT_EQ(inks(), light);
}

// At the default size a service's message once lost its start, with no hint.
TEST_F(CloudBrowser, TheStatusLineSizesToItsText) {
    const QString message = "StatusCode: 0, Text: Host regions.cloud.varlo.invalid not found";
    // Sets a 503 regions answer whose compact JSON body holds the text as its message.
    const auto refuse = [this](const QString& text) {
        FService.SetRegionsResponse(
            Response("503 Service Unavailable",
                     QJsonDocument(QJsonObject{{"message", text}}).toJson(QJsonDocument::Compact)));
    };
    refuse(message);
    ui::TCloudIntegrationForm browser(*FConfig);
    browser.resize(946, 422);
    browser.show();
    browser.RequestRegions();
    ui::TVirtualFileSelectionViewer& viewer = browser.VirtualFileSelectionViewer();
    auto* label = viewer.findChild<QLabel*>("LabelStatus");
    ASSERT_TRUE(PumpUntil([&] { return label->text() == message; }));
    QCoreApplication::processEvents();
    const QRect panel = label->parentWidget()->rect();
    // The label is at least as wide as the message, lies inside its panel, and overlaps none of
    // the four paging buttons.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(message)) << "the whole text has room";
    EXPECT_TRUE(panel.contains(label->geometry())) << "and is in sight";
    for (const char* button : {"ButtonFirst", "ButtonPrior", "ButtonNext", "ButtonLast"})
        EXPECT_FALSE(label->geometry().intersects(viewer.findChild<QToolButton*>(button)->geometry()))
            << button;
    Screenshot(browser, "cloud_status_default_size");

    // A text that even a line of its own cannot hold keeps its start and shows all as a hint.
    const QString longer = message + "; " + message + "; " + message + "; " + message;
    // Four copies of the message joined, too long for any line.
    refuse(longer);
    browser.RequestRegions();
    // The hint holds the whole text, while the label keeps its start and ends with the cut mark.
    ASSERT_TRUE(PumpUntil([&] { return label->toolTip() == longer; }));
    EXPECT_TRUE(label->text().startsWith("StatusCode: 0, Text: Host")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
}

TEST_F(CloudBrowser, ATimeTooWideForItsLabelKeepsItsStartAndShowsAllAsAHint) {
    QJsonArray files = TFakeCloudService::SampleFiles(8);
    // Every file gets the same time, so each card's time has the same width.
    for (int i = 0; i < files.size(); ++i) {
        QJsonObject file = files[i].toObject();
        file["timestamp"] = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 12)).toSecsSinceEpoch();
        files[i] = file;
    }
    FService.SetFiles(files);
    // Narrower than the time column needs: the time cannot fit.
    auto browser = MakeBrowser(QSize(160, 422));
    ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
    const TVirtualFileItem* time = Controller(*browser).Root()->GetColumn(1)->GetRow(0)->GetItem(0);
    const QString full = cards.ShownText(0, time);
    // The day comes first in the shown time.
    ASSERT_TRUE(full.startsWith("15")) << full.toStdString();
    const QRect rect = cards.ItemRectInView(0, time);
    // Guards the case's premise: if the time fitted, the checks below would test nothing.
    ASSERT_TRUE(ui::CardTextCut(*time, rect, full, false))
        << "the case needs a label too narrow for its time";
    const QString shown = ui::CardLabelText(*time, rect, full, false);
    // The cut keeps the day and the space after it.
    EXPECT_TRUE(shown.startsWith("15 ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // A tooltip event at the item's centre shows the full time, converted as plain text.
    QHelpEvent help(QEvent::ToolTip, rect.center(), cards.viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(cards.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(full));
    QToolTip::hideText();
    Screenshot(*browser, "cloud_time_cut");
}

// At the window's default size a time with a two-digit day shows whole, and an app id too
// long for its column ends at the column's edge, cut, with the whole id as a hint.
TEST_F(CloudBrowser, CardTextsStayWholeOrInsideTheirColumnAtTheDefaultSize) {
    // 22 characters of prefix plus 58 make 80.
    const QString longId = QStringLiteral("com.example.warehouse.") + QString(58, QLatin1Char('m'));
    ASSERT_EQ(longId.size(), 80);
    QJsonArray files = TFakeCloudService::SampleFiles(8);
    for (int i = 0; i < files.size(); ++i) {
        QJsonObject file = files[i].toObject();
        file["timestamp"] = QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)).toSecsSinceEpoch();
        if (i == 0)
            file["appId"] = longId;
        files[i] = file;
    }
    FService.SetFiles(files);
    // Builds a browser at the default size and checks the time on every card, then the first
    // card's app id. It runs again in the dark style only when screenshots are asked for.
    const auto check = [&](const char* screenshot) {
        auto browser = MakeBrowser(QSize(946, 422));
        ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
        const TVirtualFileViewer& root = *Controller(*browser).Root();
        const TVirtualFileItem* time = root.GetColumn(1)->GetRow(0)->GetItem(0);
        const TVirtualFileItem* app = root.GetColumn(0)->GetRow(0)->GetItem(0);
        for (int card = 0; card < cards.CardCount(); ++card) {
            const QString full = cards.ShownText(card, time);
            ASSERT_TRUE(full.startsWith("28")) << full.toStdString();
            const QRect rect = cards.ItemRectInView(card, time);
            EXPECT_FALSE(ui::CardTextCut(*time, rect, full, false))
                << full.toStdString() << " in " << rect.width();
        }
        const QRect appRect = cards.ItemRectInView(0, app);
        const QRect timeRect = cards.ItemRectInView(0, time);
        // The app id's rectangle ends before the time column begins.
        EXPECT_LT(appRect.right(), timeRect.left()) << "the id stays in its column";
        const QString shown = ui::CardLabelText(*app, appRect, longId, false);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without its last character, the shown text is a start of the full id.
        EXPECT_TRUE(longId.startsWith(shown.chopped(1)));
        QHelpEvent help(QEvent::ToolTip, appRect.center(), cards.viewport()->mapToGlobal(appRect.center()));
        QApplication::sendEvent(cards.viewport(), &help);
        EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(longId));
        QToolTip::hideText();
        Screenshot(*browser, screenshot);
    };
    check("cloud_default_size");
    if (qEnvironmentVariableIsEmpty("VARLO_SCREENSHOT_DIR"))
        return;
    FConfig->SetFollowSystemStyle(false);
    FConfig->SetStyleName("Dark");
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::TSharedDataModule shared(*FConfig, appearance);
    ui::InstallCloudBrowserColors(appearance);
    check("cloud_default_size_dark");
    ui::CloudBrowserAppearance().Release();
    FConfig->SetStyleName("Light");
    appearance.LoadStyle();
}

TEST_F(CloudBrowser, ASlowAnswerShowsThatItIsLoading) {
    auto browser = MakeBrowser(QSize(946, 422));
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    ui::TVirtualFileCardViewer& cards = viewer.CardViewer();
    // Declared after the browser, so it is destroyed, and opened, before the browser.
    TGate gate;
    // The answer blocks on the gate, holding the request open until the test opens it.
    FService.SetFilesResponse([&gate](const QUrlQuery& query) {
        gate.Wait();
        return TFakeCloudService::FilesPage(TFakeCloudService::SampleFiles(), query);
    });
    auto* status = viewer.findChild<QLabel*>("LabelStatus");
    EXPECT_FALSE(cards.Loading());
    viewer.findChild<QToolButton*>("ButtonNext")->click();
    // Two queries show that the next-page request arrived while its answer is held.
    ASSERT_TRUE(PumpUntil([&] { return FService.FileQueries().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(cards.Loading()) << "the old cards are veiled";
    EXPECT_EQ(status->text(), "Loading ...");
    // The old page's eight cards stay while veiled.
    EXPECT_EQ(cards.CardCount(), 8);
    Screenshot(*browser, "cloud_loading");
    gate.Open();
    const TVirtualFileItem* id = Controller(*browser).Root()->GetColumn(2)->GetRow(1)->GetItem(0);
    ASSERT_TRUE(PumpUntil([&] { return !cards.Loading(); }));
    EXPECT_EQ(cards.ShownText(0, id), "file-9");
    // The status clears once the new page is shown.
    EXPECT_EQ(status->text(), "");
}

TEST_F(CloudBrowser, AClickOnACardTellsItsItemAndPositionsTheRecord) {
    auto browser = MakeBrowser();
    TVirtualFileSelectionController& c = Controller(*browser);
    ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
    std::vector<std::pair<TVirtualFileItem*, TVirtualFileItem*>> told;
    QStringList records;
    // Records the items passed and the current file id at the moment of each call.
    c.SetOnViewerItemSelected([&](TVirtualFileItem* first, TVirtualFileItem* clicked) {
        told.emplace_back(first, clicked);
        records << c.CurrentFileId();
    });
    TVirtualFileItem* id = c.Root()->GetColumn(2)->GetRow(1)->GetItem(0);
    // One click on card 2's id item, then one just inside card 3's top-left corner, where no item
    // lies.
    QTest::mouseClick(cards.viewport(), Qt::LeftButton, {}, cards.ItemRectInView(2, id).center());
    QTest::mouseClick(cards.viewport(), Qt::LeftButton, {}, cards.CardRectInView(3).topLeft() + QPoint(2, 2));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], std::make_pair(c.FirstLayoutItem(), id));
    // A click off any item passes null as the clicked item.
    EXPECT_EQ(told[1], std::make_pair(c.FirstLayoutItem(), static_cast<TVirtualFileItem*>(nullptr)));
    // Each click moves the current record to its card: card 2 to file-3 and card 3 to file-4.
    EXPECT_EQ(records, (QStringList{"file-3", "file-4"}));
    EXPECT_EQ(cards.SelectedCard(), -1) << "a click selects nothing";
}

// Edit-box items are memos: several lines, read-only, scrolling; a double click on one
// opens its file like a double click on a label.
TEST_F(CloudBrowser, EditBoxItemsAreReadOnlyMemosThatScroll) {
    // Item 1 has Type=1, the edit-box kind, with a formula long enough to need scrolling at a
    // width of 180.
    const QString fileName = WrittenFile(
        "memo.ini",
        "[Viewer]\nRegions=0\nPageSize=8\nRowHeight=60\nSpaceBetweenCards=5\nColumns=1\n"
        "[Column1]\nWidth=10\nHorizontalSizing=1\nRows=1\n[Column1.Row1]\nHeight=10\nVerticalSizing=1\nItems="
        "2\n"
        "[Column1.Row1.Item1]\nType=1\nWidth=180\nFontSize=9\nFormula=File [Id] of the application [AppId], "
        "kept in the cloud for [ExpiresAt]; its labels: [Label1.Name] is [Label1.Value] and [Label2.Name] "
        "is [Label2.Value]. Double-click to stream it into the console.\n"
        "[Column1.Row1.Item2]\nWidth=10\nHorizontalSizing=1\nFormula=[AppId]\n");
    ui::TCloudIntegrationForm browser(*FConfig);
    ui::TVirtualFileSelectionViewer& viewer = browser.VirtualFileSelectionViewer();
    viewer.SetConfigIniLocation(inifile);
    Controller(browser).SetConfigIniFileLocation(fileName);
    browser.resize(946, 422);
    browser.show();
    browser.RequestRegions();
    ui::TVirtualFileCardViewer& cards = viewer.CardViewer();
    ASSERT_TRUE(PumpUntil([&] { return cards.CardCount() == 8; }));
    TVirtualFileItem* memoItem = Controller(browser).Root()->GetColumn(0)->GetRow(0)->GetItem(0);
    QStringList opened;
    Controller(browser).SetOnViewerCardDoubleClick([&](TVirtualFileItem* item) {
        EXPECT_EQ(item, memoItem);
        opened << Controller(browser).CurrentFileId();
    });
    Screenshot(browser, "cloud_memo_cards");

    const QRect rect = cards.ItemRectInView(1, memoItem);
    // Hovering over card 1's memo item brings up the memo widget over it.
    QMouseEvent move(QEvent::MouseMove, rect.center(), cards.viewport()->mapToGlobal(QPointF(rect.center())),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cards.viewport(), &move);
    QTextEdit* memo = cards.Memo();
    ASSERT_TRUE(memo && memo->isVisible());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), cards.ShownText(1, memoItem));
    EXPECT_TRUE(rect.contains(memo->geometry()));
    // Waits until the memo's layout gives it a scroll range.
    ASSERT_TRUE(PumpUntil([&] { return memo->verticalScrollBar()->maximum() > 0; }))
        << "more lines than the item holds";
    Screenshot(browser, "cloud_memo_hovered");
    // One wheel notch down, a delta of -120, sent to the memo's viewport.
    QWheelEvent wheel(QPointF(5, 5), memo->viewport()->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &wheel);
    EXPECT_GT(memo->verticalScrollBar()->value(), 0) << "the memo scrolls";

    // A double click inside the memo opens card 1's file, file-2, and selects that card.
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, QStringList{"file-2"});
    EXPECT_EQ(cards.SelectedCard(), 1);
}

TEST_F(CloudBrowser, GridModeShowsTheFilesInADataAwareGridUntilTheNextLayoutLoad) {
    auto browser = MakeBrowser(QSize(946, 422));
    TVirtualFileSelectionController& c = Controller(*browser);
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    EXPECT_EQ(viewer.GridDrawer(), nullptr) << "the console shows cards";
    c.SetMode(vmGrid);
    ui::TVirtualFileGridDrawer* grid = viewer.GridDrawer();
    ASSERT_NE(grid, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(viewer.CardViewer().isVisible());
    EXPECT_EQ(grid->PanelHeight(), 80) << "a panel is as high as a card";
    // Only whole panels count: a 330-pixel viewport holds 4.
    EXPECT_EQ(grid->RowCount(), grid->viewport()->height() / 80);
    const QStringList first = grid->PanelTexts(1);
    EXPECT_EQ(first.value(0), "2") << "the absolute row number";
    EXPECT_TRUE(first.contains("file-2"));
    EXPECT_TRUE(first.contains("billing"));
    // Panel 2 holds file-3, so the click makes it current.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->PanelRect(2).center());
    EXPECT_EQ(c.CurrentFileId(), "file-3") << "a click moves the table's current record";
    Screenshot(*browser, "cloud_grid");

    viewer.findChild<QToolButton*>("ButtonNext")->click();
    ASSERT_TRUE(PumpUntil([&] { return grid->PanelTexts(0).contains("file-9"); }));
    // Row numbers stay absolute on page 2, so its first panel is row 9.
    EXPECT_EQ(grid->PanelTexts(0).value(0), "9");

    // Loading the layout again leaves grid mode and shows the cards.
    c.LoadConfig();
    EXPECT_EQ(viewer.GridDrawer(), nullptr);
    EXPECT_TRUE(viewer.CardViewer().isVisible());
}

TEST_F(CloudBrowser, TheHiddenSecondBrowserActionMakesTheSecondWindowOnce) {
    console::TPacketDispatcher dispatcher;
    auto form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, dispatcher);
    auto browser = std::make_unique<ui::TCloudIntegrationForm>(*FConfig);
    form->SetCloudBrowser(browser.get());
    auto* open = form->findChild<QAction*>("OpenCloudBrowser2Action");
    ASSERT_NE(open, nullptr);
    // The action exists but is hidden.
    EXPECT_FALSE(open->isVisible());
    EXPECT_EQ(form->findChild<ui::TCloudIntegrationForm2*>(), nullptr) << "made on first use";
    open->trigger();
    auto* second = form->findChild<ui::TCloudIntegrationForm2*>();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->isWindow());
    auto* regions = second->findChild<QComboBox*>("RegionCombo");
    ASSERT_TRUE(PumpUntil([&] { return regions->count() == 1; }));
    ui::TVirtualFileControlGrid& grid = second->FileGrid();
    EXPECT_EQ(grid.PanelHeight(), 101);
    ASSERT_NE(grid.DataSource(), nullptr);
    // The grid's data source holds no records, as the second window runs no file query.
    EXPECT_EQ(grid.DataSource()->RecordCount(), 0);
    for (const char* name : {"actRefresh", "actKeys", "actResetFilters"})
        EXPECT_FALSE(second->findChild<QToolButton*>(name)->icon().isNull()) << name;
    Screenshot(*second, "cloud_second_window");
    // Triggering again while minimized restores the existing window instead of making another.
    second->showMinimized();
    open->trigger();
    EXPECT_EQ(form->findChildren<ui::TCloudIntegrationForm2*>().size(), 1);
    EXPECT_FALSE(second->IsMinimized());
    QCoreApplication::processEvents();
    EXPECT_TRUE(FService.FileQueries().empty()) << "the second window runs no file query";
    form->SetCloudBrowser(nullptr);
    form->Shutdown();
}

TEST_F(CloudBrowser, TheDesignerOpensALayoutWithHugeCountsAndStopsItsOwnCounts) {
    // Counts near the int limit in every counted section.
    const QString fileName = WrittenFile(
        "huge.ini", "[Viewer]\nColumns=2000000000\nRegions=2000000000\n[Column1]\nRows=2000000000\n"
                    "[Column1.Row1]\nItems=2000000000\n");
    ui::TConfigurator designer;
    designer.LoadFromFile(fileName);
    auto* tabs = designer.findChild<QTabWidget*>("ViewerPageControl");
    EXPECT_LE(tabs->count(), 1 + 4) << "settings and at most the sections and one more";
    auto* columns = designer.findChild<QSpinBox*>("Columns");
    // The Columns box shows as many columns as the designer made tabs for.
    EXPECT_EQ(columns->value(), tabs->count() - 1);
    // A huge count is held at kMaxLayoutCount, with one tab per column plus the settings tab.
    columns->setValue(2000000000);
    EXPECT_EQ(columns->value(), TLayoutCountBound::kMaxLayoutCount);
    EXPECT_EQ(tabs->count(), TLayoutCountBound::kMaxLayoutCount + 1);
}

} // namespace
