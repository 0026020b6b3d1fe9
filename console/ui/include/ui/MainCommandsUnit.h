// The main window's commands that open dialogs of their own, kept beside the table of the
// actions they add: comments and titles, the view history's browser and the view picker
// (MainCommandsView.cpp); find and the go-to dialogs (MainCommandsFind.cpp); the external
// tools and the Tools menu (MainCommandsTools.cpp); printing (MainCommandsPrint.cpp); the view
// categories and the toolbox lock (MainCommandsCategories.cpp); the bar manager with the
// main tool bar and its Customize dialog, and the watches graph's commands in the main menus
// (MainCommandsBars.cpp). Each action joins the window's one action list
// (TMainForm::CreateAction) and its menu.
//
// The main tool bar shows the bar manager's row (console::TBarLayout): the built-in one
// until the user customizes it, then the user's, kept in Config.ini section "MainToolBar"
// and read back at the next start. An action that joins the window's list later (the cloud
// browser's) takes its place on the bar when it comes.
//
// Every dialog runs through the dialog runner, so tests fill it in and answer in place of
// the user. A search runs in slices on the main thread (console::TViewSearch) with the
// project held for an action, so the window keeps answering and the user can cancel.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "console/BarLayoutUnit.h"
#include "console/ConfigUnit.h"
#include "console/ToolsUnit.h"
#include "console/ViewSearchUnit.h"
#include "ui/DialogRunnerUnit.h"

class QAction;
class QDialog;
class QMenu;
class QPrinter;
class QTimer;
class QToolBar;
class QWidgetAction;

namespace console {
class TView;
}

namespace ui {

class TMainForm;
class TProgressForm;
struct TActionInfo;
struct TCustomizeCommand;

class TMainCommands final : public QObject {
    Q_OBJECT
public:
    enum TCommandId : uint8_t {
        cmInsertComment,
        cmEditTitle,
        cmFind,
        cmFindPrevious,
        cmFindNext,
        cmGotoMethod,
        cmGotoTime,
        cmSynchronize,
        cmBrowseHistory,
        cmConfigureTools,
        cmSetupPrinter,
        cmPrint,
        cmPrintPreview,
        cmLockToolboxes,
        cmResetToolboxes,
        cmAddCategory,
        cmEditCategory,
        cmDeleteCategory,
        // The categories toolbox's popup: they act on its focused row.
        cmCategoryNewView,
        cmCategoryEditView,
        cmCategoryCloseView,
        cmCustomize,
        cmCount
    };

    explicit TMainCommands(TMainForm& form);
    ~TMainCommands() override;

    QAction* Action(TCommandId id) const { return FActions[id]; }
    void SetDialogRunner(TDialogRunner runner) { FRunDialog = std::move(runner); }
    // Every dialog of the window's commands runs through here.
    int RunDialog(QDialog& dialog);

    // The enabled states that follow the active view's focused entry and the history.
    void UpdateSensitiveActions();
    void UpdateHistoryActions();

    void InsertComment();
    void EditTitle();
    void Synchronize();
    void BrowseHistory();

    // Which search Find Next and Find Previous continue: the dialog's or the start page's.
    enum TSearchMode : uint8_t { smFind, smQuickSearch };
    using TSearchDone = std::function<void(console::TViewSearch::TState)>;

    void Find();
    void FindNext();
    void FindPrevious();
    void GotoMethod();
    void GotoTime();
    // The start page's quick search: a new one from the top of the active view, or the
    // next match. Nothing found resets the start page's search; its history takes the text.
    void QuickSearchFind(const QString& text);
    void QuickSearchFindNext();
    TSearchMode SearchMode() const { return FSearchMode; }
    const console::TFindRec& QuickSearchFindRec() const { return FQuickSearchFindRec; }
    // Starts a search of the view in slices; a running one is cancelled first (without its
    // onDone). onDone is told after the result was shown.
    void StartSearch(console::TView& view, const console::TFindRec& rec, bool alwaysFromSelected,
                     TSearchDone onDone = {});
    bool Searching() const { return FSearch != nullptr; }
    void CancelSearch();
    // Told once per search, after its result was shown (tests wait for it).
    void SetOnSearchDone(std::function<void(console::TViewSearch::TState)> handler) {
        FOnSearchDone = std::move(handler);
    }

    // The tools of both files, loaded at start; the user's are saved by SaveTools.
    console::TToolManager& Tools() { return FTools; }
    void ConfigureTools();
    // Rebuilds the tool items of the Tools menu (the list reports every change).
    void BuildToolsMenu();
    // Saves, exports and starts the tool; false (with the reason shown) when it did not start.
    bool ExecuteTool(const console::TTool& tool);
    // The user's tools into their file (at shutdown; a failure is only logged).
    void SaveTools();
    QString UserToolsFile() const;

    // On the categories toolbox's focused category.
    void AddCategory();
    void EditCategory();
    void DeleteCategory();
    // The focused row of the categories tree changed: the commands that act on it follow.
    void CategoriesTreeChange();
    QMenu* CategoriesPopupMenu() const { return FCategoriesPopup; }

    // The printer the set-up and print dialogs share (a PDF file without printers).
    QPrinter& Printer();
    void SetupPrinter();
    void Print();
    void PrintPreview();

    // The bar manager: the main tool bar's row, the dialog that changes it and the popup of
    // the bars (the window's docks and bars, then "Customize...").
    static const QStringList kMainToolBarItems;
    static inline const QString kProjectComboBoxItem = QStringLiteral("ProjectComboBox");
    const console::TBarLayout& MainToolBarLayout() const { return FMainToolBar; }
    QToolBar* MainToolBar() const;
    void Customize();
    // The commands the Customize dialog offers: every action of the window's list with a
    // category, and the project combo box.
    std::vector<TCustomizeCommand> CustomizeCommands() const;
    // Rebuilds the main tool bar from the row.
    void ApplyMainToolBar();
    // A new popup of the bars, deleted when it closes.
    QMenu* CreateBarsPopupMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadTools();
    console::TView* ActiveView() const;
    void CreateCategoryCommands();
    void ShowCategoryPictures();
    void CreateGraphCommands();
    void CreateBarCommands();
    void SearchSlice();
    void EndSearch(console::TViewSearch::TState state);
    void StartQuickSearch(const console::TFindRec& rec, bool alwaysFromSelected);

    TMainForm& FForm;
    std::array<QAction*, cmCount> FActions{};
    TDialogRunner FRunDialog;

    struct TSearchJob;
    struct TSearchJobDelete {
        void operator()(TSearchJob* job) const;
    };
    using TSearchJobPtr = std::unique_ptr<TSearchJob, TSearchJobDelete>;
    TSearchJobPtr FSearch;
    QTimer* FSearchTimer;
    std::function<void(console::TViewSearch::TState)> FOnSearchDone;
    TSearchMode FSearchMode = smFind;
    console::TFindRec FQuickSearchFindRec;

    console::TToolManager FTools;
    QAction* FGlobalToolsItems = nullptr;
    QAction* FUserToolsItems = nullptr;
    std::vector<QAction*> FToolItems;
    std::unique_ptr<QPrinter> FPrinter;
    QMenu* FCategoriesPopup = nullptr;
    console::TBarLayout FMainToolBar;
    QWidgetAction* FProjectComboBoxAction = nullptr;
};

} // namespace ui
