/*
 * The options dialog and the code that opens it and applies its result. TOptionsDialogs installs
 * ShowOptions as the main form's options callback. Each call builds a fresh TOptionsState from the
 * config and autostart entry, feeds it the local addresses and fixed fonts, and runs a
 * TOptionsForm over it. Init copies the state into the controls. While the user edits,
 * UpdateEnabledStates saves every control back into the state and asks it which controls should be
 * enabled, so those rules live in the state, not the form. On OK, accept saves again and runs
 * Check; only if that passes does ShowOptions call Apply, which reaches the main window through
 * TMainFormTarget.
 */
#include "ui/OptionsUnit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

#include "console/ConfigUnit.h"
#include "console/PipeServerUnit.h"
#include "console/TcpListenerUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "platform/Socket.h"
#include "ui/AppearanceManager.h"
#include "ui/MainUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlDateTimeFormat.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Options");

namespace ui {

namespace {

using console::TOptionsValues;

// The parent given here is only a starting point: Group or Page later reparents the box into its
// own layout. The object name comes from a Latin-1 literal.
QCheckBox* CheckBox(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QRadioButton* RadioButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Plain-text format shows any markup-like characters as typed. Word wrap lets long sentences fit
// the page width.
QLabel* Text(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A page: its groups from the top, the rest of the room below them.
QWidget* Page(std::initializer_list<QWidget*> parts) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (QWidget* part : parts) {
        part->setParent(page);
        layout->addWidget(part);
    }
    layout->addStretch(1);
    return page;
}

// Only the row whose position equals indentFrom is indented. With the default of -1 no row
// matches, because index starts at 0. For example, GeneralPage passes 3, which indents the fourth
// row, FAutoStartMinimized, under FAutoStart. The group is built without a parent, and Page gives
// it one.
QGroupBox* Group(const QString& title, std::initializer_list<QWidget*> rows, int indentFrom = -1) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    int index = 0;
    for (QWidget* row : rows) {
        row->setParent(group);
        if (index++ == indentFrom) {
            // A box that depends on the one above sits under it.
            auto* indented = new QHBoxLayout;
            indented->addSpacing(20);
            indented->addWidget(row);
            layout->addLayout(indented);
        } else {
            layout->addWidget(row);
        }
    }
    return group;
}

// A partially checked item counts as not checked.
bool IsChecked(const QListWidgetItem* item) {
    return item->checkState() == Qt::Checked;
}

// What the options change in the main window.
class TMainFormTarget final : public console::IOptionsTarget {
public:
    // Holds references only, so the target must not outlive the form or the appearance manager.
    // ShowOptions creates it on the stack just before Apply.
    TMainFormTarget(TMainForm& form, TAppearanceManager& appearance) : FForm(form), FAppearance(appearance) {
    }

    // If the form has no tray icon, nothing happens.
    void SetTrayIconVisible(bool visible) override {
        if (FForm.TrayIcon())
            FForm.TrayIcon()->setVisible(visible);
    }
    // The limit is stored even when the limit is being disabled.
    void SetTcpPacketSizeLimit(bool enabled, uint32_t limit) override {
        FForm.TcpListener().SetEnablePacketSizeLimit(enabled);
        FForm.TcpListener().SetPacketSizeLimit(limit);
    }
    bool TcpServerEnabled() const override {
        return FForm.TcpServerEnabled();
    }
    int TcpClientCount() const override {
        return FForm.TcpListener().ClientCount();
    }
    void RestartTcpServer() override {
        FForm.RestartTcpServer();
    }
    bool PipeServerEnabled() const override {
        return FForm.PipeServerEnabled();
    }
    int PipeClientCount() const override {
        return FForm.PipeServer().ClientCount();
    }
    void RestartPipeServer() override {
        FForm.RestartPipeServer();
    }
    void ApplyFonts() override {
        FForm.UpdateAreaFonts();
    }
    void QueueStyleReload() override {
        TAppearanceManager* appearance = &FAppearance;
        // Once the dialog has gone, so its own widgets don't take the new style half-way.
        QTimer::singleShot(0, appearance, [appearance] {
            appearance->LoadStyle();
            appearance->PropagateChanges();
        });
    }
    void RepaintViews() override {
        // The search covers every scroll area below the main form, at any depth. Each viewport is
        // repainted so views pick up changed settings, such as fonts.
        for (QAbstractScrollArea* area : FForm.findChildren<QAbstractScrollArea*>())
            area->viewport()->update();
    }

private:
    TMainForm& FForm;
    TAppearanceManager& FAppearance;
};

} // namespace

// Every page builder fills F* members, so the connections below can only be made after all eight
// tabs exist.
TOptionsForm::TOptionsForm(console::TOptionsState& state, QWidget* owner) : QDialog(owner), FState(state) {
    VL_METHOD();
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("Pages"));
    // Every page's tab in sight: the dialog is as wide as the eight of them.
    FPages->setUsesScrollButtons(false);
    FPages->addTab(GeneralPage(), QStringLiteral("General"));
    FPages->addTab(LogsPage(), QStringLiteral("Logs and Restore"));
    FPages->addTab(DialogsPage(), QStringLiteral("Dialogs"));
    FPages->addTab(TimeFormatPage(), QStringLiteral("Time Format"));
    FPages->addTab(TcpPage(), QStringLiteral("TCP"));
    FPages->addTab(PipesPage(), QStringLiteral("Pipes"));
    FPages->addTab(FontsPage(), QStringLiteral("Fonts"));
    FPages->addTab(ThemePage(), QStringLiteral("Theme"));

    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    layout->addWidget(buttons);
    resize(560, 470);

