#include "ui/WebViewerLoaderUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <unistd.h>

#include "console/ConsoleError.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("WebViewerLoader");

// QtGui's own setter of the global share context (exported, declared in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace ui {

namespace {

constexpr const char* kModuleName = "libVarloWebViewer.so";
// The module's one entry point: a new web viewer, a child of parent.
constexpr const char* kFactory = "VarloCreateWebViewer";
using TFactory = TLogEntryViewer* (*)(QWidget* parent);

} // namespace

namespace {

// The engine needs the context all OpenGL contexts share, which it makes itself only when
// it is linked into the program (as the application starts); made late, it is made here,
// before the engine's code is loaded.
void MakeShareContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->create(); // without OpenGL it stays invalid, and the engine draws without
    qt_gl_set_global_share_context(context);
}

} // namespace

TDeferredWebViewer::TDeferredWebViewer(QWidget* parent, QString module)
    : TLogEntryViewer(parent), FModule(std::move(module)) {
    VL_METHOD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QStringList TDeferredWebViewer::ModuleCandidates() {
    VL_METHOD();
    const QString folder = QCoreApplication::applicationDirPath();
    return {QDir(folder).filePath(QString::fromLatin1(kModuleName)),
            QDir::cleanPath(folder + QStringLiteral("/../" VARLO_WEB_VIEWER_LIBDIR "/varlo/") +
                            QString::fromLatin1(kModuleName))};
}

void TDeferredWebViewer::Init() {
    VL_METHOD();
    FViewerIdStart = 100;
    FViewerIdEnd = 100;
}

void TDeferredWebViewer::Done() {
    VL_METHOD();
    if (FViewer)
        FViewer->Done();
}

void TDeferredWebViewer::Load() {
    VL_METHOD();
    QStringList candidates = FModule.isEmpty() ? ModuleCandidates() : QStringList{FModule};
    QString reason;
    MakeShareContext();
    for (const QString& candidate : candidates) {
        if (!QFile::exists(candidate))
            continue;
        // Kept loaded for the process's life: the viewer's code and the engine's stay in use.
        QLibrary library(candidate);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto factory = reinterpret_cast<TFactory>(library.resolve(kFactory))) {
            FViewer = factory(this);
            layout()->addWidget(FViewer);
            FViewer->Init();
            return;
        }
        reason = library.errorString();
    }
    if (reason.isEmpty())
        reason = QStringLiteral("%1 not found").arg(candidates.join(QStringLiteral(", ")));
    throw console::EConsoleError(QStringLiteral("The web viewer could not be loaded: %1").arg(reason));
}

void TDeferredWebViewer::LoadLogEntry(console::TLogEntry& entry) {
    VL_METHOD();
    if (!FViewer)
        Load();
    FViewer->LoadLogEntry(entry);
}

void TDeferredWebViewer::UnloadLogEntry() {
    VL_METHOD();
    if (FViewer)
        FViewer->UnloadLogEntry();
}

void TDeferredWebViewer::CopyToClipboard() {
    VL_METHOD();
    if (FViewer)
        FViewer->CopyToClipboard();
}

void TDeferredWebViewer::UpdateFont(const console::TConfigFile& config) {
    VL_METHOD();
    if (FViewer)
        FViewer->UpdateFont(config);
}

void PrepareWebEngineProcess() {
    VL_METHOD();
    // The engine's own sandbox refuses to start as root and takes the whole process with it.
    // Its pages run no scripts and load nothing but the document, so as root it runs without.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void RegisterWebViewer() {
    VL_METHOD();
    RegisterViewer(QStringLiteral("TWebViewer"),
                   [](QWidget* parent) -> TLogEntryViewer* { return new TDeferredWebViewer(parent); });
}

} // namespace ui
