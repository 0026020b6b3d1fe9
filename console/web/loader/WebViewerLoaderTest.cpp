// The web viewer's stand-in in a program without the web engine, as the console has it: the
// engine's libraries are loaded with the first entry the viewer shows and its processes
// start with the first document, which then shows.
#include "ui/WebViewerLoaderUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "ChildProcesses.h"
#include "WidgetTestApp.h"
#include "console/ConsoleError.h"
#include "console/LogEntryUnit.h"
#include "console/SelfLogHookUnit.h"

using namespace ui;

namespace {

// Builds an entry addressed to viewer 100. An empty array assigns no data, which is how the tests
// load the module without giving the viewer a document to show.
std::unique_ptr<console::TLogEntry> Entry(const QByteArray& data) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetViewerId(100);
    if (!data.isEmpty())
        entry->AssignData(data.constData(), int32_t(data.size()));
    return entry;
}

// Reads the process's own memory map. The engine's core library appears there only once something
// has loaded it, so this tells whether the module that links it is in the process. It also returns
// false when the map can't be opened.
bool EngineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

// As the program registers it: in its place among the console's viewers, the engine not
// loaded before an entry for it is shown.
TEST(DeferredWebViewer, RegistersInItsPlaceAmongTheViewersAndLoadsNothing) {
    // Called before WidgetTestApp, because the header requires it before the application object
    // exists.
    PrepareWebEngineProcess();
    WidgetTestApp();
    QStringList logged;
    // Collects what the registry logs under the "LogEntryViewer" session. The expected log equals
    // the class order, so each registration logs its name once, in turn.
    console::SetSelfLogHandler([&](std::string_view session, console::TSelfLogKind, const QString& text) {
        if (session == "LogEntryViewer")
            logged << text;
    });
    RegisterWebViewer();
    QStringList registered;
    for (const TLogEntryViewerRegistry::TViewer& viewer : ViewerRegistry().Viewers())
        registered << viewer.ClassName;
    // The hook captures logged by reference, so it is removed before logged goes out of scope and
    // later code can't write into it.
    console::SetSelfLogHandler(nullptr);
    const QStringList order{"TBinaryViewer",    "TGraphicViewer", "TInspectorViewer",
                            "TTextViewer",      "TSourceViewer",  "TWebViewer",
                            "TValueListViewer", "TListViewer",    "TTableViewer"};
    EXPECT_EQ(registered, order);
    EXPECT_EQ(logged, order);

    QWidget base;
    new QVBoxLayout(&base);
    TLogEntryViewerManager manager(&base);
    manager.InitViewers();
    // The meta-object names show that slot 5 holds ui::TDeferredWebViewer. Only the registered
    // name belongs to the web viewer.
    const char* const classes[] = {"ui::TBinaryViewer",    "ui::TGraphicViewer", "ui::TInspectorViewer",
                                   "ui::TTextViewer",      "ui::TSourceViewer",  "ui::TDeferredWebViewer",
                                   "ui::TValueListViewer", "ui::TListViewer",    "ui::TTableViewer"};
    ASSERT_EQ(manager.Count(), 9);
    for (int i = 0; i < manager.Count(); ++i) {
        // Object names follow the slot index, from Viewer0 to Viewer8.
        EXPECT_EQ(manager.Viewers(i)->objectName(), QStringLiteral("Viewer%1").arg(i));
        EXPECT_STREQ(manager.Viewers(i)->metaObject()->className(), classes[i]) << i;
    }
    auto* web = dynamic_cast<TDeferredWebViewer*>(manager.FindViewer(100));
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web, manager.Viewers(5));
    EXPECT_EQ(web->Viewer(), nullptr);
    EXPECT_FALSE(EngineLoaded());
}

