#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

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
#include "ui/VirtualFileCardViewerUnit.h"

namespace {

using namespace cloud;
using namespace cloud_test;

void Screenshot(QWidget& widget, const char* name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("VARLO_SCREENSHOT_DIR"));
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// The packet sender's side of a stream: the handshake, then the packets, each answered "OK".
TFakePacketSender::TScript Stream(std::vector<QByteArray> packets) {
    return [packets](TSenderSide& side, int) {
        side.ReadLine();
        side.Write("banner\r\n");
        side.ReadLine();
        for (const QByteArray& packet : packets) {
            side.Write(packet);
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
        FConfig->SetTcpListenOnStartup(false);
        FConfig->SetPipeListenOnStartup(false);
        FConfig->SetStringOption("CloudIntegration", ui::kRegionsUrlKey, FService.RegionsUrl().toString());
        FConfig->SetWriteKey("W");
        FConfig->SetReadKey("R");
    }
    // The window with its first page of cards.
    std::unique_ptr<ui::TCloudIntegrationForm> MakeBrowser() {
        auto browser = std::make_unique<ui::TCloudIntegrationForm>(*FConfig);
        browser->resize(1100, 560);
        browser->show();
        browser->RequestRegions();
        ui::TVirtualFileCardViewer& cards = browser->VirtualFileSelectionViewer().CardViewer();
        EXPECT_TRUE(PumpUntil([&] { return cards.CardCount() == 8; }));
        return browser;
    }
    TVirtualFileSelectionController& Controller(ui::TCloudIntegrationForm& browser) {
        return browser.VirtualFileSelectionViewer().Controller();
    }
    void DoubleClick(ui::TCloudIntegrationForm& browser, int card, const TVirtualFileItem* item) {
        ui::TVirtualFileCardViewer& cards = browser.VirtualFileSelectionViewer().CardViewer();
        const QRect rect = item ? cards.ItemRectInView(card, item) : cards.CardRectInView(card);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseDClick(cards.viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir FDir;
    inhouse::TScriptedDialogs FDialogs;
    TFakeCloudService FService;
    std::unique_ptr<console::TConfigFile> FConfig;
};

TEST_F(CloudBrowser, CardsShowTheFilesOfThePageAndPaintOnlyThoseInSight) {
    QJsonArray many = TFakeCloudService::SampleFiles(300);
    FService.SetFiles(many);
    auto browser = MakeBrowser();
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    ui::TVirtualFileCardViewer& cards = viewer.CardViewer();
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelFileCount")->text(), "300 files found");
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelCurrentPage")->text(), "1 of 38");
    EXPECT_EQ(viewer.findChild<QComboBox*>("ComboBoxRegion")->currentText(), "eu");
    EXPECT_EQ(viewer.findChild<QComboBox*>("ComboBoxAppId")->count(), 3);
    EXPECT_TRUE(viewer.findChild<QLabel*>("KeyStatusLabel")->text().isEmpty());
    const TVirtualFileViewer& root = *Controller(*browser).Root();
    const TVirtualFileItem* appId = root.GetColumn(0)->GetRow(0)->GetItem(0);
    const TVirtualFileItem* id = root.GetColumn(2)->GetRow(1)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, appId), "orders");
    EXPECT_EQ(cards.ShownText(1, id), "file-2");
    // A framed label is cut at the window's 20 characters per field.
    const TVirtualFileItem* tag = root.GetColumn(0)->GetRow(1)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, tag), "env: prod");
    // The sort header of the timestamp column shows its field.
    EXPECT_NE(viewer.findChild<QToolButton*>(), nullptr);
    cards.viewport()->repaint();
    EXPECT_GT(cards.CardsPaintedLastTime(), 0);
    EXPECT_LE(cards.CardsPaintedLastTime(), cards.viewport()->height() / (80 + 5) + 2);
    Screenshot(*browser, "cloud_cards");

    // Hovering marks the card in the strip on the left.
    const QPointF at = cards.CardRectInView(1).center();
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

