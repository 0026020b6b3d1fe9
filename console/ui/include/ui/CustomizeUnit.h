// The "Customize" dialog of the bar manager: the commands of the main window's action
// list by category (each with its caption and, below the lists, its description: the long
// part of its hint) beside the main tool bar's row. The user adds the chosen command
// behind the chosen item of the row, removes and moves items, adds separators, and goes
// back to the built-in row.
//
// Contract: the dialog edits a copy of the row (console::TBarLayout); OK hands it back
// through Layout(), Cancel leaves nothing changed. Commands that are hidden are neither
// offered nor listed in the row (the bar does not show them either); commands already on
// the bar are shown greyed and can't be added again. The size is kept in Config.ini
// section "Customize". Main thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "console/BarLayoutUnit.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace console {
class TConfigFile;
}

namespace ui {

// One command the dialog offers.
struct TCustomizeCommand {
    QString Name; // the object name the row keeps
    QString Category;
    QString Caption;          // as the list shows it (no mnemonics)
    QString Description;      // the long hint
    QPointer<QAction> Action; // its picture and whether it shows; none for a control
};

// The dynamic property of an action that names it in the list where its own caption is
// another command's too.
inline constexpr char kCustomizeCaptionProperty[] = "customizeCaption";

// A caption as a list shows it: the mnemonic marks gone, a doubled one kept as "&".
QString CommandCaption(const QString& text);

class TCustomizeForm final : public QDialog {
    Q_OBJECT
public:
    TCustomizeForm(console::TConfigFile& config, std::vector<TCustomizeCommand> commands,
                   const console::TBarLayout& bar, QWidget* owner = nullptr);

    // The edited row.
    const console::TBarLayout& Layout() const { return FLayout; }

    // Chooses the category and the command in it; false when there is none of that name.
    bool SelectCommand(const QString& name);
    // Chooses the row item (its place in the row); -1 chooses none.
    void SelectBarItem(int index);
    // The row's place of the chosen item, -1 for none.
    int SelectedBarItem() const;

    void AddCommand();
    void RemoveItem();
    void AddSeparator();
    void MoveItem(int delta);
    void ResetBar();

    QListWidget* CategoriesListBox() const { return FCategories; }
    QListWidget* CommandsListBox() const { return FCommands; }
    QListWidget* ToolBarListBox() const { return FToolBar; }
    QLabel* DescriptionLabel() const { return FDescription; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TCustomizeCommand* Command(const QString& name) const;
    bool Shown(const TCustomizeCommand& command) const;
    void FillCategories();
    void FillCommands();
    void FillToolBar(int selectIndex);
    void ShowPictures();
    void UpdateButtons();
    void ShowDescription(const TCustomizeCommand* command);

    console::TConfigFile& FConfig;
    std::vector<TCustomizeCommand> FCommandList;
    console::TBarLayout FLayout;
    QListWidget* FCategories;
    QListWidget* FCommands;
    QListWidget* FToolBar;
    QLabel* FDescription;
    QPushButton* FAddButton;
    QPushButton* FRemoveButton;
    QPushButton* FSeparatorButton;
    QPushButton* FUpButton;
    QPushButton* FDownButton;
    QPushButton* FResetButton;
};

} // namespace ui
