/*
 * Main window of the configuration builder: General, Connections and Sessions pages, a read-only
 * preview dock and a modified-state panel, driven by one table of actions that the menus, the tool
 * bar and the list buttons share. FDocument holds the configuration, and its change callback runs
 * DocumentChanged, which refreshes the controls, both lists, the preview and the status text.
 * Edits flow back in two ways. Control signals call ControlsChanged, which writes a whole values
 * struct into FDocument. The list commands run modal dialogs and pass their results to FDocument.
 * FShowing stops the refresh from feeding back into ControlsChanged, and commands run through
 * RunCommand.
 */
#include "builderui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "builder/DialogModels.h"
#include "builderui/BuilderControls.h"
#include "builderui/BuilderDialogs.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelPageControlUnit.h"

// The icons live in the static library's resources, which need registering by name.
static void InitBuilderResources() {
    Q_INIT_RESOURCE(builder);
}

namespace builderui {

using namespace builder;

namespace {

// One row of the command table. An empty ShortCut or Icon string means none, as checked in
// CreateActions.
struct TActionInfo {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* ShortHint;
    const char* LongHint;
    const char* ShortCut;
    const char* Icon;
};

// The one list of commands that menus, tool bar and buttons share.
constexpr TActionInfo kActions[TMainForm::acCount] = {
    {"acNew", "File", "&New", "New", "New configuration file", "", "new"},
    {"acOpen", "File", "&Open...", "Open", "Open a configuration file", "", "open"},
    {"acSave", "File", "&Save", "Save", "Save the configuration file", "", "save"},
    {"acSaveAs", "File", "Save &As...", "Save As", "Save configuration file with a different file name", "", ""},
    {"acCopyConfiguration", "File", "Co&py", "Copy Configuration", "Copy configuration to clipboard", "Ctrl+P", ""},
    {"acClose", "File", "&Close", "Close", "Close current configuration file", "", ""},
    {"acExit", "File", "E&xit", "Exit", "Exit the application", "Ctrl+E", ""},
    {"acNextTab", "File", "Next Tab", "Next Tab", "Switch to the next tab", "Ctrl+Tab", ""},
    {"acPreviousTab", "File", "Previous Tab", "Previous Tab", "Switch to the previous tab", "Ctrl+Shift+Tab", ""},
    {"acAddConnection", "Connections", "&Add Connection...", "Add Connection", "Add a new connection", "", ""},
    {"acEditConnection", "Connections", "&Edit Connection...", "Edit Connection", "Edit the selected connection", "",
     ""},
    {"acDeleteConnection", "Connections", "&Delete Connection", "Delete Connection",
     "Delete the selected connection", "", ""},
    {"acAddSession", "Sessions", "&Add Session...", "Add Session", "Add a new session", "", ""},
    {"acEditSession", "Sessions", "&Edit Session...", "Edit Session", "Edit the selected session", "", ""},
    {"acDeleteSession", "Sessions", "&Delete Session", "Delete Session", "Delete the selected session", "", ""},
    {"acHelp", "Help", "Varlo &Help", "Varlo Help", "Launch the Varlo help", "", "help"},
    {"acAbout", "Help", "&About...", "About", "Information about the Varlo Configuration Builder", "", ""},
};

// Index 0, the default entry that WithDefault supplies in PickList, and index -1 both mean no
// value. Index 1 is False and index 2 is True; for example, "True" at index 2 gives true.
std::optional<bool> BooleanChoice(const QComboBox* box) {
    return box->currentIndex() <= 0 ? std::nullopt : std::optional<bool>(box->currentIndex() == 2);
}

// The level is the index minus one, after the default entry at 0. For example, index 3 gives level
// 2.
std::optional<TVlLevel> LevelChoice(const QComboBox* box) {
    return box->currentIndex() <= 0 ? std::nullopt : std::optional<TVlLevel>(static_cast<TVlLevel>(box->currentIndex() - 1));
}

// The inverse of BooleanChoice: no value maps to 0, false to 1 and true to 2.
int BooleanIndex(const std::optional<bool>& value) {
    return value ? (*value ? 2 : 1) : 0;
}

// The inverse of LevelChoice: level n maps to index n + 1, and no value maps to 0.
int LevelIndex(const std::optional<TVlLevel>& value) {
    return value ? *value + 1 : 0;
}

// The list gets its entries through WithDefault, so the Choice helpers read index 0 as "no value".
QComboBox* PickList(const QStringList& entries, const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(WithDefault(entries));
    return box;
}

QStringList Booleans() {
    return {QStringLiteral("False"), QStringLiteral("True")};
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    // Must come before the first icon is loaded, since both the window icon and the action icons
    // use :/builder/icons paths.
    InitBuilderResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(VlBuilderTitle);
    setWindowIcon(QIcon(QStringLiteral(":/builder/icons/varlo-builder.svg")));
    AssignDefaultFont(this);
    setAcceptDrops(true);
    // The dialog parent and the change callback are set first, so any change the document reports
    // during the constructor reaches DocumentChanged.
    FDocument.SetDialogParent(this);
    FDocument.SetOnChange([this] { DocumentChanged(); });

    // Actions come first, because the menus, tool bar and list buttons all look up FActions.
    CreateActions();
    CreateMenusAndToolBar();

    FPageControl = new inhouse::TOstrelPageControl(this);
    FPageControl->setObjectName(QStringLiteral("PageControl"));
    FPageControl->SetUseControls(false);
    const std::pair<QWidget*, const char*> pages[] = {{CreateGeneralPage(), "General"},
                                                      {CreateConnectionsPage(), "Connections"},
                                                      {CreateSessionsPage(), "Sessions"}};
    for (const auto& [content, caption] : pages) {
        auto* sheet = new inhouse::TOstrelTabSheet(FPageControl);
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        FPageControl->AddPage(sheet);
        // Measured in the control's font, so set once the sheet is in it.
        sheet->SetTabCaption(QString::fromLatin1(caption));
    }
    // The enabled commands depend on the active page, so switching pages recomputes them.
    FPageControl->SetOnChange([this] { UpdateActions(); });
    setCentralWidget(FPageControl);

    FPreview = new QPlainTextEdit(this);
    FPreview->setObjectName(QStringLiteral("Preview"));
    FPreview->setReadOnly(true);
    FPreview->setFrameShape(QFrame::NoFrame);
    FPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    FPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed = FPreview->font();
    // The preview uses a fixed-width font and does not wrap, so configuration lines keep their
    // layout.
    inhouse::TOstrelPlatform::AssignFixedFont(fixed);
    FPreview->setFont(fixed);
    auto* dock = new QDockWidget(QStringLiteral("Preview"), this);
    dock->setObjectName(QStringLiteral("PreviewPanel"));
    // With no features, the preview panel cannot be closed, moved or floated.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(FPreview);
    dock->setFixedHeight(150);
    addDockWidget(Qt::BottomDockWidgetArea, dock);

    FModifiedPanel = new QLabel(this);
    FModifiedPanel->setObjectName(QStringLiteral("ModifiedPanel"));
    FModifiedPanel->setMinimumWidth(70);
    statusBar()->addPermanentWidget(FModifiedPanel);

    InitBuilderPaths();
    // Runs only after every control exists, because a change reported by the document refreshes
    // all of them.
    FDocument.NewConfiguration();
    setFixedSize(840, 560);
    // The filter goes on each line edit that exists now and on the preview, so window shortcuts
    // win inside them through the ShortcutOverride handling in eventFilter. The two lists install
    // their own filters.
    for (QWidget* field : findChildren<QLineEdit*>()) {
        field->installEventFilter(this);
    }
    FPreview->installEventFilter(this);
}

void TMainForm::CreateActions() {
    // kActions is indexed by action id, so its rows must follow the TActionId order. UpdateActions
    // and the list buttons also need the six connection and session commands to be contiguous, in
    // the order add, edit, delete, with the connection commands first.
    for (int i = 0; i < acCount; ++i) {
        const TActionInfo& info = kActions[i];
        auto* action = new QAction(QString::fromLatin1(info.Caption), this);
        action->setObjectName(QString::fromLatin1(info.Name));
        action->setProperty("category", QString::fromLatin1(info.Category));
        action->setToolTip(QString::fromLatin1(info.ShortHint));
        action->setStatusTip(QString::fromLatin1(info.LongHint));
        if (*info.ShortCut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(info.ShortCut)));
        }
        if (*info.Icon) {
            action->setIcon(QIcon(QStringLiteral(":/builder/icons/%1.svg").arg(QString::fromLatin1(info.Icon))));
        }
        FActions[i] = action;
        // Adding each action to the window makes its shortcut live even when it is in no menu or
        // tool bar. Next Tab and Previous Tab are used only this way.
        addAction(action);
    }
    // Every command handler runs inside RunCommand. The handler is copied into the connected
    // lambda.
    const auto on = [this](TActionId id, auto handler) {
        connect(FActions[id], &QAction::triggered, this, [handler] { RunCommand(handler); });
    };
    on(acNew, [this] { FDocument.CloseConfiguration(); });
    on(acClose, [this] { FDocument.CloseConfiguration(); });
    on(acOpen, [this] { FDocument.OpenCommand(); });
    on(acSave, [this] { FDocument.Save(); });
    on(acSaveAs, [this] { FDocument.SaveAs(); });
    // Copies the preview text, which is what FDocument.PreviewText produced.
    on(acCopyConfiguration, [this] { QApplication::clipboard()->setText(FPreview->toPlainText()); });
    on(acExit, [this] { close(); });
    on(acNextTab, [this] { NextTab(1); });
    on(acPreviousTab, [this] { NextTab(-1); });
    on(acAddConnection, [this] { AddConnection(); });
    on(acEditConnection, [this] { EditConnection(); });
    on(acDeleteConnection, [this] { DeleteConnection(); });
    on(acAddSession, [this] { AddSession(); });
    on(acEditSession, [this] { EditSession(); });
    on(acDeleteSession, [this] { DeleteSession(); });
    on(acHelp, [] { ShowHelp(kMainFormHelpContext); });
    on(acAbout, [this] {
        TAboutForm about(this);
        RunModal(about);
    });
}

