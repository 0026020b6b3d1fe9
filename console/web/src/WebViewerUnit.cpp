/*
 * Shows an entry's payload as an HTML document in a web view that is built per document and
 * deleted on unload. LoadLogEntry keeps the raw bytes, used by Save and View in Browser, and the
 * decoded lines. CreateBrowser then makes a view whose TViewerPage uses the one profile, which is
 * made on first use with the request filter and locked-down settings. The page lets through only
 * the load that setHtml starts, and the filter blocks every request outside data: and about:. Load
 * signals switch Stop and Refresh, and Refresh rebuilds the view from the kept lines.
 */
#include "ui/WebViewerUnit.h"

#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QMutex>
#include <QProgressBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "console/LogEntryUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewerPayloadUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WebViewer");

namespace ui {

// Refuses every request but the document itself (data: and about: URLs): no remote or
// local file is ever loaded. Runs on the engine's IO thread.
class TWebViewerRequestFilter final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Blocked URLs are recorded under the lock, because this runs on the IO thread while Refused
    // is read from the viewer's thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        VL_METHOD();
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
            return;
        info.block(true);
        QMutexLocker lock(&FLock);
        FRefused << info.requestUrl().toString();
    }
    // Returns a copy taken under the lock, so the caller's list does not change while the IO
    // thread appends.
    QStringList Refused() const {
        VL_METHOD();
        QMutexLocker lock(&FLock);
        return FRefused;
    }

private:
    mutable QMutex FLock;
    QStringList FRefused; // guarded by FLock
};

namespace {

// Lets the document load once; a link the user clicks opens outside, any other navigation
// is refused.
class TViewerPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // Must be called just before setHtml. The flag admits exactly one main-frame navigation that
    // is not a link click.
    void AllowNextLoad() {
        FAllowLoad = true;
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        VL_METHOD();
        // The first qualifying navigation uses up the flag, so any later main-frame navigation,
        // including one the document starts itself, is refused.
        if (FAllowLoad && isMainFrame && type != NavigationTypeLinkClicked) {
            FAllowLoad = false;
            return true;
        }
        // A clicked link never loads inside the view. Openable URLs are handed to the desktop, and
        // any others are dropped.
        if (type == NavigationTypeLinkClicked && TUiUtils::IsOpenableUrl(url))
            TUiUtils::OpenUrl(nullptr, url.toString());
        return false;
    }
    // Windows the document asks for are never made.
    QWebEnginePage* createWindow(WebWindowType) override {
        VL_METHOD();
        return nullptr;
    }

private:
    bool FAllowLoad = false;
};

} // namespace

TWebViewer::TWebViewer(QWidget* parent) : TViewerFrame(parent) {
    VL_METHOD();
    // Save writes the raw bytes, not the decoded lines, so the file keeps the payload's own
    // encoding.
    AddAction(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("Save|Save the HTML page to a file"), [this] {
        SaveBytes(QStringLiteral("Save HTML File"),
                  QStringLiteral("HTML Files (*.html; *.htm)|*.html;*.htm|All Files (*.*)|*.*"), QStringLiteral(".html"),
                  FOriginalData);
    });
    QAction* copy = AddAction(QStringLiteral("acCopy"), QStringLiteral("Copy"),
                              QStringLiteral("Copy|Copy selected text to clipboard"), [this] { CopyToClipboard(); });
    AddSeparator();
    AddAction(QStringLiteral("acViewInBrowser"), QStringLiteral("View in Browser"),
              QStringLiteral("View in Browser|View the HTML page in an external browser window"), [this] { ViewInBrowser(); });
    QAction* stop = AddAction(QStringLiteral("acStop"), QStringLiteral("Stop"),
                              QStringLiteral("Stop|Stops the current page from loading"), [this] {
                                  if (FBrowser)
                                      FBrowser->stop();
                              });
    QAction* refresh = AddAction(QStringLiteral("acRefresh"), QStringLiteral("Refresh"),
                                 QStringLiteral("Refresh|Refreshes the the contents of the current page"),
                                 [this] { DockChange(); });
    // Both start disabled. CreateBrowser and the view's load signals switch them later.
    stop->setEnabled(false);
    refresh->setEnabled(false);
    PopupMenu()->addAction(copy);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar"));
    FProgress->setMaximumWidth(120);
    FProgress->setTextVisible(false);
    FProgress->hide();
    findChild<QToolBar*>(QStringLiteral("ToolBar"))->addWidget(FProgress)->setVisible(false);
    // The background panel is the frame's content for the viewer's whole life. Each view is added
    // to its layout and removed again by FreeBrowser.
    FBackground = new QWidget(this);
    FBackground->setObjectName(QStringLiteral("BackgroundPanel"));
    auto* layout = new QVBoxLayout(FBackground);
    layout->setContentsMargins(0, 0, 0, 0);
    SetContent(FBackground);
}