    for (QCheckBox* box : {FAutoStart, FMinimizeInsteadClose, FEnableLimit, FMatchSystemTheme})
        connect(box, &QCheckBox::toggled, this, &TOptionsForm::UpdateEnabledStates);
    // Only the custom radio is connected. Its sibling radio shares the same group box, so checking
    // either one toggles this one too.
    connect(FCustomFormat, &QRadioButton::toggled, this, &TOptionsForm::UpdateFormatEditEnabled);
    connect(FSelectedInterfaces, &QRadioButton::toggled, this, &TOptionsForm::UpdateEnabledStates);
    connect(FFormat, &QComboBox::editTextChanged, this, &TOptionsForm::UpdateTimePreview);
    // textEdited fires only on user input. Init's setText therefore loads the port and limit
    // without passing them through the fix-up.
    connect(FPort, &QLineEdit::textEdited, this,
            [this] { TUiUtils::IntegerEditFixText(FPort, console::kTcpPortMaximum); });
    connect(FLimit, &QLineEdit::textEdited, this,
            [this] { TUiUtils::IntegerEditFixText(FLimit, console::kPacketSizeLimitMaximum); });
    // Clearing the pipe name also returns focus to the field so a new name can be typed straight
    // away.
    connect(FClearPipeName, &QToolButton::clicked, this, [this] {
        FPipeName->clear();
        FPipeName->setFocus();
    });
}

QWidget* TOptionsForm::GeneralPage() {
    VL_METHOD();
    FStartMinimized =
        CheckBox(QStringLiteral("Start minimized to notification area"), "StartMinimizedCheckBox", this);
    FSingleInstance = CheckBox(QStringLiteral("Only allow a single instance of the Console at the same time"),
                               "SingleInstanceCheckBox", this);
    FAutoStart = CheckBox(QStringLiteral("Always start when Windows starts"), "AutoStartCheckBox", this);
    FAutoStartMinimized =
        CheckBox(QStringLiteral("Start minimized to notification area"), "AutoStartMinimizedCheckBox", this);
    FAlwaysShowTrayIcon =
        CheckBox(QStringLiteral("Always show tray icon"), "AlwaysShowTrayIconCheckBox", this);
    FMinimizeInsteadClose = CheckBox(QStringLiteral("Minimize to notification area instead of closing"),
                                     "MinimizeInsteadCloseCheckBox", this);
    FResetOnMinimize = CheckBox(QStringLiteral("Reset Console when minimizing to notification area"),
                                "ResetOnMinimizeCheckBox", this);
    return Page({Group(QStringLiteral("Startup"),
                       {FStartMinimized, FSingleInstance, FAutoStart, FAutoStartMinimized}, 3),
                 Group(QStringLiteral("Notification Area"),
                       {FAlwaysShowTrayIcon, FMinimizeInsteadClose, FResetOnMinimize}, 2)});
}

