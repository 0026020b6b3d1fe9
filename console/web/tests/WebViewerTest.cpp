#include "ui/WebViewerUnit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ChildProcesses.h"
#include "WidgetTestApp.h"
#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"

using namespace ui;

namespace {

QApplication& WebTestApp() {
    PrepareWebEngineProcess();
    return WidgetTestApp();
}

std::unique_ptr<console::TLogEntry> Entry(const QByteArray& data) {
    auto entry = std::make_unique<console::TLogEntry>();
    entry->SetTitle("Report");
    entry->SetViewerId(100);
    if (!data.isEmpty())
        entry->AssignData(data.constData(), int32_t(data.size()));
    return entry;
}

// The document as the page holds it, once loaded.
QString PageHtml(TWebViewer& viewer) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer.Action("acRefresh")->isEnabled(); }, 60000));
    QString html;
    bool done = false;
    viewer.Browser()->page()->toHtml([&](const QString& result) {
        html = result;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    return html;
}

// A console makes its viewers at start and most never show an HTML payload: the engine and
// its helper processes start with the first document, not with the viewer.
TEST(WebViewer, TheEngineStartsWithTheFirstDocument) {
    WebTestApp();
    const int childrenBefore = ChildProcesses();
    TWebViewer viewer;
    viewer.Init();
    viewer.resize(600, 300);
    viewer.show();
    auto empty = Entry({});
    viewer.LoadLogEntry(*empty);
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.ProfileIfMade(), nullptr);
    EXPECT_EQ(ChildProcesses(), childrenBefore);
    EXPECT_TRUE(viewer.RefusedRequests().isEmpty());

    auto entry = Entry("<html><body><i>First</i> document</body></html>");
    viewer.LoadLogEntry(*entry);
    EXPECT_NE(viewer.ProfileIfMade(), nullptr);
    EXPECT_TRUE(PageHtml(viewer).contains("<i>First</i> document"));
    // In a process of its own (as CTest runs each test) the engine was not running before.
    if (childrenBefore == 0) {
        EXPECT_GT(ChildProcesses(), 0);
    }
}

TEST(WebViewer, ShowsTheDocumentAndRefusesEveryOtherLoad) {
    WebTestApp();
    TWebViewer viewer;
    viewer.Init();
    viewer.resize(600, 300);
    viewer.show();
    // A loopback server stands for the remote host the document names.
    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress::LocalHost, 0));
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(remote.serverPort()) + "/x.png";
    auto entry = Entry("<html><body><b>Bold</b> text<img src=\"" + url + "\"><link rel=stylesheet href=\"" +
                       url + "\"><script>document.title='ran'</script></body></html>");
    viewer.LoadLogEntry(*entry);
    ASSERT_NE(viewer.Browser(), nullptr);
    const QString html = PageHtml(viewer);
    EXPECT_TRUE(html.contains("<b>Bold</b> text")) << html.toStdString();
    EXPECT_NE(viewer.Browser()->page()->title(), "ran"); // scripts are off
    // The load has finished, subresources included: nothing reached the server.
    QCoreApplication::processEvents();
    EXPECT_FALSE(remote.hasPendingConnections());
    // Refresh shows the same document again.
    viewer.Action("acRefresh")->trigger();
    EXPECT_TRUE(PageHtml(viewer).contains("<b>Bold</b>"));
    // For review under Xvfb: the example program's report.
    if (const QByteArray dir = qgetenv("VARLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        auto report = Entry("<html><body><b>Bold</b> text</body></html>");
        viewer.LoadLogEntry(*report);
        PageHtml(viewer);
        QTest::qWait(300); // the engine paints after the load; a picture for the eye only
        viewer.grab().save(QString::fromLocal8Bit(dir) + "/viewer-html.png");
    }
}

TEST(WebViewer, EmptyAndUndecodablePayloadsShowNoBrowser) {
    WebTestApp();
    TWebViewer viewer;
    viewer.Init();
    auto empty = Entry({});
    viewer.LoadLogEntry(*empty);
    EXPECT_EQ(viewer.Browser(), nullptr);
    EXPECT_FALSE(viewer.Action("acStop")->isEnabled());
    EXPECT_FALSE(viewer.Action("acRefresh")->isEnabled());
    auto bad = Entry(QByteArray("<p>\xE9</p>"));
    EXPECT_THROW(viewer.LoadLogEntry(*bad), console::EEncodingError);
    EXPECT_EQ(viewer.Browser(), nullptr);
}

TEST(WebViewer, SaveAndViewInBrowserWriteThePayloadBytes) {
    WebTestApp();
    QTemporaryDir dir;
    inhouse::TScriptedDialogs dialogs;
    QStringList started;
    SetProcessStarter([&](const QString& program, const QStringList& arguments) {
        started << program << arguments;
        return true;
    });
    TWebViewer viewer;
    viewer.Init();
    const QByteArray payload("\xEF\xBB\xBF<p>x</p>");
    auto entry = Entry(payload);
    viewer.LoadLogEntry(*entry);
    dialogs.FileAnswers.push_back({dir.filePath("page.html")});
    viewer.Action("acSave")->trigger();
    QFile saved(dir.filePath("page.html"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), payload); // with its byte-order mark
    viewer.Action("acViewInBrowser")->trigger();
    SetProcessStarter({});
    const QString file = viewer.LastBrowserFile();
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(started, (QStringList{"xdg-open", file}));
    EXPECT_TRUE(file.startsWith(console::TUtils::GetTempPath()));
    EXPECT_EQ(QFile::permissions(file) & 0x0077, 0); // no one else may read it
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), payload);
    written.remove();
}

} // namespace
