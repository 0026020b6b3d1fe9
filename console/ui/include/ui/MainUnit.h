// The console's main window: the views as tabs (one TViewWidget each), menus, tool bar,
// status bar with the server panels, and the TCP and local-socket servers fed into the
// active project through the dispatcher. Reception never blocks the main thread: batches
// and client changes arrive queued, and stopping the servers never waits on it.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "console/CommandLineUnit.h"
#include "console/ConnectionLogUnit.h"
#include "console/IntakeUnit.h"
#include "console/SelectionUnit.h"

class QAction;
class QLabel;

namespace console {
class TConfigFile;
class TPipeServer;
class TProject;
class TTcpListener;
class TView;
} // namespace console

namespace inhouse {
class TOstrelPageControl;
}

namespace ui {

class TViewWidget;
class TViewerToolBox;

// Opens log files into the console; the project-file work plugs in here.
class IFileOpener {
public:
    virtual ~IFileOpener() = default;
    virtual void OpenFiles(const QStringList& files) = 0;
};

class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    TMainForm(const console::TCommandLine& commandLine, console::TConfigFile& config,
              console::TPacketDispatcher& dispatcher, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Starts the servers the settings switch on; a failure shows in the status bar.
    void LoadServers();
    // Stops intake and both servers (also from the destructor); never blocks on the main thread.
    void Shutdown();

    void SetTcpServerEnabled(bool enabled);
    void SetPipeServerEnabled(bool enabled);
    bool TcpServerEnabled() const { return FTcpServerEnabled; }
    bool PipeServerEnabled() const { return FPipeServerEnabled; }
    console::TTcpListener& TcpListener() { return *FTcpListener; }
    console::TPipeServer& PipeServer() { return *FPipeServer; }
    console::TProject& Project() { return *FProject; }
    console::TPacketIntake& Intake() { return *FIntake; }
    console::TConnectionLogList& ConnectionLog() { return FConnectionLog; }

    QString TcpStatusText() const;
    QString PipeStatusText() const;
    QString CountText() const;
    TViewWidget* ActiveViewWidget() const;
    // Toolboxes follow the selected entry through this.
    console::TSelectionHandOver& Selection() { return FSelection; }
    TViewerToolBox& ViewerToolBox() { return *FViewerToolBox; }

    void SetFileOpener(IFileOpener* opener) { FFileOpener = opener; }
    IFileOpener* FileOpener() const { return FFileOpener; }
    // How dates are shown (the settings' time format).
    void SetTimeFormatter(std::function<QString(varlo::TVlDateTime)> format) { FFormatTime = std::move(format); }
    void OpenFiles(const QStringList& files);
    // Dropped files open through the opener, but not while the project is held for an
    // action; false when refused.
    bool DropFiles(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateViewTab(console::TView& view);
    void UpdateTcpListenerStatus();
    void UpdatePipeServerStatus();
    void ClientChanged(bool tcp);
    void ShowLogEntryCount();
    void ShowAbout();
    void ShowConnectionLog();

    console::TConfigFile& FConfig;
    console::TPacketDispatcher& FDispatcher;
    console::TCommandLine FCommandLine;
    std::unique_ptr<console::TProject> FProject;
    std::unique_ptr<console::TPacketIntake> FIntake;
    std::unique_ptr<console::TTcpListener> FTcpListener;
    std::unique_ptr<console::TPipeServer> FPipeServer;
    console::TConnectionLogList FConnectionLog;
    console::TSelectionHandOver FSelection;
    TViewerToolBox* FViewerToolBox;
    bool FTcpServerEnabled = false;
    bool FPipeServerEnabled = false;
    bool FShutDown = false;
    inhouse::TOstrelPageControl* FViewPageControl;
    std::vector<std::pair<console::TView*, TViewWidget*>> FViewWidgets;
    QLabel* FCountLabel;
    QLabel* FTcpLabel;
    QLabel* FPipeLabel;
    QAction* FTcpAction = nullptr;
    QAction* FPipeAction = nullptr;
    QAction* FIgnoreAction = nullptr;
    IFileOpener* FFileOpener = nullptr;
    std::function<QString(varlo::TVlDateTime)> FFormatTime;
};

} // namespace ui
