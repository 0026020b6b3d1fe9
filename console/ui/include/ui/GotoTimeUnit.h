// "Go to Time": every row of the active view, nested as methods nest, showing only the
// rows logged within the chosen range around a date and time (and under a shown parent).
// The date, time and range are kept in Config.ini section "GotoTimestamp". OK is enabled
// only while the list has the focus and a shown row is selected; entering the list takes
// its first shown row. After OK, LogEntry is the chosen entry. Main thread.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "console/GotoUnit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace console {
class TConfigFile;
}

namespace ui {

class TGotoTimeForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 58;

    TGotoTimeForm(console::TConfigFile& config, console::TGotoTree tree,
                  std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner = nullptr);

    console::TLogEntry* LogEntry() const { return FLogEntry; }
    varlo::TVlDateTime Timestamp() const;
    // Split into the date and the time; refilters once.
    void SetTimestamp(varlo::TVlDateTime value);
    int32_t VisibleCount() const { return FVisibleCount; }

    QComboBox* SearchRangeComboBox() const { return FSearchRange; }
    QTreeWidget* SearchTree() const { return FSearchTree; }
    QLabel* SearchMatchLabel() const { return FSearchMatchLabel; }
    QToolButton* SearchClearButton() const { return FSearchClearButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QDateEdit* DatePicker() const { return FDatePicker; }

    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();
    void UpdateOk();
    // The current row when it is selected and shown, else none.
    QTreeWidgetItem* SelectedRow() const;

    console::TConfigFile& FConfig;
    console::TGotoTree FTree;
    std::vector<QTreeWidgetItem*> FItems;
    int FUpdateCount = 0;
    int32_t FVisibleCount = 0;
    console::TLogEntry* FLogEntry = nullptr;
    QDateEdit* FDatePicker;
    QTimeEdit* FTimePicker;
    QComboBox* FSearchRange;
    QToolButton* FSearchClearButton;
    QLabel* FSearchMatchLabel;
    QTreeWidget* FSearchTree;
    QPushButton* FOkButton = nullptr;
};

} // namespace ui