void TMainForm::CreateMenusAndToolBar() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({FActions[acNew], FActions[acOpen], FActions[acSave], FActions[acSaveAs],
                      FActions[acCopyConfiguration], FActions[acClose]});
    file->addSeparator();
    file->addAction(FActions[acExit]);
    QMenu* connections = menuBar()->addMenu(QStringLiteral("&Connections"));
    connections->addActions({FActions[acAddConnection], FActions[acEditConnection], FActions[acDeleteConnection]});
    QMenu* sessions = menuBar()->addMenu(QStringLiteral("&Sessions"));
    sessions->addActions({FActions[acAddSession], FActions[acEditSession], FActions[acDeleteSession]});
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(FActions[acHelp]);
    help->addSeparator();
    help->addAction(FActions[acAbout]);

    QToolBar* bar = addToolBar(QStringLiteral("Tool Bar"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(20, 20));
    bar->addActions({FActions[acNew], FActions[acOpen], FActions[acSave]});
    bar->addSeparator();
    // Captions without icons; the session buttons have their own accelerators on the bar.
    const auto textButton = [bar](QAction* action, const QString& caption) {
        auto* button = new QToolButton(bar);
        // With the action as its default action, the button follows the action's enabled state, so
        // UpdateActions governs it as well.
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setText(caption);
        bar->addWidget(button);
    };
    textButton(FActions[acAddConnection], QStringLiteral("Add Connection..."));
    textButton(FActions[acEditConnection], QStringLiteral("Edit Connection..."));
    textButton(FActions[acDeleteConnection], QStringLiteral("Delete Connection"));
    bar->addSeparator();
    textButton(FActions[acAddSession], QStringLiteral("Add Sess&ion..."));
    textButton(FActions[acEditSession], QStringLiteral("Edi&t Session..."));
    textButton(FActions[acDeleteSession], QStringLiteral("De&lete Session"));
    bar->addSeparator();
    bar->addAction(FActions[acHelp]);
}