    FService.SetFiles(TFakeCloudService::SampleFiles(20));
    viewer.findChild<QToolButton*>("ButtonNext")->click();
    const TVirtualFileItem* id = root.GetColumn(2)->GetRow(1)->GetItem(0);
    ASSERT_TRUE(PumpUntil([&] { return viewer.CardViewer().ShownText(0, id) == "file-9"; }));
    EXPECT_EQ(viewer.findChild<QLabel*>("LabelCurrentPage")->text(), "2 of 3");
    EXPECT_TRUE(viewer.findChild<QToolButton*>("ButtonFirst")->isEnabled());
    Screenshot(*browser, "cloud_page2");

    // The cross removes the chip and asks again.
    viewer.FilterViewer().findChild<QToolButton*>("FilterChipCross0")->click();
    ASSERT_TRUE(PumpUntil([&] { return Controller(*browser).Chips().Count() == 0 && FService.FileQueries().size() == 4; }));
    EXPECT_FALSE(FService.FileQueries().back().hasQueryItem("env"));
}

TEST_F(CloudBrowser, TheLayoutButtonShowsOnlyForALayoutFileAndRefreshesAfterTheDesigner) {
    auto browser = MakeBrowser();
    ui::TVirtualFileSelectionViewer& viewer = browser->VirtualFileSelectionViewer();
    auto* button = viewer.findChild<QToolButton*>("ButtonConfig");
    EXPECT_FALSE(button->isVisible()) << "the console reads the shipped layout";
    viewer.SetConfigIniLocation(inifile);
    Controller(*browser).SetConfigIniFileLocation(FDir.filePath("layout.ini"));
    EXPECT_TRUE(button->isVisible());
    QStringList opened;
    bool confirm = false;
    viewer.SetDesignerPrompt([&](const QString& fileName) {
        opened << fileName;
        return confirm;
    });
    const size_t sent = FService.FileQueries().size();
    button->click(); // cancelled: nothing more
    QCoreApplication::processEvents();
    EXPECT_EQ(FService.FileQueries().size(), sent);
    confirm = true;
    button->click();
    EXPECT_EQ(opened, QStringList({FDir.filePath("layout.ini"), FDir.filePath("layout.ini")}));
    EXPECT_TRUE(PumpUntil([&] { return FService.FileQueries().size() == sent + 1; }));
    viewer.SetConfigIniLocation(resource);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(CloudBrowser, ALayoutWithoutCardHeightShowsTheTextsButPlacesNothing) {
    const QString fileName = FDir.filePath("flat.ini");
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Viewer]\nRowHeight=0\nRegions=0\n[Column1]\nRows=1\n[Column1.Row1]\nItems=1\n"
                   "[Column1.Row1.Item1]\nFormula=[Id]\n");
    }
    TVirtualFileSelectionController controller;
    controller.SetConfigIniLocation(inifile);
    controller.SetConfigIniFileLocation(fileName);
    controller.LoadConfig();
    TVirtualFilesPage page;
    page.TotalPageCount = page.TotalItemCount = page.Page = 1;
    page.Items.append(FileItem("only-file"));
    ApplyVirtualFilesPage(*controller.Root(), page);
    ui::TVirtualFileCardViewer cards(controller);
    cards.resize(600, 400);
    cards.BuildCards();
    const TVirtualFileItem* id = controller.Root()->GetColumn(0)->GetRow(0)->GetItem(0);
    EXPECT_EQ(cards.ShownText(0, id), "only-file");
    EXPECT_TRUE(cards.ItemRectInView(0, id).isEmpty());
    EXPECT_EQ(cards.HitTest(QPoint(10, 10)).first, -1);
    cards.viewport()->repaint();
    EXPECT_EQ(cards.CardsPaintedLastTime(), 0);
}

