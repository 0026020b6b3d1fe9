// The category name prompt: an editable combo box with the history of names
// (console::TCategoryHistory, settings list "Categories"). OK refuses an empty name; an
// accepted name goes to the top of the history, which is stored in the settings. After
// OK, CategoryName is the name. The caller sets the caption. Main thread.
#pragma once

#include <QDialog>

#include "console/CategoryHistoryUnit.h"

class QComboBox;

namespace ui {

class TCategoryEditForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 78;

    explicit TCategoryEditForm(console::TConfigFile& config, QWidget* owner = nullptr);

    // The trimmed text of the combo box.
    QString CategoryName() const;
    void SetCategoryName(const QString& name);

    QComboBox* CategoryComboBox() const { return FComboBox; }
    void accept() override;

private:
    console::TCategoryHistory FHistory;
    QComboBox* FComboBox;
};

} // namespace ui
