/*
 * Two dialogs for external tools. TToolsEditForm edits one TTool: SetTool copies it into the
 * widgets and GetTool copies the widgets back. Its accept refuses to close until a title, a
 * program and, for each enabled output, at least one kind of data are given; it then stores the
 * four text fields' histories in the config. The log-file and export option pages are tabs only
 * while their check boxes are on, which UpdatePages keeps in step. TConfigureToolsForm lists the
 * manager's tools whose FTag is 1, holds pointers to them in FShown parallel to the list rows, and
 * runs TToolsEditForm through the dialog runner to add or edit them.
 */
#include "ui/ToolsEditUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHistoryBoxUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ToolsEdit");

namespace ui {

namespace {

// Limit handed to AddToHistory for each history list.
constexpr int kHistoryCount = 10;
// Config sections for the four history combos. Their order must match the combos array in accept
// and the indices used in the constructor: title, program, directory, parameters.
const char* const kHistories[] = {"ToolTitles", "ToolPrograms", "ToolDirectories", "ToolParameters"};

// Builds an editable combo prefilled from the config section. NoInsert stops typing from adding
// items, so only Remember changes the list. The edit text is cleared so a new tool starts empty
// until SetTool fills it.
QComboBox* HistoryCombo(console::TConfigFile& config, const char* section, const QString& name,
                        QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    QStringList items;
    config.LoadUtf8Strings(QString::fromLatin1(section), items);
    combo->addItems(items);
    inhouse::KeepHistoryBoxNarrow(combo, 36);
    combo->setEditText(QString());
    return combo;
}

// AddToHistory puts the trimmed current text into the combo's items, with kHistoryCount as its
// limit. The combo is then rebuilt from that list and the list is saved back to the section.
void Remember(console::TConfigFile& config, const char* section, QComboBox* combo) {
    const QString text = combo->currentText().trimmed();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    console::TUtils::AddToHistory(items, text, kHistoryCount);
    // The blocker keeps clear and addItems from emitting change signals while the list is rebuilt,
    // and setEditText restores the text that clear removed.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
    config.SaveUtf8Strings(QString::fromLatin1(section), items);
}

} // namespace

TToolsEditForm::TToolsEditForm(console::TConfigFile& config, QWidget* owner)
    : QDialog(owner), FConfig(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("ToolsEditForm"));
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));

    // Created without a parent; addTab below reparents it into the tab widget.
    FGeneralPage = new QWidget;
    FTitle = HistoryCombo(config, kHistories[0], QStringLiteral("TitleEdit"), FGeneralPage);
    FProgram = HistoryCombo(config, kHistories[1], QStringLiteral("ProgramEdit"), FGeneralPage);
    FDirectory = HistoryCombo(config, kHistories[2], QStringLiteral("WorkingDirectoryEdit"), FGeneralPage);
    FParameters = HistoryCombo(config, kHistories[3], QStringLiteral("ParametersEdit"), FGeneralPage);
    auto* browseProgram = new QToolButton(FGeneralPage);
    browseProgram->setObjectName(QStringLiteral("BrowseProgramButton"));
    browseProgram->setText(QStringLiteral("..."));
    auto* browseFolder = new QToolButton(FGeneralPage);
    browseFolder->setObjectName(QStringLiteral("BrowseDirectoryButton"));
    browseFolder->setText(QStringLiteral("..."));
    // The field gets stretch 1, so it takes the row's spare width and the browse button stays
    // compact.
    const auto withButton = [](QWidget* field, QWidget* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    FSaveLogFile = new QCheckBox(QStringLiteral("Save Log File"), FGeneralPage);
    FSaveLogFile->setObjectName(QStringLiteral("SaveLogFileCheckBox"));
    FExportLog = new QCheckBox(QStringLiteral("Export Log"), FGeneralPage);
    FExportLog->setObjectName(QStringLiteral("ExportLogCheckBox"));
    // Activating the link opens help through the linkActivated connection below.
    auto* macros =
        new QLabel(QStringLiteral("<a href=\"help\">Learn more about parameter macros</a>"), FGeneralPage);
    macros->setObjectName(QStringLiteral("ParameterMacrosLabel"));
    macros->setTextFormat(Qt::RichText); // our own link text, nothing from outside
    macros->setCursor(Qt::PointingHandCursor);
    macros->setToolTip(QStringLiteral("%l: the saved log file, %e: the export"));
    auto* general = new QFormLayout(FGeneralPage);
    general->addRow(QStringLiteral("Title:"), FTitle);
    general->addRow(QStringLiteral("Program:"), withButton(FProgram, browseProgram));
    general->addRow(QStringLiteral("Working directory:"), withButton(FDirectory, browseFolder));
    general->addRow(QStringLiteral("Parameters:"), FParameters);
    general->addRow(QString(), macros);
    general->addRow(QString(), FSaveLogFile);
    general->addRow(QString(), FExportLog);
    FPages->addTab(FGeneralPage, QStringLiteral("General"));

    // KindsPage fills the TKinds fields and returns a page that no tab holds yet; UpdatePages adds
    // it when its check box is on.
    FLogPage = KindsPage(QStringLiteral("Save"), FLogKinds);
    FExportPage = KindsPage(QStringLiteral("Export"), FExportKinds);
    FFormat = new QComboBox(FExportPage);
    FFormat->setObjectName(QStringLiteral("FormatComboBox"));
    FFormat->addItems({QStringLiteral("HTML"), QStringLiteral("XML"), QStringLiteral("CSV")});
    FEncoding = new QComboBox(FExportPage);
    FEncoding->setObjectName(QStringLiteral("EncodingComboBox"));
    FEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("UTF-8")});
    // Only a starting value: SetTool at the end of the constructor sets the tool's encoding.
    FEncoding->setCurrentIndex(console::ceUTF8);
    auto* formatRow = new QFormLayout;
    formatRow->addRow(QStringLiteral("Format:"), FFormat);
    formatRow->addRow(QStringLiteral("Encoding:"), FEncoding);
    // Kept so UpdatePages can hide the label together with the combo.
    FEncodingLabel = formatRow->labelForField(FEncoding);
    // Relies on KindsPage giving each page a QVBoxLayout.
    static_cast<QVBoxLayout*>(FExportPage->layout())->addLayout(formatRow);
    static_cast<QVBoxLayout*>(FExportPage->layout())->addStretch(1);

    // FHelpContext is read at click time, so a SetHelpContext call after construction still
    // reaches the Help button and the link.
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [this] { inhouse::ShowHelpContext(FHelpContext); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addWidget(buttons);

    connect(macros, &QLabel::linkActivated, this, [this] { inhouse::ShowHelpContext(FHelpContext); });
    connect(FSaveLogFile, &QCheckBox::toggled, this, [this] { UpdatePages(); });
    connect(FExportLog, &QCheckBox::toggled, this, [this] { UpdatePages(); });
    // A format change shows or hides the encoding row.
    connect(FFormat, &QComboBox::currentIndexChanged, this, [this] { UpdatePages(); });
    connect(browseProgram, &QToolButton::clicked, this, [this] {
        inhouse::TFileDialogRequest request;
        request.Parent = this;
        request.Caption = QStringLiteral("Select Executable");
        request.Filter = QStringLiteral("All Files (*)");
        const QString file = inhouse::Dialogs().GetOpenFileName(request);
        if (file.isEmpty())
            return;
        FProgram->setEditText(file);
        // Fills the working directory from the program's folder only when it is empty, so a
        // directory already typed is kept.
        if (FDirectory->currentText().trimmed().isEmpty())
            FDirectory->setEditText(QFileInfo(file).absolutePath());
    });
    connect(browseFolder, &QToolButton::clicked, this, [this] {
        inhouse::TFileDialogRequest request;
        request.Parent = this;
        request.Caption = QStringLiteral("Working Directory:");
        // The folder dialog starts from whatever directory is typed.
        request.Folder = FDirectory->currentText();
        const QString folder = inhouse::Dialogs().GetExistingDirectory(request);
        if (!folder.isEmpty())
            FDirectory->setEditText(folder);
    });
    // A default tool puts every widget and the option tabs into a consistent start state.
    SetTool(console::TTool{});
}

