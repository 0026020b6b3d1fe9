#include "ui/MainUnit.h"

#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/ConfigUnit.h"
#include "console/PipeServerUnit.h"
#include "console/ProjectUnit.h"
#include "console/TcpListenerUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelPageControlUnit.h"
#include "inhouse/OstrelStyleManagerUnit.h"
#include "ui/AppearanceManager.h"
#include "ui/LogEntryViewerUnit.h"
#include "ui/LogUnit.h"
#include "ui/ViewWidgetUnit.h"

namespace ui {

namespace {

QLabel* PlainLabel(QWidget* parent, const QString& objectName) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // titles and client names come from outside
    label->setObjectName(objectName);
    return label;
}

} // namespace

TMainForm::TMainForm(const console::TCommandLine& commandLine, console::TConfigFile& config,
                     console::TPacketDispatcher& dispatcher, QWidget* parent)
    : QMainWindow(parent), FConfig(config), FDispatcher(dispatcher), FCommandLine(commandLine),
      FProject(std::make_unique<console::TProject>()),
      FIntake(std::make_unique<console::TPacketIntake>(dispatcher, *FProject)),
      FTcpListener(std::make_unique<console::TTcpListener>(dispatcher)),
      FPipeServer(std::make_unique<console::TPipeServer>(dispatcher)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Varlo Console"));
    resize(1000, 700);

    FViewPageControl = new inhouse::TOstrelPageControl(this);
    FViewPageControl->setObjectName(QStringLiteral("ViewPageControl"));
    FViewPageControl->SetUseControls(true);
    setCentralWidget(FViewPageControl);

    FCountLabel = PlainLabel(this, QStringLiteral("LogEntryCountLabel"));
    FTcpLabel = PlainLabel(this, QStringLiteral("TcpStatusLabel"));
    FPipeLabel = PlainLabel(this, QStringLiteral("PipeStatusLabel"));
    statusBar()->addWidget(FCountLabel, 1);
    statusBar()->addPermanentWidget(FTcpLabel);
    statusBar()->addPermanentWidget(FPipeLabel);
    CreateActions();

    auto* viewerDock = new QDockWidget(QStringLiteral("Viewer"), this);
    viewerDock->setObjectName(QStringLiteral("ViewerDock"));
    FViewerToolBox = new TViewerToolBox(viewerDock);
    viewerDock->setWidget(FViewerToolBox);
    addDockWidget(Qt::BottomDockWidgetArea, viewerDock);
    FSelection.Add(*FViewerToolBox);

    console::TViewManager& views = *FProject->ViewManager();
    views.SetOnViewAdded([this](console::TView& view) { CreateViewTab(view); });
    views.SetOnLogEntryCount([this](console::TView& view) {
        if (&view == FProject->ViewManager()->ActiveView())
            ShowLogEntryCount();
    });
    views.SetOnBeforeDelete([this](console::TView& view) {
        for (auto it = FViewWidgets.begin(); it != FViewWidgets.end(); ++it) {
            if (it->first == &view) {
                delete it->second->parentWidget(); // the tab sheet
                FViewWidgets.erase(it);
                break;
            }
        }
    });
    views.SetOnSelection([this](console::TView& view, bool) {
        if (&view == FProject->ViewManager()->ActiveView()) {
            FSelection.Select(view.ActiveLogEntry());
            ShowLogEntryCount();
        }
    });
    views.SetAutoScroll(FConfig.AutoScroll());
    FViewPageControl->SetOnChange([this] {
        const int index = FViewPageControl->ActivePageIndex();
        if (index >= 0 && index < static_cast<int>(FViewWidgets.size()))
            FProject->ViewManager()->SetActiveView(FViewWidgets[static_cast<size_t>(index)].first);
        const console::TView* active = FProject->ViewManager()->ActiveView();
        FSelection.Select(active ? active->ActiveLogEntry() : nullptr);
        ShowLogEntryCount();
    });
    FProject->SetOnLockForAction([this](bool locked) { FIntake->LockForAction(locked); });
    FIntake->SetOnAcceptDragFiles([this](bool accept) { setAcceptDrops(accept); });
    views.SetActiveView(&views.Add(QStringLiteral("All Log Entries"), console::vtNormal));
    ShowLogEntryCount();

    FDispatcher.SetIgnorePackets(FConfig.IgnorePackets());
    FIgnoreAction->setChecked(FConfig.IgnorePackets());
    // The dispatcher calls this on the main thread through its own queued call.
    FDispatcher.SetOnDispatch([this](console::TPacketDispatcher&) { FIntake->DispatchPackets(); });
    if (!FDispatcher.Running())
        FDispatcher.Start();

    UpdateTcpListenerStatus();
    UpdatePipeServerStatus();
}

