/*
 * Builds a dialog that picks a log entry by time: date and time pickers and a search range narrow
 * a tree of entries, and OK returns the chosen row's entry. Every change of date, time or range
 * calls Filter. Filter asks FTree which nodes fall in the window, hides the other rows, updates
 * the match count and rechecks whether OK may be on. FUpdateCount is a shared guard: while it is
 * above zero, picker signals don't filter, so a change made in several steps filters once at its
 * end. accept stores the timestamp and range for the next opening before it closes the dialog.
 */
#include "ui/GotoTimeUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>

#include "console/ConfigUnit.h"
#include "console/DateTimeFormatUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/GotoMethodUnit.h"
#include "ui/UiUtilsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("GotoTime");

namespace ui {

namespace {
const QString kSection = QStringLiteral("GotoTimestamp");
constexpr int kNodeRole = Qt::UserRole;
} // namespace

TGotoTimeForm::TGotoTimeForm(console::TConfigFile& config, console::TGotoTree tree,
                             std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner)
    : TGotoForm(config, std::move(tree), kSection, owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("GotoTimeForm"));
    setWindowTitle(QStringLiteral("Go to Time"));
    FDatePicker = new QDateEdit(this);
    FDatePicker->setObjectName(QStringLiteral("DatePicker"));
    FDatePicker->setCalendarPopup(true);
    FDatePicker->setMinimumDate(QDate(1899, 12, 30)); // time stamp 0
    FTimePicker = new QTimeEdit(this);
    FTimePicker->setObjectName(QStringLiteral("TimePicker"));
    FTimePicker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    FSearchRange = new QComboBox(this);
    FSearchRange->setObjectName(QStringLiteral("SearchRangeComboBox"));
    FSearchRange->addItems(console::SearchRangeTexts());
    FSearchRange->setCurrentIndex(console::kDefaultSearchRange);
    CreateSearchWidgets(QStringLiteral("Reset"),
                        QStringLiteral("Reset to minimum date and default search range"),
                        QStringLiteral("Title"));

    FillSearchTree(formatTime);

