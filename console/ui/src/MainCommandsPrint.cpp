// Printing the active view: printer set-up, the print dialog with its ranges, the preview.
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/PrintUnit.h"
#include "varlo/VlMethodScope.h"

// Prints the active view's rows through one QPrinter that is created on first use and then kept,
// so page setup, the print dialog and the preview share its settings. Print and PrintPreview
// refuse a missing or empty view and keep a console::TActionHold on the project while they run.
// Page layout comes from PrintMetricsFor, and output from PrintEntries.
VL_UNIT_SESSION("MainCommandsPrint");

namespace ui {

QPrinter& TMainCommands::Printer() {
    VL_METHOD();
    // Created on first use in high resolution mode; later calls return the same printer.
    if (!FPrinter)
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *FPrinter;
}

void TMainCommands::SetupPrinter() {
    VL_METHOD();
    QPageSetupDialog dialog(&Printer(), &FForm);
    RunDialog(dialog);
}

void TMainCommands::Print() {
    VL_METHOD();
    console::TView* view = ActiveView();
    if (!view || view->LogEntryCount() == 0) {
        inhouse::Dialogs().ShowErrorBox(console::kNothingToPrint);
        return;
    }
    console::TActionHold hold(*FForm.FProject);
    QPrinter& printer = Printer();
    const QFont font = PrintFont(FForm.FConfig);
    console::TPrintMetrics metrics = PrintMetricsFor(printer, font);
    if (!metrics.Usable()) {
        inhouse::Dialogs().ShowErrorBox(console::kPageTooSmall);
        return;
    }
    // The page count sets the dialog's range. std::max keeps the range at least 1..1 when Pages
    // returns 0.
    const int pages = metrics.Pages(view->LogEntryCount());
    QPrintDialog dialog(&printer, &FForm);
    // The copy count goes back to 1 on every print, whatever was chosen last time.
    printer.setCopyCount(1);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile;
    // The Selection choice is offered only when the view has a selection.
    if (view->HasSelection())
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    dialog.setMinMax(1, std::max(1, pages));
    dialog.setFromTo(1, std::max(1, pages));
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    printer.setDocName(QStringLiteral("Varlo Print Job"));
    // The chosen printer may have other pages and another resolution.
    metrics = PrintMetricsFor(printer, font);
    if (!metrics.Usable()) {
        inhouse::Dialogs().ShowErrorBox(console::kPageTooSmall);
        return;
    }
    std::vector<console::TLogEntry*> entries;
    // The page range is turned into entries with the line count recomputed for the chosen printer.
    if (dialog.printRange() == QAbstractPrintDialog::Selection)
        entries = console::PrintSelectedEntries(view->Rows());
    else if (dialog.printRange() == QAbstractPrintDialog::PageRange)
        entries =
            console::PrintPageEntries(view->Rows(), dialog.fromPage(), dialog.toPage(), metrics.LinesPerPage);
    else
        entries = console::PrintAllEntries(view->Rows());
    // A false result from PrintEntries is reported as a failure to start the job.
    if (!PrintEntries(printer, entries, font))
        inhouse::Dialogs().ShowErrorBox(QStringLiteral("The printer could not start the print job."));
}

void TMainCommands::PrintPreview() {
    VL_METHOD();
    console::TView* view = ActiveView();
    if (!view || view->LogEntryCount() == 0) {
        inhouse::Dialogs().ShowErrorBox(console::kNothingToPrint);
        return;
    }
    console::TActionHold hold(*FForm.FProject);
    const QFont font = PrintFont(FForm.FConfig);
    QPrintPreviewDialog dialog(&Printer(), &FForm);
    dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
    dialog.resize(900, 760);
    // The preview always renders every entry; neither selection nor page range applies here. The
    // view pointer and a copy of the font are captured for each repaint the dialog asks for.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [view, font](QPrinter* printer) {
        printer->setDocName(QStringLiteral("Varlo Print Job"));
        PrintEntries(*printer, console::PrintAllEntries(view->Rows()), font);
    });
    RunDialog(dialog);
}

} // namespace ui
