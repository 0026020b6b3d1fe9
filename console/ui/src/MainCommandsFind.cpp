// Find, Find Next and Find Previous (the dialog, then a search in slices) and the go-to
// dialogs.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTimer>

#include "console/DateTimeFormatUnit.h"
#include "console/GotoUnit.h"
#include "console/ProjectUnit.h"
#include "console/StartPageUnit.h"
#include "console/UtilsUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/FindUnit.h"
#include "ui/GotoMethodUnit.h"
#include "ui/GotoTimeUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/ProgressUnit.h"
#include "ui/SharedUnit.h"
#include "ui/TasksToolBoxUnit.h"
#include "ui/ToolBoxDocksUnit.h"
#include "varlo/VlMethodScope.h"

// Runs the Find dialog, the quick search and the go-to dialogs. A search is a TSearchJob owned by
// FSearch and advanced slice by slice by SearchSlice from FSearchTimer, so the event loop keeps
// running between slices. EndSearch shows the result and calls the per-search callback and then
// FOnSearchDone, while CancelSearch drops the job and reports ssRunning. StartSearch cancels any
// running job first, so at most one job exists. Find keeps its record in the config, the quick
// search keeps its own in FQuickSearchFindRec, and FSearchMode picks which one Find Next and Find
// Previous reuse.
VL_UNIT_SESSION("MainCommandsFind");