    auto* buttons = TUiUtils::OkCancelHelpButtons(this, [] { inhouse::ShowHelpContext(kHelpContext); });
    FOkButton = buttons->findChild<QPushButton*>(QStringLiteral("OkButton"));
    // A click on OK must not take the focus from the list, or OK would switch off under it.
    FOkButton->setFocusPolicy(Qt::TabFocus);
    // The filter on the list feeds focus and key events to eventFilter, which chooses a row and
    // handles Enter.
    FSearchTree->installEventFilter(this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Date:"), this), 0, 0);
    grid->addWidget(FDatePicker, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time:"), this), 0, 2);
    grid->addWidget(FTimePicker, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Search range:"), this), 1, 0);
    // With no nodes the reset button is hidden, disabled and kept out of the grid, and the match
    // label is hidden.
    const bool rows = FTree.Count() > 0;
    // Without rows the range takes the whole width.
    grid->addWidget(FSearchRange, 1, 1, 1, rows ? 2 : 3);
    if (rows)
        grid->addWidget(FSearchClearButton, 1, 3);
    FSearchClearButton->setVisible(rows);
    FSearchClearButton->setEnabled(rows);
    grid->addWidget(FSearchMatchLabel, 2, 0, 1, 4);
    FSearchMatchLabel->setVisible(rows);
    grid->addWidget(FSearchTree, 3, 0, 1, 4);
    grid->setRowStretch(3, 1);
    grid->addWidget(buttons, 4, 0, 1, 4);

    RestoreSize(560, 460);

    // Date and time are two widgets, so setting one timestamp fires two change signals; the guard
    // lets SetTimestamp and the reset button suppress them and filter once themselves.
    const auto refilter = [this] {
        if (FUpdateCount == 0)
            Filter();
    };
    connect(FDatePicker, &QDateEdit::dateChanged, this, refilter);
    connect(FTimePicker, &QTimeEdit::timeChanged, this, refilter);
    connect(FSearchRange, &QComboBox::currentIndexChanged, this, refilter);
    // The range is reset under the guard so its index change doesn't filter; SetTimestamp then
    // filters once with both new values.
    connect(FSearchClearButton, &QToolButton::clicked, this, [this] {
        ++FUpdateCount;
        FSearchRange->setCurrentIndex(console::kDefaultSearchRange);
        --FUpdateCount;
        SetTimestamp(FTree.MinDate());
    });
    connect(FSearchTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(FSearchTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOk(); });

    // The first row's time, then what was chosen last time.
    if (rows)
        SetTimestamp(FTree.Nodes().front().Entry->Time());
    // A value that doesn't parse reads as 0 and falls through to the tree's earliest date, so the
    // first row's time stays only when neither is positive.
    const double stored =
        FConfig.GetStringOption(kSection, QStringLiteral("Timestamp"), QString()).toDouble();
    if (stored > 0)
        SetTimestamp(stored);
    else if (FTree.MinDate() > 0)
        SetTimestamp(FTree.MinDate());
    // An index outside the combo's items is ignored and the default stays; a valid one may filter
    // at once through the currentIndexChanged signal.
    const int range =
        FConfig.GetIntegerOption(kSection, QStringLiteral("RangeIndex"), console::kDefaultSearchRange);
    if (range >= 0 && range < FSearchRange->count())
        FSearchRange->setCurrentIndex(range);
    // Filters once more, since the range line above fires nothing when the index doesn't change.
    Filter();
}

varlo::TVlDateTime TGotoTimeForm::Timestamp() const {
    VL_METHOD();
    // Combines the date picker's day with the time picker's clock time and converts the pair back
    // to the numeric timestamp type.
    return console::QDateTimeToDateTime(QDateTime(FDatePicker->date(), FTimePicker->time()));
}

void TGotoTimeForm::SetTimestamp(varlo::TVlDateTime value) {
    VL_METHOD();
    // Under the guard the two setters don't filter, so the single Filter call at the end sees date
    // and time together.
    ++FUpdateCount;
    const QDateTime time = console::DateTimeToQDateTime(value);
    FDatePicker->setDate(time.date());
    FTimePicker->setTime(time.time());
    --FUpdateCount;
    Filter();
}

void TGotoTimeForm::Filter() {
    VL_METHOD();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<bool> visible;
    // FilterTime fills visible with one flag per node and returns how many are set; FItems[i] is
    // paired with visible[i].
    FVisibleCount =
        FTree.FilterTime(Timestamp(), console::SearchRangeDays(FSearchRange->currentIndex()), visible);
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->setHidden(!visible[i]);
    FSearchMatchLabel->setText(
        QStringLiteral("%1 of %2 matches found.").arg(FVisibleCount).arg(FTree.AvailableNodes()));
    QApplication::restoreOverrideCursor();
    UpdateOk();
}

// A current item can remain after the filter hides it or the selection is cleared, so both are
// checked before it counts as chosen.
QTreeWidgetItem* TGotoTimeForm::SelectedRow() const {
    VL_METHOD();
    QTreeWidgetItem* item = FSearchTree->currentItem();
    // The filter hides a row whose parent it hides.
    return item && !item->isHidden() && item->isSelected() ? item : nullptr;
}

void TGotoTimeForm::UpdateOk() {
    VL_METHOD();
    // OK needs focus on the list as well as a usable row; focus changes reach here through
    // eventFilter and row changes through the two tree signals.
    if (FOkButton)
        FOkButton->setEnabled(FSearchTree->hasFocus() && SelectedRow() != nullptr);
}

bool TGotoTimeForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FSearchTree) {
        if (event->type() == QEvent::FocusIn && !SelectedRow()) {
            // Entering the list with no row chosen takes the first row in sight.
            for (QTreeWidgetItemIterator it(FSearchTree); *it; ++it)
                if (!(*it)->isHidden()) {
                    FSearchTree->setCurrentItem(*it);
                    FSearchTree->scrollToItem(*it);
                    break;
                }
        }
        // Focus entering or leaving the list changes whether OK may be on.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            UpdateOk();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return or Enter in the list calls accept and is consumed so it goes no further;
            // accept closes the dialog only when a row is chosen.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TGotoTimeForm::accept() {
    VL_METHOD();
    // Seventeen significant digits let the double read back exactly; timestamp and range are
    // stored even when no row is chosen and the dialog stays open.
    FConfig.SetStringOption(kSection, QStringLiteral("Timestamp"), QString::number(Timestamp(), 'g', 17));
    FConfig.SetIntegerOption(kSection, QStringLiteral("RangeIndex"), FSearchRange->currentIndex());
    const QTreeWidgetItem* item = SelectedRow();
    if (!item)
        return;
    // The row's kNodeRole data holds the index of its node in FTree.Nodes().
    FLogEntry = FTree.Nodes()[static_cast<size_t>(item->data(0, kNodeRole).toInt())].Entry;
    QDialog::accept();
}

} // namespace ui
