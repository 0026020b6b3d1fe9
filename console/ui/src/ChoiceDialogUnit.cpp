/*
 * Builds the dialog that asks which parts of a packet list to include: log entries with a choice
 * of all, current-view or selected entries, watches and process flow. TChoiceForm stacks a
 * coloured TDialogHeader, a TPacketListSelection panel and an OK/Cancel/Help button panel in one
 * column. The selection panel keeps a console::TPacketListChoice in FChoice and mirrors it in its
 * check boxes and radio buttons. SetOptions wraps options into a choice and pushes it into the
 * widgets, and Options reads the widgets back. accept refuses to close while the choice has no
 * detail type.
 */
#include "ui/ChoiceDialogUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelOSCompatUnit.h"
#include "inhouse/OstrelPlainLabelUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("ChoiceDialog");

namespace ui {

namespace {

QFont DefaultFont(const QWidget* widget) {
    QFont font = widget->font();
    inhouse::TOstrelPlatform::AssignDefaultFont(font);
    return font;
}

// Sets the Window and WindowText roles on a copy of the palette. Auto-fill is switched on because
// a plain QWidget does not paint its Window colour without it, so the header would otherwise show
// its parent's background.
void Colour(QWidget* widget, varlo::TVlColor background, varlo::TVlColor text) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, inhouse::ToQColor(background));
    palette.setColor(QPalette::WindowText, inhouse::ToQColor(text));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TDialogHeader::TDialogHeader(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("HeaderPanel"));
    const inhouse::TOstrelDialogColors& colors = inhouse::DialogColors();
    Colour(this, colors.DialogHeaderColor, colors.DialogHeaderFontColor);
    // The font is set on the header before the title is made bold, so the bold copy at the next
    // lines starts from the platform default font rather than the inherited one.
    setFont(DefaultFont(this));
    FTitle = inhouse::PlainLabel(this, QStringLiteral("HeaderTitleLabel"), title);
    QFont bold = font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FDescription = inhouse::PlainLabel(this, QStringLiteral("HeaderDescriptionLabel"), description);
    auto* layout = new QVBoxLayout(this);
    // The header has no stretch entries, so its height is fixed by the two labels plus these
    // 10-pixel top and bottom margins.
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(4);
    layout->addWidget(FTitle);
    layout->addWidget(FDescription);
}

void ApplyDialogPanelLook(QWidget* panel) {
    VL_METHOD();
    inhouse::ApplyDialogPanelPalette(panel);
    panel->setFont(DefaultFont(panel));
}