QWidget* TOptionsForm::LogsPage() {
    VL_METHOD();
    // The button order matters: positions 0 to 2 are the ids below and the values that SaveValues
    // casts to TResetChoice and TRestoreChoice. Init also uses them as indexes.
    FResetChoices = {RadioButton(QStringLiteral("Ask for Console reset"), "AskResetRadioButton", this),
                     RadioButton(QStringLiteral("Always reset Console"), "AlwaysResetRadioButton", this),
                     RadioButton(QStringLiteral("Never reset Console"), "NeverResetRadioButton", this)};
    FIgnoreClear =
        CheckBox(QStringLiteral("Ignore clear commands in log files"), "IgnoreClearCheckBox", this);
    FRestoreChoices = {
        RadioButton(QStringLiteral("Never restore automatically"), "NeverRestoreRadioButton", this),
        RadioButton(QStringLiteral("Restore on first packet after start"), "RestoreOnFirstPacketRadioButton",
                    this),
        RadioButton(QStringLiteral("Always restore on packet"), "AlwaysRestoreRadioButton", this)};
    auto* loading = Group(QStringLiteral("Log File Loading"),
                          {FResetChoices[0], FResetChoices[1], FResetChoices[2], FIgnoreClear});
    auto* restore = Group(QStringLiteral("Restore Console"),
                          {FRestoreChoices[0], FRestoreChoices[1], FRestoreChoices[2]});
    // Each group's choices exclude only each other.
    auto* resetGroup = new QButtonGroup(loading);
    auto* restoreGroup = new QButtonGroup(restore);
    for (int i = 0; i < 3; ++i) {
        resetGroup->addButton(FResetChoices[size_t(i)], i);
        restoreGroup->addButton(FRestoreChoices[size_t(i)], i);
    }
    return Page({loading, restore});
}

QWidget* TOptionsForm::DialogsPage() {
    VL_METHOD();
    auto* group = new QGroupBox(QStringLiteral("Confirmations"));
    auto* layout = new QVBoxLayout(group);
    // There is one box per entry in kConfirmations, kept at the same index in FConfirmations. Init
    // and SaveValues rely on that index. Each object name is the entry's key plus "CheckBox".
    for (size_t i = 0; i < console::kConfirmations.size(); ++i) {
        const auto& c = console::kConfirmations[i];
        FConfirmations[i] = new QCheckBox(QString::fromLatin1(c.Caption), group);
        FConfirmations[i]->setObjectName(QLatin1String(c.Key) + QStringLiteral("CheckBox"));
        layout->addWidget(FConfirmations[i]);
    }
    return Page({group});
}

QWidget* TOptionsForm::TimeFormatPage() {
    VL_METHOD();
    auto* group = new QGroupBox(QStringLiteral("Time Format"));
    FSystemDefaults = RadioButton(QStringLiteral("Use system defaults"), "SystemDefaultsRadioButton", group);
    FCustomFormat = RadioButton(QStringLiteral("Use custom format:"), "CustomFormatRadioButton", group);
    FFormat = new QComboBox(group);
    FFormat->setObjectName(QStringLiteral("FormatComboBox"));
    // The combo is editable so any format can be typed. NoInsert stops a typed format from being
    // added to the history items.
    FFormat->setEditable(true);
    FFormat->setInsertPolicy(QComboBox::NoInsert);
    FPreviewCaption = new QLabel(QStringLiteral("Preview:"), group);
    FPreviewCaption->setObjectName(QStringLiteral("PreviewCaptionLabel"));
    FPreview = new QLabel(group);
    FPreview->setObjectName(QStringLiteral("PreviewLabel"));
    FPreview->setTextFormat(Qt::PlainText);
    auto* learnMore =
        new QLabel(QStringLiteral("<a href=\"help\">Learn more about time format macros</a>"), group);
    learnMore->setObjectName(QStringLiteral("LearnMoreLabel"));
    learnMore->setTextFormat(Qt::RichText);
    // Any link in the label opens the time-format help; the link's target is never read.
    connect(learnMore, &QLabel::linkActivated, this,
            [] { inhouse::ShowHelpContext(kTimeFormatHelpContext); });

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Text(QStringLiteral("The time format is used to display time values."), group));
    layout->addWidget(FSystemDefaults);
    auto* custom = new QHBoxLayout;
    custom->addWidget(FCustomFormat);
    custom->addWidget(FFormat, 1);
    layout->addLayout(custom);
    auto* preview = new QHBoxLayout;
    preview->addSpacing(20);
    preview->addWidget(FPreviewCaption);
    preview->addWidget(FPreview, 1);
    layout->addLayout(preview);
    layout->addWidget(learnMore);
    return Page({group});
}