namespace ui {

namespace {
// Rows tested between two looks at the clock, the longest slice, and how long a search
// runs before it shows its progress with Cancel.
constexpr int32_t kStepRows = 16384;
// A slice calls Step with kStepRows rows until a result comes or 20 ms have passed, so a slice can
// overrun by one step.
constexpr qint64 kSliceMs = 20;
constexpr qint64 kProgressAfterMs = 300;
} // namespace

// Holds the state of one running search. Hold is declared first, so it is taken before Search is
// built and released last when the job is deleted.
struct TMainCommands::TSearchJob {
    TSearchJob(console::TProject& project, console::TView& view, const console::TFindRec& rec,
               console::TRowIndex start, TSearchDone onDone)
        : Hold(project), View(&view), Title(rec.Title), Search(view.Rows(), rec, start),
          OnDone(std::move(onDone)) {
        VL_METHOD();
        // The clock starts at construction, so kProgressAfterMs counts from the start of the
        // search, not from the first slice.
        Clock.start();
    }
    console::TActionHold Hold; // no packets change the rows meanwhile
    console::TView* View;
    QString Title;
    console::TViewSearch Search;
    TSearchDone OnDone;
    QElapsedTimer Clock;
    // Stays null until the search has run kProgressAfterMs. EndSearch and CancelSearch end the
    // form before the job is deleted.
    TProgressForm* Progress = nullptr;
};

// The deleter is defined here, where TSearchJob is a complete type, so the job can be deleted.
void TMainCommands::TSearchJobDelete::operator()(TSearchJob* job) const {
    delete job;
}

TMainCommands::~TMainCommands() {
    VL_METHOD();
    // FOnSearchDone is cleared first, so cancelling the running search here sends no notification.
    FOnSearchDone = nullptr;
    CancelSearch();
    FForm.ToolBoxDocks().SetOnCategoriesTreeChange(nullptr);
}

// Runs the Find dialog with the stored record. On accept, it stores the new record, switches Find
// Next and Find Previous to it and searches the active view without forcing a start from the
// selection.
void TMainCommands::Find() {
    VL_METHOD();
    TFindForm form(FForm.FConfig, &FForm);
    form.SetFindRec(FForm.FConfig.FindRec());
    if (RunDialog(form) != QDialog::Accepted)
        return;
    const console::TFindRec rec = form.FindRec();
    FForm.FConfig.SetFindRec(rec);
    FSearchMode = smFind;
    FForm.ToolBoxDocks().Tasks().UpdateQuickSearchHistory(form.History());
    if (console::TView* view = ActiveView())
        StartSearch(*view, rec, false);
}

// In quick-search mode this repeats the quick search from the selection; otherwise it repeats the
// stored Find record. An empty title means nothing has been searched yet, so no search starts.
void TMainCommands::FindNext() {
    VL_METHOD();
    if (FSearchMode == smQuickSearch) {
        if (!FQuickSearchFindRec.Title.isEmpty())
            StartQuickSearch(FQuickSearchFindRec, true);
        return;
    }
    const console::TFindRec& rec = FForm.FConfig.FindRec();
    console::TView* view = ActiveView();
    if (view && !rec.Title.isEmpty())
        StartSearch(*view, rec, true);
}

// Works like FindNext on a copy with the direction flipped, so the stored record keeps its own
// direction.
void TMainCommands::FindPrevious() {
    VL_METHOD();
    if (FSearchMode == smQuickSearch) {
        console::TFindRec rec = FQuickSearchFindRec;
        rec.DirectionForward = !rec.DirectionForward;
        if (!rec.Title.isEmpty())
            StartQuickSearch(rec, true);
        return;
    }
    console::TFindRec rec = FForm.FConfig.FindRec();
    rec.DirectionForward = !rec.DirectionForward;
    console::TView* view = ActiveView();
    if (view && !rec.Title.isEmpty())
        StartSearch(*view, rec, true);
}

// Builds a record from the text and starts searching. It then adds the text to the quick search
// history, capped at kQuickSearchHistoryCount, and saves that history to the config.
void TMainCommands::QuickSearchFind(const QString& text) {
    VL_METHOD();
    FSearchMode = smQuickSearch;
    FQuickSearchFindRec = console::TQuickSearch::FindRec(text);
    StartQuickSearch(FQuickSearchFindRec, false);
    TTasksToolBox& tasks = FForm.ToolBoxDocks().Tasks();
    QStringList history = tasks.QuickSearchHistory();
    console::TUtils::AddToHistory(history, text, console::kQuickSearchHistoryCount);
    tasks.UpdateQuickSearchHistory(history);
    FForm.FConfig.SaveUtf8Strings(TFindForm::kHistorySection, history);
}

void TMainCommands::QuickSearchFindNext() {
    VL_METHOD();
    StartQuickSearch(FQuickSearchFindRec, true);
}

void TMainCommands::StartQuickSearch(const console::TFindRec& rec, bool alwaysFromSelected) {
    VL_METHOD();
    TTasksToolBox& tasks = FForm.ToolBoxDocks().Tasks();
    console::TView* view = ActiveView();
    if (!view) {
        // With no view, the search box is reset at once, because no callback would ever run.
        tasks.ResetSearch();
        return;
    }
    // Showing the match focuses the view; the box gets the focus back when it had it.
    const bool hadFocus = tasks.SearchBoxHasFocus();
    StartSearch(*view, rec, alwaysFromSelected, [this, hadFocus](console::TViewSearch::TState state) {
        TTasksToolBox& box = FForm.ToolBoxDocks().Tasks();
        // Any result other than a match resets the search box.
        if (state != console::TViewSearch::ssFound)
            box.ResetSearch();
        if (hadFocus)
            box.QuickSearchBox()->setFocus(Qt::OtherFocusReason);
    });
}

void TMainCommands::StartSearch(console::TView& view, const console::TFindRec& rec, bool alwaysFromSelected,
                                TSearchDone onDone) {
    VL_METHOD();
    CancelSearch();
    // The start row depends on the record, the flag and the view's active row.
    const console::TRowIndex start =
        console::TViewSearch::StartRow(view.Rows(), rec, alwaysFromSelected, view.ActiveRow());
    FSearch.reset(new TSearchJob(*FForm.FProject, view, rec, start, std::move(onDone)));
    // Every slice runs from the event loop: the first one right after this returns.
    FSearchTimer->start();
}

void TMainCommands::SearchSlice() {
    VL_METHOD();
    // A tick arriving after the job has ended just stops the timer.
    if (!FSearch) {
        FSearchTimer->stop();
        return;
    }
    // A view closed meanwhile ends the search without a word.
    if (FForm.FProject->ViewManager()->IndexOf(FSearch->View) < 0) {
        CancelSearch();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    console::TViewSearch::TState state;
    // Steps at least once per slice, then keeps going until the search ends or the slice has used
    // kSliceMs.
    do {
        state = FSearch->Search.Step(kStepRows);
    } while (state == console::TViewSearch::ssRunning && slice.elapsed() < kSliceMs);
    if (state != console::TViewSearch::ssRunning) {
        EndSearch(state);
        return;
    }
    // The progress form appears only after kProgressAfterMs since the start and shows the rows
    // tested out of Search.Total().
    if (!FSearch->Progress && FSearch->Clock.elapsed() >= kProgressAfterMs)
        FSearch->Progress = TProgressForm::BeginProgress(
            &FForm, QStringLiteral("Find"), QStringLiteral("Searching log entries. Please wait ..."),
            FSearch->Search.Total());
    if (FSearch->Progress) {
        FSearch->Progress->UpdateProgress(FSearch->Search.Tested());
        // Cancel is noticed only at the end of a slice, after that slice's rows were tested.
        if (FSearch->Progress->CancelClicked())
            CancelSearch();
    }
}

void TMainCommands::EndSearch(console::TViewSearch::TState state) {
    VL_METHOD();
    FSearchTimer->stop();
    // The hold and the progress end before anything is shown.
    TSearchJobPtr job = std::move(FSearch);
    if (job->Progress)
        TProgressForm::EndProgress(job->Progress);
    // The results are copied out before the job is deleted, because showing the row and the
    // callbacks come after.
    console::TView* view = job->View;
    const console::TRowIndex row = job->Search.FoundRow();
    const QString title = job->Title;
    const QString error = job->Search.ErrorText();
    const TSearchDone onDone = std::move(job->OnDone);
    job.reset();
    if (state == console::TViewSearch::ssFound)
        view->ShowFoundRow(row);
    else if (state == console::TViewSearch::ssInvalidPattern)
        inhouse::Dialogs().ShowErrorBox(error);
    else
        console::TView::ReportNotFound(title);
    // The per-search callback runs before FOnSearchDone.
    if (onDone)
        onDone(state);
    if (FOnSearchDone)
        FOnSearchDone(state);
}

// Stops the timer even without a job. With a job, it ends the progress form and the hold, then
// reports ssRunning to FOnSearchDone.
void TMainCommands::CancelSearch() {
    VL_METHOD();
    FSearchTimer->stop();
    if (!FSearch)
        return;
    TSearchJobPtr job = std::move(FSearch);
    if (job->Progress)
        TProgressForm::EndProgress(job->Progress);
    job.reset();
    if (FOnSearchDone)
        FOnSearchDone(console::TViewSearch::ssRunning);
}

} // namespace ui

// The go-to dialogs, with the project held while they are open.

namespace ui {

namespace {
// Looks up the shared data module at each call, not when the formatter is built. If the module
// exists, it uses the configured time format; otherwise it uses a fixed format with milliseconds.
std::function<QString(varlo::TVlDateTime)> TimeFormatter() {
    return [](varlo::TVlDateTime time) {
        const TSharedDataModule* shared = SharedDataModule();
        return shared
                   ? shared->FormatTimeFromConfig(time)
                   : console::DateTimeToQDateTime(time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    };
}
// Builds the dialog's list from the active view and jumps to the chosen entry.
template <class TForm>
void RunGoto(console::TProject& project, console::TConfigFile& config, TMainForm& owner, console::TView* view,
             console::TGotoTree (*build)(const console::TViewRows&), const TDialogRunner& run) {
    if (!view)
        return;
    console::TActionHold hold(project);
    // The wait cursor covers only building the tree and the dialog. The hold lasts until the
    // function returns, so it also covers the open dialog and the jump.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TForm form(config, build(view->Rows()), TimeFormatter(), &owner);
    QApplication::restoreOverrideCursor();
    // A jump needs both an accepted dialog and a chosen entry.
    if (run(form) == QDialog::Accepted && form.LogEntry())
        view->JumpToLogEntry(form.LogEntry());
}

} // namespace

// Shows the method tree built from the active view's rows through RunDialog; with no active view,
// nothing opens.
void TMainCommands::GotoMethod() {
    VL_METHOD();
    RunGoto<TGotoMethodForm>(*FForm.FProject, FForm.FConfig, FForm, ActiveView(),
                             &console::TGotoTree::Methods,
                             [this](QDialog& dialog) { return RunDialog(dialog); });
}

void TMainCommands::GotoTime() {
    VL_METHOD();
    RunGoto<TGotoTimeForm>(*FForm.FProject, FForm.FConfig, FForm, ActiveView(), &console::TGotoTree::Times,
                           [this](QDialog& dialog) { return RunDialog(dialog); });
}

} // namespace ui
