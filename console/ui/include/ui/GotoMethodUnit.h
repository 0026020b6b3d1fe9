// "Go to Method": the method enter and leave entries of the active view, nested, greyed
// out unless their title contains the search filter; the keyboard moves between the
// matches only. After OK, LogEntry is the chosen entry. Main thread.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "console/GotoUnit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace console {
class TConfigFile;
}

namespace ui {

// What both go-to dialogs share: the list of the nodes (nested, title and formatted time,
// the type's icon) with its match label and clear button, the chosen entry, and the dialog's
// size and column widths, kept in its Config.ini section when it closes.
class TGotoForm : public QDialog {
    Q_OBJECT
public:
    console::TLogEntry* LogEntry() const { return FLogEntry; }
    QTreeWidget* SearchTree() const { return FSearchTree; }
    QLabel* SearchMatchLabel() const { return FSearchMatchLabel; }
    QToolButton* SearchClearButton() const { return FSearchClearButton; }

    void done(int result) override;

protected:
    TGotoForm(console::TConfigFile& config, console::TGotoTree tree, const QString& section, QWidget* owner);
    // The clear button, the match label and the list, made where the dialog's tab order
    // wants them; a double click on a row without children accepts.
    void CreateSearchWidgets(const QString& clearCaption, const QString& clearHint,
                             const QString& firstColumn);
    void FillSearchTree(const std::function<QString(varlo::TVlDateTime)>& formatTime);
    void RestoreSize(int width, int height);

    console::TConfigFile& FConfig;
    console::TGotoTree FTree;
    std::vector<QTreeWidgetItem*> FItems;
    console::TLogEntry* FLogEntry = nullptr;
    QToolButton* FSearchClearButton = nullptr;
    QLabel* FSearchMatchLabel = nullptr;
    QTreeWidget* FSearchTree = nullptr;

private:
    QString FSection;
};

class TGotoMethodForm final : public TGotoForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 59;

    TGotoMethodForm(console::TConfigFile& config, console::TGotoTree tree,
                    std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner = nullptr);

    int32_t MatchCount() const { return FMatchCount; }
    int32_t DisabledCount() const { return FDisabledCount; }
    // The node of the focused row, -1 for none.
    int32_t FocusedNode() const;

    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QPushButton* OkButton() const { return FOkButton; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();
    void FocusNode(int32_t node);
    // The next acceptable node from start on in the direction, -1 for none.
    int32_t NextAcceptable(int32_t start, int step) const;
    void UpdateOk();

    std::vector<bool> FEnabled;
    int32_t FMatchCount = 0;
    int32_t FDisabledCount = 0;
    QLineEdit* FSearchEdit;
    QPushButton* FOkButton;
};

} // namespace ui
