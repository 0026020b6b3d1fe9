// The two view pickers of the main window: "Browse History" lists the visited views,
// "Synchronize" the category tree (fully expanded). The row of the current view is bold
// and selected at the start; OK is enabled only while the current row is a view, and a
// double click on a view row accepts it. Each stores its size in its Config.ini section.
// Titles are shown as plain text. Main thread.
#pragma once

#include <QDialog>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace console {
class TConfigFile;
class TView;
class TViewCategory;
} // namespace console

namespace ui {

class TViewPickerForm : public QDialog {
    Q_OBJECT
public:
    // The row of the accepted view (its place in the list the form was filled from).
    int SelectedIndex() const;
    console::TView* SelectedView() const;
    // Makes the row current (and the selected one); a row that is no view disables OK.
    void SetCurrentRow(int index);

    QTreeWidget* ViewTree() const { return FViewTree; }
    QPushButton* OkButton() const { return FOkButton; }

    void done(int result) override;

protected:
    TViewPickerForm(console::TConfigFile& config, const QString& section, const QString& caption,
                    int helpContext, QWidget* owner);
    // Appends a row; a view row when view is set, a category row otherwise.
    QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const QString& text, console::TView* view);
    void MarkCurrent(QTreeWidgetItem* item);

private:
    void UpdateOk();

    console::TConfigFile& FConfig;
    QString FSection;
    QTreeWidget* FViewTree;
    QPushButton* FOkButton;
    std::vector<QTreeWidgetItem*> FItems;
};

class TBrowseHistoryForm final : public TViewPickerForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 60;
    // The views in history order; current is the row shown bold.
    TBrowseHistoryForm(console::TConfigFile& config, const std::vector<console::TView*>& views, int current,
                       QWidget* owner = nullptr);
};

class TSynchronizeForm final : public TViewPickerForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 56;
    // The category tree below root; the active view's row is current.
    TSynchronizeForm(console::TConfigFile& config, console::TViewCategory& root, const console::TView* active,
                     QWidget* owner = nullptr);
};

} // namespace ui
