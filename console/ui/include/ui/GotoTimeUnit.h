// "Go to Time": every row of the active view, nested as methods nest, showing only the
// rows logged within the chosen range around a date and time (and under a shown parent).
// The date, time and range are kept in Config.ini section "GotoTimestamp". After OK,
// LogEntry is the chosen entry. Main thread.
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

    void accept() override;

private:
    void Filter();

    int FUpdateCount = 0;
    int32_t FVisibleCount = 0;
    QDateEdit* FDatePicker;
    QTimeEdit* FTimePicker;
    QComboBox* FSearchRange;
};

} // namespace ui
