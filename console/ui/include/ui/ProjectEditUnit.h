// The project-name prompt of Save Project and Delete Project: "Project:" with a combo box
// of the project names. OK closes only with a name the projects folder can hold
// (console::ProjectNameError); otherwise the error box says why and the combo box keeps
// the focus. The caller sets the caption and the items.
#pragma once

#include <QDialog>

class QComboBox;

namespace ui {

class TProjectEditForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 92;

    explicit TProjectEditForm(QWidget* owner = nullptr);

    QComboBox* ProjectComboBox() const { return FProjectComboBox; }
    // Editable for a new name; a drop-down list to pick one of the items.
    void SetDropDownList(bool dropDownList);
    QString ProjectName() const;
    void SetHelpContext(int context) { FHelpContext = context; }

    void accept() override;

private:
    QComboBox* FProjectComboBox;
    int FHelpContext = kHelpContext;
};

} // namespace ui
