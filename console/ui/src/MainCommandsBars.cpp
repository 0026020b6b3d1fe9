// The bar manager: the main tool bar built from its row, the Customize dialog that changes
// the row, the bars' popup that opens it; and the watches graph's entry commands, which the
// main menus show beside the toolbox's own bar.
#include <QAction>
#include <QActionEvent>
#include <QComboBox>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <climits>
#include <functional>

#include "ui/CustomizeUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/SharedUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "ui/WatchesGraphToolboxUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainCommandsBars");

namespace ui {

namespace {

constexpr const char* kExtensionButton = "qt_toolbar_ext_button";

// The bar's button for the commands that don't fit, in the palette's text colour: the
// style's own picture is dark on any ground.
QIcon ExtensionGlyph(const QPalette& palette, Qt::Orientation orientation) {
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        for (const qreal ratio : {1.0, 2.0}) {
            QPixmap pixmap(QSize(16, 16) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            if (orientation == Qt::Vertical) { // pointing down
                painter.translate(16, 0);
                painter.rotate(90);
            }
            QPen pen(palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                   QPalette::ButtonText),
                     1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            for (const qreal x : {3.5, 8.0})
                painter.drawPolyline(QPolygonF{{x, 4.5}, {x + 3.5, 8.0}, {x, 11.5}});
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    return icon;
}

} // namespace

// Left to right; the two cloud browsers' buttons show only while their actions do.
const QStringList TMainCommands::kMainToolBarItems = {
    QStringLiteral("OpenLogFileAction"),
    QStringLiteral("OpenCloudBrowserAction"),
    QStringLiteral("OpenCloudBrowser2Action"),
    QStringLiteral("SaveLogFileAction"),
    QStringLiteral("ExportLogAction"),
    QStringLiteral("ForwardLogAction"),
    QStringLiteral("SendLogAction"),
    QStringLiteral("PrintAction"),
    console::TBarLayout::kSeparator,
    QStringLiteral("CopyAction"),
    QStringLiteral("InsertCommentAction"),
    QStringLiteral("InsertResetCallstackAction"),
    QStringLiteral("SetBackgroundColorAction"),
    QStringLiteral("DeleteAction"),
    QStringLiteral("ClearLogEntriesAction"),
    QStringLiteral("AutoViewRulesAction"),
    console::TBarLayout::kSeparator,
    QStringLiteral("FindAction"),
    QStringLiteral("JumpToMatchingEntryAction"),
    QStringLiteral("JumpToMethodStartAction"),
    QStringLiteral("JumpToMethodEndAction"),
    QStringLiteral("NavigateFirstAction"),
    QStringLiteral("NavigatePreviousAction"),
    QStringLiteral("NavigateLogEntryTypeAction"),
    QStringLiteral("NavigateNextAction"),
    QStringLiteral("NavigateLastAction"),
    QStringLiteral("BackwardAction"),
    QStringLiteral("ForwardAction"),
    console::TBarLayout::kSeparator,
    QStringLiteral("NewViewAction"),
    QStringLiteral("EditViewAction"),
    QStringLiteral("CloseViewAction"),
    QStringLiteral("AutoScrollViewsAction"),
    console::TBarLayout::kSeparator,
    kProjectComboBoxItem,
    QStringLiteral("SaveProjectAction"),
    QStringLiteral("DeleteProjectAction"),
};

void TMainCommands::CreateGraphCommands() {
    VL_METHOD();
    // The toolbox's own actions join the window's list: one command, on its bar and in the
    // Edit menu (the entries) and the Auto Scroll menu.
    TWatchesGraphToolbox& graph = FForm.ToolBoxDocks().WatchesGraph();
    for (QAction* action : {graph.AddAction(), graph.EditAction(), graph.DeleteAction()})
        action->setProperty("category", QStringLiteral("Edit"));
    graph.AutoScrollAction()->setProperty("category", QStringLiteral("View"));
    FForm.addActions({graph.AddAction(), graph.EditAction(), graph.DeleteAction(), graph.AutoScrollAction()});
    if (auto* edit = FForm.findChild<QMenu*>(QStringLiteral("EditMenu"))) {
        QAction* before = FForm.Action(TMainForm::acAutoViewRules);
        edit->insertActions(before, {graph.AddAction(), graph.EditAction(), graph.DeleteAction()});
        edit->insertSeparator(before);
    }
    if (auto* autoScroll = FForm.findChild<QMenu*>(QStringLiteral("AutoScrollMenu")))
        autoScroll->addAction(graph.AutoScrollAction());
}

void TMainCommands::CreateBarCommands() {
    VL_METHOD();
    connect(FActions[cmCustomize], &QAction::triggered, this, &TMainCommands::Customize);
    FProjectComboBoxAction = new QWidgetAction(&FForm);
    FProjectComboBoxAction->setDefaultWidget(FForm.ProjectComboBox());

    // A saved row keeps the commands the window still has; the built-in ones count as
    // there, as some join the list only later.
    QSet<QString> known(kMainToolBarItems.begin(), kMainToolBarItems.end());
    for (const QAction* action : FForm.actions())
        known.insert(action->objectName());
    FMainToolBar.Load(FForm.FConfig, [&known](const QString& name) { return known.contains(name); });
    ApplyMainToolBar();

    // The bars' popup, as bar managers offer it.
    for (QWidget* bar : {static_cast<QWidget*>(MainToolBar()), static_cast<QWidget*>(FForm.menuBar())}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, [this] {
            QMenu* menu = CreateBarsPopupMenu();
            if (TSharedDataModule* shared = SharedDataModule())
                shared->PopupFromCursor(menu);
            else
                menu->popup(QCursor::pos());
        });
    }
    FForm.installEventFilter(this);
    QToolBar* bar = MainToolBar();
    if (auto* more = bar->findChild<QToolButton*>(QLatin1String(kExtensionButton))) {
        more->installEventFilter(this);
        more->setIcon(ExtensionGlyph(more->palette(), bar->orientation()));
        connect(bar, &QToolBar::orientationChanged, more, [more](Qt::Orientation orientation) {
            more->setIcon(ExtensionGlyph(more->palette(), orientation));
        });
    }
}

QToolBar* TMainCommands::MainToolBar() const {
    VL_METHOD();
    return FForm.findChild<QToolBar*>(QStringLiteral("MainToolBar"), Qt::FindDirectChildrenOnly);
}

void TMainCommands::ApplyMainToolBar() {
    VL_METHOD();
    QToolBar* bar = MainToolBar();
    if (!bar)
        return;
    // The separators of the last build go with it; the commands and the combo box stay.
    const QList<QAction*> previous = bar->actions();
    bar->clear();
    for (QAction* item : previous)
        if (item->parent() == bar)
            delete item;
    QHash<QString, QAction*> actions;
    for (QAction* action : FForm.actions())
        actions.insert(action->objectName(), action);
    for (const QString& name : FMainToolBar.Items()) {
        if (console::TBarLayout::IsSeparator(name)) {
            bar->addSeparator();
            continue;
        }
        if (name == kProjectComboBoxItem) {
            bar->addAction(FProjectComboBoxAction);
            continue;
        }
        QAction* action = actions.value(name);
        if (!action)
            continue; // not (yet) in the list
        bar->addAction(action);
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button)
            continue;
        button->setObjectName(name.endsWith(QLatin1String("Action"))
                                  ? name.chopped(6) + QStringLiteral("Button")
                                  : name + QStringLiteral("Button"));
        // A command that holds a submenu drops it down; the colours with their names.
        if (action == FForm.Action(TMainForm::acSetBackgroundColor))
            button->setMenu(FForm.BackgroundColorPopupMenu());
        if (action->menu() || button->menu())
            button->setPopupMode(QToolButton::InstantPopup);
    }
    // The open button's drop-down of the recent files.
    FForm.UpdateRecentMenus();
}

std::vector<TCustomizeCommand> TMainCommands::CustomizeCommands() const {
    VL_METHOD();
    // A submenu's commands say whose they are ("Bookmark 0" is both toggled and visited).
    QHash<const QAction*, QString> holders;
    const QList<QAction*> actions = FForm.actions();
    for (const QAction* action : actions)
        if (const QMenu* menu = action->menu())
            for (const QAction* item : menu->actions())
                if (!item->isSeparator())
                    holders.insert(item, CommandCaption(action->text()));
    // In the order of the menus, as the user knows them; those in no menu behind.
    QHash<const QAction*, int> ranks;
    const std::function<void(const QList<QAction*>&)> rank = [&](const QList<QAction*>& items) {
        for (const QAction* item : items) {
            if (!ranks.contains(item))
                ranks.insert(item, static_cast<int>(ranks.size()));
            if (const QMenu* menu = item->menu())
                rank(menu->actions());
        }
    };
    rank(FForm.menuBar()->actions());
    std::vector<QAction*> ordered(actions.begin(), actions.end());
    std::stable_sort(ordered.begin(), ordered.end(), [&ranks](const QAction* a, const QAction* b) {
        return ranks.value(a, INT_MAX) < ranks.value(b, INT_MAX);
    });
    std::vector<TCustomizeCommand> commands;
    for (QAction* action : ordered) {
        const QString category = action->property("category").toString();
        if (action->objectName().isEmpty() || category.isEmpty())
            continue;
        const QVariant own = action->property(kCustomizeCaptionProperty);
        QString caption = CommandCaption(own.isValid() ? own.toString() : action->text());
        if (const auto holder = holders.constFind(action); holder != holders.cend())
            caption += QStringLiteral(" (") + *holder + QLatin1Char(')');
        commands.push_back({action->objectName(), category, caption, action->statusTip(), action});
    }
    const QWidget* combo = FForm.ProjectComboBox();
    commands.push_back(
        {kProjectComboBoxItem, QStringLiteral("Edit"), combo->toolTip(), combo->statusTip(), nullptr});
    return commands;
}

void TMainCommands::Customize() {
    VL_METHOD();
    TCustomizeForm form(FForm.FConfig, CustomizeCommands(), FMainToolBar, &FForm);
    if (RunDialog(form) != QDialog::Accepted)
        return;
    FMainToolBar.SetItems(form.Layout().Items());
    FMainToolBar.Save(FForm.FConfig);
    ApplyMainToolBar();
}

QMenu* TMainCommands::CreateBarsPopupMenu() {
    VL_METHOD();
    QMenu* menu = FForm.createPopupMenu();
    if (!menu)
        menu = new QMenu(&FForm);
    menu->setObjectName(QStringLiteral("BarsPopupMenu"));
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(FActions[cmCustomize]);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

bool TMainCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched->objectName() == QLatin1String(kExtensionButton)) {
        // The bar sets the style's picture again as it lays itself out.
        const QEvent::Type type = event->type();
        auto* more = static_cast<QToolButton*>(watched);
        if (type == QEvent::PaletteChange || type == QEvent::StyleChange || type == QEvent::Show)
            if (auto* bar = qobject_cast<QToolBar*>(more->parentWidget()))
                more->setIcon(ExtensionGlyph(more->palette(), bar->orientation()));
        return false;
    }
    if (watched == &FForm && event->type() == QEvent::ActionAdded) {
        const QAction* action = static_cast<QActionEvent*>(event)->action();
        if (FMainToolBar.Contains(action->objectName()))
            ApplyMainToolBar();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