TEST(DeferredWebViewer, LoadsTheEngineWithItsFirstEntryAndShowsTheFirstDocument) {
    PrepareWebEngineProcess();
    WidgetTestApp();
    ASSERT_FALSE(EngineLoaded());
    // The module path comes from a preprocessor macro, so this test does not depend on
    // ModuleCandidates finding the module beside the test program.
    TDeferredWebViewer viewer(nullptr, QStringLiteral(VARLO_WEB_VIEWER_MODULE));
    viewer.Init();
    // Init sets the accepted id range to 100..100, so 101 is refused.
    EXPECT_TRUE(viewer.Accepts(100));
    EXPECT_FALSE(viewer.Accepts(101));
    viewer.resize(600, 300);
    viewer.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(EngineLoaded());
    EXPECT_EQ(viewer.Viewer(), nullptr);

    // The first entry loads the module; an empty payload starts no engine process.
    auto empty = Entry({});
    viewer.LoadLogEntry(*empty);
    ASSERT_NE(viewer.Viewer(), nullptr);
    EXPECT_TRUE(EngineLoaded());
    EXPECT_TRUE(viewer.Viewer()->Accepts(100));
    // CreateBrowser returns early when there are no lines, so no "Browser" view and no profile are
    // made, and therefore no engine child process.
    EXPECT_EQ(viewer.findChild<QWidget*>(QStringLiteral("Browser")), nullptr);
    EXPECT_EQ(ChildProcesses(), 0);

    // The first document shows: the page loads, and what it draws is the document's colour.
    auto page =
        Entry("<html><body style=\"margin:0;background:#ff0000\"><p>First document</p></body></html>");
    // The real viewer unloads the empty entry, then builds a view whose page is the first to need
    // the profile, so the engine starts here.
    viewer.LoadLogEntry(*page);
    QWidget* browser = viewer.findChild<QWidget*>(QStringLiteral("Browser"));
    ASSERT_NE(browser, nullptr);
    QAction* refresh = viewer.findChild<QAction*>(QStringLiteral("acRefresh"));
    ASSERT_NE(refresh, nullptr);
    // Refresh is enabled once the document is complete.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refresh->isEnabled(); }, 60000));
    EXPECT_GT(ChildProcesses(), 0);
    const auto red = [&] {
        const QImage image = browser->grab().toImage();
        // Samples the centre column 5 px above the bottom edge, below the paragraph, where only
        // the body's red background (margin 0) is drawn. The thresholds allow for slight colour
        // variation.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() - 5);
        return centre.red() > 200 && centre.green() < 60 && centre.blue() < 60;
    };
    EXPECT_TRUE(QTest::qWaitFor(red, 60000)) << "the document's background is not drawn";
    // A screenshot is saved only when the variable names a folder.
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty())
        viewer.grab().save(QString::fromLocal8Bit(dir) + "/deferred-web-viewer.png");
    // Forwarded to the real viewer, which deletes its view along with the page.
    viewer.UnloadLogEntry();
    EXPECT_EQ(viewer.findChild<QWidget*>(QStringLiteral("Browser")), nullptr);
    viewer.Done();
}

// The file does not exist, so Load skips it at the QFile::exists check. The reason stays empty,
// and the message ends with "<path> not found".
TEST(DeferredWebViewer, AModuleThatIsNotThereIsAnErrorOfTheEntry) {
    WidgetTestApp();
    TDeferredWebViewer viewer(nullptr, QDir::temp().filePath(QStringLiteral("no-such-module.so")));
    viewer.Init();
    auto entry = Entry("<p>x</p>");
    try {
        viewer.LoadLogEntry(*entry);
        ADD_FAILURE() << "no error";
    } catch (const console::EConsoleError& e) {
        EXPECT_TRUE(e.Message().startsWith("The web viewer could not be loaded: "))
            << e.Message().toStdString();
    }
    EXPECT_EQ(viewer.Viewer(), nullptr);
    viewer.UnloadLogEntry();
    viewer.CopyToClipboard(); // nothing to forward to
    viewer.Done();
}

// The second candidate depends on VARLO_WEB_VIEWER_LIBDIR, so only its tail is checked.
TEST(DeferredWebViewer, LooksBesideTheProgramThenInItsLibraryFolder) {
    WidgetTestApp();
    const QStringList candidates = TDeferredWebViewer::ModuleCandidates();
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], QCoreApplication::applicationDirPath() + "/libVarloWebViewer.so");
    EXPECT_TRUE(candidates[1].endsWith("/varlo/libVarloWebViewer.so")) << candidates[1].toStdString();
}

} // namespace
