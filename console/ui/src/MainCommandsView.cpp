// Comments, titles, the view history's browser and the view picker.
#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>

#include "console/DateTimeFormatUnit.h"
#include "console/EntryEditUnit.h"
#include "console/ProjectUnit.h"
#include "console/ViewUnit.h"
#include "inhouse/OstrelDialogsUnit.h"
#include "ui/EditUnit.h"
#include "ui/MainCommandsUnit.h"
#include "ui/MainUnit.h"
#include "ui/UiUtilsUnit.h"
#include "ui/ViewPickerUnit.h"
#include "ui/ViewWidgetUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("MainCommandsView");

namespace ui {

namespace {

const QString kCommentsSection = QStringLiteral("Comments");
const QString kUseCurrentTimeKey = QStringLiteral("UseCurrentTime");

// Starts from the memo's current font and lays the views' area font from the settings over it, so
// the edited text looks like the rows.
void SetMemoFont(const console::TConfigFile& config, TEditForm& form) {
    QFont font = form.EditMemo()->font();
    SetAreaFont(config, QStringLiteral("General_Views"), font);
    form.EditMemo()->setFont(font);
}

} // namespace

void TMainCommands::InsertComment() {
    VL_METHOD();
    console::TView* view = ActiveView();
    console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    // CanEditEntry also decides the case of no view or no selected entry, which passes null; a
    // refusal ends the command silently.
    if (!console::CanEditEntry(entry))
        return;
    // The hold lives until the method returns, so it spans the dialog and the insert.
    console::TActionHold hold(*FForm.FProject);
    TEditForm form(&FForm);
    form.setWindowTitle(QStringLiteral("Insert Comment"));
    form.SetPrompt(QStringLiteral("Insert a comment before the selected Log Entry:"));
    form.SetHelpContext(50);
    form.SetUseCurrentTimeVisible(true);
    // The choice defaults to true when the settings hold none, and it is written back only after
    // the dialog is accepted.
    form.SetUseCurrentTime(FForm.FConfig.GetBooleanOption(kCommentsSection, kUseCurrentTimeKey, true));
    SetMemoFont(FForm.FConfig, form);
    if (RunDialog(form) != QDialog::Accepted)
        return;
    TWaitCursor wait;
    // The time is taken after the dialog closes; MakeComment gets it together with whether the
    // user chose the current time.
    const varlo::TVlDateTime now = console::QDateTimeToDateTime(QDateTime::currentDateTime());
    auto comment = console::MakeComment(*entry, form.Text(), form.UseCurrentTime(), now);
    FForm.FConfig.SetBooleanOption(kCommentsSection, kUseCurrentTimeKey, form.UseCurrentTime());
    FForm.FProject->InsertLogEntry(std::move(comment));
    // UpdateConsole(true) refreshes the viewer, the details and every dependent action, the
    // close-view ones included.
    FForm.UpdateConsole(true);
}

void TMainCommands::EditTitle() {
    VL_METHOD();
    console::TView* view = ActiveView();
    console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    if (!console::CanEditEntry(entry))
        return;
    console::TActionHold hold(*FForm.FProject);
    TEditForm form(&FForm);
    form.setWindowTitle(QStringLiteral("Edit Title"));
    form.SetPrompt(QStringLiteral("Edit the title of the selected Log Entry:"));
    form.SetAllowNull(true);
    form.SetText(entry->Title());
    SetMemoFont(FForm.FConfig, form);
    if (RunDialog(form) != QDialog::Accepted)
        return;
    // The title is stored trimmed, so leading and trailing blanks are dropped.
    entry->SetTitle(form.Text().trimmed());
    // Every view showing the entry repaints its row.
    console::TViewManager& views = *FForm.FProject->ViewManager();
    for (int i = 0; i < views.Count(); ++i)
        if (console::IViewListener* listener = views.Views(i).Listener())
            listener->ViewChanged();
    // Forced, so the selection is processed again even though the entry is unchanged.
    FForm.ViewSelection(*view, true);
}

void TMainCommands::Synchronize() {
    VL_METHOD();
    console::TView* view = ActiveView();
    console::TLogEntry* entry = view ? view->ActiveLogEntry() : nullptr;
    if (!entry)
        return;
    console::TActionHold hold(*FForm.FProject);
    TSynchronizeForm form(FForm.FConfig, *FForm.FProject->RootCategory(), view, &FForm);
    // The dialog may be accepted with no view chosen; that counts as cancelled.
    if (RunDialog(form) != QDialog::Accepted || !form.SelectedView())
        return;
    console::TView* chosen = form.SelectedView();
    FForm.ActivateView(chosen);
    // When the chosen view does not hold the entry, the original view becomes active again before
    // the message shows.
    if (!chosen->JumpToLogEntry(entry)) {
        FForm.ActivateView(view);
        inhouse::Dialogs().ShowMessageBox(
            inhouse::mtInformation,
            QStringLiteral("The specified view does not contain the selected Log Entry."), 0);
    }
}

void TMainCommands::BrowseHistory() {
    VL_METHOD();
    if (!FForm.FNavigation.CanBrowse())
        return;
    console::TActionHold hold(*FForm.FProject);
    int current = 0;
    // BrowseList also sets current, which the dialog receives together with the list.
    const std::vector<console::TView*> views = FForm.FNavigation.BrowseList(ActiveView(), current);
    TBrowseHistoryForm form(FForm.FConfig, views, current, &FForm);
    if (RunDialog(form) != QDialog::Accepted)
        return;
    FForm.FNavigation.Browse(form.SelectedIndex(), ActiveView());
    // Back, Forward and Browse History are re-enabled from the new history position.
    FForm.RefreshHistoryButtons();
}

} // namespace ui
