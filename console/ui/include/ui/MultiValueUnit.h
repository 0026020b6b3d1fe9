// The value picker of the filter fields: a check list of values built from a filter text
// and the field's pick list, with an edit to add more. The list itself is
// console::TMultiValueList; this form shows it. The caller sets Category, IntegerOnly,
// the choices and Text, runs the form and after OK reads Values. Main thread.
#pragma once

#include <QDialog>

#include "console/MultiValueListUnit.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace ui {

class TMultiValueForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 79;

    explicit TMultiValueForm(QWidget* owner = nullptr);

    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& value) { FCategory = value; }
    bool IntegerOnly() const { return FIntegerOnly; }
    void SetIntegerOnly(bool value) { FIntegerOnly = value; }
    // The pick list of the filter's combo box.
    void SetChoices(const QStringList& choices) { FChoices = choices; }
    const QString& Text() const { return FText; }
    void SetText(const QString& value) { FText = value; }
    // The checked values, ready for the filter field.
    QString Values() const { return FList.Values(); }

    QListWidget* ValueList() const { return FValueList; }
    QLineEdit* ValueEdit() const { return FValueEdit; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* AllButton() const { return FAllButton; }
    QPushButton* NoneButton() const { return FNoneButton; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the list from the properties, once, when first shown.
    void Prepare();
    void AddValue(const QString& value);
    void FillList();
    void EditChanged();
    void ItemChanged(QListWidgetItem* item);
    void CheckAll(bool checked);

    QString FCategory;
    bool FIntegerOnly = false;
    QStringList FChoices;
    QString FText;
    bool FPrepared = false;
    console::TMultiValueList FList;
    QListWidget* FValueList;
    QLineEdit* FValueEdit;
    QPushButton* FAddButton;
    QPushButton* FAllButton;
    QPushButton* FNoneButton;
};

} // namespace ui
