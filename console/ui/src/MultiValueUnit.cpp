/*
 * A dialog for ticking values in a list and adding new values to it. On first show, Prepare builds
 * a TMultiValueList from FIntegerOnly, FChoices and FText. From then on that list model holds the
 * data. The list widget is rebuilt from it after each add or All/None click, and a single checkbox
 * click is written back by row through ItemChanged. In the edit field, Ctrl+Enter adds the value
 * the same way the Add button does, and then also empties the field.
 */
#include "ui/MultiValueUnit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "inhouse/OstrelDialogsUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MultiValue");

namespace ui {

// Add, All and None have auto-default turned off, so focusing one of them doesn't make it the
// button that a plain Enter presses. Add starts disabled because the edit starts empty.
TMultiValueForm::TMultiValueForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("MultiValueForm"));
    setWindowTitle(QStringLiteral("Select Values"));
    FValueList = new QListWidget(this);
    FValueList->setObjectName(QStringLiteral("ValueList"));
    FValueList->setMinimumSize(280, 220);
    FValueEdit = new QLineEdit(this);
    FValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    // The filter lets eventFilter see key presses on the edit before the edit handles them. That
    // is how Ctrl+Enter is caught.
    FValueEdit->installEventFilter(this);
    FAddButton = new QPushButton(QStringLiteral("Add"), this);
    FAddButton->setObjectName(QStringLiteral("AddButton"));
    FAddButton->setAutoDefault(false);
    FAddButton->setEnabled(false);
    FAllButton = new QPushButton(QStringLiteral("All"), this);
    FAllButton->setObjectName(QStringLiteral("AllButton"));
    FAllButton->setAutoDefault(false);
    FNoneButton = new QPushButton(QStringLiteral("None"), this);
    FNoneButton->setObjectName(QStringLiteral("NoneButton"));
    FNoneButton->setAutoDefault(false);

    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); });

    auto* side = new QVBoxLayout;
    side->addWidget(FAllButton);
    side->addWidget(FNoneButton);
    side->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(FValueList, 1);
    listRow->addLayout(side);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(FValueEdit, 1);
    addRow->addWidget(FAddButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(listRow, 1);
    layout->addLayout(addRow);
    layout->addWidget(buttons);

    connect(FValueEdit, &QLineEdit::textChanged, this, &TMultiValueForm::EditChanged);
    connect(FAddButton, &QPushButton::clicked, this, [this] { AddValue(FValueEdit->text()); });
    connect(FAllButton, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(FNoneButton, &QPushButton::clicked, this, [this] { CheckAll(false); });
    // itemChanged also fires when items are created or refilled. FillList blocks it so that only
    // user clicks reach ItemChanged.
    connect(FValueList, &QListWidget::itemChanged, this, &TMultiValueForm::ItemChanged);
}

// Prepare runs on every show, but its FPrepared guard means only the first show builds the list.
// FCategory, FIntegerOnly, FChoices and FText must therefore be set before the dialog is first
// shown; later changes are not picked up.
void TMultiValueForm::showEvent(QShowEvent* event) {
    Prepare();
    QDialog::showEvent(event);
}

void TMultiValueForm::Prepare() {
    VL_METHOD();
    if (FPrepared)
        return;
    FPrepared = true;
    if (!FCategory.isEmpty())
        setWindowTitle(QStringLiteral("Select ") + FCategory);
    // The list is rebuilt with the integer flag before the choices and text go in, so they are
    // taken under that rule.
    FList = console::TMultiValueList(FIntegerOnly);
    FList.AddChoices(FChoices);
    FList.SetText(FText);
    FillList();
}

void TMultiValueForm::AddValue(const QString& value) {
    VL_METHOD();
    // A negative index means nothing was added. The widget is then left as it was and the current
    // row is unchanged.
    const int index = FList.Add(value);
    if (index < 0)
        return;
    FillList();
    // The widget is rebuilt before selecting, so the index from Add is valid for the new rows.
    FValueList->setCurrentRow(index);
}

void TMultiValueForm::FillList() {
    VL_METHOD();
    // Without the blocker, clearing and re-adding items would emit itemChanged. ItemChanged would
    // then write check states back by row while the rows are only half rebuilt.
    const QSignalBlocker blocker(FValueList);
    FValueList->clear();
    for (const console::TMultiValueList::TItem& value : FList.Items()) {
        auto* item = new QListWidgetItem(value.Text, FValueList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(value.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TMultiValueForm::ItemChanged(QListWidgetItem* item) {
    VL_METHOD();
    // The widget row equals the list index because FillList adds items in Items() order and
    // nothing reorders the widget.
    FList.SetChecked(FValueList->row(item), item->checkState() == Qt::Checked);
}

void TMultiValueForm::CheckAll(bool checked) {
    VL_METHOD();
    FList.CheckAll(checked);
    FillList();
}

void TMultiValueForm::EditChanged() {
    VL_METHOD();
    if (FIntegerOnly) {
        // The fix turns a text without digits into the maximum; such a text goes instead.
        const QString text = FValueEdit->text();
        if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            FValueEdit->clear();
        else
            TUiUtils::IntegerTntEditFixText(FValueEdit, INT_MAX);
    }
    // The text is trimmed, so a whitespace-only entry such as "  " keeps Add disabled.
    FAddButton->setEnabled(!FValueEdit->text().trimmed().isEmpty());
}

bool TMultiValueForm::eventFilter(QObject* watched, QEvent* event) {
    // Only Return or Enter with Ctrl held is taken here. A plain Enter falls through to normal
    // dialog handling.
    if (watched == FValueEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            AddValue(FValueEdit->text());
            {
                // The blocker stops clearing from emitting textChanged into EditChanged. Add is
                // disabled by hand just below instead.
                const QSignalBlocker blocker(FValueEdit);
                FValueEdit->clear();
            }
            FAddButton->setEnabled(false);
            // Returning true consumes the key, so neither the edit nor the dialog's default button
            // sees it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