QWidget* TOptionsForm::TcpPage() {
    VL_METHOD();
    auto* page = new QWidget;
    FTcpListenOnStartup =
        CheckBox(QStringLiteral("Start TCP server on program startup"), "TcpListenOnStartupCheckBox", page);
    FEnableLimit = CheckBox(QStringLiteral("Enable packet size limit"), "PacketSizeLimitCheckBox", page);
    FLimitCaption = new QLabel(QStringLiteral("Limit (in Bytes):"), page);
    FLimit = new QLineEdit(page);
    FLimit->setObjectName(QStringLiteral("PacketSizeLimitEdit"));
    FLimitCaption->setBuddy(FLimit);

    auto* group = new QGroupBox(QStringLiteral("Interfaces"), page);
    auto* portCaption = new QLabel(QStringLiteral("Port:"), group);
    FPort = new QLineEdit(group);
    FPort->setObjectName(QStringLiteral("PortEdit"));
    FPort->setMaximumWidth(90);
    portCaption->setBuddy(FPort);
    FAllInterfaces = RadioButton(QStringLiteral("Use all interfaces"), "AllInterfacesRadioButton", group);
    FSelectedInterfaces =
        RadioButton(QStringLiteral("Use the following interfaces"), "SelectedInterfacesRadioButton", group);
    FInterfaces = new QListWidget(group);
    FInterfaces->setObjectName(QStringLiteral("InterfaceList"));
    FInterfaces->setMinimumHeight(90);

    auto* limitRow = new QHBoxLayout;
    // The 20-pixel spacing places the limit row under its checkbox, as Group does for dependent
    // rows.
    limitRow->addSpacing(20);
    limitRow->addWidget(FLimitCaption);
    limitRow->addWidget(FLimit);
    limitRow->addStretch(1);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portCaption);
    portRow->addWidget(FPort);
    portRow->addStretch(1);
    auto* interfaces = new QVBoxLayout(group);
    interfaces->addLayout(portRow);
    interfaces->addWidget(FAllInterfaces);
    interfaces->addWidget(FSelectedInterfaces);
    interfaces->addWidget(FInterfaces, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(FTcpListenOnStartup);
    layout->addWidget(FEnableLimit);
    layout->addLayout(limitRow);
    layout->addWidget(group, 1);
    return page;
}

QWidget* TOptionsForm::PipesPage() {
    VL_METHOD();
    auto* group = new QGroupBox(QStringLiteral("Pipes"));
    FPipeName = new QLineEdit(group);
    FPipeName->setObjectName(QStringLiteral("PipeNameEdit"));
    FClearPipeName = new QToolButton(group);
    FClearPipeName->setObjectName(QStringLiteral("ClearPipeNameButton"));
    FClearPipeName->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    FClearPipeName->setToolTip(QStringLiteral("Clear pipe name"));
    FPipeListenOnStartup = CheckBox(QStringLiteral("Start pipe server on program startup"),
                                    "PipeListenOnStartupCheckBox", group);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(FPipeName, 1);
    nameRow->addWidget(FClearPipeName);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Text(QStringLiteral("The following named pipe is used for the pipe server:"), group));
    layout->addLayout(nameRow);
    layout->addWidget(FPipeListenOnStartup);
    return Page({group});
}