QWidget* TMainForm::CreateGeneralPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("GeneralPage"));
    FEnabled = PickList(Booleans(), "EnabledBox", page);
    FAppName = new QLineEdit(page);
    FAppName->setObjectName(QStringLiteral("AppNameEdit"));
    FLevel = PickList(LevelNames(), "LevelBox", page);
    FDefaultLevel = PickList(LevelNames(), "DefaultLevelBox", page);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Enabled:"), FEnabled);
    form->addRow(QStringLiteral("Application:"), FAppName);
    form->addRow(QStringLiteral("Level:"), FLevel);
    form->addRow(QStringLiteral("Default Level:"), FDefaultLevel);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(CreateHelpPanel(
        QStringLiteral("This page lets you specify the properties of a Varlo library configuration file.\n\r"
                       "This includes the application name, the log level properties and if logging should be "
                       "enabled."),
        page));
    // Every edit of a General page control goes to ControlsChanged, which writes all values back
    // at once.
    for (QComboBox* box : {FEnabled, FLevel, FDefaultLevel}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TMainForm::ControlsChanged);
    }
    connect(FAppName, &QLineEdit::textChanged, this, &TMainForm::ControlsChanged);
    return page;
}

QWidget* TMainForm::CreateConnectionsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ConnectionsPage"));
    FConnectionList = new QTreeWidget(page);
    FConnectionList->setObjectName(QStringLiteral("ConnectionList"));
    FConnectionList->setColumnCount(2);
    FConnectionList->setHeaderLabels({QStringLiteral("Protocol"), QStringLiteral("Options")});
    FConnectionList->setRootIsDecorated(false);
    FConnectionList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FConnectionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FConnectionList->header()->setSectionsClickable(false);
    FConnectionList->header()->setSectionsMovable(false);
    FConnectionList->setColumnWidth(0, 120);
    // The filter turns Insert, Delete and Ctrl+Enter on this list into commands; see eventFilter.
    FConnectionList->installEventFilter(this);
    connect(FConnectionList, &QTreeWidget::itemSelectionChanged, this, &TMainForm::UpdateActions);
    connect(FConnectionList, &QTreeWidget::itemDoubleClicked, this,
            [this] { FActions[acEditConnection]->trigger(); });
    auto* buttons = new QVBoxLayout;
    const char* names[] = {"AddConnectionButton", "EditConnectionButton", "DeleteConnectionButton"};
    const char* captions[] = {"Add", "Edit", "Delete"};
    // Button i triggers acAddConnection + i and is stored at FListButtons[i]. This matches the
    // index pairing in UpdateActions.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(captions[i]), page);
        button->setObjectName(QString::fromLatin1(names[i]));
        QAction* action = FActions[acAddConnection + i];
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        FListButtons[static_cast<size_t>(i)] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(FConnectionList, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* TMainForm::CreateSessionsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("SessionsPage"));
    auto* defaults = new QGroupBox(QStringLiteral("Defaults"), page);
    defaults->setObjectName(QStringLiteral("DefaultsGroup"));
    FSessionActive = PickList(Booleans(), "SessionActiveBox", defaults);
    FSessionLevel = PickList(LevelNames(), "SessionLevelBox", defaults);
    // Its textChanged signal is connected as a QLineEdit signal below, so the color edit is
    // handled as a line edit.
    FSessionColor = new TColorEdit(defaults);
    FSessionColor->setObjectName(QStringLiteral("SessionColorEdit"));
    QToolButton* choose = CreateEllipsisButton(QStringLiteral("Choose a color"), defaults);
    connect(choose, &QToolButton::clicked, this, &TMainForm::ChooseDefaultColor);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(FSessionColor, 1);
    colorRow->addWidget(choose);
    auto* form = new QFormLayout(defaults);
    form->addRow(QStringLiteral("Active:"), FSessionActive);
    form->addRow(QStringLiteral("Level:"), FSessionLevel);
    form->addRow(QStringLiteral("Color:"), colorRow);
    for (QComboBox* box : {FSessionActive, FSessionLevel}) {
        connect(box, &QComboBox::currentIndexChanged, this, &TMainForm::ControlsChanged);
    }
    connect(FSessionColor, &QLineEdit::textChanged, this, &TMainForm::ControlsChanged);

    FSessionList = new QListWidget(page);
    FSessionList->setObjectName(QStringLiteral("SessionList"));
    FSessionList->installEventFilter(this);
    connect(FSessionList, &QListWidget::itemSelectionChanged, this, &TMainForm::UpdateActions);
    connect(FSessionList, &QListWidget::itemDoubleClicked, this, [this] { FActions[acEditSession]->trigger(); });
    auto* buttons = new QVBoxLayout;
    const char* names[] = {"AddSessionButton", "EditSessionButton", "DeleteSessionButton"};
    const char* captions[] = {"Add", "Edit", "Delete"};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(captions[i]), page);
        button->setObjectName(QString::fromLatin1(names[i]));
        connect(button, &QPushButton::clicked, FActions[acAddSession + i], &QAction::trigger);
        // Session buttons take slots 3 to 5. In UpdateActions, i = 3 pairs slot 3 with
        // acAddConnection + 3, which the table order makes acAddSession.
        FListButtons[static_cast<size_t>(3 + i)] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(FSessionList, 1);
    list->addLayout(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(defaults);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addLayout(list, 1);
    return page;
}