TPacketListSelection::TPacketListSelection(const QString& verb, QWidget* parent) : QWidget(parent) {
    VL_METHOD();
    setObjectName(QStringLiteral("SelectionPanel"));
    // The verb is prefixed to the three check box captions. For example, a verb of "Export" gives
    // "Export Log Entries", "Export Watches" and "Export Process Flow entries".
    FLogEntries = new QCheckBox(verb + QStringLiteral(" Log Entries"), this);
    FLogEntries->setObjectName(QStringLiteral("LogEntriesCheckBox"));
    FAll = new QRadioButton(QStringLiteral("All Log Entries"), this);
    FAll->setObjectName(QStringLiteral("AllLogEntriesRadioButton"));
    FCurrentView = new QRadioButton(QStringLiteral("Current view only"), this);
    FCurrentView->setObjectName(QStringLiteral("CurrentViewRadioButton"));
    FSelected = new QRadioButton(QStringLiteral("Selected Log Entries"), this);
    FSelected->setObjectName(QStringLiteral("SelectedLogEntriesRadioButton"));
    FWatches = new QCheckBox(verb + QStringLiteral(" Watches"), this);
    FWatches->setObjectName(QStringLiteral("WatchesCheckBox"));
    FProcessFlow = new QCheckBox(verb + QStringLiteral(" Process Flow entries"), this);
    FProcessFlow->setObjectName(QStringLiteral("ProcessFlowCheckBox"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    layout->addWidget(FLogEntries);
    auto* radios = new QVBoxLayout;
    // The 24-pixel left margin indents the three radio buttons under the log entries check box
    // they depend on.
    radios->setContentsMargins(24, 0, 0, 6);
    radios->setSpacing(4);
    for (QRadioButton* radio : {FAll, FCurrentView, FSelected})
        radios->addWidget(radio);
    layout->addLayout(radios);
    layout->addWidget(FWatches);
    layout->addWidget(FProcessFlow);
    layout->addStretch();

    // Toggling the log entries box re-runs UpdateState, so the radio buttons are enabled or
    // disabled as soon as the box changes.
    connect(FLogEntries, &QCheckBox::toggled, this, &TPacketListSelection::UpdateState);
    // Pushes the default-constructed FChoice into the widgets. This way the check boxes, one radio
    // button and the enabled states start consistent before any caller sets a choice.
    SetChoice(FChoice);
}

void TPacketListSelection::SetChoice(const console::TPacketListChoice& choice) {
    VL_METHOD();
    // FChoice is stored first because UpdateState reads Choice(), which starts from FChoice. Any
    // fields the widgets do not show therefore come from the new choice.
    FChoice = choice;
    FLogEntries->setChecked(choice.LogEntries());
    FWatches->setChecked(choice.Watches());
    FProcessFlow->setChecked(choice.ProcessFlow());
    switch (choice.Details()) {
    case console::ldCurrentView: FCurrentView->setChecked(true); break;
    case console::ldSelected: FSelected->setChecked(true); break;
    // Any Details value other than current view or selected falls back to the All radio button, so
    // exactly one radio is always checked.
    default: FAll->setChecked(true); break;
    }
    UpdateState();
}

console::TPacketListChoice TPacketListSelection::Choice() const {
    VL_METHOD();
    // Copies FChoice and overwrites only the four values the widgets show, so the rest of the
    // stored choice passes through unchanged.
    console::TPacketListChoice choice = FChoice;
    choice.SetLogEntries(FLogEntries->isChecked());
    choice.SetWatches(FWatches->isChecked());
    choice.SetProcessFlow(FProcessFlow->isChecked());
    // Selected wins over current view, and All is the fallback. With Selected checked the result
    // is ldSelected whatever the other radios say.
    choice.SetChosenDetails(FSelected->isChecked()      ? console::ldSelected
                            : FCurrentView->isChecked() ? console::ldCurrentView
                                                        : console::ldAll);
    return choice;
}

void TPacketListSelection::UpdateState() {
    VL_METHOD();
    // Both enabled checks are answered by the choice built from the widgets' current states, not
    // by FChoice alone.
    const console::TPacketListChoice choice = Choice();
    FAll->setEnabled(choice.DetailsEnabled());
    FCurrentView->setEnabled(choice.DetailsEnabled());
    FSelected->setEnabled(choice.SelectedEnabled());
}

TChoiceForm::TChoiceForm(const TTexts& texts, QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(texts.ObjectName);
    setWindowTitle(texts.Caption);
    auto* header = new TDialogHeader(texts.HeaderTitle, texts.HeaderDescription, this);
    FSelection = new TPacketListSelection(texts.Verb, this);
    ApplyDialogPanelLook(FSelection);

    auto* buttonPanel = new QWidget(this);
    buttonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ApplyDialogPanelLook(buttonPanel);
    // The help context is copied into an int so the help callback does not depend on texts after
    // the constructor returns.
    const int help = texts.HelpContext;
    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [help] { inhouse::ShowHelpContext(help); }, texts.Verb,
                                                  buttonPanel);
    auto* buttonLayout = new QVBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(12, 8, 12, 8);
    buttonLayout->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    // Only the selection panel gets stretch, so extra dialog height goes to it while the header
    // and button panel keep their natural heights.
    layout->addWidget(FSelection, 1);
    layout->addWidget(buttonPanel);
    setMinimumWidth(420);
}

void TChoiceForm::SetOptions(const console::TBuildPacketListOptions& options) {
    VL_METHOD();
    // FSelectedLogEntriesEnabled is passed into the new choice. It must hold its intended value
    // before SetOptions is called for the Selected radio's enabled state to reflect it.
    FSelection->SetChoice(console::TPacketListChoice(options, FSelectedLogEntriesEnabled));
}

console::TBuildPacketListOptions TChoiceForm::Options() const {
    VL_METHOD();
    return FSelection->Choice().Options();
}

void TChoiceForm::accept() {
    VL_METHOD();
    // When no detail type is chosen, an error box is shown and the dialog stays open;
    // QDialog::accept is reached only with at least one detail.
    if (!FSelection->Choice().HasDetail()) {
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("You need to select at least one detail type."));
        return;
    }
    QDialog::accept();
}

} // namespace ui
