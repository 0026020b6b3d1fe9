/*
 * Builds and runs a Find dialog that edits one console::TFindRec: a title combo box with history,
 * three option check boxes, an origin radio group and a direction radio group. The constructor
 * fills the combo from the config history section, and SetFindRec and FindRec copy a record into
 * and out of the controls. UpdateControls runs on every title or option change to keep the Find
 * button and the two exclusive options consistent. On accept the title is checked, merged into the
 * history, written back to both the combo and the config, and only then does the dialog close.
 */
#include "ui/FindUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "console/UtilsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "inhouse/OstrelHistoryBoxUnit.h"
#include "inhouse/OstrelRegexUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("Find");

namespace ui {

namespace {

// The new radio button is parented to its group box, so Qt makes it auto-exclusive with its
// siblings in that box.
QRadioButton* Radio(const QString& caption, const QString& name, QWidget* parent) {
    auto* radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    return radio;
}
} // namespace

TFindForm::TFindForm(console::TConfigFile& config, QWidget* owner) : QDialog(owner), FConfig(config) {
    VL_METHOD();
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral("Find"));
    auto* label = new QLabel(QStringLiteral("Title to find:"), this);
    FTitleEdit = new QComboBox(this);
    FTitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    FTitleEdit->setEditable(true);
    // Typed text is never added to the list on Enter; the history changes only in accept.
    FTitleEdit->setInsertPolicy(QComboBox::NoInsert);
    QStringList history;
    FConfig.LoadUtf8Strings(kHistorySection, history);
    FTitleEdit->addItems(history);
    inhouse::KeepHistoryBoxNarrow(FTitleEdit, 32);
    // Adding items to an empty editable combo shows the first item, so the text is cleared and the
    // dialog opens with an empty title.
    FTitleEdit->setEditText(QString());
    label->setBuddy(FTitleEdit);

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    FCaseSensitive = new QCheckBox(QStringLiteral("&Case sensitive"), options);
    FCaseSensitive->setObjectName(QStringLiteral("CaseSensitiveCheckBox"));
    FWholeWord = new QCheckBox(QStringLiteral("&Whole word only"), options);
    FWholeWord->setObjectName(QStringLiteral("WholeWordCheckBox"));
    FRegularExpression = new QCheckBox(QStringLiteral("&Regular expression"), options);
    FRegularExpression->setObjectName(QStringLiteral("RegularExpressionCheckBox"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(FCaseSensitive);
    optionsLayout->addWidget(FWholeWord);
    optionsLayout->addWidget(FRegularExpression);

    auto* origin = new QGroupBox(QStringLiteral("Origin"), this);
    FFromStart = Radio(QStringLiteral("From &start"), QStringLiteral("FromStartRadioButton"), origin);
    FFromSelected = Radio(QStringLiteral("From selected"), QStringLiteral("FromSelectedRadioButton"), origin);
    FFromEnd = Radio(QStringLiteral("From &end"), QStringLiteral("FromEndRadioButton"), origin);
    FFromSelected->setChecked(true);
    auto* originLayout = new QVBoxLayout(origin);
    originLayout->addWidget(FFromStart);
    originLayout->addWidget(FFromSelected);
    originLayout->addWidget(FFromEnd);

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    FBackward = Radio(QStringLiteral("&Backward"), QStringLiteral("BackwardRadioButton"), direction);
    FForward = Radio(QStringLiteral("&Forward"), QStringLiteral("ForwardRadioButton"), direction);
    FForward->setChecked(true);
    auto* directionLayout = new QVBoxLayout(direction);
    directionLayout->addWidget(FBackward);
    directionLayout->addWidget(FForward);
    directionLayout->addStretch(1);

    auto* buttons = TUiUtils::OkCancelHelpButtons(
        this, [] { inhouse::ShowHelpContext(kHelpContext); }, QStringLiteral("Find"));
    // UpdateControls enables and disables this button, found by its object name among the button
    // box children.
    FFindButton = buttons->findChild<QPushButton*>(QStringLiteral("FindButton"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0, 1, 3);
    grid->addWidget(FTitleEdit, 1, 0, 1, 3);
    grid->addWidget(options, 2, 0);
    grid->addWidget(origin, 2, 1);
    grid->addWidget(direction, 2, 2);
    grid->addWidget(buttons, 3, 0, 1, 3);

    connect(FTitleEdit, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    connect(FWholeWord, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(FRegularExpression, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // The signals were connected after the initial setup, so this call sets the starting enabled
    // state by hand.
    UpdateControls();
    FTitleEdit->setFocus();
}

void TFindForm::UpdateControls() {
    VL_METHOD();
    FFindButton->setEnabled(!FTitleEdit->currentText().isEmpty());
    // Whole word and regular expression exclude each other: checking one disables the other, and
    // unchecking it enables the other again.
    FRegularExpression->setEnabled(!FWholeWord->isChecked());
    FWholeWord->setEnabled(!FRegularExpression->isChecked());
}

void TFindForm::SetFindRec(const console::TFindRec& rec) {
    VL_METHOD();
    FTitleEdit->setEditText(rec.Title);
    FCaseSensitive->setChecked(rec.CaseSensitive);
    // Both checked in the record: the whole word wins, the pattern box opens unchecked.
    FWholeWord->setChecked(rec.WholeWordOnly);
    FRegularExpression->setChecked(rec.RegularExpression && !rec.WholeWordOnly);
    // Checking the radio that matches the record unchecks its auto-exclusive siblings.
    FFromStart->setChecked(rec.Origin == console::foStart);
    FFromSelected->setChecked(rec.Origin == console::foSelected);
    FFromEnd->setChecked(rec.Origin == console::foEnd);
    FForward->setChecked(rec.DirectionForward);
    FBackward->setChecked(!rec.DirectionForward);
    // Called explicitly because setChecked emits toggled only when the state actually changes.
    UpdateControls();
}

console::TFindRec TFindForm::FindRec() const {
    VL_METHOD();
    console::TFindRec rec;
    rec.Title = FTitleEdit->currentText();
    rec.CaseSensitive = FCaseSensitive->isChecked();
    rec.WholeWordOnly = FWholeWord->isChecked();
    rec.RegularExpression = FRegularExpression->isChecked();
    // If neither start nor end is checked, the origin falls back to foSelected.
    rec.Origin = FFromStart->isChecked() ? console::foStart
                 : FFromEnd->isChecked() ? console::foEnd
                                         : console::foSelected;
    rec.DirectionForward = FForward->isChecked();
    return rec;
}

// Returns the combo's entries in display order, which is the order AddToHistory receives them in.
QStringList TFindForm::History() const {
    VL_METHOD();
    QStringList items;
    for (int i = 0; i < FTitleEdit->count(); ++i)
        items << FTitleEdit->itemText(i);
    return items;
}

void TFindForm::accept() {
    VL_METHOD();
    const QString title = FTitleEdit->currentText();
    if (title.isEmpty())
        return;
    QString error;
    // An invalid pattern shows the parser's error and keeps the dialog open with focus back on the
    // title.
    if (FRegularExpression->isChecked() && !inhouse::TOstrelRegex::IsValidPattern(title, error)) {
        inhouse::Dialogs().ShowErrorBox(error);
        FTitleEdit->setFocus();
        return;
    }
    QStringList items = History();
    console::TUtils::AddToHistory(items, title, kHistoryCount);
    {
        // clear() would empty the edit text and fire editTextChanged with intermediate values. The
        // signals are blocked, and the title is put back so that FindRec still reads it after the
        // dialog closes.
        const QSignalBlocker blocker(FTitleEdit);
        FTitleEdit->clear();
        FTitleEdit->addItems(items);
        FTitleEdit->setEditText(title);
    }
    // The same merged list goes to the config, so the next dialog starts with this history.
    FConfig.SaveUtf8Strings(kHistorySection, items);
    QDialog::accept();
}

} // namespace ui
