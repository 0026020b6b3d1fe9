// The web viewer (viewer id 100): the data block as an HTML document in an embedded web
// view, with scripts, plugins and every load but the document itself refused. A link the
// user clicks opens outside (http, https and mailto only); "View in Browser" writes the
// payload to a private temporary file and opens it with the desktop's browser.
//
// Lives in a module of its own, libVarloWebViewer.so, so that only the module (and this
// viewer's tests) link the web engine; the program registers the stand-in that loads it
// (WebViewerLoaderUnit.h).
#pragma once

#include "ui/ViewerFrameUnit.h"
#include "ui/WebViewerLoaderUnit.h"

#include <QStringList>

class QProgressBar;
class QWebEngineProfile;
class QWebEngineView;

namespace ui {

class TWebViewerRequestFilter;

class TWebViewer final : public TViewerFrame {
    Q_OBJECT
public:
    explicit TWebViewer(QWidget* parent = nullptr);
    ~TWebViewer() override;
    void Init() override;
    void Done() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void DockChange() ;
    void CopyToClipboard() override;

    QWebEngineView* Browser() const { return FBrowser; }
    const QByteArray& OriginalData() const { return FOriginalData; }
    const QStringList& Content() const { return FContent; }
    // The file View in Browser wrote last.
    const QString& LastBrowserFile() const { return FLastBrowserFile; }
    // URLs the filter refused, for tests.
    QStringList RefusedRequests() const;
    // None until the first document is shown: the engine starts with it.
    QWebEngineProfile* ProfileIfMade() const { return FProfile; }

private:
    QWebEngineProfile& Profile();
    void CreateBrowser();
    void FreeBrowser();
    void ViewInBrowser();

    QByteArray FOriginalData;
    QStringList FContent;
    QWebEngineProfile* FProfile = nullptr;
    TWebViewerRequestFilter* FFilter = nullptr;
    QWebEngineView* FBrowser = nullptr;
    QWidget* FBackground;
    QProgressBar* FProgress;
    QString FLastBrowserFile;
};

} // namespace ui
