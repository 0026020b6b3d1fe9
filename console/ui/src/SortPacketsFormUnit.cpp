/*
 * A modal dialog that sorts the project's log packets by timestamp while it shows progress.
 * Pressing Sort disables the buttons and queues RunSort, which calls the FOnSort callback once and
 * then accepts the dialog. The callback reports each stage through ShowStatus. SortPackets sets up
 * a callback that runs SortProjectPackets under a wait cursor, and it returns whether the dialog
 * ended accepted.
 */
#include "ui/SortPacketsFormUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/ProjectUnit.h"
#include "console/SortPacketsUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("SortPacketsForm");

namespace ui {

TSortPacketsForm::TSortPacketsForm(QWidget* owner) : QDialog(owner) {
    VL_METHOD();
    setObjectName(QStringLiteral("SortPacketsForm"));
    setWindowTitle(QStringLiteral("Sort"));
    auto* help = new QLabel(QStringLiteral("Use this dialog to sort the log packets based on their timestamps. Please "
                                           "see the online help for more information about this feature including its "
                                           "limitations."),
                            this);
    help->setWordWrap(true);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar"));
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    FProgressText = new QLabel(this);
    FProgressText->setObjectName(QStringLiteral("ProgressLabel"));
    // The stage label stays greyed until Sort enables it.
    FProgressText->setEnabled(false);
    FSort = new QPushButton(QStringLiteral("Sort"), this);
    FSort->setObjectName(QStringLiteral("SortButton"));
    FSort->setDefault(true);
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FHelp = new QPushButton(QStringLiteral("Help"), this);
    connect(FSort, &QPushButton::clicked, this, &TSortPacketsForm::Sort);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FHelp, &QPushButton::clicked, this, [] { inhouse::ShowHelpContext(kHelpContext); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {FSort, FCancel, FHelp})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addWidget(FProgress);
    layout->addWidget(FProgressText);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

// Empty text keeps the previous stage label and changes only the percentage. processEvents
// repaints the dialog while the sort runs on this thread between calls.
void TSortPacketsForm::ShowStatus(const QString& text, int percent) {
    VL_METHOD();
    if (!text.isEmpty())
        FProgressText->setText(text);
    FProgress->setValue(percent);
    QApplication::processEvents();
}

void TSortPacketsForm::Sort() {
    VL_METHOD();
    // Cancel and Help are disabled as well, so once the sort starts no button can start it again
    // or reject the dialog.
    for (QPushButton* button : {FSort, FCancel, FHelp})
        button->setEnabled(false);
    FProgressText->setEnabled(true);
    // From the event loop, so the disabled buttons paint first.
    QMetaObject::invokeMethod(this, &TSortPacketsForm::RunSort, Qt::QueuedConnection);
}

void TSortPacketsForm::RunSort() {
    VL_METHOD();
    // FSorted makes the callback run at most once for each dialog, even if RunSort is queued
    // twice.
    if (FSorted)
        return;
    FSorted = true;
    if (FOnSort)
        FOnSort(*this);
    accept();
}

bool SortPackets(QWidget* parent, console::TProject& project, const TDialogRunner& runner) {
    VL_METHOD();
    // Control commands wait and dropped files are refused while the dialog is up.
    console::TActionHold hold(project);
    TSortPacketsForm form(parent);
    form.SetOnSort([&project](TSortPacketsForm& sender) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor when the lambda is left, including when SortProjectPackets
        // throws.
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } restore;
        console::SortProjectPackets(project,
                                    [&sender](const QString& stage, int percent) { sender.ShowStatus(stage, percent); });
    });
    // True only when RunSort accepted the dialog; Cancel gives false.
    return RunDialog(runner, form) == QDialog::Accepted;
}

} // namespace ui
