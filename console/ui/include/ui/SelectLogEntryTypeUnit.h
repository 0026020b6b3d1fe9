// The log entry type picker of the type lists: a drop-down list whose items the caller
// adds (display name, icon, the type). After OK, LogEntryType is the chosen type. Main
// thread.
#pragma once

#include <QDialog>
#include <QIcon>

#include "console/LogEntryUnit.h"

class QComboBox;

namespace ui {

class TSelectLogEntryTypeForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectLogEntryTypeForm(QWidget* owner = nullptr);

    void AddItem(const QString& name, const QIcon& icon, console::TLogEntryType type);
    void SetHelpContext(int context) { FHelpContext = context; }
    // The selected item's type; meaningful after OK.
    console::TLogEntryType LogEntryType() const;

    QComboBox* LogEntryTypeList() const { return FList; }
    // OK: refused with an error while nothing is selected.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* FList;
    int FHelpContext = 0;
};

} // namespace ui
