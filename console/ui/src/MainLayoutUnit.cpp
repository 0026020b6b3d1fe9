// The main window's persisted layout: placement, maximised state, docks, their lock and
// column widths come back at the first show and are saved at shutdown. What is decided
// (the file's tags, where the window may go) lives in console/DockingLayoutUnit.
//
// The default layout is "DefaultDocking.dat", delivered with the program (a resource; a
// file of that name in the program folder takes its place). It goes on top of the place the
// program's code gives every dock, taken at the first show, so docks it does not name keep
// that place. The first start and "&Reset Toolboxes" apply it the same way, on a window
// laid out at its size, so both give the same geometry.
#include "ui/MainUnit.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include "console/ConfigUnit.h"
#include "console/ConstUnit.h"
#include "console/DockingLayoutUnit.h"
#include "console/ProjectUnit.h"
#include "console/SelfLogHookUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelAutoHideUnit.h"
#include "ui/MainCommandsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Main");

// Resources of a static library must be registered by a function outside any namespace.
static void InitLayoutResources() {
    Q_INIT_RESOURCE(layout);
}

namespace ui {

namespace {

const QString kDeliveredDockingFile = QStringLiteral(":/ui/DefaultDocking.dat");

QString DockingFileOf(const console::TConfigFile& config) {
    if (config.FileName().isEmpty())
        return {};
    return QFileInfo(config.FileName()).absolutePath() + QStringLiteral("/Docking.dat");
}

struct TColumnWidthKey {
    int Column;
    int (console::TConfigFile::*Get)() const;
    void (console::TConfigFile::*Set)(int);
};

constexpr TColumnWidthKey kColumnWidthKeys[] = {
    {console::vcTitle, &console::TConfigFile::ColumnTitleWidth, &console::TConfigFile::SetColumnTitleWidth},
    {console::vcID, &console::TConfigFile::ColumnIDWidth, &console::TConfigFile::SetColumnIDWidth},
    {console::vcApplication, &console::TConfigFile::ColumnAppNameWidth,
     &console::TConfigFile::SetColumnAppNameWidth},
    {console::vcSession, &console::TConfigFile::ColumnSessionWidth,
     &console::TConfigFile::SetColumnSessionWidth},
    {console::vcHostname, &console::TConfigFile::ColumnHostNameWidth,
     &console::TConfigFile::SetColumnHostNameWidth},
    {console::vcProcessId, &console::TConfigFile::ColumnProcessIdWidth,
     &console::TConfigFile::SetColumnProcessIdWidth},
    {console::vcThreadId, &console::TConfigFile::ColumnThreadIdWidth,
     &console::TConfigFile::SetColumnThreadIdWidth},
    {console::vcTime, &console::TConfigFile::ColumnTimeWidth, &console::TConfigFile::SetColumnTimeWidth},
};

} // namespace

void TMainForm::LoadWindowLayout() {
    VL_METHOD();
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect stored(FConfig.WindowLeft(), FConfig.WindowTop(), FConfig.WindowWidth(),
                       FConfig.WindowHeight());
    setGeometry(console::PlaceMainWindow(stored, screens, primary ? primary->geometry() : QRect()));
    if (FConfig.WindowState() == 2)
        setWindowState(windowState() | Qt::WindowMaximized);

    // Every dock is in place by now; whatever they are, this is the layout to fall back on.
    FDesignedDockingState = FAutoHideDocks->SaveState(console::kDockingMetaVersion);
    // A layout restored on a window not yet laid out at its size comes out otherwise.
    if (layout())
        layout()->activate();
    QByteArray state;
    FDockingLayoutLoaded = console::ReadUserDockingLayout(DockingFileOf(FConfig), state) &&
                           FAutoHideDocks->RestoreState(state, console::kDockingMetaVersion);
    if (!FDockingLayoutLoaded)
        RestoreDefaultDockingLayout();
    RefreshToolboxStates();
    SetToolboxesLocked(FConfig.ToolboxesLocked());

    console::TViewManager& views = *FProject->ViewManager();
    for (const TColumnWidthKey& key : kColumnWidthKeys)
        views.SetColumnWidth(key.Column, (FConfig.*key.Get)(), true);
}

bool TMainForm::RestoreDefaultDockingLayout() {
    VL_METHOD();
    InitLayoutResources();
    // The designed place first: docks the default does not name keep it.
    bool restored = FAutoHideDocks->RestoreState(FDesignedDockingState, console::kDockingMetaVersion);
    for (const QString& file : {console::Constants().DefaultDockingFile, kDeliveredDockingFile}) {
        QByteArray state;
        if (console::ReadDockingLayout(file, state) == console::dcAccepted &&
            FAutoHideDocks->RestoreState(state, console::kDockingMetaVersion))
            return true;
    }
    return restored;
}

void TMainForm::RefreshToolboxStates() {
    VL_METHOD();
    for (QDockWidget* dock : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        dock->toggleViewAction()->setChecked(FAutoHideDocks->IsShown(dock));
}

void TMainForm::SetToolboxesLocked(bool locked) {
    VL_METHOD();
    FToolboxesLocked = locked;
    // Locked docks stay where they are; they still close, since a dock that can't close
    // can't be hidden from the View menu either.
    const QDockWidget::DockWidgetFeatures features = locked ? QDockWidget::DockWidgetClosable
                                                            : QDockWidget::DockWidgetClosable |
                                                                  QDockWidget::DockWidgetMovable |
                                                                  QDockWidget::DockWidgetFloatable;
    // Every dock of the window, whoever added it.
    for (QDockWidget* dock : findChildren<QDockWidget*>())
        dock->setFeatures(features);
    if (FCommands)
        FCommands->Action(TMainCommands::cmLockToolboxes)->setChecked(locked);
}

void TMainForm::ResetToolboxes() {
    VL_METHOD();
    RestoreDefaultDockingLayout();
    RefreshToolboxStates();
    // A layout that comes back may bring floating docks; the lock holds for them too.
    SetToolboxesLocked(FToolboxesLocked);
}

void TMainForm::SaveWindowLayout() {
    VL_METHOD();
    // A window that was never shown has nothing of its own: keep what the files hold.
    if (!FFirstShown)
        return;
    FConfig.SetToolboxesLocked(FToolboxesLocked);
    console::TViewManager& views = *FProject->ViewManager();
    for (const TColumnWidthKey& key : kColumnWidthKeys)
        if (views.GetColumnWidth(key.Column) > 0)
            (FConfig.*key.Set)(views.GetColumnWidth(key.Column));

    const QString dockingFile = DockingFileOf(FConfig);
    if (!dockingFile.isEmpty()) {
        try {
            console::WriteDockingLayout(dockingFile, FAutoHideDocks->SaveState(console::kDockingMetaVersion));
        } catch (const std::exception& e) {
            console::SelfLog("Main", console::skWarning, QString::fromUtf8(e.what()));
        }
    }

    // A minimised window comes back normal; the rectangle is always the restored one.
    const Qt::WindowStates states = windowState();
    FConfig.SetWindowState(!(states & Qt::WindowMinimized) && (states & Qt::WindowMaximized) ? 2 : 0);
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    FConfig.SetWindowLeft(normal.left());
    FConfig.SetWindowTop(normal.top());
    FConfig.SetWindowWidth(normal.width());
    FConfig.SetWindowHeight(normal.height());
}

} // namespace ui