QWidget* TToolsEditForm::KindsPage(const QString& verb, TKinds& kinds) {
    VL_METHOD();
    // Owned by the dialog while no tab shows it.
    auto* page = new QWidget(this);
    // Hidden so the page, a child of the dialog until a tab holds it, is not drawn over the
    // dialog's contents.
    page->hide();
    kinds.Entries = new QCheckBox(QStringLiteral("%1 Log Entries").arg(verb), page);
    // The verb prefix keeps the two pages' object names apart, as in SaveLogEntriesCheckBox and
    // ExportLogEntriesCheckBox.
    kinds.Entries->setObjectName(verb + QStringLiteral("LogEntriesCheckBox"));
    kinds.All = new QRadioButton(QStringLiteral("All Log Entries"), page);
    kinds.CurrentView = new QRadioButton(QStringLiteral("Current view only"), page);
    kinds.Selected = new QRadioButton(QStringLiteral("Selected Log Entries"), page);
    kinds.Watches = new QCheckBox(QStringLiteral("%1 Watches").arg(verb), page);
    kinds.Watches->setObjectName(verb + QStringLiteral("WatchesCheckBox"));
    kinds.ProcessFlow = new QCheckBox(QStringLiteral("%1 Process Flow entries").arg(verb), page);
    kinds.ProcessFlow->setObjectName(verb + QStringLiteral("ProcessFlowCheckBox"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(kinds.Entries);
    // The radio buttons share the page as parent, so they are auto-exclusive within their page,
    // and the two pages form separate groups.
    for (QRadioButton* choice : {kinds.All, kinds.CurrentView, kinds.Selected}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(choice);
        layout->addLayout(row);
    }
    layout->addWidget(kinds.Watches);
    layout->addWidget(kinds.ProcessFlow);
    // The lambda holds copies of the widget pointers rather than the TKinds reference, and the
    // connection is tied to the page that owns those widgets.
    const TKinds copy = kinds;
    connect(kinds.Entries, &QCheckBox::toggled, page, [copy](bool on) {
        for (QRadioButton* choice : {copy.All, copy.CurrentView, copy.Selected})
            choice->setEnabled(on);
    });
    return page;
}

void TToolsEditForm::SetKinds(const TKinds& kinds, const console::TBuildPacketListOptions& options) {
    VL_METHOD();
    kinds.Entries->setChecked(options.LogEntries);
    kinds.Watches->setChecked(options.Watches);
    kinds.ProcessFlow->setChecked(options.ProcessFlow);
    kinds.All->setChecked(options.LogEntryDetails == console::ldAll);
    kinds.CurrentView->setChecked(options.LogEntryDetails == console::ldCurrentView);
    kinds.Selected->setChecked(options.LogEntryDetails == console::ldSelected);
    // Enabled directly, because setChecked emits toggled only when the state changes, and then the
    // handler from KindsPage would not run.
    for (QRadioButton* choice : {kinds.All, kinds.CurrentView, kinds.Selected})
        choice->setEnabled(options.LogEntries);
}

console::TBuildPacketListOptions TToolsEditForm::Kinds(const TKinds& kinds) {
    VL_METHOD();
    console::TBuildPacketListOptions options;
    options.LogEntries = kinds.Entries->isChecked();
    options.Watches = kinds.Watches->isChecked();
    options.ProcessFlow = kinds.ProcessFlow->isChecked();
    // Selected takes precedence over CurrentView; with neither checked the result is ldAll.
    options.LogEntryDetails = kinds.Selected->isChecked()      ? console::ldSelected
                              : kinds.CurrentView->isChecked() ? console::ldCurrentView
                                                               : console::ldAll;
    return options;
}

void TToolsEditForm::SetTool(const console::TTool& tool) {
    VL_METHOD();
    FTitle->setEditText(tool.FTitle);
    FProgram->setEditText(tool.FProgramPath);
    FDirectory->setEditText(tool.FWorkingDirectory);
    FParameters->setEditText(tool.FParameters);
    FSaveLogFile->setChecked(tool.FSaveLogFile);
    FExportLog->setChecked(tool.FExportLog);
    SetKinds(FLogKinds, tool.FSaveLogFileOptions);
    SetKinds(FExportKinds, tool.FExportLogOptions);
    // The combos' item order must follow the enum values, since GetTool and UpdatePages treat
    // indices as TFormatType and TCsvEncoding.
    FFormat->setCurrentIndex(tool.FExportFormat);
    FEncoding->setCurrentIndex(tool.FCsvEncoding);
    // Called explicitly because the toggled handlers run only when a check box's state actually
    // changed.
    UpdatePages();
}

void TToolsEditForm::GetTool(console::TTool& tool) const {
    VL_METHOD();
    tool.FTitle = FTitle->currentText().trimmed();
    tool.FProgramPath = FProgram->currentText().trimmed();
    tool.FWorkingDirectory = FDirectory->currentText().trimmed();
    tool.FParameters = FParameters->currentText().trimmed();
    tool.FSaveLogFile = FSaveLogFile->isChecked();
    tool.FExportLog = FExportLog->isChecked();
    tool.FSaveLogFileOptions = Kinds(FLogKinds);
    tool.FExportLogOptions = Kinds(FExportKinds);
    // With no current item the index is -1 and is clamped to 0, the first format or encoding.
    tool.FExportFormat = static_cast<console::TFormatType>(std::max(0, FFormat->currentIndex()));
    tool.FCsvEncoding = static_cast<console::TCsvEncoding>(std::max(0, FEncoding->currentIndex()));
}

void TToolsEditForm::UpdatePages() {
    VL_METHOD();
    // Appends a page when it should show and is not a tab, and removes it when it should not. Tab
    // order follows the toggling: turning on export and then log gives General, Export Options,
    // Log File Options.
    const auto show = [this](QWidget* page, const QString& caption, bool visible) {
        const int index = FPages->indexOf(page);
        if (visible && index < 0)
            FPages->addTab(page, caption);
        else if (!visible && index >= 0)
            FPages->removeTab(index);
    };
    show(FLogPage, QStringLiteral("Log File Options"), FSaveLogFile->isChecked());
    show(FExportPage, QStringLiteral("Export Options"), FExportLog->isChecked());
    // The encoding applies only to CSV exports.
    const bool csv = FFormat->currentIndex() == console::ftCsv;
    FEncoding->setVisible(csv);
    FEncodingLabel->setVisible(csv);
}

// Shows the error, switches to the page holding the problem and focuses the field when one is
// given; always returns false. In accept, the option pages are named only while their check box is
// on, so they are tabs then.
bool TToolsEditForm::Refuse(const QString& message, QWidget* page, QWidget* focus) {
    VL_METHOD();
    inhouse::Dialogs().ShowErrorBox(message);
    FPages->setCurrentWidget(page);
    if (focus)
        focus->setFocus();
    return false;
}

// Checks run in order and the first failure keeps the dialog open; histories are saved only once
// every check passes.
void TToolsEditForm::accept() {
    VL_METHOD();
    const auto none = [](const TKinds& kinds) {
        return !kinds.Entries->isChecked() && !kinds.Watches->isChecked() && !kinds.ProcessFlow->isChecked();
    };
    if (FTitle->currentText().trimmed().isEmpty()) {
        Refuse(QStringLiteral("You need to enter a title for the tool."), FGeneralPage, FTitle);
        return;
    }
    if (FProgram->currentText().trimmed().isEmpty()) {
        Refuse(QStringLiteral("You need to enter the program to execute."), FGeneralPage, FProgram);
        return;
    }
    if (FSaveLogFile->isChecked() && none(FLogKinds)) {
        Refuse(QStringLiteral("You need to select at least one detail type to save."), FLogPage, nullptr);
        return;
    }
    if (FExportLog->isChecked() && none(FExportKinds)) {
        Refuse(QStringLiteral("You need to select at least one detail type to export."), FExportPage,
               nullptr);
        return;
    }
    // currentIndex is -1 only when the format combo has no current item.
    if (FExportLog->isChecked() && FFormat->currentIndex() < 0) {
        Refuse(QStringLiteral("You need to select an export format."), FExportPage, FFormat);
        return;
    }
    // Index i pairs each combo with its section in kHistories.
    QComboBox* combos[] = {FTitle, FProgram, FDirectory, FParameters};
    for (size_t i = 0; i < std::size(combos); ++i)
        Remember(FConfig, kHistories[i], combos[i]);
    QDialog::accept();
}

TConfigureToolsForm::TConfigureToolsForm(console::TToolManager& tools, console::TConfigFile& config,
                                         TDialogRunner runner, QWidget* owner)
    : QDialog(owner), FTools(tools), FConfig(config), FRunner(std::move(runner)) {
    VL_METHOD();
    setObjectName(QStringLiteral("ConfigureToolsForm"));
    setWindowTitle(QStringLiteral("Configure Tools"));
    FList = new QListWidget(this);
    FList->setObjectName(QStringLiteral("ToolList"));
    // Lets eventFilter turn Insert and Delete on the list into Add and Delete.
    FList->installEventFilter(this);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QStringLiteral("AddButton"));
    FEdit = new QPushButton(QStringLiteral("Edit"), this);
    FEdit->setObjectName(QStringLiteral("EditButton"));
    FDelete = new QPushButton(QStringLiteral("Delete"), this);
    FDelete->setObjectName(QStringLiteral("DeleteButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    auto* side = new QVBoxLayout;
    for (QPushButton* button : {add, FEdit, FDelete})
        side->addWidget(button);
    side->addStretch(1);
    side->addWidget(ok);
    side->addWidget(help);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FList, 1);
    layout->addLayout(side);
    resize(460, 300);

    connect(add, &QPushButton::clicked, this, &TConfigureToolsForm::AddTool);
    connect(FEdit, &QPushButton::clicked, this, &TConfigureToolsForm::EditTool);
    connect(FDelete, &QPushButton::clicked, this, &TConfigureToolsForm::DeleteTool);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [] { inhouse::ShowHelpContext(95); });
    connect(FList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { EditTool(); });
    // Selects the first listed tool, if any.
    Fill(0);
}

int TConfigureToolsForm::Run(QDialog& dialog) {
    VL_METHOD();
    // Every sub-dialog is run through FRunner by RunDialog.
    return RunDialog(FRunner, dialog);
}

// Rebuilds the list and FShown together, so row i is FShown[i]; tools with another FTag stay in
// the manager but are not listed. select is clamped: after deleting row 2 of three, Fill(2)
// selects row 1. With nothing listed, nothing is selected and Edit and Delete are disabled.
void TConfigureToolsForm::Fill(int select) {
    VL_METHOD();
    FList->clear();
    FShown.clear();
    for (int i = 0; i < FTools.Count(); ++i)
        if (FTools.Tools(i).FTag == 1) {
            // Pointers into the manager's tools; Fill is called again after each Add and Delete
            // made here.
            FShown.push_back(&FTools.Tools(i));
            FList->addItem(FTools.Tools(i).FTitle); // list items are plain text
        }
    if (!FShown.empty())
        FList->setCurrentRow(std::clamp(select, 0, static_cast<int>(FShown.size()) - 1));
    UpdateButtons();
}

console::TTool* TConfigureToolsForm::Selected() const {
    VL_METHOD();
    const int row = FList->currentRow();
    // Returns null when no row is current, where currentRow is -1.
    return row >= 0 && row < static_cast<int>(FShown.size()) ? FShown[static_cast<size_t>(row)] : nullptr;
}

void TConfigureToolsForm::UpdateButtons() {
    VL_METHOD();
    FEdit->setEnabled(Selected() != nullptr);
    FDelete->setEnabled(Selected() != nullptr);
}

void TConfigureToolsForm::AddTool() {
    VL_METHOD();
    TToolsEditForm form(FConfig, this);
    form.setWindowTitle(QStringLiteral("Add Tool"));
    if (Run(form) != QDialog::Accepted)
        return;
    // The tool joins the manager only after the dialog is accepted, so a cancel leaves the manager
    // unchanged.
    console::TTool& tool = FTools.Add();
    form.GetTool(tool);
    tool.FTag = 1;
    // Selects the row just past the old count, which is the new tool's row when Add appends it;
    // the clamp covers any other position.
    Fill(static_cast<int>(FShown.size()));
}

void TConfigureToolsForm::EditTool() {
    VL_METHOD();
    console::TTool* tool = Selected();
    if (!tool)
        return;
    TToolsEditForm form(FConfig, this);
    form.setWindowTitle(QStringLiteral("Edit Tool"));
    // Only editing sets a help context; adding keeps the form's default.
    form.SetHelpContext(TToolsEditForm::kEditHelpContext);
    form.SetTool(*tool);
    if (Run(form) != QDialog::Accepted)
        return;
    // Written back in place through the pointer; Fill then re-reads the possibly changed title.
    form.GetTool(*tool);
    Fill(FList->currentRow());
}

void TConfigureToolsForm::DeleteTool() {
    VL_METHOD();
    console::TTool* tool = Selected();
    if (!tool)
        return;
    if (inhouse::Dialogs().AskYesNo(inhouse::mtConfirmation, QStringLiteral("Really delete this tool?"),
                                    98) != inhouse::mrYes)
        return;
    // The row is taken before deleting so the selection stays at the same position, clamped by
    // Fill to the new last row.
    const int row = FList->currentRow();
    // The FShown pointer is mapped back to a manager index, because list rows and manager indices
    // differ when unlisted tools exist.
    FTools.Delete(FTools.IndexOf(tool));
    Fill(row);
}

bool TConfigureToolsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only unmodified keys are taken; with any modifier the key goes on to the list.
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Insert) {
            AddTool();
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            DeleteTool();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
