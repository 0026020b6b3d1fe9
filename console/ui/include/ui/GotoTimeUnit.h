// "Go to Time": every row of the active view, nested as methods nest, showing only the
// rows logged within the chosen range around a date and time (and under a shown parent).
// The date, time and range are kept in Config.ini section "GotoTimestamp". OK is enabled
// only while the list has the focus and a shown row is selected; entering the list takes
// its first shown row. After OK, LogEntry is the chosen entry. Main thread.
#pragma once

#include "ui/GotoMethodUnit.h"

class QComboBox;
class QDateEdit;
class QTimeEdit;

namespace ui {

class TGotoTimeForm final : public TGotoForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 58;

    TGotoTimeForm(console::TConfigFile& config, console::TGotoTree tree,
                  std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner = nullptr);

    varlo::TVlDateTime Timestamp() const;
    // Split into the date and the time; refilters once.
    void SetTimestamp(varlo::TVlDateTime value);
    int32_t VisibleCount() const { return FVisibleCount; }

    QComboBox* SearchRangeComboBox() const { return FSearchRange; }
    QPushButton* OkButton() const { return FOkButton; }
    QDateEdit* DatePicker() const { return FDatePicker; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();
    void UpdateOk();
    // The current row when it is selected and shown, else none.
    QTreeWidgetItem* SelectedRow() const;

    int FUpdateCount = 0;
    int32_t FVisibleCount = 0;
    QDateEdit* FDatePicker;
    QTimeEdit* FTimePicker;
    QComboBox* FSearchRange;
    QPushButton* FOkButton = nullptr;
};

} // namespace ui