TMainForm::~TMainForm() {
    Shutdown();
    // The project goes first: its views tell their widgets, which die with the window.
    console::TViewManager& views = *FProject->ViewManager();
    views.SetOnBeforeDelete(nullptr);
    views.SetOnViewAdded(nullptr);
    views.SetOnLogEntryCount(nullptr);
    views.SetOnSelection(nullptr);
    FSelection.Remove(*FViewerToolBox);
    FViewPageControl->SetOnChange(nullptr);
    FIntake.reset();
    FProject.reset();
}

void TMainForm::CreateActions() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* open = file->addAction(QStringLiteral("&Open..."));
    open->setObjectName(QStringLiteral("OpenAction"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, [this] {
        inhouse::TFileDialogRequest request;
        request.Caption = QStringLiteral("Open");
        request.Filter = QStringLiteral("Log files (*.vlg);;All files (*)");
        const QStringList files = inhouse::Dialogs().GetOpenFileNames(request);
        if (!files.isEmpty())
            OpenFiles(files);
    });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("ExitAction"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* server = menuBar()->addMenu(QStringLiteral("&Server"));
    FTcpAction = server->addAction(QStringLiteral("&TCP Server Enabled"));
    FTcpAction->setObjectName(QStringLiteral("TcpServerEnabledAction"));
    FTcpAction->setCheckable(true);
    connect(FTcpAction, &QAction::triggered, this, [this] {
        if (FTcpServerEnabled && FTcpListener->ClientCount() > 0 &&
            inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation,
                                        QStringLiteral("There are %1 clients connected. Really disable the TCP "
                                                       "server and disconnect all clients?")
                                            .arg(FTcpListener->ClientCount()),
                                        0) != inhouse::mrYes) {
            FTcpAction->setChecked(FTcpServerEnabled);
            return;
        }
        SetTcpServerEnabled(!FTcpServerEnabled);
    });
    FPipeAction = server->addAction(QStringLiteral("Pipe Server Enabled"));
    FPipeAction->setObjectName(QStringLiteral("PipeServerEnabledAction"));
    FPipeAction->setCheckable(true);
    connect(FPipeAction, &QAction::triggered, this, [this] {
        if (FPipeServerEnabled && FPipeServer->ClientCount() > 0 &&
            inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation,
                                        QStringLiteral("There are %1 clients connected. Really disable the pipe "
                                                       "server and disconnect all clients?")
                                            .arg(FPipeServer->ClientCount()),
                                        0) != inhouse::mrYes) {
            FPipeAction->setChecked(FPipeServerEnabled);
            return;
        }
        SetPipeServerEnabled(!FPipeServerEnabled);
    });
    FIgnoreAction = server->addAction(QStringLiteral("&Ignore Packets"));
    FIgnoreAction->setObjectName(QStringLiteral("IgnorePacketsAction"));
    FIgnoreAction->setCheckable(true);
    connect(FIgnoreAction, &QAction::toggled, this, [this](bool checked) {
        FDispatcher.SetIgnorePackets(checked);
        UpdateTcpListenerStatus();
        UpdatePipeServerStatus();
    });
    server->addSeparator();
    QAction* log = server->addAction(QStringLiteral("Connection Lo&g..."));
    log->setObjectName(QStringLiteral("ConnectionLogAction"));
    connect(log, &QAction::triggered, this, &TMainForm::ShowConnectionLog);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("AboutAction"));
    connect(about, &QAction::triggered, this, &TMainForm::ShowAbout);

    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("MainToolBar"));
    bar->addAction(open);
    bar->addSeparator();
    bar->addAction(FTcpAction);
    bar->addAction(FPipeAction);
    bar->addAction(FIgnoreAction);
}

