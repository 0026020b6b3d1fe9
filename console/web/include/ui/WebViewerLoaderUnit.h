// The web viewer as the console registers it: a stand-in for viewer id 100 that loads the
// viewer's module (libVarloWebViewer.so, which alone links the web engine) the first time
// an entry for it is shown, and then shows the viewer inside itself. Linking the engine into
// the program would start it with the program: its libraries, a shared OpenGL context and
// threads in every console, most of which never show an HTML payload.
//
// The module sits beside the program or, installed, in lib/varlo; a module that can't be
// loaded makes LoadLogEntry raise EConsoleError with the loader's reason.
#pragma once

#include "ui/LogEntryViewerUnit.h"

#include <QString>

namespace ui {

class TDeferredWebViewer final : public TLogEntryViewer {
    Q_OBJECT
public:
    // With no module given, the one the program ships.
    explicit TDeferredWebViewer(QWidget* parent = nullptr, QString module = {});
    void Init() override;
    void Done() override;
    void LoadLogEntry(console::TLogEntry& entry) override;
    void UnloadLogEntry() override;
    void CopyToClipboard() override;
    void UpdateFont(const console::TConfigFile& config) override;

    // None until the module was loaded.
    TLogEntryViewer* Viewer() const { return FViewer; }
    // Where the program's module is looked for, in order.
    static QStringList ModuleCandidates();

private:
    void Load();

    QString FModule;
    TLogEntryViewer* FViewer = nullptr;
};

// Before the application object: lets the engine start when the console runs as root.
void PrepareWebEngineProcess();
void RegisterWebViewer();

} // namespace ui