// ---------------------------------------------------------------------------------

void TMainForm::DocumentChanged() {
    // Refreshes every view from the document in a fixed order: controls, the two lists, the
    // preview, then the modified text.
    ShowValues();
    UpdateConnectionList();
    UpdateSessionList();
    FPreview->setPlainText(FDocument.PreviewText());
    FModifiedPanel->setText(FDocument.ModifiedText());
    setWindowTitle(VlBuilderTitle);
}

void TMainForm::ShowValues() {
    // While FShowing is true, the signals that the setters below emit reach ControlsChanged and
    // return at once, so showing values does not write them back.
    FShowing = true;
    const TVlConfigurationValues& v = FDocument.Values();
    FEnabled->setCurrentIndex(BooleanIndex(v.Enabled));
    // setText moves the cursor to the end. Skipping an unchanged value keeps the editing position
    // when a refresh arrives while the user is typing.
    if (FAppName->text() != v.AppName) {
        FAppName->setText(v.AppName);
    }
    FLevel->setCurrentIndex(LevelIndex(v.Level));
    FDefaultLevel->setCurrentIndex(LevelIndex(v.DefaultLevel));
    FSessionActive->setCurrentIndex(BooleanIndex(v.SessionDefaultsActive));
    FSessionLevel->setCurrentIndex(LevelIndex(v.SessionDefaultsLevel));
    if (FSessionColor->text() != v.SessionDefaultsColor) {
        FSessionColor->setText(v.SessionDefaultsColor);
    }
    FShowing = false;
}

