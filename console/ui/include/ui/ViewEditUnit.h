// The view editor (TViewEditForm) and the marker editor (TMarkerEditForm), and the pages
// they share with the auto-view rule editor: the five value filters, title matching, the
// type list and the marker list. Their logic is console::TRuleEditState and its kin; these
// widgets only show it. Sub-dialogs (value picker, type picker, marker editor) run through
// a runner so tests answer them without a modal loop. Main thread.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

#include "console/RuleEditUnit.h"
#include "ui/DialogRunnerUnit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace console {
class TConfigFile;
class TInstanceCounter;
class TMarkerManager;
class TViewCategory;
class TLogEntry;
} // namespace console

namespace inhouse {
class TCheckGroupBox;
}

namespace ui {

// A page's help text on the help-panel colour.
QWidget* HelpPanel(const QString& text, QWidget* parent);

// Insert adds and Delete deletes in the editors' lists: true when the event was one of these
// keys, whose handler then ran.
bool HandleListEditKeys(const QEvent* event, const std::function<void()>& add,
                        const std::function<void()>& remove);

// The filter, title matching and log entries pages of one editor.
class TRuleEditPages final : public QObject {
    Q_OBJECT
public:
    struct TFieldControls {
        QCheckBox* Filter;
        QComboBox* Values;
        QToolButton* Pick;
        QCheckBox* Invert;
    };

    TRuleEditPages(QWidget* owner, console::TEditKind kind, console::TConfigFile* config);

    QWidget* FiltersPage() const { return FFiltersPage; }
    QWidget* TitlePage() const { return FTitlePage; }
    QWidget* LogEntriesPage() const { return FLogEntriesPage; }

    void SetInstanceCounter(console::TInstanceCounter* counter) { FCounter = counter; }
    void LoadInstances();
    void SetRunner(TDialogRunner runner) { FRunner = std::move(runner); }
    void Load(const console::TRuleEditState& state);
    void Save(console::TRuleEditState& state) const;
    void ReloadTitleHistory();
    // Puts the accepted pattern at the top of the history.
    void AcceptTitle();

    const TFieldControls& Field(console::TFilterField field) const { return FFields[field]; }
    inhouse::TCheckGroupBox* TitleGroup() const { return FTitleGroup; }
    QComboBox* PatternComboBox() const { return FPattern; }
    QCheckBox* InvertTitleCheck() const { return FInvertTitle; }
    QCheckBox* CaseSensitiveCheck() const { return FCaseSensitive; }
    QCheckBox* RegexCheck() const { return FRegex; }
    QRadioButton* HideTypesRadio() const { return FHideTypes; }
    QRadioButton* OnlyTypesRadio() const { return FOnlyTypes; }
    QTreeWidget* TypeList() const { return FTypeList; }
    QPushButton* AddTypeButton() const { return FAddType; }
    QPushButton* DeleteTypeButton() const { return FDeleteType; }

    void PickValues(console::TFilterField field);
    void AddType();
    void DeleteType();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildFilters(QWidget* owner, console::TEditKind kind);
    QWidget* BuildTitle(QWidget* owner, console::TEditKind kind);
    QWidget* BuildLogEntries(QWidget* owner, console::TEditKind kind);
    void UpdateFieldState(console::TFilterField field);
    void FixIdText(console::TFilterField field);
    void ListTypes();
    void UpdateTypeButtons();

    console::TConfigFile* FConfig;
    console::TInstanceCounter* FCounter = nullptr;
    TDialogRunner FRunner;
    console::TTitlePatternHistory FHistory;
    console::TRuleEditState FState; // the type list between Load and Save
    QWidget* FFiltersPage;
    QWidget* FTitlePage;
    QWidget* FLogEntriesPage;
    std::array<TFieldControls, console::kFilterFieldCount> FFields{};
    inhouse::TCheckGroupBox* FTitleGroup = nullptr;
    QComboBox* FPattern = nullptr;
    QCheckBox* FInvertTitle = nullptr;
    QCheckBox* FCaseSensitive = nullptr;
    QCheckBox* FRegex = nullptr;
    QRadioButton* FHideTypes = nullptr;
    QRadioButton* FOnlyTypes = nullptr;
    QTreeWidget* FTypeList = nullptr;
    QPushButton* FAddType = nullptr;
    QPushButton* FDeleteType = nullptr;
};

class TMarkerEditForm;

// The markers page of the view editor and the auto-view rule editor.
class TMarkerListPage final : public QWidget {
    Q_OBJECT
public:
    TMarkerListPage(console::TConfigFile* config, const QString& help, QWidget* parent);

    // The list the page edits (the editor's own copy).
    void SetMarkers(console::TMarkerManager* markers);
    void SetInstanceCounter(console::TInstanceCounter* counter) { FCounter = counter; }
    void SetActiveLogEntry(const console::TLogEntry* entry) { FActiveEntry = entry; }
    void SetRunner(TDialogRunner runner) { FRunner = std::move(runner); }
    // After a marker editor closed with OK (the title history changed).
    void SetOnTitleHistoryChanged(std::function<void()> handler) { FOnHistoryChanged = std::move(handler); }