void TMainForm::CreateViewTab(console::TView& view) {
    auto* sheet = new inhouse::TOstrelTabSheet;
    sheet->SetTabCaption(view.Title());
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* widget = new TViewWidget(sheet);
    widget->setObjectName(QStringLiteral("ViewWidget"));
    widget->SetView(&view);
    // Light row colours would hide the light text of the dark style.
    widget->SetDarken([](const QColor& color) {
        return inhouse::ToQColor(GetAppearanceManager().DarkenColorIfDarkStyle(inhouse::FromQColor(color)));
    });
    layout->addWidget(widget);
    FViewWidgets.emplace_back(&view, widget);
    FViewPageControl->AddPage(sheet);
    FollowAppearance(*widget, *sheet);
}

TViewWidget* TMainForm::ActiveViewWidget() const {
    const console::TView* active = FProject->ViewManager()->ActiveView();
    for (const auto& [view, widget] : FViewWidgets)
        if (view == active)
            return widget;
    return nullptr;
}

void TMainForm::OpenFiles(const QStringList& files) {
    if (FFileOpener) {
        FFileOpener->OpenFiles(files);
        return;
    }
    inhouse::Dialogs().ShowMessageBox(inhouse::mtInformation,
                                      QStringLiteral("Opening log files is not available in this build."), 0);
}

bool TMainForm::DropFiles(const QStringList& files) {
    if (!FIntake->AcceptDragFiles())
        return false;
    if (!files.isEmpty())
        OpenFiles(files);
    return true;
}

namespace {

QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (data)
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (FIntake->AcceptDragFiles() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty() || !FIntake->AcceptDragFiles())
        return;
    event->acceptProposedAction();
    // The load runs its own message loop: not inside the drag source's drop.
    QMetaObject::invokeMethod(this, [this, files] { DropFiles(files); }, Qt::QueuedConnection);
}