void TMainForm::ControlsChanged() {
    if (FShowing) {
        return;
    }
    // The check runs before anything is written, so the document never receives a name that fails
    // it.
    if (HoldsConfigurationControlChar(FAppName->text())) {
        // Refused: the field goes back to the name the configuration holds.
        FShowing = true;
        FAppName->setText(FDocument.Values().AppName);
        FShowing = false;
        inhouse::Dialogs().ShowErrorBox(ControlCharacterMessage(QStringLiteral("The application name")), 0);
        return;
    }
    // Starts from the document's current values, so fields that have no control here keep their
    // values.
    TVlConfigurationValues v = FDocument.Values();
    v.Enabled = BooleanChoice(FEnabled);
    v.AppName = FAppName->text();
    v.Level = LevelChoice(FLevel);
    v.DefaultLevel = LevelChoice(FDefaultLevel);
    v.SessionDefaultsActive = BooleanChoice(FSessionActive);
    v.SessionDefaultsLevel = LevelChoice(FSessionLevel);
    v.SessionDefaultsColor = FSessionColor->text();
    FDocument.SetValues(v);
}

void TMainForm::UpdateConnectionList() {
    // The selection is kept by row position only. For example, if row 4 was selected and the list
    // now has 3 rows, nothing is selected.
    const int selected = FConnectionList->indexOfTopLevelItem(FConnectionList->currentItem());
    // The blocker stops itemSelectionChanged during the rebuild, so UpdateActions is called
    // explicitly at the end.
    const QSignalBlocker blocker(FConnectionList);
    FConnectionList->clear();
    for (size_t i = 0; i < FDocument.ConnectionCount(); ++i) {
        auto* item = new QTreeWidgetItem(FConnectionList);
        item->setText(0, FDocument.ConnectionProtocol(i));
        item->setText(1, FDocument.ConnectionOptions(i));
    }
    if (selected >= 0 && selected < FConnectionList->topLevelItemCount()) {
        FConnectionList->setCurrentItem(FConnectionList->topLevelItem(selected));
    }
    UpdateActions();
}

void TMainForm::UpdateSessionList() {
    // Same approach as the connection list: the row is kept if it still exists, and signals are
    // blocked during the rebuild.
    const int selected = FSessionList->currentRow();
    const QSignalBlocker blocker(FSessionList);
    FSessionList->clear();
    for (size_t i = 0; i < FDocument.SessionCount(); ++i) {
        FSessionList->addItem(QString::fromStdString(FDocument.Session(i).Name()));
    }
    if (selected >= 0 && selected < FSessionList->count()) {
        FSessionList->setCurrentRow(selected);
    }
    UpdateActions();
}