    QTreeWidget* MarkerList() const { return FList; }
    QPushButton* AddButton() const { return FAdd; }
    QPushButton* EditButton() const { return FEdit; }
    QPushButton* DeleteButton() const { return FDelete; }
    QCheckBox* OverrideCheck() const { return FOverride; }

    void AddMarker();
    void EditMarker();
    void DeleteMarker();
    void MoveMarker(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListMarkers(int select);
    void UpdateButtons();
    // The marker editor on state; true (state saved) after OK.
    bool RunEditor(const QString& caption, int helpContext, console::TMarkerEditState& state);

    console::TConfigFile* FConfig;
    console::TMarkerManager* FMarkers = nullptr;
    console::TInstanceCounter* FCounter = nullptr;
    const console::TLogEntry* FActiveEntry = nullptr;
    TDialogRunner FRunner;
    std::function<void()> FOnHistoryChanged;
    QTreeWidget* FList;
    QPushButton* FAdd;
    QPushButton* FEdit;
    QPushButton* FDelete;
    QCheckBox* FOverride;
};

// The frame of the view, marker and auto-view rule editors: the tabs with the general page
// first (the name edit its first control), the editor's own pages, then the filter, title
// matching and log entries pages and the markers page where the editor has one, over the OK,
// Cancel and Help row. The first show starts on the general page with the filters the
// active log entry suggests.
class TRuleEditorForm : public QDialog {
    Q_OBJECT
public:
    void SetHelpContext(int context) { FHelpContext = context; }
    void SetActiveLogEntry(const console::TLogEntry* entry);
    void SetRunner(TDialogRunner runner);

    QTabWidget* Pages() const { return FTabs; }
    QLineEdit* NameEdit() const { return FName; }
    TRuleEditPages& RulePages() const { return *FPages; }
    TMarkerListPage* MarkerPage() const { return FMarkerPage; }

protected:
    TRuleEditorForm(const QString& name, const QString& caption, int helpContext, QWidget* owner);
    QWidget* AddGeneralPage();
    // markers: the list of the markers page; none, no markers page.
    void AddRulePages(console::TEditKind kind, console::TConfigFile* config, console::TMarkerManager* markers,
                      int width, int height);
    void showEvent(QShowEvent* event) override;
    // OK after the check: a failed one shows its error, page and control (the name and the
    // pattern, else what control gives); a passed one keeps the pattern and closes.
    void AcceptChecked(const console::TEditCheck& check,
                       const std::function<QWidget*(console::TEditControl)>& control);

    int FHelpContext;
    const console::TLogEntry* FActiveEntry = nullptr;
    bool FShown = false;
    QTabWidget* FTabs;
    QLineEdit* FName = nullptr;
    TRuleEditPages* FPages = nullptr;
    TMarkerListPage* FMarkerPage = nullptr;
};

class TViewEditForm final : public TRuleEditorForm {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 74;

    TViewEditForm(console::TConfigFile* config, QWidget* owner = nullptr);

    void SetInstanceCounter(console::TInstanceCounter* counter);
    void LoadInstances() { FPages->LoadInstances(); }
    void LoadCategories(console::TViewCategory* ARootCategory);
    void SelectCategory(const console::TViewCategory* ACategory);
    console::TViewCategory* SelectedCategory() const;
    // The controls from the state (markers copied into the editor's own list).
    void Load(const console::TViewEditState& state);
    void Save(console::TViewEditState& state) const;

    QComboBox* CategoryList() const { return FCategory; }
    QCheckBox* HideMethodsCheck() const { return FHideMethods; }
    QCheckBox* HideSeparatorsCheck() const { return FHideSeparators; }
    QCheckBox* HideResetCheck() const { return FHideReset; }
    console::TMarkerManager& Markers() { return *FState.Markers; }

    void accept() override;

private:
    console::TEditCheck Check() const;

    mutable console::TViewEditState FState;
    std::vector<console::TViewCategory*> FCategories;
    QComboBox* FCategory;
    QCheckBox* FHideMethods;
    QCheckBox* FHideSeparators;
    QCheckBox* FHideReset;
};

class TMarkerEditForm final : public TRuleEditorForm {
    Q_OBJECT
public:
    TMarkerEditForm(console::TConfigFile* config, QWidget* owner = nullptr);

    void SetInstanceCounter(console::TInstanceCounter* counter) { FPages->SetInstanceCounter(counter); }
    void LoadInstances() { FPages->LoadInstances(); }
    void Load(const console::TMarkerEditState& state);
    void Save(console::TMarkerEditState& state) const;

    QComboBox* ColorList() const { return FColor; }

    void accept() override;

private:
    QComboBox* FColor;
};

// Shows a failed check: the error box, the page, the control.
void ShowEditCheck(const console::TEditCheck& check, QTabWidget* tabs, const std::function<QWidget*(console::TEditControl)>& control);

} // namespace ui