QWidget* TOptionsForm::FontsPage() {
    VL_METHOD();
    auto* group = new QGroupBox(QStringLiteral("Fonts"));
    FFontName = new QComboBox(group);
    FFontName->setObjectName(QStringLiteral("FontComboBox"));
    FFontSize = new QComboBox(group);
    FFontSize->setObjectName(QStringLiteral("FontSizeComboBox"));
    FFontSize->setEditable(true);
    FFontSize->setInsertPolicy(QComboBox::NoInsert);
    // Sizes 6 through 14 are offered as items. Because the box is editable, other sizes can still
    // be typed.
    for (int size = 6; size <= 14; ++size)
        FFontSize->addItem(QString::number(size));
    FFontAreas = new QListWidget(group);
    FFontAreas->setObjectName(QStringLiteral("FontAreaList"));
    auto* all = new QPushButton(QStringLiteral("All"), group);
    all->setObjectName(QStringLiteral("AllButton"));
    auto* none = new QPushButton(QStringLiteral("None"), group);
    none->setObjectName(QStringLiteral("NoneButton"));
    connect(all, &QPushButton::clicked, this, [this] { SetFontAreasChecked(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetFontAreasChecked(false); });

    auto* fontRow = new QFormLayout;
    fontRow->addRow(QStringLiteral("Font:"), FFontName);
    fontRow->addRow(QStringLiteral("Size:"), FFontSize);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(all);
    buttons->addWidget(none);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Text(QStringLiteral("The following monospaced font is used in the Console:"), group));
    layout->addLayout(fontRow);
    layout->addWidget(
        Text(QStringLiteral("The following areas in the Console use a monospaced font:"), group));
    layout->addWidget(FFontAreas, 1);
    layout->addLayout(buttons);
    // This page does not use Page, because Page adds a stretch below the group. Here the group
    // fills the page, so the area list takes all the spare height.
    auto* page = new QWidget;
    group->setParent(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(group);
    return page;
}

QWidget* TOptionsForm::ThemePage() {
    VL_METHOD();
    auto* page = new QWidget;
    FMatchSystemTheme = CheckBox(QStringLiteral("Match System Theme"), "MatchSystemThemeCheckBox", page);
    FLightTheme = RadioButton(QStringLiteral("Light Theme"), "LightThemeRadioButton", page);
    FDarkTheme = RadioButton(QStringLiteral("Dark Theme"), "DarkThemeRadioButton", page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(FMatchSystemTheme);
    // The choices count only while the box is off: they sit under it.
    for (QRadioButton* choice : {FLightTheme, FDarkTheme}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(choice);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return page;
}

void TOptionsForm::Init() {
    VL_METHOD();
    // A copy: the controls' signals write back into the state while they are filled.
    const TOptionsValues v = FState.Values();
    // While FLoading is set, UpdateEnabledStates returns at once. The toggles fired below
    // therefore neither save half-filled controls nor recompute enabling. The three updates at the
    // end run once everything is filled.
    FLoading = true;
    FStartMinimized->setChecked(v.StartMinimized);
    FSingleInstance->setChecked(v.SingleInstanceOnly);
    FAutoStart->setChecked(v.AutoStart);
    FAutoStartMinimized->setChecked(v.AutoStartMinimized);
    FAlwaysShowTrayIcon->setChecked(v.AlwaysShowTrayIcon);
    FMinimizeInsteadClose->setChecked(v.MinimizeInsteadClose);
    FResetOnMinimize->setChecked(v.ResetOnMinimize);

    // The stored choice is used directly as an index into the three-button array, so it must be 0,
    // 1 or 2.
    FResetChoices[v.ResetChoice]->setChecked(true);
    FIgnoreClear->setChecked(v.IgnoreClear);
    FRestoreChoices[v.RestoreChoice]->setChecked(true);
    for (size_t i = 0; i < FConfirmations.size(); ++i)
        FConfirmations[i]->setChecked(v.Confirmations[i]);

    (v.TimeUseSystemDefaults ? FSystemDefaults : FCustomFormat)->setChecked(true);
    {
        // The blocker keeps editTextChanged from recomputing the preview for each step. The
        // preview is computed once at the end.
        const QSignalBlocker blocker(FFormat);
        FFormat->clear();
        FFormat->addItems(v.TimeFormatHistory);
        FFormat->setEditText(v.TimeFormatString);
    }

    FTcpListenOnStartup->setChecked(v.TcpListenOnStartup);
    FEnableLimit->setChecked(v.EnablePacketSizeLimit);
    FLimit->setText(v.PacketSizeLimit);
    FPort->setText(v.TcpPort);
    (v.UseAllInterfaces ? FAllInterfaces : FSelectedInterfaces)->setChecked(true);
    FInterfaces->clear();
    for (const console::TOptionsInterface& i : v.Interfaces) {
        auto* item = new QListWidgetItem(i.Address, FInterfaces);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(i.Checked ? Qt::Checked : Qt::Unchecked);
    }

    FPipeName->setText(v.PipeName);
    FPipeListenOnStartup->setChecked(v.PipeListenOnStartup);

    FFontName->clear();
    FFontName->addItems(v.FixedFonts);
    // indexOf returns -1 when the saved font is not in the list, and index -1 leaves the combo
    // with no selection.
    FFontName->setCurrentIndex(int(v.FixedFonts.indexOf(v.FixedFontName)));
    FFontSize->setCurrentIndex(FFontSize->findText(v.FixedFontSize));
    // If the size is not a preset, such as "16", findText gives -1. The size is still shown as
    // edit text.
    FFontSize->setEditText(v.FixedFontSize);
    FFontAreas->clear();
    for (const console::TOptionsFontArea& area : v.FontAreas) {
        auto* item = new QListWidgetItem(area.DisplayText, FFontAreas);
        item->setData(Qt::UserRole, area.Key);
        // The source and text viewers always use the fixed font: shown, greyed.
        item->setFlags(area.Changeable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                                       : Qt::ItemFlags());
        item->setCheckState(area.Checked ? Qt::Checked : Qt::Unchecked);
    }

    FMatchSystemTheme->setChecked(v.FollowSystemStyle);
    (v.DarkTheme ? FDarkTheme : FLightTheme)->setChecked(true);
    FLoading = false;

    // This also calls SaveValues, so the state is refreshed from the controls just filled before
    // enabling is computed.
    UpdateEnabledStates();
    UpdateFormatEditEnabled();
    UpdateTimePreview();
}

// An out-of-range page, such as -1, is ignored and the current tab stays as it is.
void TOptionsForm::SelectPage(int page) {
    VL_METHOD();
    if (page >= 0 && page < FPages->count())
        FPages->setCurrentIndex(page);
}

void TOptionsForm::UpdateEnabledStates() {
    VL_METHOD();
    if (FLoading)
        return;
    // Saving the whole form first lets Enabled judge from what is on screen now, not from the
    // loaded values.
    SaveValues();
    const console::TOptionsEnabled e = FState.Enabled();
    FAutoStartMinimized->setEnabled(e.AutoStartMinimized);
    FResetOnMinimize->setEnabled(e.ResetOnMinimize);
    FLimitCaption->setEnabled(e.PacketSizeLimit);
    FLimit->setEnabled(e.PacketSizeLimit);
    FInterfaces->setEnabled(e.Interfaces);
    FLightTheme->setEnabled(e.ThemeChoice);
    FDarkTheme->setEnabled(e.ThemeChoice);
}

void TOptionsForm::UpdateFormatEditEnabled() {
    VL_METHOD();
    // The format box, its caption and the preview are active only while the custom radio is
    // checked.
    const bool custom = FCustomFormat->isChecked();
    FFormat->setEnabled(custom);
    FPreviewCaption->setEnabled(custom);
    FPreview->setEnabled(custom);
}

void TOptionsForm::UpdateTimePreview() {
    VL_METHOD();
    const auto now = varlo::DateTimeFromTimePoint(std::chrono::system_clock::now());
    // The preview formats the current moment with the text as currently typed, and is recomputed
    // on every edit.
    FPreview->setText(console::TOptionsState::TimePreview(FFormat->currentText(), now));
}

void TOptionsForm::SetFontAreasChecked(bool checked) {
    VL_METHOD();
    // Saving first keeps the user's other edits, which would otherwise be overwritten when the
    // state's values are read back below. The state decides the new ticks, and rows are matched by
    // position up to the smaller of the two counts.
    SaveValues();
    FState.SetFontAreasChecked(checked);
    const TOptionsValues& v = FState.Values();
    for (int i = 0; i < FFontAreas->count() && i < int(v.FontAreas.size()); ++i)
        FFontAreas->item(i)->setCheckState(v.FontAreas[size_t(i)].Checked ? Qt::Checked : Qt::Unchecked);
}

void TOptionsForm::SaveValues() {
    VL_METHOD();
    // The write goes straight into the state's values by reference. If no radio in a set is
    // checked, the previous choice is kept.
    TOptionsValues& v = FState.Values();
    v.StartMinimized = FStartMinimized->isChecked();
    v.SingleInstanceOnly = FSingleInstance->isChecked();
    v.AutoStart = FAutoStart->isChecked();
    v.AutoStartMinimized = FAutoStartMinimized->isChecked();
    v.AlwaysShowTrayIcon = FAlwaysShowTrayIcon->isChecked();
    v.MinimizeInsteadClose = FMinimizeInsteadClose->isChecked();
    v.ResetOnMinimize = FResetOnMinimize->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (FResetChoices[size_t(i)]->isChecked())
            v.ResetChoice = console::TResetChoice(i);
        if (FRestoreChoices[size_t(i)]->isChecked())
            v.RestoreChoice = console::TRestoreChoice(i);
    }
    v.IgnoreClear = FIgnoreClear->isChecked();
    for (size_t i = 0; i < FConfirmations.size(); ++i)
        v.Confirmations[i] = FConfirmations[i]->isChecked();

    v.TimeUseSystemDefaults = FSystemDefaults->isChecked();
    v.TimeFormatString = FFormat->currentText();

    v.TcpListenOnStartup = FTcpListenOnStartup->isChecked();
    v.EnablePacketSizeLimit = FEnableLimit->isChecked();
    v.PacketSizeLimit = FLimit->text();
    v.TcpPort = FPort->text();
    v.UseAllInterfaces = FAllInterfaces->isChecked();
    // Interface rows and state entries are matched by position, so the widget must keep the order
    // Init filled it in.
    for (int i = 0; i < FInterfaces->count() && i < int(v.Interfaces.size()); ++i)
        v.Interfaces[size_t(i)].Checked = IsChecked(FInterfaces->item(i));

    v.PipeName = FPipeName->text();
    v.PipeListenOnStartup = FPipeListenOnStartup->isChecked();

    v.FixedFontName = FFontName->currentText();
    v.FixedFontSize = FFontSize->currentText();
    for (int i = 0; i < FFontAreas->count() && i < int(v.FontAreas.size()); ++i)
        v.FontAreas[size_t(i)].Checked = IsChecked(FFontAreas->item(i));

    v.FollowSystemStyle = FMatchSystemTheme->isChecked();
    v.DarkTheme = FDarkTheme->isChecked();
}

// This maps the control named by a failed check to its widget. ocNone, or any control not listed
// here, gives null, and then no widget gets focus.
QWidget* TOptionsForm::Control(console::TOptionsControl control) const {
    VL_METHOD();
    switch (control) {
    case console::ocPipeName:
        return FPipeName;
    case console::ocTcpPort:
        return FPort;
    case console::ocPacketSizeLimit:
        return FLimit;
    case console::ocInterfaces:
        return FInterfaces;
    case console::ocNone:
        break;
    }
    return nullptr;
}

void TOptionsForm::accept() {
    VL_METHOD();
    SaveValues();
    const console::TOptionsCheck check = FState.Check();
    // On failure the dialog stays open. The check's page is used as the tab index, so its
    // numbering must follow the order of addTab.
    if (!check.Passed()) {
        inhouse::Dialogs().ShowErrorBox(check.Message);
        FPages->setCurrentIndex(check.Page);
        if (QWidget* control = Control(check.Control))
            control->setFocus();
        return;
    }
    QDialog::accept();
}

TOptionsDialogs::TOptionsDialogs(TMainForm& form, console::TConfigFile& config,
                                 TAppearanceManager& appearance)
    : FForm(form), FConfig(config), FAppearance(appearance),
      FAutostart(console::TAutostartEntry::ForCurrentUser()) {
    VL_METHOD();
}

TOptionsDialogs::~TOptionsDialogs() {
    VL_METHOD();
    // Clearing the callback only if Install ran keeps the form from calling into this object after
    // it is destroyed.
    if (FInstalled)
        FForm.SetOnShowOptions(nullptr);
}

void TOptionsDialogs::Install() {
    VL_METHOD();
    // The callback captures this, which is why the destructor removes it.
    FForm.SetOnShowOptions([this](int page) { ShowOptions(page); });
    FInstalled = true;
}

bool TOptionsDialogs::ShowOptions(int page) {
    VL_METHOD();
    // Each call starts from a fresh state. If the dialog is cancelled, that state is discarded and
    // nothing is applied.
    console::TOptionsState state(FConfig, FAutostart);
    QStringList local;
    for (const std::string& address : platform::LocalAddresses())
        local << QString::fromStdString(address);
    QStringList fonts;
    TUiUtils::GetFixedFonts(fonts);
    state.Load(local, fonts);

    TOptionsForm dialog(state, &FForm);
    dialog.Init();
    dialog.SelectPage(page);
    if (RunDialog(FRunner, dialog) != QDialog::Accepted)
        return false;
    TMainFormTarget target(FForm, FAppearance);
    // Apply runs only after OK. It receives the platform's fixed font size, and the function then
    // returns true.
    state.Apply(target, inhouse::TOstrelPlatform::GetFixedFontSize());
    return true;
}

} // namespace ui