void TMainForm::UpdateActions() {
    // Returns at once when a signal arrives while the pages are still being built, before both
    // lists exist.
    if (!FConnectionList || !FSessionList) {
        return;
    }
    const TVlActionState state =
        ActionStateFor(static_cast<TVlBuilderPage>(FPageControl ? FPageControl->ActivePageIndex() : 0),
                       !FConnectionList->selectedItems().isEmpty(), !FSessionList->selectedItems().isEmpty());
    const bool enabled[] = {state.AddConnection, state.EditConnection, state.DeleteConnection,
                            state.AddSession,    state.EditSession,    state.DeleteSession};
    // For each of the six commands, entry i sets both action acAddConnection + i and list button
    // i. A null button slot is skipped.
    for (int i = 0; i < 6; ++i) {
        FActions[acAddConnection + i]->setEnabled(enabled[i]);
        if (FListButtons[static_cast<size_t>(i)]) {
            FListButtons[static_cast<size_t>(i)]->setEnabled(enabled[i]);
        }
    }
}

void TMainForm::NextTab(int step) {
    // The step is +1 or -1 from the Next Tab and Previous Tab actions. WrapPage computes the new
    // index from the current one.
    FPageControl->SetActivePageIndex(WrapPage(FPageControl->ActivePageIndex(), step));
}

void TMainForm::ChooseDefaultColor() {
    const QString color = ChooseColor(FSessionColor->text(), this);
    // An empty result, as from cancelling, keeps the old color. Setting the text reaches
    // ControlsChanged through textChanged.
    if (!color.isEmpty()) {
        FSessionColor->setText(color);
    }
}

// ---------------------------------------------------------------------------------
// Connections and sessions

void TMainForm::AddConnection() {
    TAddProtocolForm select(this);
    // Two dialogs in a row, first the protocol and then its options. Cancelling either one adds
    // nothing.
    if (RunModal(select) != QDialog::Accepted) {
        return;
    }
    const TVlProtocolType type = select.ProtocolType();
    TEditProtocolForm options(type, this);
    if (RunModal(options) != QDialog::Accepted) {
        return;
    }
    // A new stub comes from the protocol's registered class, is filled from the form values and is
    // handed to the document, which returns its position.
    std::unique_ptr<TVlProtocolStub> stub = RegisteredProtocols[type].ProtocolClass();
    ApplyConnectionFormValues(options.Values(), *stub);
    const size_t index = FDocument.AddConnection(std::move(stub));
    // The row at index exists only if the document's change callback has already rebuilt the list.
    FConnectionList->setCurrentItem(FConnectionList->topLevelItem(static_cast<int>(index)));
}

void TMainForm::EditConnection() {
    const int row = FConnectionList->indexOfTopLevelItem(FConnectionList->currentItem());
    // A row below 0 means nothing is selected, so there is nothing to edit.
    if (row < 0) {
        return;
    }
    TVlProtocolStub& stub = FDocument.Connection(static_cast<size_t>(row));
    TEditProtocolForm options(stub.ProtocolType(), this);
    // Replaces the defaults that the form's constructor loaded with the stub's current values.
    options.SetValues(ConnectionFormValuesOf(stub));
    if (RunModal(options) == QDialog::Accepted) {
        // The values are applied to the stored stub in place, and then the document is notified.
        // Cancel leaves the stub untouched.
        ApplyConnectionFormValues(options.Values(), stub);
        FDocument.ConnectionChanged();
    }
}

void TMainForm::DeleteConnection() {
    // The current row, which is -1 when nothing is selected, goes to the document. The row it
    // returns is selected only if that row exists in the rebuilt list.
    const int row = FDocument.DeleteConnection(FConnectionList->indexOfTopLevelItem(FConnectionList->currentItem()));
    if (row >= 0 && row < FConnectionList->topLevelItemCount()) {
        FConnectionList->setCurrentItem(FConnectionList->topLevelItem(row));
    }
}

