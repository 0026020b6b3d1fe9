// The sort dialog ("Sort"): "Sort" disables the buttons and, from the event loop, runs the
// sort of all stored packets once (console::SortProjectPackets) with its progress shown in
// the dialog, then closes with OK. Main thread.
#pragma once

#include <QDialog>
#include <functional>

#include "ui/DialogRunnerUnit.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace console {
class TProject;
}

namespace ui {

class TSortPacketsForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 54;

    explicit TSortPacketsForm(QWidget* owner = nullptr);

    void SetOnSort(std::function<void(TSortPacketsForm& sender)> handler) { FOnSort = std::move(handler); }
    void ShowStatus(const QString& text, int percent);

    QPushButton* SortButton() const { return FSort; }
    QLabel* ProgressLabel() const { return FProgressText; }
    QProgressBar* ProgressBar() const { return FProgress; }
    void Sort();

private:
    void RunSort();

    std::function<void(TSortPacketsForm&)> FOnSort;
    bool FSorted = false;
    QLabel* FProgressText;
    QProgressBar* FProgress;
    QPushButton* FSort;
    QPushButton* FCancel;
    QPushButton* FHelp;
};

// The sort command: runs the dialog on the project (exec() unless a test drives it), the
// project held for the action throughout.
bool SortPackets(QWidget* parent, console::TProject& project, const TDialogRunner& runner = {});

} // namespace ui
