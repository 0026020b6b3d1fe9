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

// Both go-to lists: the nodes as items (nested, title and formatted time, the type's
// icon), and the dialog's size and column widths in its Config.ini section.
std::vector<QTreeWidgetItem*> FillGotoTree(QTreeWidget& tree, const console::TGotoTree& nodes,
                                           const std::function<QString(varlo::TVlDateTime)>& formatTime);
void RestoreGotoSize(const console::TConfigFile& config, const QString& section, QDialog& dialog,
                     QTreeWidget& tree, int width, int height);
void StoreGotoSize(console::TConfigFile& config, const QString& section, const QDialog& dialog,
                   const QTreeWidget& tree);

class TGotoMethodForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 59;

    TGotoMethodForm(console::TConfigFile& config, console::TGotoTree tree,
                    std::function<QString(varlo::TVlDateTime)> formatTime, QWidget* owner = nullptr);

    console::TLogEntry* LogEntry() const { return FLogEntry; }
    int32_t MatchCount() const { return FMatchCount; }
    int32_t DisabledCount() const { return FDisabledCount; }
    // The node of the focused row, -1 for none.
    int32_t FocusedNode() const;

    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QTreeWidget* SearchTree() const { return FSearchTree; }
    QLabel* SearchMatchLabel() const { return FSearchMatchLabel; }
    QPushButton* OkButton() const { return FOkButton; }

    void accept() override;
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Filter();
    void FocusNode(int32_t node);
    // The next acceptable node from start on in the direction, -1 for none.
    int32_t NextAcceptable(int32_t start, int step) const;
    void UpdateOk();

    console::TConfigFile& FConfig;
    console::TGotoTree FTree;
    std::vector<bool> FEnabled;
    std::vector<QTreeWidgetItem*> FItems;
    int32_t FMatchCount = 0;
    int32_t FDisabledCount = 0;
    console::TLogEntry* FLogEntry = nullptr;
    QLineEdit* FSearchEdit;
    QToolButton* FSearchClearButton;
    QLabel* FSearchMatchLabel;
    QTreeWidget* FSearchTree;
    QPushButton* FOkButton;
};

} // namespace ui