TEST_F(CloudBrowser, TheSecondWindowOnlyListsTheRegionsAndSavesTheChosenOne) {
    ui::TCloudIntegrationForm2 second(*FConfig);
    second.RequestRegions();
    auto* combo = second.findChild<QComboBox*>("RegionCombo");
    ASSERT_TRUE(PumpUntil([&] { return combo->count() == 1; }));
    EXPECT_EQ(combo->currentText(), "eu");
    EXPECT_EQ(second.Regions().CurrentRegionName(), "eu");
    console::TConfigFile saved(FDir.filePath("Config.ini"), FDir.path());
    saved.Load();
    EXPECT_EQ(saved.RegionName(), "eu");
    QCoreApplication::processEvents();
    EXPECT_TRUE(FService.FileQueries().empty());
    EXPECT_EQ(FService.ApplicationRequests(), 0u);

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
    ui::TAppearanceManager appearance(*FConfig, [] { return false; });
    ui::InstallCloudBrowserColors(appearance);
    {
        auto browser = MakeBrowser();
        Screenshot(*browser, "cloud_cards_dark");
    }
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
    console::SetSelfLogHandler([&](std::string_view, console::TSelfLogKind, const QString& text) {
        std::lock_guard guard(lock);
        selfLog << text;
    });
    console::TPacketDispatcher dispatcher;
    auto form = std::make_unique<ui::TMainForm>(console::TCommandLine::Parse({}, {}), *FConfig, dispatcher);
    auto browser = MakeBrowser();
    form->SetCloudBrowser(browser.get());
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
    EXPECT_FALSE(stored.contains("new-read-key"));
    EXPECT_FALSE(stored.contains("new-write-key"));
    EXPECT_TRUE(stored.contains("vlprot1:"));
    console::TConfigFile again(FDir.filePath("Config.ini"), FDir.path());
    again.Load();
    EXPECT_EQ(again.WriteKey(), "new-write-key");
    EXPECT_EQ(again.ReadKey(), "new-read-key");
    // The next queries carry the new keys.
    ASSERT_TRUE(PumpUntil([&] {
        const auto headers = FService.Seen().Headers;
        return std::find(headers.begin(), headers.end(), "Varlo-Read-Key: new-read-key") != headers.end();
    }));
    form->SetCloudBrowser(nullptr);
    console::SetSelfLogHandler(nullptr);
    for (const QString& line : selfLog) EXPECT_FALSE(line.contains("new-read-key") || line.contains("new-write-key"));
}

TEST_F(CloudBrowser, ADoubleClickedCardStreamsItsFileIntoTheConsole) {
    TFakePacketSender sender("localhost", Stream({EntryBytes(100, "Order 4711 received"), EntryBytes(101, "Stock low for item 17"),
                                                  EntryBytes(100, "Order 4711 shipped")}));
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
    const TVirtualFileItem* timestamp = Controller(*browser).Root()->GetColumn(1)->GetRow(0)->GetItem(0);
    DoubleClick(*browser, 2, timestamp);
    EXPECT_EQ(cards.SelectedCard(), 2);
    console::TView& view = *form->Project().ViewManager()->ActiveView();
    ASSERT_TRUE(PumpUntil([&] { return view.LogEntryCount() == 3; }));
    EXPECT_TRUE(browser->windowTitle().startsWith("Varlo Cloud Browser"));
    EXPECT_TRUE(FDialogs.Calls.empty());
    EXPECT_TRUE(PumpUntil([&] { return form->CloudStatusHint().contains("waiting") || form->CloudStatusText() == "Cloud enabled"; }));
    Screenshot(*browser, "cloud_selected");
    Screenshot(*form, "cloud_streamed_console");
    form->SetCloudBrowser(nullptr);
    form->Shutdown();
}

TEST_F(CloudBrowser, TheDesignerEditsTheLayoutFileAndWritesItBack) {
    const QString fileName = FDir.filePath("layout.ini");
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ShippedLayoutBytes());
    }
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
    pageSize->setValue(-3);
    EXPECT_EQ(pageSize->value(), 1);
    tabs->setCurrentIndex(1);
    designer.show();
    Screenshot(designer, "cloud_designer");
    designer.Apply();
    EXPECT_EQ(designer.result(), QDialog::Accepted);
    console::TIniImage written;
    ASSERT_TRUE(written.LoadFromFile(fileName));
    EXPECT_EQ(written.ReadInteger("Viewer", "Columns", 0), 2);
    EXPECT_EQ(written.ReadInteger("Viewer", "PageSize", 0), 1);
    EXPECT_EQ(written.ReadString("Column1.Row1.Item1", "Formula", ""), "[AppId]");
    // What the file held beyond the designer's keys stays.
    EXPECT_TRUE(written.SectionExists("Region2"));
}

} // namespace
