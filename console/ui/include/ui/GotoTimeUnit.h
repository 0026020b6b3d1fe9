// "Go to Time": every row of the active view, nested as methods nest, showing only the
// rows logged within the chosen range around a date and time (and under a shown parent).
// The date, time and range are kept in Config.ini section "GotoTimestamp". After OK,
// LogEntry is the chosen entry. Main thread.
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

    void accept() override;
    void done(int result) override;

private:
    void Filter();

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
};

} // namespace ui