QWebEngineProfile& TWebViewer::Profile() {
    VL_METHOD();
    if (FProfile)
        return *FProfile;
    // The first profile starts the engine and its helper processes: made for the first
    // document shown, not with the viewer, so a console that shows none never starts it.
    // No disk cache, no cookies kept: a profile of its own, off the record.
    FProfile = new QWebEngineProfile(this);
    // The filter is a child of the profile, so it lives as long as the profile does. From here on
    // FFilter is non-null, which RefusedRequests relies on.
    FFilter = new TWebViewerRequestFilter(FProfile);
    FProfile->setUrlRequestInterceptor(FFilter);
    QWebEngineSettings* settings = FProfile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // With error pages off, a blocked or failed load shows an empty view instead of a page
    // generated by the engine.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return *FProfile;
}

TWebViewer::~TWebViewer() {
    VL_METHOD();
    FreeBrowser(); // the page goes before its profile
}

void TWebViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 100;
    FViewerIdEnd = 100;
}

void TWebViewer::Done() {
    VL_METHOD();
    FreeBrowser();
}

QStringList TWebViewer::RefusedRequests() const {
    VL_METHOD();
    return FFilter ? FFilter->Refused() : QStringList();
}

void TWebViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    // Clearing first means an entry without data leaves the lines empty, so CreateBrowser shows no
    // view for it.
    UnloadLogEntry();
    if (entry.DataSize() > 0) {
        FOriginalData = EntryData(entry);
        // CreateBrowser joins these lines again with CRLF and appends a final CRLF. For example,
        // the lines "a" and "b" become "a\r\nb\r\n".
        FContent = console::SplitPayloadLines(console::TUtils::DecodeText(FOriginalData));
    }
    CreateBrowser();
}

void TWebViewer::UnloadLogEntry() {
    VL_METHOD();
    FContent.clear();
    FOriginalData.clear();
    FreeBrowser();
}

// Refresh calls this method. A reload inside the old page would be refused, because its one
// allowed load is spent, so a new view and page load the kept lines instead.
void TWebViewer::DockChange() {
    VL_METHOD();
    FreeBrowser();
    CreateBrowser();
}

void TWebViewer::FreeBrowser() {
    VL_METHOD();
    if (!FBrowser)
        return;
    delete FBrowser; // and its page, a child of it
    FBrowser = nullptr;
    // The deleted view will send no loadFinished, so the progress bar is hidden here.
    FProgress->hide();
}

void TWebViewer::CreateBrowser() {
    VL_METHOD();
    // Without lines there is no view, and Profile() is never called, so the engine starts only
    // once there is a document to show.
    if (FContent.isEmpty())
        return;
    FBrowser = new QWebEngineView(FBackground);
    FBrowser->setObjectName(QStringLiteral("Browser"));
    FBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    // The page is a child of the view, so deleting the view deletes the page first. The profile is
    // a child of this viewer and outlives both.
    auto* page = new TViewerPage(&Profile(), FBrowser);
    FBrowser->setPage(page);
    FBackground->layout()->addWidget(FBrowser);
    // These connections are made to the view, so they end when FreeBrowser deletes it.
    connect(FBrowser, &QWebEngineView::loadStarted, this, [this] {
        Action(QStringLiteral("acStop"))->setEnabled(true);
        Action(QStringLiteral("acRefresh"))->setEnabled(false);
        FProgress->setRange(0, 100);
        FProgress->show();
    });
    connect(FBrowser, &QWebEngineView::loadProgress, this, [this](int progress) { FProgress->setValue(progress); });
    connect(FBrowser, &QWebEngineView::loadFinished, this, [this] {
        FProgress->hide();
        Action(QStringLiteral("acStop"))->setEnabled(false);
        Action(QStringLiteral("acRefresh"))->setEnabled(true);
    });
    // As the navigation starts: Stop until the document is complete.
    Action(QStringLiteral("acStop"))->setEnabled(true);
    Action(QStringLiteral("acRefresh"))->setEnabled(false);
    page->AllowNextLoad();
    // The base URL about:blank uses a scheme the filter lets through.
    page->setHtml(FContent.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), QUrl(QStringLiteral("about:blank")));
}

void TWebViewer::CopyToClipboard() {
    VL_METHOD();
    // Copies the page's current selection. Without a view there is nothing to copy.
    if (FBrowser)
        FBrowser->page()->triggerAction(QWebEnginePage::Copy);
}

void TWebViewer::ViewInBrowser() {
    VL_METHOD();
    // A new GUID is used on each call, so every View in Browser writes a new file rather than
    // overwriting one the browser may still have open.
    const QString fileName = console::TUtils::GetTempPath() + console::TUtils::CreateGuid() + QStringLiteral(".html");
    // Private: the page may hold what the application logged.
    console::TUtils::SaveFileAtomically(
        fileName, [&](QIODevice& file) { return file.write(FOriginalData) == FOriginalData.size(); }, true);
    FLastBrowserFile = fileName;
    TUiUtils::OpenLocalFile(fileName);
}

} // namespace ui