void TMainForm::AddSession() {
    TAddSessionForm form(false, this);
    // The form checks each name through the document's SessionNameAvailable. The callback is set
    // before Prepare.
    form.SetOnValidate([this](const QString& name) { return FDocument.SessionNameAvailable(name); });
    form.Prepare();
    if (RunModal(form) != QDialog::Accepted) {
        return;
    }
    auto info = std::make_unique<TVlSessionInfo>();
    ApplySessionFormValues(form.Values(), *info);
    const size_t index = FDocument.AddSession(std::move(info));
    // As with connections, the new row is selected by the index that the document returns.
    FSessionList->setCurrentRow(static_cast<int>(index));
}

void TMainForm::EditSession() {
    const int row = FSessionList->currentRow();
    if (row < 0) {
        return;
    }
    TVlSessionInfo& info = FDocument.Session(static_cast<size_t>(row));
    TAddSessionForm form(true, this);
    // Order: load the session's values, set the name check, then Prepare, and only then run the
    // form.
    form.SetValues(SessionFormValuesOf(info));
    form.SetOnValidate([this](const QString& name) { return FDocument.SessionNameAvailable(name); });
    form.Prepare();
    if (RunModal(form) == QDialog::Accepted) {
        // Applied to the stored session in place, followed by SessionChanged. Cancel changes
        // nothing.
        ApplySessionFormValues(form.Values(), info);
        FDocument.SessionChanged();
    }
}

void TMainForm::DeleteSession() {
    // Same as DeleteConnection: -1 means no selection, and the returned row is range-checked
    // before it is selected.
    const int row = FDocument.DeleteSession(FSessionList->currentRow());
    if (row >= 0 && row < FSessionList->count()) {
        FSessionList->setCurrentRow(row);
    }
}

// ---------------------------------------------------------------------------------
// Window events

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The window's commands win over a text field's own use of their keys: a Linux line
        // edit takes Ctrl+E for the end of the line, and Exit would do nothing.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Compared against each enabled action's shortcut. For example, Ctrl+E in a line edit
        // matches Exit.
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action : FActions) {
            if (action->isEnabled() && action->shortcut() == pressed) {
                // Ignoring the override and returning true stops the focused widget from claiming
                // the key, so the shortcut system fires the window's action. Disabled actions are
                // skipped, so their keys stay with the widget.
                event->ignore();
                return true;
            }
        }
    }
    if ((watched == FConnectionList || watched == FSessionList) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool connections = watched == FConnectionList;
        // The keypad flag is masked off, so Ctrl with keypad Enter also counts as Ctrl+Enter.
        const bool onlyCtrl = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        if (onlyCtrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            FActions[connections ? acEditConnection : acEditSession]->trigger();
            return true;
        }
        // Insert and Delete act unless the only modifier is Ctrl. For example, a plain Delete or
        // Shift+Delete deletes, but Ctrl+Delete passes through.
        if (!onlyCtrl && key->key() == Qt::Key_Insert) {
            FActions[connections ? acAddConnection : acAddSession]->trigger();
            return true;
        }
        if (!onlyCtrl && key->key() == Qt::Key_Delete) {
            FActions[connections ? acDeleteConnection : acDeleteSession]->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // close starts false, so the window stays open unless QuerySave, run inside RunCommand,
    // returns true.
    bool close = false;
    RunCommand([&] { close = FDocument.QuerySave(); });
    if (close) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FActivated makes the start-up file open only on the first show.
    if (!FActivated) {
        FActivated = true;
        // After the window is up, as the first thing its loop does.
        QTimer::singleShot(0, this, &TMainForm::OpenStartFile);
    }
}

void TMainForm::OpenStartFile() {
    if (!FStartFile.isEmpty()) {
        const QString fileName = FStartFile;
        // FStartFile is copied and cleared before opening, so a later call does nothing.
        FStartFile.clear();
        RunCommand([&] { FDocument.OpenFile(fileName); });
    }
}

void TMainForm::OpenDroppedFile(const QString& fileName) {
    if (!fileName.isEmpty()) {
        // Unlike the start-up file, a dropped file opens through OpenWithQuestion.
        RunCommand([&] { FDocument.OpenWithQuestion(fileName); });
    }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        // Any drag that carries URLs is accepted here. Whether the URL is a local file is checked
        // only on drop.
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL is used, and only if it is a local file. Any other drop is not accepted.
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        event->acceptProposedAction();
        OpenDroppedFile(urls.first().toLocalFile());
    }
}

} // namespace builderui