void TMainForm::LoadServers() {
    if (FConfig.TcpListenOnStartup()) {
        try {
            SetTcpServerEnabled(true);
        } catch (const std::exception& e) {
            statusBar()->showMessage(QStringLiteral("Could not start the TCP server: %1")
                                         .arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (FConfig.PipeListenOnStartup()) {
        try {
            SetPipeServerEnabled(true);
        } catch (const std::exception& e) {
            statusBar()->showMessage(QStringLiteral("Could not start the pipe server: %1")
                                         .arg(QString::fromLocal8Bit(e.what())));
        }
    }
}

void TMainForm::SetTcpServerEnabled(bool enabled) {
    if (enabled == FTcpServerEnabled)
        return;
    struct TSync {
        TMainForm& Form;
        ~TSync() {
            Form.FTcpServerEnabled = Form.FTcpListener->Active();
            Form.FTcpAction->setChecked(Form.FTcpServerEnabled);
            Form.UpdateTcpListenerStatus();
        }
    } sync{*this};
    if (enabled) {
        int port = FConfig.TcpPort();
        if (FCommandLine.UseCustomTcpPort) {
            port = FCommandLine.CustomTcpPort;
            FCommandLine.UseCustomTcpPort = false; // the first start only
        }
        FTcpListener->SetPort(static_cast<uint16_t>(port));
        FTcpListener->SetEnablePacketSizeLimit(FConfig.TcpEnablePacketSizeLimit());
        FTcpListener->SetPacketSizeLimit(static_cast<uint32_t>(FConfig.TcpPacketSizeLimit()));
        QStringList local;
        if (!FConfig.TcpUseAllInterfaces())
            for (const std::string& address : platform::LocalAddresses())
                local << QString::fromStdString(address);
        FTcpListener->SetAddresses(
            console::TcpBindAddresses(FConfig.TcpUseAllInterfaces(), FConfig.TcpInterfaces(), local));
        FTcpListener->SetLogEnabled(true);
        FTcpListener->SetOnLog([this](const QString& text, console::TConnectionLogType type, const QString& client) {
            FConnectionLog.SynchronizedAdd(text, type, client);
        });
        FTcpListener->SetOnClientChanged([this](console::TReceptionServer&) {
            QMetaObject::invokeMethod(this, [this] { ClientChanged(true); }, Qt::QueuedConnection);
        });
        FTcpListener->SetActive(true);
    } else {
        FTcpListener->SetLogEnabled(false);
        FTcpListener->SetOnClientChanged(nullptr);
        FTcpListener->SetActive(false);
    }
}

void TMainForm::SetPipeServerEnabled(bool enabled) {
    if (enabled == FPipeServerEnabled)
        return;
    struct TSync {
        TMainForm& Form;
        ~TSync() {
            Form.FPipeServerEnabled = Form.FPipeServer->Active();
            Form.FPipeAction->setChecked(Form.FPipeServerEnabled);
            Form.UpdatePipeServerStatus();
        }
    } sync{*this};
    if (enabled) {
        QString name = FConfig.PipeName();
        if (FCommandLine.UseCustomPipeName) {
            name = FCommandLine.CustomPipeName;
            FCommandLine.UseCustomPipeName = false;
        }
        FPipeServer->SetPipeName(name);
        FPipeServer->SetLogEnabled(true);
        FPipeServer->SetOnLog([this](const QString& text, console::TConnectionLogType type, const QString& client) {
            FConnectionLog.SynchronizedAdd(text, type, client);
        });
        FPipeServer->SetOnClientChanged([this](console::TReceptionServer&) {
            QMetaObject::invokeMethod(this, [this] { ClientChanged(false); }, Qt::QueuedConnection);
        });
        FPipeServer->SetActive(true);
    } else {
        FPipeServer->SetLogEnabled(false);
        FPipeServer->SetOnClientChanged(nullptr);
        FPipeServer->SetActive(false);
    }
}

void TMainForm::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    FIntake->SetClosing(true);
    // Events first, so no connection thread reaches the window while the servers stop.
    FTcpListener->SetOnClientChanged(nullptr);
    FTcpListener->SetOnLog(nullptr);
    FPipeServer->SetOnClientChanged(nullptr);
    FPipeServer->SetOnLog(nullptr);
    FDispatcher.Stop();
    FDispatcher.SetOnDispatch(nullptr);
    FTcpListener->SetActive(false);
    FPipeServer->SetActive(false);
}

void TMainForm::UpdateTcpListenerStatus() {
    const console::TServerStatus status =
        console::ServerStatus(QStringLiteral("TCP"), FTcpServerEnabled, FIgnoreAction->isChecked(),
                              FTcpListener->ClientCount());
    FTcpLabel->setText(status.Label);
    FTcpLabel->setToolTip(status.Hint);
}

void TMainForm::UpdatePipeServerStatus() {
    const console::TServerStatus status =
        console::ServerStatus(QStringLiteral("Pipes"), FPipeServerEnabled, FIgnoreAction->isChecked(),
                              FPipeServer->ClientCount());
    FPipeLabel->setText(status.Label);
    FPipeLabel->setToolTip(status.Hint);
}

void TMainForm::ClientChanged(bool tcp) {
    if (tcp ? !FTcpServerEnabled : !FPipeServerEnabled)
        return;
    const console::TServerStatus status =
        console::ClientChangedStatus(tcp ? QStringLiteral("TCP") : QStringLiteral("Pipes"),
                                     tcp ? FTcpListener->ClientCount() : FPipeServer->ClientCount());
    QLabel* label = tcp ? FTcpLabel : FPipeLabel;
    label->setText(status.Label);
    label->setToolTip(status.Hint);
}

void TMainForm::ShowLogEntryCount() {
    const console::TView* view = FProject->ViewManager()->ActiveView();
    const int count = view ? view->LogEntryCount() : 0;
    const int selected = view ? view->Rows().SelectedCount() : 0;
    FCountLabel->setText(count == 1 ? QStringLiteral("%1 of 1 log entry").arg(selected)
                                    : QStringLiteral("%1 of %2 log entries").arg(selected).arg(count));
}

QString TMainForm::TcpStatusText() const {
    return FTcpLabel->text();
}

QString TMainForm::PipeStatusText() const {
    return FPipeLabel->text();
}

QString TMainForm::CountText() const {
    return FCountLabel->text();
}

void TMainForm::ShowAbout() {
    TAboutForm::Show(this);
}

void TMainForm::ShowConnectionLog() {
    auto format = FFormatTime ? FFormatTime : [](varlo::TVlDateTime time) { return QString::number(time, 'f', 6); };
    TLogForm form(FConnectionLog, format, this);
    FConnectionLog.SetOnNewLogEntry([&form](const console::TConnectionLogEntry& entry) { form.AddLogEntry(entry); });
    form.exec();
    FConnectionLog.SetOnNewLogEntry(nullptr);
}

} // namespace ui
